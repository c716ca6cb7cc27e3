// Glyph outline records from outside: lying lengths, counts and kinds, transformed in place
// and flattened into small and full buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kOutlineBytes + 1) return 0;
    // The first byte picks the room given to the points and contours.
    int32_t maxPoints = data[0] & 0x80 ? kPointCapacity : (data[0] & 0x7F) + 1;
    int32_t maxContours = data[0] & 0x40 ? 64 : (data[0] & 0x3F) + 1;
    std::vector<uint8_t> outline(data + 1, data + size);
    std::vector<os::gdi::Point> points(static_cast<size_t>(maxPoints));
    std::vector<int32_t> counts(static_cast<size_t>(maxContours));
    uint32_t length = uint32_t(outline.size());
    FlattenOutline(outline.data(), length, points.data(), maxPoints, counts.data(), maxContours);
    GlyphMatrix m{70000, -3000, 5000, 60000};
    TransformOutline(outline.data(), length, &m, 1 << 20, -(1 << 20));
    FlattenOutlineFine(outline.data(), length, points.data(), maxPoints, counts.data(), maxContours);
    return 0;
}
