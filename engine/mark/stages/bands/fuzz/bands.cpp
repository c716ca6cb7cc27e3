// The band stages on hostile input: the data as a Group 4 block decoded into a band, as run
// tables doubled, and as pieces collected by the code sink; the first bytes give the sizes.
#include <vector>

#include "bandstages.h"
#include "fuzz_cuts.h"
#include "vx/trl.h"

using namespace vx::mark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t width = 1 + ((data[1] | data[2] << 8) % 4000);
    const int32_t lines = 1 + data[3] % 128;
    const int32_t stride = (width + 7) / 8;
    std::vector<uint8_t> band(size_t(lines) * size_t(stride));
    std::vector<uint8_t> block(kBandBlock);
    int32_t length = -1;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    int32_t r = 0;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[0]);
    switch (data[0] % 3) {
    case 0:
        r |= data2pl_Open(p, data + 4, int32_t(size - 4));
        r |= TRL_OpenFlipBits(p, 0);
        r |= TRL_OpenG4G3toTBL(p, width, lines, 0, 0, TRL_G4, nullptr);
        r |= TRL_OpenTBLtoMSB(p, width);
        r |= band_Open(p, band.data(), lines, stride);
        break;
    case 1:
        // The pieces as run-table lines.
        r |= ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_TBL);
        r |= tblx2_Open(p, width);
        r |= TRL_OpenTBLtoGR4(p, 2 * lines, 2 * width, 2 * lines, 2 * width, 16);
        r |= gr4tobnd_Open(p, block.data(), &length);
        break;
    default:
        r |= ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_MSB);
        r |= gr4tobnd_Open(p, block.data(), &length);
        break;
    }
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // The band source over the band the run filled.
    if (PipeLine* q = ICL_OpenPipeLine()) {
        if ((bndtomsb_Open(q, data[0] & 8 ? nullptr : band.data(), lines, width) | TRL_OpenMSBtoTBL(q, width) |
             TRL_OpenTBLtoGR4(q, lines, width, lines, width, 16) | gr4tobnd_Open(q, block.data(), &length)) == 0)
            ICL_PoolCopy(q);
        ICL_ClosePipeLine(q);
    }
    return 0;
}
