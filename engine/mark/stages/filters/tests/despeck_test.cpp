// Despeckle against a Python flood fill over the same pages (PIL specks and netpbm's
// pbmnoise merged by pamarith), and the small cases of what a speck is.
#include <array>

#include "despeck.h"
#include "stage_harness.h"

using namespace marktest;
using namespace markkit;

namespace {

// Stride() is the bytes of one line, so the page is lines x stride bytes of zeros. A zero bit is
// white and Fill sets bits for black.
Page Blank(int32_t w, int32_t h) {
    Page p;
    p.width = w;
    p.lines = h;
    p.bits.assign(p.Stride() * size_t(h), 0);
    return p;
}

// Sets a rectangle black, the leftmost pixel in a byte's top bit: column 10 is byte 1, mask 0x20.
// Bits are or-ed in, so boxes may overlap. Nothing is clipped, so a box must lie inside the page:
// in a page 80 wide, x 77 with width 3 ends exactly at the last column.
void Fill(Page& p, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) p.bits[size_t(y) * p.Stride() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

// Takes the page through run tables, the only form the stage is opened on here, and back to bits.
// A failed run is recorded but does not stop the caller, since an ASSERT cannot be used in a
// function that returns a value.
Page Despeckle(const Page& in, int32_t area, int32_t size, int32_t marker = 0) {
    std::vector<Bytes> out;
    EXPECT_EQ(RunTables(ToTables(in), [&](PipeLine* p) { return despeck_Open(p, area, size, in.width, marker); }, &out), 0);
    return FromTables(out, in.width);
}

TEST(Despeckle, WhatIsASpeck) {
    struct Case {
        const char* name;
        int32_t area, size;
        std::vector<std::array<int32_t, 4>> boxes; // x, y, w, h
        std::vector<std::array<int32_t, 4>> kept;
    };
    const std::vector<Case> cases{
        {"5x5 square goes", 30, 30, {{10, 10, 5, 5}}, {}},
        {"31-pixel line stays", 30, 30, {{10, 10, 31, 1}}, {{10, 10, 31, 1}}},
        {"pixel diagonal to a long line stays", 30, 30, {{10, 10, 40, 1}, {50, 11, 1, 1}}, {{10, 10, 40, 1}, {50, 11, 1, 1}}},
        {"4x4 square survives area 10", 10, 30, {{10, 10, 4, 4}}, {{10, 10, 4, 4}}},
        {"speck on the last line goes", 30, 30, {{20, 39, 3, 1}}, {}},
        {"tall thin group stays", 30, 7, {{5, 2, 1, 8}}, {{5, 2, 1, 8}}},
        {"7 lines high goes", 30, 7, {{5, 2, 1, 7}}, {}},
        {"run touching the right border", 30, 30, {{77, 3, 3, 2}}, {}},
        {"separate from a near long line", 30, 30, {{10, 10, 40, 1}, {52, 12, 2, 2}}, {{10, 10, 40, 1}}},
    };
    for (const Case& c : cases) {
        Page in = Blank(80, 40), want = Blank(80, 40);
        for (auto& b : c.boxes) Fill(in, b[0], b[1], b[2], b[3]);
        for (auto& b : c.kept) Fill(want, b[0], b[1], b[2], b[3]);
        // The whole bitmap is compared, so a case also fails if the stage adds or loses pixels
        // away from the boxes.
        EXPECT_TRUE(Despeckle(in, c.area, c.size).bits == want.bits) << c.name;
    }
}

// The opener returns 0 both when it adds a stage and when there is nothing to do, so the current
// node is compared with the source to tell the two apart. Area 1000 with size 10 adds nothing, as
// a 10 x 10 box holds at most 100 pixels.
TEST(Despeckle, ValuesThatDescribeNoSpeckAddNothing) {
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    Trans* head = ICL_GetCurTrans(p);
    EXPECT_EQ(despeck_Open(p, 1000, 10, 100, 0), 0);
    EXPECT_EQ(despeck_Open(p, 0, 10, 100, 0), 0);
    EXPECT_EQ(despeck_Open(p, 10, 0, 100, 0), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), head);
    // Here the size is cut to 253, and 253 x 253 = 64009 is more than 1000, so a node is added.
    EXPECT_EQ(despeck_Open(p, 1000, 300, 100, 0), 0); // size 253
    EXPECT_NE(ICL_GetCurTrans(p), head);
    ICL_ClosePipeLine(p);
    p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_MSB), 0);
    EXPECT_EQ(despeck_Open(p, 30, 30, 100, 0), -1);
    ICL_ClosePipeLine(p);
}

// Whole pages: stage output cmp-equal to the oracle's.
TEST(Despeckle, NoisyPagesEqualTheOracle) {
    if (system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0 || !Have("pbmnoise") || !Have("pamarith"))
        GTEST_SKIP() << "numpy/PIL or netpbm missing";
    const std::string d = TempDir("despeck");
    const std::string page = d + "/page.pbm", specks = d + "/specks.pbm", noise = d + "/noise.pbm", noisy = d + "/noisy.pbm";
    Shell(Python() + "text " + page + " 700 900 2 4");
    Shell(Python() + "specks " + page + " " + specks + " 400 5");
    // The fixed seed gives the same noise on each run.
    Shell("pbmnoise -ratio=1/64 -randomseed=9 700 900 > " + noise);
    // Netpbm's arithmetic takes white as 1 in a PBM, so the and keeps the black of both pages.
    Shell("pamarith -and " + specks + " " + noise + " > " + noisy);
    Page in = ReadPbm(noisy);
    ASSERT_EQ(in.width, 700);
    struct Case { int32_t area, size, marker; } cases[] = {{30, 30, 0}, {10, 30, 0}, {7, 7, 0}, {1000, 300, 0}, {1000, 10, 0}, {30, 30, 1}};
    for (const Case& c : cases) {
        // The size limit as the oracle needs it. Cutting it to the area changes no result: a
        // connected group wider or higher than the area has more pixels than the area as well.
        const int32_t s = std::min({c.size, 253, c.area});
        const std::string want = d + "/want.pbm", got = d + "/got.pbm";
        // No stage is added for such values, so the page must come out as it went in: 1000 / 10
        // gives 1000 > 100.
        if (int64_t(c.area) > int64_t(s) * s)
            Shell("cp " + noisy + " " + want);
        else
            Shell(Python() + "despeck " + noisy + " " + want + " " + std::to_string(c.area) + " " + std::to_string(s) +
                  (c.marker ? " 1" : " 0"));
        WritePbm(got, Despeckle(in, c.area, c.size, c.marker));
        int status = -1;
        // cmp looks at the headers too, so WritePbm and the tools must write them alike.
        Shell("cmp " + got + " " + want, &status);
        EXPECT_EQ(status, 0) << c.area << "/" << c.size << " marker " << c.marker;
    }
}

} // namespace

namespace {

// The kit's raw-G4 oracle: a despeckled page coded as raw T.6 by the core decodes, through
// libtiff's tiffcp, to the same page.
TEST(KitOracle, RawG4OfADespeckledPage) {
    if (system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0 || !Have("tiffcp") || !Have("tifftopnm"))
        GTEST_SKIP() << "numpy/PIL, libtiff-tools or netpbm missing";
    const std::string d = TempDir("g4");
    const std::string page = d + "/page.pbm", noisy = d + "/noisy.pbm";
    Shell(Python() + "text " + page + " 500 600 1 2");
    Shell(Python() + "specks " + page + " " + noisy + " 200 3");
    Page in = ReadPbm(noisy);
    ASSERT_EQ(in.width, 500);
    Page clean = Despeckle(in, 30, 30);
    Source src;
    src.form = TRL_TBL;
    // One group of a single message for each line.
    for (const Bytes& l : ToTables(clean)) src.groups.push_back({l});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenTBLtoGR4MSB(p, clean.lines, clean.width); }), 0);
    Bytes raw;
    // T.6 data has no framing by line, so the messages joined in order are the whole file.
    for (const Bytes& b : Flat(sink)) raw += b;
    ASSERT_FALSE(raw.empty());
    WriteFile(d + "/page.g4", raw);
    WritePbm(d + "/want.pbm", clean);
    int status = -1;
    // Raw T.6 carries no dimensions either, so the width and height go along as arguments and must
    // match the page made above.
    Shell("/usr/bin/python3 " + KitDir() + "/g4_oracle.py " + d + "/page.g4 500 600 " + d + "/got.pbm", &status);
    ASSERT_EQ(status, 0);
    Page got = ReadPbm(d + "/got.pbm");
    EXPECT_EQ(got.width, 500);
    EXPECT_TRUE(got.bits == clean.bits);
}

} // namespace
