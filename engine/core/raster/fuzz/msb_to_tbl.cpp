// Packed lines of any length into run tables and back: short, odd and empty messages.
#include "fuzz_stages.h"

#include <cstdlib>

#include "vx/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 4) return 0;
    int32_t width = 1 + ((data[0] | data[1] << 8) % 20000);
    size_t nSizes = data[2] % 8;
    data += 3;
    size -= 3;
    if (nSizes > size) nSizes = size;
    fuzzstages::Pieces pieces = fuzzstages::Cut(data, nSizes, data + nSizes, size - nSizes);
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    if ((fuzzstages::AddPieces(p, &pieces) | TRL_OpenMSBtoTBL(p, width) | TRL_OpenTBLtoMSB(p, width) |
         fuzzstages::AddDrain(p)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // Run tables straight from the input, however they end, through the stage.
    fuzzstages::Pieces tables = fuzzstages::Cut(data, nSizes, data + nSizes, size - nSizes);
    p = ICL_OpenPipeLine();
    if (!p) return 0;
    if ((fuzzstages::AddPieces(p, &tables) | TRL_OpenTBLtoMSB(p, width) | fuzzstages::AddDrain(p)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // The direct converter reads exactly the line's bytes.
    size_t bytes = (size_t(width) + 7) / 8;
    if (size >= bytes) {
        std::vector<uint8_t> line(data, data + bytes);
        std::vector<int32_t> table(size_t(width) + 4);
        int32_t n = TRL_MSB_to_TBL(line.data(), table.data(), width);
        if (n < 0 || n > width) abort();
        for (int i = 0; i < 3; ++i) table[size_t(n + i)] = width + 1;
        std::vector<uint8_t> back(bytes);
        TRL_TBL_to_MSB(table.data(), back.data(), width);
        // Pixels within the width survive the round trip.
        for (int32_t x = 0; x < width; ++x)
            if (((line[size_t(x / 8)] ^ back[size_t(x / 8)]) >> (7 - x % 8)) & 1) abort();
    }
    return 0;
}
