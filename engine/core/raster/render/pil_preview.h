// Reduced preview stores of a layer's chain: made on demand from the base store, or in the
// same pass as the load of a file. The raster load calls pil_LoadWithPreview.
//
// Ownership: pil_LoadWithPreview returns a new full store the caller owns, its preview
// chained behind it (owned through the chain). PIL_BuildPrevRast chains its preview behind
// the base store.
#pragma once

#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/types.h"

// Adds a load's stages to `pipeline`: the decoding of the file's data and the write of the
// full store into *full, on a branch, leaving the decoded lines at the current node (the
// load pipeline builder in "flags 2" use). The form at the current node, or -1.
typedef int32_t (*PIL_LoadStages)(OBJ_Object* file, OBJ_Object* header, PipeLine* pipeline, OBJ_Object** full);

VX_BEGIN_DECLS

VX_EXPORT int32_t PIL_BuildPrevRast(OBJ_Object* chain, int32_t negative, int32_t dcOnly, int32_t depth);
// Through the engine's load pipeline builder.
VX_EXPORT OBJ_Object* pil_LoadWithPreview(OBJ_Object* file, OBJ_Object* header);
// The same with the load's stages added by `stages`.
VX_EXPORT OBJ_Object* pil_LoadWithPreviewBy(OBJ_Object* file, OBJ_Object* header, PIL_LoadStages stages);

VX_END_DECLS
