// The small stages the FileNet and banded file stages build their band pipelines from, and
// the interlaced PNG reader's de-interlacer:
// packed lines out of a memory block (white lines without one), a block sent once, run
// tables doubled both ways, and sinks that collect a coded stream or lines into a block.
// The library's own: called directly, never through a stub.
#pragma once

#include <cstdint>

#include "vx/icl.h"

namespace vx::mark {

constexpr int32_t kBandBlock = 64000;

int32_t bndtomsb_Open(PipeLine* p, const uint8_t* block, int32_t lines, int32_t pixels);
int32_t data2pl_Open(PipeLine* p, const uint8_t* block, int32_t bytes);
int32_t tblx2_Open(PipeLine* p, int32_t pixels);
// *length is 0 from the open and the bytes collected after the close; more than kBandBlock
// bytes fail the run.
int32_t gr4tobnd_Open(PipeLine* p, uint8_t* block, int32_t* length);
int32_t band_Open(PipeLine* p, uint8_t* block, int32_t lines, int32_t lineBytes);
// The interlaced PNG reader's last inner stage: rows of the seven passes in, the rows of the
// next band (1 + *counter / 2 on, 1 MB of even rows or more where memory allows) out
// through `outer` in order;
// *done becomes 3 when no further run is needed (or a failed send's result).
int32_t a7deintr_Open(PipeLine* inner, PipeLine* outer, int32_t lines, int32_t pixels, int32_t* counter,
                      int32_t bits, int32_t* done);

// The band conversions' names for the same stages.
inline int32_t bndtomsb_OpenSource(PipeLine* p, const uint8_t* block, int32_t lines, int32_t pixels) {
    return bndtomsb_Open(p, block, lines, pixels);
}
inline int32_t data2pl_OpenSource(PipeLine* p, const uint8_t* block, int32_t bytes) {
    return data2pl_Open(p, block, bytes);
}
inline int32_t tblx2_OpenDouble(PipeLine* p, int32_t pixels) { return tblx2_Open(p, pixels); }
inline int32_t gr4tobnd_OpenSink(PipeLine* p, uint8_t* block, int32_t* length) {
    return gr4tobnd_Open(p, block, length);
}
inline int32_t band_OpenLines(PipeLine* p, uint8_t* block, int32_t lines, int32_t lineBytes) {
    return band_Open(p, block, lines, lineBytes);
}

} // namespace vx::mark
