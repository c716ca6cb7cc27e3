// Tiles of a store at a zoom factor: G4 tiles decoded by libtiff equal the region of the
// whole store scaled the same way, raw tiles are that region's rows, forms a code cannot
// carry and bad rectangles are refused, and a tile too big for the buffer is never cut.
#include "vx/rmm.h"
#include "raster/render/tests/render_testutil.h"

namespace {

using namespace rastertest;
using namespace rendertest;

// The whole store scaled by 1 / zoom, as packed rows of `w` pixels.
std::vector<std::string> Scaled(OBJ_Object* store, double zoom, int* w, int* h) {
    Rast* r = R(store);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetElemMap(1200, 1200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, r->width, r->length, map);
    EXPECT_EQ(MPL_SetMap(1.0 / zoom, 1.0, 0, 0, map), 0);
    *w = int(std::ceil(r->width / zoom)), *h = int(std::ceil(r->length / zoom));
    MPL_SetDISPsize(*w, *h, map);
    for (int i = 0; i < 2; ++i) {
        MPL_Rect c{0, r->width - 1, 0, r->length - 1}, wk, ds;
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
    }
    RSL_Rect all{0, r->width - 1, 0, r->length - 1};
    MPL_Rect whole{0, r->width - 1, 0, r->length - 1}, target{0, *w - 1, 0, *h - 1};
    int32_t form = 0, lines = r->length, pixels = r->width;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t s = TRL_OpenRSLRead(p, &form, &all, &lines, &pixels, 0, store, nullptr) |
                TRL_OpenScaleTT(p, &whole, &target, map, 0, 0) | TRL_OpenTBLtoMSB(p, *w) |
                ICL_AddTransToPipe(p, CollectEachProc, &out, 0, ICL_KIND_SINK, TRL_MSB);
    EXPECT_EQ(s, 0);
    if (s == 0) {
        EXPECT_EQ(ICL_PoolCopy(p), 0);
    }
    ICL_ClosePipeLine(p);
    MPL_FreeMap(map);
    return out.messages;
}

// Rows x..x+w-1 of lines y..y+h-1, white past the scaled image.
std::string Region(const std::vector<std::string>& rows, int x, int y, int w, int h) {
    std::string s;
    for (int j = y; j < y + h; ++j) {
        std::string row(size_t(w + 7) / 8, '\0');
        for (int i = 0; i < w; ++i) {
            if (j >= int(rows.size())) break;
            const std::string& src = rows[size_t(j)];
            const int sx = x + i;
            if (size_t(sx / 8) < src.size() && (uint8_t(src[size_t(sx / 8)]) & (0x80 >> (sx % 8))))
                row[size_t(i / 8)] = char(row[size_t(i / 8)] | 0x80 >> (i % 8));
        }
        s += row;
    }
    return s;
}

std::string Tile(OBJ_Object* store, int x, int y, int w, int h, double zoom, int format, int32_t* result,
                 int32_t maximum = 1 << 22) {
    std::string buf(size_t(std::max(maximum, 1)), '\0');
    int32_t n = -7;
    *result = PIL_GetRasterTile(store, x, y, w, h, 0, zoom, format, maximum, buf.data(), &n);
    if (*result != 0) return std::to_string(n);
    return buf.substr(0, size_t(n));
}

TEST(PilGetRasterTile, G4AndRawTilesAreTheScaledRegion) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    CodedPage page = MakePage("tile");
    ASSERT_NE(page.store, nullptr);
    struct Case {
        int x, y, w, h;
        double zoom;
    } cases[] = {{100, 50, 400, 120, 2.0}, {0, 0, 1728, 600, 1.0}, {37, 11, 333, 77, 1.5}, {700, 200, 200, 150, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        int sw = 0, sh = 0;
        const std::vector<std::string> rows = Scaled(page.store, c.zoom, &sw, &sh);
        ASSERT_FALSE(rows.empty());
        const std::string want = Region(rows, c.x, c.y, c.w, c.h);
        int32_t r = 0;
        const std::string g4 = Tile(page.store, c.x, c.y, c.w, c.h, c.zoom, 772, &r);
        ASSERT_EQ(r, 0);
        const std::string tif = Path("tile_772.tif"), none = Path("tile_772_none.tif");
        WriteBytes(tif, MinimalTiff(c.w, c.h, 4, 1, c.h, {g4}));
        ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "none", "-r", "100000", tif, none}), 0);
        EXPECT_TRUE(Join(TiffRows(none)) == want);
        // 771 is coded the same way: first bit in the top bit.
        EXPECT_TRUE(Tile(page.store, c.x, c.y, c.w, c.h, c.zoom, 771, &r) == g4);
        // Raw: the same rows, packed; a tile leaves no block of its run behind.
        int32_t before = 0, after = 0, n = 0, peak = 0;
        RMM_GetRMMStatistics(&before, &n, &peak, nullptr, nullptr);
        std::string raw = Tile(page.store, c.x, c.y, c.w, c.h, c.zoom, 779, &r);
        RMM_GetRMMStatistics(&after, &n, &peak, nullptr, nullptr);
        ASSERT_EQ(r, 0);
        EXPECT_TRUE(raw == want);
        EXPECT_EQ(after, before);
    }
    OBJ_DestroyObjectTrace(page.store, VX_HERE);
}

TEST(PilGetRasterTile, RefusalsAndTheMaximumSize) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    CodedPage page = MakePage("tile_refuse");
    ASSERT_NE(page.store, nullptr);
    int32_t r = 0;
    // JPEG needs colour lines; unknown formats are refused.
    EXPECT_EQ(Tile(page.store, 0, 0, 64, 64, 1.0, 9270, &r), "-7");
    EXPECT_EQ(r, -1);
    Tile(page.store, 0, 0, 64, 64, 1.0, 773, &r);
    EXPECT_EQ(r, -1);
    // x equal to the width is accepted (the tile lies beyond the image: white); one more is not.
    std::string edge = Tile(page.store, page.w, 0, 16, 8, 1.0, 779, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(edge, std::string(16, '\0'));
    Tile(page.store, page.w + 1, 0, 16, 8, 1.0, 779, &r);
    EXPECT_EQ(r, -1);
    Tile(page.store, 0, page.h + 1, 16, 8, 1.0, 779, &r);
    EXPECT_EQ(r, -1);
    for (auto bad : {std::vector<double>{0, 8, 1.0}, {8, 0, 1.0}, {8, 8, 0.0}, {8, 8, -1.0}}) {
        Tile(page.store, 0, 0, int(bad[0]), int(bad[1]), bad[2], 772, &r);
        EXPECT_EQ(r, -1);
    }
    int32_t n = -7;
    char b[4];
    EXPECT_EQ(PIL_GetRasterTile(nullptr, 0, 0, 8, 8, 0, 1.0, 772, 4, b, &n), -1);
    EXPECT_EQ(PIL_GetRasterTile(page.store, 0, 0, 8, 8, 0, 1.0, 772, 4, nullptr, &n), -1);
    EXPECT_EQ(n, -7);
    // A buffer too small: -1 and the size needed; with that size the whole tile comes.
    const std::string whole = Tile(page.store, 0, 0, 800, 300, 1.0, 772, &r);
    ASSERT_EQ(r, 0);
    ASSERT_GT(whole.size(), 100u);
    EXPECT_EQ(Tile(page.store, 0, 0, 800, 300, 1.0, 772, &r, 100), std::to_string(whole.size()));
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(Tile(page.store, 0, 0, 800, 300, 1.0, 772, &r, int32_t(whole.size())) == whole);
    EXPECT_EQ(r, 0);
    OBJ_DestroyObjectTrace(page.store, VX_HERE);
}

} // namespace
