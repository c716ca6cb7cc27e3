// String streams: read-only views of caller memory (a write makes an owned copy).
#include <cstring>

#include "FFs.h"

namespace {
// The logical position is position - pending: a peeked byte has already left data and waits on the
// ahead stack, whose top is ahead[pending - 1]. Peeking at offset 5 gives position 6 and pending
// 1, which strTell still reports as 5.
int strPeek(PsStream* s) {
    if (s->pending > 0) return s->ahead[s->pending - 1];
    if (s->position >= s->length) return -1;
    const int c = s->data[s->position++];
    s->ahead[0] = static_cast<unsigned char>(c);
    s->pending = 1;
    return c;
}
int strGetc(PsStream* s) {
    if (s->pending > 0) return s->ahead[--s->pending];
    if (s->position >= s->length) return -1;
    return s->data[s->position++];
}
void strAdvance(PsStream* s) {
    if (s->pending > 0) --s->pending;
    else if (s->position < s->length) ++s->position;
}
void strBackUp(PsStream* s) {
    const int64_t consumed = s->position - s->pending;
    if (consumed <= 0) return;
    // With bytes waiting, position must stay put and the byte before the logical position goes to
    // the ahead bytes; lowering position alone would leave the wrong byte on top. For position 6
    // and pending 1 that is data[4].
    if (s->pending > 0) PS_PushAhead(s, s->data[consumed - 1]) ? void() : void();
    else --s->position;
}
int32_t strPeekAhead(PsStream* s, unsigned char* buf, int32_t n, int32_t skip) {
    int32_t k = 0;
    // i counts from the logical position, through the ahead bytes from the top down and then into
    // data. With pending 1 and skip 1 the first byte comes from data[position]. Nothing is
    // consumed, and the result is short at the end.
    for (int64_t i = skip; k < n; ++i) {
        if (i < s->pending) buf[k++] = s->ahead[s->pending - 1 - i];
        else if (s->position + (i - s->pending) < s->length) buf[k++] = s->data[s->position + (i - s->pending)];
        else break;
    }
    return k;
}
int32_t strRead(PsStream* s, unsigned char* buf, int32_t n) {
    int32_t k = 0;
    while (k < n && s->pending > 0) buf[k++] = s->ahead[--s->pending];
    int64_t left = s->length - s->position;
    if (left > n - k) left = n - k;
    if (left > 0) {
        std::memcpy(buf + k, s->data + s->position, size_t(left));
        s->position += left;
        k += int32_t(left);
    }
    return k;
}
// Returns the number of bytes consumed, a closing LF included, so CR LF counts as 2. A CR alone
// does not end the line, and a space stops the skip.
int32_t strSkipToLineEnd(PsStream* s) {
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
            return n;
        }
    }
}
int strReadLine(PsStream* s, unsigned char* buf, int32_t n) {
    if (n <= 0) return 1;
    int32_t k = 0;
    bool any = false;
    for (;;) {
        const int c = s->peek(s);
        if (c < 0 || c == 13 || c == 10) break;
        any = true;
        s->advance(s);
        // Bytes past n - 1 are consumed but dropped, so an overlong line never spills into the
        // next call.
        if (k < n - 1) buf[k++] = static_cast<unsigned char>(c);
    }
    buf[k] = 0;
    bool ended = false;
    // A whole run of CR and LF is swallowed, so blank lines between two lines vanish: "a", LF, LF,
    // "b" reads as "a" and then "b". The result is 1 only when nothing at all was consumed.
    for (int c; (c = s->peek(s)) == 13 || c == 10;) {
        s->advance(s);
        ended = true;
    }
    return any || ended ? 0 : 1;
}
int strPutc(PsStream* s, int byte) {
    const int64_t at = s->position - s->pending;
    s->pending = 0;
    s->position = at;
    // The first write copies the caller's bytes, even when it only overwrites; later ones
    // reallocate only at the end. A write at 20 of 20 bytes doubles the length to 40, with the new
    // tail zeroed.
    if (!s->dataOwned || at >= s->length) {
        const int64_t cap = s->length > 0 ? (at >= s->length ? s->length * 2 : s->length) : 16;
        if (cap > INT32_MAX) return 0;
        auto* copy = static_cast<unsigned char*>(PS_Malloc(size_t(cap)));
        if (!copy) return 0;
        if (s->length) std::memcpy(copy, s->data, size_t(s->length));
        if (s->dataOwned) PS_Free(const_cast<unsigned char*>(s->data));
        s->data = copy;
        s->dataOwned = 1;
        if (at >= s->length) std::memset(copy + s->length, 0, size_t(cap - s->length));
        s->length = cap;
    }
    const_cast<unsigned char*>(s->data)[s->position++] = static_cast<unsigned char>(byte);
    return 1;
}
int strSeek(PsStream* s, int64_t offset, int origin) {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? s->position - s->pending : s->length;
    const int64_t to = base + offset;
    // Seeking exactly to the end is allowed. A refused seek leaves both position and the ahead
    // bytes as they were.
    if (to < 0 || to > s->length) return 0;
    s->pending = 0;
    s->position = to;
    return 1;
}
int64_t strTell(PsStream* s) { return s->position - s->pending; }
int64_t strSize(PsStream* s) { return s->length; }
void strResetCount(PsStream* s) { s->delivered = 0; }
int32_t strCount(PsStream* s) { return s->delivered; }
void strClose(PsStream* s) {
    if (s->dataOwned) PS_Free(const_cast<unsigned char*>(s->data));
    s->data = nullptr;
}
}  // namespace

PsStream* PS_OpenStringStream(const void* data, int32_t length) {
    PsStream* s = PS_NewStream(sizeof(PsStream), 2);
    if (!s) return nullptr;
    s->kind = PSK_STRING;
    s->flags = 1;
    s->data = static_cast<const unsigned char*>(data);
    s->length = length > 0 && data ? length : 0;
    s->source = const_cast<void*>(data);
    s->peek = strPeek;
    s->getc = strGetc;
    s->advance = strAdvance;
    s->backUp = strBackUp;
    s->peekAhead = strPeekAhead;
    s->read = strRead;
    s->skipToLineEnd = strSkipToLineEnd;
    s->readLine = strReadLine;
    s->putc = strPutc;
    s->seek = strSeek;
    s->tell = strTell;
    s->size = strSize;
    s->resetCount = strResetCount;
    s->count = strCount;
    s->close = strClose;
    return s;
}

const unsigned char* PS_StringStreamRest(PsStream* s, int64_t* left) {
    // Comparing the read pointer identifies a string stream. Waiting ahead bytes refuse the view,
    // since data + position would miss them.
    if (!s || s->read != strRead || s->pending > 0 || !s->data) return nullptr;
    *left = s->length > s->position ? s->length - s->position : 0;
    return s->data + s->position;
}

const unsigned char* PS_StringStreamOwnRest(PsStream* s, int64_t* left) {
    if (s->getc != strGetc || s->peek != strPeek || s->advance != strAdvance) return nullptr;
    return PS_StringStreamRest(s, left);
}

void PS_StringStreamTake(PsStream* s, int64_t n) {
    // Moves position alone, so it belongs with a view obtained while no ahead bytes waited.
    // Subtracting before comparing keeps a huge n from overflowing the sum.
    if (n > 0) s->position = s->length - s->position >= n ? s->position + n : s->length;
}

const unsigned char* PS_StringStreamState(PsStream* s, int64_t* length, int64_t* position) {
    *length = s->length;
    *position = s->position - s->pending;
    const unsigned char* p = s->data;
    int64_t left = s->length;
    while (left > 0 && (*p == 13 || *p == 10)) {
        ++p;
        --left;
    }
    return p;
}

const void* PS_GetMacExpertEncoding() { return nullptr; }
