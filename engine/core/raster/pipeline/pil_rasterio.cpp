// The raster engine's whole-raster load and save, answered through the module record until
// the loading and saving modules fill it.
#include "platform/imh_later_modules.h"
#include "vx/pil.h"

OBJ_Object* PIL_RasterLoad(OBJ_Object* file, OBJ_Object* header, int32_t* documentFormat, int32_t* loadCode) {
    return vx::later::Get().rasterIo.rasterLoad(file, header, documentFormat, loadCode);
}

int32_t PIL_SaveRast(OBJ_Object* store, OBJ_Object* file, OBJ_Object* header, void* colours, int32_t format,
                     int32_t progress, void* viewDescription, OBJ_Object** outStore, OBJ_Object** outHeader,
                     int32_t page, int32_t chainPosition) {
    return vx::later::Get().rasterIo.saveRast(store, file, header, colours, format, progress, viewDescription,
                                              outStore, outHeader, page, chainPosition);
}
