// ME10 and Cadra stroke-font files made by the tests, read through their readers: the
// text format, names and code pages of ME10; the three Cadra kinds, its splines against
// scipy's CubicSpline, widths and the Kanji rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/readers/fnt_cadra.h"
#include "fonts/readers/fnt_me10.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/tests/fnt_reader_helpers.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "testsupport/temp_folders.h"

using namespace vx::fnt;
using namespace readertest;

namespace {

using Bytes = std::vector<uint8_t>;
using Point = std::pair<int32_t, int32_t>;
using Stroke = std::vector<Point>;

// Two bytes, low byte first, make width i, so v must hold at least 2 * i + 2 bytes. For example
// 0x7C, 0x15 gives 0x157C = 5500.
int16_t WidthAt(const std::vector<uint8_t>& v, int32_t i) { return int16_t(v[size_t(2 * i)] | v[size_t(2 * i + 1)] << 8); }

// A test calls Use once with the reader it exercises, before Metrics, Strokes or Sniff. A second
// call would overwrite reader_ without destroying the first reader.
class StrokeFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folders_.Make("strokefiles")); }
    void TearDown() override {
        // reader_ is still null when a test never calls Use, as in the spline comparison, or when
        // SetUp fails, since TearDown runs then too.
        if (reader_) ops_->destroy(reader_);
    }
    void Use(const FontReaderOps* ops) {
        ops_ = ops;
        reader_ = ops_->create(nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    FLR_FileSpec Put(const std::string& name, const Bytes& b) {
        FILE* f = fopen((folders_.dir() + "/" + name).c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // The comma keeps fclose under the same if, so a failed open is reported above and the
        // spec is still returned.
        if (f) fwrite(b.data(), 1, b.size(), f), fclose(f);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        return spec;
    }
    // Chars above 0x7F keep their bit pattern on the way to uint8_t, so the two-byte code
    // '\x88\x9f' reaches the file unchanged.
    FLR_FileSpec PutText(const std::string& name, const std::string& t) { return Put(name, Bytes(t.begin(), t.end())); }
    int32_t Sniff(const FLR_FileSpec& s) { return SniffFile(ops_, s); }
    Tags Metrics(void* font) {
        Tags t;
        EXPECT_EQ(ops_->enumMetrics(reader_, font, Collect, &t), 0);
        return t;
    }
    // Strokes in the outline's units divided by unit (the fine flattening keeps 12 fraction bits).
    std::vector<Stroke> Strokes(void* font, uint16_t code, int32_t* rc = nullptr, int32_t missing = 0,
                                int32_t unit = 4096) {
        std::vector<int32_t> xy(2 * 16384), counts(64);
        // These go in as the capacity of the buffers, and contours comes back as the number of
        // strokes. The xy buffer holds two values per point, hence its double size.
        int32_t points = 16384, contours = 64;
        const int32_t r = ops_->glyphOutline(reader_, font, nullptr, 0, 0, 0.0, code, 0, xy.data(), &points,
                                             counts.data(), &contours, &missing, -1);
        if (rc) *rc = r;
        std::vector<Stroke> out;
        // A failed call and a glyph without strokes both give an empty list; callers that must
        // tell them apart pass rc.
        if (r != 0) return out;
        // The points of all strokes lie end to end in xy, so this index runs on across contours
        // and is not reset for each one.
        int32_t at = 0;
        for (int32_t c = 0; c < contours; ++c) {
            Stroke s;
            for (int32_t k = 0; k < counts[size_t(c)]; ++k, ++at)
                s.push_back({xy[size_t(2 * at)] / unit, xy[size_t(2 * at + 1)] / unit});
            out.push_back(s);
        }
        return out;
    }
    vxtest::TempFolders folders_;
    const FontReaderOps* ops_ = nullptr;
    void* reader_ = nullptr;
};

// ---- ME10 ----

TEST_F(StrokeFiles, Me10TextFormat) {
    Use(Me10ReaderOps());
    // Line 2 must hold CHAR_LAYOUT.
    const std::string pad(120, ' ');
    EXPECT_EQ(Sniff(PutText("nolayout.fnt", "DEFINE_FONT 'X' 2 20 24\nSOMETHING ELSE\n'A' 0,0 1,1 5\n" + pad)), 0);
    // The first number of the header is the D of the y rule: with D = 4, the point 20,20 becomes
    // (20, -16). Glyph lines name their code in quotes or as a decimal number in parentheses,
    // BREAK ends a stroke, and the last number is the width. Braces carry a glyph on to the next
    // line.
    const std::string text =
        "DEFINE_FONT 'Simplex.fnt' 4 20 24\n"
        "CHAR_LAYOUT\n"
        "'A' 0,0 10,20 20,0 BREAK 5,10 15,10 22\n"
        "\"B\" 0,0 {\n"
        "  0,20 } 18\n"
        "(    67) 1,1 2,2 30\n"
        "'O' 0,0 0,20 20,20 20,0 0,0 BREAK 21\n"
        "'\x88\x9f' 0,0 5,5 40\n"
        "'A' 0,0 20,20 23\n" + pad;
    const FLR_FileSpec spec = PutText("simplex.fnt", text);
    EXPECT_EQ(Sniff(spec), 1);
    ops_->addFile(reader_, &spec);
    void* f = ops_->findFont(reader_, "Simplex.fnt", 0);
    ASSERT_NE(f, nullptr);
    // Lookup ignores case and accepts the name with or without ".fnt", giving the same font
    // pointer each time.
    for (const char* name : {"simplex.FNT", "SIMPLEX", "simplex"}) EXPECT_EQ(ops_->findFont(reader_, name, 0), f) << name;
    // Part of a name is no match, neither a cut extension nor the extension alone.
    for (const char* name : {"Simplex.f", "Simple", "fnt"}) EXPECT_EQ(ops_->findFont(reader_, name, 0), nullptr) << name;
    // Points are (x, D - y); a code defined twice keeps its last definition.
    EXPECT_EQ(Strokes(f, 'A'), (std::vector<Stroke>{{{0, 4}, {20, -16}}}));
    EXPECT_EQ(Strokes(f, 'B'), (std::vector<Stroke>{{{0, 4}, {0, -16}}}));
    // The decimal 67 in parentheses is 'C'; with D = 4 its points 1,1 and 2,2 become (1, 3) and
    // (2, 2).
    EXPECT_EQ(Strokes(f, 'C'), (std::vector<Stroke>{{{1, 3}, {2, 2}}}));
    EXPECT_EQ(Strokes(f, 0x889F), (std::vector<Stroke>{{{0, 4}, {5, -1}}}));
    EXPECT_TRUE(Me10IsOutlineFont(f));
    // A code the font lacks: -1 even when the missing box is asked for.
    int32_t rc = 0;
    Strokes(f, 'Z', &rc, 1);
    EXPECT_EQ(rc, -1);
    Tags t = Metrics(f);
    EXPECT_EQ(Value(t[59]), 3);
    EXPECT_EQ(Value(t[53]), 128);   // a page from 0x8000
    EXPECT_EQ(Value(t[67]), 24);
    EXPECT_EQ(Value(t[68]), 20);
    EXPECT_EQ(Value(t[69]), 4);
    EXPECT_EQ(Value(t[70]), 5);
    EXPECT_EQ(Value(t[75]), 24);
    // Pages in list order: the 0x8800 page was made after the first, so it comes first.
    EXPECT_EQ(Value(t[78]), 0x8800 - 65536);
    std::vector<int16_t> widths;
    // Each page sends its own tag 80 block of 512 bytes, which is 256 widths of 16 bits. Appending
    // them in order of arrival puts code 0x88xx at index xx and code c below 256 at 256 + c.
    ops_->enumMetrics(reader_, f, [](void* c, int32_t tag, const void* data, int32_t length) {
        if (tag == 80 && length == 512) {
            auto* v = static_cast<std::vector<int16_t>*>(c);
            const auto* p = static_cast<const int16_t*>(data);
            v->insert(v->end(), p, p + 256);
        }
        return 0;
    }, &widths);
    ASSERT_EQ(widths.size(), 512u);
    EXPECT_EQ(widths[0x9F], 40);
    // 23 comes from the second 'A' line; the first one, with width 22, is replaced along with its
    // strokes.
    EXPECT_EQ(widths[256 + 'A'], 23);
    EXPECT_EQ(widths[256 + 'B'], 18);
    EXPECT_EQ(widths[256 + 'C'], 30);
    // No line defines 'Z', so it reports 24, the same value as tag 75.
    EXPECT_EQ(widths[256 + 'Z'], 24);

    // An O of one closed stroke without BREAK is not an outline font.
    const FLR_FileSpec plain = PutText("plain.fnt", "DEFINE_FONT 'Plain' 0 20 24\nCHAR_LAYOUT\n'O' 0,0 0,20 20,20 0,0 21\n" + pad);
    ops_->addFile(reader_, &plain);
    void* p = ops_->findFont(reader_, "PLAIN", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(Me10IsOutlineFont(p));
    std::vector<int32_t> codes;
    // enumGlyphs takes the file spec, not the reader or a font found in it.
    EXPECT_EQ(ops_->enumGlyphs(&spec, 0, 0xFFFF, 1.0, [](void* c, int32_t code, const void*) {
        static_cast<std::vector<int32_t>*>(c)->push_back(code);
        return 0;
    }, &codes), 0);
    // Codes follow the page order, not numeric order, and 'A' appears once although two lines
    // define it.
    EXPECT_EQ(codes, (std::vector<int32_t>{0x889F, 'A', 'B', 'C', 'O'}));
}

// ---- Cadra ----

void Put32(Bytes& b, size_t at, uint32_t v) {
    // The value is stored high byte first. The buffer grows when needed but never shrinks, so
    // entries can be patched into a table that already exists.
    if (b.size() < at + 4) b.resize(at + 4);
    b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
}
// Keeps the upper half of a 32-bit float: sign, exponent and the top 7 fraction bits. 0.5 is
// 0x3F000000 and gives 0x3F00. The coordinates used here are exact in that form; a value needing
// more fraction bits would be cut.
uint16_t High(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return uint16_t(bits >> 16);
}
// xy is a flat list of x, y pairs. The tests use kind 7 for curves and kinds 8 and 9 for
// polylines.
struct CadraStroke {
    uint8_t kind;
    std::vector<float> xy;
};
// Builds a glyph record: a two-byte stroke count, then for each stroke its kind, a count byte and
// two bytes per value, high byte first.
Bytes Glyph(const std::vector<CadraStroke>& strokes) {
    Bytes g = {uint8_t(strokes.size() >> 8), uint8_t(strokes.size())};
    for (const CadraStroke& s : strokes) {
        g.push_back(s.kind);
        // The count of values, not points, sits in the upper four bits, so a stroke can hold at
        // most 15. Four values give 0x40, the 14 of a three-knot curve 0xE0; 16 would wrap to 0.
        g.push_back(uint8_t(s.xy.size() << 4));
        for (float v : s.xy) g.push_back(uint8_t(High(v) >> 8)), g.push_back(uint8_t(High(v)));
    }
    return g;
}
// A kind-1 file: 256 entries at 0, data at entry + 1024.
Bytes KindOne(const std::map<int32_t, Bytes>& glyphs) {
    // The 16 spare bytes make the first entry 16 rather than 0. Entry 0 has to stay distinct,
    // because a code without an entry gets another width than a glyph with no strokes.
    Bytes b(1024 + 16, 0);
    for (const auto& [code, g] : glyphs) {
        // Taken before the glyph is appended, while the buffer's end is still where the glyph will
        // start.
        const uint32_t entry = uint32_t(b.size() - 1024);
        Put32(b, size_t(code) * 4, entry);
        b.insert(b.end(), g.begin(), g.end());
    }
    return b;
}

TEST_F(StrokeFiles, CadraCurvesEqualScipy) {
    if (system("/usr/bin/python3 -c 'import scipy' 2>/dev/null") != 0) GTEST_SKIP() << "python3-scipy is missing";
    const std::string peer = std::string(VX_CORE_SOURCE_DIR) + "/fonts/readers/tests/peers/cadra_spline.py";
    const std::vector<std::vector<double>> curves = {
        {0, 0, 0.25, 0.5, 0.75, 0.5, 1, 0},                                    // two knots, clamped
        {0, 0, 0, 0, 1, 1, 1, 1},                                              // both tangents 0: natural
        {0, 0, 0.125, 0.5, 0.375, 0.75, 0.5, 0.75, 0.625, 0.75, 0.875, 0.5, 1, 0},   // three knots
    };
    for (const std::vector<double>& c : curves) {
        std::string cmd = "/usr/bin/python3 '" + peer + "'";
        // std::to_string writes six decimals, which is exact for these coordinates; finer ones
        // would reach the peer script rounded.
        for (double v : c) cmd += " " + std::to_string(v);
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::vector<double> want;
        double x, y;
        while (fscanf(p, "%lf %lf", &x, &y) == 2) want.push_back(x), want.push_back(y);
        pclose(p);
        const std::vector<double> got = CadraCurvePoints(c);
        // This also catches a peer script that printed nothing, since popen succeeds once the
        // shell starts, and it keeps want[i] below in range.
        ASSERT_EQ(got.size(), want.size());
        // Knots are every third point, so 8 values are 4 points and (4 + 2) / 3 = 2 knots. Each
        // span between knots gives 21 points, or 42 values; 14 values make 3 knots and 84.
        EXPECT_EQ(got.size(), (c.size() / 2 + 2) / 3 == 2 ? 42u : 84u);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
}

TEST_F(StrokeFiles, CadraGlyphsWidthsAndKinds) {
    Use(CadraReaderOps());
    const std::vector<float> two = {0, 0, 0.25f, 0.5f, 0.75f, 0.5f, 1, 0};
    const std::vector<float> three = {0, 0, 0.125f, 0.5f, 0.375f, 0.75f, 0.5f, 0.75f, 0.625f, 0.75f, 0.875f, 0.5f, 1, 0};
    const Bytes file = KindOne({
        {65, Glyph({{8, {0, 0, 0.5f, 1}}, {9, {-2, 0, 2, 0}}})},
        {66, Glyph({{7, two}})},
        {67, Glyph({{7, three}})},
        {32, Glyph({})},
        {68, Glyph({})},
    });
    const FLR_FileSpec spec = Put("roman.fnt", file);
    EXPECT_EQ(Sniff(spec), 1);
    ops_->addFile(reader_, &spec);
    // The font's name is the file name followed by " - Cadra", matched without regard to case.
    void* f = ops_->findFont(reader_, "ROMAN.FNT - cadra", 0);
    ASSERT_NE(f, nullptr);
    // Polylines: value x 10,000, y turned.
    EXPECT_EQ(Strokes(f, 65), (std::vector<Stroke>{{{0, 0}, {5000, -10000}}, {{-20000, 0}, {20000, 0}}}));
    // A two-knot curve gives 21 points, a three-knot curve all its 42.
    const std::vector<Stroke> b = Strokes(f, 66), c = Strokes(f, 67);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(b[0].size(), 21u);
    EXPECT_EQ(c[0].size(), 42u);
    std::vector<double> xy(two.begin(), two.end());
    // y is turned before the curve is computed, and scaling and truncation come after, because the
    // comparison below is exact.
    for (size_t k = 1; k < xy.size(); k += 2) xy[k] = -xy[k];
    const std::vector<double> p = CadraCurvePoints(xy);
    for (size_t k = 0; k < 21; ++k)
        EXPECT_EQ(b[0][k], (Point{int32_t(std::trunc(p[2 * k] * 10000)), int32_t(std::trunc(p[2 * k + 1] * 10000))}));
    // No strokes: width 4280, empty; code 32 shows no box, 68 the missing box.
    int32_t rc = 0;
    EXPECT_TRUE(Strokes(f, 32, &rc, 1).empty());
    EXPECT_EQ(rc, -1);
    EXPECT_FALSE(Strokes(f, 68, &rc, 1).empty());
    Tags t = Metrics(f);
    ASSERT_EQ(t[80].size(), 512u);
    EXPECT_EQ(WidthAt(t[80], 65), 5500);   // 0 to 5,000 of the kind-8 stroke x 1.1; kind 9 skipped
    // The curve runs from x = 0 to 1, so 10,000 x 1.1 = 11,000.
    EXPECT_EQ(WidthAt(t[80], 66), 11000);
    EXPECT_EQ(WidthAt(t[80], 32), 4280);
    // Code 70 has a zero table entry, unlike code 32, whose entry leads to a glyph with no
    // strokes.
    EXPECT_EQ(WidthAt(t[80], 70), 1540);
    EXPECT_EQ(Value(t[75]), 1540);
    EXPECT_EQ(Value(t[67]), 2160);
    EXPECT_EQ(Value(t[70]), 540);
    EXPECT_EQ(Value(t[53]), 0);

    // Kind 3: JIS row 1 cell 1 is Shift-JIS 0x8140.
    EXPECT_EQ(CadraShiftJis(0x21, 0x21), 0x8140);
    // One lead byte serves two JIS rows. Row 0x30 is the second of its pair, so its trail bytes
    // start at 0x9F instead of 0x40.
    EXPECT_EQ(CadraShiftJis(0x30, 0x21), 0x889F);
    // The trail byte would be 0x7F, which Shift-JIS leaves out, so it moves up to 0x80.
    EXPECT_EQ(CadraShiftJis(0x21, 0x60), 0x8180);
    // Lead bytes jump from 0x9F to 0xE0, which is where row 0x5F begins.
    EXPECT_EQ(CadraShiftJis(0x5F, 0x21), 0xE040);
    // Row 32 passes the second value through as a single-byte code; a cell below 0x21 in a real
    // row, as on the next line, gives 0.
    EXPECT_EQ(CadraShiftJis(32, 65), 65);
    EXPECT_EQ(CadraShiftJis(33, 20), 0);
    // A 512-byte header is followed by 96 x 96 entries of 4 bytes, 36,864 in all.
    Bytes kanji(512 + 36864, 0);
    memcpy(kanji.data(), "KF000", 5);
    const Bytes g = Glyph({{8, {0, 0, 0.5f, 0.5f}}});
    // Rows and cells count from 0x20, so 0x21, 0x21 is entry 1 * 96 + 1 = 97, at byte 512 + 388 =
    // 900. Its value is relative to the end of the header.
    Put32(kanji, 512 + size_t(1 * 96 + 1) * 4, uint32_t(kanji.size() - 512));
    kanji.insert(kanji.end(), g.begin(), g.end());
    const FLR_FileSpec k = Put("kanji.fnt", kanji);
    EXPECT_EQ(Sniff(k), 1);
    ops_->addFile(reader_, &k);
    void* kf = ops_->findFont(reader_, "kanji.fnt - Cadra", 0);
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(Strokes(kf, 0x8140), (std::vector<Stroke>{{{0, 0}, {5000, -5000}}}));
    EXPECT_EQ(Value(Metrics(kf)[53]), 128);
    // Kind 2: byte 7 is 1, the table at 8, data at entry + 1288.
    Bytes two2(1300, 0);
    two2[7] = 1;
    const Bytes g2 = Glyph({{8, {0, 0, 1, 0}}});
    // The entry for code 65 is at byte 268 and holds 1300 - 1288 = 12.
    Put32(two2, 8 + 65 * 4, uint32_t(two2.size() - 1288));
    two2.insert(two2.end(), g2.begin(), g2.end());
    const FLR_FileSpec s2 = Put("two.fnt", two2);
    EXPECT_EQ(Sniff(s2), 1);
    ops_->addFile(reader_, &s2);
    void* f2 = ops_->findFont(reader_, "two.fnt - Cadra", 0);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(Strokes(f2, 65), (std::vector<Stroke>{{{0, 0}, {10000, 0}}}));
    // Truncated files read what is there.
    Bytes cut(file.begin(), file.begin() + long(file.size() - 3));
    const FLR_FileSpec s3 = Put("cut.fnt", cut);
    ops_->addFile(reader_, &s3);
    void* f3 = ops_->findFont(reader_, "cut.fnt - Cadra", 0);
    ASSERT_NE(f3, nullptr);
    // Glyphs are laid out in code order, so the three missing bytes are all of glyph 68 and the
    // last byte of 67. No result is compared; the call only has to return.
    Strokes(f3, 67);
    // The range runs past the 256 table entries on purpose, and the call must still succeed.
    EXPECT_EQ(ops_->enumGlyphs(&spec, 0, 300, 1.0, [](void*, int32_t, const void*) { return 0; }, nullptr), 0);
}

} // namespace
