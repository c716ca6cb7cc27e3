// Bytes as a plain text file: the first byte picks 8-bit text, little- or big-endian 16-bit
// text; every batch to the end, the data of each run touched.
#include "ascread.h"

#include "vx/flr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static const uint32_t kFormats[] = {txt::kFormatAscii, txt::kFormatUnicodeLE, txt::kFormatUnicodeBE};
    const uint32_t format = kFormats[data[0] % 3];
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data + 1, FLR_READ, int32_t(size - 1), &h) != 0 || !h) return 0;
    txt::AscReader* a = txt::AscSrc_Open(nullptr, format, nullptr, h);
    FLR_Close(h);
    if (!a) return 0;
    for (;;) {
        const EtxToken* t = nullptr;
        int16_t n = 0;
        if (txt::AscSrc_NextBatch(a, &t, &n) != 0) break;
        volatile uint8_t sink = 0;
        for (int16_t i = 0; i < n; ++i)
            if (t[i].text && t[i].length > 0) {
                const auto* p = static_cast<const uint8_t*>(t[i].text);
                const int32_t bytes = t[i].id == ETX_TOKEN_UNICODE ? 2 * t[i].length : t[i].length;
                sink = sink + p[0] + p[bytes - 1];
            }
    }
    txt::AscSrc_Close(a);
    return 0;
}
