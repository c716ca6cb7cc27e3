// What the stroke-font file fuzzers share: the input written as a file the reader adds,
// then every family's metrics and a few glyphs, and the file's glyph enumeration.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "../fonts/readers/fnt_reader.h"
#include "temp_dir.h"

namespace fuzzstroke {

// Every family's font found by its face name, its metrics given and the codes' outlines
// asked in each of the character sets.
inline void WalkFamilies(const vx::fnt::FontReaderOps* ops, void* reader, std::initializer_list<uint16_t> codes,
                         std::initializer_list<uint8_t> charsets) {
    using namespace vx::fnt;
    struct Walk {
        const FontReaderOps* ops;
        void* reader;
        std::initializer_list<uint16_t> codes;
        std::initializer_list<uint8_t> charsets;
    } w{ops, reader, codes, charsets};
    ops->enumFamilies(reader, [](const void* lf, uint32_t, void* c) {
        auto* w = static_cast<Walk*>(c);
        void* font = w->ops->findFont(w->reader, static_cast<const char*>(lf) + 28, 0);
        if (!font) return 0;
        w->ops->enumMetrics(w->reader, font, [](void*, int32_t, const void*, int32_t) { return 0; }, nullptr);
        static std::vector<int32_t> points(2 * 16384), counts(64);
        for (uint16_t code : w->codes) {
            for (uint8_t charset : w->charsets) {
                int32_t n = 16384, contours = 64, missing = 1;
                w->ops->glyphOutline(w->reader, font, nullptr, 0, 0, 0.0, code, charset, points.data(), &n,
                                     counts.data(), &contours, &missing, -1);
            }
        }
        return 0;
    }, &w);
}

inline void Exercise(const vx::fnt::FontReaderOps* ops, const uint8_t* data, size_t size, const char* name) {
    using namespace vx::fnt;
    static const std::string folder = [] {
        return vxtest::MakeProcessTempDir("fuzzstroke");
    }();
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", name);
    f = fopen((folder + "/" + name).c_str(), "rb");
    if (f) {
        char head[131] = {};
        const size_t n = fread(head, 1, 130, f);
        rewind(f);
        ops->sniff(f, head, int32_t(n));
        fclose(f);
    }
    void* reader = ops->create(nullptr);
    if (!reader) return;
    ops->addFile(reader, &spec);
    WalkFamilies(ops, reader,
                 {uint16_t(32), uint16_t(33), uint16_t(65), uint16_t(79), uint16_t(147), uint16_t(255),
                  uint16_t(0x8140), uint16_t(0x8000)},
                 {uint8_t(0), uint8_t(33)});
    ops->enumGlyphs(&spec, 0, 0x9000, 1000.0, [](void*, int32_t, const void*) { return 0; }, nullptr);
    ops->destroy(reader);
}

} // namespace fuzzstroke
