// The stages a scan builds its pipeline from: the scanner source over three callbacks, the
// decoders of the scanner's run codes into run tables, doubling of half-resolution lines,
// the look-back queue that lets the scan reverse over lines it holds back, and the line
// counter. The library's own: called directly, never through a stub.
#pragma once

#include <climits>
#include <cstdint>

#include "vx/icl.h"

namespace vx::mark {

// The scanner's callbacks: read gives 0 with a buffer, -2 on a scanner failure, anything
// else at the end of the page.
typedef int32_t (*ScanReadProc)(uint8_t** data, int32_t* length);
typedef void (*ScanNotifyProc)(void);

// Head of the pipeline: every buffer the scanner has ready leaves as one message; a scanner
// failure gives -2601.
int32_t isdscan_Open(PipeLine* p, ScanReadProc read, ScanNotifyProc start, ScanNotifyProc close);

// Run codes (0 ends a line, 1..127 a black run, 128..255 a white run of byte - 128) into run
// tables of `width`; with the counting flag set the data end after `lines` lines.
int32_t ctxtotbl_Open(PipeLine* p, int32_t width, int32_t lines);
void ctxtotbl_SetMode(Trans* node, int32_t counting);

// Mixed lines, each run-coded (positions, 254 a long step, 255 the end) or raw packed bits,
// into run tables of `width`; the data end when the line counter reaches `limit`. With the
// leading-entry option run-coded lines start black. -1 for a width whose raw lines do not fit.
int32_t vrle2tbl_Open(PipeLine* p, int32_t width, int32_t limit, int32_t leading);
void vrle2tbl_SetDirection(Trans* node, int32_t forward);

// Doubling of run tables or 8BIT lines in x (runs twice as long; grey pixels with their
// means between) and in y (every line sent twice). -1 on another form.
int32_t expandtt_OpenTable(PipeLine* p, int32_t doubleX, int32_t doubleY);
int32_t expandtt_OpenGray(PipeLine* p, int32_t doubleX, int32_t doubleY);

// Block size of the look-back queue and the longest line that shares a block.
constexpr int32_t kQueueBlock = 64512;
constexpr int32_t kQueueSharedLine = 21504;
// Holds back at least `minimum` and at most `maximum` lines, letting them out at `pace`
// (1.0: one line out per line in; the pace is held within 0.1 .. 100). The bytes it holds
// stay within the memory bound: the smaller of the available memory and 512 MB.
int32_t trlbuff_Open(PipeLine* p, int32_t minimum, int32_t maximum, double pace);
// While the scan runs: a mode other than 1 drops lines instead of queuing them (a change
// drops the newest line first); *position (if given) receives the lines sent plus queued; a
// non-zero position from the lines sent to that plus queued drops the newest lines after it
// (-1 outside, nothing dropped); a pace change of +-1 slows or speeds the output by 0.2.
int32_t trlbuff_Modify(Trans* node, int32_t mode, int32_t position, int32_t paceChange, int32_t* positionOut);
// The memory figure the queue reads instead of the system's (bytes; -1 reads the system again).
void trlbuff_SetMemoryForTest(int64_t bytes);

// Passes everything on; counts the data messages into *count at the close.
int32_t linect_Open(PipeLine* p, int32_t* count);

// The scan's names for the same stages.
inline int32_t isdscan_OpenSource(PipeLine* p, ScanReadProc read, ScanNotifyProc start, ScanNotifyProc close) {
    return isdscan_Open(p, read, start, close);
}
inline int32_t ctxtotbl_OpenDecoder(PipeLine* p, int32_t width, int32_t lines) { return ctxtotbl_Open(p, width, lines); }
inline void ctxtotbl_SetDirection(Trans* node, int32_t counting) { ctxtotbl_SetMode(node, counting); }
inline int32_t vrle2tbl_OpenDecoder(PipeLine* p, int32_t width, int32_t limit, int32_t negative) {
    return vrle2tbl_Open(p, width, limit, negative);
}
inline int32_t expandtt_OpenExpandTT(PipeLine* p, int32_t x, int32_t y) { return expandtt_OpenTable(p, x, y); }
inline int32_t expandtt_OpenExpand8Bit(PipeLine* p, int32_t x, int32_t y) { return expandtt_OpenGray(p, x, y); }
// The scan's queue setting s: s > 0 keeps s to 18,000 lines, s < 0 keeps -s to -2s, 0 adds
// no queue. The line count the scan passes beside it follows from s.
inline int32_t trlbuff_OpenBuffer(PipeLine* p, int32_t setting, int32_t /*lines*/, double pace) {
    if (setting == 0) return 0;
    if (setting > 0) return trlbuff_Open(p, setting, 18000, pace);
    if (setting < -(INT32_MAX / 2)) return -1;
    return trlbuff_Open(p, -setting, -2 * setting, pace);
}
inline int32_t linect_OpenCount(PipeLine* p, int32_t* count) { return linect_Open(p, count); }

} // namespace vx::mark
