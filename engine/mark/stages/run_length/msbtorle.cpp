// Lines and tiles into the RLE control-byte code: maximal runs of 0x00 and 0xFF bytes and
// literals of the other bytes (inverted unless negative), each at most 8,191 bytes a code,
// none crossing a line (or tile row) end.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kLineMessage = 256000;
constexpr int32_t kTileMessage = 32768;
constexpr int32_t kTileHeader = 4;
constexpr int32_t kMaxCount = 8191;

// The most bytes n bytes can code into: a one-byte literal between one-byte runs costs 3.
inline int64_t WorstCode(int64_t n) { return n + (n + 1) / 2 + 2 * (n / kMaxCount + 1) + 2; }

inline uint8_t* Control(uint8_t* o, int32_t kind, int32_t count) {
    if (count <= 31) {
        *o++ = uint8_t(kind << 6 | count);
    } else {
        *o++ = uint8_t(kind << 6 | 0x20 | count >> 8);
        *o++ = uint8_t(count);
    }
    return o;
}

// Codes n bytes at o; the end of the code, or NULL when it would pass `end`.
uint8_t* Encode(const uint8_t* s, int32_t n, uint8_t* o, const uint8_t* end, bool negative) {
    const int32_t zeroKind = negative ? 0 : 3, onesKind = negative ? 3 : 0;
    int32_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        int32_t j = i + 1;
        if (b == 0x00 || b == 0xFF) {
            while (j < n && s[j] == b) ++j;
            for (int32_t at = i; at < j; at += kMaxCount) {
                if (end - o < 2) return nullptr;
                o = Control(o, b ? onesKind : zeroKind, std::min(kMaxCount, j - at));
            }
        } else {
            while (j < n && s[j] != 0x00 && s[j] != 0xFF) ++j;
            for (int32_t at = i; at < j; at += kMaxCount) {
                const int32_t k = std::min(kMaxCount, j - at);
                if (end - o < k + 2) return nullptr;
                o = Control(o, 2, k);
                if (negative) {
                    memcpy(o, s + at, size_t(k));
                } else {
                    for (int32_t m = 0; m < k; ++m) o[m] = uint8_t(~s[at + m]);
                }
                o += k;
            }
        }
        i = j;
    }
    return o;
}

struct LineState {
    int32_t perMessage;
    int32_t negative;
    int32_t held;    // lines coded into the message
    int32_t length;
};

// Lines gather in the message and go when it holds lines per message of them (and at the end).
int32_t LineProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<LineState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    auto send = [&]() -> int32_t {
        out->length = uint32_t(c->length);
        c->length = c->held = 0;
        return Send(p, self);
    };
    if (message == ICL_MSG_END) {
        if (c->held > 0)
            if (int32_t r = send()) return r;
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    Msg* in = FirstIn(p);
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    if (WorstCode(n) > out->capacity) return -1;
    if (c->length + WorstCode(n) > out->capacity)
        if (int32_t r = send()) return r;
    uint8_t* const end = out->data + out->capacity;
    uint8_t* o = Encode(in ? in->data : nullptr, n, out->data + c->length, end, c->negative);
    if (!o) return -1;
    c->length = int32_t(o - out->data);
    if (++c->held >= c->perMessage) return send();
    return 0;
}

struct TileState {
    int32_t rowBytes;
};

int32_t TileProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TileState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    uint8_t* o = out->data + kTileHeader;
    uint8_t* const end = out->data + out->capacity;
    for (int32_t at = 0; at < n; at += c->rowBytes) {
        const int32_t k = std::min(c->rowBytes, n - at);
        // A tile whose code passes the message is refused.
        o = Encode(in->data + at, k, o, end, false);
        if (!o) return -1;
    }
    const int32_t total = int32_t(o - out->data);
    out->data[0] = uint8_t(total);
    out->data[1] = uint8_t(total >> 8);
    out->data[2] = 5;
    out->data[3] = 0;
    out->length = uint32_t(total);
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenMSBtoRLE(PipeLine* p, int32_t pixels, int32_t lines, int32_t linesPerMessage, int16_t negative) {
    (void)lines;
    if (pixels <= 0 || WorstCode((int64_t(pixels) + 7) / 8) > kLineMessage) return -1;
    auto* c = NewContext<LineState>("msbtorle");
    if (!c) return -1;
    c->perMessage = std::max(linesPerMessage, 1);
    c->negative = negative == 1;
    return AddNode(p, LineProc, c, kLineMessage, ICL_KIND_FILTER, TRL_MSB);
}

int32_t iTRL_OpenTMSBtoRLE(PipeLine* p, int32_t tileWidth, int32_t unused1, int32_t unused2) {
    (void)unused1;
    (void)unused2;
    if (tileWidth <= 0 || tileWidth > INT32_MAX - 7) return -1;
    auto* c = NewContext<TileState>("tmsb2rle");
    if (!c) return -1;
    c->rowBytes = (tileWidth + 7) / 8;
    // The message stays below the 16-bit length of the tile header.
    return AddNode(p, TileProc, c, kTileMessage, ICL_KIND_FILTER, TRL_MSB);
}
