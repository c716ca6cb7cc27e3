// Fax-coded data of every decoded form, cut into messages of any size, and the G4 check.
// Input: form selector, width (2 bytes), lines, piece-size count, piece sizes, coded data.
#include "fuzz_stages.h"

#include "vx/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 6) return 0;
    static const int32_t kForms[] = {TRL_G4, TRL_G3, TRL_MH, TRL_G32D};
    int32_t form = kForms[data[0] % 4];
    int32_t width = 1 + ((data[1] | data[2] << 8) % 5000);
    int32_t lines = data[3];
    size_t nSizes = data[4] % 8;
    data += 5;
    size -= 5;
    if (nSizes > size) nSizes = size;
    const uint8_t* coded = data + nSizes;
    size_t codedSize = size - nSizes;
    fuzzstages::Pieces pieces = fuzzstages::Cut(data, nSizes, coded, codedSize);
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    if ((fuzzstages::AddPieces(p, &pieces) | TRL_OpenG4G3toTBL(p, width, lines, 0, 0, form, nullptr) |
         TRL_OpenMirror(p, width) | TRL_OpenNegate(p) | TRL_OpenTBLtoMSB(p, width) |
         fuzzstages::AddDrain(p)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // The same bytes taken as run tables, however they end, by the mirror and the negation.
    fuzzstages::Pieces tables = fuzzstages::Cut(data, nSizes, coded, codedSize);
    p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    if ((ICL_AddTransToPipe(p, fuzzstages::PiecesProc, &tables, 0, ICL_KIND_SOURCE, TRL_TBL) |
         TRL_OpenNegate(p) | TRL_OpenMirror(p, width) | TRL_OpenTBLtoMSB(p, width) |
         fuzzstages::AddDrain(p)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // The check reads only what it is given: an exact-size copy shows any read past it.
    std::vector<uint8_t> exact(coded, coded + codedSize);
    static const int32_t kKinds[] = {3, 4, 15, 22};
    TRL_TestG4(exact.empty() ? nullptr : exact.data(), int32_t(exact.size()), kKinds[data[0] / 4 % 4],
               width, lines);
    return 0;
}
