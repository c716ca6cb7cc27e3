// File-backed stores made from a raster header: the header's layout handed to the store.
#include "hel_internal.h"
#include "vx/rsl.h"
#include "vx/trl.h"

extern "C" OBJ_Object* RSL_AllocFileRast(int32_t width, int32_t length, OBJ_Object* file,
                                         Header* h) {
    if (width <= 0 || length <= 0 || !file || !h || h->tileWidth == 0 || h->stripCount == 0)
        return nullptr;
    const int32_t c = h->format & 0xFF;
    RSL_FileLayout l{};
    l.width = width;
    l.length = length;
    l.tileWidth = int32_t(h->tileWidth);
    l.tileLength = int32_t(h->tileLength);
    l.strips = int32_t(h->stripCount);
    l.offsets = h->stripOffsets;
    l.byteCounts = h->stripByteCounts;
    l.bitsPerSample = h->colours && h->colours->bits > 0 ? h->colours->bits : 1;
    l.colours = h->colours;
    l.bytesPerLine = int32_t(h->bytesPerLine);
    switch (c) {
    case 9:
        l.dataType = TRL_FILERAW;
        if (l.bytesPerLine <= 0) l.bytesPerLine = int32_t((int64_t(l.bitsPerSample) * width + 7) / 8);
        l.bytesPerLine = (l.bytesPerLine + 3) & ~3;
        break;
    case 11: l.dataType = TRL_FILERAW; break;
    case 27: case 28: l.dataType = TRL_FILERAW2; break;
    default: return nullptr;
    }
    if (int32_t(h->tileLength) <= 0) return nullptr;
    OBJ_Object* o = RSL_AllocFileRastLayout(file, &l);
    return o;
}
