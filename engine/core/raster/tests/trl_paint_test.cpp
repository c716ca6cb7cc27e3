// Painters: the eight orientations of both painters against ImageMagick's turns and flips,
// both row orders and polarities, and the painted area kept inside the bitmap.
#include "fax_testutil.h"
#include "stage_testutil.h"

#include "vx/sel_bmap.h"

namespace {

using namespace rastertest;

struct Orientation {
    int32_t code;
    std::vector<std::string> args; // ImageMagick's way to the same picture
};

const Orientation kOrientations[] = {
    {0, {}},
    {1, {"-rotate", "270"}},
    {2, {"-rotate", "180"}},
    {3, {"-rotate", "90"}},
    {4, {"-flop"}},
    {5, {"-transpose"}},
    {6, {"-flip"}},
    {7, {"-transverse"}},
};

Pnm Peer(const std::string& src, const Orientation& o, const std::string& name) {
    std::string out = Path(name);
    std::vector<std::string> argv = {"convert", src};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    argv.push_back(out);
    EXPECT_EQ(rastertest::Run(argv), 0);
    return ReadPnm(out);
}

// Lines of `lineBytes` from a buffer, as the given form, into a painter.
int32_t Paint(const Pnm& src, int32_t form, int32_t code, SEL_BMAP* bmp, const MPL_Rect& rect,
              size_t lines = SIZE_MAX) {
    int32_t lineBytes = form == TRL_8BIT ? src.width : (src.width + 7) / 8;
    Cutter cut{lineBytes, {}};
    size_t bytes = std::min(src.raster.size(), lines == SIZE_MAX ? src.raster.size() : lines * size_t(lineBytes));
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(bytes), src.raster.data()) |
                ICL_AddTransToPipe(p, CutterProc, &cut, lineBytes, ICL_KIND_FILTER, form == TRL_8BIT ? TRL_8BIT : TRL_MSB);
    if (form == TRL_TBL) r |= TRL_OpenMSBtoTBL(p, src.width);
    if (r == 0) r = form == TRL_8BIT ? TRL_OpenPaint8Bit(p, &rect, code, bmp) : TRL_OpenPaintTT(p, &rect, code, bmp);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return r;
}

// A bitmap's rows top-down as packed 1-bit rows with 1 = black, top bit first.
std::string BlackRows(const SEL_BMAP* b) {
    const size_t bytes = size_t((b->width + 7) / 8);
    std::string s;
    for (int32_t y = 0; y < b->height; ++y) {
        int32_t r = b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? b->height - 1 - y : y;
        const uint8_t* row = b->pixels + size_t(r) * b->rowBytes;
        for (size_t i = 0; i < bytes; ++i) {
            uint8_t v = row[i];
            if (b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP) { // first pixel in the bottom bit
                uint8_t f = 0;
                for (int k = 0; k < 8; ++k) f |= uint8_t(((v >> k) & 1) << (7 - k));
                v = f;
            }
            if (b->kindWord == 0) v = uint8_t(~v);
            if (i + 1 == bytes && b->width % 8) v &= uint8_t(0xFF << (8 - b->width % 8));
            s += char(v);
        }
    }
    return s;
}

std::string Masked(const Pnm& p) {
    std::string s = p.raster;
    const size_t bytes = size_t((p.width + 7) / 8);
    if (p.width % 8)
        for (size_t at = bytes - 1; at < s.size(); at += bytes) s[at] = char(uint8_t(s[at]) & uint8_t(0xFF << (8 - p.width % 8)));
    return s;
}

TEST(TrlPaint, RunTablesInEightOrientations) {
    REQUIRE_PEER("/usr/local/bin/convert");
    std::string page = BusyPage(61, 29, "paint_src");
    Pnm src = ReadPnm(page);
    for (const Orientation& o : kOrientations) {
        SCOPED_TRACE(o.code);
        Pnm want = Peer(page, o, "paint_" + std::to_string(o.code) + ".pbm");
        for (int32_t rows : {SEL_BMAP_ROWS_TOP_DOWN, SEL_BMAP_ROWS_BOTTOM_UP})
            for (int32_t kind : {0, 1}) {
                SCOPED_TRACE(rows * 10 + kind);
                SEL_BMAP* b = SEL_BMAP_Alloc(want.width, want.height, 16, kind, 0, 2);
                ASSERT_NE(b, nullptr);
                b->rowOrder = rows;
                memset(b->pixels, 0x5A, b->imageBytes); // what the painter must cover
                MPL_Rect rect{0, want.width - 1, 0, want.height - 1};
                EXPECT_EQ(Paint(src, TRL_TBL, o.code, b, rect), 0);
                EXPECT_TRUE(BlackRows(b) == Masked(want));
                SEL_BMAP_Free(b);
            }
    }
}

TEST(TrlPaint, ByteLinesInEightOrientations) {
    REQUIRE_PEER("/usr/local/bin/convert");
    Pnm src;
    src.kind = '5', src.width = 23, src.height = 14, src.maxval = 255;
    for (int i = 0; i < src.width * src.height; ++i) src.raster += char((i * 37 + i / 7) & 0xFF);
    std::string page = Path("paint8_src.pgm");
    WriteBytes(page, "P5\n23 14\n255\n" + src.raster);
    for (const Orientation& o : kOrientations) {
        SCOPED_TRACE(o.code);
        Pnm want = Peer(page, o, "paint8_" + std::to_string(o.code) + ".pgm");
        for (int32_t rows : {SEL_BMAP_ROWS_TOP_DOWN, SEL_BMAP_ROWS_BOTTOM_UP}) {
            SEL_BMAP* b = SEL_BMAP_Alloc(want.width, want.height, 32, 0, 0, 256);
            ASSERT_NE(b, nullptr);
            b->rowOrder = rows;
            MPL_Rect rect{0, want.width - 1, 0, want.height - 1};
            EXPECT_EQ(Paint(src, TRL_8BIT, o.code, b, rect), 0);
            std::string got;
            for (int32_t y = 0; y < b->height; ++y) {
                int32_t r = rows == SEL_BMAP_ROWS_BOTTOM_UP ? b->height - 1 - y : y;
                got.append(reinterpret_cast<char*>(b->pixels) + size_t(r) * b->rowBytes, size_t(b->width));
            }
            EXPECT_TRUE(got == want.raster) << rows;
            SEL_BMAP_Free(b);
        }
    }
}

TEST(TrlPaint, AreaAndRefusals) {
    // The 8-bit painter wants the bitmap's width and at most its height, and 8 bits.
    SEL_BMAP* b8 = SEL_BMAP_Alloc(10, 6, 32, 0, 0, 256);
    SEL_BMAP* b1 = SEL_BMAP_Alloc(10, 6, 16, 0, 0, 2);
    ASSERT_TRUE(b8 && b1);
    struct Case {
        SEL_BMAP* bmp;
        MPL_Rect rect;
        int32_t want;
    } cases[] = {
        {b8, {0, 8, 0, 5}, -1},  // one pixel narrower
        {b8, {0, 9, 0, 6}, -1},  // one line taller
        {b1, {0, 9, 0, 5}, -1},  // one bit per pixel
        {b8, {0, 9, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        Chunks none;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &none, 0, ICL_KIND_SOURCE, TRL_8BIT), 0);
        EXPECT_EQ(TRL_OpenPaint8Bit(p, &c.rect, 0, c.bmp), c.want);
        ICL_ClosePipeLine(p);
    }
    // Lines not delivered are cleared along the same path.
    {
        Pnm src;
        src.width = 10, src.height = 6;
        src.raster.assign(60, char(7));
        memset(b8->pixels, 0xEE, b8->imageBytes);
        EXPECT_EQ(Paint(src, TRL_8BIT, 0, b8, {0, 9, 0, 5}, 2), 0);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(b8->pixels[y * b8->rowBytes + x], y < 2 ? 7 : 0) << x << "," << y;
    }
    // A run-table painter larger than the bitmap and lines running past it stay inside; the
    // bitmap's last row ends the stage.
    {
        Chunks lines;
        for (int i = 0; i < 12; ++i) {
            int32_t t[] = {3, 5, 9, 400000, 400000, 400000, 400000};
            lines.parts.emplace_back(reinterpret_cast<char*>(t), sizeof t);
        }
        for (int32_t code = 0; code < 8; ++code) {
            SCOPED_TRACE(code);
            PipeLine* p = ICL_OpenPipeLine();
            lines.next = 0;
            MPL_Rect big{0, 99, 0, 99};
            ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &lines, 0, ICL_KIND_SOURCE, TRL_TBL) |
                          TRL_OpenPaintTT(p, &big, code, b1),
                      0);
            EXPECT_EQ(ICL_PoolCopy(p), 0);
            ICL_ClosePipeLine(p);
            size_t expected = (code & 1) ? 10 : 6;
            EXPECT_EQ(lines.next, expected + 1); // the call after the last line finds it done
        }
    }
    SEL_BMAP_Free(b8);
    SEL_BMAP_Free(b1);
}

TEST(TrlPaint, RowPainter) {
    // Runs inside one byte, across bytes and to the end, in both bit orders and polarities.
    int32_t t[] = {2, 4, 9, 20, 25, 25, 25};
    uint8_t row[3] = {0x11, 0x22, 0x33};
    trl_paint0(t, row, 1, 1);
    EXPECT_EQ(row[0], 0x9F); // white 1, black 2-3, white 4-8
    EXPECT_EQ(row[1], 0x00); // black 9-16
    EXPECT_EQ(row[2], 0x1F); // black 17-19, white 20-24
    // The bottom-up layout starts in the bottom bit; here black is the 1 bits.
    trl_paint0(t, row, 2, 0);
    EXPECT_EQ(row[0], 0x06);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[2], 0x07);
}

} // namespace
