// Edit feedback and the non-vector elements: handles and frames in exclusive-or, the private
// clipboard format, paste erase boxes and raster pastes, the transparent blit, match drawing,
// highlight markers, their search and the blink on the virtual clock.
#include "eelint.h"
#include "egf_layer_canvas_fixture.h"
#include "os/clipboard.h"
#include "os/clock.h"
#include "os/folders.h"
#include "os/window.h"
#include "platform/imh_internal.h"
#include "vx/pil_paint.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel_search.h"
#include "vx/egf_gui.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"

#include <cstring>
#include <vector>

#include <unistd.h>

namespace gdi = os::gdi;
namespace win = os::window;

namespace {

// Draws edit feedback, pastes, matches and highlight markers on a small canvas and judges the
// result by comparing pixel snapshots. Exclusive-or drawing is checked by drawing twice: the first
// pass must change pixels and the second must bring them back. The base fixture supplies the
// device context, the map and the document; the blink tests add a page, a document window and a
// native window to it. Those tests share one display record holding the timer and the blink state,
// so the order of search, tick or redraw, and kill matters.
constexpr int kW = 160, kH = 120;

class Gui : public LayerCanvasTest<kW, kH> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OpenCanvas(1.0);
        // The handle size stays fixed once a first context has asked for it, so it is cleared
        // before and after each test; otherwise a test would see the size fixed by an earlier one.
        EGF_ResetHandleSizeForTests();
    }
    void TearDown() override {
        EGF_ResetHandleSizeForTests();
        LayerCanvasTest::TearDown();
    }
    // Takes a snapshot row by row: pixel (x, y) lies at index y * kW + x, which later checks use
    // to look up a single pixel.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y);
        return v;
    }
    // Turns a canvas pixel into document coordinates through the fixture's map, so that tests can
    // place elements by pixel and then check those same pixels.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return out;
    }
    // Counts the pixels that differ. Both snapshots must have the same length, since the loop runs
    // over the first and indexes the second.
    static size_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
};

TEST_F(Gui, HandleSizeGapAndPlaces) {
    // The screen rectangle is shared state outside the fixture, so the old one is kept here and
    // put back as the last step.
    win::Rect saved = win::GetScreenRect();
    win::SetScreenRect(win::Rect{0, 0, 1024, 768});
    EXPECT_EQ(EGF_GetHandleSize(nullptr), 10);   // no context yet: nothing is fixed
    EXPECT_EQ(EGF_GetHandleSize(&gui), 12);
    win::SetScreenRect(win::Rect{0, 0, 2048, 768});
    EXPECT_EQ(EGF_GetHandleSize(&gui), 12);   // fixed by the first context
    MPL_Rect frame{100, 140, 100, 130}, h{};
    // Control 5 sits off the upper left corner: 100 less a gap of 4 + 6 less the size 12 gives 78,
    // and the far edge is 78 + 12 + 1 = 91.
    EGF_DefineControl(&gui, &frame, 5, &h);
    EXPECT_EQ(h.x1, 78);
    EXPECT_EQ(h.x2, 91);
    EXPECT_EQ(h.y1, 78);
    EXPECT_EQ(h.y2, 91);
    EGF_DefineControl(&gui, &frame, 10, &h);
    EXPECT_EQ(h.x1, 140 + 4 + 6);
    EXPECT_EQ(h.x2, 140 + 4 + 12 + 7);
    EGF_DefineControl(&gui, &frame, 8, &h);   // bottom middle: centred on the side
    EXPECT_EQ(h.x1, 100 + 20 - 6);
    EXPECT_EQ(h.x2, 100 + 20 + 6 + 1);
    MPL_Point c{50, 60};
    // The centre control reaches a full handle size to either side of its point, 50 - 12 = 38 and
    // 60 + 12 = 72, and the call returns that size.
    EXPECT_EQ(EGF_DefineCenterControl(&gui, &c, &h), 12);
    EXPECT_EQ(h.x1, 38);
    EXPECT_EQ(h.y2, 72);
    win::SetScreenRect(saved);
}

TEST_F(Gui, HandlesAndFramesDrawnTwiceRestoreThePixels) {
    // Exclusive-or feedback has to show on a light and on a dark background, so the whole sequence
    // runs on white and on black.
    for (uint32_t bk : {0xFFFFFFu, 0u}) {
        gdi::PatBlt(dc, 0, 0, kW, kH, bk ? gdi::WHITENESS : gdi::BLACKNESS);
        gdi::SetBkColor(dc, bk);
        auto before = Pixels();
        MPL_Rect handle{20, 34, 20, 34}, frame{50, 120, 40, 90};
        MPL_Point centre{80, 60};
        EGF_DrawScaleControl(&gui, &handle);
        EGF_DrawRotateControl(&gui, &handle, 16);
        EGF_DrawCenterControl(&gui, &centre);
        EGF_DrawFrame(&gui, &frame, 0, 0xFF, 3);
        auto once = Pixels();
        // Without this check a drawing that does nothing would pass the restore test below.
        EXPECT_GT(Changed(before, once), 50u);
        // The same calls with the same arguments cancel the first pass; a differing size, colour
        // or width would leave pixels behind.
        EGF_DrawScaleControl(&gui, &handle);
        EGF_DrawRotateControl(&gui, &handle, 16);
        EGF_DrawCenterControl(&gui, &centre);
        EGF_DrawFrame(&gui, &frame, 0, 0xFF, 3);
        EXPECT_EQ(Changed(before, Pixels()), 0u) << "background " << bk;
        EGF_DrawRotateControl(&gui, &handle, 1);   // a side middle: nothing
        EXPECT_EQ(Changed(before, Pixels()), 0u);
    }
}

TEST_F(Gui, ClipboardFormatIsRegisteredOnceUnderTheProductName) {
    // The registered id is kept between calls, so it is dropped first to make the query below
    // start from 0.
    EGF_ForgetClipboardFormatForTests();
    EXPECT_EQ(EGF_GetProprietaryClipboardFormat(), 0u);
    MSG_SetProductName("Tovane Test");   // the configuration is not read here
    uint32_t id = EGF_RegisterProprietaryClipboardFormat();
    // Formats registered by name get ids from 0xC000 upwards, apart from the predefined ones.
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(EGF_RegisterProprietaryClipboardFormat(), id);
    EXPECT_EQ(EGF_GetProprietaryClipboardFormat(), id);
    char name[64] = {};
    ASSERT_GT(os::clipboard::GetClipboardFormatName(id, name, sizeof name), 0);
    // The configured window name wins when it is present and not empty; otherwise the product name
    // set above is the one registered.
    const char* product = CFG_GetWindowName(1);
    EXPECT_STREQ(name, product && *product ? product : MSG_GetProductName());
    EGF_ForgetClipboardFormatForTests();
}

TEST_F(Gui, EraseBoxPaintsOnlyTheBackgroundQuadrilateral) {
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::BLACKNESS);
    gdi::SetBkColor(dc, 0x00FF00);
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
    EEL_POINT a = At(20, 20), b = At(60, 50);
    p->u.paste.rect = EEL_MER{a.x, b.x, a.y, b.y};
    // Colour 0 selects the erase box, filled with the context's background colour; the same
    // element with colour 0xFF takes the other path further down.
    p->u.paste.colour = 0;
    p->u.paste.rop = 0;
    EXPECT_EQ(EGF_DrwPaste(&gui, p, nullptr, map, &dsp, 1), 0);
    auto px = Pixels();
    size_t green = 0, other = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t v = px[size_t(y) * kW + x];
            // The box runs from (20, 20) to (60, 50). Pixels at least two inside must be green and
            // those more than two outside must stay black; the band between is left open, so
            // rounding at the edge does not matter.
            bool inside = x >= 22 && x <= 58 && y >= 22 && y <= 48, outside = x < 18 || x > 62 || y < 18 || y > 52;
            if (inside) {
                EXPECT_EQ(v, 0x00FF00u) << x << "," << y;
            }
            if (outside) {
                EXPECT_EQ(v, 0u) << x << "," << y;
            }
            green += v == 0x00FF00u;
            other += v != 0x00FF00u && v != 0;
        }
    // Holds for the open band as well: a pixel there may be green or black, but no third colour
    // may appear.
    EXPECT_EQ(other, 0u);
    // The area is about 40 * 30 = 1200 pixels, and the 200 taken off allow for the edges.
    EXPECT_GT(green, 40u * 30u - 200u);
    // A paste to draw goes to the mark library; a failure there is reported.
    p->u.paste.colour = 0xFF;
    EXPECT_EQ(EGF_DrwPaste(&gui, p, nullptr, map, &dsp, 1), -1);
    EEL_DestroyObject(p);
}

// A raster paste goes to the mark library of the build's engine folder, which draws the
// raster into the paste's place.
TEST_F(Gui, RasterPasteIsDrawnByTheMarkLibrary) {
    if (access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    // The folder is set before the stored names, table and stub modules are reset, so that what is
    // looked up afterwards starts from this folder.
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    constexpr int w = 32, h = 24, left = 40, top = 30;
    SEL_BMAP* b = SEL_BMAP_Alloc(w, h, 32, 0, 0, 1 << 24);
    ASSERT_NE(b, nullptr);
    // Red grows with x (at most 31 * 8 = 248) and green with y (at most 23 * 10 = 230), so no two
    // pixels share a colour and a shifted, mirrored or flipped raster is noticed. Pixel (1, 2)
    // gives 0x081415.
    auto colourAt = [](int x, int y) { return uint32_t((x * 8) << 16 | (y * 10) << 8 | ((x ^ y) * 7 & 0xFF)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by rowBytes, not by w * 3, because a row may be longer than its
            // pixels.
            uint8_t* px = b->pixels + size_t(y) * b->rowBytes + size_t(x) * 3;   // blue, green, red
            uint32_t c = colourAt(x, y);
            px[0] = uint8_t(c), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c >> 16);
        }
    OBJ_Object* store = nullptr;
    ASSERT_EQ(PIL_BMAPToRSL(b, &store), 0);
    // The raster store is complete by now, so the bitmap can go before anything is drawn.
    SEL_BMAP_Free(b);
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
    // The rectangle names the last pixel it covers, hence the - 1: columns 40 to 71 and rows 30 to
    // 53 for a raster of 32 by 24.
    EEL_POINT a = At(left, top), c = At(left + w - 1, top + h - 1);
    p->u.paste.rect = EEL_MER{a.x, c.x, a.y, c.y};
    p->u.paste.colour = 0xFFFFFF;
    p->u.paste.rop = 0;
    p->u.paste.raster = store;
    SEL_CLOR* colours = SEL_CLOR_Alloc(0);
    ASSERT_NE(colours, nullptr);
    colours->bits = 24;
    p->u.paste.colourTable = colours;
    dsp.scale = dsp.aspect = 1.0;
    dsp.displayWidth = kW, dsp.displayHeight = kH;
    dsp.more[EGF_DSP_UPDATE_LEFT] = 0, dsp.more[EGF_DSP_UPDATE_TOP] = 0;
    // Pixels outside the raster are compared with this snapshot, so it has to be taken right
    // before the drawing.
    const auto before = Pixels();
    ASSERT_EQ(EGF_DrwPaste(&gui, p, nullptr, map, &dsp, 1), 0);
    const auto after = Pixels();
    size_t inside = 0, right = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = size_t(y) * kW + x;
            if (x >= left && x < left + w && y >= top && y < top + h) {
                ++inside;
                const uint32_t rgb = colourAt(x - left, y - top);   // the device reads red lowest
                // Swaps red and blue for the comparison: 0x081415 in the raster reads back as
                // 0x151408.
                right += after[i] == ((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
            } else {
                outside += after[i] != before[i];
            }
        }
    // Every one of the 32 * 24 = 768 pixels must match exactly; scaling or smoothing would already
    // break this.
    EXPECT_EQ(right, inside);
    EXPECT_EQ(outside, 0u);
    EEL_DestroyObject(p);   // the element owns its raster and colours
    // The engine folder and the library table outlive the test, so they are emptied again for the
    // tests that follow.
    os::folders::SetEngine("");
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
}

TEST_F(Gui, TransparentBlitKeepsTheDestinationUnderTheTransparentColour) {
    gdi::HDC src = gdi::CreateCompatibleDC(dc);
    os::bitmap::HBITMAP sb = os::bitmap::CreateBitmap(8, 8, 1, 32, nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(src, sb);
    // A checkerboard: where x + y is odd the source has the transparent colour, so kept and copied
    // pixels alternate and an offset of one pixel shows at once.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) gdi::SetPixel(src, x, y, (x + y) % 2 ? 0xFF00FF : 0x123456);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) gdi::SetPixel(dc, x, y, 0x00AA00);
    // The count taken before the blit shows that the temporary contexts and bitmaps it may create
    // are released again.
    size_t objects = gdi::ObjectCount();
    EXPECT_NE(EEL_DrawTransparentBitmap(VXHANDLE(dc), VXHANDLE(src), 4, 4, 8, 8, &dsp, 0xFF00FF, 0, 0), 0);
    EXPECT_EQ(gdi::ObjectCount(), objects);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(gdi::GetPixel(dc, 4 + x, 4 + y), (x + y) % 2 ? 0x00AA00u : 0x123456u) << x << "," << y;
    // The blit covers 4 to 11 in both directions, so (3, 3) and (12, 12) are the nearest diagonal
    // neighbours and must keep their colour.
    EXPECT_EQ(gdi::GetPixel(dc, 3, 3), 0x00AA00u);
    EXPECT_EQ(gdi::GetPixel(dc, 12, 12), 0x00AA00u);
    // The caller's background colour must come back unchanged from the blit.
    EXPECT_EQ(gdi::GetBkColor(dc), 0xFFFFFFu);
    // A bitmap can't be deleted while it is selected into a context, so the old object goes back
    // in first.
    gdi::SelectObject(src, old);
    gdi::DeleteObject(sb);
    gdi::DeleteDC(src);
}

// The core draws glyphs of its fonts through the library's record: a 1-bit glyph canvas laid
// over a 1-bit page keeps the page's ink under the glyph's background.
TEST_F(Gui, TheCoreReachesTheTransparentBlitThroughTheRecord) {
    // Fills the record that the call below reads its function from.
    EEL_InstallCoreHooksForTests();
    // Makes a white 1-bit canvas and returns the object it displaced, which the caller needs to
    // select back before deleting the bitmap.
    auto mono = [](int32_t w, int32_t h, gdi::HDC* out, os::bitmap::HBITMAP* bm) {
        *out = gdi::CreateCompatibleDC(0);
        *bm = os::bitmap::CreateBitmap(w, h, 1, 1, nullptr);
        gdi::HGDIOBJ old = gdi::SelectObject(*out, *bm);
        gdi::Rect all{0, 0, w, h};
        gdi::FillRect(*out, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
        return old;
    };
    gdi::HDC page, glyph;
    os::bitmap::HBITMAP pageBm, glyphBm;
    gdi::HGDIOBJ oldPage = mono(16, 16, &page, &pageBm), oldGlyph = mono(4, 4, &glyph, &glyphBm);
    gdi::SetPixel(page, 5, 5, 0);     // ink of the page under the glyph's background
    gdi::SetPixel(glyph, 2, 2, 0);    // the glyph's one pixel
    EXPECT_NE(vx::later::Get().elements.drawTransparentBitmap(VXHANDLE(page), VXHANDLE(glyph), 4, 4, 4, 4, &dsp,
                                                              0xFFFFFF),
              0);
    int32_t ink = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ink += gdi::GetPixel(page, x, y) == 0;
    // The glyph lands at (4, 4), so its pixel (2, 2) becomes (6, 6) and its background covers (5,
    // 5). An opaque copy would wipe that ink and leave a count of 1.
    EXPECT_EQ(ink, 2);
    EXPECT_EQ(gdi::GetPixel(page, 5, 5), 0u);
    EXPECT_EQ(gdi::GetPixel(page, 6, 6), 0u);
    gdi::SelectObject(page, oldPage);
    gdi::SelectObject(glyph, oldGlyph);
    gdi::DeleteObject(pageBm);
    gdi::DeleteObject(glyphBm);
    gdi::DeleteDC(page);
    gdi::DeleteDC(glyph);
}

TEST_F(Gui, MatchDrawnTwiceRestoresTheBitmapAndItsTextComesBack) {
    EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
    t->u.text.text = static_cast<char*>(RMM_CallocName(8, 1, VX_HERE));
    strcpy(t->u.text.text, "abcdef");
    EEL_OBJECT* u = EEL_AllocObject(EEL_TYPE_TEXT);
    u->u.text.text = static_cast<char*>(RMM_CallocName(8, 1, VX_HERE));
    strcpy(u->u.text.text, "XYZ");
    EEL_MATCH m{};
    m.count = 1;
    m.capacity = 1;
    m.runs[0].corners[0] = At(10, 10), m.runs[0].corners[1] = At(60, 10);
    m.runs[0].corners[2] = At(60, 30), m.runs[0].corners[3] = At(10, 30);
    // The run takes three characters from index 2 of "abcdef", which is "cde".
    m.runs[0].element = t, m.runs[0].first = 2, m.runs[0].count = 3;
    auto before = Pixels();
    EGF_DrawMatch(&gui, &dsp, map, &m, 0xFF);
    // The corners enclose about 50 * 20 = 1000 pixels, so more than half of them must change.
    EXPECT_GT(Changed(before, Pixels()), 500u);
    EGF_DrawMatch(&gui, &dsp, map, &m, 0xFF);
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    char buf[8] = {};
    // With no buffer the call just returns the length, which lets a caller size the buffer first.
    EXPECT_EQ(EGF_MatchGetText(&m, nullptr), 3);
    EXPECT_EQ(EGF_MatchGetText(&m, buf), 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    // Two runs in two elements come out one after the other.
    struct {
        EEL_MATCH m;
        // Lies directly behind the match, whose own array has room for one run, so the second run
        // is found here when count is 2.
        EEL_MATCHRUN more;
    } two{};
    two.m.count = 2;
    two.m.runs[0] = m.runs[0];
    two.more.element = u, two.more.first = 0, two.more.count = 2;
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(EGF_MatchGetText(&two.m, buf), 5);
    EXPECT_EQ(std::string(buf, 5), "cdeXY");
    EEL_DestroyObject(t);
    EEL_DestroyObject(u);
}

// Option 1 asks for a whole word, 2 accepts a part of one, and 4 added to either makes the
// comparison respect case.
TEST(HighlightText, WholeWordsPartsAndCase) {
    EEL_OBJECT* h = EEL_AllocObject(31);
    auto set = [&](const char* s) {
        // The element's text is replaced by a fresh block from the same allocator, sized for the
        // string and its closing zero.
        RMM_Free(h->u.highlight.text);
        h->u.highlight.text = static_cast<char*>(RMM_CallocName(strlen(s) + 1, 1, VX_HERE));
        strcpy(h->u.highlight.text, s);
    };
    set("ABC DEF");
    EXPECT_EQ(EEL_HighlightTextMatches(h, "AB", 1), 0);
    set("X AB");
    EXPECT_EQ(EEL_HighlightTextMatches(h, "AB", 1), 1);
    EXPECT_EQ(EEL_HighlightTextMatches(h, "ab", 1), 1);
    EXPECT_EQ(EEL_HighlightTextMatches(h, "ab", 1 | 4), 0);
    set("xABy");
    // The same letters inside a longer word are found with option 2, where option 1 refused "ABC".
    EXPECT_EQ(EEL_HighlightTextMatches(h, "ab", 2), 1);
    EXPECT_EQ(EEL_HighlightTextMatches(h, "ab", 2 | 4), 0);
    EXPECT_EQ(EEL_HighlightTextMatches(h, "ab", 0), 0);   // options 0
    // An empty search text matches nothing, though as a plain substring it would be found
    // everywhere.
    EXPECT_EQ(EEL_HighlightTextMatches(h, "", 2), 0);
    EEL_DestroyObject(h);
}

// A stand-in document window showing a page with the canvas's layer: it answers its page
// (107) and its drawing context (153) until the views own such windows.
struct StandIn {
    OBJ_Object* page = nullptr;
    VXHANDLE dc = 0;
};
// A global because the hook is a plain function pointer that can't carry a fixture; the fixture
// fills it in SetUp and clears it in TearDown.
StandIn g_standIn;
VXLPARAM WindowGet(OBJ_Object*, int32_t id) {
    return id == 107 ? VXLPARAM(g_standIn.page) : id == 153 ? VXLPARAM(g_standIn.dc) : 0;
}

class Blink : public Gui {
protected:
    void SetUp() override {
        Gui::SetUp();
        // 0x20 lets markers through whatever their kind; tests that need the filter by kind write
        // another value here.
        file_->cadEntityIndexing = 0x20;
        file_->cadEntityIndexingColour = 0xFF;
        file_->cadEntityIndexingSize = CFG_Measure{MPL_UNIT_PIXELS, 6.0};
        file_->cadEntityIndexingFixedSize = 1;
        // One blink period; the clock tests advance by this same 100 to make a tick due.
        file_->cadEntityIndexingBlinkRate = 100;
        vx::later::Views views{};
        views.windowGet = WindowGet;
        // The window hook goes in before any search or timer call, since it answers the queries
        // for the page and the context.
        vx::later::Set(views);
        page = DOC_CreateNewPage();
        ASSERT_EQ(insert(page, page, layer), 0);
        void* priv = nullptr;
        win = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED, 16, &priv, VX_HERE);
        g_standIn = StandIn{page, VXHANDLE(dc)};
        winMap = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, winMap);
        ISL_SetViewProperty(win, layer, DOC_VIEW_MAP, VXLPARAM(winMap));   // the window's view owns it
        // The very record the blink functions work on, so tests read the timer and the active flag
        // from it directly.
        pd = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(win, page, DOC_VIEW_DISPLAY_PARAMS));
        ASSERT_NE(pd, nullptr);
        pd->more[EGF_DSP_UPDATE_RIGHT] = kW - 1;   // the view's last paint covered all of it
        pd->more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
        hwnd = win::CreateWindowEx(0, "STATIC", "blink", 0, 0, 0, kW, kH, 0, 0, 0, nullptr);
        gui.hwnd = VXHANDLE(hwnd);
        COM_RegisterHWnd(gui.hwnd, win);
        // For a whole-word search for "AB" the first marker, at x 40, matches and the second, at x
        // 100, does not.
        for (const char* text : {"X AB", "ABC DEF"}) {
            EEL_OBJECT* h = EEL_AllocObject(31);
            h->u.highlight.anchor = At(text[0] == 'X' ? 40 : 100, 60);
            h->u.highlight.open[EEL_HIGHLIGHT_KIND] = 1;
            h->u.highlight.text = static_cast<char*>(RMM_CallocName(strlen(text) + 1, 1, VX_HERE));
            strcpy(h->u.highlight.text, text);
            // The marker now belongs to the document's tree; marks holds borrowed pointers for the
            // checks.
            EEL_AppendObject(d->root, h);
            marks.push_back(h);
        }
    }
    void TearDown() override {
        // The timer is stopped while the window, the page and the display record it refers to
        // still exist.
        EEL_KillTimer(&gui, win, page);
        COM_UnregisterHWnd(gui.hwnd);
        if (hwnd) win::DestroyWindow(hwnd);
        DOC_DestroyViewDescriptors(win, 0);
        destroy(win);
        // The layer comes from the base fixture, which goes on to tear it down, so it leaves the
        // page before the page is destroyed.
        OBJ_RemoveObjectTrace(layer, VX_HERE);
        destroy(page);
        g_standIn = StandIn{};
        Gui::TearDown();
    }
    OBJ_Object* page = nullptr;
    OBJ_Object* win = nullptr;
    MPL_Map* winMap = nullptr;
    win::HWND hwnd = 0;
    std::vector<EEL_OBJECT*> marks;
    SEL_DSP* pd = nullptr;   // the page's display record in the window
};

TEST_F(Blink, SearchMarksTheMatchesAndRedrawsInExclusiveOr) {
    // The search sets the active word of matching markers and starts the timer but does not draw;
    // drawing is left to the redraw or to a tick.
    EXPECT_EQ(EEL_SearchHighlightText(&gui, win, page, "AB", 0x20, 1), 0);
    EXPECT_EQ(marks[0]->u.highlight.open[EEL_HIGHLIGHT_ACTIVE], 1u);
    EXPECT_EQ(marks[1]->u.highlight.open[EEL_HIGHLIGHT_ACTIVE], 0u);
    EXPECT_EQ(pd->more[EGF_DSP_BLINK_ACTIVE], 1);
    EXPECT_NE(pd->more[EGF_DSP_BLINK_TIMER], 0);
    auto before = Pixels();
    EXPECT_EQ(EEL_BlinkRedraw(&gui, win, page), 0);
    auto once = Pixels();
    EXPECT_GT(Changed(before, once), 20u);
    // Pixel (100, 60) is the anchor of the marker that did not match.
    EXPECT_EQ(once[size_t(60) * kW + 100], before[size_t(60) * kW + 100]);   // the inactive marker stays away
    EXPECT_EQ(EEL_BlinkRedraw(&gui, win, page), 0);
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    // A search without matches clears every active word; the timer runs on.
    EXPECT_EQ(EEL_SearchHighlightText(&gui, win, page, "nothing", 0x20, 1), 0);
    for (EEL_OBJECT* h : marks) EXPECT_EQ(h->u.highlight.open[EEL_HIGHLIGHT_ACTIVE], 0u);
    EXPECT_EQ(pd->more[EGF_DSP_BLINK_ACTIVE], 1);
    // Killing the timer clears both the timer and the active flag, after which a redraw has
    // nothing to do.
    EXPECT_EQ(EEL_KillTimer(&gui, win, page), 0);
    EXPECT_EQ(pd->more[EGF_DSP_BLINK_TIMER], 0);
    EXPECT_EQ(pd->more[EGF_DSP_BLINK_ACTIVE], 0);
    EXPECT_EQ(EEL_BlinkRedraw(&gui, win, page), 0);   // idle: draws nothing
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    EXPECT_EQ(EEL_StartTimer(&gui, win, nullptr, 4661), -1);   // no display record
}

TEST_F(Blink, TicksOfTheVirtualClockDrawAndTakeAwayTheMarkers) {
    // Switched on before the search, so that the timer the search starts already runs on the
    // virtual clock.
    os::clock::UseVirtualClock();
    auto before = Pixels();
    EXPECT_EQ(EEL_SearchHighlightText(&gui, win, page, "AB", 0x20, 1), 0);
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    os::clock::Advance(100);
    // Advancing the clock makes the timer due, but its tick is handled when messages are pumped,
    // so both steps are needed.
    win::PumpMessages();
    auto once = Pixels();
    EXPECT_GT(Changed(before, once), 20u);
    EXPECT_NE(pd->more[EGF_DSP_BLINK_TIMER], 0);   // armed again
    os::clock::Advance(100);
    win::PumpMessages();
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    EXPECT_EQ(EEL_KillTimer(&gui, win, page), 0);
    // Three periods without a timer: a tick still alive after the kill would show up as changed
    // pixels.
    os::clock::Advance(300);
    win::PumpMessages();
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    // The match timer hands its tick to the text search whatever the active flag says: this
    // window holds no search, so nothing is drawn, and the timer is armed again.
    EXPECT_EQ(EEL_StartTimer(&gui, win, page, EEL_TIMER_MATCH), 0);
    // Cleared by hand to show that this timer's tick does not depend on the flag, unlike the
    // direct redraw after a kill.
    pd->more[EGF_DSP_BLINK_ACTIVE] = 0;
    os::clock::Advance(100);
    win::PumpMessages();
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    EXPECT_NE(pd->more[EGF_DSP_BLINK_TIMER], 0);
    EXPECT_EQ(EEL_KillTimer(&gui, win, page), 0);
}

// The blink's redraw shows what an ordinary paint shows: the kinds the setting enables.
TEST_F(Blink, HighlightRedrawsFollowTheSettingToo) {
    auto before = Pixels();
    EXPECT_EQ(EEL_SearchHighlightText(&gui, win, page, "AB", 0x20, 1), 0);
    // Stops the blinking but leaves the markers' active words set, so the direct drawing below
    // still has a marker to show.
    EXPECT_EQ(EEL_KillTimer(&gui, win, page), 0);
    ASSERT_NE(marks[0]->u.highlight.open[EEL_HIGHLIGHT_ACTIVE], 0u);
    // The marker is of kind 1, which 0x02 does not enable, so the drawing succeeds without
    // touching a pixel; 0x01 enables it.
    file_->cadEntityIndexing = 0x02;
    EXPECT_EQ(EEL_DrwLayerHighlights(&gui, win, layer, pd), 0);
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    file_->cadEntityIndexing = 0x01;
    EXPECT_EQ(EEL_DrwLayerHighlights(&gui, win, layer, pd), 0);
    EXPECT_GT(Changed(before, Pixels()), 20u);
}

TEST_F(Blink, HighlightKindsFollowTheSetting) {
    auto before = Pixels();
    file_->cadEntityIndexing = 0x02;
    EXPECT_EQ(EGF_DrwHighlight(&gui, marks[0], nullptr, nullptr, 0, nullptr, map, pd, 1), 0);
    EXPECT_EQ(Changed(before, Pixels()), 0u);
    file_->cadEntityIndexing = 0x01;
    EXPECT_EQ(EGF_DrwHighlight(&gui, marks[0], nullptr, nullptr, 0, nullptr, map, pd, 1), 0);
    auto drawn = Pixels();
    EXPECT_GT(Changed(before, drawn), 20u);
    marks[0]->u.highlight.open[EEL_HIGHLIGHT_KIND] = 3;   // not one kind: only with 0x20
    EXPECT_EQ(EGF_DrwHighlight(&gui, marks[0], nullptr, nullptr, 0, nullptr, map, pd, 1), 0);
    // Compared with the drawn state, not the empty one: a marker let through here would have
    // erased itself.
    EXPECT_EQ(Changed(drawn, Pixels()), 0u);
    file_->cadEntityIndexing = 0x20;
    EXPECT_EQ(EGF_DrwHighlight(&gui, marks[0], nullptr, nullptr, 0, nullptr, map, pd, 1), 0);
    EXPECT_EQ(Changed(before, Pixels()), 0u);   // the second drawing takes it away
    // A missing element is an error, unlike a marker filtered out by the setting, which returns 0.
    EXPECT_EQ(EGF_DrwHighlight(&gui, nullptr, nullptr, nullptr, 0, nullptr, map, pd, 1), -1);
}

} // namespace
