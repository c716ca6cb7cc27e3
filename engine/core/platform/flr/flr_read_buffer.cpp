// The read buffer of file handles: five cells of 16 KB, refilled least recently used
// first, so that scanning back and forth over a file costs few system reads.
#include "flr_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace vx::flr {

// Serves reads of an open file from cached cells, with h->pos as the position. BufferAttach must
// come first, since BufferRead, BufferSeek and BufferEnd use h->buffer untested. BufferRead copies
// from the current cell, switches to another that holds the position, or refills one, while
// BufferSeek merely moves the position. BufferDiscard forgets the contents and BufferFree gives
// the memory back.
int32_t BufferAttach(Handle* h) {
    if (h->buffer) return 0;
    auto* b = static_cast<ReadBuffer*>(RMM_CallocName(1, sizeof(ReadBuffer), VX_HERE));
    if (!b) return -1;
    // Counting starts at 1 so that unused cells, with stamp 0, are refilled first.
    b->useCounter = 1;
    b->current = -1;
    DropAhead(h);
    h->buffer = b;
    return 0;
}

void BufferFree(Handle* h) {
    ReadBuffer* b = h->buffer;
    if (!b) return;
    for (Cell& c : b->cells) RMM_Free(c.bytes);
    RMM_Free(b);
    h->buffer = nullptr;
}

// The cells keep their memory for later refills, and an end of 0 makes BufferEnd ask for the size
// again.
void BufferDiscard(Handle* h) {
    ReadBuffer* b = h->buffer;
    if (!b) return;
    for (Cell& c : b->cells) c.count = 0;
    b->current = -1;
    b->end = 0;
}

static bool Holds(const Cell& c, int64_t pos) {
    return c.count > 0 && pos >= c.start && pos < c.start + c.count;
}

int64_t BufferRead(Handle* h, void* buffer, int64_t count) {
    ReadBuffer* b = h->buffer;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < count) {
        int64_t pos = h->pos;
        if (b->current >= 0 && Holds(b->cells[b->current], pos)) {
            Cell& c = b->cells[b->current];
            int64_t n = c.start + c.count - pos;
            if (n > count - got) n = count - got;
            memcpy(out + got, c.bytes + (pos - c.start), size_t(n));
            c.stamp = b->useCounter++;
            got += n;
            h->pos += n;
            continue;
        }
        int32_t found = -1;
        for (int32_t i = 0; i < kBufferCells; ++i)
            if (Holds(b->cells[i], pos)) found = i;
        if (found >= 0) {
            b->current = found;
            continue;
        }
        int64_t remaining = count - got;
        if (remaining >= kCellSize) {
            // Large reads go straight to the caller.
            b->current = -1;
            // There is one such read and no retry: a short result is returned as it is, and an
            // error is reported only if nothing was copied before it.
            int64_t n = FileReadWaiting(h, pos, out + got, remaining);
            if (n > 0) {
                got += n;
                h->pos += n;
            } else if (n < 0 && got == 0) {
                return -1;
            }
            break;
        }
        int32_t victim = 0;
        for (int32_t i = 1; i < kBufferCells; ++i)
            if (b->cells[i].stamp < b->cells[victim].stamp) victim = i;
        // The window starts as 16384 bytes from the position and is fitted between the other
        // cells, so that no byte is held twice. For position 15000 and a cell starting at 20000 it
        // becomes 3616 to 20000; a cell ending at 8192 then moves the start to 8192, and 11808
        // bytes are read.
        int64_t start = pos, end = pos + kCellSize;
        for (int32_t i = 0; i < kBufferCells; ++i) {
            const Cell& c = b->cells[i];
            if (i == victim || c.count <= 0) continue;
            if (c.start > pos && c.start < end) {
                end = c.start;
                start = end - kCellSize < 0 ? 0 : end - kCellSize;
            }
        }
        for (int32_t i = 0; i < kBufferCells; ++i) {
            const Cell& c = b->cells[i];
            if (i == victim || c.count <= 0) continue;
            if (c.start + c.count <= pos && c.start + c.count > start) start = c.start + c.count;
        }
        Cell& v = b->cells[victim];
        if (!v.bytes) {
            v.bytes = static_cast<uint8_t*>(RMM_AllocName(kCellSize, 1, VX_HERE));
            if (!v.bytes) return got > 0 ? got : -1;
        }
        if (b->current == victim) b->current = -1;
        // Emptied before the read, so that a failure cannot leave the old range standing over new
        // bytes.
        v.count = 0;
        int64_t n = FileReadWaiting(h, start, v.bytes, end - start);
        if (n < 0) return got > 0 ? got : -1;
        if (start + n <= pos) break; // the data ends before the position
        v.start = start;
        v.count = int32_t(n);
        v.stamp = b->useCounter++;
        b->current = victim;
    }
    return got;
}

int64_t BufferEnd(Handle* h) {
    ReadBuffer* b = h->buffer;
    // 0 means not known yet, so an empty file is asked for its size on each call.
    if (b->end == 0) b->end = FileSize(h);
    return b->end;
}

int64_t BufferSeek(Handle* h, int64_t offset, int32_t origin) {
    ReadBuffer* b = h->buffer;
    int64_t base = origin == FLR_SEEK_SET ? 0 : origin == FLR_SEEK_CUR ? h->pos : BufferEnd(h);
    int64_t target;
    // A failed seek leaves the position alone. A target past the end is accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
    h->pos = target;
    if (b->current >= 0 && !Holds(b->cells[b->current], target)) b->current = -1;
    return target;
}

} // namespace vx::flr
