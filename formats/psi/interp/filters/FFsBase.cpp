// The stream record, its default operations and the null stream.
#include <algorithm>
#include <cstring>

#include "FFs.h"

namespace {
PsStream* opSelf(PsStream* s) { return s; }
void opNone(PsStream*) {}
void opSetComm(PsStream* s, int32_t m) { s->commMode = m; }
// Bit 0 of flags marks a stream that can be read, bit 1 one that can be written; a value of 3 sets
// both.
int opReadable(PsStream* s) { return s->flags & 1; }
int opWritable(PsStream* s) { return (s->flags >> 1) & 1; }
int opPeekNone(PsStream*) { return -1; }
int32_t opPeekAheadNone(PsStream*, unsigned char*, int32_t, int32_t) { return -1; }
void opUnget(PsStream* s) { s->backUp(s); }
void opBackUpNone(PsStream*) {}
void opPushBack(PsStream* s, int byte) { PS_PushAhead(s, byte); }
// Goes through the stream's own getc, so a kind that replaces only peek and advance, or getc, gets
// a working block read. The end of data shows as a short count, 0 at worst, never as -1.
int32_t opRead(PsStream* s, unsigned char* buf, int32_t n) {
    int32_t k = 0;
    while (k < n) {
        const int c = s->getc(s);
        if (c < 0) break;
        buf[k++] = static_cast<unsigned char>(c);
    }
    return k;
}
// Counts the bytes passed up to and including a line feed. Any other byte, or the end, gives -1
// and stays unread, but the blanks before it are already consumed: "\t\r\n" gives 3, while "\tx"
// gives -1 with x next.
int32_t opSkipToLineEnd(PsStream* s) {
    int32_t n = 0;
    for (;;) {
        const int c = s->peek(s);
        if (c == 0 || c == 4 || c == 9 || c == 12 || c == 13) {
            s->advance(s);
            ++n;
        } else if (c == 10) {
            s->advance(s);
            return n + 1;
        } else {
            return -1;
        }
    }
}
// Copies bytes until the pattern has been seen, n bytes are stored or the data ends; term is 0
// only in the first case. With the pattern "EOD" and the data "abEOD", consume returns 5; without
// it the result is 2 and the pattern is unread again, though buf still holds all five bytes.
int32_t opReadUntil(PsStream* s, unsigned char* buf, int32_t n, const unsigned char* pat, int32_t p,
                    int* term, int consume) {
    if (p <= 0) return s->read(s, buf, n);
    int32_t k = 0, matched = 0;
    if (term) *term = -1;
    while (k < n) {
        const int c = s->peek(s);
        if (c < 0) break;
        s->advance(s);
        buf[k++] = static_cast<unsigned char>(c);
        if (c == pat[matched]) {
            if (++matched == p) {
                if (term) *term = 0;
                if (!consume) {
                    // The look-ahead block works as a stack, so the pattern goes back last byte
                    // first and its first byte is the next one read.
                    for (int32_t i = p - 1; i >= 0; --i) s->pushBack(s, pat[i]);
                    k -= p;
                }
                return k;
            }
        } else {
            matched = c == pat[0] ? 1 : 0;
        }
    }
    return k;
}
int opReadLine(PsStream* s, unsigned char* buf, int32_t n) {
    int term;
    s->readToken(s, buf, n, nullptr, 2, &term);
    return 0;
}
int opPutcNone(PsStream*, int) { return 0; }
int32_t opWrite(PsStream* s, const unsigned char* buf, int32_t n) {
    int32_t k = 0;
    while (k < n && s->putc(s, buf[k])) ++k;
    return k;
}
// On a readable stream flushing means reading to the end and dropping the bytes; a stream that is
// only written is left alone here.
void opFlush(PsStream* s) {
    if (!s->readable(s)) return;
    while (s->getc(s) >= 0) {
    }
}
int opSeekable(PsStream*) { return 1; }
int opSeekNone(PsStream*, int64_t, int) { return 0; }
int64_t opTellNone(PsStream*) { return 0; }
int64_t opSizeNone(PsStream*) { return 0; }
void* opStorageNone(PsStream*) { return nullptr; }

// The caller owns the block left in *buffer, which must start as NULL or as a block PS_Realloc can
// grow. Room for spare extra bytes is kept after the data. If growing fails, the earlier block and
// its total stay valid.
int32_t opReadAll(PsStream* s, unsigned char** buffer, int32_t chunk, int32_t spare) {
    if (chunk <= 0) chunk = 4096;
    if (spare < 0) spare = 0;
    int64_t total = 0;
    for (;;) {
        auto* grown = static_cast<unsigned char*>(PS_Realloc(*buffer, size_t(total + chunk + spare)));
        if (!grown) break;
        *buffer = grown;
        const int32_t got = s->read(s, grown + total, chunk);
        total += got > 0 ? got : 0;
        // A short read means the end. The other test keeps the total within 32 bits: with a chunk
        // of 4096, reading stops once it passes 2,147,475,455.
        if (got < chunk || total > INT32_MAX - 2 * int64_t(chunk)) break;
        // These kinds get one read per call, so a full chunk here does not tell whether more data
        // follows.
        if (s->kind == PSK_RC4 || s->kind == PSK_PDFFILE || s->kind == PSK_STRING) break;
    }
    return int32_t(total);
}
}  // namespace

int PS_PeekAdvanceGetc(PsStream* s) {
    const int c = s->peek(s);
    if (c >= 0) s->advance(s);
    return c;
}

int PS_PushAhead(PsStream* s, int byte) {
    // Never past the block: a push into a full block is refused and the byte dropped.
    if (s->pending >= s->aheadSize) return 0;
    s->ahead[s->pending++] = static_cast<unsigned char>(byte);
    return 1;
}

namespace {
// Whether a byte ends a token read in the mode; line ends (and in mode 1 bytes past 127) are
// kept in term, also those passed over.
constexpr bool endsToken(int c, int mode, int* term) {
    // Mode 2 stops at line ends only, mode 3 also at form feed, mode 4 at space as well. Mode 5
    // stops at parentheses and backslash but passes line ends: in "ab\n(" it stops at the
    // parenthesis with term left at 10.
    switch (c) {
    case 0: case 4: case 9:
        return mode == 1;
    case 10: case 13:
        if (term) *term = c;
        return mode != 5;
    case 12:
        return mode == 1 || mode == 3 || mode == 4;
    case 32:
        return mode == 1 || mode == 4;
    case '(': case ')':
        return mode == 1 || mode == 5;
    case '\\':
        return mode == 5;
    case '/': case '<': case '>': case '[': case ']': case '{': case '}': case '%':
        return mode == 1;
    default: {
        const bool stop = mode == 1 && c >= 128;
        if (stop && term) *term = c;
        return stop;
    }
    }
}
// The bytes that end a token in mode 1 (white space, delimiters, bytes past 127), where every
// special byte ends it.
struct RegularStops {
    bool stop[256];
    constexpr RegularStops() : stop() {
        for (int c = 0; c < 256; ++c) {
            int term = -1;
            stop[c] = endsToken(c, 1, &term);
        }
    }
};
constexpr RegularStops kRegularStops;
}  // namespace

const bool* const PS_RegularTokenStops = kRegularStops.stop;

// n counts the closing NUL, so n = 1 stores only that. The byte that ends the token is never
// consumed; the caller finds it as the next byte.
int32_t PS_DefaultReadToken(PsStream* s, unsigned char* buf, int32_t n, void*, int mode, int* term) {
    if (term) *term = -1;
    if (n <= 0) return 0;
    if (mode == 0) {
        const int32_t k = s->read(s, buf, n - 1);
        buf[k] = 0;
        return k;
    }
    // At most n - 1 bytes, so that the NUL after them never takes the place of a byte read:
    // a byte that does not fit stays pending for the caller's next read. Bytes in memory (a
    // string, a block of page ranges, a filter's decoded queue) are read in place.
    int32_t k = 0;
    while (k < n - 1) {
        // Asked anew on each round, because the bytes in memory may run out or be refilled between
        // rounds.
        int64_t left = 0;
        int inKind = 0;  // 0 a string, 1 a segmented block, 2 a filter's queue
        const unsigned char* rest = PS_StringStreamRest(s, &left);
        if (!rest && (rest = PS_SegmentedRest(s, &left))) inKind = 1;
        if (!rest && (rest = PS_FilterQueueRest(s, &left))) inKind = 2;
        if (rest && left > 0) {
            // With n = 8, k = 3 and 100 bytes left, most is 4, which leaves the last place for the
            // NUL.
            const int32_t most = int32_t(std::min<int64_t>(left, n - 1 - k));
            int32_t j = 0;
            bool stop = false;
            // The table finds the stop without touching term; endsToken then runs once, on the
            // stopping byte, to set it.
            if (mode == 1) {
                while (j < most && !kRegularStops.stop[rest[j]]) ++j;
                std::memcpy(buf + k, rest, size_t(j));
                if (j < most) stop = endsToken(rest[j], mode, term);
            } else {
                // Here each byte must pass through endsToken, since mode 5 records line ends it
                // does not stop at.
                for (; j < most; ++j) {
                    if (endsToken(rest[j], mode, term)) {
                        stop = true;
                        break;
                    }
                    buf[k + j] = rest[j];
                }
            }
            // Moves past the j copied bytes only, through the call that matches where rest came
            // from.
            if (inKind == 0) PS_StringStreamTake(s, j);
            else if (inKind == 1) PS_SegmentedTake(s, j);
            else PS_FilterQueueTake(s, j);
            k += j;
            if (stop) break;
            continue;
        }
        // Reached when nothing can be read in place, for instance while pushed-back bytes are
        // held. One byte is taken, then the next round tries memory again.
        const int c = s->peek(s);
        if (c < 0) break;
        if (endsToken(c, mode, term)) break;
        s->advance(s);
        buf[k++] = static_cast<unsigned char>(c);
    }
    buf[k] = 0;
    return k;
}

// close runs first, while the record and its look-ahead block still exist; the record itself goes
// last.
void PS_FreeStream(PsManaged* m) {
    auto* s = reinterpret_cast<PsStream*>(m);
    if (s->close) s->close(s);
    PS_Free(s->ahead);
    s->ahead = nullptr;
    PS_FreeObject(s);
}

// Gives every operation except close a default, so a kind replaces only what it needs and callers
// need no NULL checks on the others. A recordSize above the base leaves room for a kind's own
// fields.
PsStream* PS_NewStream(size_t recordSize, int32_t lookAhead) {
    if (recordSize < sizeof(PsStream)) recordSize = sizeof(PsStream);
    PsManaged* m = g_ps && g_ps->separateStreams ? PS_NewStreamObject(recordSize, PS_FreeStream)
                                                 : PS_NewObject(recordSize, PS_FreeStream);
    if (!m) return nullptr;
    auto* s = reinterpret_cast<PsStream*>(m);
    s->self = opSelf;
    s->readAll = opReadAll;
    s->readAllInto = opReadAll;
    s->unget = opUnget;
    s->backUp = opBackUpNone;
    s->close = nullptr;
    s->rewind = opNone;
    s->setCommMode = opSetComm;
    s->readable = opReadable;
    s->peek = opPeekNone;
    s->peekAhead = opPeekAheadNone;
    s->advance = opNone;
    s->pushBack = opPushBack;
    s->getc = PS_PeekAdvanceGetc;
    s->read = opRead;
    s->readToken = PS_DefaultReadToken;
    s->skipToLineEnd = opSkipToLineEnd;
    s->readUntil = opReadUntil;
    s->readLine = opReadLine;
    s->writable = opWritable;
    s->putc = opPutcNone;
    s->write = opWrite;
    s->flush = opFlush;
    s->seekable = opSeekable;
    s->seek = opSeekNone;
    s->tell = opTellNone;
    s->size = opSizeNone;
    s->storage = opStorageNone;
    // At least 12 bytes can be pushed back, even when fewer are asked for.
    s->capacity = lookAhead > 12 ? lookAhead : 12;
    s->aheadSize = s->capacity;
    s->ahead = static_cast<unsigned char*>(PS_Calloc(size_t(s->capacity) + 1));
    if (!s->ahead) {
        PS_FreeObject(s);
        return nullptr;
    }
    return s;
}

// Counts as both readable and writable, yet reads end at once and putc accepts nothing, so write
// returns 0.
PsStream* PS_NewNullStream() {
    PsStream* s = PS_NewStream(sizeof(PsStream), 2);
    if (!s) return nullptr;
    s->kind = PSK_A85;
    s->flags = 3;
    s->flush = opNone;
    return s;
}
