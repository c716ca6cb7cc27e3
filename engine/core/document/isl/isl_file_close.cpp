// Closing a document: every document window that shows it is asked to close.
#include "os/window.h"
#include "vx/later.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

int32_t ISL_FileClose(OBJ_Object* document) {
    if (!document) return -1;
    OBJ_Object* views = reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_VIEW_LIST, 0, 0));
    if (!views) return 0;
    int32_t r = 0;
    const int32_t n = OBJ_ListGetCountTrace(views, VX_HERE);
    for (int32_t i = 0; i < n && r == 0; ++i) {
        OBJ_Object* view = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        if (!view || OBJ_GetTypeTrace(view, VX_HERE) != OBJ_TYPE_DOCWIN) continue;
        const auto window = VXHANDLE(vx::later::Get().views.windowGet(view, 109));
        if (!window) continue;
        os::window::SendMessage(window, os::window::WM_CLOSE, 0, 0);
        // A window still there refused to close.
        if (os::window::IsWindow(window)) r = -1;
    }
    OBJ_DestroyObjectTrace(views, VX_HERE);
    return r;
}
