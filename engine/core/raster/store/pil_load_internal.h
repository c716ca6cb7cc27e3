// The raster load's calls inside the core: the repair loads and the memory it may use.
#pragma once

#include <cstdint>

#include "vx/hel.h"
#include "vx/obj.h"

extern "C" {
OBJ_Object* pil_RetryRasterLoad(OBJ_Object* file, OBJ_Object* header, int64_t start);
OBJ_Object* pil_LoadRasterTolerant(OBJ_Object* file, OBJ_Object* header, int64_t start);
OBJ_Object* pil_LoadG4StripsDecoded(OBJ_Object* file, OBJ_Object* header, int64_t start);
}

namespace vx::pil {

// Bytes a load may decode into: the system's MemAvailable unless a test set it (-1 resets).
int64_t MemAvailable();
void SetMemAvailable(int64_t bytes);

} // namespace vx::pil
