// DGN font resource files: the container read from bytes, then the same bytes as a file
// added to the reader, every font's metrics and glyphs, and the file's glyph enumeration.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../fonts/readers/fnt_dgn_resources.h"
#include "../fonts/readers/fnt_reader.h"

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
        char t[] = "/tmp/fuzzdgnXXXXXX";
        return std::string(mkdtemp(t) ? t : "/tmp");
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
    struct Walk {
        const FontReaderOps* ops;
        void* reader;
    } w{ops, reader};
    ops->enumFamilies(reader, [](const void* lf, uint32_t, void* c) {
        auto* w = static_cast<Walk*>(c);
        void* font = w->ops->findFont(w->reader, static_cast<const char*>(lf) + 28, 0);
        if (!font) return 0;
        w->ops->enumMetrics(w->reader, font, [](void*, int32_t, const void*, int32_t) { return 0; }, nullptr);
        static std::vector<int32_t> points(2 * 16384), counts(64);
        for (uint16_t code : {uint16_t(32), uint16_t(65), uint16_t(95), uint16_t(0x8140), uint16_t(300)}) {
            int32_t n = 16384, contours = 64, missing = 1;
            w->ops->glyphOutline(w->reader, font, nullptr, 0, 0, 0.0, code, 0, points.data(), &n, counts.data(),
                                 &contours, &missing, -1);
        }
        return 0;
    }, &w);
    ops->defaultFont(reader, 0);
    ops->enumGlyphs(&spec, 0, 300, 1000.0, [](void*, int32_t, const void*) { return 0; }, nullptr);
    ops->destroy(reader);
    return 0;
}
