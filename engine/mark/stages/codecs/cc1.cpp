// CC1, the raster store's code of 8-bit and plane lines: byte differences under a fixed
// prefix code, a count symbol after each zero difference for the equal bytes that follow,
// bits packed from the top of little-endian 32-bit words. Every line starts from 0.
#include "cc1.h"

#include <algorithm>
#include <cstring>

#include "mark_stages.h"
#include "stage_util.h"

namespace {
#include "cc1_tables.inc"
} // namespace

namespace vx::mark::cc1 {

int32_t EncodeLine(const uint8_t* line, int32_t n, uint8_t* out) {
    uint64_t acc = 0; // bits not yet stored, right-aligned
    int32_t bits = 0, w = 0;
    auto put = [&](uint32_t symbol) {
        acc = acc << kCc1Code[symbol][1] | kCc1Code[symbol][0];
        bits += kCc1Code[symbol][1];
        if (bits >= 32) {
            bits -= 32;
            StoreLE32(out + w, uint32_t(acc >> bits));
            w += 4;
        }
    };
    uint8_t prev = 0;
    for (int32_t i = 0; i < n;) {
        const uint8_t b = line[i++];
        const uint8_t d = uint8_t(b - prev);
        put(d);
        prev = b;
        if (d == 0) {
            int32_t r = 0;
            // Long runs (white margins) are measured eight bytes at a time.
            const uint64_t same = 0x0101010101010101ull * b;
            for (uint64_t word; r <= 255 - 8 && i <= n - 8; r += 8, i += 8) {
                memcpy(&word, line + i, 8);
                if (word != same) break;
            }
            while (r < 255 && i < n && line[i] == b) {
                ++r;
                ++i;
            }
            put(uint32_t(r));
        }
    }
    if (bits > 0) {
        StoreLE32(out + w, uint32_t(acc << (32 - bits)));
        w += 4;
    }
    return w;
}

namespace {

// The decode table read as many codes as fit in twelve bits, up to eight bytes: for each
// pattern the bytes it makes as offsets from the value before it (the last one repeated to
// fill the word), the bits it uses and the count of bytes; a count of 0 sends the pattern
// to the one-code table.
struct MultiTable {
    uint64_t offsets[4096];
    uint8_t bits[4096];
    uint8_t bytes[4096];
    MultiTable() {
        for (uint32_t x = 0; x < 4096; ++x) {
            uint32_t pos = 0, sum = 0, n = 0;
            uint8_t made[8] = {};
            for (;;) {
                const uint32_t d1 = kCc1Decode[(x << pos) & 0xFFF], l1 = d1 >> 8;
                if (!l1 || l1 > 12 - pos) break;
                const uint32_t s1 = d1 & 0xFF;
                if (s1 != 0) {
                    if (n == 8) break;
                    sum = (sum + s1) & 0xFF;
                    made[n++] = uint8_t(sum);
                    pos += l1;
                    continue;
                }
                const uint32_t d2 = kCc1Decode[(x << (pos + l1)) & 0xFFF], l2 = d2 >> 8;
                if (!l2 || l1 + l2 > 12 - pos || n + (d2 & 0xFF) + 1 > 8) break;
                for (uint32_t k = 0; k <= (d2 & 0xFF); ++k) made[n++] = uint8_t(sum);
                pos += l1 + l2;
            }
            uint64_t v = 0;
            for (uint32_t k = 0; k < 8; ++k) v |= uint64_t(k < n ? made[k] : (n ? made[n - 1] : 0)) << (8 * k);
            offsets[x] = v;
            bits[x] = uint8_t(pos);
            bytes[x] = uint8_t(n);
        }
    }
};

const MultiTable& Multi() {
    static const MultiTable table;
    return table;
}

// Eight byte-wise sums modulo 256.
inline uint64_t AddBytes(uint64_t a, uint64_t b) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    return ((a & kLow) + (b & kLow)) ^ ((a ^ b) & kHigh);
}

} // namespace

int32_t DecodeLine(const uint8_t* code, int64_t length, uint8_t* out, int32_t lineBytes, bool* bad) {
    const MultiTable& multi = Multi();
    const int64_t words = length / 4;
    int64_t next = 0;  // next word to load; beyond the data the words read as zeros
    uint64_t acc = 0;  // bits at the top
    int32_t have = 0;  // valid bits in acc
    int32_t w = 0;
    uint8_t prev = 0;
    bool failed = false;
    while (w < lineBytes) {
        if (have < 32) {
            const uint32_t v = next < words ? LoadLE32(code + 4 * next) : 0;
            ++next;
            acc |= uint64_t(v) << (32 - have);
            have += 32;
        }
        const uint32_t x = uint32_t(acc >> 52);
        const int32_t n = multi.bytes[x];
        if (n != 0 && w + n <= lineBytes) {
            // Eight bytes are stored whatever was made: the caller's slack takes the rest.
            const uint64_t word = AddBytes(uint64_t(prev) * 0x0101010101010101ull, multi.offsets[x]);
            memcpy(out + w, &word, 8);
            w += n;
            prev = uint8_t(word >> (8 * (n - 1)));
            acc <<= multi.bits[x];
            have -= multi.bits[x];
            continue;
        }
        // One code at a time; a zero difference takes its count from the next code.
        uint32_t d = kCc1Decode[acc >> 52];
        if ((d >> 8) == 0) {
            failed = true;
            break;
        }
        acc <<= d >> 8;
        have -= int32_t(d >> 8);
        if ((d & 0xFF) != 0) {
            prev = uint8_t(prev + d);
            out[w++] = prev;
            continue;
        }
        d = kCc1Decode[acc >> 52]; // at least 20 bits are loaded here
        if ((d >> 8) == 0) {
            failed = true;
            break;
        }
        acc <<= d >> 8;
        have -= int32_t(d >> 8);
        const int32_t count = std::min<int32_t>(int32_t(d & 0xFF) + 1, lineBytes - w);
        memset(out + w, prev, size_t(count));
        w += count;
    }
    // Zero bits read past the data decode as copies of the last value, which is the
    // padding a short line gets; such a line is marked all the same.
    if (next * 32 - have > words * 32) failed = true;
    if (failed) {
        if (bad) *bad = true;
        memset(out + w, prev, size_t(lineBytes - w));
        w = lineBytes;
    }
    return w;
}

} // namespace vx::mark::cc1

using namespace vx::mark;

namespace {

struct Cc1State {
    int32_t lineBytes;
};

int32_t EncodeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Cc1State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    const int32_t n = Inputs(p, in, 3);
    ICL_StartOutList(p);
    for (int32_t i = 0; i < n; ++i) {
        if (Length(in[i]) == 0) return ICL_END;
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        memset(out->data, 0, size_t(2 * c->lineBytes));
        const int32_t bytes = int32_t(std::min<uint32_t>(Length(in[i]), uint32_t(c->lineBytes)));
        out->length = uint32_t(cc1::EncodeLine(in[i]->data, bytes, out->data));
    }
    return Send(p, self);
}

int32_t DecodeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Cc1State*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in[3] = {};
    const int32_t n = Inputs(p, in, 3);
    ICL_StartOutList(p);
    for (int32_t i = 0; i < n; ++i) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        bool bad = false;
        out->length = uint32_t(cc1::DecodeLine(in[i]->data, Length(in[i]), out->data, c->lineBytes, &bad));
        if (bad) p->dataError = 1;
    }
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenRAWToCC1(PipeLine* p, int32_t lineBytes) {
    const int32_t form = CurrentForm(p);
    if (!p || (form != TRL_8BIT && form != TRL_PLANES) || lineBytes < 1 || lineBytes > 64 * 1024 * 1024) return -1;
    auto* c = NewContext<Cc1State>("rawtocc1");
    if (!c) return -1;
    c->lineBytes = lineBytes;
    return AddNode(p, EncodeProc, c, 2 * lineBytes + 10, ICL_KIND_INPLACE,
                   form == TRL_8BIT ? TRL_CC1 : TRL_CC1PLANES);
}

int32_t iTRL_OpenCC1ToRAW(PipeLine* p, int32_t lineBytes) {
    const int32_t form = CurrentForm(p);
    if (!p || (form != TRL_CC1 && form != TRL_CC1PLANES) || lineBytes < 1 || lineBytes > 64 * 1024 * 1024) return -1;
    auto* c = NewContext<Cc1State>("cc1toraw");
    if (!c) return -1;
    c->lineBytes = lineBytes;
    return AddNode(p, DecodeProc, c, lineBytes + 10, ICL_KIND_INPLACE, form == TRL_CC1 ? TRL_8BIT : TRL_PLANES);
}
