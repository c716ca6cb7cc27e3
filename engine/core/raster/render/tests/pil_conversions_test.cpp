// A store tiled into device bitmaps: every tile equals the store, one bit without a colour
// map copies the tiles inverted.
#include "raster/render/tests/render_testutil.h"

#include "os/gdi.h"
#include "raster/render/pil_internal.h"
#include "vx/sel_clor.h"
#include "vx/later.h"
#include "vx/eel.h"

namespace {

using namespace rastertest;
using namespace rendertest;

// The store's rows, packed with 1 black.
std::vector<std::string> StoreRows(OBJ_Object* store) {
    Rast* r = R(store);
    // The rectangle includes its last column and row, hence the minus one.
    RSL_Rect all{0, r->width - 1, 0, r->length - 1};
    int32_t form = 0, lines = r->length, pixels = r->width;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    // The pipe reads the store, turns its runs into packed bits with the leftmost pixel in the top
    // bit, and collects each row as one string. The status codes are combined with OR, so a single
    // failure shows as nonzero.
    int32_t s = TRL_OpenRSLRead(p, &form, &all, &lines, &pixels, 0, store, nullptr) |
                TRL_OpenTBLtoMSB(p, r->width) |
                ICL_AddTransToPipe(p, CollectEachProc, &out, 0, ICL_KIND_SINK, TRL_MSB);
    EXPECT_EQ(s, 0);
    // Rows are pumped only through a pipe whose stages all opened; the pipe is closed either way.
    if (s == 0) {
        EXPECT_EQ(ICL_PoolCopy(p), 0);
    }
    ICL_ClosePipeLine(p);
    return out.messages;
}

// A one-bit device bitmap's pixel (true: bit set) at x, y, read top-down.
struct MonoPixels {
    int w = 0, h = 0;
    std::vector<uint8_t> bits;
    size_t row = 0;
    // Takes the size from the bitmap itself, then has GetDIBits copy out its rows as a one-bit
    // DIB.
    explicit MonoPixels(VXHANDLE bitmap) {
        os::bitmap::BitmapObject o;
        EXPECT_TRUE(os::bitmap::GetObject(bitmap, &o));
        w = o.width, h = o.height;
        os::bitmap::BitmapInfoHeader hdr;
        hdr.width = w;
        // A negative height asks for top-down rows, so row 0 of the buffer is the top of the
        // picture.
        hdr.height = -h;
        hdr.bitCount = 1;
        // DIB rows are padded to 4 bytes: a width of 300 needs 38 bytes and gets 40.
        row = os::bitmap::DibRowBytes(w, 1);
        bits.assign(row * size_t(h), 0);
        // GetDIBits also writes a colour table, which at one bit has two entries.
        os::bitmap::RGBQuad table[2];
        VXHANDLE dc = os::gdi::CreateCompatibleDC(0);
        EXPECT_EQ(os::bitmap::GetDIBits(dc, bitmap, 0, uint32_t(h), bits.data(), &hdr, table, 0), h);
        os::gdi::DeleteDC(dc);
    }
    // The leftmost pixel is the top bit of its byte: x = 10 is byte 1, mask 0x20.
    bool Set(int x, int y) const { return bits[size_t(y) * row + size_t(x / 8)] & (0x80 >> (x % 8)); }
};

// Addresses bits as MonoPixels::Set does, but in the store's rows a set bit is black.
bool Black(const std::vector<std::string>& rows, int x, int y) {
    return uint8_t(rows[size_t(y)][size_t(x / 8)]) & (0x80 >> (x % 8));
}

TEST(PilTileRaster, TilesEqualTheStoreAndOneBitColourCopiesInverted) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    OBJ_Object* store = G4Store(BusyPage(100, 50, "tile_busy"), "tile_busy");
    ASSERT_NE(store, nullptr);
    const std::vector<std::string> rows = StoreRows(store);
    ASSERT_EQ(rows.size(), 50u);
    // The counts are rows first, then columns: 2 and 3 tiles of a 100 by 50 store make 300 by 100
    // pixels.
    VXHANDLE mono = PIL_TileRasterToBitmap(store, 2, 3);
    ASSERT_NE(mono, 0u);
    // A null colour map is the case whose tiles come out inverted.
    VXHANDLE colour = PIL_TileRasterToColorBitmap(store, 2, 3, nullptr);
    ASSERT_NE(colour, 0u);
    MonoPixels m(mono), c(colour);
    ASSERT_EQ(m.w, 300);
    ASSERT_EQ(m.h, 100);
    ASSERT_EQ(c.w, 300);
    ASSERT_EQ(c.h, 100);
    // In both counters a pixel scores once. Since set means white in the device bitmap and black
    // in the store, agreement between the two is the error that differ counts. The inverted
    // counter must reach all 30000 pixels.
    int differ = 0, inverted = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            // A monochrome device bitmap keeps white as 1.
            differ += m.Set(x, y) == Black(rows, x % 100, y % 50);
            inverted += c.Set(x, y) != m.Set(x, y);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(inverted, 300 * 100);
    os::gdi::DeleteObject(mono);
    os::gdi::DeleteObject(colour);
    // A tile count of zero or a missing store gives no bitmap rather than an empty one.
    EXPECT_EQ(PIL_TileRasterToBitmap(store, 0, 3), 0u);
    EXPECT_EQ(PIL_TileRasterToBitmap(nullptr, 1, 1), 0u);
    OBJ_DestroyObjectTrace(store, VX_HERE);
}


// A device bitmap's pixels as colours (0x00RRGGBB), read top-down at its own depth (8 bits
// through its colour table, or 24).
std::vector<uint32_t> ColourPixels(VXHANDLE bitmap, int* w, int* h) {
    os::bitmap::BitmapObject o;
    EXPECT_TRUE(os::bitmap::GetObject(bitmap, &o));
    *w = o.width, *h = o.height;
    const int bits = o.bitsPixel;
    // The unpacking below knows just these two depths.
    EXPECT_TRUE(bits == 8 || bits == 24) << bits;
    os::bitmap::BitmapInfoHeader hdr;
    hdr.width = *w;
    hdr.height = -*h;
    hdr.bitCount = uint16_t(bits);
    const size_t row = os::bitmap::DibRowBytes(*w, bits);
    std::vector<uint8_t> px8(row * size_t(*h), 0);
    // Room for the full table of an 8-bit bitmap; at 24 bits it is not consulted.
    os::bitmap::RGBQuad table[256] = {};
    VXHANDLE dc = os::gdi::CreateCompatibleDC(0);
    EXPECT_EQ(os::bitmap::GetDIBits(dc, bitmap, 0, uint32_t(*h), px8.data(), &hdr, table, 0), *h);
    os::gdi::DeleteDC(dc);
    std::vector<uint32_t> px(size_t(*w) * size_t(*h));
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            const uint8_t* p = px8.data() + size_t(y) * row;
            uint32_t c;
            if (bits == 8) {
                const os::bitmap::RGBQuad& q = table[p[x]];
                c = uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
            } else {
                // A 24-bit DIB stores blue, green, red, so the bytes are put in reverse order to
                // match the colours built from the table.
                c = uint32_t(p[x * 3 + 2]) << 16 | uint32_t(p[x * 3 + 1]) << 8 | p[x * 3];
            }
            // The result has no row padding, so a pixel is found at y * width + x.
            px[size_t(y) * size_t(*w) + size_t(x)] = c;
        }
    return px;
}

// Colour tiles of a grey colour map: each tile is the store in black and white, and a context
// without the stretch capability gives the same tiles, copied from the engine bitmap.
TEST(PilTileRaster, ColourTilesWithAndWithoutStretching) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    OBJ_Object* store = G4Store(BusyPage(100, 50, "tile_colour"), "tile_colour");
    ASSERT_NE(store, nullptr);
    const std::vector<std::string> rows = StoreRows(store);
    // A full grey map of 256 entries takes the tiler down its colour path while black and white
    // remain the only colours expected.
    SEL_CLOR* grey = SEL_CLOR_Alloc(256);
    ASSERT_NE(grey, nullptr);
    grey->coloursUsed = 256;
    grey->greyKind = 1;
    SEL_CLOR_SetDefault(grey, SEL_CLOR_DEFAULT_GREY);
    VXHANDLE stretched = PIL_TileRasterToColorBitmap(store, 2, 3, grey);
    // Hides the stretch capability from the tiler, so the same request has to take the copying
    // route.
    vx::pil::SetTilerCapsMask(~int32_t(os::gdi::RC_STRETCHDIB));
    VXHANDLE copied = PIL_TileRasterToColorBitmap(store, 2, 3, grey);
    // All capability bits are put back before the assertions, since one that fails leaves the test
    // at once and would otherwise pass the mask on to later tests.
    vx::pil::SetTilerCapsMask(-1);
    ASSERT_NE(stretched, 0u);
    ASSERT_NE(copied, 0u);
    int w = 0, h = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> a = ColourPixels(stretched, &w, &h), b = ColourPixels(copied, &w2, &h2);
    ASSERT_EQ(w, 300);
    ASSERT_EQ(h, 100);
    ASSERT_EQ(w2, w);
    ASSERT_EQ(h2, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The remainders fold a position back onto the store: x = 250, y = 70 is checked
            // against column 50, row 20.
            const uint32_t want = Black(rows, x % 100, y % 50) ? 0u : 0xFFFFFFu;
            wrong += a[size_t(y) * size_t(w) + size_t(x)] != want;
        }
    EXPECT_EQ(wrong, 0);
    // Compares colours rather than raw bytes, so the two routes may differ in depth but not in
    // what they show.
    EXPECT_TRUE(a == b);
    os::gdi::DeleteObject(stretched);
    os::gdi::DeleteObject(copied);
    SEL_CLOR_Free(grey);
    OBJ_DestroyObjectTrace(store, VX_HERE);
}
} // namespace

namespace {

// Elements as the element library would make them, counted.
int g_alive = 0;
// Zeroed memory matters here: TestDestroy reads the raster and colour table pointers and must find
// null where none was set.
EEL_OBJECT* TestAlloc(uint32_t type) {
    auto* e = static_cast<EEL_OBJECT*>(calloc(1, sizeof(EEL_OBJECT)));
    e->type = type;
    ++g_alive;
    return e;
}
int32_t TestDestroy(EEL_OBJECT* e) {
    // A paste element owns its raster and colour table, so both go with it. The union holds these
    // fields only for this type, hence the test first.
    if (e->type == EEL_TYPE_PASTE) {
        if (e->u.paste.raster) OBJ_DestroyObjectTrace(e->u.paste.raster, VX_HERE);
        if (e->u.paste.colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(e->u.paste.colourTable));
    }
    free(e);
    --g_alive;
    return 0;
}

TEST(PilPaste, BitmapBecomesAPasteElement) {
    // Putting these two functions in the late-bound record stands in for the element library; the
    // conversion makes its elements through them.
    vx::later::Elements record{};
    record.allocObject = TestAlloc;
    record.destroyObject = TestDestroy;
    vx::later::Set(record);
    SEL_BMAP* b = SEL_BMAP_Alloc(40, 20, 32, 1, 0, 2);
    ASSERT_NE(b, nullptr);
    // Sets the four leftmost pixels of each row, so the bitmap is not blank.
    for (int y = 0; y < 20; ++y) b->pixels[size_t(y) * b->rowBytes] = 0xF0;
    MPL_Map* map = MPL_AllocMap();
    MPL_SetElemMap(300, 200, 0, 0, map);
    // In left, right, top, bottom order this is x from 100 to 500 and y from 40 to 240, which the
    // element must carry over unchanged.
    const MPL_Rect rect{100, 500, 40, 240};
    // Transparency 0 must give mode 0, and the other values, 7 and -1 included, must give 1: the
    // flag is reduced to zero or not zero.
    struct Case {
        int32_t transparency, mode;
    } cases[] = {{0, 0}, {1, 1}, {7, 1}, {-1, 1}};
    for (const Case& c : cases) {
        EEL_OBJECT* e = pil_BitmapToPasteElement(b, 0x123456, &rect, c.transparency, map);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, uint32_t(EEL_TYPE_PASTE));
        const EEL_PASTE& p = e->u.paste;
        EXPECT_EQ(p.rect.x1, 100);
        EXPECT_EQ(p.rect.x2, 500);
        EXPECT_EQ(p.rect.y1, 40);
        EXPECT_EQ(p.rect.y2, 240);
        EXPECT_EQ(p.colour, 0x00FFFFFFu);
        EXPECT_EQ(p.rop, 0u);
        EXPECT_EQ(p.colour2, 0x123456u);
        EXPECT_EQ(p.rop2, uint32_t(c.mode));
        EXPECT_EQ(p.rotation, 0);
        EXPECT_EQ(p.orientation, 0);
        // The element takes its resolution from the map, not from the bitmap's size.
        EXPECT_EQ(p.open3, uint32_t(MPL_GetXres(map)));
        EXPECT_EQ(p.open4, uint32_t(MPL_GetYres(map)));
        ASSERT_NE(p.raster, nullptr);
        EXPECT_EQ(R(p.raster)->width, 40);
        EXPECT_EQ(R(p.raster)->length, 20);
        EXPECT_NE(p.colourTable, nullptr);
        // Destroying each element within the loop lets the count below prove that each one made
        // was released.
        TestDestroy(e);
    }
    EXPECT_EQ(g_alive, 0);
    // Without the element library there is no element.
    vx::later::Reset();
    EXPECT_EQ(pil_BitmapToPasteElement(b, 0, &rect, 1, map), nullptr);
    EXPECT_EQ(PIL_ConvertRasterLayerToPaste(nullptr, nullptr, 0, 1), nullptr);
    // The map and bitmap served all the cases and still belong to the test, which frees them
    // itself.
    MPL_FreeMap(map);
    SEL_BMAP_Free(b);
}

} // namespace
