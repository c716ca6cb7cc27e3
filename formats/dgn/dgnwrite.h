// The DGN V7 writer: a layer's edit elements as a 2D design file.
#pragma once

#include "vx/obj.h"

#include <stdint.h>

// 0 when every element was written, 0x2000 when some cannot be expressed (annotations and
// pastes) and the rest was, or a failure in the low 12 bits (1 for a short write, after which
// the file being replaced stays as it was).
int32_t dgn_WriteLayer(OBJ_Object* layer, OBJ_Object* file);

// The plug-in's write entry.
extern "C" __attribute__((visibility("default"))) int32_t iDGN_WriteDGNFile(OBJ_Object* layer, OBJ_Object* file);
