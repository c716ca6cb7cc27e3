// The arithmetic of paste drawing: the raster operation a paste is put on with, points
// turned by tenths of a degree, and colour bitmaps reduced to bilevel by a threshold.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pil_paste.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

namespace vx::mark {

// Makes three separate decisions for drawing a paste, with no state shared between them. The
// operation comes from flag bits and the first matching test wins, so the order of the tests is
// part of the result; a transparency whose low three bits are 1 gives 0 before the mode is looked
// at. A point is turned in place about its centre. The reduction to bilevel allocates a new
// bitmap, which passes to the caller, and leaves its source as it was.
uint32_t pil_PasteOperation(int32_t transparency, int32_t pasteMode, int32_t colourMode, int32_t invert) {
    constexpr uint32_t kCopy = 0xCC0020, kNotCopy = 0x330008, kPaint = 0xEE0086, kAnd = 0x8800C6,
                       kMergePaint = 0xBB0226;
    if ((transparency & 7) == 1) return 0;
    const bool old = SEL_OS_GetPlatform() < 4;
    const int32_t M = colourMode;
    switch (pasteMode & 7) {
    case 0:
        if ((M & 0x4009) == 0x4009 || (M & 0x4005) == 0x4005 || (old && (M & 0x4001) == 0x4001)) return kNotCopy;
        return kCopy;
    case 1:
        if (M & (0x4 | 0x8)) return kMergePaint;
        if ((M & 0x4001) == 0x4001) return old ? kNotCopy : kPaint;
        // An exact match, unlike the bit tests above: 0x2001 with a further bit they did not catch
        // is decided by invert.
        if (M == 0x2001) return kAnd;
        return invert == 1 ? kPaint : kAnd;
    default: return kCopy;
    }
}

void pil_RotatePointTenths(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    if (angle == 0 || !centre || !point) return;
    // Taken from a full circle, so the turn runs against the formula's own sense: about 0,0 with
    // angle 900, t is 270 degrees and the point 10,0 becomes 0,-10.
    const double t = (360.0 - angle * 0.1) * 0.01745329251888889;
    const double dx = double(point->x) - centre->x, dy = double(point->y) - centre->y;
    const double x = centre->x + std::trunc(dx * std::cos(t) - dy * std::sin(t));
    const double y = centre->y + std::trunc(dy * std::cos(t) + dx * std::sin(t));
    // Converting a double beyond the int32_t range is undefined, so the value is clamped first.
    point->x = int32_t(std::clamp(x, double(INT32_MIN), double(INT32_MAX)));
    point->y = int32_t(std::clamp(y, double(INT32_MIN), double(INT32_MAX)));
}

SEL_BMAP* pil_BitmapToMono(const SEL_BMAP* b, int32_t threshold) {
    if (!b || !b->pixels || b->width <= 0 || b->height <= 0) return nullptr;
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    // A 1 is white, as in a monochrome device bitmap; copied bits keep their source's sense.
    SEL_BMAP* out = SEL_BMAP_Alloc(b->width, b->height, 16, bits < 8 ? b->kindWord : 0, 0, 2);
    if (!out) return nullptr;
    for (int32_t y = 0; y < b->height; ++y) {
        const uint8_t* from = b->pixels + size_t(y) * b->rowBytes;
        // Rows go out in reverse order: row 0 of 100 lands in row 99.
        uint8_t* to = out->pixels + size_t(b->height - 1 - y) * out->rowBytes;
        if (bits < 8) {
            memcpy(to, from, std::min(b->rowBytes, out->rowBytes));
            continue;
        }
        memset(to, 0, out->rowBytes);
        for (int32_t x = 0; x < b->width; ++x) {
            uint8_t r, g, bl;
            if (bits == 8) {
                const SEL_CLOR_Entry e = b->colours && b->colours->entries ? b->colours->entries[from[x]]
                                                                          : SEL_CLOR_Entry{from[x], from[x], from[x], 0};
                r = e.red, g = e.green, bl = e.blue;
            } else {
                bl = from[size_t(x) * 3], g = from[size_t(x) * 3 + 1], r = from[size_t(x) * 3 + 2];
            }
            // One dark channel is enough for a 0: at threshold 128, the colour 200,200,127 stays
            // 0. The leftmost pixel is the high bit, so x = 10 sets 0x20 in byte 1.
            if (r >= threshold && g >= threshold && bl >= threshold) to[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return out;
}

} // namespace vx::mark
