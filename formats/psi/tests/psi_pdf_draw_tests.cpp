// PDF pages drawn by psi-render beside mutool at 100 dpi: fax-coded image masks, shadings,
// opacity, soft-masked images, text render modes, mirrored text, glyphs on control codes,
// turned images, forms and even-odd clips, tiling patterns over a grey ground, on hand-written files made when the tests start
// (peers/pdf_drawing_cases.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "psi_peer_util.h"
#include "recording_device.h"

namespace {
using psi_peer::have;
using psi_peer::slurp;

class PsiPdfDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new psi_peer::PeerTempDir("psi_pdf_draw");
        made = have("mutool") && std::system(("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) +
                                              "/peers/pdf_drawing_cases.py '" + folder->path + "'")
                                                 .c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        if (!made) GTEST_SKIP() << "no mutool, or python3 without PIL";
    }
    // The case's page drawn by psi-render and by mutool, grey.
    static bool draw(const std::string& name, psi_rec::Picture* ours, psi_rec::Picture* theirs) {
        const std::string pdf = folder->path + "/" + name + ".pdf", o = folder->path + "/" + name + ".o.pgm",
                          m = folder->path + "/" + name + ".m.pgm";
        const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
        if (std::system((render + " '" + pdf + "' 1 -r 100 '" + o + "'").c_str()) != 0) return false;
        psi_peer::shell("mutool draw -q -r 100 -c gray -o '" + m + "' '" + pdf + "' 1 2>/dev/null");
        return psi_rec::readPgm(slurp(o), ours) && psi_rec::readPgm(slurp(m), theirs) && ours->width == theirs->width &&
               ours->height == theirs->height;
    }
    static double agreement(const psi_rec::Picture& a, const psi_rec::Picture& b) {
        size_t same = 0;
        for (size_t i = 0; i < a.grey.size(); ++i) same += (a.grey[i] < 128) == (b.grey[i] < 128);
        return double(same) / double(a.grey.size());
    }
    static psi_peer::PeerTempDir* folder;
    static bool made;
};
psi_peer::PeerTempDir* PsiPdfDrawTest::folder = nullptr;
bool PsiPdfDrawTest::made = false;

// A 64 x 64 image mask, plain and CCITT G4 coded (black coded as 0 and as 1), each Decode:
// every one paints the pixels mutool paints, the fax-coded ones as the plain ones.
TEST_F(PsiPdfDrawTest, FaxCodedMasksPaintTheirInkAsThePlainOnes) {
    for (const char* name : {"mask-plain", "mask-plain-decode", "mask-fax", "mask-fax-decode", "mask-fax-black0",
                             "mask-fax-decode-black0"}) {
        SCOPED_TRACE(name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(name, &ours, &theirs));
        EXPECT_GT(agreement(ours, theirs), 0.98);
    }
}

// The mean grey of a box of the picture, given in points from the page's top left.
double meanGrey(const psi_rec::Picture& p, double x0, double y0, double x1, double y1) {
    const double k = 100.0 / 72.0;
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = int32_t(y0 * k); y < int32_t(y1 * k) && y < p.height; ++y)
        for (int32_t x = int32_t(x0 * k); x < int32_t(x1 * k) && x < p.width; ++x, ++n) sum += p.grey[size_t(y) * p.width + x];
    return n ? sum / double(n) : -1;
}

// Axial and radial shadings black to white, left to right over a 160 x 100 pt box: the box's
// left and right quarters far apart, its middle between, each within a few levels of mutool's;
// a white box at fill opacity one half on black shows mid grey, a black stroke at stroke
// opacity one half on white too.
TEST_F(PsiPdfDrawTest, ShadingsRunTheirRampAndOpacityShowsThrough) {
    for (const char* name : {"axial", "radial"}) {
        SCOPED_TRACE(name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(name, &ours, &theirs));
        const double left = meanGrey(ours, 22, 55, 60, 145), middle = meanGrey(ours, 80, 55, 120, 145),
                     right = meanGrey(ours, 140, 55, 178, 145);
        EXPECT_GT(right - left, 150);
        EXPECT_GT(middle, left);
        EXPECT_LT(middle, right);
        for (const double x : {22.0, 80.0, 140.0})
            EXPECT_NEAR(meanGrey(ours, x, 55, x + 38, 145), meanGrey(theirs, x, 55, x + 38, 145), 8) << x;
    }
    // A stitching function's stops are rings about the centre: dark, light at half the
    // radius, dark again, whatever the direction from the centre (they once coloured a wedge
    // along the first outline point and left the rest the second stop's colour).
    {
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw("radial-stitched", &ours, &theirs));
        for (const double x : {22.0, 80.0, 140.0})
            for (const double y : {55.0, 100.0})
                EXPECT_NEAR(meanGrey(ours, x, y, x + 38, y + 45), meanGrey(theirs, x, y, x + 38, y + 45), 12)
                    << x << "," << y;
        EXPECT_GT(meanGrey(ours, 80, 55, 120, 145) - meanGrey(ours, 140, 55, 178, 145), 60);
    }
    // A ramp over a domain of 0 to 100 in two stitched pieces (as TikZ writes it), across by
    // sh, once white across; the plain ramp upwards filling a path, once upside down.
    for (const char* name : {"axial-domain", "axial-up"}) {
        SCOPED_TRACE(name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(name, &ours, &theirs));
        const bool up = std::string(name) == "axial-up";
        for (double at = 25; at < 175; at += 15) {
            const double x = up ? 95 : at, y = up ? at : 95;
            EXPECT_NEAR(meanGrey(ours, x, y, x + 10, y + 10), meanGrey(theirs, x, y, x + 10, y + 10), 6) << at;
        }
    }
    psi_rec::Picture ours, theirs;
    ASSERT_TRUE(draw("opacity", &ours, &theirs));
    const double box = meanGrey(ours, 55, 55, 145, 145);
    EXPECT_GE(box, 110);
    EXPECT_LE(box, 145);
    EXPECT_LT(meanGrey(ours, 5, 5, 40, 40), 5);
    EXPECT_NEAR(box, meanGrey(theirs, 55, 55, 145, 145), 5);
    // A stroke at /CA one half: as grey over white.
    ASSERT_TRUE(draw("stroke-opacity", &ours, &theirs));
    const double line = meanGrey(ours, 30, 95, 170, 105);
    EXPECT_GE(line, 110);
    EXPECT_LE(line, 145);
    EXPECT_NEAR(line, meanGrey(theirs, 30, 95, 170, 105), 5);
}

// A radial shading white at the middle of a 160 pt box to black at radius 50: extended, the
// box's corners past the end circle take the end colour (filled by a shading pattern, by sh,
// and with the start circle extended too), as mutool paints them; not extended, they stay
// unpainted. The disc keeps mutool's ramp across it, flat white inside a start circle of
// radius 10 (once a ramp to the middle, 20 to 30 levels off).
TEST_F(PsiPdfDrawTest, RadialShadingExtendedPastItsEndCirclePaintsTheCorners) {
    const struct {
        const char* name;
        bool extended;
    } cases[] = {{"radial-extend", true}, {"radial-extend-sh", true}, {"radial-extend-start", true},
                 {"radial-extend-none", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(c.name, &ours, &theirs));
        for (const double x : {22.0, 160.0})
            for (const double y : {22.0, 160.0}) {
                const double corner = meanGrey(ours, x, y, x + 18, y + 18);
                EXPECT_NEAR(corner, meanGrey(theirs, x, y, x + 18, y + 18), 6) << x << "," << y;
                if (c.extended) EXPECT_LT(corner, 5) << x << "," << y;
                else EXPECT_GT(corner, 250) << x << "," << y;
            }
        for (double x = 55; x < 145; x += 10)
            EXPECT_NEAR(meanGrey(ours, x, 97, x + 6, 103), meanGrey(theirs, x, 97, x + 6, 103), 6) << x;
    }
}

// A black 2 x 2 image whose soft mask is 0 on the left and 255 on the right: the left half of
// its box stays white, the right half is black, as mutool draws it.
TEST_F(PsiPdfDrawTest, SoftMaskedImageLeavesItsTransparentHalfUnpainted) {
    psi_rec::Picture ours, theirs;
    ASSERT_TRUE(draw("smask", &ours, &theirs));
    EXPECT_GT(meanGrey(ours, 24, 55, 96, 145), 250);
    EXPECT_LT(meanGrey(ours, 104, 55, 176, 145), 5);
    EXPECT_GT(agreement(ours, theirs), 0.98);
}

// Render mode 1 strokes in the stroking colour: "H" in red fill and blue stroke draws blue,
// no red; mode 7 clips to the glyphs, so a page-sized fill after "AB" inks the letters only.
TEST_F(PsiPdfDrawTest, TextRenderModesStrokeInTheStrokeColourAndClip) {
    const std::string pdf = folder->path + "/tr1.pdf", out = folder->path + "/tr1.o.ppm";
    ASSERT_EQ(std::system((std::string(VX_ENGINE_DIR) + "/psi-render '" + pdf + "' 1 -r 100 -c '" + out + "'").c_str()), 0);
    psi_rec::Picture colour;
    ASSERT_TRUE(psi_rec::readPgm(slurp(out), &colour));
    ASSERT_EQ(colour.channels, 3);
    size_t blue = 0, red = 0;
    for (size_t i = 0; i + 2 < colour.grey.size(); i += 3) {
        const uint8_t* c = &colour.grey[i];
        blue += c[2] > 150 && c[0] < 100;
        red += c[0] > 150 && c[2] < 100;
    }
    EXPECT_GT(blue, 1000u);
    EXPECT_EQ(red, 0u);
    psi_rec::Picture ours, theirs;
    ASSERT_TRUE(draw("tr7", &ours, &theirs));
    size_t ink = 0;
    for (uint8_t v : ours.grey) ink += v < 128;
    EXPECT_GT(ink, ours.grey.size() / 50);
    EXPECT_LT(ink, ours.grey.size() / 10);
    EXPECT_GT(agreement(ours, theirs), 0.98);
}

// The columns a picture's ink spans; false without ink.
bool inkColumns(const psi_rec::Picture& p, int32_t* first, int32_t* last) {
    *first = p.width, *last = -1;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (p.grey[size_t(y) * p.width + x] < 128) *first = std::min(*first, x), *last = std::max(*last, x);
    return *last >= 0;
}

// Text under a negative x scale mirrors about its anchor (x 150 pt): it lies left of the
// anchor, as wide as the word drawn plainly, where mutool draws it.
TEST_F(PsiPdfDrawTest, MirroredTextRunsBackFromItsAnchor) {
    psi_rec::Picture ours, theirs, plain, plainTheirs;
    ASSERT_TRUE(draw("mirror", &ours, &theirs));
    ASSERT_TRUE(draw("plain", &plain, &plainTheirs));
    int32_t a = 0, b = 0, pa = 0, pb = 0, ma = 0, mb = 0;
    ASSERT_TRUE(inkColumns(ours, &a, &b));
    ASSERT_TRUE(inkColumns(plain, &pa, &pb));
    ASSERT_TRUE(inkColumns(theirs, &ma, &mb));
    const double anchor = 150 * 100.0 / 72.0, width = pb - pa + 1;
    EXPECT_LE(b, anchor + 2);
    EXPECT_NEAR(b - a + 1, width, 0.1 * width);
    EXPECT_NEAR(a, ma, 4);
    EXPECT_NEAR(b, mb, 4);
    EXPECT_GT(agreement(ours, theirs), 0.98);
}

// Glyphs that code page 1252 lacks (hungarumlaut, caron, Lslash, by Differences and by the
// standard encoding's code) reach the face on their control codes and draw as the characters
// it prints for them, as the same characters shown plainly do: no hollow box, no letter of the
// code they sit on. fi draws as its two letters.
TEST_F(PsiPdfDrawTest, GlyphsOnControlCodesDrawAsTheirPrintedCharacters) {
    psi_rec::Picture ours, theirs, printed, printedTheirs;
    ASSERT_TRUE(draw("accents", &ours, &theirs));
    ASSERT_TRUE(draw("accents-printed", &printed, &printedTheirs));
    size_t ink = 0, differ = 0;
    // Up to the fi, whose letters the face spaces as a pair.
    for (int32_t y = 0; y < ours.height; ++y)
        for (int32_t x = 0; x < 185 && x < ours.width; ++x) {
            const size_t i = size_t(y) * ours.width + x;
            ink += ours.grey[i] < 128;
            differ += (ours.grey[i] < 128) != (printed.grey[i] < 128);
        }
    EXPECT_GT(ink, 200u);
    EXPECT_EQ(differ, 0u);
    int32_t a = 0, b = 0, pa = 0, pb = 0;
    ASSERT_TRUE(inkColumns(ours, &a, &b));
    ASSERT_TRUE(inkColumns(printed, &pa, &pb));
    EXPECT_NEAR(b, pb, 3);
}

// A 4 x 3 image of large samples placed in each of the eight ways a quarter-turning matrix
// can place it: each sample lands where mutool draws it, none a sample off along a turned or
// mirrored side, and the mirrored quarter turns inside their box.
TEST_F(PsiPdfDrawTest, TurnedAndMirroredImagesPutEachSampleInItsPlace) {
    for (const char* name : {"upright", "90", "180", "270", "mirrored", "flipped", "mirrored-90", "mirrored-270"}) {
        SCOPED_TRACE(name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(std::string("turn-") + name, &ours, &theirs));
        EXPECT_GT(agreement(ours, theirs), 0.97);
        EXPECT_GT(psi_rec::inkOverlap(ours, theirs, 2), 0.9);
    }
}

// Drawing the earlier sessions found wrong and that now holds: a form XObject drawn at two
// sizes with its own resources, and a clip by the even-odd rule (W*) that leaves the hole.
TEST_F(PsiPdfDrawTest, FormsAndEvenOddClipsDrawAsMutoolDoes) {
    for (const char* name : {"form", "eoclip"}) {
        SCOPED_TRACE(name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(name, &ours, &theirs));
        EXPECT_GT(agreement(ours, theirs), 0.98);
        EXPECT_GE(psi_rec::inkOverlap(ours, theirs, 2), 0.9);
    }
    // The hole stays white.
    psi_rec::Picture ours, theirs;
    ASSERT_TRUE(draw("eoclip", &ours, &theirs));
    EXPECT_GT(meanGrey(ours, 70, 70, 130, 130), 250);
    EXPECT_LT(meanGrey(ours, 25, 25, 55, 175), 5);
}
// A tiling pattern whose 40 pt cell paints only a small black square at its corner, filled
// over a page whose left half is grey, plainly and with the cell drawing a transparency group
// under a soft mask: between the squares the grey shows through on the left and the page stays
// white on the right, as mutool draws it (the area under the cells was once painted white).
TEST_F(PsiPdfDrawTest, TilingCellsLeaveWhatLiesUnderTheirGapsShowing) {
    for (const char* name : {"pattern-over", "pattern-group"}) {
        SCOPED_TRACE(name);
        psi_rec::Picture ours, theirs;
        ASSERT_TRUE(draw(name, &ours, &theirs));
        for (const double x : {15.0, 55.0, 135.0})
            for (const double y : {45.0, 125.0, 165.0})
                EXPECT_NEAR(meanGrey(ours, x, y, x + 20, y + 15), meanGrey(theirs, x, y, x + 20, y + 15), 4) << x << "," << y;
        const double grey = meanGrey(ours, 15, 165, 35, 185);
        EXPECT_GT(grey, 110);
        EXPECT_LT(grey, 145);
    }
    // The squares themselves, plain, are black where mutool has them.
    psi_rec::Picture ours, theirs;
    ASSERT_TRUE(draw("pattern-over", &ours, &theirs));
    EXPECT_NEAR(meanGrey(ours, 42, 152, 48, 158), meanGrey(theirs, 42, 152, 48, 158), 8);
    EXPECT_LT(meanGrey(ours, 162, 152, 168, 158), 10);
}
}  // namespace

