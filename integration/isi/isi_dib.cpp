// A packed DIB checked before it is written as a BMP file: the header is one the writer
// knows and the header, colour table and bits lie within the block.
#include <cstring>

#include "vx/isi.h"

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

} // namespace

extern "C" VX_EXPORT int32_t ISI_CheckDib(const void* dib, uint64_t size, uint32_t* colours, uint64_t* imageSize,
                                          uint64_t* fileSize) {
    const auto* p = static_cast<const uint8_t*>(dib);
    if (!p || size < 40) return 0;
    const uint32_t headerSize = Get32(p);
    if (headerSize < 40 || headerSize > size) return 0;
    const int64_t width = int32_t(Get32(p + 4));
    const int64_t height = int32_t(Get32(p + 8));
    const uint16_t planes = Get16(p + 12), bits = Get16(p + 14);
    const uint32_t compression = Get32(p + 16), sizeImage = Get32(p + 20), used = Get32(p + 32);
    if (width <= 0 || height == 0 || planes != 1) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    uint64_t table = used ? used : bits <= 8 ? uint64_t(1) << bits : 0;
    if (table > 256 || (bits <= 8 && table > (uint64_t(1) << bits))) return 0;
    uint64_t masks = 0;
    if (compression == kBitfields) {
        if (bits != 16 && bits != 32) return 0;
        if (headerSize == 40) masks = 12;   // the three masks follow a short header
    } else if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) ||
               (compression != kRgb && compression != kRle8 && compression != kRle4)) {
        return 0;
    }
    uint64_t image = sizeImage;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    if (image == 0) {
        // Compressed bits without their size cannot be measured.
        if (compression == kRle8 || compression == kRle4) return 0;
        image = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4 * rows;
    }
    const uint64_t body = uint64_t(headerSize) + masks + 4 * table;
    if (image > size || body > size - image) return 0;
    if (colours) *colours = uint32_t(table);
    if (imageSize) *imageSize = image;
    // The file header's 14 bytes, then the block's header, table and bits.
    if (fileSize) *fileSize = 14 + body + image;
    return 1;
}
