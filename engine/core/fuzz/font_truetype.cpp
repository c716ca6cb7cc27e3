// TrueType data a document defined and the system did not take, through the reader that draws
// them from their own tables: stored as a pool's definition, added to the TrueType reader, found
// by name, measured, outlined as FNT_GetGlyphOutline and the font objects ask (heights, matrices,
// the missing-glyph box), bound to a one-bit surface and drawn. The first byte holds the
// definition's format (low four bits) and the knobs below.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"

#include "../fonts/fnt_internal.h"
#include "../fonts/readers/fnt_outline_reader.h"
#include "../fonts/readers/fnt_truetype.h"
#include "../fonts/type1/fnt_glyph_outline.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "fuzz_input_file.h"
#include "fuzz_surface.h"

using namespace vx::fnt;

namespace {

enum : uint8_t { kFlatHeight = 0x10, kOddMetrics = 0x20, kDefineTwice = 0x40, kNoMissingBox = 0x80 };

using vxfuzz::Surface;

// The codes asked for: common ones, the symbol range, and a few the font's own map holds.
std::vector<uint16_t> Codes(const uint8_t* font, uint32_t length, uint32_t flags) {
    std::vector<uint16_t> codes = {0x41, 0x67, 0xC1, 0x20, 0xE9, 0xF041, 0xFFFF, 0};
    TrueTypeTables t;
    if (TrueTypeBuild(font, length, flags, 750, -250, &t) == 0)
        for (size_t i = 0; i < t.entries.size() && codes.size() < 24; i += 1 + t.entries.size() / 16)
            codes.push_back(t.entries[i].code);
    return codes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    const std::string& folder = vxfuzz::RunFolder("fuzzttf");
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t knobs = data[0];
    std::vector<uint8_t> font(data + 1, data + size);
    const uint32_t length = uint32_t(font.size());

    // Each run has a pool of its own: its definitions and the reader's records end with it.
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "pool.fdb");
    FontPool* pool = FNT_PoolCreate(&spec);
    if (!pool) return 0;
    PoolLoad(pool);
    void* reader = pool->resources ? SetReader(pool->resources, kTruetype) : nullptr;
    const FontReaderOps* ops = TrueTypeReaderOps();
    if (!reader) {
        FNT_PoolDestroy(pool);
        return 0;
    }
    FontDescription d{};
    snprintf(d.faceName, sizeof d.faceName, "Fuzz Memory Face");
    d.kind = kTruetype;
    d.height = 1000;
    d.ascent = (knobs & kOddMetrics) ? 0 : 750;
    d.descent = (knobs & kOddMetrics) ? -32768 : -250;
    d.missingWidth = d.averageWidth = 500;
    d.flags = (uint32_t(knobs & 0xF) << 14) | (1u << 10) | (1u << 6);
    d.embedded = font.empty() ? nullptr : font.data();
    d.embeddedLength = length;
    ops->isEmpty(reader);
    if (StoreDescription(pool, &d) == 0) {
        ops->defineEmbedded(reader, &d);
        if (knobs & kDefineTwice) ops->defineEmbedded(reader, &d);   // the newest record is found
    }
    ops->isEmpty(reader);
    void* record = ops->findFont(reader, "fuzz memory FACE", 0);
    ops->findFont(reader, "No Such Face", 0);
    if (record) {
        ops->faceName(reader, record);
        ops->queryRow(reader, record);
        ops->enumMetrics(reader, record, [](void*, int32_t, const void*, int32_t) { return 0; }, nullptr);
        const std::vector<uint16_t> codes = Codes(font.data(), length, d.flags);
        static std::vector<int32_t> points(2 * kPointCapacity), counts(64);
        const GlyphMatrix matrices[] = {{65536, 0, 0, 65536}, {0, 65536, -65536, 0}, {65536, 20000, 0, 65536}};
        const double height = (knobs & kFlatHeight) ? 0.0 : 24.0;
        for (uint16_t code : codes) {
            // As FNT_GetGlyphOutline asks: no matrix, no height, no box.
            int32_t n = kPointCapacity, contours = 64, missing = 0;
            ops->glyphOutline(reader, record, nullptr, 0, 0, 0.0, code, 0, points.data(), &n, counts.data(),
                              &contours, &missing, -1);
            for (const GlyphMatrix& m : matrices) {
                n = kPointCapacity, contours = 64, missing = (knobs & kNoMissingBox) ? 0 : 1;
                ops->glyphOutline(reader, record, &m, 3, -2, height, code, 0, points.data(), &n, counts.data(),
                                  &contours, &missing, -1);
            }
        }
        Surface s;
        FontSpec fs{};
        fs.weight = 400;
        for (const GlyphMatrix& m : {matrices[0], matrices[2]}) {
            void* b = ops->bindDevice(reader, record, &fs, (knobs & kFlatHeight) ? 5.5 : 28.0, &m, &s.gui, nullptr);
            if (!b) continue;
            // Each draw flattens into buffers of its own: a few codes keep the run short.
            for (size_t i = 0; i < codes.size(); i += 2)
                ops->drawGlyph(reader, b, nullptr, &s.gui, 10, 36, 0, codes[i], 1, nullptr);
            ops->releaseDevice(reader, b, &s.gui);
        }
    }
    FNT_PoolDestroy(pool);
    return 0;
}
