// Colour scaling: copy-mode enlargements beside pamenlarge, ink-preserving reductions,
// crops wider than the image and the lines below it.
#include "colour_testutil.h"
#include "vx/mpl.h"

using namespace colourtest;
using namespace marktest;

namespace {

struct Scaled {
    std::vector<Group> lines;
    int32_t result = 0;
};

// Scales `src` (one plane or three) by `factor` both ways into the display rectangle, given
// in pixels of the scaled image (0, 0 its first pixel).
Scaled ScaleBy(const std::vector<Group>& src, int32_t w, int32_t h, double factor, MPL_Rect disp, int32_t copy,
               uint32_t background = 0xFFFFFF) {
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(factor, 1.0, 0, 0, map);
    const MPL_Rect comp{0, w - 1, 0, h - 1};
    MPL_Rect scc, scd;
    const MPL_Rect origin{0, disp.x2 - disp.x1, 0, disp.y2 - disp.y1};
    MPL_GetSCC_SCD(&comp, &origin, &scc, &scd, map);
    const int32_t sx = scc.x1 - scd.x1, sy = scc.y1 - scd.y1;
    disp = {disp.x1 + sx, disp.x2 + sx, disp.y1 + sy, disp.y2 + sy};
    const bool planes = !src.empty() && src[0].size() == 3;
    Sink sink;
    Scaled out;
    out.result = RunStages(src, planes ? TRL_PLANES : TRL_8BIT, [&](PipeLine* p) {
        return planes ? iTRL_OpenScale24Bit(p, &comp, &disp, map, background, copy)
                      : iTRL_OpenScale8Bit(p, &comp, &disp, map, nullptr, int32_t(background & 0xFF), copy);
    }, &sink);
    out.lines = sink.got;
    MPL_FreeMap(map);
    return out;
}

TEST(ColourScale, CopyEnlargementsEqualPamenlarge) {
    if (!Have("pamenlarge")) GTEST_SKIP() << "netpbm missing";
    const std::string d = TempDir("scale_enlarge");
    Shell(Peers() + "pgm " + d + "/in.pgm 23 11 noise 5");
    Image im = ReadPnm(d + "/in.pgm");
    ASSERT_EQ(im.width, 23);
    // The colour case: three different planes.
    Image rgb{im.width, im.height, 3, {}};
    for (size_t i = 0; i < im.px.size(); ++i) rgb.px.insert(rgb.px.end(), {im.px[i], uint8_t(255 - im.px[i]), uint8_t(i)});
    WritePnm(d + "/in.ppm", rgb);
    for (int n : {1, 2, 3, 5}) {
        for (const Image* src : {&im, &rgb}) {
            const std::string ext = src->channels == 1 ? ".pgm" : ".ppm";
            Shell("pamenlarge " + std::to_string(n) + " " + d + "/in" + ext + " | pamtopnm > " + d + "/big" + ext);
            Image peer = ReadPnm(d + "/big" + ext);
            ASSERT_EQ(peer.width, 23 * n);
            Scaled s = ScaleBy(Lines(*src), src->width, src->height, n, {0, peer.width - 1, 0, peer.height - 1}, 1);
            ASSERT_EQ(s.result, 0);
            ASSERT_EQ(s.lines.size(), size_t(peer.height)) << n;
            EXPECT_EQ(s.lines, Lines(peer)) << "factor " << n << ext;
        }
    }
}

TEST(ColourScale, ReductionsKeepThinDarkLines) {
    const int32_t w = 96, h = 96;
    for (int k = 2; k <= 8; ++k) {
        for (int offset = 0; offset < k; ++offset) {
            Image page{w, h, 1, std::vector<uint8_t>(size_t(w) * h, 255)};
            // One dark column and one dark row per period of k, at every phase.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if ((x % (k * 3) == offset && x < (w / k - 1) * k) || (y % (k * 3) == offset && y < (h / k - 1) * k))
                        page.px[size_t(y) * w + x] = 20;
            const int32_t ow = w / k, oh = h / k;
            Scaled s = ScaleBy(Lines(page), w, h, 1.0 / k, {0, ow - 1, 0, oh - 1}, 0, 255);
            ASSERT_EQ(s.result, 0);
            ASSERT_EQ(s.lines.size(), size_t(oh)) << k;
            int cols = 0, rows = 0;
            for (int32_t x = 0; x < ow; ++x) {
                bool dark = true;
                for (auto& l : s.lines) dark &= uint8_t(l[0][x]) == 20;
                cols += dark;
            }
            for (auto& l : s.lines) rows += l[0] == Bytes(size_t(ow), char(20));
            // Every line that lies inside the display.
            const int32_t lines = ((w / k - 1) * k - 1 - offset) / (k * 3) + 1;
            EXPECT_EQ(cols, lines) << "1:" << k << " offset " << offset;
            EXPECT_EQ(rows, lines) << "1:" << k << " offset " << offset;
        }
    }
}

// One speck of ink on a white colour page survives a reduction in the output column whose
// sources hold it, wherever it lies among the long white runs, and nothing else is inked.
TEST(ColourScale, ReductionsFindASpeckInAWhitePage) {
    const int32_t w = 150, h = 48;
    for (double k : {2.0, 2.5, 3.0, 3.75, 8.0, 9.0, 16.0}) {
        const int32_t ow = int32_t(w / k), oh = int32_t(h / k);
        for (int32_t x = 0; x < int32_t((ow - 1) * k); x += (k < 3 ? 1 : 3)) {
            // Above the last output line, which takes only its first sources.
            const int32_t y = (x * 7) % int32_t((oh - 1) * k);
            Image page{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3, 255)};
            page.px[(size_t(y) * w + x) * 3 + 1] = 40;
            Scaled s = ScaleBy(Lines(page), w, h, 1.0 / k, {0, ow - 1, 0, oh - 1}, 0);
            ASSERT_EQ(s.result, 0);
            ASSERT_EQ(s.lines.size(), size_t(oh)) << k;
            int inked = 0;
            for (int32_t oy = 0; oy < oh; ++oy)
                for (int pl = 0; pl < 3; ++pl)
                    for (int32_t ox = 0; ox < ow; ++ox) {
                        const uint8_t v = uint8_t(s.lines[size_t(oy)][size_t(pl)][size_t(ox)]);
                        if (v == 255) continue;
                        ++inked;
                        EXPECT_EQ(pl, 1);
                        EXPECT_EQ(v, 40);
                        EXPECT_NEAR(ox, x / k, 1.0) << "1:" << k << " speck " << x << "," << y;
                    }
            EXPECT_EQ(inked, 1) << "1:" << k << " speck " << x << "," << y;
        }
    }
}

TEST(ColourScale, WideDisplayAndMissingLines) {
    // A display 4 wider at both sides: the rectangle starts 4 left of the image.
    const Group line{B({1, 2, 3}), B({4, 5, 6}), B({7, 8, 9})};
    Scaled s = ScaleBy(std::vector<Group>(3, line), 3, 3, 1.0, {-4, 6, 0, 2}, 1, 0x102030);
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.lines.size(), 3u);
    EXPECT_EQ(s.lines[0][0], B({0x10, 0x10, 0x10, 0x10, 1, 2, 3, 0x10, 0x10, 0x10, 0x10}));
    EXPECT_EQ(s.lines[0][2], B({0x30, 0x30, 0x30, 0x30, 7, 8, 9, 0x30, 0x30, 0x30, 0x30}));
    // An image of 10 lines in a display of 12 repeats the last; of 20 gives background.
    std::vector<Group> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({Bytes(4, char(i))});
    Scaled two = ScaleBy(ten, 4, 20, 1.0, {0, 3, 0, 11}, 1, 0xFF);
    ASSERT_EQ(two.lines.size(), 12u);
    EXPECT_EQ(two.lines[10][0], Bytes(4, char(9)));
    EXPECT_EQ(two.lines[11][0], Bytes(4, char(9)));
    Scaled more = ScaleBy(ten, 4, 20, 1.0, {0, 3, 0, 19}, 1, 0xFF);
    ASSERT_EQ(more.lines.size(), 20u);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(more.lines[size_t(i)][0], Bytes(4, char(255))) << i;
    // An empty input line gives a background line.
    Scaled empty = ScaleBy({{Bytes()}, {Bytes(4, char(7))}}, 4, 2, 1.0, {0, 3, 0, 1}, 1, 0xEE);
    ASSERT_EQ(empty.lines.size(), 2u);
    EXPECT_EQ(empty.lines[0][0], Bytes(4, char(0xEE)));
}

TEST(ColourScale, RefusalsAndRankMerge) {
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(1.0 / 64392, 1.0, 0, 0, map);
    const MPL_Rect comp{0, 99, 0, 99}, disp{0, 9, 0, 9}, wide{0, 65535, 0, 9};
    {
        Head h(TRL_8BIT);
        if (map->totalXDen > 64391) {
            EXPECT_EQ(iTRL_OpenScale8Bit(h.p, &comp, &disp, map, nullptr, 255, 0), -1);
        }
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        EXPECT_EQ(iTRL_OpenScale8Bit(h.p, &comp, &wide, map, nullptr, 255, 0), -1);
        EXPECT_EQ(iTRL_OpenScale24Bit(h.p, &comp, &wide, map, 0xFFFFFF, 0), -1);
    }
    // Rank: the entry farthest from the background wins a reduction by 4.
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    m->coloursUsed = 4;
    m->entries[0] = {255, 255, 255, 0};
    m->entries[1] = {200, 200, 200, 0};
    m->entries[2] = {0, 0, 0, 0};
    m->entries[3] = {100, 100, 100, 0};
    MPL_SetMap(0.25, 1.0, 0, 0, map);
    const MPL_Rect c8{0, 7, 0, 3};
    MPL_Rect d8{0, 1, 0, 0}, scc, scd;
    MPL_GetSCC_SCD(&c8, &d8, &scc, &scd, map);
    d8 = {d8.x1 + scc.x1 - scd.x1, d8.x2 + scc.x1 - scd.x1, d8.y1 + scc.y1 - scd.y1, d8.y2 + scc.y1 - scd.y1};
    Sink s;
    ASSERT_EQ(RunStages({{B({1, 3, 2, 1, 0, 0, 1, 0})}, {B({0, 0, 0, 0, 3, 0, 0, 0})}, {Bytes(8, '\0')}, {Bytes(8, '\0')}}, TRL_8BIT,
                  [&](PipeLine* p) { return iTRL_OpenScale8Bit(p, &c8, &d8, map, m, 0, 0); }, &s),
              0);
    ASSERT_EQ(s.got.size(), 1u);
    // The first output line is the first source line's (ceil(n / 4) lines so far).
    EXPECT_EQ(s.got[0][0], B({2, 1}));
    SEL_CLOR_Free(m);
    MPL_FreeMap(map);
}

} // namespace

namespace {

// Copy mode against the sampling rule itself: output pixel X of the scaled plane takes
// source pixel floor((X - SCC.x1) × b / a), background outside [SCC.x1, SCC.x2) but for a short
// gap past the image, which copied lines fill with their last pixel; for factors that
// enlarge, reduce and keep, displays that start left of, at and right of the image, and
// widths that leave every remainder of the four-pixel stores. Merging reductions take the
// first covered pixel that is not the background, or the first covered pixel.
TEST(ColourScale, CopyAndMergeTakeTheSourcePixelsUnderEachOutputPixel) {
    struct Case {
        double factor;
        int32_t width, left, right; // display in scaled pixels, relative to the image's first
    };
    const Case cases[] = {{1.0, 37, -5, 40}, {3.0 / 7.0, 101, 3, 30}, {5.0 / 3.0, 29, -11, 55},
                          {3.5, 13, -2, 38}, {0.25, 64, 0, 15},      {2.0, 9, 4, 12},
                          {167.0 / 12.0, 4, 0, 56}, {2.5, 3, -1, 9}};
    for (const Case& k : cases) {
        for (int planes : {1, 3})
        for (int copy : {1, 0}) {
            MPL_Map* map = MPL_AllocMap();
            MPL_SetMap(k.factor, 1.0, 0, 0, map);
            const MPL_Rect comp{0, k.width - 1, 0, 1};
            MPL_Rect scc, scd;
            const MPL_Rect origin{0, k.right - k.left, 0, 1};
            MPL_GetSCC_SCD(&comp, &origin, &scc, &scd, map);
            const int32_t sx = scc.x1 - scd.x1 + k.left, sy = scc.y1 - scd.y1;
            const MPL_Rect disp{origin.x1 + sx, origin.x2 + sx, origin.y1 + sy, origin.y2 + sy};
            MPL_GetSCC_SCD(&comp, &disp, &scc, &scd, map);
            const int64_t a = map->totalXNum, b = map->totalXDen;
            Group line;
            for (int pl = 0; pl < planes; ++pl) {
                Bytes plane;
                for (int32_t x = 0; x < k.width; ++x) plane += char(x % 3 == 1 ? 0xF0 + (planes == 3 ? pl : 2) : x * 7 + pl * 50 + 1);
                line.push_back(plane);
            }
            Sink sink;
            const int32_t r = RunStages({line, line}, planes == 3 ? TRL_PLANES : TRL_8BIT, [&](PipeLine* p) {
                return planes == 3 ? iTRL_OpenScale24Bit(p, &comp, &disp, map, 0xF0F1F2, copy)
                                   : iTRL_OpenScale8Bit(p, &comp, &disp, map, nullptr, 0xF2, copy);
            }, &sink);
            ASSERT_EQ(r, 0);
            ASSERT_FALSE(sink.got.empty());
            for (int pl = 0; pl < planes; ++pl) {
                const uint8_t bg = planes == 3 ? uint8_t(0xF0 + pl) : 0xF2;
                Bytes want;
                const Bytes& in = line[size_t(pl)];
                // Copied lines repeat their last pixel over a short gap past the image.
                const bool tail = (copy || a >= b) && scc.x2 < scd.x2 &&
                                  scd.x2 - std::max(scc.x2, scd.x1) <= 3 + 0.75 * map->totalX;
                for (int64_t X = scd.x1; X < scd.x2; ++X) {
                    const int64_t s = X < scc.x1                ? -1
                                      : X < scc.x2              ? (X - scc.x1) * b / a
                                      : tail                    ? std::min<int64_t>((X - scc.x1) * b / a, k.width - 1)
                                                                : -1;
                    char v = s >= 0 && s < k.width ? in[size_t(s)] : char(bg);
                    const bool merges = !copy && a < b;
                    for (int64_t i = s, e = std::min<int64_t>((X - scc.x1 + 1) * b / a, k.width); merges && s >= 0 && i < e; ++i)
                        if (uint8_t(in[size_t(i)]) != bg) {
                            v = in[size_t(i)];
                            break;
                        }
                    want += v;
                }
                EXPECT_EQ(sink.got[0][size_t(pl)], want)
                    << k.factor << " from " << k.left << " planes " << planes << " copy " << copy;
            }
            MPL_FreeMap(map);
        }
    }
}

} // namespace
