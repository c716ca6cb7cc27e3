// The document window's page display against ImageMagick: two bilevel layers are
// transparent over each other (Multiply), inverted display shows the negated composite, a
// colour layer hides what is below it, and the compare modes equal Lighten, Darken and the
// negated Difference. Repaint-only calls copy the back buffer and render nothing.
#include "render_fixture.h"

#include <algorithm>
#include <utility>

namespace {

using namespace rendertest;

// Renders pages of known pictures through the document, detail, reference and metafile displays
// and compares the result with an expectation built separately. The layer tests turn a picture
// file into a TIFF, add it to a Page, set display or window fields, call Render and read
// page.screen. Composite and Screen bring both sides to row-ordered lists of ink bits, which
// Differences counts. Tests that draw step by step keep one order: create the parameters, count
// the layers, allocate the bitmap, select the raster operation, draw, free. Detail and reference
// windows are entered in Reg().windows before display and removed before their data goes away.
constexpr int kW = 240, kH = 160;

// What ImageMagick makes of two pages with a compose operator, as black (1) and white (0).
std::vector<int> Composite(const std::string& a, const std::string& b, const std::string& op, bool negate = false) {
    // The name depends on the operator alone, so a second call with the same operator overwrites
    // the file. That works because each call reads its result back before it returns.
    std::string out = Path("composite_" + op + ".pbm");
    std::vector<std::string> argv = {"convert", a, b, "-compose", op, "-composite"};
    if (negate) argv.push_back("-negate");
    // The reduction to two levels comes last, after any negation, so the output is a packed bitmap
    // whatever the operator made of the inputs.
    argv.insert(argv.end(), {"-monochrome", out});
    EXPECT_EQ(rastertest::Run(argv), 0);
    Pnm p = ReadPnm(out);
    std::vector<int> ink;
    // Packed PBM rows are padded to whole bytes, with the leftmost pixel in the highest bit. Pixel
    // x = 10 is in byte 1 of its row, shifted down by 7 - 2 = 5.
    const int bytes = (p.width + 7) / 8;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ink.push_back((uint8_t(p.raster[size_t(y) * bytes + x / 8]) >> (7 - x % 8)) & 1);
    return ink;
}

// Walks the screen row by row in the same order as Composite, so equal indices in the two lists
// mean the same pixel.
std::vector<int> Screen(const Page& p) {
    std::vector<int> ink;
    for (int y = 0; y < p.screen->h; ++y)
        for (int x = 0; x < p.screen->w; ++x) ink.push_back(Ink(p.screen->At(x, y)));
    return ink;
}

int Differences(const std::vector<int>& a, const std::vector<int>& b) {
    // A size mismatch gives -1 rather than a count, so a comparison with 0 fails for it too and
    // the loop never reads past the shorter list.
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

struct TwoLayers : ::testing::Test {
    std::string a, b;
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests of this fixture can rely
        // on both files being there.
        if (!HaveConvert()) GTEST_SKIP() << "convert missing";
        a = Blobs("layer_a", kW, kH, 1);
        b = Blobs("layer_b", kW, kH, 2);
    }
};

TEST_F(TwoLayers, BilevelLayersAreTransparentAndInvertedDisplayNegates) {
    struct Case {
        int32_t invert;
        bool negate;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invert);
        // A fresh page for each case, so layers and display settings do not pile up from one case
        // to the next.
        Page page(kW, kH);
        ASSERT_NE(page.Add(ToTiff(a, "a")), nullptr);
        ASSERT_NE(page.Add(ToTiff(b, "b")), nullptr);
        page.display.invert = c.invert;
        ASSERT_EQ(page.Render(), 0);
        EXPECT_EQ(Differences(Screen(page), Composite(a, b, "Multiply", c.negate)), 0);
    }
}

TEST_F(TwoLayers, ColourLayerAfterABilevelOneHidesIt) {
    Page page(kW, kH);
    ASSERT_NE(page.Add(ToTiff(a, "a")), nullptr);
    const std::string grey = GreyPicture("grey", kW, kH);
    ASSERT_NE(page.Add(ToTiff(grey, "grey")), nullptr);
    ASSERT_EQ(page.Render(), 0);
    Pnm g = ReadPnm(grey);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The grey picture has one byte per pixel and no row padding, so the index is simply y
            // * kW + x.
            const uint8_t v = uint8_t(g.raster[size_t(y) * kW + x]);
            // The grey level is expected in all three channels, 0x40 as 0x404040. One pixel of the
            // bilevel layer showing through would count as wrong.
            wrong += page.screen->At(x, y) != (uint32_t(v) << 16 | uint32_t(v) << 8 | v);
        }
    EXPECT_EQ(wrong, 0);
}

// With black and white pixels, Lighten leaves black only where both layers are black, and Darken
// where at least one is. Difference gives 0 for equal pixels, so its negation shows equal pixels
// white and differing ones black.
TEST_F(TwoLayers, CompareModesAreLightenDarkenAndNegatedDifference) {
    struct Case {
        int32_t mode;
        const char* op;
        bool negate;
    } cases[] = {{1, "Lighten", false}, {2, "Darken", false}, {3, "Difference", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Page page(kW, kH);
        ASSERT_NE(page.Add(ToTiff(a, "a")), nullptr);
        ASSERT_NE(page.Add(ToTiff(b, "b")), nullptr);
        // The mode belongs to the window, not to the display settings, and has to be set before
        // Render.
        page.window.compareMode = c.mode;
        ASSERT_EQ(page.Render(), 0);
        EXPECT_EQ(Differences(Screen(page), Composite(a, b, c.op, c.negate)), 0);
    }
}

TEST_F(TwoLayers, CompareRendersNormallyForOneLayerOrWithAnEditLayer) {
    {
        SCOPED_TRACE("one layer");
        Page page(kW, kH);
        ASSERT_NE(page.Add(ToTiff(a, "a")), nullptr);
        page.window.compareMode = 3;
        ASSERT_EQ(page.Render(), 0);
        // Multiplying a bilevel picture by itself gives the same picture, so this expects the
        // single layer drawn as usual. Taking the difference mode literally would not give that.
        EXPECT_EQ(Differences(Screen(page), Composite(a, a, "Multiply")), 0);
    }
    {
        SCOPED_TRACE("identical layers in difference mode");
        Page page(kW, kH);
        ASSERT_NE(page.Add(ToTiff(a, "a")), nullptr);
        // The same picture under a second file name makes two separate layers with equal pixels.
        // Their difference is 0 everywhere, which the negation turns to white.
        ASSERT_NE(page.Add(ToTiff(a, "a2")), nullptr);
        page.window.compareMode = 3;
        ASSERT_EQ(page.Render(), 0);
        // 0 stands for white here, as in the lists from Composite and Screen.
        std::vector<int> white(size_t(kW) * kH, 0);
        EXPECT_EQ(Differences(Screen(page), white), 0);
    }
}

TEST_F(TwoLayers, RepaintOnlyCopiesTheBackBufferAndRendersNoLayer) {
    Page page(kW, kH);
    ASSERT_NE(page.Add(ToTiff(a, "a")), nullptr);
    // A back buffer of a known pattern: what reaches the window is exactly it.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) page.back->bits[size_t(y) * kW + x] = uint32_t((x * 7 + y * 13) & 0xFFFFFF);
    // Clears the screen so that the pattern found later must have come from this render call.
    page.screen->Fill(0);
    ASSERT_EQ(page.Render(1), 0);
    int wrong = 0;
    // The largest value is 239 * 7 + 159 * 13 = 3740, so the mask cuts nothing off. Neighbouring
    // pixels differ, which makes a copy shifted by one column or row show up.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) wrong += page.screen->At(x, y) != uint32_t((x * 7 + y * 13) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    // The full render afterwards replaces the pattern with the page.
    ASSERT_EQ(page.Render(0), 0);
    EXPECT_EQ(Differences(Screen(page), Composite(a, a, "Multiply")), 0);
}

} // namespace

namespace {

using namespace rendertest;

// A layer whose drawing fails (scale to grey with a one-bit render) is logged, left out of
// this render and kept in the document with its store.
TEST(RenderCore, AFailedLayerIsLoggedAndStaysInTheDocument) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    Page page(kW, kH);
    OBJ_Object* layer = page.Add(ToTiff(Blobs("fail", kW, kH, 3), "fail"));
    ASSERT_NE(layer, nullptr);
    // Taken before the failing draw, to be compared with the property afterwards.
    const VXLPARAM store = ISL_GetProperty(layer, DOC_PROP_RASTER_DATA);
    RenderParams* rp = rndr_CreateParams(page.docwin, page.page, 0);
    ASSERT_NE(rp, nullptr);
    rndr_CountLayers(rp);
    ASSERT_EQ(rp->rasterCount, 1);
    ASSERT_EQ(rp->depth, 1);
    ASSERT_EQ(rndr_AllocRenderBitmap(rp), 0);
    // Switched on only after the bitmap was allocated at one bit, which creates the mismatch that
    // makes the draw fail. Set before rndr_CountLayers, it would give a depth of 8, as in the grey
    // ramp test.
    rp->display->scaleToGrey = 1;
    RNDR_SelectRasterOp(rp);
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = page.back->dc;
    LogCapture log;
    EXPECT_EQ(rndr_DrawLayers(&g, rp), -1);
    EXPECT_TRUE(log.Has("Failed trying to display the element.")) << log.Text();
    rndr_FreeParams(rp);
    EXPECT_EQ(OBJ_GetFirstChildTrace(page.page, VX_HERE), layer);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA), store);
    // The next render of the page draws it again.
    ASSERT_EQ(page.Render(), 0);
}

// In modes 1 to 3 the compare mode and the inversion decide the operation. In mode 0 at 8 bits the
// inversion decides, except that the row with a colour mode keeps SRCAND despite it. In mode 0 at
// one bit, SRCPAINT is expected when lightInk and negative differ and SRCAND when they are equal.
TEST(RenderCore, RasterOperationTable) {
    struct Case {
        int32_t mode, invert, outputDepth, lightInk, negative, colourMode;
        uint32_t want;
    } cases[] = {
        {1, 0, 8, 0, 0, 0, RNDR_SRCPAINT}, {1, 1, 8, 0, 0, 0, RNDR_SRCAND},
        {2, 0, 8, 0, 0, 0, RNDR_SRCAND},   {2, 1, 8, 0, 0, 0, RNDR_SRCPAINT},
        {3, 0, 8, 0, 0, 0, RNDR_EQUALS},   {3, 1, 8, 0, 0, 0, RNDR_SRCINVERT},
        {0, 1, 8, 0, 0, 0x2000, RNDR_SRCAND},
        {0, 0, 1, 1, 1, 0, RNDR_SRCAND},   {0, 0, 1, 0, 1, 0, RNDR_SRCPAINT},
        {0, 0, 1, 1, 0, 0, RNDR_SRCPAINT}, {0, 0, 1, 0, 0, 0, RNDR_SRCAND},
        {0, 0, 8, 0, 0, 0, RNDR_SRCAND},   {0, 1, 8, 0, 0, 0, RNDR_SRCPAINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.invert << " " << c.outputDepth << " " << c.lightInk);
        // Both structures start zeroed, so the fields set below are the only inputs that vary
        // between rows.
        SEL_DSP d{};
        d.invert = c.invert;
        d.negative = c.negative;
        d.more[0] = c.colourMode;
        RenderParams rp{};
        rp.display = &d;
        rp.ropMode = c.mode;
        rp.outputDepth = c.outputDepth;
        rp.lightInk = c.lightInk;
        // Starts at 1 so that the check for 0 below proves the call resets it.
        rp.drawn = 1;
        RNDR_SelectRasterOp(&rp);
        EXPECT_EQ(rp.transparentRop, c.want);
        EXPECT_EQ(rp.opaqueRop, RNDR_SRCCOPY);
        EXPECT_EQ(rp.drawn, 0);
    }
}

// The 16 levels of scale to grey lie 0, 15, 29 ... 120 120ths of the way to black.
TEST(RenderCore, GreyRampIsNonLinear) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    Page page(kW, kH);
    ASSERT_NE(page.Add(ToTiff(Blobs("ramp", kW, kH, 4), "ramp")), nullptr);
    // Must be set before rndr_CountLayers, which then chooses 8 bits for a bilevel layer.
    page.display.scaleToGrey = 1;
    RenderParams* rp = rndr_CreateParams(page.docwin, page.page, 0);
    ASSERT_NE(rp, nullptr);
    rndr_CountLayers(rp);
    EXPECT_EQ(rp->depth, 8);
    ASSERT_EQ(rndr_AllocRenderBitmap(rp), 0);
    RNDR_SelectRasterOp(rp);
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = page.back->dc;
    ASSERT_EQ(rndr_DrawLayers(&g, rp), 0);
    // The steps shrink from 15 to 1 and add up to 120, so the ramp changes fastest near white.
    const int pos[16] = {0, 15, 29, 42, 54, 65, 75, 84, 92, 99, 105, 110, 114, 117, 119, 120};
    SEL_CLOR* c = rp->bitmap->colours;
    // Integer division truncates: for j = 1, 255 * 15 / 120 is 31 and the entry is 224. For j = 15
    // the entry is 0, full black. The colours are read through rp, so this has to come before
    // rndr_FreeParams.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(c->entries[j].red, 255 - 255 * pos[j] / 120) << j;
    rndr_FreeParams(rp);
}

// Detail windows: the cross at the centre inverts a 1 x 10 and a 10 x 1 bar.
TEST(WindowExtras, DetailCrossInvertsTwoBars) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    Page page(64, 48);
    std::string blank = Path("blank.pbm");
    // 64 pixels take 8 bytes a row, and zero bits are white in a PBM, so any black on the screen
    // comes from the cross.
    WriteBytes(blank, "P4\n64 48\n" + std::string(8 * 48, '\0'));
    ASSERT_NE(page.Add(ToTiff(blank, "blank")), nullptr);
    OBJ_Object* detail = OBJ_CreateObjectTrace(OBJ_TYPE_DETAILWIN, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    RNDR_Window data{};
    data.linked = page.docwin;
    // Half sizes of 32 and 24 around the centre (32, 24) span 0 to 64 and 0 to 48, the whole page.
    data.halfWidth = 32, data.halfHeight = 24;
    data.detailX = 32, data.detailY = 24;
    data.windowRect[2] = 64, data.windowRect[3] = 48;
    Surface back(64, 48);
    data.backBuffer = back.dc;
    *ViewDisplay(detail, page.page) = page.display;
    // The registry keeps a pointer to this local structure, so the entry is erased before the test
    // ends.
    Reg().windows[detail] = &data;
    // The detail window is a view of its own and gets its own map for each layer.
    for (RasterLayer& l : page.layers) ISL_SetViewProperty(detail, l.layer, DOC_VIEW_MAP, VXLPARAM(page.NewMap(l.w, l.h)));
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = page.screen->dc;
    ASSERT_EQ(RNDR_PageDetailDisplay(&g, detail, page.page, 0), 0);
    std::string golden;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) golden += page.screen->At(x, y) == 0 ? '#' : '.';
        golden += '\n';
    }
    std::string want;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The two bars are joined by exclusive or. The vertical one covers rows 19 to 28 and
            // the horizontal one columns 27 to 36. Their shared pixel (32, 24) is inverted twice
            // and so stays white.
            const bool bar = (x == 32 && y >= 19 && y < 29) != (y == 24 && x >= 27 && x < 37);
            want += bar ? '#' : '.';
        }
        want += '\n';
    }
    EXPECT_EQ(golden, want);
    Reg().windows.erase(detail);
    DOC_DestroyViewDescriptors(detail, 0);
    OBJ_DestroyObjectTrace(detail, VX_HERE);
}

} // namespace
namespace {

using namespace rendertest;

// An update rectangle of a few columns of a coded page shows exactly those columns.
TEST(RenderCore, PartOfACodedPageShowsItsColumns) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    const std::string pbm = Blobs("columns", kW, kH, 5);
    const Pnm pn = ReadPnm(pbm);
    // Both ends of each rectangle are included. The first ends on a byte boundary (96 = 12 * 8),
    // while the other two start inside a byte, at bits 4 and 6.
    for (MPL_Rect u : {MPL_Rect{0, 95, 0, kH - 1}, MPL_Rect{100, 180, 20, 90}, MPL_Rect{150, kW - 1, 0, kH - 1}}) {
        SCOPED_TRACE(testing::Message() << u.x1 << ".." << u.x2);
        Page page(kW, kH);
        ASSERT_NE(page.Add(ToTiff(pbm, "columns")), nullptr);
        vx::render::SetUpdateRect(&page.display, u);
        page.screen->Fill(0x123456);
        ASSERT_EQ(page.Render(), 0);
        int wrong = 0;
        for (int y = u.y1; y <= u.y2; ++y)
            for (int x = u.x1; x <= u.x2; ++x) {
                // For x = 100 this reads byte 12 of the 30-byte row and shifts by 7 - 4 = 3.
                const int ink = (uint8_t(pn.raster[size_t(y) * ((kW + 7) / 8) + x / 8]) >> (7 - x % 8)) & 1;
                wrong += Ink(page.screen->At(x, y)) != ink;
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace

namespace {

using namespace rendertest;

// The reference window: a box with both diagonals around what the document window shows,
// kept one pixel inside the page area when dragged against an edge.
struct Reference : ::testing::Test {
    std::unique_ptr<Page> page;
    // Stays null when SetUp skips or stops early, which tells TearDown that there is nothing to
    // undo.
    OBJ_Object* reference = nullptr;
    RNDR_Window data{};
    std::unique_ptr<Surface> back;
    void SetUp() override {
        if (!HaveConvert()) GTEST_SKIP() << "convert missing";
        page = std::make_unique<Page>(64, 48);
        std::string blank = Path("refblank.pbm");
        WriteBytes(blank, "P4\n64 48\n" + std::string(8 * 48, '\0'));
        ASSERT_NE(page->Add(ToTiff(blank, "refblank")), nullptr);
        reference = OBJ_CreateObjectTrace(OBJ_TYPE_REFWIN, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
        data.linked = page->docwin;
        data.pageArea[0] = 0, data.pageArea[1] = 0, data.pageArea[2] = 64, data.pageArea[3] = 48;
        data.windowRect[2] = 64, data.windowRect[3] = 48;
        back = std::make_unique<Surface>(64, 48);
        back->Fill(0xFFFFFF);
        data.backBuffer = back->dc;
        *ViewDisplay(reference, page->page) = page->display;
        // The registry points into the fixture, so TearDown has to erase the entry while data
        // still exists.
        Reg().windows[reference] = &data;
        for (RasterLayer& l : page->layers)
            ISL_SetViewProperty(reference, l.layer, DOC_VIEW_MAP, VXLPARAM(page->NewMap(l.w, l.h)));
        // The document window shows the middle of the page.
        page->window.windowRect[0] = 16, page->window.windowRect[1] = 12;
        // Right and bottom are exclusive: 16 to 40 is 24 columns, the last being 39. The expected
        // box therefore ends at 39 and 29.
        page->window.windowRect[2] = 40, page->window.windowRect[3] = 30;
    }
    void TearDown() override {
        if (!reference) return;
        Reg().windows.erase(reference);
        DOC_DestroyViewDescriptors(reference, 0);
        OBJ_DestroyObjectTrace(reference, VX_HERE);
    }
    COM_GUI Gui() const {
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = page->screen->dc;
        return g;
    }
    // The screen as rows of '#' (not white) and '.'.
    std::string Picture() const {
        std::string s;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) s += page->screen->At(x, y) == 0xFFFFFF ? '.' : '#';
            s += '\n';
        }
        return s;
    }
};

// What a 3-pixel pen draws for the box and its diagonals, painted by the same context.
std::string BoxPicture(const int32_t b[4]) {
    Surface s(64, 48);
    s.Fill(0xFFFFFF);
    os::gdi::HPEN pen = os::gdi::CreatePen(0, 3, 0);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(s.dc, pen);
    os::gdi::MoveToEx(s.dc, b[0], b[1], nullptr);
    // From the top left corner this goes down, right, up and back along the four sides, then on to
    // the bottom right as the first diagonal. The second diagonal needs a new start point.
    for (auto [x, y] : {std::pair{b[0], b[3]}, {b[2], b[3]}, {b[2], b[1]}, {b[0], b[1]}, {b[2], b[3]}})
        os::gdi::LineTo(s.dc, x, y);
    os::gdi::MoveToEx(s.dc, b[2], b[1], nullptr);
    os::gdi::LineTo(s.dc, b[0], b[3]);
    // The old pen goes back first, because a pen should not be deleted while it is selected into a
    // context.
    os::gdi::SelectObject(s.dc, old);
    os::gdi::DeleteObject(pen);
    std::string out;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) out += s.At(x, y) == 0xFFFFFF ? '.' : '#';
        out += '\n';
    }
    return out;
}

TEST_F(Reference, BoxWithDiagonalsAroundTheDocumentWindowsView) {
    COM_GUI g = Gui();
    ASSERT_EQ(RNDR_PageReferenceDisplay(&g, reference, page->page, 0), 0);
    const int32_t want[4] = {16, 12, 39, 29};
    EXPECT_TRUE(std::equal(want, want + 4, data.viewBox));
    EXPECT_EQ(Picture(), BoxPicture(want));
}

TEST_F(Reference, BoxDraggedToTheEdgesStaysInsideThePageArea) {
    COM_GUI g = Gui();
    ASSERT_EQ(RNDR_PageReferenceDisplay(&g, reference, page->page, 0), 0);
    struct Case {
        int32_t x, y;
        int32_t box[4];
    } cases[] = {
        {200, 20, {40, 12, 63, 29}},  // right edge: one pixel inside the area
        {-50, 20, {0, 12, 23, 29}},   // left edge: starts at the area's left
        {30, 200, {19, 30, 42, 47}},  // bottom edge: one pixel inside
    };
    // The pointer position is the wanted centre of the box, whose corners lie 23 and 17 apart. For
    // x = 30 the left side is 30 - 23 / 2 = 19 and the right 42. For x = 200 the right side stops
    // at 63, so the left is 40: the box is moved, not shrunk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Each drag starts from the box in the middle.
        data.viewBox[0] = 16, data.viewBox[1] = 12, data.viewBox[2] = 39, data.viewBox[3] = 29;
        ASSERT_EQ(RNDR_PageReferenceScroll(&g, reference, page->page, c.x, c.y), 0);
        EXPECT_TRUE(std::equal(c.box, c.box + 4, data.viewBox))
            << data.viewBox[0] << " " << data.viewBox[1] << " " << data.viewBox[2] << " " << data.viewBox[3];
    }
}

// A metafile render of a window without a visible layer paints only the page background.
TEST(Metafile, WindowWithoutLayersPaintsTheBackground) {
    Page page(32, 16);
    // A fill that is not white, so each white pixel counted below must have been painted by the
    // metafile render.
    page.screen->Fill(0x123456);
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = page.screen->dc;
    ASSERT_EQ(RNDR_PageMetafile(&g, page.docwin, page.page), 0);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) white += page.screen->At(x, y) == 0xFFFFFF;
    EXPECT_EQ(white, 32 * 16);
}

} // namespace
