// Temporary fonts over DejaVu Sans: outlines and advances beside the face's own tables as
// python3-fonttools reads them, the character texts of the character sets, and handles.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/tests/fnt_library_testutil.h"
#include "vx/impl.h"

namespace {

// Makes temporary fonts through the API and compares their glyphs with two references: the face's
// own tables, read by a Python process, and the outline the font library returns for the same
// text. Get wraps the glyph call with roomy buffers and telling start values, and the fixture
// remembers the ids it made so that it can destroy them before the library is torn down. Further
// tests pin the refused arguments, dead handles and the counts reported when a buffer is too
// small.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// "counts advance unitsPerEm" of a glyph as fonttools reads the face, or empty.
std::string FontTools(const std::string& glyph) {
    // endPtsOfContours holds the index of the last point of each contour. With -1 put in front,
    // the differences are the point counts: ends 3 and 10 give 4 and 7. The line breaks sit inside
    // the shell's double quotes, so Python receives them as separate statements.
    const std::string cmd = "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\nf=TTFont('" +
                            std::string(kDejaVu) + "')\ng=f['glyf']['" + glyph +
                            "']\ne=[-1]+g.endPtsOfContours\nprint(','.join(str(e[i+1]-e[i]) for i in "
                            "range(len(e)-1)), f['hmtx']['" + glyph + "'][0], f['head'].unitsPerEm)\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    char line[256] = {};
    // popen starts a shell and succeeds even where Python or fontTools is missing. That case shows
    // up here as no output, and the empty result lets the caller skip its test.
    const bool got = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    return got ? line : "";
}

// One answer of the glyph call. The start values -99 and -1 are there so that an output the call
// never set stands out in a comparison.
struct Glyph {
    int32_t code = -99;
    // A point takes two entries, x and then y, so 16384 points need 32768 integers.
    std::vector<int32_t> points = std::vector<int32_t>(2 * 16384);
    std::vector<int32_t> counts = std::vector<int32_t>(2000);
    int32_t pointCount = -1, countCount = -1;
    double advance = -1;
    // Valid only after a call that set countCount and wrote the counts; with the start value -1
    // the range would end before it begins.
    std::vector<int32_t> Counts() const { return {counts.begin(), counts.begin() + countCount}; }
};

// The room arguments limit what the call is told, while the vectors keep their full size. A test
// can thus announce too little room and still look at the memory behind it.
Glyph Get(uint32_t font, int32_t charset, int32_t ch, int32_t pointRoom = 16384, int32_t countRoom = 2000) {
    Glyph g;
    g.code = IMPL_GetGlyphInfo(font, charset, ch, g.points.data(), pointRoom, &g.pointCount, g.counts.data(),
                               countRoom, &g.countCount, &g.advance);
    return g;
}

// What the font library itself gives for a text.
struct Direct {
    std::vector<int32_t> counts;
    int32_t points = 0;
    // Callback for FNT_GetStringOutline: c is the Direct handed over as its last argument. The
    // counts are copied because the comparison happens after the outline call has returned.
    static int32_t Take(void* c, const int32_t*, int32_t n, const int32_t* counts, int32_t k) {
        auto& d = *static_cast<Direct*>(c);
        d.points = n;
        d.counts.assign(counts, counts + k);
        return 0;
    }
};

class ApiTempFonts : public fnttest::LibraryFixture {
protected:
    // The fonts go first, while the library they belong to is still up; the base class then takes
    // the library down.
    void TearDown() override {
        for (uint32_t f : made_) IMPL_DestroyTempFont(f);
        fnttest::LibraryFixture::TearDown();
    }
    uint32_t Make(const char* face, int32_t charset, double height) {
        uint32_t f = 0;
        EXPECT_EQ(IMPL_CreateTempFont(&f, face, charset, height, 0), 0);
        // An id of 0 means that no font was made, so it is not kept for TearDown.
        if (f) made_.push_back(f);
        return f;
    }
    // Ids still to be destroyed. A test that destroys a font itself has to take its id out again.
    std::vector<uint32_t> made_;
};

TEST_F(ApiTempFonts, TheOutlineOfAHasTheContoursOfTheFaceAndItsAdvance) {
    const std::string facts = FontTools("A");
    if (facts.empty()) GTEST_SKIP() << "python3-fonttools missing";
    std::istringstream in(facts);
    std::string counts;
    double advance = 0, em = 0;
    in >> counts >> advance >> em;
    // Each polygon comes closed: its first vertex again after the face's points.
    std::string closed;
    // Adds one to each count for the repeated first vertex: "4,7" becomes "5,8". Reading the last
    // number hits the end of the stream, which ends the loop.
    for (std::istringstream list(counts); list.good();) {
        std::string n;
        std::getline(list, n, ',');
        closed += (closed.empty() ? "" : ",") + std::to_string(std::stoi(n) + 1);
    }
    for (double height : {2048.0, 300.0, 240.0}) {
        const uint32_t f = Make("DejaVu Sans", 0, height);
        const Glyph g = Get(f, 0, 'A');
        ASSERT_EQ(g.code, 0) << height;
        std::string seen;
        for (int32_t c : g.Counts()) seen += (seen.empty() ? "" : ",") + std::to_string(c);
        EXPECT_EQ(seen, closed) << height;
        int32_t at = 0;
        // at is the point index where the contour starts. For a contour of 5 points at 0, the pair
        // at entries 0 and 1 must equal the pair at 8 and 9.
        for (int32_t c : g.Counts()) {
            EXPECT_EQ(g.points[2 * at], g.points[2 * (at + c - 1)]);
            EXPECT_EQ(g.points[2 * at + 1], g.points[2 * (at + c - 1) + 1]);
            at += c;
        }
        EXPECT_EQ(at, g.pointCount);
        // The library's widths come from its size record, whose cell is rounded: exact to a
        // unit at text sizes.
        if (height < 1000) EXPECT_NEAR(g.advance, advance * height / em, 1.0) << height;
        else EXPECT_NEAR(g.advance, advance * height / em, advance * height / em * 0.005) << height;
    }
}

TEST_F(ApiTempFonts, CharactersAreWrittenByTheirCharacterSet) {
    const uint32_t f = Make("DejaVu Sans", 0, 2048);
    const uint32_t sjis = Make("DejaVu Sans", 128, 2048);
    struct Case {
        uint32_t font;
        int32_t charset, ch;
        std::string text;
    } cases[] = {
        {f, 0, 0x20AC, "\\U+20ac"},
        {f, 0, 'A', "A"},
        {sjis, 128, 0x8140, "\x81\x40"},
        {sjis, 128, 0x41, "A"},
    };
    for (const Case& c : cases) {
        const Glyph g = Get(c.font, c.charset, c.ch);
        EXPECT_TRUE(g.code == 0) << c.ch;
        // The same outline as the library's for that text.
        Direct d;
        FontObject* font = nullptr;
        FontSpec s = Spec("DejaVu Sans", 2048, uint8_t(c.charset));
        // The directly made font has to agree with the one behind the API handle, or the outlines
        // could differ for a reason other than the text.
        s.widthFactor = 0, s.lineFactor = 0, s.weight = 0, s.vAlign = 24;
        font = FNT_FontCreate(&s);
        ASSERT_NE(font, nullptr);
        FNT_GetStringOutline(font, 1440, 0, 0, c.text.data(), int32_t(c.text.size()), uint8_t(c.charset), Direct::Take,
                             &d);
        FNT_FontDestroy(font);
        EXPECT_EQ(g.Counts(), d.counts) << c.ch;
        EXPECT_EQ(g.pointCount, d.points) << c.ch;
    }
    // Both bytes of the two-byte character reach the library, not its low byte alone.
    EXPECT_NE(Get(sjis, 128, 0x8140).Counts(), Get(sjis, 128, 0x40).Counts());
    // The euro sign is one glyph, not the seven of its escape's characters.
    const Glyph euro = Get(f, 0, 0x20AC);
    EXPECT_GT(euro.countCount, 0);
    EXPECT_LT(euro.countCount, 4);
}

TEST_F(ApiTempFonts, RefusedArgumentsAndHandles) {
    uint32_t f = 0;
    // 80 characters is the longest face name taken and 81 is refused. The name need not belong to
    // an installed face, as the 80 letters x show.
    const std::string eighty(80, 'x'), more(81, 'x');
    EXPECT_EQ(IMPL_CreateTempFont(&f, eighty.c_str(), 0, 100, 0), 0);
    EXPECT_NE(f, 0u);
    made_.push_back(f);
    // Each row spoils one argument. Character sets are refused on both sides of 0 to 255, and NaN
    // needs its own row because every ordering comparison with it is false, so a test for a
    // negative height would let it through.
    struct Case {
        const char* face;
        int32_t charset;
        double height, width;
    } refused[] = {
        {more.c_str(), 0, 100, 0}, {"DejaVu Sans", 0, -1, 0}, {"DejaVu Sans", 0, 100, -0.5},
        {"DejaVu Sans", 256, 100, 0}, {"DejaVu Sans", -1, 100, 0}, {"DejaVu Sans", 0, std::nan(""), 0},
        {nullptr, 0, 100, 0},
    };
    for (const Case& c : refused) {
        // A refused call must leave the caller's id alone, which the 77 makes visible.
        uint32_t h = 77;
        EXPECT_EQ(IMPL_CreateTempFont(&h, c.face, c.charset, c.height, c.width), VN_ERR_INVALID_PARAMETERS)
            << c.charset << " " << c.height;
        EXPECT_EQ(h, 77u);
    }
    EXPECT_EQ(IMPL_CreateTempFont(nullptr, "DejaVu Sans", 0, 100, 0), VN_ERR_INVALID_PARAMETERS);

    const uint32_t g = Make("DejaVu Sans", 0, 2048);
    ASSERT_EQ(IMPL_DestroyTempFont(g), 0);
    // g was the last id added, so this removes it and TearDown does not destroy it a second time.
    made_.pop_back();
    EXPECT_EQ(IMPL_DestroyTempFont(g), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_DestroyTempFont(0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Get(g, 0, 'A').code, VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Get(0xBEEF, 0, 'A').code, VN_ERR_INVALID_PARAMETERS);
    // A new font never takes a destroyed one's id.
    EXPECT_NE(Make("DejaVu Sans", 0, 2048), g);
}

TEST_F(ApiTempFonts, AGlyphThatDoesNotFitToldWithTheCountsItNeeds) {
    const uint32_t f = Make("DejaVu Sans", 0, 2048);
    const Glyph full = Get(f, 0, 'A');
    ASSERT_EQ(full.code, 0);
    // One point less than needed, and below one count less, already gives the warning. The needed
    // counts are still reported, so a caller can enlarge its buffers and call again; exactly the
    // reported room is enough.
    Glyph few = Get(f, 0, 'A', full.pointCount - 1);
    EXPECT_EQ(few.code, VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(few.pointCount, full.pointCount);
    EXPECT_EQ(few.countCount, full.countCount);
    EXPECT_EQ(few.points[0], 0);   // nothing written
    few = Get(f, 0, 'A', full.pointCount, full.countCount - 1);
    EXPECT_EQ(few.code, VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(Get(f, 0, 'A', full.pointCount, full.countCount).code, 0);
    // A space has no outline but an advance.
    const Glyph space = Get(f, 0, ' ');
    // Zero contours is a success, so a caller must not take an empty outline for a failed call.
    EXPECT_EQ(space.code, 0);
    EXPECT_EQ(space.countCount, 0);
    EXPECT_GT(space.advance, 0);
}

} // namespace
