// A page with a bilevel raster layer printed on the page-file printer through the page
// render core: the printed page equals the source image and the window render of the same
// page, in horizontal and vertical bands and in Alternate Stretch Mode, and a Cancel stops it after the first band.
#include <array>
#include <cstring>

#include "render_fixture.h"

#include "os/print.h"
#include "os/printer.h"
#include "platform/sel_progress.h"
#include "vx/pil_paint.h"
#include "raster/render/rndr_print.h"
#include "raster/render/tests/print_testutil.h"
#include "raster/tests/fax_testutil.h"

namespace {

using namespace rendertest;
namespace pr = os::print;

// A monochrome page-file printer writing TIFF pages at 100 dpi, with a print state for one
// page whose display record is the page's in the print state's view.
struct PagePrinter {
    COM_GUI gui{};
    OBJ_Object* state = nullptr;
    RNDR_PrintStateData* data = nullptr;
    std::string file;
    CFG_PrintSettings* print =
        const_cast<CFG_PrintSettings*>(static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)));
    CFG_PrintSettings keptPrint = *print;
    int w = 0, h = 0;

    explicit PagePrinter(const std::string& name) {
        gui.dc = rndrtest::MonochromePageFileDC("PageFile");
        w = os::gdi::GetDeviceCaps(gui.dc, os::gdi::HORZRES);
        h = os::gdi::GetDeviceCaps(gui.dc, os::gdi::VERTRES);
        file = Path(name + ".tif");
        void* priv = nullptr;
        state = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(RNDR_PrintStateData)), &priv, VX_HERE);
        data = static_cast<RNDR_PrintStateData*>(priv);
        *data = RNDR_PrintStateData{};
        data->outputKind = 1;
        data->printerGui = gui;
        data->sheetPosition = data->sheetPositionMulti = 1;
        data->pagePosition = data->documentPages = 1;
        snprintf(data->deviceName, sizeof data->deviceName, "PageFile");
        print->bilevel = 1;
        print->useSmallBuffer = 0;
        print->printMode = 0;
        print->alternateStretchMode = 0;
    }
    ~PagePrinter() {
        *print = keptPrint;
        DOC_DestroyViewDescriptors(state, 0);
        OBJ_DestroyObjectTrace(state, VX_HERE);
        os::gdi::DeleteDC(gui.dc);
        os::printer::Reset();
    }

    // The page shown in the print state as the window shows it, at one printer pixel per
    // image pixel, the whole printable area to print.
    void Show(Page& page) {
        SEL_DSP* d = ViewDisplay(state, page.page);
        *d = page.display;
        d->more[4] = d->more[5] = 0;
        d->more[6] = w - 1;
        d->more[7] = h - 1;
        data->display = d;
        for (RasterLayer& l : page.layers) {
            ISL_SetViewProperty(state, l.layer, DOC_VIEW_MAP, VXLPARAM(page.NewMap(l.w, l.h)));
            if (auto* c = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(page.docwin, l.layer, DOC_VIEW_PALETTE)))
                ISL_SetViewProperty(state, l.layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(c)));
            ISL_SetViewProperty(state, l.layer, DOC_VIEW_VISIBLE, ISL_GetViewProperty(page.docwin, l.layer, DOC_VIEW_VISIBLE));
            ISL_SetProperty(l.layer, DOC_PROP_PERMISSIONS, ISL_GetProperty(l.layer, DOC_PROP_PERMISSIONS) | 2);
        }
    }

    // The printed page as rows of packed bits, 1 black.
    std::vector<std::string> Pages(const std::string& name) {
        std::string none = Path(name + "_none.tif");
        EXPECT_EQ(rastertest::Run({"tiffcp", "-c", "none", "-r", "100000", file, none}), 0);
        std::vector<std::string> rows = TiffRows(none);
        for (auto& r : rows)
            for (auto& c : r) c = char(~c); // min-is-black page files
        return rows;
    }
};

bool Black(const std::vector<std::string>& rows, int x, int y) {
    return (uint8_t(rows[size_t(y)][size_t(x / 8)]) >> (7 - x % 8)) & 1;
}

TEST(RndrPrintPage, BilevelLayerPrintsAsTheSourceAndTheWindowRenderWhateverTheBands) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    struct Case {
        int32_t direction, alternate;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const Case& c : cases) {
        const int32_t direction = c.direction;
        const std::string name = "print_page_" + std::to_string(direction) + "_" + std::to_string(c.alternate);
        SCOPED_TRACE(name);
        PagePrinter p(name);
        p.print->alternateStretchMode = c.alternate; // top-down rows straight to the printer
        ASSERT_NE(p.gui.dc, 0u);
        // The image a little smaller than the printable area, so its edges print too.
        const int iw = p.w - 13, ih = p.h - 21;
        const std::string pbm = Blobs(name, iw, ih, 11 + unsigned(direction));
        Page page(iw, ih);
        ASSERT_NE(page.Add(ToTiff(pbm, name)), nullptr);
        p.Show(page);
        p.print->numberOfBands = 7; // many band edges across the blobs
        pr::DocInfo doc;
        doc.docName = name;
        doc.output = p.file;
        ASSERT_GT(pr::StartDocA(p.gui.dc, doc), 0);
        SEL_UPDATE_Box* box = SEL_UPDATE_Start(10, "print", 1, 1, 0);
        EXPECT_EQ(RNDR_PrintPage(&p.gui, p.state, page.page, direction, box), 0);
        SEL_UPDATE_End(box);
        EXPECT_EQ(RNDR_GetPrintUserAbort(), 0);
        ASSERT_GT(pr::EndDoc(p.gui.dc), 0);
        std::vector<std::string> rows = p.Pages(name);
        ASSERT_EQ(int(rows.size()), p.h);

        ASSERT_EQ(page.Render(), 0);
        const Pnm src = ReadPnm(pbm);
        const int bytes = (iw + 7) / 8;
        int fromSource = 0, fromWindow = 0, outside = 0, ink = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const bool got = Black(rows, x, y);
                ink += got;
                if (x >= iw || y >= ih) {
                    outside += got;
                    continue;
                }
                fromSource += got != bool((uint8_t(src.raster[size_t(y) * bytes + x / 8]) >> (7 - x % 8)) & 1);
                fromWindow += int(got) != Ink(page.screen->At(x, y));
            }
        EXPECT_EQ(fromSource, 0);
        EXPECT_EQ(fromWindow, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(ink, 1000);
    }
}

// A page shown three printer pixels to the image pixel: without dithering its raster is
// rendered at its own resolution (a bitmap a third of the band's size) and stretched by the
// printer blit; the printed page is the same as with dithering, which renders at the
// printer's resolution, and both are the source scaled by three.
TEST(RndrPrintPage, RastersPrintAtTheirOwnResolutionWithoutDithering) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::vector<std::string> printed[2];
    int32_t bitmapW[2] = {}, bitmapH[2] = {};
    int iw = 0, ih = 0, pw = 0, ph = 0;
    std::string pbm;
    for (int dither = 0; dither < 2; ++dither) {
        const std::string name = "print_own_" + std::to_string(dither);
        SCOPED_TRACE(name);
        PagePrinter p(name);
        ASSERT_NE(p.gui.dc, 0u);
        pw = p.w, ph = p.h;
        iw = (p.w - 13) / 3, ih = (p.h - 21) / 3;
        if (pbm.empty()) pbm = Blobs("print_own", iw, ih, 29);
        Page page(iw, ih, 3.0);
        ASSERT_NE(page.Add(ToTiff(pbm, name)), nullptr);
        p.Show(page);
        if (dither) {
            SEL_DSP* d = p.data->display;
            vx::render::SetDspWord(d, PIL_DSP_DITHER_FLAG, 1);
        }
        p.print->numberOfBands = 5;
        pr::DocInfo doc;
        doc.docName = name;
        doc.output = p.file;
        ASSERT_GT(pr::StartDocA(p.gui.dc, doc), 0);
        EXPECT_EQ(RNDR_PrintPage(&p.gui, p.state, page.page, 0, nullptr), 0);
        vx::render::LastOwnResolution(&bitmapW[dither], &bitmapH[dither]);
        ASSERT_GT(pr::EndDoc(p.gui.dc), 0);
        printed[dither] = p.Pages(name);
        ASSERT_EQ(int(printed[dither].size()), p.h);
    }
    EXPECT_GT(bitmapW[0], 0);
    EXPECT_LE(bitmapW[0], pw / 3 + 2);   // a third of the band, give or take its edge pixels
    EXPECT_LT(bitmapH[0], ph / 3);
    EXPECT_EQ(bitmapW[1], 0);   // dithering prints at the printer's resolution
    int differ = 0;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) differ += Black(printed[0], x, y) != Black(printed[1], x, y);
    EXPECT_EQ(differ, 0);
    const Pnm src = ReadPnm(pbm);
    const int bytes = (iw + 7) / 8;
    int wrong = 0, ink = 0;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            const bool got = Black(printed[0], x, y);
            ink += got;
            const bool inside = x < 3 * iw && y < 3 * ih;
            const bool want =
                inside && ((uint8_t(src.raster[size_t(y / 3) * bytes + size_t(x / 3 / 8)]) >> (7 - x / 3 % 8)) & 1);
            wrong += got != want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ink, 1000);
}

TEST(RndrPrintPage, CancelDuringTheFirstRenderedBandStopsThePage) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    PagePrinter p("print_page_cancel");
    ASSERT_NE(p.gui.dc, 0u);
    const std::string pbm = Blobs("print_page_cancel", 200, 120, 5);
    Page page(200, 120);
    ASSERT_NE(page.Add(ToTiff(pbm, "print_page_cancel")), nullptr);
    p.Show(page);
    p.print->numberOfBands = 4;
    pr::DocInfo doc;
    doc.docName = "cancel";
    doc.output = p.file;
    ASSERT_GT(pr::StartDocA(p.gui.dc, doc), 0);
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(10, "print", 1, 1, 0);
    vx::update::PressCancel();
    // The band that saw the Cancel is not complete: the page answers -1.
    EXPECT_EQ(RNDR_PrintPage(&p.gui, p.state, page.page, 0, box), -1);
    EXPECT_EQ(RNDR_GetPrintUserAbort(), -2);
    SEL_UPDATE_End(box);
    pr::AbortDoc(p.gui.dc);
}

// What the element library was asked to draw: the update rectangle of each call.
std::vector<MPL_Rect>* g_overlayCalls = nullptr;
// And the displayed area (page coordinates) and display size each call saw.
std::vector<std::array<int32_t, 6>> g_overlayAreas;
void RecordOverlay(COM_GUI*, OBJ_Object*, OBJ_Object*, SEL_DSP* d) {
    if (!g_overlayCalls) return;
    g_overlayCalls->push_back(vx::render::UpdateRect(d));
    g_overlayAreas.push_back({d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3],
                              d->displayWidth, d->displayHeight});
}

TEST(RndrPrintPage, OverlayIsDrawnInTheBandsItMeetsWidenedOverTheMargins) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    PagePrinter p("print_page_overlay");
    ASSERT_NE(p.gui.dc, 0u);
    Page page(200, 120);
    ASSERT_NE(page.Add(ToTiff(Blobs("print_page_overlay", 200, 120, 3), "print_page_overlay")), nullptr);
    p.Show(page);
    vx::later::Elements elements = vx::later::Get().elements;
    elements.drawLayer = RecordOverlay;
    vx::later::Set(elements);
    std::vector<MPL_Rect> calls;
    g_overlayCalls = &calls;
    // A banner over the top 40 image pixels.
    OBJ_Object* banner = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    MPL_Map* map = page.NewMap(200, 40);
    MPL_Rect c{0, 200, 0, 40}, wk{};
    MPL_COMPtoWORK(&c, &wk, map);
    ISL_SetProperty(banner, DOC_PROP_EXTENT, VXLPARAM(&wk));
    ISL_SetViewProperty(p.state, banner, DOC_VIEW_MAP, VXLPARAM(map));
    p.data->banner = 1;
    p.data->bannerLayer = banner;
    p.data->marginTop = p.data->marginBottom = p.data->marginLeft = p.data->marginRight = 10;
    p.print->numberOfBands = 4;
    pr::DocInfo doc;
    doc.docName = "overlay";
    doc.output = p.file;
    ASSERT_GT(pr::StartDocA(p.gui.dc, doc), 0);
    const SEL_DSP before = *p.data->display;
    EXPECT_EQ(RNDR_PrintPage(&p.gui, p.state, page.page, 0, nullptr), 0);
    // Only the first band meets the banner; its top and sides reach 1.5 margins past the
    // margins it was pulled in by.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].y1, 10 - 15);
    EXPECT_EQ(calls[0].x1, 10 - 15);
    EXPECT_EQ(calls[0].x2, p.w - 1 - 10 + 15);
    EXPECT_LT(calls[0].y2, p.h / 2);
    // The displayed area and size are those of the widened band through the banner's map,
    // and the print state's own come back after it.
    ASSERT_EQ(g_overlayAreas.size(), 1u);
    const MPL_Rect u = calls[0];
    MPL_Rect sc{}, wk2{}, pg{};
    MPL_DISPtoSCALE(&u, &sc, map);
    MPL_SCALEtoWORK(&sc, &wk2, map);
    MPL_WORKtoPAGE(&wk2, &pg, map);
    EXPECT_EQ(g_overlayAreas[0], (std::array<int32_t, 6>{pg.x1, pg.x2, pg.y1, pg.y2, u.x2 - u.x1 + 1, u.y2 - u.y1 + 1}));
    EXPECT_NE(g_overlayAreas[0][4], before.displayWidth);
    EXPECT_EQ(memcmp(p.data->display->displayRect, before.displayRect, sizeof before.displayRect), 0);
    EXPECT_EQ(p.data->display->displayWidth, before.displayWidth);
    EXPECT_EQ(p.data->display->displayHeight, before.displayHeight);
    g_overlayAreas.clear();
    g_overlayCalls = nullptr;
    pr::AbortDoc(p.gui.dc);
    // The print state's view of the banner (and its map) goes before the banner.
    DOC_DestroyViewDescriptors(p.state, 0);
    OBJ_DestroyObjectTrace(banner, VX_HERE);
}

} // namespace
