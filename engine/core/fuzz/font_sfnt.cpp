// TrueType bytes held in memory: the check, the tables built with the definition's format
// from the first byte, and the outlines of the mapped codes flattened as the reader does.
#include <cstdint>
#include <vector>

#include "../fonts/readers/fnt_reader.h"
#include "../fonts/readers/fnt_truetype.h"
#include "../fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t knobs = data[0];
    const uint8_t* font = data + 1;
    const uint32_t length = uint32_t(size - 1);
    const uint32_t format = knobs & 0xF;
    TrueTypeCheck(font, length, format);
    TrueTypeTables t;
    if (TrueTypeBuild(font, length, format << 14, 750, -250, &t) != 0) return 0;
    static std::vector<uint8_t> out(kOutlineBytes);
    static std::vector<os::gdi::Point> points(kPointCapacity);
    static std::vector<int32_t> counts(kCountCapacity);
    std::vector<uint16_t> codes = {0x41, 0x67, 0x20, 0xC1, 0xFFFF};
    for (size_t i = 0; i < t.entries.size() && codes.size() < 40; i += 1 + t.entries.size() / 32)
        codes.push_back(t.entries[i].code);
    for (uint16_t code : codes) {
        bool mapped;
        const int32_t n = TrueTypeOutline(t, code, out.data(), kOutlineBytes, &mapped);
        if (n <= 0) continue;
        GlyphMatrix m{65536 / 16, 0, 0, -65536 / 16};
        TransformOutline(out.data(), uint32_t(n), &m, 0, 0);
        FlattenOutline(out.data(), uint32_t(n), points.data(), kPointCapacity, counts.data(), kCountCapacity);
    }
    return 0;
}
