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

namespace {

uint32_t Available(const Stream* s) {
    if (!s->out) return 0;
    const uint32_t produced = s->outChunk - s->z.avail_out;
    return produced > s->readPos ? produced - s->readPos : 0;
}

void EndInflate(Stream* s) {
    if (s->inflating && !s->replaying) inflateEnd(&s->z);
    s->inflating = s->replaying = false;
}

// A kept stream holds at most what the parts' own count of their bytes says, and never more
// than this (in chunks of 1 MB, freed as they are replayed, so the memory they take is used
// again by what the walk builds). A stream that gives more goes on a chunk at a time as an
// unkept one does, so that memory stays bounded whatever the parts claim.
constexpr uint32_t kKeptChunk = uint32_t(1) << 20;
constexpr uint64_t kKeptLimit = uint64_t(kKeptChunk) * 60;

void DropKept(Stream* s) {
    for (int32_t i = 0; i < s->keptCount; ++i) {
        if (s->kept[i] == s->out) s->out = nullptr;
        RMM_Free(s->kept[i]);
        s->kept[i] = nullptr;
    }
    s->keptCount = s->replayAt = 0;
    s->keptBytes = 0;
}

// Back to one chunk of the size asked for at the open (all the stream held was read); false
// when it cannot be had.
bool OwnChunk(Stream* s) {
    if (s->out && s->outChunk == s->chunk) return true;
    RMM_Free(s->out);
    s->out = static_cast<uint8_t*>(RMM_Alloc(1, s->chunk));
    s->outChunk = s->chunk;
    s->z.next_out = s->out;
    s->z.avail_out = s->out ? s->outChunk : 0;
    s->readPos = 0;
    return s->out != nullptr;
}

// A kept stream's full chunk (all of it read) joins the kept ones and a new chunk takes its
// place; past the limit, or when memory fails, the stream is no longer kept. False when not
// even a chunk of its own can be had.
bool NextKeptChunk(Stream* s) {
    // (A place is left for the last chunk, which joins at the rewind.)
    const bool room = s->keptCount < 63 && s->keptBytes + s->outChunk + kKeptChunk <= s->keptLimit;
    auto* next = room ? static_cast<uint8_t*>(RMM_Alloc(1, kKeptChunk)) : nullptr;
    if (!next) {
        s->keep = false;
        DropKept(s);
        return OwnChunk(s);
    }
    s->kept[s->keptCount] = s->out;
    s->keptLength[s->keptCount++] = s->outChunk;
    s->keptBytes += s->outChunk;
    s->out = next;
    s->outChunk = kKeptChunk;
    s->z.next_out = next;
    s->z.avail_out = kKeptChunk;
    s->readPos = 0;
    return true;
}

// A replayed stream's next kept chunk, the one read freed; false after the last.
bool NextReplayed(Stream* s) {
    if (s->replayAt + 1 >= s->keptCount) return false;
    RMM_Free(s->kept[s->replayAt]);
    s->kept[s->replayAt++] = nullptr;
    s->out = s->kept[s->replayAt];
    s->outChunk = s->keptLength[s->replayAt];
    s->z.avail_out = 0;
    s->readPos = 0;
    return true;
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
    if (!s->parted || !s->storage) return -1;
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
            got += uint32_t(r);
        }
        if (got == want) break;
    }
    if (!SeekTo(s->stream, 0)) return -1;
    EndInflate(s);
    return 0;
}

int32_t Fill(Stream* s) {
    if (s->replaying) return Available(s) > 0 || NextReplayed(s) ? 0 : -1;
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
        // A kept stream's next part goes on behind what the earlier parts gave.
        const uint32_t produced = s->keep ? s->outChunk - s->z.avail_out : 0;
        s->z = z_stream{};
        if (inflateInit(&s->z) != Z_OK) return -1;
        // The check value is not computed: it was a third of a large stream's inflate time and
        // could only fail a read at the stream's end, after every element was delivered.
        inflateValidate(&s->z, 0);
        s->z.next_out = s->out + produced;
        s->z.avail_out = s->outChunk - produced;
        s->z.avail_in = 0;
        if (!s->keep) s->readPos = 0;
        s->inflating = true;
        if (!SeekTo(s->stream, s->headerSize)) return -1;
    }
    if (Available(s) > 0) return 0;
    if (s->keep && s->z.avail_out == 0 && !NextKeptChunk(s)) return -1;
    if (!s->keep) {
        s->z.next_out = s->out;
        s->z.avail_out = s->outChunk;
        s->readPos = 0;
    }
    const uint32_t room = s->z.avail_out;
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
        if (r == Z_STREAM_END) break;
        if (r == Z_BUF_ERROR && s->z.avail_in == 0) return 0;
        // What the failing call gave is not kept: the walk that met the failure read no further.
        if (s->keep) {
            s->z.avail_out = room;
            s->z.next_out = s->out + (s->outChunk - room);
        }
        s->ended = true;
        return -1;
    }
    if (!s->keep) s->readPos = 0;
    return 0;
}

// Reads (destination set) or passes over n bytes.
int32_t Take(Stream* s, uint8_t* destination, uint64_t n) {
    if (!s) return -1;
    if (n == 0) return 0;   // nothing to copy, even at the end
    if (!s->inflating || Available(s) == 0) {
        if (Fill(s) != 0) return -1;
        if (Available(s) == 0) {
            if (s->replaying || !s->parted || NextPart(s) != 0) {
                s->ended = true;
                return -1;
            }
        }
    }
    while (n > 0) {
        if (Available(s) == 0 && Fill(s) != 0) return -1;
        const uint32_t c = uint32_t(std::min<uint64_t>(n, Available(s)));
        if (c == 0) return -1;
        if (destination) {
            memcpy(destination, s->out + s->readPos, c);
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
    s->outChunk = s->chunk = outChunk ? outChunk : kChunk;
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
    if (s && s->inflating && n && n <= Available(s)) {
        memcpy(destination, s->out + s->readPos, size_t(n));
        s->readPos += uint32_t(n);
        return 0;
    }
    return Take(s, static_cast<uint8_t*>(destination), n);
}

int32_t dgn8h_StreamSkip(Stream* s, uint64_t n) {
    if (s && s->inflating && n && n <= Available(s)) {
        s->readPos += uint32_t(n);
        return 0;
    }
    return Take(s, nullptr, n);
}

const uint8_t* dgn8h_StreamView(Stream* s, uint64_t n) {
    if (!s || !s->replaying || n == 0 || n > Available(s)) return nullptr;
    const uint8_t* at = s->out + s->readPos;
    s->readPos += uint32_t(n);
    return at;
}

void dgn8h_StreamKeep(Stream* s, int64_t expected) {
    if (!s || s->inflating || expected <= 0 || uint64_t(expected) > kKeptLimit) return;
    // Only where memory allows: the copy is there to save time, never to fail a load.
    if (RMM_IsAllocLimit() && double(expected) * 4 > double(RMM_AvailVirtual())) return;
    s->keep = true;
    // A chunk's room more than the count: a stream that gives no more than it says reads to
    // its end before the limit is met.
    s->keptLimit = uint64_t(expected) + kKeptChunk + s->chunk;
}

int32_t dgn8h_StreamRewind(Stream* s) {
    if (!s) return 0;
    // A kept walk that read to the end is given again from what it kept, the bytes a second
    // inflate would give (a damaged part ends the replay where it ended the walk).
    if (s->keep && s->ended && s->inflating && !s->replaying && s->out && s->keptCount < 64) {
        inflateEnd(&s->z);
        s->keep = false;
        s->replaying = true;
        s->kept[s->keptCount] = s->out;
        s->keptLength[s->keptCount++] = s->outChunk - s->z.avail_out;
        s->replayAt = 0;
        s->out = s->kept[0];
        s->outChunk = s->keptLength[0];
        s->z.avail_out = 0;
        s->readPos = 0;
        CloseStream(s);
        return 0;
    }
    s->keep = false;
    s->ended = false;
    EndInflate(s);
    // A walk that was kept goes on in chunks of its own size again.
    DropKept(s);
    if (s->out && s->outChunk != s->chunk) {
        RMM_Free(s->out);
        s->out = nullptr;
    }
    s->outChunk = s->chunk;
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

void dgn8h_StreamDestroy(Stream* s) {
    if (!s) return;
    EndInflate(s);
    DropKept(s);
    RMM_Free(s->in);
    RMM_Free(s->out);
    CloseStream(s);
    if (s->storage) FLR_Close(s->storage);
    s->~Stream();
    RMM_Free(s);
}

} // namespace dgn8h
