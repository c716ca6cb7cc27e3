// Clip stages and run-table helpers, through the core's stubs and the plug-in; random
// rectangles against numpy's crop-and-pad and netpbm's pamcut.
#include <algorithm>
#include <random>

#include "autocrop.h"
#include "mark_testutil.h"

using namespace marktest;

namespace {

// GoogleTest builds a new fixture object for each test, so the engine member is constructed before
// a test body opens its first pipe and destroyed after the body ends.
class Clip : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// Runs one table line through the clip and returns the entries of the first line that reaches the
// sink, or an empty vector if none does. The rectangle is taken by value because the clip may
// write to it. The check is EXPECT and not ASSERT, since ASSERT can only be used in functions
// returning void.
std::vector<int32_t> ClipTbl(std::vector<int32_t> line, RSL_Rect r, int32_t length, int32_t width) {
    Source src{{{Tbl(line)}}, TRL_TBL};
    Sink sink;
    int32_t h = 0, w = 0;
    EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenClip(p, &r, length, width, &h, &w); }), 0);
    return sink.got.empty() ? std::vector<int32_t>{} : Entries(sink.got[0][0]);
}

TEST_F(Clip, RunTableCasesOfTheLine3To6) {
    // Entries are 1-based columns where the colour changes, black first, and width + 1 ends the
    // line. So 3, 6 is black in columns 3 to 5, which are pixels 2 to 4 counted from 0 as the
    // rectangle does. Clipping to 3..9 leaves pixels 3 and 4, now the first two of seven: 1, 3,
    // then 8 as the end mark.
    const std::vector<int32_t> line{3, 6, 21, 21, 21};
    EXPECT_EQ(ClipTbl(line, {3, 9, 0, 0}, 1, 20), (std::vector<int32_t>{1, 3, 8, 8, 8, 8}));
    // The clip starts at pixel 5, just past the last black pixel 4, so the run vanishes and no
    // empty run is left behind. The width is 9 - 5 + 1 = 5, which makes the end mark 6.
    EXPECT_EQ(ClipTbl(line, {5, 9, 0, 0}, 1, 20), (std::vector<int32_t>{6, 6, 6, 6}));
    // A black run reaching the image's right edge ends there; the columns beyond are white.
    EXPECT_EQ(ClipTbl({15, 21, 21, 21}, {10, 29, 0, 0}, 1, 20), (std::vector<int32_t>{5, 11, 21, 21, 21, 21}));
}

TEST_F(Clip, RowsAboveAndBelowAreWhiteAndTheHeightHolds) {
    Source src{{{Tbl({2, 4, 11, 11, 11})}, {Tbl({1, 11, 11, 11})}}, TRL_TBL};
    Sink sink;
    // Both ends of the rectangle are inclusive, so lines -2 to 3 make a height of 6: two white
    // lines above, the two lines of data, and two white lines below because the image is only 2
    // lines long.
    RSL_Rect r{0, 4, -2, 3};
    int32_t h = 0, w = 0;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenClip(p, &r, 2, 10, &h, &w); }), 0);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(w, 5);
    std::vector<std::vector<int32_t>> got;
    for (auto& b : Flat(sink)) got.push_back(Entries(b));
    const std::vector<int32_t> white{6, 6, 6, 6};
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], white);
    EXPECT_EQ(got[1], white);
    EXPECT_EQ(got[2], (std::vector<int32_t>{2, 4, 6, 6, 6, 6}));
    // The black run covers the full 10 pixels and is cut at the new width of 5, so its end entry 6
    // equals the end mark that follows it.
    EXPECT_EQ(got[3], (std::vector<int32_t>{1, 6, 6, 6, 6}));
    EXPECT_EQ(got[4], white);
    EXPECT_EQ(got[5], white);
    // White lines made up below the data must come before the end signal, and that signal must
    // reach the sink once.
    EXPECT_EQ(sink.ends, 1);
}

// The made-up lines' sends are checked: a failing sink stops the clip at once.
TEST_F(Clip, FailedSendsOfMadeUpLinesComeBack) {
    for (int32_t form : {int32_t(TRL_TBL), int32_t(TRL_8BIT)}) {
        Source src{{{form == TRL_TBL ? Tbl({11, 11, 11}) : Bytes(10, 'a')}}, form};
        Sink sink;
        sink.answer = -7;
        // The first line is -2, so the first thing the clip sends is a white line it made itself,
        // before any source line. The sink's refusal must therefore come back from that send. One
        // recorded group shows that the second white line and the data line were not sent after
        // it.
        RSL_Rect r{0, 4, -2, 3};
        EXPECT_NE(RunPipe(src, sink, [&](PipeLine* p) {
            return form == TRL_TBL ? TRL_OpenClip(p, &r, 1, 10, nullptr, nullptr)
                                   : TRL_OpenClip8Bit(p, &r, 1, 10, nullptr, nullptr, 0);
        }), 0) << form;
        EXPECT_EQ(sink.got.size(), 1u) << form;
    }
}

// A page claiming far more lines than its data gives gets white lines for the rest only up
// to a bounded cost: a few bytes claiming billions of pixels make no billions of pixels.
TEST_F(Clip, LinesMadeUpAfterTheDataEndsAreBounded) {
    for (int32_t form : {int32_t(TRL_TBL), int32_t(TRL_8BIT)}) {
        // One data line stands against a million claimed ones, which at 80,000 pixels each would
        // be 80 billion pixels. The rectangle asks for the full width and all claimed lines, so
        // only the clip's own bound can stop the filling.
        const int32_t width = 80000, claimed = 1000000;
        Source src{{{form == TRL_TBL ? Tbl({width + 1, width + 1, width + 1}) : Bytes(width, 'a')}}, form};
        Sink sink;
        RSL_Rect r{0, width - 1, 0, claimed - 1};
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) {
            return form == TRL_TBL ? TRL_OpenClip(p, &r, claimed, width, nullptr, nullptr)
                                   : TRL_OpenClip8Bit(p, &r, claimed, width, nullptr, nullptr, 255);
        }), 0) << form;
        // The two limits leave the exact bound free to change: over 100 lines must still appear,
        // and under 10,000 lines keeps the output below 800 million pixels. Reaching the bound is
        // not an error, so the pipe returns 0 and the sink still gets its end.
        const size_t lines = Flat(sink).size();
        EXPECT_GT(lines, 100u) << form << ": a damaged page still gets white lines below its data";
        EXPECT_LT(lines, 10000u) << form;
        EXPECT_EQ(sink.ends, 1) << form;
    }
}

TEST_F(Clip, FullWidthPassesPointersAndWideRectanglesAreCapped) {
    PipeLine* p = ICL_OpenPipeLine();
    // The source has no data behind it because this pipe is never run. The test only opens stages
    // and looks at what they set up.
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    RSL_Rect full{0, 99, 0, 0x7FFFFFFF};
    int32_t h = 0, w = 0;
    ASSERT_EQ(TRL_OpenClip(p, &full, 50, 100, &h, &w), 0);
    // With columns 0 to 99 of a 100 pixel image nothing is cut from a line, so the stage needs no
    // message buffer of its own and its size stays 0.
    EXPECT_EQ(ICL_GetCurTrans(p)->msgSize, 0);
    EXPECT_EQ(h, 0x7FFFFFFF);
    RSL_Rect wide{10, 900000, 0, 0};
    ASSERT_EQ(TRL_OpenClip(p, &wide, 50, 100, &h, &w), 0);
    // The cap is written back into the caller's rectangle: 10 + 500000 - 1 = 500009. A caller that
    // uses the rectangle after opening the clip sees the capped column and not the one it asked
    // for.
    EXPECT_EQ(wide.lastPixel, 500009);
    EXPECT_EQ(w, 500000);
    EXPECT_EQ(ICL_GetCurTrans(p)->msgSize, 256000);
    // A clip width below 1 (the crop range of a blank page) and a wrong form are refused.
    RSL_Rect blank{99, 97, 0, 0};
    // The width would be 97 - 99 + 1 = -1.
    EXPECT_EQ(TRL_OpenClip(p, &blank, 50, 100, &h, &w), -1);
    // The pipe still carries run tables here, which the byte clip does not take.
    EXPECT_EQ(TRL_OpenClip8Bit(p, &full, 50, 100, &h, &w, 255), -1);
    ICL_ClosePipeLine(p);
}

TEST_F(Clip, ByteLinesAndTheTail) {
    Source src{{{B({1, 2, 3, 4, 5})}}, TRL_8BIT};
    Sink sink;
    // Columns -3 to 6 make 10 bytes: three fill bytes left of the image, the five pixels, and two
    // fill bytes for columns 5 and 6.
    RSL_Rect r{-3, 6, 0, 0};
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenClip8Bit(p, &r, 1, 5, nullptr, nullptr, 9); }), 0);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0][0], B({9, 9, 9, 1, 2, 3, 4, 5, 9, 9}));

    // A group holds one message per plane, and each plane is clipped by itself. The third plane is
    // a byte short on purpose: columns 1 to 3 give it only the 8, and the fill has to cover the
    // rest without reading past its data.
    Source planes{{{B({1, 2, 3}), B({4, 5, 6}), B({7, 8})}}, TRL_PLANES};
    Sink ps;
    RSL_Rect pr{1, 3, -1, 0};
    ASSERT_EQ(RunPipe(planes, ps, [&](PipeLine* p) { return TRL_OpenClip8Bit(p, &pr, 1, 3, nullptr, nullptr, 255); }), 0);
    ASSERT_EQ(ps.got.size(), 2u);
    EXPECT_EQ(ps.got[0], (Group{B({255, 255, 255}), B({255, 255, 255}), B({255, 255, 255})}));
    EXPECT_EQ(ps.got[1], (Group{B({2, 3, 255}), B({5, 6, 255}), B({8, 255, 255})}));

    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_8BIT), 0);
    Trans* before = ICL_GetCurTrans(p);
    // Cutting nothing from the right succeeds without adding a stage, so the current stage is
    // still the source.
    EXPECT_EQ(TRL_OpenClipRight(p, 0), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), before);
    ICL_ClosePipeLine(p);
    Source tails{{{Bytes(10, 'a')}, {Bytes(3, 'b')}}, TRL_8BIT};
    Sink ts;
    // The 10 byte line loses its last 4 bytes, while the 3 byte line is shorter than the cut and
    // passes whole. The length left must not go below zero.
    ASSERT_EQ(RunPipe(tails, ts, [](PipeLine* p) { return TRL_OpenClipRight(p, 4); }), 0);
    EXPECT_EQ(Flat(ts), (std::vector<Bytes>{Bytes(6, 'a'), Bytes(3, 'b')}));
}

TEST_F(Clip, DeadEndTakesEverythingAndXorCancelsEqualLines) {
    Source src{{{Tbl({1, 5, 5, 5})}, {Tbl({5, 5, 5})}}, TRL_TBL};
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    ASSERT_EQ(TRL_OpenDeadEnd(p), 0);
    EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_MSB);
    // The copy drives the pipe to its end. No sink follows the dead end, so a result of 0 shows
    // that it accepted both lines by itself.
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);

    const int32_t a[] = {3, 6, 9, 12, 21, 21, 21};
    int32_t out[16], n = -1;
    // Equal lines cancel to a blank one: every colour change meets its twin, and only the three
    // end marks of width + 1 = 21 remain.
    EXPECT_EQ(TRL_XOR_TBL(out, &n, a, 7, a, 7), 0);
    EXPECT_EQ(std::vector<int32_t>(out, out + n), (std::vector<int32_t>{21, 21, 21}));
    // Against pixels: random lines of 40 pixels.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        uint8_t la[5], lb[5], lx[5];
        for (int i = 0; i < 5; ++i) {
            la[i] = uint8_t(rng());
            // Two random bytes ANDed leave about a quarter of the pixels black, so sparse lines
            // are met by the denser ones of la.
            lb[i] = uint8_t(rng() & rng());
            lx[i] = la[i] ^ lb[i];
        }
        // A line of 40 pixels has at most 40 colour changes, for instance when the pixels
        // alternate. With the three end marks added below that makes 43 entries, which fit in 48.
        int32_t ta[48], tb[48], tx[48], got[64];
        int32_t na = TRL_MSB_to_TBL(la, ta, 40), nb = TRL_MSB_to_TBL(lb, tb, 40), nx = TRL_MSB_to_TBL(lx, tx, 40);
        // The converter's count leaves the closing marks to the caller, so three entries of 41,
        // the width + 1, are appended to each table. The expected table gets them too, as the XOR
        // writes its own.
        for (int k = 0; k < 3; ++k) ta[na + k] = tb[nb + k] = tx[nx + k] = 41;
        ASSERT_EQ(TRL_XOR_TBL(got, &n, ta, na + 3, tb, nb + 3), 0);
        std::vector<int32_t> want(tx, tx + nx + 3);
        ASSERT_EQ(std::vector<int32_t>(got, got + n), want) << round;
    }
}

TEST_F(Clip, ContentRangeOfLinesAndOfABlankPage) {
    const int32_t W = 20;
    Source src{{{Tbl({W + 1, W + 1, W + 1})}, {Tbl({5, 9, W + 1, W + 1, W + 1})}, {Tbl({2, 4, W + 1, W + 1, W + 1})}},
               TRL_TBL};
    int32_t range[4] = {};
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    ASSERT_EQ(autocrop_OpenRange(p, 3, W, range), 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(std::vector<int32_t>(range, range + 4), (std::vector<int32_t>{1, 7, 1, 2}));

    Source blank{{{Tbl({W + 1, W + 1, W + 1})}}, TRL_TBL};
    p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &blank, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    ASSERT_EQ(autocrop_OpenRange(p, 1, W, range), 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    // With no black found the columns come back crossed, 19 and -2, so the width they give is -2 -
    // 19 + 1 = -20. A caller can tell a blank page by that, but not by the lines, which are 0 and
    // 0.
    EXPECT_EQ(std::vector<int32_t>(range, range + 4), (std::vector<int32_t>{W - 1, -2, 0, 0}));
    // The blank page's range makes a clip width below 1, which the clip refuses.
    p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &blank, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    RSL_Rect r{range[0], range[1], range[2], range[3]};
    EXPECT_EQ(TRL_OpenClip(p, &r, 1, W, nullptr, nullptr), -1);
    ICL_ClosePipeLine(p);
}

// Random rectangles (also above, left of and beyond the image, open-ended) against numpy's
// crop-and-pad of a PBM and a PGM, and pamcut for those inside the image.
TEST_F(Clip, RandomRectanglesAgainstNumpyAndPamcut) {
    if (!Have("pamcut")) GTEST_SKIP() << "netpbm missing";
    const std::string dir = TempDir("clip");
    const int32_t W = 77, H = 41;
    std::mt19937 rng(33);
    std::vector<RSL_Rect> rects;
    for (int i = 0; i < 24; ++i) {
        int32_t x0 = int32_t(rng() % 120) - 30, y0 = int32_t(rng() % 70) - 15;
        int32_t x1 = x0 + int32_t(rng() % 90), y1 = y0 + int32_t(rng() % 60);
        rects.push_back({x0, x1, y0, i % 6 == 5 ? 0x7FFFFFFF : y1});
    }
    rects.push_back({0, W - 1, 0, H - 1});
    rects.push_back({0, W / 2, 3, H - 4});   // from the left edge, lines longer than the clip
    rects.push_back({-10, -2, 0, 5});    // wholly left: white lines
    rects.push_back({W + 3, W + 9, 2, 8}); // wholly right
    std::string list;
    for (auto& r : rects)
        list += "(" + std::to_string(r.firstPixel) + "," + std::to_string(r.lastPixel) + "," + std::to_string(r.firstLine) +
                "," + std::to_string(r.lastLine) + "),";
    const std::string script = dir + "/make.py";
    // Two fill values are used, 0 for bilevel and 7 for grey. A bilevel rectangle with x1 < 0 or
    // x0 > W is expected to give all H lines in white whatever its line range: {-10, -2, 0, 5}
    // gives 41 lines of 9 pixels, while grey gives 6. The last three columns are black so that
    // runs touch the right edge.
    WriteFile(script, "import numpy as np\n"
                      "rng=np.random.default_rng(5)\n"
                      "W,H=" + std::to_string(W) + "," + std::to_string(H) + "\n"
                      "bits=(rng.random((H,W))<0.3).astype(np.uint8)\n"
                      "bits[5:20,10:40]=1\n"
                      "bits[:,W-3:]=1\n"
                      "grey=rng.integers(0,256,(H,W),dtype=np.uint8)\n"
                      "open('" + dir + "/a.pbm','wb').write(b'P4\\n%d %d\\n'%(W,H)+np.packbits(bits,axis=1).tobytes())\n"
                      "open('" + dir + "/a.pgm','wb').write(b'P5\\n%d %d\\n255\\n'%(W,H)+grey.tobytes())\n"
                      "for i,(x0,x1,y0,y1) in enumerate([" + list + "]):\n"
                      "  if y1==0x7FFFFFFF: y1=H-1\n"
                      "  for src,fill,name in ((bits,0,'b'),(grey,7,'g')):\n"
                      "    a0,a1=(0,H-1) if name=='b' and (x1<0 or x0>W) else (y0,y1)\n"
                      "    cw,ch=x1-x0+1,max(a1-a0+1,0)\n"
                      "    out=np.full((ch,cw),fill,np.uint8)\n"
                      "    ys,ye=max(a0,0),min(a1,H-1); xs,xe=max(x0,0),min(x1,W-1)\n"
                      "    if name=='b' and (x1<0 or x0>W): ys,ye=1,0\n"
                      "    if ys<=ye and xs<=xe: out[ys-a0:ye-a0+1,xs-x0:xe-x0+1]=src[ys:ye+1,xs:xe+1]\n"
                      "    open('" + dir + "/%s%d.raw'%(name,i),'wb').write(out.tobytes())\n");
    int status = -1;
    Shell("/usr/bin/python3 " + script + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    const Bytes pbm = ReadFile(dir + "/a.pbm"), pgm = ReadFile(dir + "/a.pgm");
    const size_t bpl = (W + 7) / 8;
    // The pixels are taken from the end of each file, so the length of the header does not matter.
    // A bilevel line of 77 pixels is padded to 10 bytes.
    const Bytes pbmData = pbm.substr(pbm.size() - bpl * H), pgmData = pgm.substr(pgm.size() - size_t(W) * H);
    for (size_t i = 0; i < rects.size(); ++i) {
        RSL_Rect r = rects[i];
        const int32_t cw = r.lastPixel - r.firstPixel + 1;
        // Bilevel: packed lines to run tables, clipped, back to packed bits, unpacked.
        Source src{{}, TRL_MSB};
        for (int32_t y = 0; y < H; ++y) src.groups.push_back({pbmData.substr(size_t(y) * bpl, bpl)});
        Sink sink;
        // The clip gets a copy, because it may change the rectangle and r is still needed for the
        // grey run and for pamcut.
        RSL_Rect rc = r;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) {
            return TRL_OpenMSBtoTBL(p, W) | TRL_OpenClip(p, &rc, H, W, nullptr, nullptr) | TRL_OpenTBLtoMSB(p, cw);
        }), 0) << i;
        Bytes got;
        // Each packed bit becomes one byte of 0 or 1, as numpy wrote them, with the highest bit
        // leftmost. Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
        for (const Bytes& line : Flat(sink))
            for (int32_t x = 0; x < cw; ++x) got.push_back(char((uint8_t(line[size_t(x) / 8]) >> (7 - x % 8)) & 1));
        const Bytes bwant = ReadFile(dir + "/b" + std::to_string(i) + ".raw");
        EXPECT_TRUE(got == bwant) << "bilevel rectangle " << i << " sizes " << got.size() << " " << bwant.size();
        // Grey.
        Source gs{{}, TRL_8BIT};
        for (int32_t y = 0; y < H; ++y) gs.groups.push_back({pgmData.substr(size_t(y) * W, W)});
        Sink gsink;
        RSL_Rect rg = r;
        ASSERT_EQ(RunPipe(gs, gsink, [&](PipeLine* p) { return TRL_OpenClip8Bit(p, &rg, H, W, nullptr, nullptr, 7); }), 0);
        Bytes ggot;
        for (const Bytes& line : Flat(gsink)) ggot += line;
        const Bytes gwant = ReadFile(dir + "/g" + std::to_string(i) + ".raw");
        EXPECT_EQ(ggot.size(), gwant.size()) << "grey rectangle " << i;
        EXPECT_TRUE(ggot == gwant) << "grey rectangle " << i << " {" << r.firstPixel << "," << r.lastPixel << ","
                                   << r.firstLine << "," << r.lastLine << "} first difference at "
                                   << std::mismatch(ggot.begin(), ggot.end(), gwant.begin(), gwant.end()).first - ggot.begin();
        // Pamcut is only asked about rectangles within the image, where no fill is involved.
        // Open-ended ones drop out here as well, since 0x7FFFFFFF is not below H.
        const bool inside = r.firstPixel >= 0 && r.firstLine >= 0 && r.lastPixel < W && r.lastLine < H;
        if (inside) {
            const std::string cut = "pamcut -left " + std::to_string(r.firstPixel) + " -top " + std::to_string(r.firstLine) +
                                    " -width " + std::to_string(cw) + " -height " +
                                    std::to_string(r.lastLine - r.firstLine + 1) + " " + dir + "/a.pgm";
            const Bytes peer = Shell(cut + " 2>/dev/null");
            // If pamcut fails, its output is empty and the unsigned subtraction below would wrap,
            // so the test stops here first.
            ASSERT_GE(peer.size(), ggot.size());
            EXPECT_EQ(peer.substr(peer.size() - ggot.size()), ggot) << "pamcut " << i;
        }
    }
    // A failed ASSERT returns before this, which skips the removal.
    std::filesystem::remove_all(dir);
}

} // namespace
