// Raster loading and saving of whole rasters: a raster file's image into a new store, and a
// store into an open file under a header.
//
// Ownership: the loaded store belongs to the caller; the save borrows everything it is given.
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// (open file, header, document format or NULL, load code out or NULL) -> a new store or NULL.
VX_EXPORT OBJ_Object* PIL_RasterLoad(OBJ_Object* file, OBJ_Object* header, int32_t* documentFormat,
                                     int32_t* loadCode);
// (store, open file, header, colour map (not read), format, progress, view description,
// out store, out header, page number, chain position) -> 0 or -1.
VX_EXPORT int32_t PIL_SaveRast(OBJ_Object* store, OBJ_Object* file, OBJ_Object* header, void* colours,
                               int32_t format, int32_t progress, void* viewDescription,
                               OBJ_Object** outStore, OBJ_Object** outHeader, int32_t page,
                               int32_t chainPosition);

VX_END_DECLS
