// Nibble-packed run tables of any content: through the unpacking and packing stages, and a
// direct round trip that must give the same table back.
#include "fuzz_stages.h"

#include <cstdlib>
#include <vector>

#include "vx/msg.h"

// Sends the same nibble bytes down two paths: as messages through unpacking, packing and unpacking
// stages, then through the direct converters. A table the first conversion rejects ends the run
// quietly, but an accepted one must survive packing and unpacking with its length and entries
// unchanged, or the run aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 2) return 0;
    size_t nSizes = data[0] % 8;
    data += 1;
    size -= 1;
    if (nSizes > size) nSizes = size;
    fuzzstages::Pieces pieces = fuzzstages::Cut(data, nSizes, data + nSizes, size - nSizes);
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    if ((fuzzstages::AddPieces(p, &pieces) | TRL_OpenNTBLtoTBL(p) | TRL_OpenTBLtoNTBL(p) |
         TRL_OpenNTBLtoTBL(p) | fuzzstages::AddDrain(p)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    data += nSizes;
    size -= nSizes;
    if (size > 1 << 16) return 0;
    std::vector<int32_t> table(64000);
    int32_t n = TRL_NTBL_to_TBL(data, int32_t(size), table.data(), 64000);
    if (n < 0) return 0;
    // n counts bytes, four per entry, and a table has at least four entries, so 16 is the smallest
    // value that passes.
    if (n % 4 || n / 4 < 4) abort();
    std::vector<uint8_t> packed(size_t(n) * 2 + 16);
    int32_t m = TRL_TBL_to_NTBL(table.data(), n / 4, packed.data(), int32_t(packed.size()));
    if (m < 0) abort();
    std::vector<int32_t> again(64000);
    if (TRL_NTBL_to_TBL(packed.data(), m, again.data(), 64000) != n) abort();
    for (int32_t i = 0; i < n / 4; ++i)
        if (again[size_t(i)] != table[size_t(i)]) abort();
    return 0;
}
