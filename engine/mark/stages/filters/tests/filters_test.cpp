// Sharpening, colour balance, convolution and the vertical shear: worked values, the
// convolution beside numpy over the same integer weights, and the limits of each stage.
#include <cmath>
#include <random>

#include "filters.h"
#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;

namespace {

Bytes Rgb(int32_t w, uint8_t r, uint8_t g, uint8_t b) {
    Bytes s;
    for (int32_t x = 0; x < w; ++x) s += char(r), s += char(g), s += char(b);
    return s;
}

// Runs lines through the sharpening stage. The opener is told the true number of lines, since the
// stage counts against it to let the last two pass unfiltered.
std::vector<Bytes> Sharpened(const std::vector<Bytes>& lines, int32_t w, int32_t level) {
    Source src{{}, TRL_RGB};
    for (const Bytes& l : lines) src.groups.push_back({l});
    Sink sink;
    EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return sharpen_Open(p, w, int32_t(lines.size()), level); }), 0);
    return Flat(sink);
}

TEST(Sharpen, FlatAreasStayAtEveryLevel) {
    const std::vector<Bytes> flat(7, Rgb(6, 100, 150, 200));
    for (int32_t level : {10, 5, 1, -1, -5, -10}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Sharpened(flat, 6, level), flat);
    }
}

TEST(Sharpen, WeightsOfTheTwoLinesBefore) {
    // Line 2 of five is the only filtered one: two lines of 200 above a line of 100.
    const int32_t w = 3;
    std::vector<Bytes> lines{Rgb(w, 200, 200, 200), Rgb(w, 200, 200, 200), Rgb(w, 100, 100, 100),
                             Rgb(w, 9, 9, 9), Rgb(w, 9, 9, 9)};
    std::vector<Bytes> got = Sharpened(lines, w, 10);
    ASSERT_EQ(got.size(), 5u);
    // -0.125 x (4 x 200) - 0.125 x (2 x 200) - 0.125 x (2 x 100) + 2 x 100.
    EXPECT_EQ(uint8_t(got[2][3]), 25);
    // Edge columns and the first and last two lines pass.
    EXPECT_EQ(uint8_t(got[2][0]), 100);
    EXPECT_EQ(got[0], lines[0]);
    EXPECT_EQ(got[4], lines[4]);
    // Softening: (5 x (L + 11) x centre + the other eight) / (5L + 63).
    got = Sharpened(lines, w, -10);
    // 1900 / 13 = 146 in integer division. With three pixels to a line, bytes 3 to 5 are the only
    // ones filtered.
    EXPECT_EQ(uint8_t(got[2][3]), (5 * 100 + 6 * 200 + 2 * 100) / 13);
}

// Each channel is filtered by itself. For the red pixel among white ones, red gives 2 x 255 - 255
// = 255, while green and blue give 0 - 255 and are clamped to 0 instead of wrapping round.
TEST(Sharpen, RedStaysRedAndLevelsBeyondTenActAsTen) {
    std::vector<Bytes> lines(6, Rgb(5, 255, 255, 255));
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    lines[3].replace(6, 3, "\xFF\x00\x00", 3);
    const std::vector<Bytes> got = Sharpened(lines, 5, 10);
    EXPECT_EQ(got[3].substr(6, 3), Bytes("\xFF\x00\x00", 3));
    std::mt19937 rng(5);
    std::vector<Bytes> noisy;
    for (int y = 0; y < 8; ++y) {
        Bytes l;
        for (int x = 0; x < 30; ++x) l += char(rng());
        noisy.push_back(l);
    }
    // Level 11 taken as it is would make 51 - 5 x 11 negative and turn the weights round, so the
    // clamp has to come before they are worked out.
    EXPECT_EQ(Sharpened(noisy, 10, 11), Sharpened(noisy, 10, 10));
    EXPECT_EQ(Sharpened(noisy, 10, 1000), Sharpened(noisy, 10, 10));
    EXPECT_EQ(Sharpened(noisy, 10, -11), Sharpened(noisy, 10, -10));
    // Without this the comparisons above would also hold for a stage that passes each line
    // untouched.
    EXPECT_NE(Sharpened(noisy, 10, 10), noisy);
}

// A pipe without a node has no RGB form, so the opener refuses it. Level 0 succeeds without adding
// a stage, but only after the form check, hence the RGB source for the second half.
TEST(Sharpen, OpenerLimits) {
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(sharpen_Open(p, 10, 10, 5), -1);  // no RGB node
    ICL_ClosePipeLine(p);
    Source src{{}, TRL_RGB};
    Sink sink;
    EXPECT_EQ(RunPipe(src, sink, [](PipeLine* p) { return sharpen_Open(p, 10, 10, 0); }), 0);
}

TEST(RgbChange, PaletteEntriesAndPlanesClamp) {
    SEL_CLOR* map = SEL_CLOR_Alloc(256);
    ASSERT_NE(map, nullptr);
    map->entries[7].red = 250, map->entries[7].green = 10, map->entries[7].blue = 100;
    Source src8{{}, TRL_8BIT};
    Sink sink8;
    // With a palette the entries themselves are changed, and no line has to flow for it: 250 + 20
    // stops at 255 and 10 - 20 at 0.
    ASSERT_EQ(RunPipe(src8, sink8, [&](PipeLine* p) { return rgbchange_Open(p, map, 4, 20, -20, 0); }), 0);
    EXPECT_EQ(map->entries[7].red, 255);
    EXPECT_EQ(map->entries[7].green, 0);
    EXPECT_EQ(map->entries[7].blue, 100);
    SEL_CLOR_Free(map);

    // The planes the source sends stay as they were.
    Source src{{{B({250, 5}), B({10, 200}), B({0, 255})}}, TRL_PLANES};
    // A copy taken before the run, to show that the stage writes its result elsewhere and not into
    // the messages it was given.
    const Group before = src.groups[0];
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return rgbchange_Open(p, nullptr, 2, 20, -20, 1000); }), 0);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0], (Group{B({255, 25}), B({0, 180}), B({255, 255})}));
    EXPECT_EQ(src.groups[0], before);
    // Interleaved RGB is refused; colour has to come as three planes.
    Source rgb{{}, TRL_RGB};
    EXPECT_NE(RunPipe(rgb, sink, [](PipeLine* p) { return rgbchange_Open(p, nullptr, 2, 1, 1, 1); }), 0);
}

// Runs one convolution and returns the groups the sink got. An empty `k` is passed as a null
// kernel, which the box mode accepts. A palette is made for planes only and is freed once the pipe
// has run, so it outlives the stage that was given it.
std::vector<Group> Convolved(const std::vector<Group>& in, int32_t form, int32_t w, int32_t mode, int32_t kw,
                             int32_t kh, int32_t bias, const std::vector<float>& k) {
    Source src{in, form};
    Sink sink;
    SEL_CLOR* colours = nullptr;
    if (form == TRL_PLANES) colours = SEL_CLOR_Alloc(16777216);
    EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) {
                  return convolve_Open(p, w, colours, mode, kw, kh, bias, k.empty() ? nullptr : k.data());
              }),
              0);
    SEL_CLOR_Free(colours);
    return sink.got;
}

// The edges come out as 89 too, so the block is filled up with the line's own values there: with
// black outside, a corner would be 4 x 90 x 113 >> 10 = 39.
TEST(Convolve, BoxOnAFlatArea) {
    const std::vector<Group> flat(5, Group{Bytes(9, char(90))});
    const std::vector<Group> got = Convolved(flat, TRL_8BIT, 9, CONVOLVE_BOX, 3, 3, 0, {});
    // Each weight trunc(1024 / 9) = 113: 9 x 90 x 113 >> 10.
    EXPECT_EQ(got, std::vector<Group>(5, Group{Bytes(9, char(89))}));
}

TEST(Convolve, SamplePictureEqualsNumpy) {
    const std::string sample = "/usr/libexec/installed-tests/SDL2_image/sample.png";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "libsdl2-image-tests missing";
    const std::string d = TempDir("convolve");
    struct Case {
        int32_t mode, kw, kh, bias;
        std::vector<float> weights;
    } cases[] = {
        {CONVOLVE_BOX, 3, 3, 0, {}},
        {CONVOLVE_BOX, 7, 7, 0, {}},
        {CONVOLVE_BOX, 5, 1, 3, {}},
        // Edges, negative weights and a bias; a column of zero weights is skipped.
        {CONVOLVE_KERNEL, 3, 3, 128, {-1, 0, 1, -2, 0, 2, -1, 0, 1}},
        {CONVOLVE_KERNEL, 2, 4, -7, {0.5f, 0.25f, -0.125f, 1.5f, 0.75f, 0, 0.33f, -0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.kw) + "x" + std::to_string(c.kh));
        // The word that stands in the oracle's argument list where a kernel's weights would.
        std::string weights = "box";
        if (!c.weights.empty()) {
            weights.clear();
            // to_string writes six decimals, so 0.33f reaches the oracle as 0.330000. Weights that
            // need more digits would not arrive as the stage sees them.
            for (float v : c.weights) weights += (weights.empty() ? "" : ",") + std::to_string(v);
        }
        const std::string out = d + "/oracle.bin";
        int status = -1;
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/filter_oracle.py " + sample + " " + std::to_string(c.kw) +
                  " " + std::to_string(c.kh) + " " + std::to_string(c.bias) + " " + weights + " " + out,
              &status);
        ASSERT_EQ(status, 0);
        const Bytes all = ReadFile(out);
        int w = 0, h = 0;
        // The file starts with a text line of width and height; what follows the first newline is
        // binary.
        ASSERT_EQ(sscanf(all.c_str(), "%d %d", &w, &h), 2);
        const size_t at = all.find('\n') + 1, plane = size_t(w) * size_t(h);
        // Eight planes of w x h bytes: grey, three colour planes, then the expected result of each
        // in the same order. The size is checked first because the rows are cut out by offset.
        ASSERT_EQ(all.size(), at + 8 * plane);
        // Line y of plane k: 0 is the grey input, 1 to 3 the colour input, 4 the expected grey and
        // 5 to 7 the expected colour.
        auto row = [&](int k, int y) { return all.substr(at + size_t(k) * plane + size_t(y) * size_t(w), size_t(w)); };
        std::vector<Group> grey, planes, wantGrey, wantPlanes;
        for (int y = 0; y < h; ++y) {
            grey.push_back({row(0, y)});
            planes.push_back({row(1, y), row(2, y), row(3, y)});
            wantGrey.push_back({row(4, y)});
            wantPlanes.push_back({row(5, y), row(6, y), row(7, y)});
        }
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole pictures.
        EXPECT_TRUE(Convolved(grey, TRL_8BIT, w, c.mode, c.kw, c.kh, c.bias, c.weights) == wantGrey);
        EXPECT_TRUE(Convolved(planes, TRL_PLANES, w, c.mode, c.kw, c.kh, c.bias, c.weights) == wantPlanes);
    }
    std::filesystem::remove_all(d);
}

// Each row breaks one limit. The first is one pixel over the widest line, (500000 - 3) / 4 =
// 124999, which is accepted further down. The others are an unknown mode, a kernel mode without a
// kernel, a kernel of no width, one that is too high, and weights that are too large or not a
// number.
TEST(Convolve, OpenerLimits) {
    const float huge[1] = {1e30f};
    const float nan[1] = {NAN};
    struct Case {
        int32_t width, mode, kw, kh;
        const float* kernel;
    } bad[] = {
        {(500000 - 3) / 4 + 1, CONVOLVE_BOX, 3, 3, nullptr},
        {10, 3, 3, 3, nullptr},
        {10, CONVOLVE_KERNEL, 3, 3, nullptr},
        {10, CONVOLVE_BOX, 0, 3, nullptr},
        {10, CONVOLVE_BOX, 3, kConvolveMaxKernel + 1, nullptr},
        {10, CONVOLVE_KERNEL, 1, 1, huge},
        {10, CONVOLVE_KERNEL, 1, 1, nan},
    };
    for (const Case& c : bad) {
        Source src{{}, TRL_8BIT};
        Sink sink;
        EXPECT_NE(RunPipe(src, sink, [&](PipeLine* p) { return convolve_Open(p, c.width, nullptr, c.mode, c.kw, c.kh, 0, c.kernel); }), 0);
    }
    Source src{{}, TRL_8BIT};
    Sink sink;
    EXPECT_EQ(RunPipe(src, sink, [](PipeLine* p) { return convolve_Open(p, (500000 - 3) / 4, nullptr, 2, 3, 3, 0, nullptr); }), 0);
    Source rgb{{}, TRL_RGB};
    EXPECT_NE(RunPipe(rgb, sink, [](PipeLine* p) { return convolve_Open(p, 10, nullptr, 2, 3, 3, 0, nullptr); }), 0);
}

// Both angles give the same S, as only the size of the angle goes into it; the sign turns the
// order of the segments round.
TEST(Shear, SegmentsLandFurtherDown) {
    // tan(30 degrees) x 8 = 4.6: four segments of two pixels, three lines more.
    for (float angle : {30.0f, -30.0f}) {
        SCOPED_TRACE(angle);
        Source src{{{Bytes(8, char(1))}, {Bytes(8, char(2))}, {Bytes(8, char(3))}}, TRL_8BIT};
        Sink sink;
        // Read and written by the opener: the input's line count goes in and the output's comes
        // out.
        int32_t lines = 3;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return shear_Open(p, 8, &lines, angle); }), 0);
        EXPECT_EQ(lines, 6);
        const std::vector<Bytes> got = Flat(sink);
        ASSERT_EQ(got.size(), 6u);
        for (int t = 0; t < 6; ++t)
            for (int x = 0; x < 8; ++x) {
                const int j = x / 2, delay = angle > 0 ? j : 3 - j, from = t - delay;
                EXPECT_EQ(uint8_t(got[size_t(t)][size_t(x)]), from >= 0 && from < 3 ? from + 1 : 255) << t << " " << x;
            }
    }
}

TEST(Shear, ShiftLinesAndLimits) {
    Source src{{}, TRL_8BIT};
    Sink sink;
    int32_t lines = 100;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return shear_Open(p, 2000, &lines, 1.0f); }), 0);
    EXPECT_EQ(lines, 100 + 33);  // S = trunc(tan(1 degree) x 2000) = 34
    // 0.01 degrees moves the far end by 0.35 of a line, which truncates to S = 0: the opener
    // succeeds, adds no stage and leaves the count alone.
    for (float angle : {0.0f, 0.01f}) {
        lines = 100;
        EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return shear_Open(p, 2000, &lines, angle); }), 0);
        EXPECT_EQ(lines, 100);
    }
    // NaN needs the finite check, since the comparison with 45 is false for it. The opener changes
    // the count as its last step, so a refusal leaves it at 100.
    for (float angle : {45.5f, -89.9f, 90.0f, NAN, INFINITY}) {
        lines = 100;
        EXPECT_NE(RunPipe(src, sink, [&](PipeLine* p) { return shear_Open(p, 2000, &lines, angle); }), 0) << angle;
        EXPECT_EQ(lines, 100);
    }
    // A ring of 200,000 lines of 200,000 bytes is refused.
    lines = 1;
    // The ring would take about 4 x 10^10 bytes, a product that only fits because it is formed in
    // 64 bits.
    EXPECT_NE(RunPipe(src, sink, [&](PipeLine* p) { return shear_Open(p, 200000, &lines, 45.0f); }), 0);
    Source tbl{{}, TRL_TBL};
    EXPECT_NE(RunPipe(tbl, sink, [&](PipeLine* p) { return shear_Open(p, 20, &lines, 5.0f); }), 0);
}

} // namespace

namespace {

TEST(Convolve, PalettesGoThroughGreyOrColourAndBack) {
    EngineWithMark engine;
    // Two colours: run tables to grey, the box, diffused back to two colours. A flat page
    // keeps its colour, a page half black and half white keeps its halves away from the edge.
    SEL_CLOR* two = SEL_CLOR_Alloc(2);
    ASSERT_NE(two, nullptr);
    two->coloursUsed = 2;
    two->entries[0] = SEL_CLOR_Entry{255, 255, 255, 0};
    two->entries[1] = SEL_CLOR_Entry{0, 0, 0, 0};
    Source src{{}, TRL_TBL};
    for (int y = 0; y < 12; ++y) src.groups.push_back({Tbl({1, 21, 41, 41, 41})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return convolve_Open(p, 40, two, CONVOLVE_BOX, 3, 3, 0, nullptr); }), 0);
    ASSERT_EQ(sink.got.size(), 12u);
    for (const Bytes& line : Flat(sink)) {
        const std::vector<int32_t> e = Entries(line);
        // Stops the test before e[0] and e[1] are read from a table that is too short.
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e[0], 1);
        // The box blurs the border between the halves and the diffusion scatters dots there, so
        // the transition may move by up to two columns.
        EXPECT_LE(std::abs(e[1] - 21), 2);
    }
    SEL_CLOR_Free(two);

    // A colour palette: through planes and back to the palette's own entries.
    SEL_CLOR* palette = SEL_CLOR_Alloc(256);
    ASSERT_NE(palette, nullptr);
    palette->coloursUsed = 3;
    palette->entries[0] = SEL_CLOR_Entry{0, 0, 255, 0};
    palette->entries[1] = SEL_CLOR_Entry{0, 255, 0, 0};
    palette->entries[2] = SEL_CLOR_Entry{255, 0, 0, 0};
    Source src8{std::vector<Group>(6, Group{Bytes(10, char(1))}), TRL_8BIT};
    Sink sink8;
    ASSERT_EQ(RunPipe(src8, sink8, [&](PipeLine* p) { return convolve_Open(p, 10, palette, CONVOLVE_BOX, 3, 3, 0, nullptr); }), 0);
    // 255 x 9 x 113 >> 10 = 253: nearest to green, index 1.
    EXPECT_EQ(Flat(sink8), std::vector<Bytes>(6, Bytes(10, char(1))));
    SEL_CLOR_Free(palette);
}

} // namespace
