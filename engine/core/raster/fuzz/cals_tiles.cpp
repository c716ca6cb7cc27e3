// Tile layouts from outside over a file: huge counts, offsets past the end, any sizes.
#include "fuzz_stages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

using fuzzstages::U32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // width, length, tile width, tile length (4 each), sub-format, tile count, then per tile
    // an offset and a byte count; the rest is the file.
    static const int32_t kSub[] = {4, 3, 12, 65, 22, 0, 15, 23};
    if (size < 18) return 0;
    TRL_TileLayout l{};
    l.width = int32_t(U32(data) & 0x7FFFFFFF);
    l.length = int32_t(U32(data + 4) & 0x7FFFFFFF);
    l.tileWidth = int32_t(U32(data + 8) & 0x7FFFFFFF);
    l.tileLength = int32_t(U32(data + 12) & 0x7FFFFFFF);
    l.subFormat = kSub[data[16] & 7];
    l.tiles = 1 + data[17] % 32;
    data += 18;
    size -= 18;
    if (size < size_t(l.tiles) * 8) return 0;
    std::vector<uint32_t> offsets, counts;
    for (int32_t i = 0; i < l.tiles; ++i) {
        offsets.push_back(U32(data + 8 * i));
        counts.push_back(U32(data + 8 * i + 4));
    }
    l.offsets = offsets.data();
    l.byteCounts = counts.data();
    data += l.tiles * 8;
    size -= size_t(l.tiles) * 8;
    OBJ_Object* h = fuzzstages::OpenInputFile("fuzzcals", "tiles.cal", data, size);
    if (!h) return 0;
    Header hd{};
    hd.width = l.width;
    hd.length = l.length;
    hd.tileWidth = uint32_t(l.tileWidth);
    hd.tileLength = uint32_t(l.tileLength);
    hd.stripCount = uint32_t(l.tiles);
    hd.stripOffsets = offsets.data();
    hd.stripByteCounts = counts.data();
    hd.format = l.subFormat;
    PipeLine* p = ICL_OpenPipeLine();
    if (p && (TRL_OpenCals2Read(p, h, &hd) | fuzzstages::AddDrain(p)) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    FLR_Close(h);
    return 0;
}
