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

// The decode table read two codes at a time. For each 12-bit pattern: the two values to
// add (a, then b), the bits used and the bytes made; 0 bytes send the pattern to the
// one-code table. Two non-zero differences make two bytes, one makes one (b = 0), a zero
// difference with a count of at most 7 makes count + 1 copies (a = b = 0).
struct PairTable {
    uint32_t e[4096]; // a | b << 8 | bits << 16 | bytes << 24
    PairTable() {
        for (uint32_t x = 0; x < 4096; ++x) {
            const uint32_t s1 = kCc1Decode[x] & 0xFF, l1 = kCc1Decode[x] >> 8;
            uint32_t v = 0;
            if (l1) {
                const uint32_t rest = (x << l1) & 0xFFF;
                const uint32_t s2 = kCc1Decode[rest] & 0xFF, l2 = kCc1Decode[rest] >> 8;
                const bool second = l2 && l2 <= 12 - l1;
                if (s1 != 0)
                    v = second && s2 != 0 ? (s1 | s2 << 8 | (l1 + l2) << 16 | 2u << 24) : (s1 | l1 << 16 | 1u << 24);
                else if (second && s2 < 8)
                    v = (l1 + l2) << 16 | (s2 + 1) << 24;
            }
            e[x] = v;
        }
    }
};

const PairTable& Pairs() {
    static const PairTable table;
    return table;
}

} // namespace

int32_t DecodeLine(const uint8_t* code, int64_t length, uint8_t* out, int32_t lineBytes, bool* bad) {
    const uint32_t* pairs = Pairs().e;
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
        const uint32_t e = pairs[acc >> 52];
        const int32_t n = int32_t(e >> 24);
        if (n != 0 && w + n <= lineBytes) {
            // Eight bytes are stored whatever was made: the caller's slack takes the rest.
            const uint8_t v1 = uint8_t(prev + e), v2 = uint8_t(v1 + (e >> 8));
            uint64_t word = uint64_t(v2) * 0x0101010101010101ull;
            word = (word & ~uint64_t(0xFF)) | v1;
            memcpy(out + w, &word, 8);
            w += n;
            prev = v2;
            const uint32_t bits = (e >> 16) & 0x1F;
            acc <<= bits;
            have -= int32_t(bits);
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
