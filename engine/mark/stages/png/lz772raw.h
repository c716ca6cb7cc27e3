// The deflate decoder shared by the decoding stage and the pull reader. The decoder record
// holds no pointers: the input of a call is passed to each step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::mark::lz77 {

enum Result : int32_t { kReady = 1, kError = 2, kEnded = 3, kBoundary = 4, kNeedInput = 0x7FFE };

constexpr uint32_t kWindow = 65536;
constexpr uint32_t kWindowMask = kWindow - 1;
constexpr uint32_t kReadyAbove = 36864; // pending bytes that pause the step
constexpr uint32_t kPiece = 4096;
constexpr uint32_t kHistory = 32768;

constexpr int kLitRoot = 10, kDistRoot = 8, kLenRoot = 7;
constexpr int kLitCap = (1 << kLitRoot) + 288 * 32;
constexpr int kDistCap = (1 << kDistRoot) + 32 * 128;

struct Decoder {
    uint16_t lastBlock;
    uint16_t blockType;
    int32_t state;
    int32_t fixedLoaded; // the tables hold the fixed codes
    int32_t undecodable; // the stream ended at a code no table holds
    uint64_t bits;
    int32_t count;       // bits held
    int32_t hlit, hdist, hclen, index;
    int32_t repeatSym;   // code-length symbol waiting for its extra bits, -1 for none
    uint8_t lastLength;  // the last code length written, carried across blocks
    uint32_t storedLeft;
    int32_t matchLength;
    int32_t distOp;      // distance entry waiting for its extra bits
    uint32_t distBase;
    int32_t bytesPending; // stored LEN/NLEN read: bytes of the buffer still to copy
    uint32_t write;      // window index of the next byte
    uint32_t pending;    // bytes written but not handed on
    uint64_t produced;   // bytes written since the stream's start
    uint64_t consumed;   // input bytes taken into the bit buffer
    uint32_t history;    // bytes of history the window held at the start (a resumed decode)
    int32_t reportBoundaries;
    int32_t boundaryReported;
    uint8_t lengths[320];
    uint32_t lit[kLitCap];
    uint32_t dist[kDistCap];
    uint32_t clen[1 << kLenRoot];
    uint8_t window[kWindow + 320]; // slack for copies that run past a match's end
};
// The window is not cleared: a match reaching before the first byte (or the history) reads
// zeros without looking there.

// Fresh state: header first, empty window.
void Reset(Decoder& d);
// Resumes at a block boundary: `skipBits` bits of the first byte belong to the block
// before; the window ends with `history`.
void ResumeAtBoundary(Decoder& d, int32_t skipBits, const uint8_t* history, uint32_t historyLength,
                      uint32_t writeIndex, uint8_t lastLength);
// Runs until output is ready, the stream ends, an error, the input is used up or (when
// reporting) a block boundary. `in` and `avail` advance over what was taken.
int32_t Step(Decoder& d, const uint8_t*& in, size_t& avail);

inline uint32_t ReadIndex(const Decoder& d) { return (d.write - d.pending) & kWindowMask; }
// Bit position in the whole input of the next unread bit.
inline uint64_t BitPosition(const Decoder& d) { return d.consumed * 8 - uint64_t(d.count); }

} // namespace vx::mark::lz77
