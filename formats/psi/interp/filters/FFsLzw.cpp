// The LZW coder (string table, codes of 9 to 12 bits high bit first, early width change) and
// the LZWDecode and LZWEncode filters over it.
#include <algorithm>
#include <cstring>

#include "filters.h"

struct PsLzwChunk {
    PsLzwChunk* next;
    size_t used;
    unsigned char data[256 * 1024 - 64];
};

namespace {
// Long strings go to chunks from the allocation callback, reused after every reset.
unsigned char* longString(PsLzwCoder* c, int32_t n) {
    if (c->chunk && c->chunk->used + size_t(n) > sizeof c->chunk->data) {
        c->chunk = c->chunk->next;
        if (c->chunk) c->chunk->used = 0;
    }
    if (!c->chunk) {
        auto* k = static_cast<PsLzwChunk*>(c->alloc(sizeof(PsLzwChunk)));
        if (!k) return nullptr;
        k->used = 0;
        k->next = nullptr;
        if (!c->chunks) {
            c->chunks = k;
        } else {
            PsLzwChunk* last = c->chunks;
            while (last->next) last = last->next;
            last->next = k;
        }
        c->chunk = k;
    }
    unsigned char* p = c->chunk->data + c->chunk->used;
    c->chunk->used += size_t(n);
    return p;
}
void clearEntries(PsLzwCoder* c) {
    // The entries above the roots are rewritten whole when they are made again.
    for (int32_t i = 0; i < 256; ++i) c->table[i].next = nullptr;
    c->chunk = c->chunks;
    if (c->chunk) c->chunk->used = 0;
}
int reset(PsLzwCoder* c) {
    if (c->table) {
        clearEntries(c);
    } else {
        c->table = static_cast<PsLzwEntry*>(c->alloc(sizeof(PsLzwEntry) * size_t(c->tableSize)));
        if (!c->table) return 1;
        std::memset(c->table, 0, sizeof(PsLzwEntry) * size_t(c->tableSize));
        for (int32_t i = 0; i < 256; ++i) {
            PsLzwEntry& e = c->table[i];
            e.length = 1;
            e.inlined[0] = static_cast<unsigned char>(i);
            e.bytes = e.inlined;
        }
    }
    c->width = 9;
    c->nextCode = c->firstFree;
    return 0;
}
// Adds the prefix and one more byte as the next code's string, at the head of its first
// byte's chain; the new entry, or NULL.
PsLzwEntry* addEntry(PsLzwCoder* c, const unsigned char* prefix, int32_t n, unsigned char last) {
    if (c->nextCode >= c->tableSize || n + 1 > 32767) return nullptr;
    PsLzwEntry& e = c->table[c->nextCode];
    unsigned char* to;
    if (n + 1 <= int32_t(sizeof e.inlined)) {
        // A short prefix lies in an inline buffer (an entry's, or the encoder's string of
        // table size): copying the whole buffer's width is one fixed move.
        to = e.inlined;
        std::memcpy(to, prefix, sizeof e.inlined);
    } else {
        to = longString(c, n + 1);
        if (!to) return nullptr;
        std::memcpy(to, prefix, size_t(n));
    }
    to[n] = last;
    e.bytes = to;
    e.length = int16_t(n + 1);
    if (c->current != -2) {
        // Only the encoder searches the chains.
        PsLzwEntry& root = c->table[to[0]];
        e.next = root.next;
        root.next = &e;
    }
    ++c->nextCode;
    return &e;
}
int32_t find(PsLzwCoder* c) {
    if (c->stringLength == 1) return c->string[0];
    for (PsLzwEntry* e = c->table[c->string[0]].next; e; e = e->next)
        if (e->length == c->stringLength && std::memcmp(e->bytes, c->string, size_t(e->length)) == 0)
            return int32_t(e - c->table);
    return -1;
}
void putCode(PsLzwCoder* c, int32_t code) {
    for (int32_t bit = 1 << (c->width - 1); bit; bit >>= 1) {
        if (code & bit) c->bitBuffer |= uint32_t(c->bitMask);
        c->bitMask >>= 1;
        if (c->bitMask == 0) {
            const auto b = static_cast<unsigned char>(c->bitBuffer);
            c->write(c->data, &b, 1);
            c->bitBuffer = 0;
            c->bitMask = 128;
        }
    }
}
PsLzwCoder* newCoder(PsLzwWrite write, void* data, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t maxWidth,
                     int32_t clearCode, int32_t endCode) {
    if (!write || !alloc || !free || maxWidth < 9 || maxWidth > 12) return nullptr;
    auto* c = static_cast<PsLzwCoder*>(alloc(sizeof(PsLzwCoder)));
    if (!c) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->write = write;
    c->data = data;
    c->alloc = alloc;
    c->free = free;
    c->maxWidth = maxWidth;
    c->clearCode = clearCode;
    c->endCode = endCode;
    c->firstFree = (clearCode > endCode ? clearCode : endCode) + 1;
    c->tableSize = 1 << maxWidth;
    c->current = -1;
    c->previous = -1;
    c->firstCode = 1;
    c->bitMask = 128;
    c->string = static_cast<unsigned char*>(alloc(size_t(c->tableSize)));
    if (!c->string || reset(c)) {
        PS_LzwFree(c);
        return nullptr;
    }
    return c;
}
}  // namespace

PsLzwCoder* PS_LzwNewEncoder(PsLzwWrite write, void* data, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t maxWidth,
                             int32_t clearCode, int32_t endCode) {
    PsLzwCoder* c = newCoder(write, data, alloc, free, maxWidth, clearCode, endCode);
    if (c) putCode(c, c->clearCode);
    return c;
}

int PS_LzwEncodeByte(PsLzwCoder* c, int byte) {
    const auto b = static_cast<unsigned char>(byte);
    c->string[c->stringLength++] = b;
    const int32_t code = c->stringLength == 1 ? -1 : find(c);
    if (c->stringLength == 1) {
        c->current = b;
        return 0;
    }
    if (code >= 0) {
        c->current = code;
        return 0;
    }
    --c->stringLength;
    putCode(c, c->current);
    c->string[c->stringLength++] = b;
    int failed = 0;
    const int32_t added = c->nextCode;
    if (!addEntry(c, c->string, c->stringLength - 1, b)) failed = 1;
    if ((1 << c->width) == added + 1 && c->width < c->maxWidth) ++c->width;
    if (c->tableSize == added + 2) {
        putCode(c, c->clearCode);
        reset(c);
    }
    c->string[0] = b;
    c->stringLength = 1;
    c->current = b;
    return failed;
}

void PS_LzwFinish(PsLzwCoder* c) {
    if (!c) return;
    if (c->current >= 0) {
        putCode(c, c->current);
        // The decoder's table grows by one entry for that code: its width may step up first.
        if (c->nextCode + 1 == (1 << c->width) && c->width < c->maxWidth) ++c->width;
    }
    putCode(c, c->endCode);
    if (c->bitMask != 128) {
        const auto b = static_cast<unsigned char>(c->bitBuffer);
        c->write(c->data, &b, 1);
    }
    PS_LzwFree(c);
}

PsLzwCoder* PS_LzwNewDecoder(PsLzwWrite write, void* data, PsLzwAlloc alloc, PsLzwFreeFn free, int32_t maxWidth,
                             int32_t clearCode, int32_t endCode) {
    PsLzwCoder* c = newCoder(write, data, alloc, free, maxWidth, clearCode, endCode);
    if (c) c->current = -2;  // a decoder: no current string
    return c;
}

namespace {
void toQueue(void* data, const unsigned char* bytes, int32_t n);
void queueBytes(void* data, const unsigned char* bytes, int32_t n);
// Decodes a run of input bytes with the coder's state in locals: the same codes, table and
// widths as one byte at a time, without a call and a reload per code. True once the data ends.
// The input is taken in blocks: [0, n) first; once its bits are spent, more(n) gives where the
// next block ends (past n: the bytes up to it follow in `in`), or anything else to stop there.
// State stays in locals from block to block.
template <typename Sink, typename More>
bool decodeRun(PsLzwCoder* c, const unsigned char* in, int32_t n, Sink write, More more) {
    if (c->done) return true;
    uint64_t bits = c->bitBuffer;
    int32_t count = c->bitCount, width = c->width, next = c->nextCode, prev = c->previous;
    PsLzwEntry* const table = c->table;
    const int32_t clear = c->clearCode, end = c->endCode, firstFree = c->firstFree;
    const int32_t tableSize = c->tableSize, maxWidth = c->maxWidth;
    void* const data = c->data;
    int32_t i = 0;
    bool done = false;
    for (;;) {
        if (count < width) {
            if (n - i >= 8 && count <= 8) {
                // Six bytes in one load while they fit beside the bits still held.
                uint64_t v;
                std::memcpy(&v, in + i, 8);
                v = __builtin_bswap64(v);
                bits = bits << 48 | v >> 16;
                i += 6;
                count += 48;
            } else {
                while (count < width && i < n) {
                    bits = bits << 8 | in[i++];
                    count += 8;
                }
                if (count < width) {
                    const int32_t to = more(n);
                    if (to <= n) break;
                    n = to;
                    continue;
                }
            }
        }
        const int32_t code = int32_t(bits >> (count - width)) & ((1 << width) - 1);
        count -= width;
        if (code == clear) {
            c->nextCode = next;
            reset(c);
            width = c->width;
            next = c->nextCode;
            prev = -1;
            continue;
        }
        // The end code; a code past the next free one, or between the end code and the
        // first free one, cannot come from an encoder: the data ends.
        if (code == end || code > next || (code == next && prev < 0) || (code > end && code < firstFree)) {
            done = true;
            break;
        }
        const PsLzwEntry* out;
        bool widen = false;
        if (prev >= 0 && next < tableSize) {
            // The previous string plus this one's first byte (its own, for the code being
            // defined); never past the table.
            const PsLzwEntry& p = table[prev];
            PsLzwEntry& e = table[next];
            const int32_t len = p.length;
            // A decoder's entry keeps its first byte inline even when its string lies apart.
            const unsigned char last = code == next ? p.inlined[0] : table[code].inlined[0];
            unsigned char* to = nullptr;
            if (len + 1 <= int32_t(sizeof e.inlined)) {
                // A short string lies in an inline buffer: one fixed move of its width.
                // Inline, being that short: its address needs no load of the entry's pointer.
                to = e.inlined;
                std::memcpy(to, p.inlined, sizeof e.inlined);
            } else if (len + 1 <= 32767) {
                to = longString(c, len + 1);
                if (to) {
                    std::memcpy(to, p.bytes, size_t(len));
                    e.inlined[0] = to[0];
                }
            }
            if (to) {
                to[len] = last;
                e.bytes = to;
                e.length = int16_t(len + 1);
                ++next;
                widen = true;
            } else if (code == next) {
                done = true;
                break;
            }
            out = &table[code];
        } else if (code == next) {
            done = true;
            break;
        } else {
            out = &table[code];
        }
        if (widen && next + 1 == (1 << width) && width < maxWidth) ++width;
        prev = code;
        // A string of up to 24 bytes is the entry's inline one (a decoder's long entry keeps
        // only its first byte there): no wait for the entry's pointer before the copy.
        const int32_t length = out->length;
        write(data, length <= int32_t(sizeof out->inlined) ? out->inlined : out->bytes, length);
    }
    c->bitBuffer = uint32_t(bits);
    c->bitCount = count;
    c->width = width;
    c->nextCode = next;
    c->previous = prev;
    c->firstCode = prev < 0;
    if (done) {
        c->done = 1;
        c->unreadBytes = (n - i) + count / 8;
    }
    return done;
}
}  // namespace

int PS_LzwDecodeByte(PsLzwCoder* c, int byte) {
    const auto b = static_cast<unsigned char>(byte);
    return decodeRun(c, &b, 1, c->write, [](int32_t) { return 0; }) ? 1 : 0;
}

void PS_LzwFree(PsLzwCoder* c) {
    if (!c) return;
    if (c->table) c->free(c->table);
    for (PsLzwChunk* k = c->chunks; k;) {
        PsLzwChunk* next = k->next;
        c->free(k);
        k = next;
    }
    if (c->string) c->free(c->string);
    c->free(c);
}

// ---- the filters ----
namespace {
struct Lzw : PsFilter {
    PsLzwCoder* coder;
    int32_t consumed;   // source bytes fed to the decoder
};
void* lzwAlloc(size_t n) { return PS_Malloc(n); }
void lzwFree(void* p) { PS_Free(p); }
// Inlined into the decoder's loop: a call per code costs as much as the code itself.
[[gnu::always_inline]] inline void queueBytes(void* data, const unsigned char* bytes, int32_t n) {
    auto* f = static_cast<PsFilter*>(data);
    if (f->queueEnd + 24 <= f->queueCap && n <= 24) {
        // A short string lies in a 24-byte inline buffer: one fixed move.
        std::memcpy(f->queue + f->queueEnd, bytes, 24);
        f->queueEnd += n;
    } else if (f->queueEnd + n <= f->queueCap) {
        std::memcpy(f->queue + f->queueEnd, bytes, size_t(n));
        f->queueEnd += n;
    } else if (!PS_FilterQueue(f, bytes, n)) {
        f->ended = 1;
    }
}
void toQueue(void* data, const unsigned char* bytes, int32_t n) { queueBytes(data, bytes, n); }
void toTarget(void* data, const unsigned char* bytes, int32_t n) {
    PsStream* out = PS_FilterSource(static_cast<PsStream*>(data));
    if (out) out->write(out, bytes, n);
}
int lzwFill(PsFilter* f) {
    auto* z = static_cast<Lzw*>(f);
    if (!z->coder || z->coder->done) return 0;
    PsStream* in = PS_FilterSource(f);
    const bool pdf = g_ps && g_ps->mode != 0 && g_ps->mode != 1;
    auto decode = [](void* d, const unsigned char* b, int32_t k) { queueBytes(d, b, k); };
    int64_t left = 0;
    if (const unsigned char* rest = PS_StringStreamRest(in, &left)) {
        // A string source is decoded where it lies, in the same blocks as the reads below
        // and with the same test after each; the blocks taken leave the string afterwards, as
        // their reads would have. Block after block goes on in one run of the decoder (a call
        // per 16 bytes cost a quarter of the decoding).
        if (left > INT32_MAX) left = INT32_MAX;
        const int32_t first = int32_t(left < 16 ? left : 16);
        if (first <= 0) return f->queueEnd > f->queueStart;
        z->consumed += first;
        int32_t taken = first;
        int answer = -1;
        auto next = [&](int32_t at) -> int32_t {
            const bool queued = f->queueEnd > f->queueStart;
            if (f->ended) return answer = queued, 0;
            if (queued && (pdf || f->queueEnd > f->queueCap / 2)) return answer = 1, 0;
            if (pdf) return answer = 0, 0;
            const int32_t got = int32_t(left - taken < 16 ? left - taken : 16);
            if (got <= 0) return answer = queued, 0;
            z->consumed += got;
            taken += got;
            return at + got;
        };
        // The data end inside their last block: the bytes after the end code stay unread.
        if (decodeRun(z->coder, rest, first, decode, next)) {
            const int32_t back = std::min(z->coder->unreadBytes, taken);
            taken -= back;
            z->consumed -= back;
        }
        PS_StringStreamTake(in, taken);
        // The end code ends the run inside a block, which is taken whole.
        return answer >= 0 ? answer : f->queueEnd > f->queueStart;
    }
    for (;;) {
        unsigned char block[16];
        const int32_t got = in->read(in, block, int32_t(sizeof block));
        if (got <= 0) return f->queueEnd > f->queueStart;
        z->consumed += got;
        if (decodeRun(z->coder, block, got, decode, [](int32_t) { return 0; }) && PS_StreamStepsBack(in)) {
            const int32_t back = std::min(z->coder->unreadBytes, got);
            if (back > 0 && in->seek(in, -int64_t(back), 1)) z->consumed -= back;
        }
        if (z->coder->done || f->ended) return f->queueEnd > f->queueStart;
        // Outside PDF mode more of the source is decoded while the queue has room: a reader
        // of the whole stream calls in far less often. The source is read in the same blocks.
        if (f->queueEnd > f->queueStart && (pdf || f->queueEnd > f->queueCap / 2)) return 1;
        if (pdf) return 0;
    }
}
void lzwBackUp(PsStream* s) {
    auto* z = static_cast<Lzw*>(s);
    if (z->consumed > 0) --z->consumed;
    if (s->source) PS_FilterSource(s)->backUp(PS_FilterSource(s));
}
int lzwPutc(PsStream* s, int byte) {
    auto* z = static_cast<Lzw*>(s);
    if (z->coder) PS_LzwEncodeByte(z->coder, byte);
    return 1;
}
void lzwFinish(PsFilter* f) {
    auto* z = static_cast<Lzw*>(f);
    if (!z->coder) return;
    if (f->writable(f)) PS_LzwFinish(z->coder);
    else PS_LzwFree(z->coder);
    z->coder = nullptr;
}
// In PDF mode a found pattern that stays unread moves the read position back over it, and
// over the byte before it when the pattern starts with 'I', so an inline image's end marker
// stays to be read whole.
int32_t lzwReadUntil(PsStream* s, unsigned char* buf, int32_t n, const unsigned char* pat, int32_t p, int* term,
                     int mode) {
    const bool pdf = g_ps && g_ps->mode != 0 && g_ps->mode != 1;
    return PS_FilterReadUntil(s, buf, n, pat, p, term, mode, pdf ? PS_UNTIL_BACK_OVER_I : 0);
}
}  // namespace

PsStream* PS_OpenLZWFilter(PsStream* source, int mode) {
    PsFilter* f = PS_NewFilter(source, mode, PSK_LZW, 8192, sizeof(Lzw));
    if (!f) return nullptr;
    auto* z = static_cast<Lzw*>(f);
    f->finish = lzwFinish;
    if (mode == 1) {
        z->coder = PS_LzwNewDecoder(toQueue, f, lzwAlloc, lzwFree, 12, 256, 257);
        f->fill = lzwFill;
        f->backUp = lzwBackUp;
        f->readUntil = lzwReadUntil;
    } else {
        z->coder = PS_LzwNewEncoder(toTarget, f, lzwAlloc, lzwFree, 12, 256, 257);
        f->putc = lzwPutc;
    }
    if (!z->coder) {
        PS_ReleaseStream(f);
        return nullptr;
    }
    return f;
}
