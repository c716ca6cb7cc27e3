// Segmented streams: a list of byte ranges of another stream read as one.
#include <algorithm>
#include <cstring>

#include "FFs.h"

namespace {
PsStream* src(PsStream* s) { return static_cast<PsStream*>(s->source); }

// Moves to a range with bytes left; false at the end of the last one.
bool ready(PsStream* s) {
    // Only a change of range needs a seek: within a range the source stands where the last read
    // left it, so other code that moves the source in between must put it back.
    bool moved = false;
    // A loop, so that empty ranges are skipped: with lengths 4, 0, 6 and position 4 in range 0 it
    // stops at range 2, position 0.
    while (s->rangeIndex < s->ranges && s->position >= s->lengths[s->rangeIndex]) {
        ++s->rangeIndex;
        s->position = 0;
        moved = true;
    }
    if (s->rangeIndex >= s->ranges) {
        s->atEnd = 1;
        return false;
    }
    if (moved) src(s)->seek(src(s), s->offsets[s->rangeIndex] + s->position, 0);
    return true;
}
constexpr int32_t kReadAhead = 4096;

// The source stands where the block ends: reads past the block take the source as it is.
int segGetcRaw(PsStream* s) {
    if (!ready(s)) return -1;
    if (s->readAhead) {
        if (s->readAheadAt >= s->readAheadEnd) {
            // Never past the range: the next range starts with a seek.
            int64_t left = s->lengths[s->rangeIndex] - s->position;
            if (left > kReadAhead) left = kReadAhead;
            const int32_t got = src(s)->read(src(s), s->readAhead, int32_t(left));
            if (got <= 0) return -1;
            s->readAheadAt = 0;
            s->readAheadEnd = got;
        }
        // position counts bytes taken out of the block, not those fetched into it, so it trails
        // the source by the block's unread rest.
        ++s->position;
        return s->readAhead[s->readAheadAt++];
    }
    const int c = src(s)->getc(src(s));
    if (c >= 0) ++s->position;
    return c;
}
int segPeek(PsStream* s) {
    if (s->pending > 0) return s->ahead[s->pending - 1];
    const int c = segGetcRaw(s);
    if (c < 0) return -1;
    // This byte is already counted in position; segLogical and segTell subtract pending to make up
    // for it.
    s->ahead[0] = static_cast<unsigned char>(c);
    s->pending = 1;
    return c;
}
void segAdvance(PsStream* s) {
    if (segPeek(s) >= 0) --s->pending;
}
// Takes bytes in stream order: those held in ahead, then the block's rest, then the source
// straight into buf, across as many ranges as n needs. The source stands just after the block, so
// the last step can go on without a seek. Gives fewer than n at the end or when the source gives
// nothing.
int32_t segRead(PsStream* s, unsigned char* buf, int32_t n) {
    int32_t k = 0;
    while (k < n && s->pending > 0) buf[k++] = s->ahead[--s->pending];
    if (k < n && s->readAheadAt < s->readAheadEnd) {
        const int32_t m = std::min(n - k, s->readAheadEnd - s->readAheadAt);
        std::memcpy(buf + k, s->readAhead + s->readAheadAt, size_t(m));
        s->readAheadAt += m;
        s->position += m;
        k += m;
    }
    while (k < n && ready(s)) {
        int64_t left = s->lengths[s->rangeIndex] - s->position;
        if (left > n - k) left = n - k;
        const int32_t got = src(s)->read(src(s), buf + k, int32_t(left));
        if (got <= 0) break;
        s->position += got;
        k += got;
    }
    return k;
}
// The offset within the joined ranges, which is what segSeek takes: with lengths 10 and 5, range
// 1, position 3 and one byte pending, 10 + 3 - 1 = 12.
int64_t segLogical(PsStream* s) {
    int64_t at = 0;
    for (int32_t i = 0; i < s->rangeIndex && i < s->ranges; ++i) at += s->lengths[i];
    return at + s->position - s->pending;
}
int64_t segSize(PsStream* s) {
    int64_t n = 0;
    for (int32_t i = 0; i < s->ranges; ++i) n += s->lengths[i];
    return n;
}
int segSeek(PsStream* s, int64_t offset, int origin) {
    // Origin 1 counts from segLogical, so this must come before pending is cleared.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? segLogical(s) : segSize(s);
    int64_t to = base + offset;
    if (to < 0 || to > segSize(s)) return 0;
    s->pending = 0;
    s->readAheadAt = s->readAheadEnd = 0;
    s->atEnd = 0;
    // Stops at the last range even when the offset equals the total: with lengths 10 and 5, 12
    // gives range 1, position 2, and 15 gives range 1, position 5, where the next ready marks the
    // end.
    int32_t i = 0;
    while (i < s->ranges - 1 && to >= s->lengths[i]) to -= s->lengths[i++];
    s->rangeIndex = i;
    s->position = to;
    src(s)->seek(src(s), s->offsets[i] + to, 0);
    return 1;
}
int64_t segTell(PsStream* s) {
    // A position in the underlying file.
    if (s->rangeIndex >= s->ranges) return s->ranges ? s->offsets[s->ranges - 1] + s->lengths[s->ranges - 1] : 0;
    return s->offsets[s->rangeIndex] + s->position - s->pending;
}
int32_t segPeekAhead(PsStream* s, unsigned char* buf, int32_t n, int32_t skip) {
    const int64_t at = segLogical(s);
    unsigned char tmp[512];
    if (int64_t(skip) + n > int64_t(sizeof tmp)) return 0;
    const int32_t got = segRead(s, tmp, skip + n);
    // Goes back to the place before the read and clears an atEnd it may have set; the block is
    // dropped, so the next peek fetches it anew.
    segSeek(s, at, 0);
    const int32_t k = got > skip ? got - skip : 0;
    std::memcpy(buf, tmp + skip, size_t(k));
    return k;
}
void segBackUp(PsStream* s) {
    const int64_t at = segLogical(s);
    if (at > 0) segSeek(s, at - 1, 0);
}
void segClose(PsStream* s) {
    PS_Free(s->readAhead);
    s->readAhead = nullptr;
    s->readAheadAt = s->readAheadEnd = 0;
    PS_Free(s->offsets);
    PS_Free(s->lengths);
    s->offsets = s->lengths = nullptr;
    PS_ReleaseStream(s->source);
    s->source = nullptr;
}
void* segStorage(PsStream* s) { return src(s)->storage(src(s)); }
}  // namespace

PsStream* PS_OpenSegmentedStream(PsStream* source, int32_t n, const int64_t* offsets, const int64_t* lengths) {
    if (!source || !source->readable(source) || n < 1 || !source->seekable(source)) return nullptr;
    PsStream* s = PS_NewStream(sizeof(PsStream), 12);
    if (!s) return nullptr;
    s->offsets = static_cast<int64_t*>(PS_Malloc(sizeof(int64_t) * size_t(n)));
    s->lengths = static_cast<int64_t*>(PS_Malloc(sizeof(int64_t) * size_t(n)));
    if (!s->offsets || !s->lengths) {
        PS_Free(s->offsets);
        PS_Free(s->lengths);
        // The source has not been referenced yet, so there is nothing to release on it.
        PS_FreeObject(s);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        s->offsets[i] = offsets[i] < 0 ? 0 : offsets[i];
        s->lengths[i] = lengths[i] < 0 ? 0 : lengths[i];
    }
    PS_AddRef(source);
    s->kind = PSK_SEGMENTED;
    s->flags = 1;
    s->source = source;
    s->ranges = n;
    s->peek = segPeek;
    s->advance = segAdvance;
    s->read = segRead;
    s->seek = segSeek;
    s->tell = segTell;
    s->size = segSize;
    s->peekAhead = segPeekAhead;
    s->backUp = segBackUp;
    s->close = segClose;
    s->storage = segStorage;
    // ready seeks only when it changes range, so the first range gets its seek here.
    source->seek(source, s->offsets[0], 0);
    return s;
}

PsStream* PS_OpenOwnSegmentedStream(PsStream* source, int32_t n, const int64_t* offsets, const int64_t* lengths) {
    PsStream* s = PS_OpenSegmentedStream(source, n, offsets, lengths);
    // Without the block the stream reads byte by byte, as any other.
    if (s) s->readAhead = static_cast<unsigned char*>(PS_Malloc(kReadAhead));
    return s;
}

const unsigned char* PS_SegmentedRest(PsStream* s, int64_t* left) {
    // A held byte comes before the block in stream order, so while one is pending the block is not
    // the next data.
    if (!s || s->kind != PSK_SEGMENTED || !s->readAhead || s->pending > 0 || s->readAheadAt >= s->readAheadEnd)
        return nullptr;
    *left = s->readAheadEnd - s->readAheadAt;
    return s->readAhead + s->readAheadAt;
}

const unsigned char* PS_SegmentedOwnRest(PsStream* s, int64_t* left) {
    // If one of these was replaced, handing out the block would bypass the replacement.
    if (s->getc != PS_PeekAdvanceGetc || s->peek != segPeek || s->advance != segAdvance) return nullptr;
    return PS_SegmentedRest(s, left);
}

const unsigned char* PS_SegmentedOwnRefill(PsStream* s, int64_t* left) {
    if (!s || s->kind != PSK_SEGMENTED || !s->readAhead || s->pending > 0 || s->getc != PS_PeekAdvanceGetc ||
        s->peek != segPeek || s->advance != segAdvance)
        return nullptr;
    if (s->readAheadAt >= s->readAheadEnd) {
        // The next block, as a read would fetch it; its first byte stays unread.
        if (segGetcRaw(s) < 0) return nullptr;
        // Undoes the one byte taken, readAheadAt going from 1 to 0. segPeek would leave it
        // pending, which PS_SegmentedRest refuses.
        --s->readAheadAt;
        --s->position;
    }
    return PS_SegmentedRest(s, left);
}

void PS_SegmentedTake(PsStream* s, int64_t n) {
    if (n <= 0) return;
    // Clamped to the block's unread rest, so position cannot pass the range: with 100 bytes left,
    // n = 250 takes 100.
    const int32_t k = int32_t(std::min<int64_t>(n, s->readAheadEnd - s->readAheadAt));
    s->readAheadAt += k;
    s->position += k;
}
