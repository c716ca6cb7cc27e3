// Windows bitmap RLE8 and RLE4 into one byte a pixel. Codes are byte pairs (c, v): a run
// of c pixels, or after c = 0 an end of line (0), of bitmap (1), a delta (2, dx, dy) or an
// absolute run of v pixels padded to an even byte count.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

enum { kCount = 1, kSecond, kDeltaX, kDeltaY, kAbsolute, kPad };

struct BmpRleState {
    int32_t lineBytes;
    int32_t rle4;
    int32_t state;
    uint8_t first, second, dx;
    int32_t write;
    int32_t count;  // pixels (nibbles) of the absolute run still to come
    int32_t pad;
};

struct Writer {
    PipeLine* p;
    Trans* self;
    Msg* out;
    int32_t L;
    int32_t& w;

    int32_t Send() {
        out->length = uint32_t(L);
        w = 0;
        return vx::mark::Send(p, self);
    }
    // A full line goes out before the next pixel, so a run across its end goes on below.
    int32_t Put(uint8_t v) {
        if (w >= L)
            if (int32_t r = Send()) return r;
        out->data[w++] = v;
        return 0;
    }
    int32_t Fill(uint8_t v, int32_t n) {
        while (n > 0) {
            if (w >= L)
                if (int32_t r = Send()) return r;
            const int32_t k = std::min(n, L - w);
            memset(out->data + w, v, size_t(k));
            w += k;
            n -= k;
        }
        return 0;
    }
    int32_t Pair(uint8_t hi, uint8_t lo, int32_t n) {
        for (int32_t k = 0; k < n; ++k)
            if (int32_t r = Put(k & 1 ? lo : hi)) return r;
        return 0;
    }
    // The end of a line: the rest of it white.
    int32_t EndLine() {
        memset(out->data + w, 0, size_t(L - w));
        return Send();
    }
};

int32_t BmpRleProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<BmpRleState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    Writer wr{p, self, out, c->lineBytes, c->write};
    int32_t i = 0;
    while (i < n) {
        if (!c->rle4 && c->state == kCount) {
            // Runs and absolute runs that fit the line and the input whole, the most of a
            // scan's codes, a pair at a time; short ones in fixed 32-byte moves where the
            // line has room past them.
            while (n - i >= 2) {
                const uint8_t a = s[i], v = s[i + 1];
                const int32_t room = wr.L - c->write;
                uint8_t* to = out->data + c->write;
                if (a) {
                    if (a > room) break;
                    memset(to, v, a <= 32 && room >= 32 ? 32 : a);
                    c->write += a;
                    i += 2;
                    continue;
                }
                const int32_t padded = v + (v & 1);
                if (v < 3 || v > room || n - i - 2 < padded) break;
                if (v <= 32 && room >= 32 && n - i - 2 >= 32)
                    memcpy(to, s + i + 2, 32);
                else
                    memcpy(to, s + i + 2, v);
                c->write += v;
                i += 2 + padded;
            }
            if (i >= n) break;
        }
        const uint8_t b = s[i++];
        int32_t r = 0;
        switch (c->state) {
        case kCount:
            c->first = b;
            c->state = kSecond;
            break;
        case kSecond:
            c->second = b;
            c->state = kCount;
            if (c->first) {
                r = c->rle4 ? wr.Pair(b >> 4, b & 15, c->first) : wr.Fill(b, c->first);
            } else if (b == 0) {
                r = wr.EndLine();
            } else if (b == 1) {
                if (c->write > 0 && (r = wr.EndLine())) return r;
                return ICL_END;
            } else if (b == 2) {
                c->state = kDeltaX;
            } else {
                c->count = b;
                const int32_t bytes = c->rle4 ? (b + 1) / 2 : b;
                c->pad = bytes & 1;
                c->state = kAbsolute;
            }
            break;
        case kDeltaX:
            c->dx = b;
            c->state = kDeltaY;
            break;
        case kDeltaY: {
            c->state = kCount;
            if (b > 0) {
                // A full line goes out first: the delta starts at the next line's start.
                if (c->write >= wr.L && (r = wr.Send())) return r;
                const int32_t at = c->write;
                if ((r = wr.EndLine())) return r;
                memset(out->data, 0, size_t(wr.L));
                for (int32_t k = 1; k < b; ++k) {
                    out->length = uint32_t(wr.L);
                    if ((r = Send(p, self))) return r;
                }
                c->write = at;
            }
            const int32_t dx = std::min<int32_t>(c->dx, wr.L - c->write);
            if (dx > 0) {
                memset(out->data + c->write, 0, size_t(dx));
                c->write += dx;
            }
            break;
        }
        case kAbsolute:
            if (c->rle4) {
                r = wr.Put(b >> 4);
                if (!r && c->count > 1) r = wr.Put(b & 15);
                c->count -= 2;
            } else if (c->count > 10 && c->write + c->count <= wr.L && n - (i - 1) >= c->count) {
                memcpy(out->data + c->write, s + i - 1, size_t(c->count));
                c->write += c->count;
                i += c->count - 1;
                c->count = 0;
            } else {
                r = wr.Put(b);
                --c->count;
            }
            if (c->count <= 0) c->state = c->pad ? kPad : kCount;
            break;
        default:
            c->state = kCount;
            break;
        }
        if (r) return r;
    }
    return 0;
}

int32_t Open(PipeLine* p, int32_t lineBytes, int32_t rle4) {
    if (lineBytes <= 0 || lineBytes > INT32_MAX - 10) return -1;
    auto* c = NewContext<BmpRleState>("rleb2msb");
    if (!c) return -1;
    c->lineBytes = lineBytes;
    c->rle4 = rle4;
    c->state = kCount;
    return AddNode(p, BmpRleProc, c, lineBytes + 10, ICL_KIND_FILTER, TRL_8BIT);
}

} // namespace

int32_t iTRL_OpenRLE8to8BIT(PipeLine* p, int32_t lineBytes) { return Open(p, lineBytes, 0); }
int32_t iTRL_OpenRLE4to8BIT(PipeLine* p, int32_t pixels) { return Open(p, pixels, 1); }
