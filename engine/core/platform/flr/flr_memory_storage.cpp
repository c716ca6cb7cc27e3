// Memory storages: data in a list of chunks, grown by writes past the end.
#include "flr_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace {

// Keeps a storage's bytes in separately allocated chunks and gives open handles reads, writes and
// seeks over them as one run of positions. AddChunk records where a chunk starts, FindChunk turns
// a position into a chunk, and Append fills the last chunk before it allocates another. The chunks
// and the total belong to the storage and are shared by its handles, while the position is the
// handle's own. MemWrite and MemSeek go through Append to lengthen the data, and MemOpen empties
// it through MemFree.
constexpr uint32_t kMinChunk = 32000;
constexpr uint32_t kMaxSize = 0x7FFFFFFF;

using vx::flr::Chunk;
using vx::flr::Storage;

// The chunk that holds position p (p < total): chunks before the last are full.
int32_t FindChunk(const Storage* s, uint32_t p) {
    int32_t lo = 0, hi = s->chunkCount - 1;
    while (lo < hi) {
        // Rounding up makes lo = mid advance when two chunks are left. With starts 0, 32000 and
        // 64000, position 40000 tries chunk 1, then chunk 2, and ends at chunk 1.
        int32_t mid = (lo + hi + 1) / 2;
        if (s->chunks[mid].start <= p) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// Takes over bytes on success only; on false the block is still the caller's, which is why Append
// frees it. The new chunk starts at the total as it was before used is added.
bool AddChunk(Storage* s, uint8_t* bytes, uint32_t capacity, uint32_t used) {
    if (s->chunkCount == s->chunkCapacity) {
        int32_t cap = s->chunkCapacity ? s->chunkCapacity * 2 : 8;
        auto* c = static_cast<Chunk*>(RMM_ReAllocName(s->chunks, size_t(cap), sizeof(Chunk), VX_HERE));
        if (!c) return false;
        s->chunks = c;
        s->chunkCapacity = cap;
    }
    s->chunks[s->chunkCount++] = Chunk{s->total, capacity, used, bytes};
    s->total += used;
    return true;
}

// Appends `count` bytes (zeros when data is NULL) at the end.
bool Append(Storage* s, const uint8_t* data, uint32_t count) {
    // Subtracting from the limit, rather than adding to the total, keeps the test from wrapping
    // around.
    if (count > kMaxSize - s->total) return false;
    while (count > 0) {
        Chunk* last = s->chunkCount ? &s->chunks[s->chunkCount - 1] : nullptr;
        if (last && last->used < last->capacity) {
            uint32_t n = last->capacity - last->used;
            if (n > count) n = count;
            if (data) memcpy(last->bytes + last->used, data, n);
            else memset(last->bytes + last->used, 0, n);
            last->used += n;
            s->total += n;
            count -= n;
            if (data) data += n;
            continue;
        }
        // An append of 50000 bytes after 100 in a fresh chunk first fills the 31900 left there,
        // then gets a 32000 chunk for the other 18100.
        uint32_t cap = count > kMinChunk ? count : kMinChunk;
        auto* bytes = static_cast<uint8_t*>(RMM_AllocName(cap, 1, VX_HERE));
        if (!bytes) return false;
        if (!AddChunk(s, bytes, cap, 0)) {
            RMM_Free(bytes);
            return false;
        }
    }
    return true;
}

} // namespace

namespace vx::flr {

void MemFree(Storage* s) {
    for (int32_t i = 0; i < s->chunkCount; ++i) RMM_Free(s->chunks[i].bytes);
    RMM_Free(s->chunks);
    s->chunks = nullptr;
    s->chunkCount = s->chunkCapacity = 0;
    s->total = 0;
}

// The block goes in as a full chunk, so later writes past the end open a new one. It must come
// from RMM, since MemFree releases it, and must not follow a chunk with room left, where MemRead
// stops.
bool MemAdoptBlock(Storage* s, void* block, uint32_t count) {
    return AddChunk(s, static_cast<uint8_t*>(block), count, count);
}

int32_t MemOpen(Storage* s, Handle* h, int32_t m) {
    switch (m) {
    case FLR_TEST:
        return 1;
    // These modes empty the storage itself, so other handles on it lose the data as well.
    case FLR_WRITE:
    case FLR_DELETE:
    case FLR_CREATE:
        MemFree(s);
        h->mpos = 0;
        return 0;
    case FLR_APPEND:
    case FLR_READAPPEND:
        h->mpos = s->total;
        return 0;
    default:
        h->mpos = 0;
        return 0;
    }
}

int64_t MemRead(Storage* s, Handle* h, void* buffer, int64_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    // A position can lie past the end, left there by a read-only seek or by another handle
    // emptying the storage.
    if (h->mpos >= s->total || count <= 0) return 0;
    // A block given whole is one chunk, and most reads of it are a record's few bytes.
    if (s->chunkCount == 1) {
        const Chunk& c = s->chunks[0];
        const uint32_t off = h->mpos - c.start;
        if (off >= c.used) return 0;
        // The comparison is made in 64 bits because count can exceed what n holds.
        const uint32_t n = int64_t(c.used - off) > count ? uint32_t(count) : c.used - off;
        if (n <= 8)
            for (uint32_t k = 0; k < n; ++k) out[k] = c.bytes[off + k];
        else
            memcpy(out, c.bytes + off, n);
        h->mpos += n;
        return n;
    }
    int32_t i = FindChunk(s, h->mpos);
    while (got < count && i < s->chunkCount) {
        const Chunk& c = s->chunks[i];
        uint32_t off = h->mpos - c.start;
        if (off < c.used) {
            uint32_t n = c.used - off;
            if (int64_t(n) > count - got) n = uint32_t(count - got);
            memcpy(out + got, c.bytes + off, n);
            got += n;
            h->mpos += n;
        }
        // Room left in a chunk marks it as the last, so the data ends here.
        if (c.used < c.capacity) break;
        ++i;
    }
    return got;
}

int64_t MemWrite(Storage* s, Handle* h, const void* data, int64_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (count <= 0) return 0;
    // After this test position plus count fits in 31 bits, so the narrowing casts below lose
    // nothing.
    if (count > int64_t(kMaxSize) - h->mpos) return -1;
    // A write past the end first fills the gap with zeros.
    if (h->mpos > s->total && !Append(s, nullptr, h->mpos - s->total)) return -1;
    int64_t put = 0;
    // Overwrites up to the end, then appends the rest. With 100 bytes held and the position at 90,
    // a write of 30 replaces 10, adds 20 and leaves the position at 120.
    if (h->mpos < s->total) {
        int32_t i = FindChunk(s, h->mpos);
        while (put < count && i < s->chunkCount && h->mpos < s->total) {
            Chunk& c = s->chunks[i];
            uint32_t off = h->mpos - c.start;
            uint32_t n = c.used - off;
            if (int64_t(n) > count - put) n = uint32_t(count - put);
            memcpy(c.bytes + off, in + put, n);
            put += n;
            h->mpos += n;
            ++i;
        }
    }
    if (put < count) {
        if (!Append(s, in + put, uint32_t(count - put))) return put > 0 ? put : -1;
        h->mpos += uint32_t(count - put);
        put = count;
    }
    return put;
}

int64_t MemSeek(Storage* s, Handle* h, int64_t offset, int32_t origin) {
    int64_t base = origin == FLR_SEEK_SET ? 0 : origin == FLR_SEEK_CUR ? h->mpos : s->total;
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) return -1;
    // A target before the start lands on 0, where BufferSeek would fail.
    if (target < 0) target = 0;
    if (target > int64_t(kMaxSize)) return -1;
    // Handles that may write grow the data (with zeros) to a position past its end; a
    // handle opened for reading only stands there and reads nothing.
    if (target > int64_t(s->total) && (h->mode & 0xFF) != FLR_READ &&
        !Append(s, nullptr, uint32_t(target - s->total)))
        return -1;
    h->mpos = uint32_t(target);
    return target;
}

} // namespace vx::flr
