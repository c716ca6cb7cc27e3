// PCX image data from outside, any line layout and palette state, in messages of any size.
#include "fuzz_stages.h"

#include "vx/msg.h"
#include "vx/sel_clor.h"

// Decodes the cut pieces as PCX, encodes the result again and drains it, with the layout taken
// from the first six bytes; the pipe runs only if each stage opened.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 6) return 0;
    int32_t lines = 1 + (data[0] | data[1] << 8) % 4096;
    int32_t bpl = 1 + (data[2] | data[3] << 8) % 2048;
    int32_t planes = 1 + data[4] % 4;
    bool palette = data[4] & 0x80;
    size_t nSizes = data[5] % 6;
    data += 6;
    size -= 6;
    if (nSizes > size) nSizes = size;
    SEL_CLOR* map = SEL_CLOR_Alloc(palette ? 256 : 2);
    if (!map) return 0;
    map->reserved = planes;
    fuzzstages::Pieces pieces = fuzzstages::Cut(data, nSizes, data + nSizes, size - nSizes);
    PipeLine* p = ICL_OpenPipeLine();
    if (p && (fuzzstages::AddPieces(p, &pieces) | TRL_OpenPCXtoMSB(p, lines, bpl, map) |
              TRL_OpenMSBtoPCX(p, bpl * 8, 1) | fuzzstages::AddDrain(p)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // The decoder stage was given this map when it was opened, so the map is freed after the pipe
    // is closed.
    SEL_CLOR_Free(map);
    return 0;
}
