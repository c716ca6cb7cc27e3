// The entries the core's stubs of library id 79 bind by name. They carry the stubs' own
// names, so they live in the library alone (never beside the core's stubs in one program).
#include "e3dobj.h"
#include "eel3ddrw.h"
#include "e3dpick.h"

extern "C" VX_EXPORT void* EEL3D_CreateObject(void* object, int32_t selector, VXLPARAM value, int32_t flags) {
    return e3d::CreateObjectEntry(object, selector, value, flags);
}

extern "C" VX_EXPORT int32_t EEL3D_GetView(void* object, int32_t selector, VXLPARAM argument, VXLPARAM output) {
    return e3d::GetViewEntry(object, selector, argument, output);
}

extern "C" VX_EXPORT int32_t EEL3D_Draw(void* element, int32_t mode, E3D_DrawRequest* request, int32_t depth) {
    return eel3ddrw_Draw(element, mode, request, depth);
}

extern "C" VX_EXPORT int32_t EEL3D_PickObject(OBJ_Object* view, int32_t x, int32_t y) {
    return e3dpick_PickObject(view, x, y);
}
