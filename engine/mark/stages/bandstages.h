// The small stages the FileNet and banded file stages build their band pipelines from:
// packed lines out of a memory block (white lines without one), a block sent once, run
// tables doubled both ways, and sinks that collect a coded stream or lines into a block.
// The library's own: called directly, never through a stub.
#pragma once

#include <cstdint>

#include "vx/icl.h"

namespace vx::mark {

constexpr int32_t kBandBlock = 64000;

int32_t bndtomsb_OpenSource(PipeLine* p, const uint8_t* block, int32_t lines, int32_t pixels);
int32_t data2pl_OpenSource(PipeLine* p, const uint8_t* block, int32_t bytes);
int32_t tblx2_OpenDouble(PipeLine* p, int32_t pixels);
int32_t gr4tobnd_OpenSink(PipeLine* p, uint8_t* block, int32_t* length);
int32_t band_OpenLines(PipeLine* p, uint8_t* block, int32_t lines, int32_t lineBytes);

} // namespace vx::mark
