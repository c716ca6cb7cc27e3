// Wireless bitmaps: type and fixed-header bytes, then width and height as multi-byte
// integers (seven bits a byte, the high bit on every byte but the last).
#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

// Converts between the engine header and the short bitmap header, whose two sizes vary in length.
// The reader counts the bytes it consumes while keeping the first six as the raw header, then
// describes the rest as one strip of bilevel data. The writer emits two zero bytes and the two
// sizes.
constexpr const char* kModule = "helbmp";
constexpr int32_t kBad = -2413;

// Four bytes hold 28 bits, more than any width the engine takes.
bool ReadInt(OBJ_Object* f, uint32_t* v, uint8_t* raw, uint32_t* used) {
    *v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c;
        if (!ReadExact(f, &c, 1)) return false;
        // Sizes may run past the six raw bytes, so storing stops there while the count goes on.
        if (*used < 6) raw[*used] = c;
        ++*used;
        *v = *v << 7 | (c & 0x7F);
        if (!(c & 0x80)) return true;
    }
    return false;
}

// Groups of seven bits come out lowest first and are then reversed: 200 becomes 81 48. Zero still
// yields one byte.
uint32_t PutInt(uint8_t* p, uint32_t v) {
    uint8_t tmp[5];
    uint32_t n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    return n;
}

} // namespace

extern "C" {

int32_t wbmp_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    const int64_t start = vx::tif::Tell(f);
    const int64_t fileSize = vx::tif::FileSize(f);
    if (start < 0 || fileSize < start + 6) return kBad;
    uint32_t used = 2;
    uint32_t w = 0, lines = 0;
    if (!ReadExact(f, raw, 2) || !ReadInt(f, &w, raw, &used) || !ReadInt(f, &lines, raw, &used))
        return kBad;
    // Two one-byte sizes use only four bytes, so the rest is zeroed.
    for (; used < 6; ++used) raw[used] = 0;
    if (w == 0 || lines == 0 || w > INT32_MAX || lines > INT32_MAX) return kBad;
    const int64_t data = vx::tif::Tell(f);
    if (!OneStrip(h, lines, w, data - start, 0)) return -2405;
    SEL_CLOR* m = NewColours(h, 2);
    if (!m) return -2405;
    if (size) *size = 6;
    h->format = 17408 | 11;
    h->xres = h->yres = 200;
    h->rotation = 0;
    h->mirror = 0;
    h->negative = 1;
    h->bytesPerLine = 0;
    return 0;
}

int32_t wbmp_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    // Two fixed bytes and two sizes of up to five bytes fill exactly twelve.
    uint8_t b[12] = {0, 0};
    uint32_t n = 2;
    n += PutInt(b + n, h->imageWidth);
    n += PutInt(b + n, h->imageLength);
    return WriteAll(f, b, n, kModule);
}

} // extern "C"
