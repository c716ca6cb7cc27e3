// DGN font resource files: the container read from bytes, then the same bytes as a file
// added to the reader, every font's metrics and glyphs, and the file's glyph enumeration.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../fonts/readers/fnt_dgn_resources.h"
#include "../fonts/readers/fnt_reader.h"
#include "font_stroke_files.h"
#include "temp_dir.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DgnResourceFile* r = DgnResourceFromBytes(data, size);
    if (r && DgnResourceCheck(r)) {
        uint8_t buf[64];
        DgnSeekResource(r, DgnResourceType("ftNM"), 1);
        DgnResourceRead(r, buf, sizeof buf);
    }
    DgnResourceClose(r);

    static const std::string folder = [] {
        return vxtest::MakeProcessTempDir("fuzzdgn");
    }();
    const std::string name = "fuzz.rsc";
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
    const FontReaderOps* ops = DgnReaderOps();
    void* reader = ops->create(nullptr);
    if (!reader) return 0;
    ops->addFile(reader, &spec);
    fuzzstroke::WalkFamilies(ops, reader, {uint16_t(32), uint16_t(65), uint16_t(95), uint16_t(0x8140), uint16_t(300)},
                             {uint8_t(0)});
    ops->defaultFont(reader, 0);
    ops->enumGlyphs(&spec, 0, 300, 1000.0, [](void*, int32_t, const void*) { return 0; }, nullptr);
    ops->destroy(reader);
    return 0;
}
