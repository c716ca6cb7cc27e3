// The banded Group 4 file's stages: a source that hands every band on as Group 4 data
// (bit-reversed bytes, whatever the band's type) and a sink that writes Group 4 bands with
// their table. C linkage: the core reaches them through its stubs without the leading "i".
#pragma once

#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS

VX_EXPORT int32_t iTRL_OpenBandedRead(PipeLine* p, OBJ_Object* file, struct Header* header);
VX_EXPORT int32_t iTRL_OpenFNTBandWrite(PipeLine* p, OBJ_Object* file, struct Header* header, int32_t bandLines);

VX_END_DECLS

namespace vx::mark {

// Band types of the band records.
enum BandType { kBandWhite = 0, kBandRaw = 1, kBandG3 = 2, kBandHalf = 3, kBandG3Plain = 5, kBandG4 = 6 };

// One band turned into Group 4 (bit-reversed bytes) in out, *length its size: 0, -6 when it
// does not fit, -7 for a type no reader takes, another negative value when the band's own
// pipeline fails. g3Margin is kept free of the transcoder's output; split is its split flag.
int32_t BandToG4(int32_t type, int32_t lines, int32_t width, const uint8_t* data, int32_t count, uint8_t* out,
                 int32_t capacity, int32_t* length, int32_t g3Margin, bool split);

} // namespace vx::mark
