// Bilevel scaling of run tables: integer enlargement and vertical unions against
// ImageMagick, and the run-keeping, union, repeat and fill rules on small lines.
#include "fax_testutil.h"
#include "stage_testutil.h"

#include "vx/cfg.h"

#include <climits>

namespace {

using namespace rastertest;

// Source and target in scaled coordinates for a whole source of w x h at the ratios.
TRL_ScaleGeometry Geo(int32_t w, int32_t h, int32_t nx, int32_t dx, int32_t ny, int32_t dy, int32_t outW,
                      int32_t outH) {
    TRL_ScaleGeometry g{};
    g.source = {0, int32_t(int64_t(w) * nx / dx), 0, int32_t(int64_t(h) * ny / dy)};
    g.target = {0, outW, 0, outH};
    g.nx = nx, g.dx = dx, g.ny = ny, g.dy = dy;
    g.srcWidth = w, g.srcLines = h;
    return g;
}

// Packed rows through run tables, the scaling stage and back to packed rows of outW.
std::vector<std::string> Scale(const Pnm& src, const TRL_ScaleGeometry& g) {
    Cutter cut{(src.width + 7) / 8, {}};
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                TRL_OpenMSBtoTBL(p, src.width) | TRL_OpenScaleTTGeometry(p, &g) |
                TRL_OpenTBLtoMSB(p, g.target.x2 - g.target.x1) | AddCollect(p, &out);
    EXPECT_EQ(r, 0);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return out.messages;
}

Pnm Rows(int width, const std::vector<std::string>& rows) {
    Pnm p;
    p.width = width;
    p.height = int(rows.size());
    for (const std::string& r : rows) p.raster += r;
    return p;
}

TEST(TrlScale, MatchesImageMagick) {
    REQUIRE_PEER("/usr/local/bin/convert");
    std::string page = BusyPage(240, 96, "scale_src");
    Pnm src = ReadPnm(page);
    struct Case {
        const char* name;
        std::vector<std::string> args; // ImageMagick's way to the same page
        int32_t nx, dx, ny, dy;
    } cases[] = {
        // Whole enlargements replicate pixels.
        {"enlarge3", {"-sample", "300%"}, 3, 1, 3, 1},
        {"enlarge2x1", {"-sample", "200%x100%"}, 2, 1, 1, 1},
        // A reduction of lines is the union of each group: any black in it is black.
        {"lines4", {"-scale", "100%x25%", "-threshold", "99%"}, 1, 1, 1, 4},
        {"lines3", {"-scale", "240x32!", "-threshold", "99%"}, 1, 1, 1, 3},
        // Reductions both ways: a pixel touched by black in its block is black.
        {"reduce2", {"-negate", "-scale", "120x48!", "-threshold", "0", "-negate"}, 1, 2, 1, 2},
        {"reduce3", {"-negate", "-scale", "80x32!", "-threshold", "0", "-negate"}, 1, 3, 1, 3},
        {"reduce4", {"-negate", "-scale", "60x24!", "-threshold", "0", "-negate"}, 1, 4, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t w = src.width * c.nx / c.dx, h = src.height * c.ny / c.dy;
        std::string want = Path(std::string("scale_") + c.name + ".pbm");
        std::vector<std::string> argv = {"convert", page};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(want);
        ASSERT_EQ(rastertest::Run(argv), 0);
        Pnm peer = ReadPnm(want);
        ASSERT_EQ(peer.width, w);
        ASSERT_EQ(peer.height, h);
        for (int sampling = 0; sampling < (c.dy > 1 ? 1 : 2); ++sampling) {
            TRL_ScaleGeometry g = Geo(src.width, src.height, c.nx, c.dx, c.ny, c.dy, w, h);
            g.sampling = sampling;
            std::vector<std::string> rows = Scale(src, g);
            ASSERT_EQ(int(rows.size()), h);
            EXPECT_TRUE(CleanRows(Rows(w, rows)) == CleanRows(peer));
        }
    }
}

std::string Bits(int width, std::initializer_list<int> black) { // 1-based pixels
    std::string s(size_t((width + 7) / 8), '\0');
    for (int x : black) s[size_t((x - 1) / 8)] |= char(0x80 >> ((x - 1) % 8));
    return s;
}

Pnm Lines(int width, std::initializer_list<std::string> rows) { return Rows(width, rows); }

TEST(TrlScale, RunsUnionsRepeatsAndFill) {
    // A one-pixel run reduced 1:10 keeps one pixel.
    {
        std::vector<std::string> got = Scale(Lines(100, {Bits(100, {45})}), Geo(100, 1, 1, 10, 1, 1, 10, 1));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], Bits(10, {5}));
    }
    // Two lines into one at 2:1: the union, or only the completing line when sampling.
    for (int sampling = 0; sampling < 2; ++sampling) {
        TRL_ScaleGeometry g = Geo(16, 2, 1, 2, 1, 2, 8, 1);
        g.sampling = sampling;
        std::vector<std::string> got = Scale(Lines(16, {Bits(16, {5}), Bits(16, {9})}), g);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], sampling ? Bits(8, {5}) : Bits(8, {3, 5}));
    }
    // Enlarging 1:3 vertically sends each line three times.
    {
        std::vector<std::string> got =
            Scale(Lines(8, {Bits(8, {1}), Bits(8, {4}), Bits(8, {8})}), Geo(8, 3, 1, 1, 3, 1, 8, 9));
        ASSERT_EQ(got.size(), 9u);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[size_t(i)], Bits(8, {i < 3 ? 1 : i < 6 ? 4 : 8})) << i;
    }
    // A target wholly beside the source gets white lines, its height of them.
    {
        TRL_ScaleGeometry g = Geo(16, 4, 1, 1, 1, 1, 16, 5);
        g.target = {100, 116, 0, 5};
        std::vector<std::string> got = Scale(Lines(16, {Bits(16, {1, 2}), Bits(16, {3})}), g);
        ASSERT_EQ(got.size(), 5u);
        for (const std::string& r : got) EXPECT_EQ(r, Bits(16, {}));
    }
    // Negated while scaling: white becomes black up to the clip end, black runs white.
    {
        TRL_ScaleGeometry g = Geo(16, 1, 1, 2, 1, 1, 8, 1);
        g.negate = 1;
        std::vector<std::string> got = Scale(Lines(16, {Bits(16, {})}), g);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], Bits(8, {1, 2, 3, 4, 5, 6, 7, 8}));
        got = Scale(Lines(16, {Bits(16, {1, 2, 3, 4})}), g);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], Bits(8, {3, 4, 5, 6, 7, 8}));
    }
    // Below the source: up to R lines repeat the last line, more are white.
    for (int outH : {4, 10}) {
        SCOPED_TRACE(outH);
        std::vector<std::string> got = Scale(Lines(8, {Bits(8, {2})}), Geo(8, 1, 1, 1, 1, 1, 8, outH));
        ASSERT_EQ(int(got.size()), outH);
        for (int i = 1; i < outH; ++i) EXPECT_EQ(got[size_t(i)], outH == 4 ? Bits(8, {2}) : Bits(8, {})) << i;
    }
    // Above the source: a few pending lines are white when reducing or at 1:1, and every
    // source line keeps its row; enlarging fills them with the first line.
    {
        struct Case {
            int32_t ny, dy, pending;
            std::vector<std::string> want;
        } cases[] = {
            {1, 1, 1, {Bits(8, {}), Bits(8, {1}), Bits(8, {2}), Bits(8, {3}), Bits(8, {4})}},
            {1, 1, 3, {Bits(8, {}), Bits(8, {}), Bits(8, {}), Bits(8, {1}), Bits(8, {2}), Bits(8, {3}), Bits(8, {4})}},
            {1, 2, 2, {Bits(8, {}), Bits(8, {}), Bits(8, {1, 2}), Bits(8, {3, 4})}},
            {2, 1, 1, {Bits(8, {1}), Bits(8, {1}), Bits(8, {1}), Bits(8, {2}), Bits(8, {2}), Bits(8, {3}), Bits(8, {3}),
                       Bits(8, {4}), Bits(8, {4})}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.ny << ":" << c.dy << " with " << c.pending << " pending");
            TRL_ScaleGeometry g = Geo(8, 4, 1, 1, c.ny, c.dy, 8, 4 * c.ny / c.dy);
            g.target.y1 = -c.pending;
            const std::vector<std::string> got =
                Scale(Lines(8, {Bits(8, {1}), Bits(8, {2}), Bits(8, {3}), Bits(8, {4})}), g);
            EXPECT_TRUE(got == c.want);
        }
    }
    // An unbounded target takes as many lines as the source gives.
    {
        TRL_ScaleGeometry g = Geo(8, 3, 1, 1, 1, 1, 8, 0);
        g.target.y2 = INT_MAX;
        EXPECT_EQ(Scale(Lines(8, {Bits(8, {1}), Bits(8, {2}), Bits(8, {3})}), g).size(), 3u);
    }
}

TEST(TrlScale, FourTerminatorsAndRefusals) {
    // Short and unterminated input lines: the output ends with four copies of width + 1.
    Chunks in;
    in.parts.push_back(std::string("\x03\0\0\0\x05\0\0\0", 8)); // no terminator
    in.parts.push_back(std::string("\x07\0\0", 3));             // a torn entry
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    TRL_ScaleGeometry g = Geo(10, 2, 1, 1, 1, 1, 10, 2);
    ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &in, 0, ICL_KIND_SOURCE, TRL_TBL) | TRL_OpenScaleTTGeometry(p, &g) |
                  AddCollect(p, &out),
              0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(out.messages.size(), 2u);
    auto words = [](const std::string& s) {
        std::vector<int32_t> v(s.size() / 4);
        memcpy(v.data(), s.data(), v.size() * 4);
        return v;
    };
    EXPECT_EQ(words(out.messages[0]), (std::vector<int32_t>{3, 5, 11, 11, 11, 11}));
    EXPECT_EQ(words(out.messages[1]), (std::vector<int32_t>{11, 11, 11, 11}));

    PipeLine* q = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenScaleTTGeometry(q, &g), -1); // no run tables yet
    ASSERT_EQ(TRL_OpenReadBuff(q, 0, "") | TRL_OpenMSBtoTBL(q, 10), 0);
    TRL_ScaleGeometry bad = g;
    bad.dx = 0;
    EXPECT_EQ(TRL_OpenScaleTTGeometry(q, &bad), -1);
    ICL_ClosePipeLine(q);
}

// Odd ratios both ways against the rule pixel by pixel: source pixel x (1-based) covers
// output pixels [X(x), max(X(x + 1), X(x) + 1)) with X(x) = 1 + (x - 1) nx / dx, and every
// source line n of an output row Y(n) = n ny / dy adds its pixels. Runs of every length
// cross byte and word edges; whole black lines reach the clip end; lines repeat.
TEST(TrlScale, OddRatiosMatchThePixelRule) {
    struct Case {
        int32_t w, h, nx, dx, ny, dy;
    } cases[] = {
        {203, 40, 3, 17, 1, 5}, {1000, 45, 7, 53, 2, 9}, {301, 9, 1, 3, 1, 3},  {77, 6, 5, 3, 1, 1},
        {1031, 8, 64, 129, 1, 2}, {900, 36, 1, 18, 1, 18}, {130, 12, 1, 1, 1, 4}, {515, 10, 127, 128, 1, 1},
        {64, 5, 3, 2, 5, 2},
    };
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.nx << "/" << c.dx << ", " << c.ny << "/"
                                        << c.dy);
        const int32_t outW = int32_t(int64_t(c.w) * c.nx / c.dx), outH = int32_t(int64_t(c.h) * c.ny / c.dy);
        std::vector<std::vector<bool>> src(size_t(c.h), std::vector<bool>(size_t(c.w), false));
        for (int32_t y = 0; y < c.h; ++y) {
            if (y % 7 == 3) {
                src[size_t(y)].assign(size_t(c.w), true);
                continue;
            }
            if (y % 5 == 1 || y % 5 == 2) {
                src[size_t(y)] = src[size_t(y - 1)];
                continue;
            }
            for (int32_t x = int32_t(next(20)); x < c.w; x += 1 + int32_t(next(90))) {
                const int32_t run = 1 + int32_t(next(y % 3 ? 4 : 150));
                for (int32_t k = x; k < std::min(c.w, x + run); ++k) src[size_t(y)][size_t(k)] = true;
                x += run;
            }
        }
        Pnm in;
        in.width = c.w, in.height = c.h;
        for (const auto& line : src) {
            std::string packed(size_t((c.w + 7) / 8), '\0');
            for (int32_t x = 0; x < c.w; ++x)
                if (line[size_t(x)]) packed[size_t(x / 8)] |= char(0x80 >> (x % 8));
            in.raster += packed;
        }
        // The whole width, and a target cut to two thirds of it.
        for (const int32_t targetW : {outW, std::max(1, outW * 2 / 3)}) {
            SCOPED_TRACE(targetW);
            std::vector<std::string> want(size_t(outH), std::string(size_t((targetW + 7) / 8), '\0'));
            auto X = [&](int64_t x) { return 1 + (x - 1) * c.nx / c.dx; };
            for (int32_t y = 0; y < c.h; ++y) {
                const int64_t row = int64_t(y) * c.ny / c.dy;
                for (int32_t x = 1; x <= c.w; ++x) {
                    if (!src[size_t(y)][size_t(x - 1)]) continue;
                    for (int64_t o = X(x); o < std::max(X(x + 1), X(x) + 1) && o <= targetW; ++o)
                        for (int64_t r = row; r < int64_t(y + 1) * c.ny / c.dy || r == row; ++r)
                            want[size_t(r)][size_t((o - 1) / 8)] |= char(0x80 >> ((o - 1) % 8));
                }
            }
            const std::vector<std::string> got = Scale(in, Geo(c.w, c.h, c.nx, c.dx, c.ny, c.dy, targetW, outH));
            ASSERT_EQ(int32_t(got.size()), outH);
            for (int32_t r = 0; r < outH; ++r) EXPECT_EQ(got[size_t(r)], want[size_t(r)]) << "row " << r;
        }
    }
}

} // namespace

namespace {

// Through a map: half size, a display smaller than the scaled page; the stage stops at
// the target's height and its lines end at the target's width + 1.
TEST(TrlScale, ThroughMap) {
    MPL_Map* m = MPL_AllocMap();
    MPL_SetElemMap(300, 300, 0, 0, m);
    MPL_SetCOMPloc(0, 0, 240, 96, m);
    MPL_SetMap(0.125, 1.0, 0, 0, m);
    MPL_Rect comp = {0, 239, 0, 95}, disp = {0, 59, 0, 23}, s, t;
    MPL_GetSCC_SCD(&comp, &disp, &s, &t, m);
    Pnm src = ReadPnm(BusyPage(240, 96, "scale_map"));
    Cutter cut{30, {}};
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                  TRL_OpenMSBtoTBL(p, 240) | TRL_OpenScaleTT(p, &comp, &disp, m, 0, 0) | AddCollect(p, &out),
              0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    MPL_FreeMap(m);
    ASSERT_EQ(int64_t(out.messages.size()), int64_t(t.y2) - t.y1);
    const int32_t term = t.x2 - t.x1 + 1;
    for (const std::string& line : out.messages) {
        ASSERT_GE(line.size(), 16u);
        int32_t v[4];
        memcpy(v, line.data() + line.size() - 16, 16);
        for (int32_t x : v) EXPECT_EQ(x, term);
        for (size_t at = 0; at + 16 < line.size(); at += 4) {
            int32_t x;
            memcpy(&x, line.data() + at, 4);
            EXPECT_LE(x, term); // a run may end at the line end
            EXPECT_GE(x, 1);
        }
    }
}

} // namespace

namespace {

std::string Gray(const Pnm& src, const TRL_ScaleGeometry& g, int32_t levels, int32_t fill, int32_t* opened = nullptr) {
    Cutter cut{(src.width + 7) / 8, {}};
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                TRL_OpenMSBtoTBL(p, src.width);
    int32_t o = TRL_OpenScaleToGrayGeometry(p, &g, levels, fill);
    if (opened) *opened = o;
    r |= o | AddCollect(p, &out);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return Join(out.messages);
}

// A 4 x 4 reduction to 16 levels counts the black pixels of each block (15 at most):
// ImageMagick's box average of the same page gives the count back exactly.
TEST(TrlScaleGray, BlockCountsMatchImageMagick) {
    REQUIRE_PEER("/usr/local/bin/convert");
    std::string page = BusyPage(240, 96, "gray_src");
    Pnm src = ReadPnm(page);
    std::string want = Path("gray_quarter.pgm");
    ASSERT_EQ(rastertest::Run({"convert", page, "-scale", "25%", "-depth", "8", "pgm:" + want}), 0);
    Pnm peer = ReadPnm(want);
    ASSERT_EQ(peer.width, 60);
    ASSERT_EQ(peer.height, 24);
    std::string expect;
    for (char v : peer.raster) {
        int black = 16 - (uint8_t(v) * 16 + 127) / 255;
        expect += char(std::min(black, 15));
    }
    std::string got = Gray(src, Geo(240, 96, 1, 4, 1, 4, 60, 24), 16, 0);
    ASSERT_EQ(got.size(), expect.size());
    EXPECT_TRUE(got == expect);
}

// At 256 levels a reduction is ImageMagick's box average within one level.
TEST(TrlScaleGray, FullLevelsWithinOneOfImageMagick) {
    REQUIRE_PEER("/usr/local/bin/convert");
    std::string page = BusyPage(240, 96, "gray_src");
    Pnm src = ReadPnm(page);
    for (int k : {2, 4}) {
        SCOPED_TRACE(k);
        const int w = 240 / k, h = 96 / k;
        std::string want = Path("gray_256_" + std::to_string(k) + ".pgm");
        ASSERT_EQ(rastertest::Run({"convert", page, "-scale", std::to_string(w) + "x" + std::to_string(h) + "!",
                                   "-depth", "8", "pgm:" + want}),
                  0);
        Pnm peer = ReadPnm(want);
        std::string got = Gray(src, Geo(240, 96, 1, k, 1, k, w, h), 256, 0);
        ASSERT_EQ(got.size(), peer.raster.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(got[i])) - (255 - int(uint8_t(peer.raster[i])))));
        EXPECT_LE(worst, 1);
    }
}

TEST(TrlScaleGray, LevelsEdgesAndRefusals) {
    // One black pixel in a 4 x 4 block is level 1; a black block is 15.
    std::string one = Gray(Lines(8, {Bits(8, {2}), Bits(8, {}), Bits(8, {}), Bits(8, {})}), Geo(8, 4, 1, 4, 1, 4, 2, 1), 16, 0);
    EXPECT_EQ(one, std::string("\x01\x00", 2));
    std::string full =
        Gray(Lines(8, {Bits(8, {5, 6, 7, 8}), Bits(8, {5, 6, 7, 8}), Bits(8, {5, 6, 7, 8}), Bits(8, {5, 6, 7, 8})}),
             Geo(8, 4, 1, 4, 1, 4, 2, 1), 16, 0);
    EXPECT_EQ(full, std::string("\x00\x0F", 2));
    // Enlarging is pure two-level: black pixels become the highest level.
    EXPECT_EQ(Gray(Lines(2, {Bits(2, {2})}), Geo(2, 1, 2, 1, 2, 1, 4, 2), 4, 0), std::string("\0\0\3\3\0\0\3\3", 8));
    // Outside the source and below it: fill bytes.
    TRL_ScaleGeometry g = Geo(8, 1, 1, 1, 1, 1, 4, 3);
    g.target = {100, 104, 0, 3};
    EXPECT_EQ(Gray(Lines(8, {Bits(8, {1})}), g, 4, 7), std::string(12, '\x07'));
    EXPECT_EQ(Gray(Lines(4, {Bits(4, {1})}), Geo(4, 1, 1, 1, 1, 1, 4, 2), 4, 9), std::string("\x03\0\0\0\x09\x09\x09\x09", 8));
    // Refused: levels not a power of two from 4 to 256, a target wider than 30,000 pixels,
    // a period above 4,097.
    int32_t opened = 0;
    for (int32_t levels : {2, 3, 12, 512}) {
        Gray(Lines(8, {Bits(8, {})}), Geo(8, 1, 1, 1, 1, 1, 8, 1), levels, 0, &opened);
        EXPECT_EQ(opened, -1) << levels;
    }
    Gray(Lines(8, {Bits(8, {})}), Geo(8, 1, 1, 1, 1, 1, 30001, 1), 16, 0, &opened);
    EXPECT_EQ(opened, -1);
    Gray(Lines(8, {Bits(8, {})}), Geo(8, 1, 4098, 4099, 1, 1, 8, 1), 16, 0, &opened);
    EXPECT_EQ(opened, -1);
}

// The sampling switch and the settings' way of finishing lines: the 4 x 4 block with
// sampling keeps one more bit of precision than it finishes, so black is the middle level;
// an 8 x 8 block has a bit of precision of its own, which only algorithm 0 shifts out, the
// others keeping the levels below the highest.
TEST(TrlScaleGray, SamplingAndAlgorithm) {
    auto* settings = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(settings, nullptr);
    const int32_t saved = settings->scaleToGrayAlgorithm;
    auto block = [](int size, int blackColumns) {
        std::vector<std::string> rows;
        std::string row(size_t(size / 8), '\0');
        for (int x = 0; x < blackColumns; ++x) row[size_t(x / 8)] |= char(0x80 >> (x % 8));
        for (int y = 0; y < size; ++y) rows.push_back(row);
        return Rows(size, rows);
    };
    struct Case {
        int size, black, sampling, algorithm;
        int want;
    } cases[] = {
        {8, 4, 0, 0, 15}, // whole black 4 x 4 blocks
        {8, 4, 1, 0, 8},
        {8, 4, 1, 2, 15},
        {8, 4, 0, 1, 15},
        {16, 8, 0, 0, 15}, // 8 x 8 blocks
        {16, 4, 0, 0, 8},
        {16, 4, 0, 1, 15}, // 16 accumulated: above the palette without the clamp
        {16, 4, 0, 7, 15},
        {16, 1, 0, 0, 4},
        {16, 1, 0, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.black << " " << c.sampling << " " << c.algorithm);
        settings->scaleToGrayAlgorithm = c.algorithm;
        int k = c.size / 2;
        TRL_ScaleGeometry g = Geo(c.size, c.size, 1, k, 1, k, 2, 2);
        g.sampling = c.sampling;
        std::string got = Gray(block(c.size, c.black), g, 16, 0);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(int(uint8_t(got[0])), c.want);
        EXPECT_EQ(int(uint8_t(got[1])), 0);
        for (char v : got) EXPECT_LE(uint8_t(v), 15);
    }
    settings->scaleToGrayAlgorithm = saved;
}

} // namespace
