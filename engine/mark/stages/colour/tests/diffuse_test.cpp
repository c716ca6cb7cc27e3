// Error diffusion: black shares beside netpbm's Floyd-Steinberg, the kernel's exact cases,
// levels, the shared sequence and the palette modes' error.
#include <cmath>

#include "colour_testutil.h"

using namespace colourtest;
using namespace marktest;

namespace {

// Builds a 256-entry grey map that stays the caller's to free. The greyKind of 1 selects mode 0 of
// the diffusion, while GreyTableMap clears it so that the same greys go through mode 1.
SEL_CLOR* GreyRamp() {
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    m->coloursUsed = 256;
    m->greyKind = 1;
    SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
    return m;
}

// A grey map that is not marked as a ramp: mode 1 through the grey table.
SEL_CLOR* GreyTableMap() {
    SEL_CLOR* m = GreyRamp();
    m->greyKind = 0;
    return m;
}

std::vector<Group> FlatLines(int32_t w, int32_t h, uint8_t v) { return std::vector<Group>(size_t(h), {Bytes(size_t(w), char(v))}); }

// Black pixels of run-table lines.
int64_t BlackPixels(const Sink& s) {
    // Entries are 1-based start and end columns in pairs, and a pair that does not grow ends the
    // line. So {1, 21, 21, 21} counts 21 - 1 = 20 black pixels, and the white line {21, 21, 21}
    // counts none.
    int64_t n = 0;
    for (auto& b : Flat(s)) {
        std::vector<int32_t> e = Entries(b);
        for (size_t i = 0; i + 1 < e.size() && e[i + 1] > e[i]; i += 2) n += e[i + 1] - e[i];
    }
    return n;
}

// Reads a packed binary PBM: three header fields (magic, width, height), then rows of bits in
// which a set bit is black.
double PbmBlackShare(const std::string& path) {
    Bytes b = ReadFile(path);
    int w = 0, h = 0;
    size_t pos = 0;
    std::string head;
    int fields = 0;
    while (pos < b.size() && fields < 3) {
        while (pos < b.size() && isspace(uint8_t(b[pos]))) ++pos;
        std::string t;
        while (pos < b.size() && !isspace(uint8_t(b[pos]))) t += b[pos++];
        if (fields == 1) w = std::stoi(t);
        if (fields == 2) h = std::stoi(t);
        ++fields;
    }
    // Exactly one whitespace byte separates the height from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    ++pos;
    // Each row is padded to whole bytes, so 300 pixels take 38 bytes and the last 4 bits are not
    // pixels.
    const int stride = (w + 7) / 8;
    int64_t black = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) black += (uint8_t(b[pos + size_t(y) * stride + x / 8]) >> (7 - x % 8)) & 1;
    return double(black) / (double(w) * h);
}

TEST(Diffusion, BlackSharesBesideFloydSteinberg) {
    if (!Have("pamditherbw")) GTEST_SKIP() << "netpbm missing";
    const std::string d = TempDir("diffuse");
    for (int g : {16, 64, 128, 192, 240}) {
        // Mode 0 takes the marked ramp and mode 1 the same greys through the table, so both paths
        // are held to the same two bounds.
        for (int mode = 0; mode < 2; ++mode) {
            const int32_t w = 300, h = 200;
            // pamditherbw diffuses linear light: give it the grey whose intensity is g / 255
            // under its BT.709 transfer.
            const double L = g / 255.0;
            // Grey 128 gives L = 0.502 and enc = 0.707, so the peer is fed grey 180. The smallest
            // grey here, 16, has L = 0.063, which already lies on the power branch.
            const double enc = L < 0.018 ? 4.5 * L : 1.099 * std::pow(L, 0.45) - 0.099;
            const int peerGrey = int(std::lround(255.0 * enc));
            Shell(Peers() + "pgm " + d + "/g.pgm " + std::to_string(w) + " " + std::to_string(h) + " flat:" + std::to_string(peerGrey));
            // The dithered PAM is turned into a packed PBM because PbmBlackShare reads only that
            // layout.
            Shell("pamditherbw -fs " + d + "/g.pgm | pamtopnm > " + d + "/fs.pbm");
            const double peer = PbmBlackShare(d + "/fs.pbm");
            SEL_CLOR* m = mode ? GreyTableMap() : GreyRamp();
            Sink s;
            ASSERT_EQ(RunStages(FlatLines(w, h, uint8_t(g)), TRL_8BIT,
                          [&](PipeLine* p) { return iTRL_OpenDiffuse(p, w, m, nullptr, 0); }, &s),
                      0);
            const double ours = double(BlackPixels(s)) / (double(w) * h);
            EXPECT_NEAR(ours, peer, 0.02) << "grey " << g << " mode " << mode;
            // The share is also checked against plain arithmetic, independently of netpbm: grey 64
            // must come out about 191 / 255 = 0.749 black. The bound is wider than the one against
            // the peer.
            EXPECT_NEAR(ours, (255.0 - g) / 255.0, 0.03) << "grey " << g;
            SEL_CLOR_Free(m);
        }
    }
}

TEST(Diffusion, PurePixelsCarryNoError) {
    SEL_CLOR* m = GreyRamp();
    Sink s;
    // White rows, then a black row, then white again: nothing is carried, nothing drawn.
    std::vector<Group> lines = FlatLines(20, 2, 255);
    lines.push_back({Bytes(20, '\0')});
    lines.push_back({Bytes(20, char(255))});
    ASSERT_EQ(RunStages(lines, TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 20, m, nullptr, 0); }, &s), 0);
    ASSERT_EQ(s.got.size(), 4u);
    // A white line holds only end entries, each the width plus one, here 21.
    EXPECT_EQ(Entries(s.got[0][0]), (std::vector<int32_t>{21, 21, 21}));
    // One run covers columns 1 to 20. The white row after it must again be empty, which fails if
    // the black row passes any error down.
    EXPECT_EQ(Entries(s.got[2][0]), (std::vector<int32_t>{1, 21, 21, 21}));
    EXPECT_EQ(Entries(s.got[3][0]), (std::vector<int32_t>{21, 21, 21}));
    Sink z;
    // Width 0 is accepted at opening. The line then has no pixels, whatever the message holds, and
    // its end entry is 0 + 1 = 1.
    ASSERT_EQ(RunStages({{B({1})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 0, m, nullptr, 0); }, &z), 0);
    EXPECT_EQ(Entries(z.got[0][0]), (std::vector<int32_t>{1, 1, 1}));
    SEL_CLOR_Free(m);
}

TEST(Diffusion, ThresholdAt254AndLevels) {
    // Planes (mode 4): grey (29 b + 150 g + 76 r) >> 7 of (127, 127, 127) is 253, of
    // (127, 128, 127) 254; a first pixel has no error arriving.
    SEL_CLOR* planes = SEL_CLOR_Alloc(16777216);
    // Diffuses a single pixel given as three one-byte planes. An empty result stands for a run
    // that sent nothing, so the comparison fails instead of indexing an empty list.
    auto one = [&](uint8_t r, uint8_t g, uint8_t b) {
        Sink s;
        EXPECT_EQ(RunStages({{B({r}), B({g}), B({b})}}, TRL_PLANES, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 1, planes, nullptr, 0); }, &s), 0);
        return s.got.empty() ? std::vector<int32_t>{} : Entries(s.got[0][0]);
    };
    // The weights add up to 255, so 127 in all planes gives 32385 >> 7 = 253, which is black. One
    // more step of green gives 32535 >> 7 = 254, which is white. Full white is 508 on this scale,
    // so 254 is its middle.
    EXPECT_EQ(one(127, 127, 127), (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(one(127, 128, 127), (std::vector<int32_t>{2, 2, 2}));
    // A black pixel of 253 sends all its value on: the next pixel of 200 becomes white.
    Sink s;
    ASSERT_EQ(RunStages({{B({127, 200, 0}), B({127, 200, 0}), B({127, 200, 0})}}, TRL_PLANES,
                  [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 3, planes, nullptr, 0); }, &s), 0);
    // The runs 1 to 2 and 3 to 4 are the first and third pixels. The second stays white between
    // them, and 4 is the end entry of a three-pixel line.
    EXPECT_EQ(Entries(s.got[0][0]), (std::vector<int32_t>{1, 2, 3, 4, 4, 4}));
    SEL_CLOR_Free(planes);

    // Level +50 lightens, -50 darkens a mid grey.
    SEL_CLOR* g = GreyTableMap();
    // Black share of a flat 200 x 100 image, hence the divisor 20000. The runs share one random
    // sequence and so are not dithered alike, which the margin of 0.1 below has to absorb.
    auto share = [&](int32_t level) {
        Sink s;
        EXPECT_EQ(RunStages(FlatLines(200, 100, 128), TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 200, g, nullptr, level); }, &s), 0);
        return double(BlackPixels(s)) / 20000.0;
    };
    const double neutral = share(0), light = share(50), dark = share(-50);
    EXPECT_LT(light, neutral - 0.1);
    EXPECT_GT(dark, neutral + 0.1);
    SEL_CLOR_Free(g);
}

TEST(Diffusion, RunsAfterTheResetAreEqual) {
    const std::string d = TempDir("diffuse_reset");
    SEL_CLOR* g = GreyTableMap();
    Bytes out[2];
    for (auto& o : out) {
        // The random sequence is shared by the whole library, so it must be reset before each of
        // the two runs. Resetting once would let the second run start where the first one stopped.
        vx::mark::ResetLibraryRandomForTest();
        Sink s;
        ASSERT_EQ(RunStages(FlatLines(97, 40, 100), TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 97, g, nullptr, 0); }, &s), 0);
        for (auto& b : Flat(s)) o += b;
    }
    WriteFile(d + "/a.bin", out[0]);
    WriteFile(d + "/b.bin", out[1]);
    // Starts at a value that cmp does not return for equal files, so a status that is never filled
    // in cannot pass.
    int status = -1;
    Shell("cmp -s " + d + "/a.bin " + d + "/b.bin", &status);
    EXPECT_EQ(status, 0);
    // Without the reset the shared sequence has moved on.
    Sink s;
    ASSERT_EQ(RunStages(FlatLines(97, 40, 100), TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 97, g, nullptr, 0); }, &s), 0);
    Bytes third;
    for (auto& b : Flat(s)) third += b;
    EXPECT_NE(third, out[0]);
    // The first draw after the reset is the generator's: (1 x 214013 + 2531011) bits 16-30.
    vx::mark::ResetLibraryRandomForTest();
    // The seed after the reset is 1: 214013 + 2531011 = 2745024, and shifted right by 16 that is
    // 41. The reset just above is needed because the third run has moved the sequence on.
    EXPECT_EQ(vx::mark::LibraryRandom(), int32_t(((214013u + 2531011u) >> 16) & 0x7FFF));
    SEL_CLOR_Free(g);
}

TEST(Diffusion, PaletteModesKeepTheMeanError) {
    // Colour planes onto 3-3-2 (mode 3) and grey indices onto it (mode 2).
    SEL_CLOR* target = SEL_CLOR_Alloc(16777216);
    {
        // The stage is opened only to have the target map filled. No data runs through this
        // pipeline, and the map outlives it for the diffusion below.
        Head h(TRL_RGB);
        ASSERT_EQ(iTRL_OpenRGBTo8Bit(h.p, target, 1), 0);
    }
    SEL_CLOR* planes = SEL_CLOR_Alloc(16777216);
    const int32_t w = 160, h = 60;
    std::vector<Group> lines;
    double sum[3] = {};
    for (int32_t y = 0; y < h; ++y) {
        Group g(3, Bytes(size_t(w), '\0'));
        for (int32_t x = 0; x < w; ++x) {
            // Red runs from 0 to 255 across the line, green from 0 to 255 down the image, and blue
            // stays at 77, so many mixtures fall between the palette colours.
            g[0][x] = char(x * 255 / (w - 1));
            g[1][x] = char(y * 255 / (h - 1));
            g[2][x] = char(77);
            sum[0] += uint8_t(g[0][x]), sum[1] += uint8_t(g[1][x]), sum[2] += 77;
        }
        lines.push_back(g);
    }
    Sink s;
    ASSERT_EQ(RunStages(lines, TRL_PLANES, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, w, planes, target, 0); }, &s), 0);
    ASSERT_EQ(s.got.size(), size_t(h));
    double got[3] = {};
    for (auto& g : s.got) {
        ASSERT_EQ(g[0].size(), size_t(w));
        for (char ch : g[0]) {
            // Each output byte is an index into the target map, so it is looked up before it can
            // be compared with the input sums.
            const SEL_CLOR_Entry& e = target->entries[uint8_t(ch)];
            got[0] += e.red, got[1] += e.green, got[2] += e.blue;
        }
    }
    // Single pixels may be far from their input colour, but diffusion passes the difference on.
    // Over the 9600 pixels the mean of each channel must therefore stay within 4 levels.
    for (int c = 0; c < 3; ++c) EXPECT_LT(std::fabs(got[c] - sum[c]) / (w * h), 4.0) << c;
    // A two-colour target gives run tables.
    SEL_CLOR* two = SEL_CLOR_Alloc(2);
    // The number of colours in the target decides the output form. The entries themselves are left
    // unset here, as the stage is only opened.
    two->coloursUsed = 2;
    {
        Head hh(TRL_PLANES);
        ASSERT_EQ(iTRL_OpenDiffuse(hh.p, w, planes, two, 0), 0);
        EXPECT_EQ(ICL_GetCurTrans(hh.p)->outputForm, TRL_TBL);
    }
    {
        Head hh(TRL_8BIT);
        SEL_CLOR* deep = SEL_CLOR_Alloc(16777216);
        SEL_CLOR* grey = GreyRamp();
        EXPECT_EQ(iTRL_OpenDiffuse(hh.p, w, grey, deep, 0), -1); // other than two colours, above 8 bits
        // This opening follows a refused one in the same pipeline, so it also shows that a refusal
        // leaves the pipeline usable.
        ASSERT_EQ(iTRL_OpenDiffuse(hh.p, w, grey, target, 0), 0);
        EXPECT_EQ(ICL_GetCurTrans(hh.p)->outputForm, TRL_8BIT);
        SEL_CLOR_Free(deep);
        SEL_CLOR_Free(grey);
    }
    // Through the reduction entry's diffusion flag.
    Sink t;
    ASSERT_EQ(RunStages(lines, TRL_PLANES, [&](PipeLine* p) { return iTRL_Open24BitTo8Bit(p, w, target, 1); }, &t), 0);
    EXPECT_EQ(t.got.size(), size_t(h));
    SEL_CLOR_Free(two);
    SEL_CLOR_Free(planes);
    SEL_CLOR_Free(target);
}

TEST(Diffusion, ValuesBeyondTheColoursAreClamped) {
    SEL_CLOR* m = GreyRamp();
    // With 16 colours the last valid index is 15, which is white on this ramp.
    m->coloursUsed = 16;
    Sink s;
    ASSERT_EQ(RunStages({{B({15, 200, 255, 0})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, 4, m, nullptr, 0); }, &s), 0);
    // The values 200 and 255 come out white like 15, and only the 0 in column 4 is black, giving
    // the run 4 to 5.
    EXPECT_EQ(Entries(s.got[0][0]), (std::vector<int32_t>{4, 5, 5, 5}));
    SEL_CLOR_Free(m);
}

} // namespace
