// Packed device-independent bitmaps from outside bytes, then made into bitmaps and read back.
#include "os/bitmap.h"

#include <cstdint>
#include <vector>

// Takes whatever the parser accepts through creation, a header query and a full read-back, and
// traps if the two read calls disagree on the row count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace os::bitmap;
    Dib dib;
    if (!ParsePackedDib(data, size, &dib)) return 0;
    const BitmapInfoHeader& h = dib.header;
    // The height is widened before it is negated, so the lowest 32-bit value does not overflow;
    // images above 4 MiB are skipped.
    if (static_cast<uint64_t>(DibRowBytes(h.width, h.bitCount)) * (h.height < 0 ? -int64_t(h.height) : h.height) >
        (1u << 22))
        return 0;
    HBITMAP b = CreateDIBitmap(0, &h, CBM_INIT, dib.bits.data(), dib.colours.data(), DIB_RGB_COLORS);
    if (!b) return 0;
    HDC dc = CreateCompatibleDC(0);
    BitmapInfoHeader q;
    std::vector<RGBQuad> colours(256);
    int rows = GetDIBits(dc, b, 0, 0, nullptr, &q, colours.data(), DIB_RGB_COLORS);
    std::vector<uint8_t> bits(q.sizeImage);
    // Flipping the sign asks for the rows in the opposite order.
    q.height = -q.height;
    if (GetDIBits(dc, b, 0, static_cast<uint32_t>(rows), bits.data(), &q, nullptr, DIB_RGB_COLORS) != rows)
        __builtin_trap();
    DeleteDC(dc);
    DeleteObject(b);
    return 0;
}
