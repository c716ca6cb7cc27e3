// TIFF annotation data from any bytes: record sizes, named blocks, point counts, text
// lengths and the break scan stay inside the data and end.
#include "tiffannot.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <cstdint>
#include <vector>

extern "C" int32_t iEFL_InitializeErrorLog(void);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    OBJ_Object* layer = DOC_CreateLayer("Tiff Annotation Layer", nullptr, DOC_LOADED, 0, 3, 0);
    if (!layer) return 0;
    if (EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__)) {
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        auto* edit = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = edit ? EEL_GetEdtDesc(edit) : nullptr;
        if (map && d && d->root) {
            MPL_SetElemMap(200, 200, 0, 0, map);
            tiffannot::ReadBlock(layer, map, d->root, reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)), bytes.data(),
                                 uint32_t(bytes.size()));
        }
    }
    OBJ_DestroyObjectTrace(layer, __FILE__, __LINE__);
    iEFL_InitializeErrorLog();
    return 0;
}
