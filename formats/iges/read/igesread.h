// The IGES library's two entries, bound by name through the core's stubs: the page count of
// a file and the read of one page's layer.
#pragma once

#include "vx/obj.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t iIGES_DrawingCount(OBJ_Object* storage);
extern "C" __attribute__((visibility("default"))) int32_t iIGES_ReadFile(OBJ_Object* layer, void** slot,
                                                                         OBJ_Object* storage);
