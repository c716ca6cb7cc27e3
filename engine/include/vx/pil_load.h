// Raster layer load: a raster file's image into a raster store, either left in the file
// (a file-backed store) or run through the load pipeline, with the repairs of a damaged
// file; and the save path's question whether a layer's store reads a given file.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Load codes PIL_RasterLoad writes to its caller's word.
enum {
    PIL_LOAD_UNSUPPORTED = -2711, // the load pipeline could not be built
    PIL_LOAD_RUN_FAILED = -2712,  // it failed while it ran
};

VX_BEGIN_DECLS

// The file stands at the image start (the position the header's offsets count from).
VX_EXPORT OBJ_Object* PIL_LoadRaster(OBJ_Object* file, OBJ_Object* header);
// documentFormat: the format id of the document the raster belongs to, or NULL.
VX_EXPORT OBJ_Object* PIL_RasterLoad(OBJ_Object* file, OBJ_Object* header,
                                     const int32_t* documentFormat, int16_t* loadCode);
VX_EXPORT int32_t PIL_QueryDemandLoadRaster(OBJ_Object* file, int32_t format, int64_t size);
// -1 when the layer's store is file-backed over that very file (same device and inode).
VX_EXPORT int32_t PIL_DemandLoadSaveCheck(OBJ_Object* layer, OBJ_Object* file);

VX_END_DECLS
