// Shape programs run point by point, and shape font files made from LibreCAD's stroke fonts
// read back through the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/fnt_shape.h"
#include "fonts/readers/tests/fnt_reader_helpers.h"
#include "fonts/readers/tests/fnt_shape_fixtures.h"
#include "testsupport/temp_folders.h"

using namespace vx::fnt;
using namespace readertest;
using namespace shapetest;

namespace {

// Tests shape fonts at three levels: single programs run into a list of points, whole files turned
// into outlines and advances, and the reader's table of operations. The interpreter tests need no
// outside data, while the fixture builds its fonts from installed stroke fonts and is skipped
// without them. Programs are written with y up but points and outlines come back with y down, so
// expected values are negated. Runs append to the list they are given, so a list used again must
// be cleared first.
struct Point {
    bool pen;
    double x, y, bulge;
};

void Record(void* c, bool pen, double x, double y, double bulge) {
    static_cast<std::vector<Point>*>(c)->push_back({pen, x, y, bulge});
}

// Each call starts from a fresh state at scale 1. The file may stay null because the programs run
// this way refer to no other shape.
std::vector<Point> RunBytes(const Bytes& program, ShapeFile* main = nullptr) {
    std::vector<Point> out;
    ShapeRunState s;
    ShapeRunBytes(main, nullptr, 1.0, program.data(), int32_t(program.size()), false, &s, Record, &out);
    return out;
}

using FilePtr = std::unique_ptr<ShapeFile, void (*)(ShapeFile*)>;
// unique_ptr does not call its deleter on null, so the result of a failed open can be held and
// tested like any other.
FilePtr Hold(ShapeFile* f) { return FilePtr(f, ShapeFileRelease); }
FilePtr FromBytes(const Bytes& b, const char* name = "test.shx") {
    return Hold(ShapeFileFromBytes(b.data(), b.size(), name));
}

// In a vector byte the high digit is the length and the low digit the direction: 0x4C is 4 units
// in direction 12, straight down, giving y = 4. Code 12 takes x, y and bulge, so 3, 4, 0 ends at
// (3, -4). The skipped code 13 list is two such triples closed by 0, 0, and all of it must be
// passed over before 0x10 draws.
TEST(ShapeInterpreter, EdgeCases) {
    struct Case {
        const char* what;
        Bytes program;
        std::vector<Point> points;
    } const cases[] = {
        {"vector 0x10 one unit right", {0x10, 0}, {{true, 1, 0, 0}}},
        {"vector 0x4C four units down", {0x4C, 0}, {{true, 0, 4, 0}}},
        {"code 14 skips 8,2,3", {14, 8, 2, 3, 0x10, 0}, {{true, 1, 0, 0}}},
        {"code 14 skips a code 13 list", {14, 13, 1, 2, 3, 4, 5, 6, 0, 0, 0x10, 0}, {{true, 1, 0, 0}}},
        {"code 3 with 0 is ignored", {3, 0, 0x10, 0}, {{true, 1, 0, 0}}},
        {"bulge 0 is a straight move", {12, 3, 4, 0, 0}, {{true, 3, -4, 0}}},
        {"pop at depth 0 and end without 0", {6, 0x20}, {{true, 2, 0, 0}}},
        {"push and pop return pen up", {5, 0x10, 6, 0}, {{true, 1, 0, 0}, {false, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Point> got = RunBytes(c.program);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(got.size(), c.points.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].pen, c.points[i].pen) << c.what;
            EXPECT_NEAR(got[i].x, c.points[i].x, 1e-9) << c.what;
            EXPECT_NEAR(got[i].y, c.points[i].y, 1e-9) << c.what;
            EXPECT_NEAR(got[i].bulge, c.points[i].bulge, 1e-9) << c.what;
        }
    }
}

TEST(ShapeInterpreter, Arcs) {
    // A full circle of radius 10 from octant 0: 16 points, back at the start.
    std::vector<Point> circle = RunBytes({10, 10, 0x00, 0});
    // The starting point is not reported, so 16 points are 16 moves, two for each of the eight
    // octants. An octant count of 0 in the last byte means all eight.
    ASSERT_EQ(circle.size(), 16u);
    EXPECT_NEAR(circle.back().x, 0, 1e-9);
    EXPECT_NEAR(circle.back().y, 0, 1e-9);
    // Counter-clockwise from 0 degrees the pen rises first: y goes negative (down axis).
    EXPECT_LT(circle[3].y, 0);
    // Sign-and-magnitude and two's complement give one clockwise quarter.
    std::vector<Point> a = RunBytes({10, 10, 0xC2, 0}), b = RunBytes({10, 10, 0xBE, 0});
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-9);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-9);
    }
    // Start and end offsets inside one octant: one move.
    EXPECT_EQ(RunBytes({11, 20, 200, 0, 50, 0x01, 0}).size(), 1u);
    // A fractional arc over three octants with both offsets: to the boundary, steps, the end.
    std::vector<Point> f = RunBytes({11, 20, 200, 0, 50, 0x03, 0});
    // The partial first octant takes one move, the whole middle octant its usual two, and the
    // partial last octant one.
    EXPECT_EQ(f.size(), 1u + 2u + 1u);
}

TEST(ShapeInterpreter, SubshapesEndCleanly) {
    // Shape 65 draws one unit right; 66 refers to it with 7, 0, 65 in a unicode font and
    // goes on right after the three bytes.
    FilePtr uni = FromBytes(Unicode({Zero("uni", 10, 2), {65, "A", {0x10, 0}}, {66, "B", {2, 7, 0, 65, 0x10, 0}}}));
    ASSERT_TRUE(uni);
    std::vector<Point> got;
    ShapeRunState s;
    ASSERT_EQ(ShapeRun(uni.get(), nullptr, 1.0, 66, &s, Record, &got), 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].pen);   // code 7 puts the pen down
    // The referred shape draws to x = 1, and the 0x10 after the reference goes on from there to 2.
    EXPECT_NEAR(got[1].x, 2, 1e-9);

    // A shape that refers to itself stops at the nesting limit.
    FilePtr self = FromBytes(Compiled({Zero("self", 10, 2), {65, "A", {0x10, 7, 65, 0}}}, true));
    // Record only appends, so points of the previous run would be counted again without this.
    got.clear();
    ShapeRunState t;
    ASSERT_EQ(ShapeRun(self.get(), nullptr, 1.0, 65, &t, Record, &got), 0);
    // Each run draws one point before it refers to itself, so points count runs: the outer one
    // plus the permitted nested ones. Reaching the limit still returns 0.
    EXPECT_EQ(got.size(), size_t(kShapeNestingMax + 1));
    // One that refers to itself twice would run 2^16 times: the count of runs is cut too.
    FilePtr twice = FromBytes(Compiled({Zero("twice", 10, 2), {65, "A", {0x10, 7, 65, 7, 65, 0}}}, true));
    got.clear();
    ShapeRunState v;
    ASSERT_EQ(ShapeRun(twice.get(), nullptr, 1.0, 65, &v, Record, &got), 0);
    // Again one point per run, so this is the outer run plus the permitted total of subshape runs.
    EXPECT_EQ(got.size(), size_t(kShapeSubshapesMax + 1));

    // The extended reference over a shape 0 with zero height and width bytes scales nothing.
    FilePtr ext = FromBytes(Big({{0, "ext", {0, 0, 2, 0, 0}}, {0x41, "A", {0x10, 0}},
                                 {0x8140, "X", {7, 0, 0, 0x41, 1, 1, 10, 10, 0}}}));
    got.clear();
    ShapeRunState u;
    ASSERT_EQ(ShapeRun(ext.get(), nullptr, 1.0, 0x8140, &u, Record, &got), 0);
    ASSERT_EQ(got.size(), 2u);
    // Dividing by a height or width of zero would show up here as infinity or NaN.
    for (const Point& p : got) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // The reference's offset of 1 plus one drawn unit at its plain size gives 2.
    EXPECT_NEAR(got[1].x, 2, 1e-9);
}

TEST(ShapeInterpreter, BulgesBecomeQuadraticRecords) {
    FilePtr f = FromBytes(Compiled({Zero("b", 10, 2), {65, "A", {12, 20, 0, 127, 0}}, {66, "B", {12, 20, 0, 30, 0}},
                                    {67, "C", {12, 20, 0, 0, 0}}},
                                   false));
    ASSERT_TRUE(f);
    uint8_t out[4096];
    struct Want {
        uint32_t code;
        uint16_t kind, count;
    } const wants[] = {{65, 2, 5}, {66, 2, 2}, {67, 1, 1}};
    for (const Want& w : wants) {
        const int32_t n = ShapeOutline(f.get(), nullptr, 1.0, w.code, 0, out, sizeof out);
        // One contour with one curve takes a 16-byte header, 4 bytes for kind and count, and 8
        // bytes per point: bulge 127 gives 16 + 4 + 40 = 60, bulge 0 gives 28.
        ASSERT_EQ(n, 16 + 4 + 8 * w.count) << w.code;
        EXPECT_EQ(out[4], 25);   // an open contour
        EXPECT_EQ(out[16] | out[17] << 8, w.kind) << w.code;
        EXPECT_EQ(out[18] | out[19] << 8, w.count) << w.code;
    }
    // A half circle's last point is the end of the chord, its middle control off it.
    std::vector<Polyline> half = Strokes(out, ShapeOutline(f.get(), nullptr, 1.0, 65, 0, out, sizeof out));
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].back(), (Pt{20, 0}));
}

// ---- files made from stroke fonts ------------------------------------------------------

constexpr const char* kRomans = "/usr/share/librecad/fonts/romans.lff";
constexpr const char* kKochi = "/usr/share/librecad/fonts/kochigothic.lff";
// Multiplied in before rounding, so eighths of a font unit survive as whole numbers in the shape
// programs.
constexpr double kScale = 8;

// Holds the glyphs every file test starts from and a temporary folder for the fonts they write.
// SetUp runs anew for each test, so files put there by one test are not seen by the next.
class ShapeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, so the maps are never used
        // unfilled.
        if (access(kRomans, R_OK) != 0 || access(kKochi, R_OK) != 0) GTEST_SKIP() << "librecad-data is not installed";
        ASSERT_TRUE(folders_.Make("shapes"));
        latin_ = ReadLff(kRomans, kScale);
        // The first 40 glyphs above 0x20 that have strokes are renumbered 0x8141, 0x8142 and so on
        // up to 0x8168. The high byte 0x81 has to lie in the lead-byte range that Big writes.
        auto kanji = ReadLff(kKochi, kScale);
        // As double-byte codes of a big font.
        for (auto& [code, lines] : kanji)
            if (code > 0x20 && !lines.empty() && kanji_.size() < 40) kanji_[uint32_t(0x8141 + kanji_.size())] = lines;
        // Guards against a stroke font that was read but gave next to nothing, which would let the
        // comparisons pass without testing much.
        ASSERT_GT(latin_.size(), 50u);
        ASSERT_GE(kanji_.size(), 5u);
    }
    // Gives shape 0 and then the glyphs in rising code order, leaving out blank ones and codes
    // above 255. 176 is included only on request, so that a font without a degree sign can be
    // made.
    std::vector<Shape> Latin(uint8_t above, uint8_t below, bool degree = false) {
        std::vector<Shape> s{Zero("roman", above, below)};
        for (auto& [code, lines] : latin_) {
            if (code > 255 || lines.empty()) continue;
            if (code == 176 && !degree) continue;
            char name[16];
            // Other tests look shapes up by these names: code 0x41 is called L0041.
            snprintf(name, sizeof name, "L%04X", code);
            // Every glyph ends at x = 80, the advance that ExpectGlyphs asks for.
            s.push_back({code, name, Program(lines, 80)});
        }
        return s;
    }
    // The strokes the glyph must give: the polylines as the program moves along them (a
    // line that starts where the last ended goes on with it, moves of nothing vanish),
    // with y turned down.
    static std::vector<Polyline> Expected(const std::vector<Polyline>& lines) {
        std::vector<Polyline> out;
        // The pen starts at the origin, so a first line from (0,0) goes on from this point. Lines
        // (0,0)-(8,0) and (8,0)-(8,16) join into the single stroke (0,0), (8,0), (8,-16).
        Polyline cur{{0, 0}};
        Pt at{0, 0};
        auto finish = [&] {
            // A stroke that never left its start has one point and gives no contour.
            if (cur.size() > 1) out.push_back(cur);
        };
        for (const Polyline& p : lines) {
            if (!(p[0] == at)) {
                finish();
                cur = {p[0]};
                at = p[0];
            }
            for (size_t i = 1; i < p.size(); ++i)
                if (!(p[i] == at)) cur.push_back(p[i]), at = p[i];
        }
        finish();
        // Turned only at the end, so that the joins above compare points in the program's own
        // direction.
        for (Polyline& p : out)
            for (Pt& q : p) q.y = -q.y;
        return out;
    }
    void ExpectGlyphs(ShapeFile* f, const std::map<uint32_t, std::vector<Polyline>>& glyphs, const char* what) {
        std::vector<uint8_t> out(65536);
        // Counts glyphs really compared, so that a map of blank glyphs cannot pass.
        int32_t checked = 0;
        for (auto& [code, lines] : glyphs) {
            if (lines.empty()) continue;
            const int32_t n = ShapeOutline(f, nullptr, 1.0, code, 0, out.data(), int32_t(out.size()));
            // A failed assertion leaves only this helper; the calling test goes on with its next
            // file.
            ASSERT_GT(n, 0) << what << " " << code;
            EXPECT_EQ(Strokes(out.data(), n), Expected(lines)) << what << " " << code;
            // Starts at a value no glyph here has, so an advance that is never written fails the
            // check below.
            int32_t advance = -1;
            ASSERT_EQ(ShapeAdvance(f, nullptr, 1.0, code, &advance), 0);
            EXPECT_EQ(advance, 80);
            ++checked;
        }
        EXPECT_GT(checked, 4) << what;
    }
    // Files go into the fixture's own folder, the same one Open and the reader tests name in their
    // file specs, so a font must be put there before it is opened.
    std::string Put(const char* name, const Bytes& b) {
        std::string p = folders_.dir() + "/" + name;
        EXPECT_TRUE(Write(p, b));
        return p;
    }
    FilePtr Open(const char* name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name);
        return Hold(ShapeFileOpen(&spec));
    }
    vxtest::TempFolders folders_;
    std::map<uint32_t, std::vector<Polyline>> latin_, kanji_;
};

TEST_F(ShapeFiles, CompiledSourceBigAndUnicodeDrawTheStrokes) {
    // Must match what Latin writes by default: no code above 255 and no 176. Otherwise a glyph
    // would be expected that the file does not hold.
    std::map<uint32_t, std::vector<Polyline>> latin;
    for (auto& [code, lines] : latin_)
        if (code <= 255 && code != 176) latin[code] = lines;
    std::vector<Shape> kanji{Zero("kanji", 72, 8)};
    for (auto& [code, lines] : kanji_) kanji.push_back({code, "K", Program(lines, 80)});

    struct FileCase {
        const char* name;
        Bytes bytes;
        uint8_t kind;
        // Points at maps that outlive the table, so both the Latin files and the two double-byte
        // ones run through the same loop without copies.
        const std::map<uint32_t, std::vector<Polyline>>* glyphs;
    } const files[] = {
        {"crlf.shx", Compiled(Latin(72, 24), true), kShapeCompiled, &latin},
        {"lf.shx", Compiled(Latin(72, 24), false), kShapeCompiled, &latin},
        {"source.shp", Source(Latin(72, 24)), kShapeSource, &latin},
        {"big.shx", Big(kanji), kShapeCompiledBig, &kanji_},
        {"uni.shx", Unicode(kanji), kShapeCompiledUnicode, &kanji_},
    };
    for (const FileCase& c : files) {
        Put(c.name, c.bytes);
        FilePtr f = Open(c.name);
        ASSERT_TRUE(f) << c.name;
        // The three compiled layouts share one extension, so the kind has to come from more than
        // the name.
        EXPECT_EQ(f->kind, c.kind) << c.name;
        ExpectGlyphs(f.get(), *c.glyphs, c.name);
    }
    // The count sits at 28 behind the CR LF header and at 27 behind the LF one.
    Bytes crlf = Compiled(Latin(72, 24), true), lf = Compiled(Latin(72, 24), false);
    // The header is 21 characters plus CR, LF and 0x1A, 24 bytes in all, and two 16-bit numbers
    // follow before the count. With LF alone everything moves down by one.
    EXPECT_EQ(crlf[28] | crlf[29] << 8, int(Latin(72, 24).size()));
    EXPECT_EQ(lf[27] | lf[28] << 8, int(Latin(72, 24).size()));
}

TEST_F(ShapeFiles, DegreeFallsBackTo176ThenBuiltIn) {
    // Two buffers, so that the outline from the font with 176 and the one from the font without it
    // do not overwrite each other.
    std::vector<uint8_t> out(65536), other(65536);
    FilePtr with = FromBytes(Compiled(Latin(20, 6, true), true));
    FilePtr without = FromBytes(Compiled(Latin(20, 6, false), true));
    const int32_t n = ShapeOutline(with.get(), nullptr, 1.0, 256, 0, out.data(), 65536);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Strokes(out.data(), n), Expected(latin_.at(176)));
    // Without 176 the built-in program draws it; at above 20 it runs unscaled.
    const int32_t m = ShapeOutline(without.get(), nullptr, 1.0, 256, 0, other.data(), 65536);
    ASSERT_GT(m, 0);
    uint8_t builtIn[64];
    const int32_t b = ShapeBuiltInProgram(256, 20, builtIn, sizeof builtIn);
    ASSERT_GT(b, 0);
    // Copied and run before builtIn is filled again below, so this is the program for above 20.
    std::vector<Point> direct = RunBytes(Bytes(builtIn, builtIn + b));
    std::vector<Polyline> strokes = Strokes(other.data(), m);
    ASSERT_FALSE(strokes.empty());
    // Only the first x is compared, with its fraction cut off as Strokes does for positive values.
    EXPECT_EQ(strokes[0][0].x, int32_t(direct[0].x));
    // 176 itself reads the degree sign the other way round when only 256 exists.
    FilePtr only256 = FromBytes(Compiled({Zero("d", 20, 6), {256, "DEG", {0x10, 0}}}, true));
    EXPECT_GT(ShapeOutline(only256.get(), nullptr, 1.0, 176, 0, out.data(), 65536), 0);
    // Any other above value scales the built-in program: 4, A, 3, 20 in front.
    EXPECT_EQ(ShapeBuiltInProgram(256, 72, builtIn, sizeof builtIn), b + 4);
    EXPECT_EQ(builtIn[1], 72);
}

// ---- the reader ------------------------------------------------------------------------


TEST_F(ShapeFiles, ReaderFindsFilesCombinationsAndGlyphNames) {
    Put("txt.shx", Compiled(Latin(72, 24), true));
    std::vector<Shape> kanji{Zero("kanji", 0, 0)};
    for (auto& [code, lines] : kanji_) kanji.push_back({code, "K", Program(lines, 80)});
    // The same bytes go under two names, so any difference between their metrics below comes from
    // the file name alone.
    Put("bigfont.shx", Big(kanji));
    Put("gbcbig.shx", Big(kanji));
    const FontReaderOps* ops = ShapeReaderOps();
    std::unique_ptr<void, void (*)(void*)> reader(ops->create(nullptr), ops->destroy);
    for (const char* n : {"txt.shx", "bigfont.shx", "gbcbig.shx"}) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", n);
        ops->addFile(reader.get(), &spec);
    }
    // Lookup ignores case, and the next lookup shows that the extension may be left out too. Both
    // must lead to the same font pointer.
    void* txt = ops->findFont(reader.get(), "TXT.SHX", 0);
    ASSERT_NE(txt, nullptr);
    EXPECT_STREQ(ops->faceName(reader.get(), txt), "txt.SHP");
    EXPECT_EQ(ops->findFont(reader.get(), "txt", 0), txt);
    void* combo = ops->findFont(reader.get(), "TXT;BIGFONT", 0);
    ASSERT_NE(combo, nullptr);
    EXPECT_NE(combo, txt);
    // Asking again returns the font made the first time, so a combination keeps one pointer for
    // the life of the reader here.
    EXPECT_EQ(ops->findFont(reader.get(), "TXT;BIGFONT", 0), combo);
    // Both halves must exist; a known main font does not make up for a missing big font.
    EXPECT_EQ(ops->findFont(reader.get(), "txt;nothing", 0), nullptr);
    int32_t families = 0;
    // Runs after the combination was made, so a count of 3 shows that only the added files are
    // listed. The lambda captures nothing, as it must to become a plain function pointer, and
    // counts through its context.
    ops->enumFamilies(reader.get(), [](const void*, uint32_t kind, void* c) {
        EXPECT_EQ(kind, 0x60002u);
        ++*static_cast<int32_t*>(c);
        return 0;
    }, &families);
    EXPECT_EQ(families, 3);   // combinations are not listed

    int32_t code = 0;
    EXPECT_EQ(ops->findGlyph(reader.get(), txt, reinterpret_cast<const uint8_t*>("L0041"), &code), 0);
    EXPECT_EQ(code, 0x41);
    EXPECT_EQ(ops->findGlyph(reader.get(), txt, reinterpret_cast<const uint8_t*>("NoSuchShape"), &code), -1);
    // The combination finds the big font's names after the main font's.
    EXPECT_EQ(ops->findGlyph(reader.get(), combo, reinterpret_cast<const uint8_t*>("K"), &code), 0);
    // All the double-byte shapes are named K, so the test fixes only the lower bound and not which
    // of them is found.
    EXPECT_GE(code, 0x8141);

    // A "gbcbig." big font whose above is 0 reports above 8, below 0.
    std::map<int32_t, std::vector<uint8_t>> tags;
    ops->enumMetrics(reader.get(), ops->findFont(reader.get(), "gbcbig", 0), Collect, &tags);
    EXPECT_EQ(Value(tags[68]), 8);
    EXPECT_EQ(Value(tags[69]), 0);
    EXPECT_EQ(Value(tags[59]), 6);
    // Collect keeps the first value of each tag, so values of the previous font would hide the new
    // ones without clearing.
    tags.clear();
    ops->enumMetrics(reader.get(), ops->findFont(reader.get(), "bigfont", 0), Collect, &tags);
    EXPECT_EQ(Value(tags[68]), 0);
    tags.clear();
    ops->enumMetrics(reader.get(), txt, Collect, &tags);
    // The height is above plus below: 72 + 24 = 96.
    EXPECT_EQ(Value(tags[67]), 96);
    EXPECT_EQ(Value(tags[53]), 36);
    // Asked with count because indexing the map would add an empty entry for a tag that was never
    // given.
    ASSERT_EQ(tags.count(80), 1u);
}

TEST_F(ShapeFiles, EnumGlyphsGivesEveryDrawnCode) {
    Put("sym.shx", Compiled(Latin(72, 24), true));
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "sym.shx");
    struct Seen {
        int32_t count = 0, points = 0;
    } seen;
    // Works from the file spec alone, with no reader created first. The callback is handed one
    // glyph per call and returns 0 to go on, adding to seen through the context.
    ASSERT_EQ(ShapeReaderOps()->enumGlyphs(&spec, 0x41, 0x5A, 1000.0, [](void* c, int32_t, const void* g) {
        auto* s = static_cast<Seen*>(c);
        ++s->count;
        s->points += static_cast<const EnumGlyph*>(g)->pointCount;
        return 0;
    }, &seen), 0);
    // Both ends of the range are included: 0x5A - 0x41 + 1 = 26 capital letters.
    EXPECT_EQ(seen.count, 26);
    EXPECT_GT(seen.points, 26 * 2);
}

} // namespace
