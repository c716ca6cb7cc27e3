// The raster engine's whole-raster save, answered through the module record until the saving
// module fills it.
#include "platform/imh_later_modules.h"
#include "vx/pil.h"

int32_t PIL_SaveRast(OBJ_Object* store, OBJ_Object* file, OBJ_Object* header, void* colours, int32_t format,
                     int32_t progress, void* viewDescription, OBJ_Object** outStore, OBJ_Object** outHeader,
                     int32_t page, int32_t chainPosition) {
    return vx::later::Get().rasterSave.saveRast(store, file, header, colours, format, progress, viewDescription,
                                                outStore, outHeader, page, chainPosition);
}
