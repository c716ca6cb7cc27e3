// Bytes as an RTF file: every batch the tokenizer makes, to the end of the data.
#include "rtfread.h"
#include "token_sink.h"

#include "vx/flr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // Shaping present, so that \uN letters are made too.
    vxfuzz::BindTokenSink("VX_etx_rtffuzz.dll");
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ, int32_t(size), &h) != 0 || !h) return 0;
    txt::RtfReader* r = txt::RtfSrc_Open(h, nullptr, 0x7FFFFFFF, 0);
    FLR_Close(h);
    if (!r) return 0;
    for (;;) {
        const EtxToken* t = nullptr;
        int16_t n = 0;
        if (txt::RtfSrc_NextBatch(r, &t, &n) != 0) break;
        // Every token's data lies in the reader's buffer or its own record.
        volatile uint8_t sink = 0;
        for (int16_t i = 0; i < n; ++i)
            if (t[i].text && t[i].length > 0) {
                const auto* p = static_cast<const uint8_t*>(t[i].text);
                const int32_t bytes = t[i].id == ETX_TOKEN_UNICODE ? 2 * t[i].length : t[i].length;
                sink = sink + p[0] + p[bytes - 1];
            }
    }
    txt::RtfSrc_Close(r);
    return 0;
}
