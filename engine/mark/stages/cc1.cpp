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

int32_t DecodeLine(const uint8_t* code, int64_t length, uint8_t* out, int32_t lineBytes, bool* bad) {
    const int64_t words = length / 4;
    int64_t next = 0;  // next word to load; beyond the data the words read as zeros
    uint64_t acc = 0;  // bits at the top
    int32_t have = 0;  // valid bits in acc
    int32_t w = 0;
    uint8_t prev = 0;
    bool run = false, failed = false;
    while (w < lineBytes) {
        if (have < 32) {
            const uint32_t v = next < words ? LoadLE32(code + 4 * next) : 0;
            ++next;
            acc |= uint64_t(v) << (32 - have);
            have += 32;
        }
        const uint32_t e = kCc1Decode[acc >> 52];
        const int32_t len = int32_t(e >> 8);
        if (__builtin_expect(len == 0, 0)) {
            failed = true;
            break;
        }
        acc <<= len;
        have -= len;
        const uint8_t s = uint8_t(e);
        if (__builtin_expect(!run && s != 0, 1)) {
            prev = uint8_t(prev + s);
            out[w++] = prev;
        } else if (run) {
            const int32_t count = std::min<int32_t>(s + 1, lineBytes - w);
            memset(out + w, prev, size_t(count));
            w += count;
            run = false;
        } else {
            run = true;
        }
    }
    // Zero bits read past the data decode as copies of the last value, which is the
    // padding a short line gets; such a line is marked all the same.
    if (next * 32 - have > (length / 4) * 32) failed = true;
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
