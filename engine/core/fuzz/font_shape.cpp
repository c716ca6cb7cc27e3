// Shape font bytes: the first byte picks a header put in front (compiled, LF compiled, big,
// unicode, source or none); the file is indexed, its names read and every indexed code
// drawn and measured. The bytes also run as a bare shape program.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../fonts/readers/fnt_shape.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kHeads[] = {"AutoCAD-86 shapes 1.0\r\n\x1a", "AutoCAD-86 shapes 1.0\n\x1a",
                                         "AutoCAD-86 bigfont 1.0\r\n\x1a", "AutoCAD-86 unifont 1.0\r\n\x1a",
                                         "*0,4,fuzz\n", ";\n;\n*BIGFONT 1,1,0x81,0x9F\n", ""};
    const uint8_t knobs = data[0];
    const std::string head = kHeads[knobs % 7];
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), data + 1, data + size);
    ShapeFile* f = ShapeFileFromBytes(bytes.data(), bytes.size(), (knobs & 0x80) ? "gbcbig.shx" : "fuzz.shx");
    static std::vector<uint8_t> out(65536);
    if (f) {
        ShapeFileIndex(f);
        ShapeFileInfo(f);
        ShapeFileCharset(f);
        ShapeFileFindName(f, "A");
        int32_t drawn = 0;
        std::vector<uint32_t> codes;
        for (auto& [base, page] : f->pages)
            for (int i = 0; i < 256; ++i)
                if (page->offsets[i] >= 0) codes.push_back(uint32_t(base) + uint32_t(i));
        codes.push_back(256);
        codes.push_back(258);
        for (uint32_t code : codes) {
            if (++drawn > 64) break;
            ShapeOutline(f, (knobs & 0x40) ? f : nullptr, 1.5, code, uint8_t(knobs), out.data(), int32_t(out.size()));
            int32_t advance;
            ShapeAdvance(f, nullptr, 1.0, code, &advance);
        }
    }
    ShapeRunState s;
    ShapeRunBytes(f, nullptr, 1.0, data + 1, int32_t(size - 1 > 4096 ? 4096 : size - 1), (knobs & 0x20) != 0, &s,
                  [](void*, bool, double, double, double) {}, nullptr);
    ShapeFileRelease(f);
    return 0;
}
