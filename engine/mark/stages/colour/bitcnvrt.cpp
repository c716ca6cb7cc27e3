// Samples of 1 to 16 bits to 8-bit samples, wide colour samples to 24-bit pixels, and the
// byte swap of 16-bit samples.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Brings samples of other depths to 8 bits a sample or 24 bits a pixel, and swaps the bytes of
// 16-bit samples. The opening functions check the depth and work out the longest line in bytes;
// the shared conversion stage turns away longer lines and otherwise lets To8 or To24 fill the
// output and report its length. The byte swap needs no state or buffer, as it works inside the
// incoming line.
constexpr const char* kBitcnvrtModule = "bitcnvrt";
constexpr int32_t kMaxLine = 128000;

// A sample or pixel takes significant + extra bits, of which the extra ones are padding that gets
// dropped. The largest line is in bytes.
struct NBitState {
    int32_t significant, extra, expand, invert;
    int32_t largest;
};

// A conversion stage: each line within the largest the state allows converted into the
// output message, whose length is the count of bytes written.
template <int32_t (*Convert)(const NBitState*, const uint8_t*, int32_t, uint8_t*)>
int32_t ConvertProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<NBitState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    // Capped before the cast; a huge length would otherwise turn negative and pass the check
    // below.
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    if (n > c->largest) return ICL_BRANCH_DONE;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    out->length = uint32_t(Convert(c, in ? in->data : nullptr, n, out->data));
    return Send(p, self);
}

// The line's n bytes s as 8-bit samples in o; the count written.
int32_t To8(const NBitState* c, const uint8_t* s, int32_t n, uint8_t* o) {
    int32_t m = 0;
    switch (c->significant) {
    case 1: {
        // Inverting matters only together with expanding; without expand the samples stay 0 and 1.
        const uint8_t one = c->expand ? (c->invert ? 0 : 255) : 1;
        const uint8_t zero = c->expand ? (c->invert ? 255 : 0) : 0;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t b = 7; b >= 0; --b) o[m++] = (s[i] >> b) & 1 ? one : zero;
        break;
    }
    case 2:
        for (int32_t i = 0; i < n; ++i)
            for (int32_t b = 6; b >= 0; b -= 2) {
                const uint8_t v = (s[i] >> b) & 3;
                // 85 spreads 0 to 3 over the full range: byte 0x1B holds 0, 1, 2, 3 and gives 0,
                // 85, 170, 255.
                o[m++] = c->expand ? uint8_t(v * 85) : v;
            }
        break;
    case 4:
        for (int32_t i = 0; i < n; ++i) {
            // High nibble first, and 17 takes 15 to 255: byte 0xA3 gives 170 and 51.
            o[m++] = c->expand ? uint8_t((s[i] >> 4) * 17) : uint8_t(s[i] >> 4);
            o[m++] = c->expand ? uint8_t((s[i] & 15) * 17) : uint8_t(s[i] & 15);
        }
        break;
    default: {
        const int32_t step = (c->significant + c->extra) / 8;
        // Keeps the first byte of each sample, and an incomplete last sample is dropped: 5 bytes
        // in steps of 2 give 2 samples.
        for (int32_t i = 0; i + step <= n; i += step) o[m++] = s[i];
        break;
    }
    }
    return m;
}

// The line's n bytes s as 24-bit pixels in o; the count written.
int32_t To24(const NBitState* c, const uint8_t* s, int32_t n, uint8_t* o) {
    int32_t m = 0;
    const int32_t container = (c->significant + c->extra) / 8;
    // Which bytes of each container are kept, and how many bytes the line gives.
    int32_t limit;
    if (c->significant == 24) {
        // Three bytes out of four are kept, so 8 bytes give 6.
        limit = n - n / 4;
        for (int32_t i = 0; i < n && m < limit; ++i)
            if (i % 4 < 3) o[m++] = s[i];
    } else {
        // The first byte of each 16-bit channel is kept. Without padding that is half the line, 12
        // bytes to 6; with two bytes of padding in eight it is three eighths, 16 bytes to 6.
        limit = container == 6 ? n / 2 : n / 2 - n / 8;
        for (int32_t i = 0; i < n && m < limit; ++i)
            if (i % container < 6 && !(i & 1)) o[m++] = s[i];
    }
    return m;
}

int32_t SwapProc(PipeLine* p, void* context, int32_t message) {
    (void)context;
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint32_t n = Length(in);
    // The swap changes the sender's own buffer, which is then passed on by pointer. The last byte
    // of an odd line stays put: 12 34 56 becomes 34 12 56.
    for (uint32_t i = 0; i + 1 < n; i += 2) std::swap(in->data[i], in->data[i + 1]);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = in ? in->data : nullptr;
    out->length = n;
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenNBitTo8Bit(PipeLine* p, int32_t significant, int32_t extra, int32_t expand, int32_t invert,
                            int32_t width) {
    if (!p || width < 0) return -1;
    const int32_t container = significant + extra;
    if (container != 1 && container != 2 && container != 4 && container != 8 && container != 16 && container != 32)
        return -1;
    // Rounds a line up to whole bytes: 10 one-bit samples give (7 + 10) * 1 / 8 = 2. For samples
    // of 8 bits or more 7 / container is 0.
    const int64_t largest = (7 / container + int64_t(width)) * container / 8;
    if (largest > kMaxLine) return -1;
    switch (significant) {
    case 1: case 2: case 4:
        if (extra != 0) return -1;
        break;
    case 8:
        if (extra == 0) {
            Trans* t = ICL_GetCurTrans(p);
            if (!t) return -1;
            // Plain 8-bit samples need no conversion, so no stage is added and just the form of
            // the current output is renamed.
            t->outputForm = TRL_8BIT;
            return 0;
        }
        if (extra != 8) return -1;
        break;
    case 16:
        if (extra != 0 && extra != 16) return -1;
        break;
    default:
        return -1;
    }
    auto* c = NewContext<NBitState>(kBitcnvrtModule);
    if (!c) return -1;
    c->significant = significant;
    c->extra = extra;
    c->expand = expand;
    c->invert = invert;
    c->largest = int32_t(largest);
    // A 1-bit line grows eightfold: the message holds the largest output.
    const int64_t grow = significant < 8 ? 8 / significant : 1;
    return AddNode(p, ConvertProc<To8>, c, int32_t(std::max<int64_t>(kMaxLine, largest * grow + 16)), ICL_KIND_FILTER,
                   TRL_8BIT);
}

int32_t iTRL_OpenNBitTo24Bit(PipeLine* p, int32_t significant, int32_t extra, int32_t width) {
    if (!p || width < 0) return -1;
    const int32_t container = significant + extra;
    if (container != 24 && container != 32 && container != 48 && container != 64) return -1;
    const int64_t largest = (7 / container + int64_t(width)) * container / 8;
    if (largest > kMaxLine) return -1;
    if (significant == 24) {
        // Already 24-bit pixels: success without a stage.
        if (extra == 0) return 0;
        if (extra != 8) return -1;
    } else if (significant == 48) {
        if (extra != 0 && extra != 16) return -1;
    } else {
        return -1;
    }
    auto* c = NewContext<NBitState>(kBitcnvrtModule);
    if (!c) return -1;
    c->significant = significant;
    c->extra = extra;
    c->largest = int32_t(largest);
    // To24 never writes more bytes than it reads, so a buffer of the longest permitted line is
    // enough.
    return AddNode(p, ConvertProc<To24>, c, kMaxLine, ICL_KIND_FILTER, TRL_RGB);
}

int32_t iTRL_OpenByteSwap(PipeLine* p, int32_t width, int32_t bits) {
    if (!p || width < 0) return -1;
    // The depth only decides how the width is checked; SwapProc treats each line as byte pairs
    // whatever it is.
    switch (bits) {
    case 1: case 2: case 4: case 8:
        if ((int64_t(width) + 7 / bits) * bits / 8 > kMaxLine) return -1;
        break;
    case 15: case 16: case 24: case 32:
        if (width > kMaxLine) return -1;
        break;
    default:
        return -1;
    }
    return ICL_AddTransToPipe(p, SwapProc, nullptr, 0, ICL_KIND_FILTER, TRL_MSB);
}
