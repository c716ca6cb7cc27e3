// The RLE control-byte code into packed lines and into tiles, and the RTL pair code of one
// buffer. A control byte: bits 7-6 the kind (0 runs of 0xFF, 1 end, 2 inverted literal,
// 3 runs of 0x00), bit 5 a second count byte, bits 4-0 the count's high part.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"
#include "vx/hel.h"

using namespace vx::mark;

namespace {

enum { kFF = 0, kEnd = 1, kLiteral = 2, kZero = 3, kControl = 4, kHeld = 5 };
constexpr int32_t kTileMessage = 17000;
constexpr int32_t kLineSpare = 32;  // line messages' bytes past the line, for fixed-size moves

struct RleState {
    int32_t lineBytes;
    int32_t write;      // in the current line
    int32_t state;
    int32_t count;
    int32_t linesLeft;
    uint8_t control;
};

inline void Invert(uint8_t* dst, const uint8_t* src, int32_t n) {
    if (n <= 4) {
        for (int32_t i = 0; i < n; ++i) dst[i] = uint8_t(~src[i]);
        return;
    }
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        memcpy(&v, src + i, 8);
        v = ~v;
        memcpy(dst + i, &v, 8);
    }
    for (; i < n; ++i) dst[i] = uint8_t(~src[i]);
}

// Decodes s[*i..n) into dst[*w..end); the code state carries over. Returns 1 at the end
// code, 0 when the input or the room is used up.
int32_t Decode(int32_t& state, int32_t& count, uint8_t& control, const uint8_t* s, int32_t n, int32_t& i,
               uint8_t* dst, int32_t& w, int32_t end, int32_t spare) {
    // Whole codes that fit the input and the room go straight through.
    while (state == kControl && n - i >= 2) {
        const uint8_t c = s[i];
        const int32_t kind = c >> 6;
        const int32_t head = c & 0x20 ? 2 : 1;
        const int32_t k = c & 0x20 ? (c & 31) << 8 | s[i + 1] : c & 31;
        if (kind == kEnd || k > end - w) break;
        // Short codes in fixed-size moves: the room has spare bytes past its end, and the
        // input is read only where it holds that much more.
        if (k <= 16 && spare >= 16 && n - i >= 18) {
            if (kind == kLiteral) {
                uint64_t a, b;
                memcpy(&a, s + i + head, 8);
                memcpy(&b, s + i + head + 8, 8);
                a = ~a, b = ~b;
                memcpy(dst + w, &a, 8);
                memcpy(dst + w + 8, &b, 8);
                i += head + k;
            } else {
                memset(dst + w, kind == kFF ? 0xFF : 0x00, 16);
                i += head;
            }
            w += k;
            continue;
        }
        if (kind != kLiteral && k <= 32 && spare >= 32) {
            memset(dst + w, kind == kFF ? 0xFF : 0x00, 32);
            i += head;
            w += k;
            continue;
        }
        if (kind == kLiteral) {
            if (k > n - i - head) break;
            Invert(dst + w, s + i + head, k);
            i += head + k;
        } else {
            const uint8_t v = kind == kFF ? 0xFF : 0x00;
            if (k <= 8) {
                for (int32_t m = 0; m < k; ++m) dst[w + m] = v;
            } else {
                memset(dst + w, v, size_t(k));
            }
            i += head;
        }
        w += k;
    }
    while (w < end) {
        switch (state) {
        case kControl:
            if (i >= n) return 0;
            control = s[i++];
            state = kHeld;
            [[fallthrough]];
        case kHeld:
            if (control & 0x20) {
                if (i >= n) return 0;
                count = (control & 31) << 8 | s[i++];
            } else {
                count = control & 31;
            }
            state = control >> 6;
            if (count == 0 && state != kEnd) state = kControl;
            break;
        case kFF:
        case kZero: {
            const int32_t k = std::min(count, end - w);
            memset(dst + w, state == kFF ? 0xFF : 0x00, size_t(k));
            w += k;
            if ((count -= k) == 0) state = kControl;
            break;
        }
        case kLiteral: {
            if (i >= n) return 0;
            const int32_t k = std::min({count, end - w, n - i});
            Invert(dst + w, s + i, k);
            w += k;
            i += k;
            if ((count -= k) == 0) state = kControl;
            break;
        }
        default:
            return 1;
        }
    }
    return 0;
}

int32_t RleProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RleState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message == ICL_MSG_START) c->write = 0;
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (message == ICL_MSG_END) {
        // A line cut short by the end of the data goes out once, white behind what came.
        if (c->write > 0 && c->linesLeft > 0) {
            memset(out->data + c->write, 0, size_t(c->lineBytes - c->write));
            out->length = uint32_t(c->lineBytes);
            c->write = 0;
            --c->linesLeft;
            if (int32_t r = Send(p, self)) return r;
        }
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    int32_t i = 0;
    for (;;) {
        if (c->write >= c->lineBytes) {
            if (c->linesLeft <= 0) return ICL_END;
            out->length = uint32_t(c->lineBytes);
            c->write = 0;
            if (int32_t r = Send(p, self)) return r;
            if (--c->linesLeft <= 0) return ICL_END;
        }
        if (Decode(c->state, c->count, c->control, s, n, i, out->data, c->write, c->lineBytes, kLineSpare)) return ICL_END;
        if (c->write < c->lineBytes) return 0;
    }
}

// --- tiles -------------------------------------------------------------------------------

struct TileState {
    int32_t tilesAcross;
    int32_t tileSize;
};

int32_t TileProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TileState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    for (int32_t t = 0; t < c->tilesAcross; ++t) {
        Msg* in = ICL_GetNextInMsg(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        int32_t state = kControl, count = 0, i = 0, w = 0;
        uint8_t control = 0;
        if (in && in->data)
            Decode(state, count, control, in->data, int32_t(std::min<uint32_t>(in->length, INT32_MAX)), i, out->data,
                   w, c->tileSize, 0);
        out->length = uint32_t(w);
    }
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenRLEtoMSB(PipeLine* p, int32_t pixels, int32_t lines) {
    if (pixels <= 0 || pixels > INT32_MAX - 7) return -1;
    auto* c = NewContext<RleState>("rletomsb");
    if (!c) return -1;
    c->lineBytes = int32_t((int64_t(pixels) + 7) / 8);
    c->state = kControl;
    c->linesLeft = lines;
    return AddNode(p, RleProc, c, c->lineBytes + kLineSpare, ICL_KIND_FILTER, TRL_MSB);
}

int32_t iTRL_OpenRLEtoTILE(PipeLine* p, const Header* h) {
    if (!h) return -1;
    const int64_t tileWidth = h->tileWidth, tileLength = h->tileLength, width = h->width;
    // Every tile must fit its own message.
    if (tileWidth <= 0 || tileWidth % 8 || tileLength <= 0 || width <= 0 ||
        tileWidth / 8 * tileLength > kTileMessage)
        return -1;
    auto* c = NewContext<TileState>("rle2tile");
    if (!c) return -1;
    c->tilesAcross = int32_t((width + tileWidth - 1) / tileWidth);
    c->tileSize = int32_t(tileWidth / 8 * tileLength);
    return AddNode(p, TileProc, c, kTileMessage, ICL_KIND_FILTER, TRL_MSB);
}

// Pairs (count, value): count + 1 bytes of ~value. The carry keeps a count byte that ended
// the source (0x100 + the byte). Runs are cut at the destination's end.
int32_t iTRL_RTL_RLE_to_MSB(const uint8_t* src, uint8_t* dst, int32_t srcLength, int32_t dstLength,
                            int32_t* consumed, int32_t* produced, int32_t* carry) {
    int32_t i = 0, made = 0, next = 0;
    if (!src || srcLength < 0) srcLength = 0;
    if (!dst || dstLength < 0) dstLength = 0;
    int32_t count = -1;
    if (carry && (*carry >> 8 & 0xFF) == 1) {
        count = *carry & 0xFF;
    } else if (srcLength > 0) {
        count = src[i++];
    }
    if (count >= 0) {
        if (i >= srcLength) {
            next = 0x100 | count;
        } else {
            for (;;) {
                const uint8_t v = uint8_t(~src[i++]);
                const int32_t k = std::min(count + 1, dstLength - made);
                if (k > 0) memset(dst + made, v, size_t(k));
                made += std::max(k, 0);
                if (made >= dstLength || i >= srcLength) break;
                count = src[i++];
                if (i >= srcLength) {
                    next = 0x100 | count;
                    break;
                }
            }
        }
    }
    if (carry) *carry = next;
    if (consumed) *consumed = i;
    if (produced) *produced = made;
    return 0;
}
