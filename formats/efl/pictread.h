// The picture reader: a version 1 or 2 picture file (big-endian opcodes and operands) as
// edit elements appended to one group.
#pragma once

#include "efl_internal.h"

#include "vx/eel.h"
#include "vx/mpl.h"

// 0 at the end opcode or the end of the data; -1 for no memory, a header that is not a
// picture's, or operands of a failing opcode cut short. reserved is neither read nor written.
EFL_EXPORT int32_t iEFL_ReadPictFileData(EEL_OBJECT* group, MPL_Map* map, OBJ_Object* handle, VXLPARAM* reserved);

namespace pictread {

// The work buffer's size: operands, colour tables and one packed row at a time.
constexpr int32_t kWorkSize = 64000;
// Larger pixel maps are stepped over: a bilevel row of zeros must fit the work buffer and
// the raster stays of a size a picture of line art can need.
constexpr int32_t kMaxWidth = kWorkSize * 8;
constexpr int64_t kMaxPixels = int64_t(64) << 20;

// The hub's member: the layer loader's arguments.
int32_t ReadLayer(void* group, void* map, OBJ_Object* handle, VXLPARAM* reserved);

} // namespace pictread
