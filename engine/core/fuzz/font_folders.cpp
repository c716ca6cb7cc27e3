// Font files met in the font folders, through the readers that list them: Type 1 programs,
// shape files and the faces the system lists (the input, a TrueType or OpenType file, as the
// only file of the system's font folder). The first byte picks the reader; every family is found, measured,
// outlined under a few matrices, bound to a one-bit surface and drawn, glyph by glyph and as
// a string, and the file's glyphs are enumerated.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/font.h"
#include "os/gdi.h"

#include "../fonts/readers/fnt_reader.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "fuzz_input_file.h"
#include "fuzz_surface.h"

using namespace vx::fnt;

namespace {

using vxfuzz::Surface;

struct Walk {
    const FontReaderOps* ops;
    void* reader;
    uint8_t knobs;
    int families = 0;
};

void Font(Walk& w, void* font, uint8_t charset) {
    const FontReaderOps* ops = w.ops;
    if (ops->faceName) ops->faceName(w.reader, font);
    if (ops->queryRow) ops->queryRow(w.reader, font);
    if (ops->enumMetrics) ops->enumMetrics(w.reader, font, [](void*, int32_t, const void*, int32_t) { return 0; }, nullptr);
    if (ops->logFont) {
        uint8_t lf[64];
        ops->logFont(w.reader, font, lf);
    }
    static std::vector<int32_t> points(2 * 16384), counts(256);
    const GlyphMatrix matrices[] = {{65536, 0, 0, 65536}, {0, 65536, -65536, 0}, {65536, 20000, 0, 65536},
                                    {-65536, 0, 0, 131072}};
    const uint16_t codes[] = {32, 65, 103, 0xE9, 0x8140, 0};
    for (const GlyphMatrix& m : matrices)
        for (uint16_t code : codes) {
            if (!ops->glyphOutline) break;
            int32_t n = 16384, contours = 256, missing = 1;
            ops->glyphOutline(w.reader, font, &m, 3, -2, 24.0, code, charset, points.data(), &n, counts.data(),
                              &contours, &missing, -1);
        }
    if (ops->findGlyph) {
        int32_t glyph = 0;
        const uint8_t bytes[] = {'A', 0};
        ops->findGlyph(w.reader, font, bytes, &glyph);
    }
    if (!ops->bindDevice) return;
    Surface s;
    FontSpec spec{};
    spec.weight = (w.knobs & 2) ? 700 : 400;
    spec.flags = (w.knobs & 4) ? 2u : 0u;   // outlines asked
    spec.charset = charset;
    for (const GlyphMatrix& m : {matrices[0], matrices[2]}) {
        void* b = ops->bindDevice(w.reader, font, &spec, (w.knobs & 8) ? 5.5 : 28.0, &m, &s.gui, nullptr);
        if (!b) continue;
        if (ops->drawGlyph)
            for (uint16_t code : codes) ops->drawGlyph(w.reader, b, nullptr, &s.gui, 10, 36, charset, code, 1, nullptr);
        if (ops->drawString) {
            const int16_t advances[] = {12, 12, 0, -5};
            ops->drawString(w.reader, b, &s.gui, 4, 30, "Wa\xe9!", 4, charset, (w.knobs & 16) ? advances : nullptr);
        }
        if (ops->releaseDevice) ops->releaseDevice(w.reader, b, &s.gui);
    }
}

void Families(Walk& w) {
    w.ops->enumFamilies(w.reader, [](const void* lf, uint32_t, void* c) {
        auto* w = static_cast<Walk*>(c);
        if (++w->families > 8) return 0;
        const char* face = static_cast<const char*>(lf) + 28;
        for (uint8_t charset : {uint8_t(0), uint8_t(2), uint8_t(128)}) {
            if (void* font = w->ops->findFont(w->reader, face, charset)) Font(*w, font, charset);
            if (w->ops->findFamilyExact) w->ops->findFamilyExact(w->reader, face);
        }
        return 0;
    }, &w);
    if (w.ops->enumLanguageGroups) w.ops->enumLanguageGroups(w.reader, [](int32_t, const char*, void*) { return 0; }, nullptr);
    if (w.ops->isEmpty) w.ops->isEmpty(w.reader);
    if (w.ops->defaultFont)
        if (void* d = w.ops->defaultFont(w.reader, 0); d && w.ops->faceName) w.ops->faceName(w.reader, d);
    w.ops->findFont(w.reader, "No Such Face", 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    const std::string& folder = vxfuzz::RunFolder("fuzzfontfolder");
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t knobs = data[0];
    static const char* const kNames[] = {"face.pfb", "face.shx", "face.otf", "system.ttf"};
    const int kind = knobs & 3;
    const std::string file = folder + "/" + kNames[kind];
    for (const char* n : kNames) unlink((folder + "/" + n).c_str());
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    const bool system = kind >= 2;
    const FontReaderOps* ops = kind == 0 ? Type1ReaderOps() : kind == 1 ? ShapeReaderOps() : SystemReaderOps();
    // The system reader lists what the system's font folders hold: the input alone.
    os::font::SetFontFolders(system ? std::vector<std::string>{folder} : std::vector<std::string>{});
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", kNames[kind]);
    if (FILE* in = fopen(file.c_str(), "rb")) {
        char head[131] = {};
        const size_t n = fread(head, 1, 130, in);
        rewind(in);
        if (ops->sniff) ops->sniff(in, head, int32_t(n));
        fclose(in);
    }
    void* reader = ops->create(nullptr);
    if (!reader) return 0;
    if (!system && ops->addFile) {
        ops->addFile(reader, &spec);
        ops->addFile(reader, &spec);   // the same file again
    }
    Walk w{ops, reader, knobs};
    if (ops->enumFamilies) Families(w);
    if (ops->enumGlyphs) ops->enumGlyphs(&spec, 0, 300, 1000.0, [](void*, int32_t, const void*) { return 0; }, nullptr);
    ops->destroy(reader);
    return 0;
}
