// Texts from outside measured and laid out by a font object: decoding of every character
// set, widths, word pieces and glyph placement must stay inside the text.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../fonts/fnt_internal.h"
#include "../fonts/fnt_text.h"
#include "vx/msg.h"
#include "temp_dir.h"

using namespace vx::fnt;

namespace {

struct Tag {
    int32_t tag;
    std::vector<uint8_t> data;
};
Tag N(int32_t t) { return {t, {}}; }
Tag B(int32_t t, uint8_t v) { return {t, {v}}; }
Tag S(int32_t t, int16_t v) { return {t, {uint8_t(v), uint8_t(uint16_t(v) >> 8)}}; }
Tag W(int32_t t, int n, int16_t base) {
    Tag r{t, {}};
    for (int i = 0; i < n; ++i) {
        const int16_t v = int16_t(base + i % 7);
        r.data.push_back(uint8_t(v)), r.data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return r;
}

int32_t Feed(void* record, MetricsProc proc, void* context) {
    for (const Tag& t : *static_cast<std::vector<Tag>*>(record))
        proc(context, t.tag, t.data.empty() ? nullptr : t.data.data(), int32_t(t.data.size()));
    return 0;
}

// A font of one size: single bytes, then a block of two-byte codes.
std::vector<Tag> Stream(uint8_t kind, uint8_t charset) {
    return {N(10), B(59, kind), B(53, charset), S(74, 0x22), N(65), S(67, 1000), S(68, 800), S(69, 200), S(70, 0),
            S(71, 0), S(73, 500), S(75, 500), N(76), S(78, 0), S(79, 255), W(80, 256, 300), N(76),
            S(78, int16_t(0x8140)), S(79, int16_t(0x81FF)), W(80, 0x81FF - 0x8140 + 1, 900), N(66), N(11)};
}

struct World {
    FontPool* pool = nullptr;
    int32_t plain = -1, kind9 = -1, pair = -1;
    World() {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        std::string dir = vxtest::MakeProcessTempDir("fuzzfnttext");
        FLR_FileSpec db{};
        FLR_SplitPath((dir + "/fonts.fdb").c_str(), db.folder, db.name);
        pool = FNT_PoolCreate(&db);
        FontNameTable* names = PoolNames(pool);
        std::vector<Tag> s = Stream(11, 0), k = Stream(9, 128), p = Stream(6, 36);
        if (AddName(names, "Fuzz Plain", &plain) == 0) BuildInfoRow(pool, &s, Feed, plain);
        if (AddName(names, "Fuzz Nine", &kind9) == 0) BuildInfoRow(pool, &k, Feed, kind9);
        if (AddName(names, "romans;bigfont", &pair) == 0) BuildInfoRow(pool, &p, Feed, pair);
    }
};

int32_t Count(void* c, int32_t, int32_t, const GlyphBox*) {
    ++*static_cast<int32_t*>(c);
    return 0;
}
int32_t Line(void* c, int32_t, double, double, double, double, double, int32_t, const char*, int32_t) {
    ++*static_cast<int32_t*>(c);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (!world.pool || size < 3) return 0;
    static const uint8_t kSets[] = {0, 36, 37, 39, 40, 128, 136, 31, 129, 1};
    const uint8_t set = kSets[data[0] % sizeof kSets];
    const uint8_t options = data[1];
    const int16_t capacity = int16_t(data[2] % 40);
    // The text in a block of its own size (and the terminator that a length of 0 asks the
    // rectangle for), so a read past it is caught.
    const size_t n = size - 3;
    std::unique_ptr<char[]> text(new char[n + 1]);
    memcpy(text.get(), data + 3, n);
    text[n] = 0;
    const int32_t length = int32_t(n);

    uint16_t code = 0;
    for (int32_t at = 0; at < length;) {
        const int32_t k = FNT_GetCharNumBytes(text.get() + at, length - at, set, &code);
        if (k <= 0 || k > length - at) abort();
        at += k;
    }
    FontObject f{};
    f.pool = world.pool;
    const int32_t rows[3] = {world.plain, world.kind9, world.pair};
    f.row = int16_t(rows[(options >> 6) % 3]);
    f.spec.height = 240.0f + float(options & 7) * 100;
    f.spec.widthFactor = 1.0f;
    f.spec.charset = set;
    f.spec.flags = (options & 8) ? 0xC : 0;
    f.spec.hAlign = int16_t((options & 16) ? 2 : 6);
    f.spec.vAlign = int16_t((options & 32) ? 6 : 0);
    f.spec.escapement = f.spec.orientation = (options & 1) ? 900.0f : 0.0f;
    f.ascent = 180, f.descent = 60, f.gap = 1;
    float total = 0, width = 0;
    std::vector<float> widths(n ? n : 1);
    FNT_FontGetStringWidth(&f, text.get(), length, 1, &width);
    FNT_FontGetStringWids(&f, text.get(), length, 1, &total, widths.data());
    std::vector<float> pieces(size_t(capacity) + 1);
    std::vector<int16_t> starts(size_t(capacity) + 1);
    int16_t count = 0;
    FNT_FontGetStringWordWids(&f, text.get(), length, 1, &total, pieces.data(), starts.data(), &count, capacity);
    int32_t glyphs = 0, lines = 0;
    FNT_FontEnumStringGlyphs(&f, 300, 1000, 1000, text.get(), length, 1, Count, &glyphs);
    FNT_FontCalcStringInfo(&f, 300, 1000, 1000, text.get(), length, 1, Line, &lines);
    MPL_Point at{0, 0};
    MPL_Rect mer{};
    FNT_FontCalcStringMer(&f, 96, &at, text.get(), length, 1, &mer);
    float chars[64];
    FNT_FontGetCharWids(&f, uint16_t(options), uint16_t(options + 63), chars);
    return 0;
}
