// The glyph side of the Type 1 engine on programs t1asm assembles, CFF bytes made here and
// paths drawn by hand: the interpreter's limits and departures, the stem hints, and the scan
// conversion with and without continuity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fnt_type1_testutil.h"
#include "testsupport/temp_folders.h"

using namespace vx::fnt;
using namespace type1test;

namespace {

// A program t1asm assembles: private lines, subroutines and glyphs in its text form.
std::string Assemble(const std::string& dir, const std::string& name, const std::string& priv,
                     const std::vector<std::string>& subrs, const std::string& glyphs, int32_t glyphCount) {
    // A subroutine's index is its position in subrs, so "2 callsubr" in a glyph reaches subrs[2].
    std::string s;
    for (size_t i = 0; i < subrs.size(); ++i) s += "dup " + std::to_string(i) + " {\n" + subrs[i] + "\n} NP\n";
    // The template adds .notdef itself, so glyphCount is the number of entries in glyphs alone and
    // the dictionary is sized one larger. With no subrs given, the program still carries a
    // one-entry Subrs array whose subroutine just returns.
    const std::string text =
        "%!PS-AdobeFont-1.0: Test 001.000\n12 dict begin\n/FontName /Test def\n/FontType 1 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\ncurrentdict end\n"
        "currentfile eexec\ndup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
        "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n" +
        priv + "\n/Subrs " + std::to_string(std::max<size_t>(subrs.size(), 1)) + " array\n" +
        (subrs.empty() ? std::string("dup 0 {\nreturn\n} NP\n") : s) + "ND\n2 index /CharStrings " +
        std::to_string(glyphCount + 1) + " dict dup begin\n/.notdef {\n0 500 hsbw\nendchar\n} ND\n" + glyphs +
        "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
        "mark currentfile closefile\ncleartomark\n";
    const std::string src = dir + "/" + name + ".txt", out = dir + "/" + name + ".pfb";
    FILE* f = fopen(src.c_str(), "wb");
    if (!f) return "";
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // An empty result stands for failure, whether the source could not be written or t1asm exited
    // with an error. Open asserts on it before reading anything.
    return system(("t1asm -b '" + src + "' '" + out + "' 2>/dev/null").c_str()) == 0 ? out : "";
}

// The body goes in as it stands. A caller writes hsbw and endchar itself, which lets a test leave
// either out.
std::string Glyph(const std::string& name, const std::string& body) { return "/" + name + " {\n" + body + "\n} ND\n"; }

// A test first calls Open, then asks for glyphs of that face with Path or Render. The face, the
// paths and the bitmaps come from the same arena_.ops and have to be freed through it.
class Type1Glyphs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("t1asm")) GTEST_SKIP() << "t1utils is not installed";
        ASSERT_TRUE(folders_.Make("t1glyphs"));
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when no face was opened, hence the
        // null check.
        if (face_) CloseFontProgram(&face_, &arena_.ops);
    }
    // Opens an assembled program as the face.
    void Open(const std::string& priv, const std::vector<std::string>& subrs, const std::string& glyphs, int32_t n) {
        // The counter gives each program its own file names, so a test that opens several in turn
        // never reads an earlier one's output.
        const std::string path = Assemble(folders_.dir(), "p" + std::to_string(++made_), priv, subrs, glyphs, n);
        ASSERT_FALSE(path.empty());
        // These bytes die when Open returns while face_ lives on, so the tests rely on the face
        // holding no pointers into them.
        const Bytes program = ReadAll(path);
        int32_t mm = 0;
        // The earlier face is closed before OpenFontProgram overwrites the only pointer to it.
        if (face_) CloseFontProgram(&face_, &arena_.ops);
        ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena_.ops, &face_, &mm, 0), kT1Ok);
    }
    int32_t Path(const char* glyph, float scale, int32_t hinting, GlyphPath** out) {
        // With the 0.001 FontMatrix of the assembled programs, scale / 1000 is the number of
        // pixels per unit: 1000 gives one, 12.5 gives 0.0125. The negated last entry turns y
        // downwards, so a point 750 units up comes out at -750 for scale 1000.
        GlyphRequest r{face_, scale, 0, 0, -scale, hinting, glyph, 0, 0};
        arena_.Reset();
        return GetGlyphPath(&r, &arena_.ops, out);
    }
    int32_t Render(const char* glyph, float scale, int32_t hinting, GlyphBitmap* out) {
        GlyphRequest r{face_, scale, 0, 0, -scale, hinting, glyph, 0, 0};
        arena_.Reset();
        return RenderGlyphBitmap(&r, &arena_.ops, out);
    }
    vxtest::TempFolders folders_;
    Arena arena_;
    FontProgram* face_ = nullptr;
    int32_t made_ = 0;
};

TEST_F(Type1Glyphs, OperandAndCallLimits) {
    std::string pushes;
    // hsbw clears the operand stack, so p24 reaches endchar with exactly 24 operands on it and p25
    // with one too many.
    for (int32_t i = 0; i < 24; ++i) pushes += "1 ";
    // Subroutine k calls k + 1; the last returns.
    std::vector<std::string> subrs;
    for (int32_t k = 0; k < 11; ++k) subrs.push_back(std::to_string(k + 1) + " callsubr\nreturn");
    // This is subroutine 11. A glyph that calls 2 nests through 2 to 11, ten levels deep, and one
    // that calls 1 nests eleven deep, so the two glyphs stand on either side of the limit.
    subrs.push_back("return");
    Open("", subrs,
         Glyph("p24", "0 500 hsbw\n" + pushes + "\nendchar") + Glyph("p25", "0 500 hsbw\n" + pushes + "1\nendchar") +
             Glyph("ten", "0 500 hsbw\n2 callsubr\nendchar") + Glyph("eleven", "0 500 hsbw\n1 callsubr\nendchar") +
             Glyph("badsubr", "0 500 hsbw\n40 callsubr\nendchar") + Glyph("bare", "0 500 hsbw\nreturn\nendchar"),
         6);
    GlyphPath* g = nullptr;
    EXPECT_EQ(Path("p24", 1000, 0, &g), kT1Ok);
    EXPECT_EQ(Path("p25", 1000, 0, &g), kT1BadFont);
    EXPECT_EQ(Path("ten", 1000, 0, &g), kT1Ok);
    EXPECT_EQ(Path("eleven", 1000, 0, &g), kT1BadFont);
    // Only 12 subroutines exist, so index 40 is out of range. The glyph "bare" returns without
    // having been called.
    EXPECT_EQ(Path("badsubr", 1000, 0, &g), kT1BadFont);
    EXPECT_EQ(Path("bare", 1000, 0, &g), kT1BadFont);
    // A name the program lacks has a code of its own, apart from the one for a charstring that
    // exists but cannot be run.
    EXPECT_EQ(Path("absent", 1000, 0, &g), kT1NoGlyph);
    EXPECT_EQ(Path("", 1000, 0, &g), kT1NoGlyph);
    // One pointer serves the whole series of calls and must be null after the last, failed one.
    EXPECT_EQ(g, nullptr);
}

// Both glyphs draw a 200-unit square from (100, 100). "near" draws its fourth side almost to the
// start, so closing pulls that fifth point onto it. "far" leaves the fourth side out, so closing
// has to add a fifth point. The count is 5 in both cases, for different reasons. Charstring
// numbers are integers, so the fraction is made with div.
TEST_F(Type1Glyphs, ClosingMovesTheLastPointOrAddsALine) {
    // -199.99997 units: the contour ends 2 (16.16) units short of its start.
    Open("", {},
         Glyph("near", "0 500 hsbw\n100 100 rmoveto\n200 hlineto\n200 vlineto\n-200 hlineto\n-6553599 32768 div vlineto\n"
                       "closepath\nendchar") +
             Glyph("far", "0 500 hsbw\n100 100 rmoveto\n200 hlineto\n200 vlineto\n-200 hlineto\nclosepath\nendchar"),
         2);
    for (const char* name : {"near", "far"}) {
        SCOPED_TRACE(name);
        GlyphPath* g = nullptr;
        ASSERT_EQ(Path(name, 1000, 0, &g), kT1Ok);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->contourCount, 1);
        EXPECT_EQ(g->pointCount, 5);   // the move, three lines and the closing point
        // The comparison is exact on purpose. At one pixel per unit the gap of 2/65536 would still
        // show near 100 even in single precision, where neighbouring values are 2^-17 apart.
        const GlyphPathPoint& last = g->points[g->pointCount - 1];
        EXPECT_EQ(last.x, g->points[0].x);
        EXPECT_EQ(last.y, g->points[0].y);
        EXPECT_FLOAT_EQ(g->advanceX, 500);
        FreeGlyphPath(g, &arena_.ops);
    }
}

TEST_F(Type1Glyphs, FlexIsALineWhenHintedAndShallow) {
    // Othersubr 1 starts the flex, 2 records a point after each rmoveto, and 0 ends it with the
    // flex height and the end point. The first move only sets the reference point (150, 100). The
    // other six give two curves, through (150, 103) and on to (200, 100). The height 50 means
    // hundredths of a pixel, so under hinting a depth of 0.3 px is flattened to a line and 3 px is
    // kept.
    const std::string flex =
        "0 500 hsbw\n100 100 rmoveto\n0 1 callothersubr\n50 0 rmoveto\n0 2 callothersubr\n-30 3 rmoveto\n"
        "0 2 callothersubr\n20 0 rmoveto\n0 2 callothersubr\n10 0 rmoveto\n0 2 callothersubr\n10 0 rmoveto\n"
        "0 2 callothersubr\n20 0 rmoveto\n0 2 callothersubr\n20 -3 rmoveto\n0 2 callothersubr\n"
        "50 200 100 3 0 callothersubr\npop\npop\nsetcurrentpoint\n0 100 rlineto\nclosepath\nendchar";
    Open("", {}, Glyph("flex", flex), 1);
    struct Case {
        float scale;
        int32_t hinting;
        int32_t curves;
    };
    // A depth of 3 units is 0.3 px at 0.1 px per unit, 3 px at 1 px per unit.
    for (const Case& c : {Case{100, 1, 0}, Case{100, 0, 2}, Case{1000, 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.hinting ? " hinted" : " unhinted"));
        GlyphPath* g = nullptr;
        ASSERT_EQ(Path("flex", c.scale, c.hinting, &g), kT1Ok);
        ASSERT_NE(g, nullptr);
        // A curve is one point that carries its controls. The flex therefore adds two points when
        // curved and one when flattened, which is why the index of its end point depends on
        // c.curves below.
        int32_t curves = 0;
        for (int32_t i = 0; i < g->pointCount; ++i) curves += g->points[i].hasControls;
        EXPECT_EQ(curves, c.curves);
        // The flex ends at (200, 100) whichever way it is drawn.
        EXPECT_NEAR(g->points[1 + (c.curves ? 1 : 0)].x, 200 * c.scale / 1000, 1e-3);
        FreeGlyphPath(g, &arena_.ops);
    }
}

TEST_F(Type1Glyphs, SeacComposesAccentAndBaseWithTheCompositeWidth) {
    // The operands of seac are the accent's side bearing, its x and y offsets, and the
    // StandardEncoding codes of base and accent: 65 is A and 194 is acute. The advance must be the
    // composite's 650, not the 600 of A or the 300 of acute.
    Open("", {},
         Glyph("A", "20 600 hsbw\n0 0 rmoveto\n300 700 rlineto\n300 -700 rlineto\nclosepath\nendchar") +
             Glyph("acute", "50 300 hsbw\n0 750 rmoveto\n100 100 rlineto\n0 -100 rlineto\nclosepath\nendchar") +
             Glyph("Aacute", "20 650 hsbw\n20 200 0 65 194 seac") + Glyph("Abad", "20 650 hsbw\n20 200 0 65 200 seac"),
         4);
    GlyphPath* g = nullptr;
    ASSERT_EQ(Path("Aacute", 1000, 0, &g), kT1Ok);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->contourCount, 2);
    EXPECT_FLOAT_EQ(g->advanceX, 650);
    // The accent comes first, offset by adx - asb from its own side bearing.
    EXPECT_FLOAT_EQ(g->points[0].x, 50 + 200 - 20);
    EXPECT_FLOAT_EQ(g->points[0].y, -750);
    FreeGlyphPath(g, &arena_.ops);
    // Code 200 names dieresis, which this program does not contain, so the composite reports a
    // missing glyph and not a bad font.
    EXPECT_EQ(Path("Abad", 1000, 0, &g), kT1NoGlyph);
}

// "huge" moves by far more than 32767, the largest whole part a signed 16.16 number holds.
// "underflow" draws a line with no operands, and "noend" runs out of charstring before endchar.
TEST_F(Type1Glyphs, BadCharstringNumbersFailTheGlyph) {
    Open("", {},
         Glyph("huge", "0 500 hsbw\n2000000000 0 rmoveto\n2000000000 0 rlineto\n0 100 rlineto\nclosepath\nendchar") +
             Glyph("underflow", "0 500 hsbw\nrlineto\nendchar") + Glyph("divzero", "0 500 hsbw\n1 0 div\nendchar") +
             Glyph("noend", "0 500 hsbw\n0 0 rmoveto"),
         4);
    GlyphPath* g = nullptr;
    for (const char* name : {"huge", "underflow", "divzero", "noend"}) {
        EXPECT_EQ(Path(name, 1000, 0, &g), kT1BadFont) << name;
        // The bitmap starts zeroed, so the null check after the failed call shows that no image
        // was handed out. Rendering is tried with hinting on, the path above with it off.
        GlyphBitmap b{};
        EXPECT_EQ(Render(name, 12, 1, &b), kT1BadFont) << name;
        EXPECT_EQ(b.image, nullptr);
    }
}

std::string Bar(const char* name, int32_t width, bool dots);

TEST_F(Type1Glyphs, TurnedTransformsHintSwappedAxesOrNone) {
    Open("", {}, Bar("bar", 84, false), 1);
    struct Case {
        float a, b, c, d;
        int32_t orientation;
    };
    // r and h are s times the cosine and sine of 30 degrees, a turn that lines up with neither
    // axis. The expected orientation is 2 for upright, 0 for a quarter turn that swaps the axes,
    // and 1 for anything between.
    const float s = 12.5f, r = s * 0.8660254f, h = s * 0.5f;
    for (const Case& c : {Case{s, 0, 0, -s, 2}, Case{0, s, s, 0, 0}, Case{r, h, h, -r, 1}}) {
        TransformContext t{};
        // This context is built only to read the orientation. RenderGlyphBitmap gets the same
        // matrix through its own request.
        ASSERT_EQ(SetupTransform(face_, c.a, c.b, c.c, c.d, &t), kT1Ok);
        EXPECT_EQ(t.orientation, c.orientation);
        GlyphRequest q{face_, c.a, c.b, c.c, c.d, 1, "bar", 0, 0};
        GlyphBitmap b{};
        arena_.Reset();
        // The stem is 84 units, 1.05 px at this scale, so one pixel of thickness is expected
        // across whichever axis it is hinted on. For the 30 degree turn only success and the
        // presence of an image are checked.
        ASSERT_EQ(RenderGlyphBitmap(&q, &arena_.ops, &b), kT1Ok);
        ASSERT_NE(b.image, nullptr);
        // Under a quarter turn the stem runs along x: one row of pixels thick.
        if (c.orientation == 0) EXPECT_EQ(b.image->height, 1);
        if (c.orientation == 2) EXPECT_EQ(b.image->width, 1);
        FreeGlyphBitmap(b.image, &arena_.ops);
    }
}

TEST_F(Type1Glyphs, ImagesAbove16MegapixelsFail) {
    // The square is 1,100 units wide. At 4 px per unit it needs 19,360,000 pixels, over the limit,
    // and at 3 px per unit 10,890,000, under it.
    Open("", {}, Glyph("big", "0 1000 hsbw\n0 0 rmoveto\n1100 0 rlineto\n0 1100 rlineto\n-1100 0 rlineto\nclosepath\nendchar"),
         1);
    GlyphBitmap b{};
    EXPECT_EQ(Render("big", 4000, 0, &b), kT1NoMemory);   // 4,400 x 4,400 pixels
    EXPECT_EQ(b.image, nullptr);
    ASSERT_EQ(Render("big", 3000, 0, &b), kT1Ok);           // 3,300 x 3,300
    ASSERT_NE(b.image, nullptr);
    EXPECT_EQ(b.image->width, 3300);
    FreeGlyphBitmap(b.image, &arena_.ops);
}

// A rectangle glyph with a vertical stem hint over its whole width.
std::string Bar(const char* name, int32_t width, bool dots) {
    const std::string w = std::to_string(width);
    // The bottom edge is drawn first, so points 0 and 1 are the left and right edges of the stem,
    // as the width test expects. With dots set, the sections open after the first move and close
    // before closepath, so just the three drawn lines lie inside.
    return Glyph(name, "0 1000 hsbw\n0 0 hstem\n100 " + w + " vstem\n100 0 rmoveto\n" + (dots ? "dotsection\n" : "") + w +
                           " 0 rlineto\n0 700 rlineto\n-" + w + " 0 rlineto\n" + (dots ? "dotsection\n" : "") +
                           "closepath\nendchar");
}

// A glyph that left no image counts as width 0, so a vanished stem fails the comparison instead of
// dereferencing null.
int32_t InkWidth(const GlyphBitmap& b) { return b.image ? b.image->width : 0; }

TEST_F(Type1Glyphs, VerticalStemsBecomeWholePixels) {
    struct Case {
        const char* priv;
        int32_t width;
        float scale;
        int32_t pixels;
    };
    // The unhinted width in pixels is width * scale / 1000. Hinting rounds it to whole pixels but
    // never to zero, as the 0.8 px stem shows. ForceBold raises the minimum, and a width close to
    // StdVW is replaced by it before rounding.
    const Case cases[] = {
        {"", 80, 10, 1},                       // 0.8 px
        {"/ForceBold true def", 80, 10, 2},    // never thinner than 2 px
        {"/StdVW [88] def", 84, 12.5f, 1},     // 1.05 px snaps to 88 units, 1.1 px
        {"", 160, 10, 2},                      // 1.6 px
        {"", 130, 10, 1},                      // 1.3 px
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.priv) + " " + std::to_string(c.width));
        // The settings under test live in the Private dictionary, so each case needs a program of
        // its own.
        Open(c.priv, {}, Bar("bar", c.width, false), 1);
        GlyphBitmap b{};
        ASSERT_EQ(Render("bar", c.scale, 1, &b), kT1Ok);
        EXPECT_EQ(InkWidth(b), c.pixels);
        FreeGlyphBitmap(b.image, &arena_.ops);
        // The stem's edges in the hinted path are n pixels apart and on pixel boundaries.
        GlyphPath* g = nullptr;
        ASSERT_EQ(Path("bar", c.scale, 1, &g), kT1Ok);
        // These are the bottom corners of the bar. Width and left edge are both checked, since a
        // stem one pixel wide that straddles a boundary would have the right width and still be
        // misplaced.
        const double x0 = g->points[0].x, x1 = g->points[1].x;
        EXPECT_NEAR(x1 - x0, c.pixels, 1e-3);
        EXPECT_NEAR(x0, std::round(x0), 1e-3);
        FreeGlyphPath(g, &arena_.ops);
    }
}

// The bar is 1.05 px wide, which stem hinting would turn into whole pixels. Hinted and unhinted
// points can therefore agree only if the hints are off inside the section.
TEST_F(Type1Glyphs, DotSectionsMoveNothing) {
    Open("", {}, Bar("dots", 84, true), 1);
    GlyphPath *hinted = nullptr, *plain = nullptr;
    ASSERT_EQ(Path("dots", 12.5f, 1, &hinted), kT1Ok);
    // The points are copied out so that the first path can be freed before the next request, which
    // resets the arena.
    std::vector<GlyphPathPoint> h(hinted->points, hinted->points + hinted->pointCount);
    FreeGlyphPath(hinted, &arena_.ops);
    ASSERT_EQ(Path("dots", 12.5f, 0, &plain), kT1Ok);
    // Equal counts are asserted first because the loop indexes both lists by the same number.
    ASSERT_EQ(size_t(plain->pointCount), h.size());
    // Points 1 to 3 are placed inside the dot section.
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(h[size_t(i)].x, plain->points[i].x) << i;
        EXPECT_FLOAT_EQ(h[size_t(i)].y, plain->points[i].y) << i;
    }
    FreeGlyphPath(plain, &arena_.ops);
}

TEST_F(Type1Glyphs, BlueZonesLineUpOvershoots) {
    // An x-height zone 500..510; a top stem reaching 510 is drawn flat at small sizes.
    Open("/BlueValues [-10 0 500 510] def\n/BlueScale 0.03 def\n/BlueShift 7 def", {},
         Glyph("o", "0 600 hsbw\n460 50 hstem\n100 0 rmoveto\n400 0 rlineto\n0 510 rlineto\n-400 0 rlineto\n"
                    "closepath\nendchar") +
             Glyph("x", "0 600 hsbw\n450 50 hstem\n100 0 rmoveto\n400 0 rlineto\n0 500 rlineto\n-400 0 rlineto\n"
                        "closepath\nendchar"),
         2);
    // At 0.02 px per unit (below BlueScale) both tops fall on the same row.
    GlyphBitmap o{}, x{};
    ASSERT_EQ(Render("o", 20, 1, &o), kT1Ok);
    ASSERT_EQ(Render("x", 20, 1, &x), kT1Ok);
    ASSERT_TRUE(o.image && x.image);
    // y grows downwards here, so bottom, the smallest y of the image, marks the top of the letter.
    // The tops are 510 and 500 units, or 10.2 and 10 px, and both must land on the same row.
    EXPECT_EQ(int(o.bottom), int(x.bottom));
    FreeGlyphBitmap(o.image, &arena_.ops);
    FreeGlyphBitmap(x.image, &arena_.ops);
    // At 0.04 px per unit (above BlueScale) the overshoot of 10 units, 0.4 px and reaching
    // BlueShift, becomes one pixel.
    ASSERT_EQ(Render("o", 40, 1, &o), kT1Ok);
    ASSERT_EQ(Render("x", 40, 1, &x), kT1Ok);
    ASSERT_TRUE(o.image && x.image);
    // The x reaches 20 px and the o 20.4 px. One row higher is a value one smaller, hence x minus
    // o.
    EXPECT_EQ(int(x.bottom) - int(o.bottom), 1);
    FreeGlyphBitmap(o.image, &arena_.ops);
    FreeGlyphBitmap(x.image, &arena_.ops);
}

// Paths drawn by hand, in pixels.
struct PathMaker {
    std::vector<PathNode> nodes;
    void Move(double x, double y) { Add(kNodeMove, x, y); }
    void Line(double x, double y) { Add(kNodeLine, x, y); }
    // Coordinates are given in pixels and stored as 16.16, rounded to nearest: 1.6 becomes 104858.
    // The next link stays null until Done.
    void Add(uint8_t kind, double x, double y) {
        PathNode n{};
        n.kind = kind;
        n.x = int32_t(std::lround(x * 65536));
        n.y = int32_t(std::lround(y * 65536));
        nodes.push_back(n);
    }
    // The nodes are linked only here, because push_back may move the vector's storage and leave
    // earlier pointers dangling. The returned path points into nodes, so the PathMaker must
    // outlive it and gain no nodes meanwhile.
    DevicePath Done() {
        // Writing the bound as i + 1 keeps an empty list from wrapping size() - 1 round to a huge
        // number.
        for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
        DevicePath p{};
        if (!nodes.empty()) {
            p.head = &nodes.front();
            p.tail = &nodes.back();
        }
        p.nodeCount = int32_t(nodes.size());
        return p;
    }
    // Three sides are drawn and the fourth is left to the scan conversion, which has to close the
    // contour itself. With y downwards, clockwise means right along y0 first. The flag changes
    // only the winding, not the shape.
    void Box(double x0, double y0, double x1, double y1, bool clockwise) {
        Move(x0, y0);
        if (clockwise) Line(x1, y0), Line(x1, y1), Line(x0, y1);
        else Line(x0, y1), Line(x1, y1), Line(x1, y0);
    }
};

// Returns the lit pixels as a set of device coordinates, empty when there is no region or its box
// is empty. Rule -2 fills by nonzero winding and -3 by even-odd.
Pixels Fill(PathMaker& m, int32_t continuity, int32_t rule = -2) {
    Arena arena;
    DevicePath p = m.Done();
    Region* r = nullptr;
    EXPECT_EQ(PathToRegion(&p, rule, continuity, &arena.ops, &r), kT1Ok);
    Pixels px;
    if (!r) return px;
    int32_t left, top, right, bottom;
    RegionBox(r, &left, &top, &right, &bottom);
    if (right <= left || bottom <= top) return px;
    // Rows are padded to whole bytes, so a box 10 pixels wide takes 2 bytes a row.
    const int32_t w = right - left, stride = (w + 7) / 8;
    std::vector<uint8_t> bits(size_t(stride) * size_t(bottom - top));
    FillRegion(bits.data(), w, r);
    // The lowest bit of a byte is its leftmost pixel: x = 9 is bit 1 of byte 1. Adding left and
    // top takes the box's own coordinates back to those of the path.
    for (int32_t y = 0; y < bottom - top; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((bits[size_t(y * stride + x / 8)] >> (x % 8)) & 1) px.insert({left + x, top + y});
    return px;
}

TEST(Type1Scan, SquaresHolesAndTallGlyphs) {
    PathMaker square;
    square.Box(1, 1, 3, 3, true);
    // The box covers the centres 1.5 and 2.5 on both axes, which gives four pixels.
    EXPECT_EQ(Fill(square, 1), (Pixels{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    // A contour drawn the other way inside a hole; the same way inside fills solid.
    for (bool opposite : {true, false}) {
        PathMaker m;
        m.Box(0, 0, 10, 10, true);
        m.Box(3, 3, 7, 7, !opposite);
        const Pixels px = Fill(m, 1);
        // In the inner box the windings are 1 - 1 = 0 when the contours run opposite ways, which
        // leaves a hole of 4 x 4 pixels, and 1 + 1 = 2 when they agree, which fills it.
        EXPECT_EQ(px.count({5, 5}), opposite ? 0u : 1u);
        EXPECT_EQ(px.size(), opposite ? 100u - 16u : 100u);
    }
    // Even-odd leaves a hole either way.
    PathMaker same;
    same.Box(0, 0, 10, 10, true);
    same.Box(3, 3, 7, 7, true);
    EXPECT_EQ(Fill(same, 1, -3).count({5, 5}), 0u);
    // 1,200 rows: the row buffer grows.
    PathMaker tall;
    tall.Box(0, 0, 2, 1200, true);
    EXPECT_EQ(Fill(tall, 1).size(), 2400u);
    // A horizontal line adds no row.
    PathMaker flat;
    flat.Move(0, 5.5);
    flat.Line(10, 5.5);
    EXPECT_TRUE(Fill(flat, 1).empty());
}

TEST(Type1Scan, ContinuityKeepsThinStrokesApexesAndCounters) {
    // A vertical stroke 0.3 px wide between two pixel centres.
    PathMaker stroke;
    stroke.Box(1.6, 0, 1.9, 10, true);
    // The stroke runs from x = 1.6 to 1.9 and so misses the centres at 1.5 and 2.5. Without
    // continuity it disappears altogether.
    EXPECT_TRUE(Fill(stroke, 0).empty());
    const Pixels kept = Fill(stroke, 1);
    EXPECT_EQ(kept.size(), 10u);
    // Either neighbouring column will do, but each row must get exactly one pixel: neither a gap
    // nor a doubled stroke.
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(kept.count({1, y}) + kept.count({2, y}), 1u) << y;
    // An upside-down V whose apex lies between the centres of rows 1 and 2.
    PathMaker apex;
    apex.Move(-2, 4);
    apex.Line(10, 2.1);
    apex.Line(22, 4);
    apex.Line(20, 4);
    apex.Line(10, 2.15);
    apex.Line(0, 4);
    // Along y = 2.5, the centre line of row 2, the legs cover x from about 7.5 to 8.1 and from
    // 11.9 to 12.5. Pixels 8 to 11 lie in the gap between them, and continuity has to bridge it.
    EXPECT_EQ(Fill(apex, 0).count({10, 2}), 0u);
    const Pixels joined = Fill(apex, 1);
    for (int32_t x = 8; x < 12; ++x) EXPECT_EQ(joined.count({x, 2}), 1u) << x;
    // The apex must be closed in row 2, where the legs already have pixels, without adding one in
    // the row above.
    EXPECT_EQ(joined.count({10, 1}), 0u);
    // An O whose top stroke lies wholly between the centres of rows 1 and 2.
    PathMaker o;
    o.Move(2, 2.1);
    o.Line(8, 2.1);
    o.Line(9, 4);
    o.Line(9, 8);
    o.Line(1, 8);
    o.Line(1, 4);
    o.Move(3, 2.4);
    o.Line(2, 4);
    o.Line(2, 7);
    o.Line(8, 7);
    o.Line(8, 4);
    o.Line(7, 2.4);
    // The top stroke spans y = 2.1 to 2.4, so the centre line of row 2 at 2.5 already runs through
    // the hole. The inner contour winds against the outer one, which is what makes it a hole under
    // the default rule.
    EXPECT_EQ(Fill(o, 0).count({5, 2}), 0u);
    const Pixels closed = Fill(o, 1);
    EXPECT_EQ(closed.count({5, 2}), 1u);
    EXPECT_EQ(closed.count({5, 4}), 0u);   // the hole stays open below
}

// Two contours that share an edge exactly: the order they come in does not change which
// edges pair up, so the apex of the V closes either way.
TEST(Type1Scan, CoincidentEdgesKeepTheirRolesWhicheverContourComesFirst) {
    auto apex = [](PathMaker& m) {
        m.Move(-2, 4);
        m.Line(10, 2.1);
        m.Line(22, 4);
        m.Line(20, 4);
        m.Line(10, 2.15);
        m.Line(0, 4);
    };
    // Fills the left half of the V's hollow, along its inner leg.
    auto wedge = [](PathMaker& m, bool reversed) {
        // The triangle shares the V's inner left leg, from (10, 2.15) to (0, 4). Reversing it
        // flips both its winding and the direction in which the shared edge is walked.
        m.Move(10, 2.15);
        if (reversed) m.Line(10, 4), m.Line(0, 4);
        else m.Line(0, 4), m.Line(10, 4);
    };
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "wedge reversed" : "wedge");
        PathMaker first, second;
        apex(first);
        wedge(first, reversed);
        wedge(second, reversed);
        apex(second);
        const Pixels a = Fill(first, 1), b = Fill(second, 1);
        EXPECT_EQ(a, b);
        // Comparing the two fills is not enough, as both could miss the apex in the same way. In
        // row 2 the wedge itself covers only x = 8.1 to 10, so pixels 10 and 11 still depend on
        // continuity.
        for (int32_t x = 8; x < 12; ++x) {
            EXPECT_EQ(a.count({x, 2}), 1u) << x;
            EXPECT_EQ(b.count({x, 2}), 1u) << x;
        }
    }
}

// A bare CFF program: one font, glyph 1 named by the ISOAdobe charset ("space").
Bytes Cff(const Bytes& privateDict, const Bytes& glyph, bool shortCharset = false) {
    // Builds a CFF INDEX: a two-byte count, the offset size, one more offset than there are items,
    // then the data. Offsets start at 1, so items of 1 and 3 bytes give 1, 2, 5. An empty INDEX is
    // the count alone. With one-byte offsets the data must stay below 255 bytes, and the count
    // here has to fit one byte.
    auto index = [](const std::vector<Bytes>& items) {
        Bytes b{0, uint8_t(items.size())};
        if (items.empty()) return b;
        b.push_back(1);
        uint32_t off = 1;
        b.push_back(uint8_t(off));
        for (const Bytes& i : items) b.push_back(uint8_t(off += uint32_t(i.size())));
        for (const Bytes& i : items) b.insert(b.end(), i.begin(), i.end());
        return b;
    };
    // The five-byte integer form is used even for small values, so an operand's size is known
    // before its value is.
    auto num = [](int32_t v) {
        return Bytes{29, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    const Bytes header{1, 0, 4, 1};
    const Bytes names = index({{'T'}});
    const Bytes strings = index({});
    // Glyph 0 is a lone endchar, and the glyph under test is always glyph 1. The short charset
    // case adds a third glyph for the charset to leave unnamed.
    const Bytes glyphs = shortCharset ? index({{14}, glyph, {14}}) : index({{14}, glyph});
    // The Top DICT's size does not depend on the offsets it holds.
    const size_t topSize = index({Bytes(5 + 1 + 5 + 5 + 1 + (shortCharset ? 6 : 0), 0)}).size();
    // The offsets follow the order in which the parts are joined at the end, so the two must
    // change together. Without a short charset the CharStrings start at 4 + 6 + 22 + 2 = 34.
    const size_t charStringsAt = header.size() + names.size() + topSize + strings.size();
    const size_t privateAt = charStringsAt + glyphs.size();
    // DICT operands come before their operator: 17 takes the CharStrings offset, 18 the Private
    // size and then its offset, and 15 the charset offset.
    Bytes top = num(int32_t(charStringsAt));
    top.push_back(17);
    for (const Bytes& x : {num(int32_t(privateDict.size())), num(int32_t(privateAt))}) top.insert(top.end(), x.begin(), x.end());
    top.push_back(18);
    if (shortCharset) {
        // A charset at the program's end naming glyph 1 only.
        const Bytes at = num(int32_t(privateAt + privateDict.size()));
        top.insert(top.end(), at.begin(), at.end());
        top.push_back(15);
    }
    Bytes out = header;
    for (const Bytes& part : {names, index({top}), strings, glyphs, privateDict}) out.insert(out.end(), part.begin(), part.end());
    // Format 0, then the two-byte string id 1, "space", for glyph 1. Glyph 0 is .notdef by
    // definition and has no entry, and the bytes end before one for glyph 2.
    if (shortCharset) out.insert(out.end(), {0, 0, 1});
    return out;
}

TEST(Type1Cff, DictNumbersDeltasAndType2Limits) {
    // BlueValues as deltas -15 15 485 15, StdVW as 28 FF 38.
    const Bytes priv{uint8_t(139 - 15), uint8_t(139 + 15), 248, 121, uint8_t(139 + 15), 6, 28, 0xFF, 0x38, 11};
    Bytes pushes;
    for (int32_t i = 0; i < 25; ++i) pushes.push_back(139 + 10);
    Bytes moveDraw = pushes;
    moveDraw.push_back(21);   // rmoveto: a width and 24 more operands
    moveDraw.push_back(14);
    struct Case {
        const char* name;
        Bytes glyph;
        int32_t rc;
    };
    // The first case passes 24 operands, the Type 1 limit, which must not apply to Type 2
    // charstrings. The Private DICT names no subroutines, so callsubr has nothing to reach, and
    // the last case gives flex 2 operands where it takes 13.
    const Case cases[] = {
        {"25 operands", moveDraw, kT1Ok},
        {"subroutine", {139, 10, 14}, kT1BadFont},
        {"global subroutine", {139, 29, 139, 139, 21, 149, 149, 5, 14}, kT1Ok},
        {"flex with too few", {139, 139, 12, 35, 14}, kT1BadFont},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes program = Cff(priv, c.glyph);
        Arena arena;
        FontProgram* face = nullptr;
        // Starting at 1 makes the check for 0 below prove that the call wrote the value.
        int32_t mm = 1;
        ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 1), kT1Ok);
        EXPECT_EQ(mm, 0);
        const HintParameters& h = *face->hints;
        // DICT deltas add up: -15, then -15 + 15 = 0, then 0 + 485 = 485, then 485 + 15 = 500.
        // StdVW's two bytes FF 38 are a signed 16-bit number, -200.
        ASSERT_EQ(h.blueValueCount, 4);
        EXPECT_EQ(h.blueValues[0], -15);
        EXPECT_EQ(h.blueValues[1], 0);
        EXPECT_EQ(h.blueValues[2], 485);
        EXPECT_EQ(h.blueValues[3], 500);
        EXPECT_EQ(h.stdVW, -200);
        char* name = nullptr;
        ASSERT_EQ(GetEncodingName(face, 32, &arena.ops, &name), kT1Ok);   // StandardEncoding
        EXPECT_STREQ(name, "space");
        // The name belongs to the caller and has to go back through the same allocator, or the
        // arena would not be empty at the end.
        arena.ops.free(arena.ops.user, name);
        GlyphRequest r{face, 1000, 0, 0, -1000, 0, "space", 0, 0};
        GlyphPath* g = nullptr;
        // EXPECT and not ASSERT, so that a wrong result still reaches the clean-up and the leak
        // check below.
        EXPECT_EQ(GetGlyphPath(&r, &arena.ops, &g), c.rc);
        FreeGlyphPath(g, &arena.ops);
        CloseFontProgram(&face, &arena.ops);
        EXPECT_TRUE(arena.live.empty());
    }
    // The Type 1 interpreter takes 24 operands at most.
}

TEST(Type1Cff, GlyphsTheCharsetDoesNotNameAreLeftOut) {
    const Bytes program = Cff({}, {14}, true);
    Arena arena;
    FontProgram* face = nullptr;
    int32_t mm = 0;
    ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 1), kT1Ok);
    // The program holds three charstrings. Glyph 2 has no name and is dropped, while .notdef is
    // kept although the charset does not list it.
    ASSERT_EQ(face->charStringCount, 2);
    EXPECT_NE(FindCharString(face, "space"), nullptr);
    EXPECT_NE(FindCharString(face, ".notdef"), nullptr);
    CloseFontProgram(&face, &arena.ops);
    EXPECT_TRUE(arena.live.empty());
}

TEST(Type1Cff, MalformedProgramsFailCleanly) {
    const Bytes good = Cff({}, {14});
    // No bytes at all, a header cut short of its 4 bytes, and a program that stops just after the
    // count of the Top DICT INDEX: 4 bytes of header and 6 of names come before those two.
    std::vector<Bytes> bad = {{}, {1, 0, 4}, Bytes(good.begin(), good.begin() + 12)};
    // A real operand longer than its text.
    Bytes longReal = Cff({30, 0x12, 0x34, 0x56, 0x78, 0x91, 0x23, 0x45, 0x67, 0x89, 0x1f, 11}, {14});
    for (const Bytes& b : bad) {
        Arena arena;
        FontProgram* face = nullptr;
        int32_t mm = 0;
        EXPECT_EQ(OpenFontProgram(b.data(), b.size(), &arena.ops, &face, &mm, 1), kT1BadFont);
        EXPECT_TRUE(arena.live.empty());
    }
    Arena arena;
    FontProgram* face = nullptr;
    int32_t mm = 0;
    EXPECT_EQ(OpenFontProgram(longReal.data(), longReal.size(), &arena.ops, &face, &mm, 1), kT1BadFont);
    EXPECT_TRUE(arena.live.empty());
    // Every truncation of a good program fails or opens, and leaks nothing.
    for (size_t n = 0; n < good.size(); ++n) {
        // A fresh arena for each length ties a leak to the truncation that caused it.
        Arena a;
        FontProgram* f = nullptr;
        if (OpenFontProgram(good.data(), n, &a.ops, &f, &mm, 1) == kT1Ok) CloseFontProgram(&f, &a.ops);
        EXPECT_TRUE(a.live.empty());
    }
}

} // namespace
