// File-backed stores made from a raster header: the header's layout handed to the store.
#include <cstring>

#include "hel_internal.h"
#include "vx/rsl.h"
#include "vx/trl.h"

namespace {

constexpr int32_t kGifFamily = 15360;
constexpr int32_t kPdfFamily = 32768;

int32_t Predictor(const Header* h) {
    HEL_TiffArea area;
    std::memcpy(&area, h->formatArea, sizeof area);
    return area.predictor;
}

} // namespace

extern "C" OBJ_Object* RSL_AllocFileRast(int32_t width, int32_t length, OBJ_Object* file,
                                         Header* h) {
    if (width <= 0 || length <= 0 || !file || !h || int32_t(h->tileWidth) <= 0 ||
        int32_t(h->tileLength) <= 0 || h->stripCount == 0 || h->stripCount > uint32_t(INT32_MAX))
        return nullptr;
    const int32_t c = h->format & 0xFF;
    const int32_t family = h->format & 0xFF00;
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
    l.negative = h->negative;
    l.family = family;
    int64_t lineBytes = int32_t(h->bytesPerLine);
    if (lineBytes <= 0) lineBytes = (int64_t(l.bitsPerSample) * width + 7) / 8;
    switch (c) {
    case 3: l.dataType = TRL_G4LSB; break;
    case 4: l.dataType = TRL_G4; break;
    case 9:
        l.dataType = TRL_FILERAW;
        lineBytes = (lineBytes + 3) & ~int64_t(3);
        break;
    case 11: case 27: case 28:
        l.dataType = c == 11 ? TRL_FILERAW : TRL_FILERAW2;
        break;
    case 12: l.dataType = TRL_PBIT; break;
    case 15: l.dataType = TRL_G3; break;
    case 16: l.dataType = TRL_MH; break;
    case 20: l.dataType = TRL_G3LSB; break;
    case 22: case 24: l.dataType = TRL_G4STRIP; break;
    case 33: case 66: case 76:
        l.dataType = TRL_LZW;
        // LZW strips decode by the widest sample the colour table was read with.
        l.bitsPerSample = h->colours ? h->colours->allocBits : 0;
        // Colour with an extra sample: four bytes a pixel, whatever the table holds.
        if (h->colours && h->colours->bits == 32) l.bitsPerSample = 32;
        l.lzwFlags = family == kGifFamily ? 1 : (Predictor(h) ? 2 : 0);
        if (c == 66) l.lzwFlags |= 4;
        break;
    case 35: case 54:
        l.dataType = h->stripCount == 1 ? TRL_JPEG : TRL_JPEGSTRIP;
        if (h->extraData && h->extraSize > 0) {
            if (h->extraSize > uint32_t(INT32_MAX)) return nullptr;
            l.jpegTables = h->extraData;
            l.jpegTablesSize = int32_t(h->extraSize);
        }
        break;
    case 36: l.dataType = TRL_G32D; break;
    case 37: l.dataType = TRL_G32DLSB; break;
    case 46:
        l.dataType = TRL_FLATE;
        l.deflateMode = family == kPdfFamily ? (Predictor(h) ? 0 : 1) : 2;
        // The store adds this to the sample bits: the pixel's bits as the reading from memory
        // takes them (the table's reserved and extra words) less those.
        l.deflateParam = h->colours ? h->colours->reserved + h->colours->word7 - l.bitsPerSample : 0;
        break;
    case 51: l.dataType = TRL_MHLSB; break;
    default: return nullptr;
    }
    if (lineBytes > INT32_MAX) return nullptr;
    l.bytesPerLine = int32_t(lineBytes);
    return RSL_AllocFileRastLayout(file, &l);
}
