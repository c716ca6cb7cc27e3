// The loaders of layer contents other than rasters, for the demand load.
#pragma once

#include "doc_internal.h"
#include "vx/flr.h"

namespace vx::doc {

// A layer of kind 0 takes its kind from its file: 1 for a raster, 8 for what the vector
// file hub knows; -1 (error 1319 or 1320 shown) for neither. The file position is kept.
int32_t layerKindFromFile(LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec);
// Kinds 2 to 4 and 6 to 8, and 11, read by the vector file hub into the layer's edit data.
int32_t loadVectorLayer(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec);
int32_t load3DLayer(OBJ_Object* layer, LayerRecord* l, OBJ_Object* file, FLR_FileSpec* spec);
// The annotations of a loaded TIFF raster layer as an edit layer of the page.
int32_t addTiffAnnotationLayer(OBJ_Object* raster, LayerRecord* r);
// A failed load's error, by its status, with the file name; the status passes through.
int32_t reportLoadError(const char* name, int32_t r);

} // namespace vx::doc
