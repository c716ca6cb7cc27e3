// Reads, writes, seeks, the end test and status on an open handle of any kind.
#include "flr_internal.h"
#include "flr_ole_operations.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

using namespace vx::flr;

// Routes reads, writes and seeks on an open handle to the routine for its kind, and answers -1
// where a kind has none. The public functions narrow or widen 32-bit values around ReadAny,
// WriteAny and SeekTo, which resolve the handle and switch on its kind. A file is read through its
// attached buffer, through a small read-ahead window, or directly. The last two share the handle's
// logical position, so an unbuffered seek just stores a number and the next read checks whether
// the window still covers it.
int64_t FileHandleRead(Handle* h, void* buffer, int64_t count) {
    if (h->buffer) return BufferRead(h, buffer, count);
    Storage* s = h->stg;
    // Nobody else writes the file while this handle does not share writes.
    bool cacheable = s && !s->spec.shareWrite && count < kAheadSize;
    if (!cacheable) {
        int64_t n = FileReadWaiting(h, h->pos, buffer, count);
        if (n > 0) h->pos += n;
        return n;
    }
    if (!h->ahead) {
        h->ahead = static_cast<ReadAhead*>(RMM_AllocName(1, sizeof(ReadAhead), VX_HERE));
        // Without memory for the window the read still succeeds, just uncached.
        if (!h->ahead) {
            int64_t n = FileReadWaiting(h, h->pos, buffer, count);
            if (n > 0) h->pos += n;
            return n;
        }
        // An empty window covers no position, so the first pass below has to fill it.
        h->ahead->count = 0;
        h->ahead->start = 0;
    }
    ReadAhead* a = h->ahead;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    // Two passes are enough because count is below the window size: one drains what the window
    // holds, the other refills it. With a full window at 0, position 8000 and count 500, the first
    // copies 192 bytes and the second 308.
    for (int pass = 0; pass < 2 && got < count; ++pass) {
        if (!(h->pos >= a->start && h->pos < a->start + a->count)) {
            int64_t n = FileRead(h, h->pos, a->bytes, kAheadSize);
            // Bytes already copied have moved the position, so they are reported as a short read
            // instead of an error.
            if (n < 0) return got > 0 ? got : -1;
            a->start = h->pos;
            a->count = int32_t(n);
            if (n == 0) break;
        }
        int64_t n = a->start + a->count - h->pos;
        if (n > count - got) n = count - got;
        memcpy(out + got, a->bytes + (h->pos - a->start), size_t(n));
        got += n;
        h->pos += n;
        if (a->count < kAheadSize) break; // the window reached the end of the data
    }
    return got;
}

int64_t ReadAny(OBJ_Object* handle, void* buffer, int64_t count) {
    Handle* h = AsHandle(handle);
    if (!h || count < 0 || (count > 0 && !buffer)) return -1;
    // A zero count succeeds for a valid handle of any kind, even one that cannot be read.
    if (count == 0) return 0;
    Storage* s = h->stg;
    switch (h->kind) {
    case FLR_KIND_FILE:
        return FileHandleRead(h, buffer, count);
    case FLR_KIND_MEMORY:
        return s ? MemRead(s, h, buffer, count) : -1;
    case FLR_KIND_OLESTREAM:
        return OleRead(h, buffer, count);
    case FLR_KIND_ASCII85:
        return s ? Ascii85Read(s, h, buffer, count) : -1;
    default:
        return -1;
    }
}

int64_t WriteAny(OBJ_Object* handle, const void* data, int64_t count) {
    Handle* h = AsHandle(handle);
    if (!h || count < 0 || (count > 0 && !data)) return -1;
    Storage* s = h->stg;
    switch (h->kind) {
    case FLR_KIND_FILE:
        // An empty write never reaches FileWrite, while the memory and OLE routines do receive a
        // zero count.
        return count == 0 ? 0 : FileWrite(h, data, count);
    case FLR_KIND_MEMORY:
        return s ? MemWrite(s, h, data, count) : -1;
    case FLR_KIND_OLESTREAM:
        return OleWrite(h, data, count);
    default:
        return -1;
    }
}

} // namespace

namespace vx::flr {

// Packs local time, with seconds halved to fit five bits. 2024-03-15 13:45:30 gives date 0x586F
// and time 0x6DAF, so 0x586F6DAF.
uint32_t DosDateTime(int64_t seconds) {
    time_t t = time_t(seconds);
    struct tm tm;
    // Years count from 1980, so an earlier or unconvertible time becomes midnight on 1 January
    // 1980.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return (1u << 21) | (1u << 16);
    uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t tim = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | tim;
}

int64_t Tell(Handle* h) {
    switch (h->kind) {
    case FLR_KIND_FILE:
        return h->pos;
    case FLR_KIND_MEMORY:
    case FLR_KIND_ASCII85:
        return h->mpos;
    case FLR_KIND_OLESTREAM:
        return OleSeek(h, 0, FLR_SEEK_CUR);
    default:
        return -1;
    }
}

// Failure yields 0, not -1, so the end test treats a handle whose size cannot be had as being at
// its end.
int64_t Size(Handle* h) {
    Storage* s = h->stg;
    switch (h->kind) {
    case FLR_KIND_FILE:
        return FileSize(h);
    case FLR_KIND_MEMORY:
        return s ? s->total : 0;
    case FLR_KIND_ASCII85:
        return s ? s->a85.size : 0;
    case FLR_KIND_OLESTREAM: {
        FLR_StatusRecord st;
        memset(&st, 0, sizeof st);
        return OleStat(h, &st) == 0 ? int64_t(st.size) : 0;
    }
    default:
        return 0;
    }
}

int64_t SeekTo(OBJ_Object* handle, int64_t offset, int32_t origin) {
    Handle* h = AsHandle(handle);
    if (!h || origin < FLR_SEEK_SET || origin > FLR_SEEK_END) return -1;
    Storage* s = h->stg;
    switch (h->kind) {
    case FLR_KIND_FILE: {
        if (h->buffer) return BufferSeek(h, offset, origin);
        int64_t base = origin == FLR_SEEK_SET ? 0 : origin == FLR_SEEK_CUR ? h->pos : FileSize(h);
        int64_t target;
        // A refused seek leaves the position alone: -11 from position 10 fails and stays at 10. A
        // target beyond the end of the file is accepted.
        if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
        h->pos = target;
        return target;
    }
    case FLR_KIND_MEMORY:
        return s ? MemSeek(s, h, offset, origin) : -1;
    case FLR_KIND_ASCII85:
        return s ? Ascii85Seek(s, h, offset, origin) : -1;
    case FLR_KIND_OLESTREAM:
        return OleSeek(h, offset, origin);
    default:
        return -1;
    }
}

} // namespace vx::flr

int32_t FLR_Read(OBJ_Object* h, void* buffer, int32_t count) {
    return int32_t(ReadAny(h, buffer, count));
}

int32_t FLR_HugeRead(OBJ_Object* h, void* buffer, int32_t count) {
    // Returns 0 here even for a bad handle, where FLR_Read returns -1.
    if (count == 0) return 0;
    return int32_t(ReadAny(h, buffer, count));
}

int32_t FLR_Write(OBJ_Object* h, const void* data, int32_t count) {
    return int32_t(WriteAny(h, data, count));
}

int32_t FLR_HugeWrite(OBJ_Object* h, const void* data, int32_t count) {
    return int32_t(WriteAny(h, data, count));
}

int32_t FLR_AbandonWrite(OBJ_Object* handle) {
    Handle* h = AsHandle(handle);
    if (!h) return -1;
    // Taken as a failed write: a file being replaced keeps its old content on close.
    if (h->kind == FLR_KIND_FILE) h->writeFailed = true;
    return 0;
}

int32_t FLR_Seek(OBJ_Object* h, int32_t offsetLow, int32_t* offsetHigh, int32_t origin) {
    // With a high half, the low half is taken as unsigned: high 1 and low -1 make 8589934591.
    // Without one, the low half keeps its sign, so -1 can mean one byte back.
    int64_t offset = offsetHigh ? int64_t(uint64_t(uint32_t(*offsetHigh)) << 32 | uint32_t(offsetLow))
                                : int64_t(offsetLow);
    int64_t r = SeekTo(h, offset, origin);
    if (r < 0) {
        // A successful seek never leaves a negative high half, so -1 here marks failure even
        // though position 4294967295 also returns -1 as its low half.
        if (offsetHigh) *offsetHigh = -1;
        MSG_DispError(0, -1, 1218, 0, 0);
        return -1;
    }
    if (offsetHigh) *offsetHigh = int32_t(r >> 32);
    return int32_t(uint32_t(r));
}

int32_t FLR_IsEof(OBJ_Object* handle) {
    Handle* h = AsHandle(handle);
    // A bad handle counts as ended, so a loop that reads until the end stops.
    if (!h) return 1;
    if (h->kind == FLR_KIND_FILE && h->buffer) return h->pos >= BufferEnd(h) ? 1 : 0;
    int64_t pos = Tell(h);
    return pos < 0 || pos >= Size(h) ? 1 : 0;
}

int32_t FLR_GetByte(OBJ_Object* h) {
    uint8_t b;
    // End of data and a failed read give the same value.
    return ReadAny(h, &b, 1) == 1 ? int32_t(b) : int32_t(FLR_EOF_BYTE);
}

int32_t FLR_UngetByte(OBJ_Object* h) {
    // Only steps the position back; no byte is stored.
    return SeekTo(h, -1, FLR_SEEK_CUR) < 0 ? -1 : 0;
}

int32_t FLR_PutByte(OBJ_Object* h, int32_t byte) {
    uint8_t b = uint8_t(byte);
    // Only the low eight bits are written and returned: 0x1FF gives 255.
    return WriteAny(h, &b, 1) == 1 ? (byte & 0xFF) : -1;
}

int32_t FLR_Stat(OBJ_Object* handle, FLR_StatusRecord* status) {
    Handle* h = AsHandle(handle);
    if (!h || !status) return -1;
    memset(status, 0, sizeof *status);
    switch (h->kind) {
    case FLR_KIND_FILE: {
        // Gathered writes must reach the file first, or fstat would miss them in the size.
        FlushWrites(h);
        struct stat st;
        if (fstat(h->fd, &st) != 0) {
            MSG_LogMsg(-1, 33998, errno, 0);
            // Still a success, but the date and attributes stay zero from the memset.
            status->size = uint64_t(FileSize(h));
            return 0;
        }
        status->size = uint64_t(st.st_size);
        status->dosDateTime = DosDateTime(st.st_mtim.tv_sec);
        status->attributes = (st.st_mode & S_IWUSR) ? 0x20 : 0x01;
        return 0;
    }
    case FLR_KIND_MEMORY:
    case FLR_KIND_ASCII85:
        status->size = uint64_t(Size(h));
        return 0;
    case FLR_KIND_OLESTREAM:
        return OleStat(h, status);
    default:
        return -1;
    }
}
