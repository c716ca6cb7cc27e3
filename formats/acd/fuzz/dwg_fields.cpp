// Bytes as a bit stream read by every field reader under both rule sets, in an order the
// bytes choose: nothing read outside the buffer, no hang.
#include "dwg/dwg13prs.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the fields; the rest is the buffer, exactly its size.
    const uint8_t plan = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    char text[256];
    Handle h{};
    int32_t n = 0;
    for (int r2000 = 0; r2000 < 2; ++r2000) {
        if (r2000) dwg15_AttachBuffer(bytes.data(), int32_t(bytes.size()));
        else dwg13_AttachBuffer(bytes.data(), int32_t(bytes.size()));
        const DwgBitReader* r = r2000 ? dwg15_BitReader() : dwg13_BitReader();
        // Past the limit by a margin every read sees zero bits; the loop ends there.
        for (uint32_t step = 0; r->bitPosition < r->bitLimit + 64 && step < 100000; ++step) {
            switch ((plan + step) % 16) {
            case 0: r2000 ? dwg15_ReadBits(int32_t(step % 17)) : dwg13_ReadBits(int32_t(step % 17)); break;
            case 1: r2000 ? dwg15_ReadRawShort() : dwg13_ReadRawShort(); break;
            case 2: r2000 ? dwg15_ReadRawLong() : dwg13_ReadRawLong(); break;
            case 3: r2000 ? dwg15_ReadRawDouble() : dwg13_ReadRawDouble(); break;
            case 4: r2000 ? dwg15_ReadBitShort() : dwg13_ReadBitShort(); break;
            case 5: r2000 ? dwg15_ReadBitLong() : dwg13_ReadBitLong(); break;
            case 6: r2000 ? dwg15_ReadBitDouble() : dwg13_ReadBitDouble(); break;
            case 7: r2000 ? dwg15_ReadText(text, sizeof text) : dwg13_ReadText(text, sizeof text); break;
            case 8: r2000 ? dwg15_ReadPaddedString(text, sizeof text) : dwg13_ReadPaddedString(text, sizeof text); break;
            case 9: r2000 ? (void)dwg15_ReadHandle(&h) : dwg13_ReadHandle(&h); break;
            case 10: r2000 ? dwg15_ReadHandleRef(&h) : dwg13_ReadHandleRef(&h); break;
            case 11: r2000 ? dwg15_ReadModularChar(&h, &n) : dwg13_ReadModularChar(&h, &n); break;
            case 12: r2000 ? dwg15_ReadModularChar(nullptr, &n) : dwg13_ReadModularChar(nullptr, &n); break;
            case 13: if (r2000) dwg15_ReadBitDoubleDefault(1.0); else dwg13_ReadRawChar(); break;
            case 14: if (r2000) dwg15_ReadBitShortSigned(); else dwg13_SkipBytes(3); break;
            default: if (r2000) dwg15_ReadShortText(text, 7); else dwg13_ReadText(text, 1); break;
            }
        }
    }
    return 0;
}
