// PackBits: the decoding stage in random cuts, and the buffer decoder with its carry.
#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

// Bytes 0 to 2 choose the width (1 to 4000) and the bits per pixel, byte 3 goes to the cutter, and
// the code starts at byte 4. Both decoders get the same pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t pixels = 1 + ((data[0] | data[1] << 8) % 4000);
    static const int32_t kBits[] = {1, 2, 4, 8, 24};
    const int32_t bits = kBits[data[2] % 5];
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[3]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        if ((ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_PBIT) |
             iTRL_OpenPBITtoMSB(p, pixels, bits, nullptr) |
             ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    // The buffer decoder over the same cuts into a small destination.
    uint8_t dst[97];
    // Lives outside the loop over the parts, so a run broken off at the end of one part goes on in
    // the next.
    int32_t carry = 0;
    for (const std::string& part : pieces.parts) {
        const auto* s = reinterpret_cast<const uint8_t*>(part.data());
        int32_t left = int32_t(part.size());
        // A carry alone keeps the loop going, since a run can still owe output after its input is
        // used up.
        for (int guard = 0; guard < 1000 && (left > 0 || carry); ++guard) {
            int32_t used = 0, made = 0;
            // The room changes from 97 down to 91 bytes with each call, so runs are broken at
            // varying places.
            iTRL_PBIT_to_MSB(s, dst, left, int32_t(sizeof dst) - (guard % 7), &used, &made, &carry);
            if (used == 0 && made == 0) break;
            s += used;
            left -= used;
        }
    }
    return 0;
}
