// Skew measurement, deskew rotation, raster count and auto-crop on made pages: rotated by
// netpbm's pnmrotate and PIL, counted by pamsumm, cropped by ImageMagick and pnmcrop.
#include <cmath>
#include <regex>

#include "autocrop.h"
#include "deskew.h"
#include "despeck.h"
#include "stage_harness.h"
#include "vx/msg.h"

using namespace marktest;
using namespace markkit;

namespace {

bool Tools() { return Have("pnmrotate") && Have("pamsumm") && system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") == 0; }

// The measure the page operations run: despeckle 30/30, then the skew stage.
double Measure(const Page& pg) {
    // No page here can measure 99 degrees, so if the stage never writes its result the caller's
    // comparison fails and does not pass on a leftover 0.
    double angle = 99;
    EXPECT_EQ(RunIntoSink(ToTables(pg), [&](PipeLine* p) {
        return despeck_Open(p, 30, 30, pg.width, 0) | deskang_OpenAngle(p, pg.lines, pg.width, &angle);
    }), 0);
    return angle;
}

// Makes the test pages in a temporary directory and turns them with either tool. Both methods
// return the path of the PBM written. Tool errors are not reported here, so callers check that the
// page they read has lines.
struct Pages {
    std::string dir = TempDir("deskew");
    std::string Make(const std::string& kind, int w, int h, const std::string& extra = "") {
        // The name holds the kind and size but not the extra arguments, and an existing file is
        // used again. Within one directory, pages that differ only in extra need different sizes,
        // or the second call gets the first page.
        std::string f = dir + "/" + kind + std::to_string(w) + "x" + std::to_string(h) + ".pbm";
        if (!std::filesystem::exists(f)) Shell(Python() + kind + " " + f + " " + std::to_string(w) + " " + std::to_string(h) + " " + extra);
        return f;
    }
    std::string Rotated(const std::string& f, double deg, bool pil) {
        char name[64];
        // The angle enters the name with its sign and two decimals: text1700x2200.pbm turned by -2
        // becomes text1700x2200_pnm-2.00.pbm. Angles closer than a hundredth would share a file.
        snprintf(name, sizeof name, "_%s%+.2f.pbm", pil ? "pil" : "pnm", deg);
        std::string out = f.substr(0, f.size() - 4) + name;
        if (pil)
            Shell(Python() + "rotate " + f + " " + out + " " + std::to_string(deg));
        else
            Shell("pnmrotate -noantialias " + std::to_string(deg) + " " + f + " > " + out + " 2>/dev/null");
        return out;
    }
};

TEST(DeskewAngle, BandsOfTheLineCounts) {
    EXPECT_EQ(vx::mark::deskang_Slots(1000), 66);
    EXPECT_EQ(1000 / vx::mark::deskang_Slots(1000), 15);
    EXPECT_EQ(vx::mark::deskang_Slots(600), 50);
    EXPECT_EQ(600 / vx::mark::deskang_Slots(600), 12);
    EXPECT_EQ(vx::mark::deskang_Slots(30000), 1000);
    EXPECT_EQ(vx::mark::deskang_Slots(14), 0);
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    double a;
    // A page of 14 lines has no band at all, so the stage is refused when opened and not when run.
    // The next call is refused for its width, where width + 1, the end mark of a run table, would
    // no longer fit an int32.
    EXPECT_EQ(deskang_OpenAngle(p, 14, 1000, &a), -1);
    EXPECT_EQ(deskang_OpenAngle(p, 1000, INT32_MAX, &a), -1);
    ICL_ClosePipeLine(p);
}

TEST(DeskewAngle, EdgeFitRules) {
    // 40 points on a line of slope 0.05 with two wild points: the fit drops them.
    std::vector<int32_t> along, across;
    std::vector<uint8_t> found;
    for (int i = 0; i < 40; ++i) {
        along.push_back(i * 15);
        across.push_back(int32_t(100 + std::lround(i * 15 * 0.05)));
        found.push_back(1);
    }
    across[7] = 900;
    across[30] = 2;
    double angle, error;
    vx::mark::deskang_FitEdge(along.data(), across.data(), found.data(), 40, 501, &angle, &error);
    // A slope of 0.05 is about 2.86 degrees, the factor turning radians into degrees. With the two
    // wild points kept, neither this angle nor the small error below could be met.
    EXPECT_NEAR(angle, std::atan(0.05) * 57.29577951654374, 0.05);
    EXPECT_LE(error, 0.25);
    // Slope of 10 degrees and more is never taken; nine points are too few.
    for (int i = 0; i < 40; ++i) across[i] = int32_t(std::lround(i * 15 * 0.18));
    vx::mark::deskang_FitEdge(along.data(), across.data(), found.data(), 40, 501, &angle, &error);
    EXPECT_EQ(error, 1e10);
    EXPECT_EQ(angle, 0);
    for (int i = 0; i < 40; ++i) across[i] = 100;
    // These points lie exactly on a level line, so the count of nine is the only reason left to
    // refuse them.
    vx::mark::deskang_FitEdge(along.data(), across.data(), found.data(), 9, 501, &angle, &error);
    EXPECT_EQ(error, 1e10);
}

TEST(DeskewAngle, BlankAndSteepPagesGiveZero) {
    Page blank;
    blank.width = 800;
    blank.lines = 1000;
    blank.bits.assign(blank.Stride() * 1000, 0);
    // Compared exactly, since 0 is the set answer when no angle is found and not the outcome of a
    // fit. This half needs no outside tools and runs before the skip.
    EXPECT_EQ(Measure(blank), 0.0);
    if (!Tools()) GTEST_SKIP() << "netpbm or numpy/PIL missing";
    Pages pages;
    Page steep = ReadPbm(pages.Rotated(pages.Make("text", 1200, 1600), 12, false));
    ASSERT_GT(steep.lines, 0);
    // The page is turned by 12 degrees, past the 10 degree limit of the edge fit. The stage must
    // answer 0 and not some smaller angle, or a page would be turned by a wrong amount.
    EXPECT_EQ(Measure(steep), 0.0);
}

// Text pages and drawings turned by both tools: the measure is within 0.1 degree of the
// turn (content angle, positive counter-clockwise).
TEST(DeskewAngle, RotatedPagesMeasureWithinATenth) {
    if (!Tools()) GTEST_SKIP() << "netpbm or numpy/PIL missing";
    Pages pages;
    const std::string text = pages.Make("text", 1700, 2200, "2 3"), drawing = pages.Make("drawing", 2000, 1400);
    for (const std::string& f : {text, drawing})
        for (double deg : {0.25, -0.25, 0.5, -0.5, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 5.0, -5.0, 7.0, -7.0})
            for (bool pil : {false, true}) {
                // PIL turns the pages only at 1 and 5 degrees either way, as a second opinion on
                // sign and size. That makes 18 turned pages for each drawing or text, 36 in all.
                if (pil && std::fabs(deg) != 1.0 && std::fabs(deg) != 5.0) continue;
                Page pg = ReadPbm(pages.Rotated(f, deg, pil));
                ASSERT_GT(pg.lines, 0);
                EXPECT_NEAR(Measure(pg), deg, 0.1) << f << " " << deg << (pil ? " PIL" : " pnmrotate");
            }
}

TEST(DeskewAngle, FaxResolutionPage) {
    if (!Tools() || !Have("convert")) GTEST_SKIP() << "tools missing";
    Pages pages;
    const std::string f = pages.Make("text", 1728, 2200, "1 5");
    for (double deg : {1.0, -1.0}) {
        std::string r = pages.Rotated(f, deg, false), fax = r + ".fax.pbm";
        // 204 x 196 dpi: the lines squeezed by 196/204 as a fax machine scans them.
        Shell("convert " + r + " -density 204x196 -sample 100%x96.08% " + fax);
        Page pg = ReadPbm(fax);
        ASSERT_GT(pg.lines, 0);
        // Squeezing the lines scales the tangent of the angle by 196/204, so 1 degree becomes
        // about 0.961. The next check holds as well because that shift of 0.039 is within the
        // tolerance, so a fax page may be measured without correcting for its resolution.
        EXPECT_NEAR(Measure(pg), std::atan(std::tan(deg / 57.29577951654374) * 196.0 / 204.0) * 57.29577951654374, 0.1);
        EXPECT_NEAR(Measure(pg), deg, 0.1);
    }
}

TEST(Deskew, SizesAndTheZeroAngle) {
    vx::mark::DeskewGeometry g;
    // The arguments start with lines, then width. Turning by 1 degree moves 3000 lines sideways by
    // about 52.4 pixels and 2000 columns up or down by about 34.9 lines, and the output must be
    // large enough for both.
    ASSERT_TRUE(vx::mark::deskew2_Geometry(3000, 2000, -1.0, 0, 1.0, &g));
    EXPECT_EQ(g.outWidth, 2053);
    EXPECT_EQ(g.outLines, 3037);
    EXPECT_EQ(g.K, 36);
    EXPECT_EQ(g.H0, 0);
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    Trans* before = ICL_GetCurTrans(p);
    int32_t lines = 3000, width = 2000;
    // For angle 0 the call succeeds but adds no stage and leaves the sizes alone.
    EXPECT_EQ(deskew2_OpenSigned(p, &lines, &width, 0.0, 0, 1.0), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), before);
    EXPECT_EQ(lines, 3000);
    // Lines and width are read as the input size and overwritten with the output size. Stages
    // opened after this one must use the new values.
    EXPECT_EQ(deskew2_OpenSigned(p, &lines, &width, -1.0, 0, 1.0), 0);
    EXPECT_EQ(lines, 3037);
    EXPECT_EQ(width, 2053);
    // A ring above 32,000 lines is refused and messages still show afterwards.
    const int32_t mode = MSG_GetCurMode();
    // At 5 degrees, 2,000,000 columns shift by about 175,000 lines, far more than the ring may
    // hold. The refusal must leave the caller's sizes as they were, so that it can go on with the
    // page unturned.
    lines = 1000;
    width = 2000000;
    EXPECT_EQ(deskew2_Open(p, &lines, &width, -5.0, 0, 1.0), -1);
    EXPECT_EQ(MSG_GetCurMode(), mode);
    EXPECT_EQ(width, 2000000);
    ICL_ClosePipeLine(p);
}

TEST(Deskew, RunsLeaveAscendingAndTheCountsAdd) {
    std::mt19937 rng(7);
    std::vector<Bytes> in;
    for (int y = 0; y < 300; ++y) in.push_back(RandomLine(rng, 500, 20));
    for (double deg : {-0.3, -2.0, -7.0, 3.0}) {
        // The sizes are set anew for each angle, because opening the stage replaces them with
        // those of the turned page.
        int32_t lines = 300, width = 500;
        std::vector<Bytes> out;
        ASSERT_EQ(RunTables(in, [&](PipeLine* p) { return deskew2_OpenSigned(p, &lines, &width, deg, 0, 1.0); }, &out), 0);
        // The number of lines announced at opening has to be the number sent, since later stages
        // are set up with it before any line arrives.
        ASSERT_EQ(int32_t(out.size()), lines) << deg;
        for (const Bytes& l : out) {
            std::vector<int32_t> e = Entries(l);
            ASSERT_GE(e.size(), 3u);
            // Equal neighbours are allowed, as the end mark is repeated at the end of a table. A
            // falling entry would mean that pieces of a line were joined in the wrong order.
            for (size_t i = 1; i < e.size(); ++i) ASSERT_LE(e[i - 1], e[i]) << deg;
            EXPECT_EQ(e.back(), width + 1);
            EXPECT_GE(e.front(), 1);
        }
    }
}

// The shears turn counter-clockwise; a clockwise (negative) turn is theirs on the mirrored page.
TEST(Deskew, NegativeAngleIsTheMirroredTurn) {
    std::mt19937 rng(3);
    std::vector<Bytes> in;
    for (int y = 0; y < 200; ++y) in.push_back(RandomLine(rng, 400, 15));
    int32_t l1 = 200, w1 = 400, l2 = 200, w2 = 400;
    std::vector<Bytes> a, b;
    ASSERT_EQ(RunTables(in, [&](PipeLine* p) { return deskew2_OpenSigned(p, &l1, &w1, -2.0, 0, 1.0); }, &a), 0);
    ASSERT_EQ(RunTables(in, [&](PipeLine* p) {
        int32_t r = TRL_OpenMirror(p, 400) | deskew2_Open(p, &l2, &w2, 2.0, 0, 1.0);
        // The second mirror takes the width by value, so it stands in a statement of its own,
        // after deskew2_Open has changed w2 from 400 to the turned width. Mirroring by the old
        // width would shift the page.
        return r | TRL_OpenMirror(p, w2);
    }, &b), 0);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(w1, w2);
    // Comparing the unpacked bits tests the pixels themselves and not how the tables happen to be
    // written.
    EXPECT_TRUE(FromTables(a, w1).bits == FromTables(b, w2).bits);
}

// A page turned by pnmrotate and turned back: it re-measures flat and keeps its black
// pixels (counted against pamsumm of the inverted page). The measure and the rotation both
// count counter-clockwise as the page is seen, so the opposite of the measured angle, moved
// 0.005 further from zero, turns it back.
TEST(Deskew, TurnedBackPageIsFlatAndKeepsItsBlack) {
    if (!Tools()) GTEST_SKIP() << "netpbm or numpy/PIL missing";
    Pages pages;
    const std::string f = pages.Make("text", 1700, 2200, "2 3");
    for (double deg : {1.0, -2.0, 5.0}) {
        const std::string r = pages.Rotated(f, deg, false);
        Page pg = ReadPbm(r);
        const double angle = Measure(pg);
        // A measured 1.0 gives -1.005, and -2.0 gives 2.005.
        const double fix = -(angle + (angle > 0 ? 0.005 : -0.005));
        int32_t lines = pg.lines, width = pg.width;
        int64_t black = -1, white = -1;
        std::vector<Bytes> out;
        ASSERT_EQ(RunTables(ToTables(pg), [&](PipeLine* p) {
            return deskew2_OpenSigned(p, &lines, &width, fix, 0, 1.0) | rastct_Open(p, &black, &white);
        }, &out), 0);
        ASSERT_EQ(int32_t(out.size()), lines);
        // Each pixel of the output is counted once as black or white, including the white
        // uncovered by the turn, so the sum is the area of the new size and not of the old.
        EXPECT_EQ(black + white, int64_t(lines) * width);
        Page back = FromTables(out, width);
        EXPECT_LT(std::fabs(Measure(back)), 0.1) << deg;
        // Netpbm reads white in a PBM as 1 and black as 0, so the page is inverted first and the
        // sum is then its number of black pixels. The count is of the page before it is turned
        // back, which is why 2 percent is allowed.
        const double peer = std::stod(Shell("pnminvert " + r + " | pamsumm -sum -brief"));
        EXPECT_LT(std::fabs(double(black) - peer) / peer, 0.02) << deg;
    }
}

TEST(RasterCount, CountsAgainstPamsumm) {
    if (!Tools()) GTEST_SKIP() << "netpbm or numpy/PIL missing";
    Pages pages;
    const std::string f = pages.Make("drawing", 1000, 700);
    Page pg = ReadPbm(f);
    int64_t black = -1, white = -1;
    ASSERT_EQ(RunTables(ToTables(pg), [&](PipeLine* p) { return rastct_Open(p, &black, &white); }, nullptr), 0);
    // Nothing is turned here, so the two counts must agree exactly.
    EXPECT_EQ(double(black), std::stod(Shell("pnminvert " + f + " | pamsumm -sum -brief")));
    EXPECT_EQ(black + white, int64_t(1000) * 700);
}

std::vector<int32_t> Crop(const Page& pg) {
    // The -9 values are no valid answer, not even for a blank page, so a range that was never
    // written shows up in the comparison.
    int32_t r[4] = {-9, -9, -9, -9};
    EXPECT_EQ(RunIntoSink(ToTables(pg), [&](PipeLine* p) { return autocrop_Open(p, pg.lines, pg.width, r); }), 0);
    return {r[0], r[1], r[2], r[3]};
}

TEST(AutoCrop, EdgeCases) {
    Page pg;
    pg.width = 40;
    pg.lines = 12;
    pg.bits.assign(pg.Stride() * 12, 0);
    EXPECT_EQ(Crop(pg), (std::vector<int32_t>{39, -2, 0, 0}));
    pg.bits[7 * pg.Stride() + 1] = 0x20; // column 10 of line 7
    EXPECT_EQ(Crop(pg), (std::vector<int32_t>{10, 10, 7, 7}));
    pg.bits[9 * pg.Stride() + 4] = 0xFF; // columns 32 .. 39 of line 9
    EXPECT_EQ(Crop(pg), (std::vector<int32_t>{10, 39, 7, 9}));
}

TEST(AutoCrop, RectangleOfThePeers) {
    if (!Tools() || !Have("convert") || !Have("pnmcrop")) GTEST_SKIP() << "tools missing";
    Pages pages;
    for (const std::string& f : {pages.Make("text", 1200, 1500, "2 9"), pages.Make("drawing", 900, 700, "4")}) {
        Page pg = ReadPbm(f);
        std::vector<int32_t> r = Crop(pg);
        // ImageMagick: WxH+X+Y of the trim box.
        int w = 0, h = 0, x = 0, y = 0;
        ASSERT_EQ(sscanf(Shell("convert " + f + " -format '%@' info:").c_str(), "%dx%d+%d+%d", &w, &h, &x, &y), 4) << f;
        // The trim box gives an offset and a size, while the crop range is inclusive at both ends,
        // hence the - 1.
        EXPECT_EQ(r, (std::vector<int32_t>{x, x + w - 1, y, y + h - 1})) << f;
        // pnmcrop: the columns and rows it would cut from each side.
        std::string v = Shell("pnmcrop -white -verbose " + f + " 2>&1 >/dev/null");
        // A count left at -1 means pnmcrop said nothing about that side. The comparison needs all
        // four, so the made pages must have a white margin on every side, and a missing message
        // counts as a failure.
        int left = -1, right = -1, top = -1, bottom = -1;
        const std::regex re("Cropping ([0-9]+) pixels from the ([a-z]+) border");
        for (std::sregex_iterator it(v.begin(), v.end(), re), end; it != end; ++it) {
            const int n = std::stoi((*it)[1]);
            const std::string side = (*it)[2];
            (side == "left" ? left : side == "right" ? right : side == "top" ? top : bottom) = n;
        }
        if (left >= 0 && right >= 0 && top >= 0 && bottom >= 0)
            EXPECT_EQ(r, (std::vector<int32_t>{left, pg.width - 1 - right, top, pg.lines - 1 - bottom})) << v;
        else
            ADD_FAILURE() << "pnmcrop said: " << v;
    }
}

} // namespace

namespace {

// 8-bit and plane pages turned back: thresholded, they re-measure flat, keep their black,
// and what the turn uncovers is the background 255.
TEST(DeskewColour, GrayAndPlanePagesTurnBack) {
    if (!Tools()) GTEST_SKIP() << "netpbm or numpy/PIL missing";
    Pages pages;
  for (double deg : {-2.0, 3.0}) {
    const std::string r = pages.Rotated(pages.Make("text", 1000, 1300, "2 8"), deg, false);
    Page pg = ReadPbm(r);
    ASSERT_GT(pg.lines, 0);
    const double angle = Measure(pg);
    // The correction below is worked out from this angle, so a wrong measure ends the test here
    // and is not mistaken for a fault of the rotation.
    ASSERT_NEAR(angle, deg, 0.1);
    int64_t black = 0;
    std::vector<Bytes> gray;
    for (int32_t y = 0; y < pg.lines; ++y) {
        // Each row starts out white at 255 and black pixels are set to 0. They are counted on the
        // way for the comparison after the turn.
        Bytes row(size_t(pg.width), '\xff');
        for (int32_t x = 0; x < pg.width; ++x)
            if (pg.Black(x, y)) row[size_t(x)] = 0, ++black;
        gray.push_back(row);
    }
    for (int32_t form : {int32_t(TRL_8BIT), int32_t(TRL_PLANES)}) {
        Source src;
        src.form = form;
        // The plane page carries the same row three times. After the turn the planes must still be
        // equal, which shows that all three get the same shifts.
        for (const Bytes& row : gray) src.groups.push_back(form == TRL_8BIT ? Group{row} : Group{row, row, row});
        Sink sink;
        int32_t lines = pg.lines, width = pg.width;
        const double fix = -(angle + (angle > 0 ? 0.005 : -0.005));
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return deskewc_OpenSigned(p, &lines, &width, fix, 0, 1.0, 255); }), 0);
        ASSERT_EQ(int32_t(sink.got.size()), lines);
        Page back;
        back.width = width;
        back.lines = lines;
        back.bits.assign(back.Stride() * size_t(lines), 0);
        int64_t blackBack = 0;
        for (int32_t y = 0; y < lines; ++y) {
            const Group& g = sink.got[size_t(y)];
            ASSERT_EQ(g.size(), form == TRL_8BIT ? 1u : 3u);
            ASSERT_EQ(int32_t(g[0].size()), width);
            for (const Bytes& plane : g) ASSERT_EQ(plane, g[0]);
            for (int32_t x = 0; x < width; ++x)
                if (uint8_t(g[0][size_t(x)]) < 128) {
                    back.bits[size_t(y) * back.Stride() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                    ++blackBack;
                }
        }
        // The first pixel of the first line and the last pixel of the last line lie in corners
        // that the turned page does not cover, so they must hold the background passed in.
        EXPECT_EQ(uint8_t(sink.got[0][0][0]), 255);
        EXPECT_EQ(uint8_t(sink.got.back()[0][size_t(width - 1)]), 255);
        EXPECT_LT(std::fabs(Measure(back)), 0.1) << form;
        EXPECT_LT(std::fabs(double(blackBack - black)) / double(black), 0.02) << form;
    }
  }
}

TEST(DeskewColour, SizesAndRefusals) {
    vx::mark::DeskewGeometry g;
    ASSERT_TRUE(vx::mark::deskewc_Geometry(3000, 2000, -1.0, 0, 1.0, &g));
    EXPECT_EQ(g.K, 36);
    EXPECT_EQ(g.outLines, 3037);
    // Compared with the bilevel geometry for the same page, the lines agree but the width is 36 /
    // 5 = 7 larger, 2060 in all. Code that sizes buffers must ask the geometry function of the
    // stage it opens.
    EXPECT_EQ(g.outWidth, 2053 + 36 / 5);
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    int32_t lines = 100, width = 100;
    // The pipe carries run tables, which this stage does not take. Angle 0 is accepted on the same
    // pipe, as there is nothing to turn.
    EXPECT_EQ(deskewc_Open(p, &lines, &width, -1.0, 0, 1.0, 255), -1);
    EXPECT_EQ(deskewc_Open(p, &lines, &width, 0.0, 0, 1.0, 255), 0);
    ICL_ClosePipeLine(p);
}

} // namespace
