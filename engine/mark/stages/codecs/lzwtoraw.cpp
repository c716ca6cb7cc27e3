// LZW decoding into lines: TIFF's variant (codes most significant bit first, early change,
// horizontal predictor, strips or tiles) and GIF's (least significant bit first, 2^n roots),
// with restart points at clear codes.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "lzwtoraw";
constexpr int32_t kRestartLines = 64;
constexpr uint32_t kMaxString = 4096;

enum : int32_t { kFlagGif = 1, kFlagPredictor = 2, kFlagKeepFourth = 4 };

struct Code {
    uint16_t prefix;
    uint8_t last;
    uint8_t first;
    uint16_t length;
};

// The coder: table, widths and the bit reader. No pointers, so a tile restarts it by value.
struct Coder {
    int32_t gif;
    int32_t rootBits;
    int32_t clear, end;
    int32_t next, width, limit;
    int32_t prev;        // -1 right after a clear code
    int32_t needClear;   // after an end code a clear code must follow (TIFF)
    int32_t skipToNext;  // GIF: the image ended; the rest of the message is skipped
    int32_t skip;        // bits of the first byte read that precede a restart point
    uint64_t bits;
    int32_t count;
    uint64_t consumed;
    uint64_t prevAt;     // where the previous code's string was written
    Code table[4096];
    uint64_t at[4096];   // where each string was last written (output positions)
};

void ClearTable(Coder& c) {
    c.next = c.clear + 2;
    c.width = c.rootBits + 1;
    c.limit = 1 << c.width;
    c.prev = -1;
}

// A fresh start of the codes (a tile, the next image). The roots never change and every
// longer code is defined before it is read, so the table itself is filled once.
void RestartCoder(Coder& c) {
    ClearTable(c);
    c.needClear = 0;
    c.bits = 0;
    c.count = 0;
}

void InitCoder(Coder& c, int32_t gif, int32_t rootBits) {
    c.gif = gif;
    c.rootBits = rootBits;
    c.clear = 1 << rootBits;
    c.end = c.clear + 1;
    for (int32_t i = 0; i < 4096; ++i) c.table[i] = Code{0, uint8_t(i), uint8_t(i), 1};
    RestartCoder(c);
}

struct Out {
    uint8_t* buf;
    uint32_t fill;
    uint32_t cap;
    uint64_t base; // output position of buf[0]
    uint64_t firm; // bytes before this position were finished in place: no copy source
};

enum Event { kNone, kCleared, kEndCode, kBad };

// Decodes codes from the input into `o` until the input is used up, `o` has less than a
// string's room, or an event that the caller must see. Returns the event. The coder's state
// lives in locals while it runs: every byte written into `o` could otherwise alias it.
template <bool Gif>
Event RunCodes(Coder& c, const uint8_t*& in, size_t& avail, Out& o) {
    uint64_t bits = c.bits;
    int32_t count = c.count, width = c.width, next = c.next, prev = c.prev;
    uint64_t prevAt = c.prevAt;
    // Byte stores into the output may alias the coder, so what the loop reads of it is
    // held here.
    const int32_t clear = c.clear, end = c.end, rootBits = c.rootBits;
    int32_t needClear = c.needClear, skip = c.skip;
    uint32_t mask = (1u << width) - 1;
    const uint8_t* p = in;
    const uint8_t* const stop = in + avail;
    uint8_t* const buf = o.buf;
    uint32_t fill = o.fill;
    const uint32_t room = o.cap - kMaxString;
    const uint64_t base = o.base, firm = o.firm;
    Code* const table = c.table;
    uint64_t* const at = c.at;
    Event event = kNone;
    while (fill <= room) {
        if (count < width) {
            if (p == stop) break;
            if (skip) {
                // The first byte after a restart point: its leading bits came before it.
                if (Gif) bits |= uint64_t(*p) << count; else bits = bits << 8 | *p;
                ++p;
                count += 8;
                if (Gif) bits >>= skip;
                count -= skip;
                skip = 0;
                continue;
            }
            // Whole bytes while they fit; the codes are taken from them one by one below.
            // Away from the end of the input, as many bytes as fit in one 8-byte load.
            if (stop - p >= 8) {
                uint64_t v;
                memcpy(&v, p, 8);
                const int take = (63 - count) >> 3;   // 6 or 7: count is below a code's width
                if (Gif) {
                    bits |= (v & (~uint64_t(0) >> (64 - 8 * take))) << count;
                } else {
                    v = __builtin_bswap64(v);
                    bits = bits << (8 * take) | v >> (64 - 8 * take);
                }
                p += take;
                count += 8 * take;
            }
            while (count <= 56 && p != stop) {
                if (Gif) bits |= uint64_t(*p) << count; else bits = bits << 8 | *p;
                ++p;
                count += 8;
            }
            if (count < width) break;
        }
        int32_t code;
        if (Gif) {
            code = int32_t(bits & mask);
            bits >>= width;
        } else {
            code = int32_t((bits >> (count - width)) & mask);
        }
        count -= width;
        if (code == clear) {
            next = clear + 2;
            width = rootBits + 1;
            prev = -1;
            needClear = 0;
            event = kCleared;
            break;
        }
        if (needClear) {
            event = kBad;
            break;
        }
        if (code == end) {
            // The rest of the byte is padding; a following strip starts with a clear code.
            if (Gif) bits >>= count & 7;
            count -= count & 7;
            // The next strip's clear code comes at the starting width.
            next = clear + 2;
            width = rootBits + 1;
            prev = -1;
            event = kEndCode;
            break;
        }
        if (prev < 0) {
            if (code >= clear) {
                event = kBad;
                break;
            }
            prevAt = base + fill;
            buf[fill++] = uint8_t(code);
            prev = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) {
            event = kBad;
            break;
        }
        const Code pc = table[prev];
        uint32_t len;
        uint8_t first;
        const uint64_t here = base + fill;
        int32_t from;
        if (code < next) {
            len = table[code].length;
            first = table[code].first;
            from = code;
        } else {
            // The code being defined: the previous string and its own first byte.
            len = uint32_t(pc.length) + 1;
            first = pc.first;
            from = prev;
        }
        const uint32_t put = from == code ? len : len - 1;
        uint8_t* w = buf + fill;
        const uint64_t was = at[from];
        if (put == 1) {
            *w = table[from].last;
        } else if (was >= base && was >= firm && was + put <= base + fill) {
            const uint8_t* from8 = buf + (was - base);
            if (put <= 16) {
                // Short strings, the most, as one 16-byte move: the source lies wholly
                // before `w`, it is read before anything is written, and the bytes past
                // the string fall inside the string room that is left and are written over
                // later.
                uint8_t v[16];
                memcpy(v, from8, 16);
                memcpy(w, v, 16);
            } else if (put <= 32) {
                uint8_t v[32];
                memcpy(v, from8, 32);
                memcpy(w, v, 32);
            } else {
                memcpy(w, from8, put);
            }
        } else {
            uint8_t* e = w + put;
            int32_t k = from;
            while (true) {
                *--e = table[k].last;
                if (table[k].length == 1) break;
                k = table[k].prefix;
            }
        }
        at[from] = here;
        if (from != code) w[len - 1] = first;
        fill += len;
        if (next < 4096) {
            table[next] = Code{uint16_t(prev), first, pc.first, uint16_t(std::min<uint32_t>(pc.length + 1u, 65535))};
            // The new string lies where the previous one was written, followed by this one.
            at[next] = prevAt;
            ++next;
            const int32_t grow = Gif ? (1 << width) : (1 << width) - 1;
            if (next >= grow && width < 12) {
                ++width;
                mask = (1u << width) - 1;
            }
        }
        prev = code;
        prevAt = here;
    }
    c.consumed += uint64_t(p - in);
    avail -= size_t(p - in);
    in = p;
    c.needClear = needClear, c.skip = skip;
    c.bits = bits, c.count = count, c.width = width, c.next = next, c.prev = prev, c.prevAt = prevAt;
    c.limit = 1 << width;
    o.fill = fill;
    return event;
}

Event Run(Coder& c, const uint8_t*& in, size_t& avail, Out& o) {
    return c.gif ? RunCodes<true>(c, in, avail, o) : RunCodes<false>(c, in, avail, o);
}

struct DecodeState {
    Coder coder;
    int32_t lineBytes;   // bytes of a finished line sent on
    int32_t rawBytes;    // bytes of a line as decoded
    int32_t pixelBytes;  // predictor stride, 0 for none
    int32_t keepFourth;
    int32_t lines;       // image lines; 0 when not known
    int32_t delivered;
    int32_t ended;
    // untiled
    Out out;
    uint32_t start;
    int32_t dropFirst;
    RSL_Con* store;
    int32_t snapshots;
    int32_t lastSnapshot;
    // tiled
    int32_t tiled;
    int32_t tileWidth, tileLength, columns, tileRowBytes;
    uint8_t* tiles;      // columns x (tileLength x tileRowBytes + slack)
    uint32_t tileStride;
};

void Finish(const DecodeState& s, uint8_t* line, int32_t bytes) {
    const int32_t st = s.pixelBytes;
    if (!st) return;
    for (int32_t i = st; i < bytes; ++i) line[i] = uint8_t(line[i] + line[i - st]);
    if (st == 4 && !s.keepFourth)
        for (int32_t i = 3; i < bytes; i += 4) line[i] = 0;
}

int32_t SendLine(PipeLine* p, Trans* self, DecodeState& s, uint8_t* line) {
    ICL_StartOutList(p);
    Msg* m = ICL_GetNextOutMsg(p);
    if (!m) return -1;
    m->owns = 0;
    m->data = line;
    m->length = uint32_t(s.lineBytes);
    ++s.delivered;
    return Send(p, self);
}

// Sends the whole lines held; moves the rest to the front.
int32_t Lines(PipeLine* p, Trans* self, DecodeState& s) {
    const uint32_t L = uint32_t(s.rawBytes);
    while (s.out.fill - s.start >= L) {
        uint8_t* line = s.out.buf + s.start;
        s.start += L;
        if (s.dropFirst) {
            s.dropFirst = 0;
            continue;
        }
        if (s.lines && s.delivered >= s.lines) continue;
        Finish(s, line, s.rawBytes);
        if (s.pixelBytes) s.out.firm = s.out.base + s.start;
        if (int32_t r = SendLine(p, self, s, line)) return r;
    }
    if (s.out.cap - s.out.fill < 2 * kMaxString) {
        memmove(s.out.buf, s.out.buf + s.start, s.out.fill - s.start);
        s.out.fill -= s.start;
        s.out.base += s.start;
        s.start = 0;
    }
    return 0;
}

// A restart point after a clear code: little-endian "LZWR", version 1, the fill of the
// line in progress (32 bits).
void Snapshot(DecodeState& s) {
    if (!s.snapshots || s.delivered - s.lastSnapshot < kRestartLines) return;
    const uint64_t bit = s.coder.consumed * 8 - uint64_t(s.coder.count);
    if (bit / 8 > INT32_MAX) return;
    uint8_t b[12] = {'L', 'Z', 'W', 'R', 1, 0, 0, 0};
    StoreLE32(b + 8, (s.out.fill - s.start) % uint32_t(s.rawBytes));
    if (RSL_AddSS(s.store, 0, int32_t(bit / 8), s.delivered + 1, int32_t(bit % 8), int32_t(sizeof b), b) == 0)
        s.lastSnapshot = s.delivered;
}

int32_t Untiled(PipeLine* p, Trans* self, DecodeState& s, Msg* in) {
    const uint8_t* data = Length(in) ? in->data : nullptr;
    size_t avail = Length(in);
    Coder& c = s.coder;
    // Every line of the image was sent: what follows is decoded for nothing.
    if (s.lines && s.delivered >= s.lines) return 0;
    if (c.skipToNext) {
        // The next GIF image: leading clear codes, then a literal.
        c.skipToNext = 0;
        RestartCoder(c);
    }
    while (avail || c.count >= c.width) {
        const Event e = Run(c, data, avail, s.out);
        if (int32_t r = Lines(p, self, s)) return r;
        if (e == kCleared) Snapshot(s);
        if (e == kBad) {
            p->dataError = 1;
            s.ended = 1;
            return ICL_END;
        }
        if (e == kEndCode) {
            if (c.gif) {
                c.skipToNext = 1;
                return 0;
            }
            c.needClear = 1;
        }
        if (e == kNone && !avail && c.count < c.width) break;
    }
    return 0;
}

int32_t Tiled(PipeLine* p, Trans* self, DecodeState& s) {
    if (s.lines && s.delivered >= s.lines) return 0;   // tiles below the image
    // The last strip of an image holds only the lines that are left.
    const int32_t rows = s.lines ? std::min(s.tileLength, std::max(s.lines - s.delivered, 0)) : s.tileLength;
    const uint32_t tileBytes = uint32_t(rows) * uint32_t(s.tileRowBytes);
    ICL_StartInList(p);
    for (int32_t t = 0; t < s.columns; ++t) {
        Msg* in = ICL_GetNextInMsg(p);
        Coder& c = s.coder;
        RestartCoder(c);
        Out o{s.tiles + size_t(t) * s.tileStride, 0, s.tileStride, 0, 0};
        memset(o.buf, 0, s.tileStride);
        const uint8_t* data = Length(in) ? in->data : nullptr;
        size_t avail = Length(in);
        while (o.fill < tileBytes) {
            const Event e = Run(c, data, avail, o);
            if (e == kBad) {
                p->dataError = 1;
                break;
            }
            if (e == kEndCode || (e == kNone && (!avail || o.cap - o.fill < kMaxString))) break;
        }
        // Callers may give the length rounded up to whole strips, so the last row of strips
        // may stop early; it must still stop at a whole row, the rest stays blank.
        const bool lastRow = s.lines && s.delivered + s.tileLength >= s.lines;
        if (o.fill < tileBytes && !(lastRow && o.fill > 0 && o.fill % uint32_t(s.tileRowBytes) == 0))
            p->dataError = 1;
        for (int32_t y = 0; y < s.tileLength; ++y) Finish(s, o.buf + size_t(y) * s.tileRowBytes, s.tileRowBytes);
    }
    for (int32_t y = 0; y < s.tileLength; ++y) {
        if (s.lines && s.delivered >= s.lines) break;
        uint8_t* line = s.out.buf;
        for (int32_t t = 0; t < s.columns; ++t)
            memcpy(line + size_t(t) * s.tileRowBytes, s.tiles + size_t(t) * s.tileStride + size_t(y) * s.tileRowBytes,
                   size_t(s.tileRowBytes));
        if (int32_t r = SendLine(p, self, s, line)) return r;
    }
    return 0;
}

int32_t DecodeProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<DecodeState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(s->out.buf);
        RMM_Free(s->tiles);
        return Close(p, s);
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        // Whole lines still held go on; a line left part-decoded is bad data.
        if (!s->tiled && !s->ended) {
            if (int32_t r = Lines(p, self, *s)) return r;
            if (s->lines && s->delivered < s->lines) p->dataError = 1;
        }
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (s->ended) return ICL_END;
    return s->tiled ? Tiled(p, self, *s) : Untiled(p, self, *s, FirstIn(p));
}

bool Resume(DecodeState& s, const RSL_SS* ss) {
    const uint8_t* b = ss->state;
    if (!b || ss->stateLength < 12 || memcmp(b, "LZWR", 4) != 0 || b[4] != 1) return false;
    const uint32_t fill = LoadLE32(b + 8);
    if (fill >= uint32_t(s.rawBytes)) return false;
    memset(s.out.buf, 0, fill);
    s.out.fill = fill;
    s.dropFirst = fill > 0 || ss->firstLine > 0;
    s.delivered = ss->firstLine;
    // Skip the bits of the first byte that came before the restart point.
    s.coder.skip = ss->bitOffset & 7;
    return true;
}

} // namespace

int32_t iTRL_OpenLZWtoRAW(PipeLine* p, int32_t width, int32_t height, int32_t tileWidth, int32_t tileLength,
                          int32_t bits, int32_t flags, RSL_Con* store) {
    const bool gif = (flags & kFlagGif) != 0;
    int32_t rootBits = 8, pixelBytes = 0, form = TRL_8BIT;
    const int32_t w = std::max(width, tileWidth);
    if (w <= 0 || w > (1 << 24)) return -1;
    int64_t lineBytes;
    switch (bits) {
    case 32: lineBytes = int64_t(w) * 4; pixelBytes = 4; form = TRL_PLANES; break;
    case 24: lineBytes = int64_t(w) * 3; pixelBytes = 3; form = TRL_PLANES; break;
    case 8: lineBytes = w; pixelBytes = 1; break;
    case 1: lineBytes = (int64_t(w) + 7) / 8; break;
    case 2: case 3: case 4: case 5: case 6: case 7:
        if (gif) {
            rootBits = bits;
            lineBytes = w;
        } else {
            lineBytes = ((7 / bits) + int64_t(w)) * bits / 8;
        }
        break;
    default: return -1;
    }
    auto* s = NewContext<DecodeState>(kModule);
    if (!s) return -1;
    s->pixelBytes = (flags & kFlagPredictor) ? pixelBytes : 0;
    s->keepFourth = (flags & kFlagKeepFourth) != 0;
    s->lines = std::max(height, 0);
    InitCoder(s->coder, gif, rootBits);
    const bool tiled = tileWidth > 0 && tileLength > 0 && (tileWidth < width || tileLength < height);
    if (tiled) {
        s->tiled = 1;
        s->tileWidth = tileWidth;
        s->tileLength = tileLength;
        s->columns = int32_t((int64_t(width) + tileWidth - 1) / tileWidth);
        int64_t tw = tileWidth;
        s->tileRowBytes = int32_t(bits >= 8 ? tw * (bits / 8) : ((7 / bits) + tw) * bits / 8);
        lineBytes = int64_t(s->columns) * s->tileRowBytes;
        const int64_t stride = int64_t(tileLength) * s->tileRowBytes + 100 + 2 * kMaxString;
        if (stride * s->columns > (int64_t(1) << 30) || lineBytes > (1 << 28)) {
            RMM_Free(s);
            return -1;
        }
        s->tileStride = uint32_t(stride);
        s->tiles = static_cast<uint8_t*>(RMM_AllocName(size_t(stride * s->columns), 1, kModule, 0));
    }
    s->lineBytes = s->rawBytes = int32_t(lineBytes);
    s->out.cap = uint32_t(std::max<int64_t>({lineBytes * 5 / 4, 10000, lineBytes + 4 * kMaxString, 262144}));
    s->out.buf = static_cast<uint8_t*>(RMM_AllocName(s->out.cap, 1, kModule, 0));
    if (!s->out.buf || (tiled && !s->tiles)) {
        RMM_Free(s->out.buf);
        RMM_Free(s->tiles);
        RMM_Free(s);
        return -1;
    }
    if (store && !tiled) {
        s->store = store;
        if (const RSL_SS* ss = RSL_GetUsingSSCon(store, 0)) {
            if (!Resume(*s, ss)) {
                RMM_Free(s->out.buf);
                RMM_Free(s);
                return -1;
            }
        } else if (store->flags & RSL_OPEN_WHOLE) {
            s->snapshots = 1;
        }
    }
    if (!p || ICL_AddTransToPipe(p, DecodeProc, s, 0, ICL_KIND_FILTER, form) != 0) {
        RMM_Free(s->out.buf);
        RMM_Free(s->tiles);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
