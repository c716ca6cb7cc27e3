// Deflated element streams: one OLE stream, or numbered parts "$1", "$2", ... each behind a
// 16-byte part header and each a zlib stream of its own, inflated a chunk at a time.
#include "dgn8h_internal.h"

#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace dgn8h {

// One part's inflated bytes, or a stretch of them.
struct KeptBlock {
    KeptBlock* next;
    int32_t part;
    uint32_t used;
    uint8_t bytes[(1u << 20) - 64];
};

namespace {

// The bytes of the chunk (or, replaying, of the kept block) being read.
const uint8_t* Data(const Stream* s) { return s->replaying ? (s->kept ? s->kept->bytes : nullptr) : s->out; }

uint32_t Available(const Stream* s) {
    // (A kept block is read once its part has been moved to.)
    if (s->replaying)
        return s->kept && s->kept->part == s->part && s->kept->used > s->readPos ? s->kept->used - s->readPos : 0;
    if (!s->out) return 0;
    const uint32_t produced = s->outChunk - s->z.avail_out;
    return produced > s->readPos ? produced - s->readPos : 0;
}

void FreeBlocks(KeptBlock* b) {
    while (b) {
        KeptBlock* next = b->next;
        RMM_Free(b);
        b = next;
    }
}

void ForgetKept(Stream* s) {
    FreeBlocks(s->kept);
    s->kept = s->keptLast = s->beforePart = nullptr;
    s->partKept = s->keeping = s->replaying = false;
    s->keptBytes = 0;
}

// Nothing more is kept in this pass: the part being inflated is not whole, so its blocks go;
// the whole parts before it stay.
void StopKeeping(Stream* s) {
    if (s->partKept) {
        KeptBlock*& from = s->beforePart ? s->beforePart->next : s->kept;
        for (KeptBlock* b = from; b; b = b->next) s->keptBytes -= b->used;
        FreeBlocks(from);
        from = nullptr;
        s->keptLast = s->beforePart;
    }
    s->partKept = false;
    s->keepBudget = 0;
}

// The current part is left: kept when its inflate reached its end.
void EndKeptPart(Stream* s) {
    if (!s->keeping) return;
    if (s->partKept && !s->partEnded) StopKeeping(s);
    s->partKept = false;
    s->partEnded = false;
}

void Keep(Stream* s, const uint8_t* bytes, uint32_t n) {
    if (!s->keeping || n == 0) return;
    if (s->keptBytes + n > s->keepBudget) {
        StopKeeping(s);
        return;
    }
    while (n > 0) {
        KeptBlock* b = s->keptLast;
        if (!s->partKept || !b || b->used == sizeof b->bytes) {
            auto* made = static_cast<KeptBlock*>(RMM_Alloc(1, sizeof(KeptBlock)));
            if (!made) {
                StopKeeping(s);
                return;
            }
            made->next = nullptr;
            made->part = s->part;
            made->used = 0;
            if (!s->partKept) s->beforePart = s->keptLast;
            (s->keptLast ? s->keptLast->next : s->kept) = made;
            s->keptLast = b = made;
            s->partKept = true;
        }
        const uint32_t c = std::min<uint32_t>(n, uint32_t(sizeof b->bytes) - b->used);
        memcpy(b->bytes + b->used, bytes, c);
        b->used += c;
        s->keptBytes += c;
        bytes += c;
        n -= c;
    }
}

void EndInflate(Stream* s) {
    if (s->inflating) inflateEnd(&s->z);
    s->inflating = false;
}

void CloseStream(Stream* s) {
    if (s->stream) FLR_Close(s->stream);
    s->stream = nullptr;
}

OBJ_Object* OpenPart(OBJ_Object* storage, int32_t number) {
    char name[16];
    snprintf(name, sizeof name, "$%d", number);
    OBJ_Object* h = nullptr;
    if (FLR_OpenOleStreamInStorage(storage, name, FLR_READ, &h) != 0) return nullptr;
    return h;
}

bool SeekTo(OBJ_Object* h, uint32_t at) {
    int32_t high = 0;
    return FLR_Seek(h, int32_t(at), &high, FLR_SEEK_SET) == int32_t(at) && high == 0;
}

// The next part that holds data past its header; -1 when the numbers run out.
int32_t NextPart(Stream* s) {
    uint8_t sizeWord[4] = {};
    if (s->replaying) {
        // The part read is let go (none before the first); the next kept one is read from memory.
        if (s->kept && s->kept->part == s->part) {
            const int32_t done = s->kept->part;
            while (s->kept && s->kept->part == done) {
                KeptBlock* next = s->kept->next;
                RMM_Free(s->kept);
                s->kept = next;
            }
        }
        s->readPos = 0;
        if (s->kept) {
            s->part = s->kept->part;
            return 0;
        }
        // Past what was kept: the parts after the last kept one are inflated again.
        ForgetKept(s);
    }
    if (!s->parted || !s->storage) return -1;
    EndKeptPart(s);
    for (;;) {
        s->part = s->part < 0 ? 1 : s->part + 1;
        if (s->part <= 0) return -1;   // the numbers ran past the largest
        CloseStream(s);
        s->stream = OpenPart(s->storage, s->part);
        if (!s->stream) return -1;
        // A part of its header alone (or less) holds no data.
        uint8_t probe[256];
        uint64_t want = uint64_t(s->headerSize) + 1, got = 0;
        while (got < want) {
            const int32_t r = FLR_Read(s->stream, probe, int32_t(std::min<uint64_t>(want - got, sizeof probe)));
            if (r <= 0) break;
            for (uint64_t k = got; k < sizeof sizeWord && k < got + uint32_t(r); ++k) sizeWord[k] = probe[k - got];
            got += uint32_t(r);
        }
        if (got == want) break;
    }
    // A part whose size word claims more than the budget left is not kept, nor any after it
    // (the word is only a hint: what is kept stays within the budget whatever it says).
    if (s->keeping && s->keepBudget > 0 && s->headerSize >= 4 && U32At(sizeWord, 4, 0) > s->keepBudget - std::min(s->keepBudget, s->keptBytes))
        StopKeeping(s);
    if (!SeekTo(s->stream, 0)) return -1;
    EndInflate(s);
    return 0;
}

int32_t Fill(Stream* s) {
    if (s->replaying) {
        // A kept part's next block, or nothing at its end (as its inflate gave nothing more).
        if (Available(s) > 0) return 0;
        if (s->kept && s->readPos > 0) {
            KeptBlock* b = s->kept;
            if (b->next && b->next->part == b->part) {
                s->kept = b->next;
                RMM_Free(b);
                s->readPos = 0;
            }
            return 0;
        }
        if (NextPart(s) != 0) return -1;
        if (s->replaying) return 0;
    }
    if (!s->stream && (!s->parted || NextPart(s) != 0)) return -1;
    if (!s->in) {
        s->in = static_cast<uint8_t*>(RMM_Alloc(1, s->inChunk));
        if (!s->in) return -1;
        s->z.avail_in = 0;
    }
    if (!s->out) {
        s->out = static_cast<uint8_t*>(RMM_Alloc(1, s->outChunk));
        if (!s->out) return -1;
        s->readPos = 0;
        s->z.next_out = s->out;
        s->z.avail_out = s->outChunk;
    }
    if (!s->inflating) {
        // The linked library's own version and record size: an older pair is refused.
        s->z = z_stream{};
        if (inflateInit(&s->z) != Z_OK) return -1;
        // The check value is not computed: it was a third of a large stream's inflate time and
        // could only fail a read at the stream's end, after every element was delivered.
        inflateValidate(&s->z, 0);
        s->z.next_out = s->out;
        s->z.avail_out = s->outChunk;
        s->z.avail_in = 0;
        s->readPos = 0;
        s->inflating = true;
        if (!SeekTo(s->stream, s->headerSize)) return -1;
    }
    if (Available(s) > 0) return 0;
    s->z.next_out = s->out;
    s->z.avail_out = s->outChunk;
    s->readPos = 0;
    for (;;) {
        if (s->z.avail_in == 0) {
            const int32_t got = FLR_Read(s->stream, s->in, int32_t(s->inChunk));
            s->z.next_in = s->in;
            s->z.avail_in = got > 0 ? uint32_t(got) : 0;
        }
        const int r = inflate(&s->z, Z_SYNC_FLUSH);
        if (r == Z_OK) {
            if (s->z.avail_in == 0 || s->z.avail_out == 0) break;
            continue;
        }
        if (r == Z_STREAM_END || (r == Z_BUF_ERROR && s->z.avail_in == 0)) {
            s->partEnded = true;
            break;
        }
        return -1;
    }
    s->readPos = 0;
    Keep(s, s->out, s->outChunk - s->z.avail_out);
    return 0;
}

// Reads (destination set) or passes over n bytes.
int32_t Take(Stream* s, uint8_t* destination, uint64_t n) {
    if (!s) return -1;
    if (n == 0) return 0;   // nothing to copy, even at the end
    if ((!s->inflating && !s->replaying) || Available(s) == 0) {
        if (Fill(s) != 0) return -1;
        if (Available(s) == 0) {
            if (!s->parted || NextPart(s) != 0) return -1;
        }
    }
    while (n > 0) {
        if (Available(s) == 0 && Fill(s) != 0) return -1;
        const uint32_t c = uint32_t(std::min<uint64_t>(n, Available(s)));
        if (c == 0) return -1;
        if (destination) {
            memcpy(destination, Data(s) + s->readPos, c);
            destination += c;
        }
        s->readPos += c;
        n -= c;
    }
    return 0;
}

} // namespace

Stream* dgn8h_StreamOpen(OBJ_Object* storage, const char* name, uint32_t headerSize, bool parted,
                         uint32_t inChunk, uint32_t outChunk) {
    void* at = RMM_Calloc(1, sizeof(Stream));
    if (!at) return nullptr;
    Stream* s = new (at) Stream;
    s->parted = parted;
    s->headerSize = headerSize;
    s->inChunk = inChunk ? inChunk : kChunk;
    s->outChunk = outChunk ? outChunk : kChunk;
    OBJ_Object* h = nullptr;
    if (storage && name) {
        if (parted) {
            if (FLR_OpenOleStorageInStorageFile(storage, name, FLR_READ, &h) == 0) s->storage = h;
        } else if (FLR_OpenOleStreamInStorage(storage, name, FLR_READ, &h) == 0) {
            s->stream = h;
        }
    }
    return s;
}

int32_t dgn8h_StreamRead(Stream* s, void* destination, uint64_t n) {
    // Most reads are a few bytes of the chunk already inflated.
    if (s && (s->inflating || s->replaying) && n && n <= Available(s)) {
        memcpy(destination, Data(s) + s->readPos, size_t(n));
        s->readPos += uint32_t(n);
        return 0;
    }
    return Take(s, static_cast<uint8_t*>(destination), n);
}

int32_t dgn8h_StreamSkip(Stream* s, uint64_t n) {
    if (s && (s->inflating || s->replaying) && n && n <= Available(s)) {
        s->readPos += uint32_t(n);
        return 0;
    }
    return Take(s, nullptr, n);
}

int32_t dgn8h_StreamRewind(Stream* s) {
    if (!s) return 0;
    if (s->keeping) {
        // What the pass kept is read again by the next one, from its first part.
        EndKeptPart(s);
        s->keeping = false;
        s->replaying = s->kept != nullptr;
    } else {
        ForgetKept(s);
    }
    EndInflate(s);
    s->readPos = 0;
    if (s->out) s->z.avail_out = s->outChunk;
    if (s->parted) {
        CloseStream(s);
        s->part = -1;
    } else if (s->stream) {
        SeekTo(s->stream, 0);
    }
    return 0;
}

int64_t dgn8h_StreamTotalCount(Stream* s) {
    if (!s || s->inflating || s->part != -1 || !s->parted || s->headerSize <= 4 || !s->storage) return -1;
    int64_t sum = 0;
    for (int32_t k = 1; k > 0; ++k) {
        OBJ_Object* h = OpenPart(s->storage, k);
        if (!h) break;
        uint8_t word[4];
        if (FLR_Read(h, word, 4) == 4) sum += U32At(word, 4, 0);
        FLR_Close(h);
    }
    dgn8h_StreamRewind(s);
    return sum;
}

void dgn8h_StreamKeep(Stream* s, uint64_t budget) {
    if (!s || !s->parted || s->inflating || s->part != -1 || s->kept || budget == 0) return;
    s->keeping = true;
    s->keepBudget = budget;
    s->partKept = s->partEnded = false;
}

uint64_t dgn8h_StreamKeptBytes(const Stream* s) { return s ? s->keptBytes : 0; }

void dgn8h_StreamDestroy(Stream* s) {
    if (!s) return;
    ForgetKept(s);
    EndInflate(s);
    RMM_Free(s->in);
    RMM_Free(s->out);
    CloseStream(s);
    if (s->storage) FLR_Close(s->storage);
    s->~Stream();
    RMM_Free(s);
}

} // namespace dgn8h
