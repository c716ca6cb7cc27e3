// The contract every filter shares (the source reference, the forwarded operations, the
// decoded-byte queue), SubFileDecode and the null encoder.
#include <algorithm>
#include <cstring>
#include <vector>

#include "filters.h"

namespace {
// Gives decoding and encoding filters a common set of stream operations. For reading, a filter's
// fill callback appends decoded bytes to a queue between queueStart and queueEnd, and the read
// operations take from it after the pushed-back bytes in ahead. Position, count, storage and seek
// requests are answered by the source, on which the filter holds a reference until filterClose.
// PS_NewFilter installs all this, and the opener of a particular filter then sets fill, finish or
// putc. The sub-file filter at the end shows that pattern with a record of its own.
PsFilter* F(PsStream* s) { return static_cast<PsFilter*>(s); }
PsStream* src(PsStream* s) { return PS_FilterSource(s); }

void fwdBackUp(PsStream* s) {
    if (src(s)) src(s)->backUp(src(s));
}
void fwdSetComm(PsStream* s, int32_t m) {
    // Kept here as well as passed down, so in a chain of filters each stream that uses this
    // operation ends up with the same value.
    s->commMode = m;
    if (src(s)) src(s)->setCommMode(src(s), m);
}
void fwdResetCount(PsStream* s) {
    // resetCount and count may be unset in a source and are tested before the call; backUp,
    // setCommMode, tell, storage and seek are called untested, so a source has to have them.
    if (src(s) && src(s)->resetCount) src(s)->resetCount(src(s));
}
int32_t fwdCount(PsStream* s) { return src(s) && src(s)->count ? src(s)->count(src(s)) : 0; }
// The position is the source's, not a count of decoded bytes. The queue is filled in blocks, so
// this can be ahead of what the reader has taken; delivered counts the decoded bytes.
int64_t fwdTell(PsStream* s) { return src(s) ? src(s)->tell(src(s)) : 0; }
void* fwdStorage(PsStream* s) { return src(s) ? src(s)->storage(src(s)) : nullptr; }
int fwdSeek(PsStream* s, int64_t offset, int origin) {
    if (src(s)) src(s)->seek(src(s), offset, origin);
    return 1;
}

// Refills the queue when it is empty; false at the end of the data.
bool ready(PsFilter* f) {
    // A loop, because a fill may report success without having queued anything; it is then asked
    // again.
    while (f->queueStart >= f->queueEnd) {
        // Both indexes go back to 0 so that the fill has the queue's whole capacity before it must
        // grow.
        f->queueStart = f->queueEnd = 0;
        if (f->ended || !f->fill) return false;
        if (!f->fill(f)) {
            // A fill that returns 0 is not called again, but it may have queued its last bytes
            // first; the test below still lets those be delivered.
            f->ended = 1;
            return f->queueStart < f->queueEnd;
        }
    }
    return true;
}
int qPeek(PsStream* s) {
    // ahead is a stack: the byte pushed back last is at pending - 1 and comes out first.
    if (s->pending > 0) return s->ahead[s->pending - 1];
    PsFilter* f = F(s);
    if (!ready(f)) return -1;
    return f->queue[f->queueStart];
}
void qAdvance(PsStream* s) {
    if (s->pending > 0) {
        --s->pending;
        ++F(s)->delivered;
        return;
    }
    PsFilter* f = F(s);
    // ready is asked again so that an advance without a peek before it also works; at the end of
    // the data nothing moves.
    if (ready(f)) {
        ++f->queueStart;
        ++f->delivered;
    }
}
// A peek and an advance in one step.
int qGetc(PsStream* s) {
    // A filter may have put its own peek or advance in place after PS_NewFilter. Going through
    // them keeps this shortcut from reading the queue behind their back.
    if (s->peek != qPeek || s->advance != qAdvance) {
        const int c = s->peek(s);
        if (c >= 0) s->advance(s);
        return c;
    }
    if (s->pending > 0) {
        ++F(s)->delivered;
        return s->ahead[--s->pending];
    }
    PsFilter* f = F(s);
    if (!ready(f)) return -1;
    ++f->delivered;
    return f->queue[f->queueStart++];
}
// Returns fewer than n bytes when the data end, and 0 rather than -1 when none are left. With 2
// bytes pushed back, 5 queued and n = 10, it takes the 2, copies the 5, then has ready refill the
// queue for the last 3.
int32_t qRead(PsStream* s, unsigned char* buf, int32_t n) {
    PsFilter* f = F(s);
    int32_t k = 0;
    while (k < n && s->pending > 0) buf[k++] = s->ahead[--s->pending];
    while (k < n && ready(f)) {
        int32_t m = f->queueEnd - f->queueStart;
        if (m > n - k) m = n - k;
        std::memcpy(buf + k, f->queue + f->queueStart, size_t(m));
        f->queueStart += m;
        k += m;
    }
    // Pushed-back and queued bytes are counted together, as the single-byte operations do one at a
    // time.
    f->delivered += k;
    return k;
}
}  // namespace

// Lends out the queued bytes without consuming them, after a refill if the queue is empty.
// Pushed-back bytes would have to come first, so their presence gives null, as do replaced peek or
// advance operations. The pointer holds until the queue is next filled, since that may move or
// reallocate it; left is set when the result is not null.
const unsigned char* PS_FilterQueueRest(PsStream* s, int64_t* left) {
    if (!s || s->peek != qPeek || s->advance != qAdvance || s->pending > 0) return nullptr;
    PsFilter* f = F(s);
    if (!ready(f)) return nullptr;
    *left = f->queueEnd - f->queueStart;
    return f->queue + f->queueStart;
}

void PS_FilterQueueTake(PsStream* s, int64_t n) {
    PsFilter* f = F(s);
    if (n <= 0) return;
    // Never passes the queue's end: taking 10 when 4 bytes are queued takes 4. A caller that
    // consumes what PS_FilterQueueRest lent therefore stays within that run.
    const int32_t k = int32_t(std::min<int64_t>(n, f->queueEnd - f->queueStart));
    f->queueStart += k;
    f->delivered += k;
}

namespace {
int32_t qPeekAhead(PsStream* s, unsigned char* buf, int32_t n, int32_t skip) {
    // Decoded bytes are gathered into the queue without being consumed.
    PsFilter* f = F(s);
    // Pushed-back bytes precede the queue and are not looked at here, so the answer would be wrong
    // while there are some; -1 refuses instead.
    if (n < 0 || skip < 0 || s->pending > 0) return -1;
    // Summed in 64 bits, as n and skip together may pass the 32-bit range. For n = 9 and skip = 1
    // the queue has to hold 10 bytes.
    const int64_t want = int64_t(n) + skip;
    while (f->queueEnd - f->queueStart < want && !f->ended && f->fill) {
        // The waiting bytes move to the front so that the fill appends behind them and reuses the
        // room already consumed.
        if (f->queueStart > 0) {
            std::memmove(f->queue, f->queue + f->queueStart, size_t(f->queueEnd - f->queueStart));
            f->queueEnd -= f->queueStart;
            f->queueStart = 0;
        }
        if (!f->fill(f)) f->ended = 1;
    }
    // May be negative when the data end before skip bytes. Otherwise a short count is returned: 6
    // bytes queued with skip 1 and n = 9 give 5.
    const int32_t have = f->queueEnd - f->queueStart - skip;
    if (have <= 0) return -1;
    const int32_t k = have < n ? have : n;
    std::memcpy(buf, f->queue + f->queueStart + skip, size_t(k));
    return k;
}
int64_t qReadAll(PsStream* s, unsigned char** buffer, int32_t chunk, int32_t spare);
int32_t qReadAllOp(PsStream* s, unsigned char** buffer, int32_t chunk, int32_t spare) {
    return int32_t(qReadAll(s, buffer, chunk, spare));
}
// Appends everything s->read still gives to *buffer, which must be null or a block PS_Realloc
// accepts and remains the caller's. room starts at 0, so the first pass sizes the block anew. At
// least spare bytes stay free behind the data. On a failure the bytes read so far are kept and
// counted in the result.
int64_t qReadAll(PsStream* s, unsigned char** buffer, int32_t chunk, int32_t spare) {
    if (chunk <= 0) chunk = 4096;
    if (spare < 0) spare = 0;
    int64_t total = 0, room = 0;
    for (;;) {
        // Tested for a whole chunk before reading it, so the limit can stop the loop even if fewer
        // bytes than that remain.
        if (total + chunk > PS_DECODED_READ_MAX) {
            PS_SetError(PSE_VMERROR);
            break;
        }
        if (total + chunk + spare > room) {
            // Geometric growth: a long read copies each byte a bounded number of times.
            int64_t want = room ? room * 2 : int64_t(chunk) + spare;
            // With chunk 4096 and spare 1 the block is 4097 bytes, then 8194, then 16388. The cap
            // on the next line still leaves enough, since total + chunk has already passed the
            // limit test.
            if (want < total + chunk + spare) want = total + chunk + spare;
            if (want > PS_DECODED_READ_MAX + spare) want = PS_DECODED_READ_MAX + spare;
            auto* grown = static_cast<unsigned char*>(PS_Realloc(*buffer, size_t(want)));
            // The old block is still in *buffer and still holds total bytes.
            if (!grown) break;
            *buffer = grown;
            room = want;
        }
        const int32_t got = s->read(s, *buffer + total, chunk);
        total += got > 0 ? got : 0;
        // A read shorter than asked for is taken as the end of the data.
        if (got < chunk) break;
    }
    return total;
}
void filterClose(PsStream* s) {
    PsFilter* f = F(s);
    // In the end-of-job sweep the source may have gone first: then nothing more is written
    // to it or read from it.
    if (s->source && g_psState.sweeping && !PS_IsLiveStream(s->source)) s->source = nullptr;
    // Runs while the queue and the source reference still exist, since finish may need both, for
    // example to write out what is left. It is cleared afterwards so that a second close does not
    // run it again.
    if (f->finish) f->finish(f);
    f->finish = nullptr;
    PS_Free(f->queue);
    f->queue = nullptr;
    f->queueCap = f->queueStart = f->queueEnd = 0;
    // Gives back the reference PS_NewFilter took.
    if (s->source) PS_ReleaseStream(s->source);
    s->source = nullptr;
}
// Installed as the seekable operation in spite of its name; its 0 is the answer for a filter that
// sets nothing else there.
int flushNone(PsStream*) { return 0; }
// Flushing a filter that reads discards its remaining decoded data, which also moves the source
// past them. A filter that writes hands the request to its source.
void filterFlush(PsStream* s) {
    if (s->readable(s)) {
        while (s->getc(s) >= 0) {
        }
    } else if (src(s)) {
        src(s)->flush(src(s));
    }
}
}  // namespace

// Appends a copy of the bytes; 1 also when there are none to add, 0 when the queue cannot grow.
int PS_FilterQueue(PsFilter* f, const void* bytes, int32_t n) {
    if (n <= 0) return 1;
    unsigned char* to = PS_FilterReserve(f, n);
    if (!to) return 0;
    std::memcpy(to, bytes, size_t(n));
    // PS_FilterReserve gives room without counting it; the bytes join the queue here.
    f->queueEnd += n;
    return 1;
}

// Reads up to n bytes, stopping after the pattern. term becomes 0 when the pattern was found and
// stays -1 when the data or the buffer ended first. In mode 0 the pattern goes back to the stream
// and is left out of the count; in the other modes it is part of both.
int32_t PS_FilterReadUntil(PsStream* s, unsigned char* buf, int32_t n, const unsigned char* pat, int32_t p,
                           int* term, int mode, int variants) {
    if (p <= 0) return s->read(s, buf, n);
    int32_t k = 0, matched = 0;
    if (term) *term = -1;
    while (k < n) {
        const int c = s->peek(s);
        if (c < 0) break;
        s->advance(s);
        buf[k++] = static_cast<unsigned char>(c);
        if (c != pat[matched]) {
            matched = c == pat[0] ? 1 : 0;
            continue;
        }
        if (++matched < p) continue;
        matched = 0;
        // With this variant an occurrence counts when LF, CR, a blank or the end of the data
        // follows. Any other byte makes the occurrence ordinary data, and matching starts afresh.
        if (mode == 4 && (variants & PS_UNTIL_WHITE_AFTER)) {
            const int after = s->peek(s);
            if (after >= 0 && after != 10 && after != 13 && after != 32) continue;
        }
        if (term) *term = 0;
        if (mode == 0) {
            int32_t back = p;
            // One more byte, the one before the pattern, goes back too; k > p makes sure that
            // there is one.
            if ((variants & PS_UNTIL_BACK_OVER_I) && pat[0] == 'I' && k > p) ++back;
            // Pushed back from the last byte to the first, because ahead is a stack: for "abc" the
            // order c, b, a makes the next read give a.
            for (int32_t i = back - 1; i >= 0; --i) s->pushBack(s, buf[k - back + i]);
            k -= back;
        }
        return k;
    }
    return k;
}

// Returns where n more bytes can be written, behind the queued ones, or null. The queue's bytes
// may move, so pointers into it from before the call no longer hold. The caller raises queueEnd by
// what it wrote.
unsigned char* PS_FilterReserve(PsFilter* f, int32_t n) {
    if (n < 0) return nullptr;
    if (f->queueStart > 0 && f->queueStart == f->queueEnd) f->queueStart = f->queueEnd = 0;
    if (int64_t(f->queueEnd) + n > f->queueCap) {
        // Sliding is tried before growing. With a capacity of 256, start 200 and end 250, a
        // request for 100 bytes fits after the move (50 + 100); one for 300 grows the block to
        // 512.
        if (f->queueStart > 0) {
            std::memmove(f->queue, f->queue + f->queueStart, size_t(f->queueEnd - f->queueStart));
            f->queueEnd -= f->queueStart;
            f->queueStart = 0;
        }
        if (int64_t(f->queueEnd) + n > f->queueCap) {
            int64_t cap = f->queueCap ? f->queueCap : 256;
            while (cap < int64_t(f->queueEnd) + n) cap *= 2;
            // Bounds the undelivered bytes of one filter at 64 MiB; a larger request fails and
            // leaves the queue usable.
            if (cap > (64LL << 20)) return nullptr;
            auto* grown = static_cast<unsigned char*>(PS_Realloc(f->queue, size_t(cap)));
            if (!grown) return nullptr;
            f->queue = grown;
            f->queueCap = int32_t(cap);
        }
    }
    return f->queue ? f->queue + f->queueEnd : nullptr;
}

void PS_ReleaseFiltersOf(PsStream* source) {
    // Collected first and released afterwards, since a release can unlink objects from the lists
    // being walked and can free another filter found here; hence also the live test before each
    // release.
    std::vector<PsStream*> found;
    for (PsManaged* head : {g_psState.liveHead, g_psState.streamHead})
        for (PsManaged* o = head; o; o = o->next) {
            auto* f = reinterpret_cast<PsStream*>(o);
            // The destructor is tested first: it shows that the object is a stream, so that close
            // and source may be read. A filter with its own close operation is not found.
            if (o->destructor == PS_FreeStream && f->close == filterClose && f->source == source) found.push_back(f);
        }
    for (PsStream* f : found)
        if (PS_IsLiveStream(f)) PS_ReleaseStream(f);
}

// Mode 1 makes a filter for reading, mode 2 one for writing. recordSize leaves room for a derived
// record such as SubFile. On failure the source's reference count is unchanged, because the
// reference is added after the stream exists.
PsFilter* PS_NewFilter(PsStream* source, int mode, int32_t kind, int32_t lookAhead, size_t recordSize) {
    if (!source || (mode != 1 && mode != 2)) return nullptr;
    if (recordSize < sizeof(PsFilter)) recordSize = sizeof(PsFilter);
    PsStream* s = PS_NewStream(recordSize, lookAhead);
    if (!s) return nullptr;
    PsFilter* f = F(s);
    PS_AddRef(source);
    s->source = source;
    s->kind = kind;
    s->flags = uint8_t(mode);
    const int32_t room = s->aheadSize;
    s->capacity = source->capacity;  // the length hint
    s->aheadSize = room;
    s->backUp = fwdBackUp;
    s->setCommMode = fwdSetComm;
    s->resetCount = fwdResetCount;
    s->count = fwdCount;
    s->tell = fwdTell;
    s->storage = fwdStorage;
    s->seek = fwdSeek;
    s->seekable = flushNone;
    s->close = filterClose;
    s->flush = filterFlush;
    // A writing filter gets none of these; its opener supplies putc.
    if (mode == 1) {
        s->peek = qPeek;
        s->advance = qAdvance;
        s->getc = qGetc;
        s->read = qRead;
        s->peekAhead = qPeekAhead;
        s->readAll = qReadAllOp;
        s->readAllInto = qReadAllOp;
    }
    return f;
}

// ---- SubFileDecode and the null encoder ----
namespace {
struct SubFile : PsFilter {
    // Without an end string this is the number of bytes still to deliver; with one, the number of
    // occurrences still to let through.
    int32_t count;
    unsigned char* eod;
    int32_t eodLength;
    int32_t lastPassed;  // the last allowed occurrence has been delivered
};
int subFill(PsFilter* f) {
    auto* t = static_cast<SubFile*>(f);
    // Ends the data before the source is touched, so the byte after the last occurrence stays
    // unread.
    if (t->lastPassed) return 0;
    PsStream* in = src(f);
    if (t->eodLength == 0) {
        if (t->count <= 0) return 0;
        unsigned char buf[512];
        // The source is never asked for more than the count allows: 600 bytes are read as 512 and
        // then 88, and what follows stays in the source.
        const int32_t want = t->count < int32_t(sizeof buf) ? t->count : int32_t(sizeof buf);
        const int32_t got = in->read(in, buf, want);
        if (got <= 0) return 0;
        t->count -= got;
        return PS_FilterQueue(f, buf, got);
    }
    // Taken byte by byte, so that nothing after the end string is drawn from the source.
    const int c = in->getc(in);
    if (c < 0) return 0;
    unsigned char b = static_cast<unsigned char>(c);
    if (b != t->eod[0]) return PS_FilterQueue(f, &b, 1);
    // A possible occurrence: match as far as it goes. On a mismatch the bytes that can no
    // longer start an occurrence are delivered and the rest is matched again.
    unsigned char buf[257];
    int32_t m = 1;
    buf[0] = b;
    while (m < t->eodLength) {
        const int d = in->getc(in);
        if (d < 0) return PS_FilterQueue(f, buf, m);  // the source ended inside a partial match
        buf[m++] = static_cast<unsigned char>(d);
        if (buf[m - 1] == t->eod[m - 1]) continue;
        // Looks for the longest tail that could still begin an occurrence. With the end string
        // "aab" and "aaa" read, shift 1 leaves "aa", so one "a" is delivered and matching goes on
        // with m = 2. If no tail fits, shift reaches m and all the bytes are delivered.
        int32_t shift = 1;
        while (shift < m && std::memcmp(buf + shift, t->eod, size_t(m - shift)) != 0) ++shift;
        if (!PS_FilterQueue(f, buf, shift)) return 0;
        std::memmove(buf, buf + shift, size_t(m - shift));
        m -= shift;
        if (m == 0) return 1;
    }
    // A count of 0 ends the data at the first occurrence, which is consumed but not delivered. A
    // count of 2 delivers two occurrences and ends right after the second.
    if (--t->count < 0) return 0;
    if (!PS_FilterQueue(f, buf, m)) return 0;
    // The data end right after the last occurrence passed: the byte after it is the source's,
    // not the sub-file's.
    if (t->count == 0) t->lastPassed = 1;
    return 1;
}
void subFinish(PsFilter* f) {
    auto* t = static_cast<SubFile*>(f);
    PS_Free(t->eod);
    t->eod = nullptr;
}
int nullPutc(PsStream*, int) { return 1; }
}  // namespace

PsStream* PS_OpenSubFileFilter(PsStream* source, int32_t count, const unsigned char* eod, int32_t eodLength,
                               int mode) {
    // subFill gathers a partial match in a fixed buffer of 257 bytes, which this limit keeps large
    // enough.
    if (eodLength < 0 || eodLength > 255) return nullptr;
    PsFilter* f = PS_NewFilter(source, mode, PSK_SUBFILE, 128, sizeof(SubFile));
    if (!f) return nullptr;
    auto* t = static_cast<SubFile*>(f);
    // Set before the end string is allocated, so that closing the filter on any later path frees
    // it.
    f->finish = subFinish;
    if (mode == 2) {
        f->putc = nullPutc;
        return f;
    }
    t->count = count;
    // A length without a string falls back to counting bytes.
    t->eodLength = eod ? eodLength : 0;
    if (t->eodLength) {
        t->eod = static_cast<unsigned char*>(PS_Malloc(size_t(t->eodLength)));
        if (!t->eod) {
            PS_ReleaseStream(f);
            return nullptr;
        }
        // The filter keeps its own copy, so the caller's bytes need not outlive this call.
        std::memcpy(t->eod, eod, size_t(t->eodLength));
    }
    f->fill = subFill;
    return f;
}
