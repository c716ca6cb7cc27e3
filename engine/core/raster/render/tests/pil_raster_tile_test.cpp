// Tiles of a store at a zoom factor: G4 tiles decoded by libtiff equal the region of the
// whole store scaled the same way, raw tiles are that region's rows, forms a code cannot
// carry and bad rectangles are refused, and a tile too big for the buffer is never cut.
#include "vx/rmm.h"
#include "raster/render/tests/render_fixture.h"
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

// Three planes a line from the rows held.
struct PlaneRows {
    std::vector<std::string> rows; // interleaved RGB
    int w = 0;
    size_t next = 0;
    std::string planes[3];
};

int32_t PlaneSource(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<PlaneRows*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->rows.size()) return ICL_END;
    const std::string& row = s->rows[s->next++];
    ICL_StartOutList(p);
    for (int k = 0; k < 3; ++k) {
        s->planes[k].assign(size_t(s->w), '\0');
        for (int x = 0; x < s->w; ++x) s->planes[k][size_t(x)] = row[size_t(x) * 3 + size_t(k)];
        Msg* o = ICL_GetNextOutMsg(p);
        o->owns = 0;
        o->data = reinterpret_cast<uint8_t*>(s->planes[k].data());
        o->length = uint32_t(s->w);
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// JFIF tiles of a colour store read in djpeg without a word and in identify at the tile's
// size, and keep 30 dB against ImageMagick's scaling of the same region; too small a buffer
// gives the size needed.
TEST(PilGetRasterTile, JfifTilesOfAColourStoreReadInThePeers) {
    REQUIRE_PEER("/usr/bin/djpeg");
    REQUIRE_PEER("/usr/bin/identify");
    REQUIRE_PEER("/usr/bin/compare");
    rendertest::window::Engine(); // the colour scaler and the JPEG stages are the mark library's
    const int w = 300, h = 200;
    PlaneRows src;
    src.w = w;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            row.push_back(char(x * 255 / w));
            row.push_back(char(y * 255 / h));
            row.push_back(char(uint8_t(128 + int(std::lround(100 * std::sin((x + 2 * y) / 40.0))))));
        }
        src.rows.push_back(row);
        ppm += row;
    }
    const std::string source = Path("tile_rgb.ppm");
    WriteBytes(source, ppm);
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t s = ICL_AddTransToPipe(p, PlaneSource, &src, 0, ICL_KIND_SOURCE, TRL_PLANES) |
                TRL_OpenRSLWrite(p, h, w, h, w, &store);
    if (s == 0) s = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(s, 0);
    ASSERT_NE(store, nullptr);
    const struct {
        int x, y, w, h;
        double zoom;
    } cases[] = {{40, 30, 100, 60, 2.0}, {0, 0, 300, 200, 1.0}, {13, 7, 61, 33, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        int32_t r = -1;
        const std::string jpg = Tile(store, c.x, c.y, c.w, c.h, c.zoom, 9270, &r);
        ASSERT_EQ(r, 0);
        const std::string file = Path("tile_9270.jpg"), decoded = Path("tile_9270.ppm"), want = Path("tile_want.ppm");
        WriteBytes(file, jpg);
        const std::string said = Path("tile_djpeg.out");
        rastertest::Run({"sh", "-c", "djpeg -outfile /dev/null '" + file + "' 2>&1"}, said);
        EXPECT_EQ(ReadBytes(said), "");
        ASSERT_EQ(rastertest::Run({"djpeg", "-pnm", "-outfile", decoded, file}), 0);
        const std::string ident = Path("tile_identify.out");
        rastertest::Run({"identify", "-format", "%w %h %[colorspace]", file}, ident);
        EXPECT_EQ(ReadBytes(ident), std::to_string(c.w) + " " + std::to_string(c.h) + " sRGB");
        const std::string scale = std::to_string(int(std::lround(100.0 / c.zoom))) + "%";
        const std::string crop = std::to_string(c.w) + "x" + std::to_string(c.h) + "+" + std::to_string(c.x) + "+" +
                                 std::to_string(c.y);
        ASSERT_EQ(rastertest::Run({"/usr/bin/convert", source, "-scale", scale, "-crop", crop, "+repage", want}), 0);
        const std::string psnr = Path("tile_psnr.out");
        rastertest::Run({"sh", "-c", "compare -metric PSNR '" + want + "' '" + decoded + "' null: 2>&1"}, psnr);
        EXPECT_GE(atof(ReadBytes(psnr).c_str()), 30.0) << ReadBytes(psnr);
        // Raw tiles of colour stores are the region's red, green and blue bytes.
        if (c.zoom == 1.0) {
            const std::string raw = Tile(store, c.x, c.y, c.w, c.h, c.zoom, 779, &r);
            ASSERT_EQ(r, 0);
            std::string region;
            for (int y = c.y; y < c.y + c.h; ++y) region += src.rows[size_t(y)].substr(size_t(c.x) * 3, size_t(c.w) * 3);
            EXPECT_TRUE(raw == region);
        }
        // One byte short: refused with the size the tile needs.
        EXPECT_EQ(Tile(store, c.x, c.y, c.w, c.h, c.zoom, 9270, &r, int32_t(jpg.size()) - 1), std::to_string(jpg.size()));
        EXPECT_EQ(r, -1);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

} // namespace

namespace {

// One 8-bit line a call from the rows held.
struct ByteRows {
    std::vector<std::string> rows;
    size_t next = 0;
};

int32_t ByteSource(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<ByteRows*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->rows.size()) return ICL_END;
    std::string& row = s->rows[s->next++];
    ICL_StartOutList(p);
    Msg* o = ICL_GetNextOutMsg(p);
    o->owns = 0;
    o->data = reinterpret_cast<uint8_t*>(row.data());
    o->length = uint32_t(row.size());
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

template <class Source>
OBJ_Object* StoreOf(Source& src, int32_t (*proc)(PipeLine*, void*, int32_t), int32_t form, int w, int h) {
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t s = ICL_AddTransToPipe(p, proc, &src, 0, ICL_KIND_SOURCE, form) | TRL_OpenRSLWrite(p, h, w, h, w, &store);
    if (s == 0) s = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return s == 0 ? store : nullptr;
}

// The whole 8-bit store through the 8-bit scaler at 1 / zoom, a line a string.
std::vector<std::string> Scaled8(OBJ_Object* store, double zoom) {
    Rast* r = R(store);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetElemMap(1200, 1200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, r->width, r->length, map);
    EXPECT_EQ(MPL_SetMap(1.0 / zoom, 1.0, 0, 0, map), 0);
    const int w = int(std::ceil(r->width / zoom)), h = int(std::ceil(r->length / zoom));
    MPL_SetDISPsize(w, h, map);
    for (int i = 0; i < 2; ++i) {
        MPL_Rect c{0, r->width - 1, 0, r->length - 1}, wk, ds;
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
    }
    RSL_Rect all{0, r->width - 1, 0, r->length - 1};
    MPL_Rect whole{0, r->width - 1, 0, r->length - 1}, target{0, w - 1, 0, h - 1};
    int32_t form = 0, lines = r->length, pixels = r->width;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t s = TRL_OpenRSLRead(p, &form, &all, &lines, &pixels, 0, store, nullptr) |
                TRL_OpenScale8Bit(p, &whole, &target, map, nullptr, 0, 0) |
                ICL_AddTransToPipe(p, CollectEachProc, &out, 0, ICL_KIND_SINK, TRL_8BIT);
    EXPECT_EQ(s, 0);
    if (s == 0) EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    MPL_FreeMap(map);
    return out.messages;
}

// Raw tiles of an 8-bit store are its scaled lines as they come (at zoom 1 the store's own
// pixels); the codes that need bilevel or colour lines refuse it.
TEST(PilGetRasterTile, EightBitStoresGiveTheirScaledLines) {
    rendertest::window::Engine(); // the 8-bit scaler is the mark library's
    const int w = 120, h = 80;
    ByteRows src;
    for (int y = 0; y < h; ++y) {
        std::string row(size_t(w), '\0');
        for (int x = 0; x < w; ++x) row[size_t(x)] = char((x * 7 + y * 13) & 0xFF);
        src.rows.push_back(row);
    }
    const std::vector<std::string> rows = src.rows;
    OBJ_Object* store = StoreOf(src, ByteSource, TRL_8BIT, w, h);
    ASSERT_NE(store, nullptr);
    const struct {
        int x, y, w, h;
        double zoom;
    } cases[] = {{0, 0, 120, 80, 1.0}, {17, 9, 50, 31, 1.0}, {10, 6, 40, 30, 2.0}, {3, 2, 25, 17, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " zoom " << c.zoom);
        const std::vector<std::string> scaled = c.zoom == 1.0 ? rows : Scaled8(store, c.zoom);
        ASSERT_GE(scaled.size(), size_t(c.y + c.h));
        int32_t r = -1;
        const std::string tile = Tile(store, c.x, c.y, c.w, c.h, c.zoom, 779, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(tile.size(), size_t(c.w) * size_t(c.h));
        int differ = 0;
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
                differ += tile[size_t(j) * size_t(c.w) + size_t(i)] != scaled[size_t(c.y + j)][size_t(c.x + i)];
        EXPECT_EQ(differ, 0);
    }
    int32_t r = 0;
    for (int32_t format : {771, 772, 9270}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(Tile(store, 0, 0, 16, 16, 1.0, format, &r), "-7");
        EXPECT_EQ(r, -1);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

// Grey tiles of a colour store: the page thresholded and scaled to grey shares, handed back
// as grey bytes (the raw writer keeps the first of the three equal planes) or a JFIF file
// that djpeg reads as such.
TEST(PilGetRasterTile, GreyTilesOfAColourStore) {
    rendertest::window::Engine();
    const int w = 64, h = 32;
    PlaneRows src;
    src.w = w;
    // Dark blue on the left half, pale yellow on the right.
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2;
            row.push_back(char(left ? 0x10 : 0xF0));
            row.push_back(char(left ? 0x10 : 0xF0));
            row.push_back(char(left ? 0x60 : 0xC0));
        }
        src.rows.push_back(row);
    }
    OBJ_Object* store = StoreOf(src, PlaneSource, TRL_PLANES, w, h);
    ASSERT_NE(store, nullptr);
    std::string buf(1 << 16, '\0');
    int32_t n = 0;
    // Halved: 32 x 16.
    ASSERT_EQ(PIL_GetRasterTile(store, 0, 0, 32, 16, 1, 2.0, 779, int32_t(buf.size()), buf.data(), &n), 0);
    ASSERT_EQ(n, 32 * 16);
    int wrong = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 32; ++i) {
            const uint8_t v = uint8_t(buf[size_t(j * 32 + i)]);
            wrong += i < 16 ? v != 0 : v != 255;
        }
    EXPECT_EQ(wrong, 0);
    if (!Have("/usr/bin/djpeg")) GTEST_SKIP() << "djpeg missing";
    ASSERT_EQ(PIL_GetRasterTile(store, 0, 0, 32, 16, 1, 2.0, 9270, int32_t(buf.size()), buf.data(), &n), 0);
    const std::string jpg = Path("tile_grey.jpg"), ppm = Path("tile_grey.ppm");
    WriteBytes(jpg, buf.substr(0, size_t(n)));
    ASSERT_EQ(rastertest::Run({"djpeg", "-pnm", "-outfile", ppm, jpg}), 0);
    const Pnm out = ReadPnm(ppm);
    ASSERT_EQ(out.width, 32);
    ASSERT_EQ(out.height, 16);
    EXPECT_LT(uint8_t(out.raster[size_t(8 * 32 + 4) * 3]), 16);
    EXPECT_GT(uint8_t(out.raster[size_t(8 * 32 + 28) * 3]), 240);
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

} // namespace
