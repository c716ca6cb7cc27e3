// DGN font resource files made by the tests, read through the reader: sizes and divisors,
// the glyphs the reader adds, the default glyph and the default remap table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/readers/fnt_dgn_resources.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/tests/fnt_dgn_fixtures.h"
#include "fonts/readers/tests/fnt_reader_helpers.h"
#include "fonts/readers/tests/fnt_shape_fixtures.h"
#include "vx/later.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"

using namespace vx::fnt;
using namespace readertest;
using namespace dgntest;

namespace {

// Tests depend on these glyphs and their order: 65 has two strokes, 66 is one vertical line from 0
// to 1000, and 32, at index 2, has a width but no strokes. There is no glyph 95, which leaves that
// code for the reader to add.
Font Simple(const std::string& name, int32_t number, uint16_t height) {
    Font f;
    f.name = name;
    f.number = number;
    f.height = height;
    f.charWidth = 800;
    f.defaultCode = 65;
    f.glyphs = {{65, 700, {{{0, 0}, {350, 1000}, {700, 0}}, {{100, 400}, {600, 400}}}},
                {66, 600, {{{0, 0}, {0, 1000}}}},
                {32, 500, {}}};
    return f;
}

// Gives each test its own reader and its own folder for files. The reader is reached only through
// the ops table, so create and destroy have to pair up around the test body.
class DgnFonts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("dgnfonts"));
        ops_ = DgnReaderOps();
        reader_ = ops_->create(nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when there may be no reader to
        // destroy.
        if (reader_) ops_->destroy(reader_);
    }
    // Only writes the file and describes it; the reader learns of it through Add. Tests that call
    // sniff or enumGlyphs use the returned spec directly. The check is an EXPECT because ASSERT
    // needs a function returning void.
    FLR_FileSpec Put(const char* name, const Bytes& b) {
        EXPECT_TRUE(shapetest::Write(folders_.dir() + "/" + name, b));
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name);
        return spec;
    }
    void Add(const char* name, const Bytes& b) {
        FLR_FileSpec s = Put(name, b);
        // The spec is a local, so its address is good for this call only.
        ops_->addFile(reader_, &s);
    }
    // Collects the metrics of a face as raw bytes by tag number. A missing face fails the test and
    // gives an empty map, since EXPECT does not stop the function.
    std::map<int32_t, std::vector<uint8_t>> Tags(const char* face) {
        std::map<int32_t, std::vector<uint8_t>> tags;
        void* f = ops_->findFont(reader_, face, 0);
        EXPECT_NE(f, nullptr) << face;
        if (f) ops_->enumMetrics(reader_, f, Collect, &tags);
        return tags;
    }
    // The strokes of a code, in file units after the divisor, y down (the fine flattening
    // keeps 12 fraction bits).
    std::vector<shapetest::Polyline> Strokes(const char* face, uint16_t code, int32_t* rc = nullptr) {
        void* f = ops_->findFont(reader_, face, 0);
        std::vector<int32_t> xy(2 * 16384), counts(64);
        // contours goes in as the room in counts and comes back as the number of contours used.
        int32_t points = 0, contours = 64, missing = 1;
        const int32_t r = ops_->glyphOutline(reader_, f, nullptr, 0, 0, 0.0, code, 0, xy.data(), &points,
                                             counts.data(), &contours, &missing, -1);
        if (rc) *rc = r;
        std::vector<shapetest::Polyline> out;
        // A code without an outline gives an empty list; a caller that needs to tell why passes
        // rc.
        if (r != 0) return out;
        // The points of all contours lie one after another in xy, so the index runs on from one
        // contour to the next.
        int32_t at = 0;
        for (int32_t c = 0; c < contours; ++c) {
            shapetest::Polyline p;
            for (int32_t k = 0; k < counts[size_t(c)]; ++k, ++at)
                p.push_back({xy[size_t(2 * at)] / 4096, xy[size_t(2 * at + 1)] / 4096});
            out.push_back(p);
        }
        return out;
    }
    vxtest::TempFolders folders_;
    const FontReaderOps* ops_ = nullptr;
    void* reader_ = nullptr;
};

// A file can be recognised by its header and still hold no fonts: the ftNM item is in the file,
// but the directory's type count is 0.
TEST_F(DgnFonts, AnEmptyDirectoryIsSniffedAndAddsNothing) {
    Container c;
    c.Add(DgnResourceType("ftNM"), 1, Bytes(8, 0));
    FLR_FileSpec s = Put("empty.rsc", c.Build(true));
    char full[600];
    snprintf(full, sizeof full, "%s/%s", s.folder, s.name);
    FILE* f = fopen(full, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ops_->sniff(f, "", 96), 1);
    fclose(f);
    ops_->addFile(reader_, &s);
    EXPECT_EQ(ops_->isEmpty(reader_), 1);
}

// Checks four heights that take different paths to a size, then the vertical offset that goes with
// two of them. The expected sizes are those after the divisor.
TEST_F(DgnFonts, SizesAndDivisors) {
    Font ming = Simple("Ming", 3, 500);
    Font tall = Simple("Tall", 4, 40000);
    Font f101 = Simple("Engineering", 101, 3000);
    Font small = Simple("Small", 5, 100);
    // The stored height of 100 would give 100; the second height gives the 200 expected below.
    small.secondHeight = 200;   // a height below 255 takes the second height
    Add("fonts.rsc", FontFile({ming, tall, f101, small}));
    struct Case {
        const char* face;
        int16_t size;
    } const cases[] = {
        {"DGN Ming", 1072},          // 10727 / 10
        {"DGN Tall", 1000},          // 40000 >> 2 = 10000, divisor 10
        {"DGN Engineering", 600},    // 6000 / 10
        {"DGN Small", 200},          // 200, divisor 1
    };
    for (const Case& c : cases) {
        auto tags = Tags(c.face);
        EXPECT_EQ(Value(tags[68]), c.size) << c.face;
        EXPECT_EQ(Value(tags[59]), 5) << c.face;
    }
    // Tall: divisor 10, y offset half the raw height (5000) before the divisor.
    std::vector<shapetest::Polyline> b = Strokes("DGN Tall", 66);
    ASSERT_EQ(b.size(), 1u);
    // Glyph 66 runs from y 0 to 1000. With the offset, (0 + 5000) / 10 = 500 and (1000 + 5000) /
    // 10 = 600, negative because y points down.
    EXPECT_EQ(b[0][0], (shapetest::Pt{0, -500}));
    EXPECT_EQ(b[0][1], (shapetest::Pt{0, -600}));
    // Font 101: a quarter of its raw height as y offset: (0 + 750) / 10.
    std::vector<shapetest::Polyline> e = Strokes("DGN Engineering", 66);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0][0], (shapetest::Pt{0, -75}));
}

TEST_F(DgnFonts, AddedCodesAndTheDefaultGlyph) {
    Font f = Simple("Plain", 7, 100);   // divisor 1, no code 95
    // Index 2 is code 32 in Simple's list, so this line depends on the order there.
    f.glyphs.erase(f.glyphs.begin() + 2);   // and no code 32
    Add("plain.rsc", FontFile({f}));
    // Code 95: one line on the baseline of 0.7 times the missing width (800).
    std::vector<shapetest::Polyline> line = Strokes("DGN Plain", 95);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].front(), (shapetest::Pt{0, 0}));
    EXPECT_EQ(line[0].back(), (shapetest::Pt{560, 0}));
    // Code 32 the reader added: no outline and no box, the character width as advance.
    int32_t rc = 0;
    EXPECT_TRUE(Strokes("DGN Plain", 32, &rc).empty());
    // An empty list alone could also come from a call that succeeded with no contours, so the
    // return code is checked as well.
    EXPECT_EQ(rc, -1);
    auto tags = Tags("DGN Plain");
    // The tag holds a 16-bit width for each of 256 codes, low byte first, so code 32 is at bytes
    // 64 and 65.
    ASSERT_EQ(tags[80].size(), 512u);
    EXPECT_EQ(int16_t(tags[80][64] | tags[80][65] << 8), 800);
    // A code the font lacks draws the default character (65).
    EXPECT_EQ(Strokes("DGN Plain", 90), Strokes("DGN Plain", 65));
    // Without this the comparison above would also hold for two empty results.
    EXPECT_EQ(Strokes("DGN Plain", 65).size(), 2u);
}

// Names alone are enough to define fonts; labels add the numbers and ftDF the default font. The
// table is fetched before the files are added and looked up afterwards, so the entries found show
// what addFile leaves in the default settings.
TEST_F(DgnFonts, WithoutLabelsOrDefaultTheFontsKeepTheirNames) {
    FNT_OpenLib();
    CFG_CloseLib();
    auto* ft = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    ASSERT_NE(ft, nullptr);
    auto* table = static_cast<RemapTbl*>(ft->remapTable);
    ASSERT_NE(table, nullptr);
    Options o;
    o.labels = false;
    o.defaultName = false;
    Add("bare.rsc", FontFile({Simple("Alpha", 11, 100), Simple("Beta", 12, 100)}, o));
    EXPECT_NE(ops_->findFont(reader_, "DGN Alpha", 0), nullptr);
    // The lower-case spelling shows that faces are found whatever their case.
    EXPECT_NE(ops_->findFont(reader_, "dgn beta", 0), nullptr);
    EXPECT_EQ(ops_->defaultFont(reader_, 0), nullptr);
    // Both take number 0; the one defined last answers for it. No label numbers them.
    RemapRecord* r = FNT_RemapTblRemap(table, "Dgn Font 0");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->target, "DGN Beta");
    // 11 was given to Simple, but without the label table it never reached the file.
    EXPECT_EQ(FNT_RemapTblRemap(table, "Dgn Font 11"), nullptr);
    // Their glyphs are read all the same.
    EXPECT_EQ(Strokes("DGN Alpha", 65).size(), 2u);
    // Without names the file gives nothing.
    Options none;
    // Labels and the default name are still written here, so neither can stand in for the name
    // table.
    none.names = false;
    Add("nameless.rsc", FontFile({Simple("Gamma", 13, 100)}, none));
    EXPECT_EQ(ops_->findFont(reader_, "DGN Gamma", 0), nullptr);
    CFG_CloseLib();
    vx::later::Reset();
}

TEST_F(DgnFonts, TheDefaultRemapTableNamesFontsByNumberAndTheLaterFileWins) {
    FNT_OpenLib();
    CFG_CloseLib();
    auto* ft = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    ASSERT_NE(ft, nullptr);
    auto* table = static_cast<RemapTbl*>(ft->remapTable);
    ASSERT_NE(table, nullptr);
    Options o;
    // Names the second font, so that a reader simply taking the first one would fail.
    o.defaultFont = "Second";
    Add("one.rsc", FontFile({Simple("First", 21, 100), Simple("Second", 22, 100)}, o));
    RemapRecord* r = FNT_RemapTblRemap(table, "Dgn Font 21");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->target, "DGN First");
    void* def = ops_->defaultFont(reader_, 0);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(ops_->faceName(reader_, def), "DGN Second");
    // Reuses number 21 under another name. The record is looked up again afterwards, because the
    // earlier pointer need not be the current entry.
    Add("two.rsc", FontFile({Simple("Other", 21, 100)}));
    r = FNT_RemapTblRemap(table, "Dgn Font 21");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->target, "DGN Other");
    int32_t families = 0;
    // The callback captures nothing, so the counter travels through the context pointer. Byte 28
    // of a LOGFONT is where the face name starts.
    ops_->enumFamilies(reader_, [](const void* lf, uint32_t kind, void* c) {
        EXPECT_EQ(kind, 0x50002u);
        EXPECT_EQ(strncmp(static_cast<const char*>(lf) + 28, "DGN ", 4), 0);
        ++*static_cast<int32_t*>(c);
        return 0;
    }, &families);
    // First, Second and Other: losing number 21 to the later file does not remove First from the
    // families.
    EXPECT_EQ(families, 3);
    CFG_CloseLib();
    vx::later::Reset();
}

TEST_F(DgnFonts, EnumGlyphsTakesTheFirstNamedFont) {
    // The file is written but not added, as enumGlyphs works from the spec without a reader.
    FLR_FileSpec s = Put("enum.rsc", FontFile({Simple("Enum", 30, 100), Simple("Next", 31, 100)}));
    int32_t count = 0;
    ASSERT_EQ(ops_->enumGlyphs(&s, 0, 255, 1000.0, [](void* c, int32_t code, const void* g) {
        EXPECT_GT(static_cast<const EnumGlyph*>(g)->pointCount, 0);
        EXPECT_NE(code, 32);
        ++*static_cast<int32_t*>(c);
        return 0;
    }, &count), 0);
    // Every code but the empty space: 65, 66, the added 95 and the rest with the default glyph.
    EXPECT_EQ(count, 255);
}

TEST_F(DgnFonts, StrokesAtTheEdgesOfTheCoordinateRangeAreDrawn) {
    // Divisor 1: the lowest y of the file, turned upwards, lies one unit past the 16.16 range.
    Font f = Simple("Edge", 30, 100);
    // The two corners are the extremes of a signed 16-bit coordinate. Turning y upwards makes
    // 32768 of -32768, while 16.16 ends just below 32768.
    f.glyphs.push_back({67, 600, {{{-32768, -32768}, {32767, 32767}}}});
    FLR_FileSpec s = Put("edge.rsc", FontFile({f}));
    int32_t points = 0;
    ASSERT_EQ(ops_->enumGlyphs(&s, 67, 67, 1000.0, [](void* c, int32_t, const void* g) {
        *static_cast<int32_t*>(c) += static_cast<const EnumGlyph*>(g)->pointCount;
        return 0;
    }, &points), 0);
    // One stroke of two points; losing it in the conversion would leave the sum at 0.
    EXPECT_EQ(points, 2);
}

// Uses the resource functions on bytes in memory, without a reader or a file on disk. Both byte
// vectors are declared before the handles opened on them, so they outlive those handles.
TEST(DgnResources, SeekIsBoundedByItsItem) {
    Container c;
    c.Add(DgnResourceType("lsNM"), 7, Bytes{1, 2, 3, 4});
    c.Add(DgnResourceType("lsNM"), 8, Bytes{9});
    Bytes b = c.Build();
    std::unique_ptr<DgnResourceFile, void (*)(DgnResourceFile*)> f(DgnResourceFromBytes(b.data(), b.size()),
                                                                   DgnResourceClose);
    ASSERT_TRUE(DgnResourceCheck(f.get()));
    EXPECT_EQ(DgnSeekResource(f.get(), DgnResourceType("lsNM"), 8), 1u);
    uint8_t buf[8];
    // Eight bytes are asked for and the item has one. More file data follows it, since the item
    // table starts right behind, so the count of 1 comes from the item's size and not from the end
    // of the file.
    EXPECT_EQ(DgnResourceRead(f.get(), buf, sizeof buf), 1u);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(DgnSeekResource(f.get(), DgnResourceType("lsNM"), 9), 0u);
    EXPECT_EQ(DgnResourceRead(f.get(), buf, sizeof buf), 0u);   // a missing item reads nothing
    // An item table past the end of the file is no resource file.
    Bytes cut(b.begin(), b.end() - 30);
    std::unique_ptr<DgnResourceFile, void (*)(DgnResourceFile*)> g(DgnResourceFromBytes(cut.data(), cut.size()),
                                                                   DgnResourceClose);
    EXPECT_FALSE(DgnResourceCheck(g.get()));
}

} // namespace
