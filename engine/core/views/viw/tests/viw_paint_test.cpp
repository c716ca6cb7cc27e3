// Painting a document window: the window's pixels are the page renderer's, a repaint
// without a pending redraw changes nothing, and the preloaded neighbour page is shown
// without a render.
#include "viw_fixture.h"
#include "vx/mpl.h"
#include "os/journal.h"
#include "vx/sel_os.h"

#include <memory>

namespace {

using namespace viwtest;

// One window goes through three states: fitted at 800 by 600, repainted with no redraw pending,
// then shown one to one. The order counts, because the middle step spoils the off-screen bitmap
// and only the forced redraw of the last step replaces it.
TEST_F(ViewWindowTest, WindowShowsTheRenderAndARepaintChangesNothing) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    const std::string tif = FaxPage(dir_, "page");
    OBJ_Object* page = Open(tif);
    ASSERT_NE(page, nullptr);
    OBJ_Object* docwin = NewWindow(page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    ClientSize(window, 800, 600);
    win::PumpMessages();
    // The property's value is an address, read here as an array of 32-bit integers. Elements 2 and
    // 3 have to match the client size before the pixel comparisons below mean anything.
    const int32_t* rect = reinterpret_cast<const int32_t*>(VIW_GetProperty(docwin, 124));
    ASSERT_EQ(rect[2], 800);
    ASSERT_EQ(rect[3], 600);
    EXPECT_EQ(VIW_GetProperty(docwin, 108), 0) << "the paint consumed the pending redraw";
    const Pixels shown = WindowPixels(window);
    ASSERT_EQ(shown.w, 800);
    ASSERT_EQ(shown.h, 600);
    EXPECT_TRUE(shown == Rendered(docwin, 800, 600));
    // Two blank images would also compare equal, so the test asks for at least one pixel of value
    // 0, which is black.
    size_t black = 0;
    for (uint8_t v : shown.ink) black += v == 0;
    EXPECT_GT(black, 0u) << "the fitted page shows its drawing";

    // A repaint without a pending redraw: the window is painted from the off-screen bitmap,
    // which a render would have rewritten.
    bmp::HDC back = bmp::HDC(VIW_GetProperty(docwin, 153));
    // The white square is a marker put into the off-screen bitmap only. If the repaint copies that
    // bitmap the square turns up in the window; if it renders, the square is overwritten and the
    // corner check fails.
    os::gdi::PatBlt(back, 0, 0, 10, 10, os::gdi::WHITENESS);
    const Pixels before = WindowPixels(window);
    win::InvalidateRect(window, nullptr, false);
    win::PumpMessages();
    const Pixels again = WindowPixels(window);
    EXPECT_EQ(VIW_GetProperty(docwin, 108), 0);
    bool corner = true;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) corner = corner && again.At(x, y) == 1;
    EXPECT_TRUE(corner) << "the off-screen bitmap was copied, not rendered anew";
    int changed = 0;
    for (size_t i = 0; i < again.ink.size(); i++) changed += again.ink[i] != before.ink[i];
    // The square covers 10 by 10 pixels, so at most 100 can differ. Pixels that were white already
    // do not count as changed, hence a bound and not an exact number.
    EXPECT_LE(changed, 100);

    // One to one from the page's corner (the view moved as a scroll would move it):
    // ImageMagick's decode of the same corner.
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 0);
    // The map is fetched after the scale change and this update, so that the corner below is
    // worked out for the one-to-one view and not for the fitted one.
    VIW_UpdateWindow(docwin, 0);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, OBJ_GetFirstChildTrace(page, VX_HERE), DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    // An empty rectangle at 0,0 stands for the corner point. It is carried through the maps one
    // space at a time, from component to work to display to window, each call taking the result of
    // the one before.
    MPL_Rect corner1{0, 0, 0, 0}, work{}, disp{};
    MPL_COMPtoWORK(&corner1, &work, map);
    MPL_WORKtoDISP(&work, &disp, map);
    MPL_WinRect at{};
    MPL_DISPtoWIN(&disp, &at);
    // The maps move the view, not the page: the corner comes to the window's origin.
    int32_t move[2] = {std::min(at.left, at.right), std::min(at.top, at.bottom)};
    // The move takes the corner's present window position, not its negative: a corner at 120,35 is
    // passed as 120,35 and must then map to 0,0. The smaller of the two edges is used because a
    // map may turn an axis round, which puts right before left.
    VDS_Func(docwin, VDS_MOVE, page, VXLPARAM(move));
    {
        // The same map pointer is used without fetching it again, so this also checks that the
        // move changed the map in place.
        MPL_Rect w2{}, d2{};
        MPL_COMPtoWORK(&corner1, &w2, map);
        MPL_WORKtoDISP(&w2, &d2, map);
        MPL_WinRect a2{};
        MPL_DISPtoWIN(&d2, &a2);
        EXPECT_EQ(std::min(a2.left, a2.right), 0);
        EXPECT_EQ(std::min(a2.top, a2.bottom), 0);
    }
    // Without this the paint would copy the off-screen bitmap, as shown above, and the window
    // would still hold the fitted page with the white square.
    VIW_SetProperty(docwin, 108, 1);
    win::InvalidateRect(window, nullptr, false);
    win::PumpMessages();
    const std::string pbm = dir_ + "/page.pbm";
    ASSERT_EQ(rastertest::Run({"convert", tif, "pbm:" + pbm}), 0);
    const Pixels oneToOne = WindowPixels(window);
    const Pixels crop = PbmCrop(pbm, 800, 600);
    // The crop comes from a separate decoder, so an error common to the window and the page
    // renderer shows up here, where the comparison on the next line would miss it.
    EXPECT_TRUE(oneToOne == crop);
    EXPECT_TRUE(oneToOne == Rendered(docwin, 800, 600));
}

// The preload passes through several steps: a paint posts the private message, a key tells which
// neighbour is wanted, the message handler then prepares that page, and VIW_DisplayComponent takes
// the prepared bitmap over. The second half cuts the file under the open document and checks that
// the document keeps its shape.
TEST_F(ViewWindowTest, PreloadedNeighbourShowsWithoutARenderAndACutPageStays) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    system_->optMode |= 0x4;
    std::filesystem::create_directories(dir_);
    const std::string tif = ThreePages(dir_, "three");
    OBJ_Object* doc = Open(tif);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(OBJ_GetTypeTrace(doc, VX_HERE), OBJ_TYPE_DOCUMENT);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    ClientSize(window, 800, 600);
    // UpdateWindow paints at once and leaves the message queue alone, so the message posted by the
    // paint can still be seen. Pumping here would already have handled it; PM_NOREMOVE likewise
    // leaves it for the pump below.
    win::UpdateWindow(window);
    win::Message m;
    ASSERT_TRUE(win::PeekMessage(&m, window, VIW_PRIVATE_MESSAGE, VIW_PRIVATE_MESSAGE, win::PM_NOREMOVE));
    EXPECT_EQ(m.wParam, uintptr_t(VIW_CODE_PRELOAD));
    win::PumpMessages();
    OBJ_Object* first = PageOf(docwin);
    auto* second = reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_NEXT_PAGE, 0, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vx::views::Docwin(docwin)->preloaded, 0u) << "no key asked for a neighbour yet";

    // Both messages are sent, not posted, so each handler has finished when its call returns. The
    // key must come first: the preload message handled before it left nothing preloaded.
    win::SendMessage(window, win::WM_KEYDOWN, win::VK_NEXT, 0);
    win::SendMessage(window, VIW_PRIVATE_MESSAGE, VIW_CODE_PRELOAD, 0);
    ASSERT_NE(vx::views::Docwin(docwin)->preloaded, 0u);
    // A preloaded value other than 0 does not tell which page was prepared. Comparing the
    // descriptor with the second page's own for this window does.
    EXPECT_EQ(vx::views::Docwin(docwin)->bitmapDescriptor,
              reinterpret_cast<OBJ_Object*>(DOC_Get(second, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)));
    // The page command's step: the window shows page 2.
    VIW_SetProperty(docwin, 107, VXLPARAM(second));
    ASSERT_EQ(VIW_DisplayComponent(docwin), 0);
    // This has to be read before the pump. A paint clears the pending redraw in either case, so
    // afterwards a render could no longer be told from a preloaded bitmap.
    EXPECT_EQ(VIW_GetProperty(docwin, 108), 0) << "the preloaded bitmap stands for the render";
    win::PumpMessages();
    const Pixels shown = WindowPixels(window);
    size_t black = 0;
    for (uint8_t v : shown.ink) black += v == 0;
    EXPECT_GT(black, 0u);
    // The window's pixels were read first, so the render made for the comparison cannot have
    // supplied them.
    const Pixels fresh = Rendered(docwin, 800, 600);
    EXPECT_TRUE(shown == fresh);

    // The file loses its end: the third page cannot load, says so and stays.
    const std::string cut = dir_ + "/cut.tif";
    const auto size = std::filesystem::file_size(tif);
    // Multiplying before dividing keeps the integer result close: 1003 bytes give 802. The
    // shortened copy goes to a second file and is then renamed over the first, since writing to
    // the file being read would empty it.
    ASSERT_EQ(rastertest::Run({"head", "-c", std::to_string(size * 4 / 5), tif}, cut), 0);
    std::filesystem::rename(cut, tif);
    auto* third = reinterpret_cast<OBJ_Object*>(DOC_Get(second, DOC_GET_NEXT_PAGE, 0, 0));
    ASSERT_NE(third, nullptr);
    MSG_ChangeMode(MSG_MODE_SHOW);
    // Clearing the journal keeps messages from earlier steps out of what is looked at after the
    // display.
    os::journal::Clear();
    VIW_SetProperty(docwin, 107, VXLPARAM(third));
    const int32_t r = VIW_DisplayComponent(docwin);
    win::PumpMessages();
    MSG_ChangeMode(MSG_MODE_QUIET);
    // A message is required only if the display reports failure. The checks that follow hold
    // either way: the page keeps its parent, the document still counts three pages and the window
    // lives on.
    if (r != 0) EXPECT_GE(Shown(), 1);
    EXPECT_EQ(OBJ_GetParentTrace(third, VX_HERE), doc);
    EXPECT_EQ(DOC_Get(doc, DOC_GET_PAGE_COUNT, 0, 0), 3);
    EXPECT_TRUE(win::IsWindow(window));
}

TEST_F(ViewWindowTest, PaletteMessagesOnTrueColourAndEightBitScreens) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* page = Open(FaxPage(dir_, "palette"));
    ASSERT_NE(page, nullptr);
    OBJ_Object* docwin = NewWindow(page);
    ASSERT_NE(docwin, nullptr);
    const VXHANDLE window = WindowOf(docwin);
    win::PumpMessages();
    EXPECT_EQ(win::SendMessage(window, 0x030F /* WM_QUERYNEWPALETTE */, 0, 0), 0);
    EXPECT_EQ(VIW_PaletteChanged(window, docwin, 0), 0);
    // A page in place of the document window must be refused with a result other than 0.
    EXPECT_NE(VIW_PaletteChanged(window, page, 0), 0);
    bmp::PaletteEntry grey[256];
    for (int i = 0; i < 256; i++) grey[i] = bmp::PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // A grey ramp of 256 entries makes the screen a palette device, so the same message now takes
    // the other path. Its result is only required not to be negative.
    bmp::SetScreenFormat(8, grey, 256);
    const intptr_t changed = win::SendMessage(window, 0x030F, 0, 0);
    EXPECT_GE(changed, 0);
    EXPECT_GE(VIW_QueryNewPalette(window, docwin), 0);
    EXPECT_EQ(VIW_QueryNewPalette(window, nullptr), -1);
    win::ShowWindow(window, win::SW_MINIMIZE);
    // A minimized window gives the same -1 as a missing document window, even though the arguments
    // are valid.
    EXPECT_EQ(VIW_QueryNewPalette(window, docwin), -1);
    // The screen format outlives the window, so it is set back to 32 bits for later tests. The
    // checks since the switch to 8 bits are all EXPECT, so a failed one does not skip this line.
    bmp::SetScreenFormat(32, nullptr, 0);
}

} // namespace

namespace {

using namespace viwtest;

TEST_F(ViewWindowTest, HideAndShowLayersAndALayerThatCannotLoadStays) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    const std::string tif = ThreePages(dir_, "layers");
    OBJ_Object* doc = Open(tif);
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    win::PumpMessages();
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    // The changed mark is cleared first, so that a 1 found later can only come from the calls
    // under test.
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 0);
    VIW_ShowLayer(docwin, layer);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 0) << "showing a visible layer changes nothing";
    VIW_HideLayer(docwin, layer);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER), 0) << "the hidden layer is no longer the active raster layer";
    // Hiding a hidden layer must leave it hidden; the call is no toggle.
    VIW_HideLayer(docwin, layer);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE), 0);
    VIW_ShowLayer(docwin, layer);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER), VXLPARAM(layer));

    // The third page's data are gone from the file: showing its layer says so, and the layer
    // stays on its page, hidden.
    auto* third = reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_LAST_PAGE, 0, 0));
    ASSERT_NE(third, nullptr);
    OBJ_Object* lost = OBJ_GetFirstChildTrace(third, VX_HERE);
    ASSERT_NE(lost, nullptr);
    // The layer's data must not be in memory yet, or showing it would have no need of the file.
    ASSERT_EQ(ISL_GetProperty(lost, DOC_PROP_DATA_PRESENT), 0);
    ASSERT_NE(DOC_NewView(docwin, lost), nullptr);
    // The new view is set hidden because showing a visible layer does nothing, as checked above,
    // and the load would never be tried.
    ISL_SetViewProperty(docwin, lost, DOC_VIEW_VISIBLE, 0);
    // The file is cut to 16 bytes only now, after opening: the document's pages and layers exist
    // as objects, but the raster data behind them can no longer be read.
    std::filesystem::resize_file(tif, 16);
    MSG_ChangeMode(MSG_MODE_SHOW);
    os::journal::Clear();
    VIW_ShowLayer(docwin, lost);
    MSG_ChangeMode(MSG_MODE_QUIET);
    EXPECT_GE(Shown(), 1);
    EXPECT_EQ(OBJ_GetParentTrace(lost, VX_HERE), third);
    EXPECT_EQ(ISL_GetViewProperty(docwin, lost, DOC_VIEW_VISIBLE), 0);
}

} // namespace

namespace {

using namespace viwtest;

TEST_F(ViewWindowTest, LayerSelectionDialogShowsAndHides) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* page = Open(FaxPage(dir_, "select"));
    ASSERT_NE(page, nullptr);
    OBJ_Object* docwin = NewWindow(page);
    ASSERT_NE(docwin, nullptr);
    win::PumpMessages();
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    // The layer starts hidden so that cancelling and accepting end in different states.
    VIW_HideLayer(docwin, layer);
    // It opens centred over the frame, as every dialog, not at its template's corner.
    win::Rect shown{};
    // The presenter is used only to note where the dialog stands. It captures a local variable by
    // reference, so it is taken off again right after the call.
    os::dialog::SetDialogPresenter([&](win::HWND d) {
        win::GetWindowRect(d, &shown);
        return false;
    });
    EXPECT_EQ(VIW_LayerDisplay(docwin), 0);
    os::dialog::SetDialogPresenter({});
    win::Rect frame{};
    win::GetClientRect(COM_GetFrameWnd(), &frame);
    win::Point origin{0, 0};
    win::ClientToScreen(COM_GetFrameWnd(), &origin);
    // The client rectangle starts at 0,0, so half its right edge is half its width, and the origin
    // turns that into screen coordinates. With an origin of 100 and a width of 800 the centre is
    // 500. One pixel is allowed for halving odd sizes.
    EXPECT_NEAR((shown.left + shown.right) / 2, origin.x + frame.right / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, origin.y + frame.bottom / 2, 1);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("SELECTLAYERS").Click(2));
    EXPECT_EQ(VIW_LayerDisplay(docwin), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE), 0) << "cancel changes nothing";
    // The selection is changed by the click on 1021 before button 1 accepts it. The call then
    // returns 1, where the cancelled dialog returned 0.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("SELECTLAYERS").Click(1021).Click(1));
    EXPECT_EQ(VIW_LayerDisplay(docwin), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE), 1);
    EXPECT_EQ(VIW_GetProperty(docwin, 108), 1) << "OK redraws the window";
    win::PumpMessages();
    // The selection as the list shows it is kept: a visible layer stays, OK being the default.
    EXPECT_EQ(VIW_LayerDisplay(docwin), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE), 1);
    // Each dialog must have destroyed its window on closing, or the count would be above three.
    EXPECT_EQ(win::WindowCount(), size_t(3)) << "frame, client and the document window only";
}

} // namespace

namespace {

using namespace viwtest;

// The 3D library as a test library: it makes view 77 and hears of its release.
std::vector<std::string> g_views3D;
// Any page passes for a 3D one, so a plain fax page is enough to reach the 3D path.
int32_t AlwaysModel(OBJ_Object*) { return 1; }
// Each call is noted as one line of operation and arguments, for example "6 77 0". Only operation
// 5 gets a view back; the others get 0.
extern "C" int32_t SeenGetView(OBJ_Object*, int32_t op, VXLPARAM a, VXLPARAM b) {
    g_views3D.push_back(std::to_string(op) + " " + std::to_string(a) + " " + std::to_string(b));
    return op == 5 ? 77 : 0;
}

TEST_F(ViewWindowTest, ThreeDPagesGetAViewOfTheThreeDLibraryWhenItIsThere) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    vx::later::Views v{};
    v.is3D = AlwaysModel;
    vx::later::Set(v);
    for (const bool library : {false, true}) {
        SCOPED_TRACE(library);
        g_views3D.clear();
        std::unique_ptr<RowBinder> bound;
        // The binding lasts until the end of the loop's turn, so the call made when the window is
        // destroyed still reaches SeenGetView.
        if (library) bound = std::make_unique<RowBinder>(79, "VX_eel3dview.dll",
                                                         std::vector<std::pair<const char*, void*>>{
                                                             {"EEL3D_GetView", reinterpret_cast<void*>(&SeenGetView)}});
        OBJ_Object* docwin = Show(FaxPage(dir_, library ? "model" : "flat"));
        ASSERT_NE(docwin, nullptr);
        OBJ_Object* page = PageOf(docwin);
        const VXHANDLE window = WindowOf(docwin);
        ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_MODE, 1);
        ASSERT_EQ(VIW_DisplayComponent(docwin), 0);
        ASSERT_EQ(VIW_DisplayComponent(docwin), 0);  // the view is made once
        // The expected line is put together while window and page still exist; the window is
        // destroyed before the comparison.
        const std::string made = "5 " + std::to_string(window) + " " + std::to_string(ISL_GetProperty(page, DOC_PROP_FORMAT));
        EXPECT_EQ(vx::views::View3D(vx::views::Docwin(docwin)), library ? 77u : 0u);
        win::SendMessage(client_, win::WM_MDIDESTROY, window, 0);
        // Two displays must leave a single line for operation 5, followed by the release of view
        // 77. Without the library no call is noted at all.
        EXPECT_EQ(g_views3D, library ? (std::vector<std::string>{made, "6 77 0"}) : std::vector<std::string>{});
    }
}

// A solid model's window moves a progress box of its own, named for the file, 5 of 100 steps
// before its 3D view is made and 5 after; any other 3D page gets its view with no box.
bool g_solid = false;
// The answer is always 1; changing the page is a side effect while g_solid is set. The bits are
// ORed in, so the format the raster brought with it is kept.
int32_t ModelMadeSolid(OBJ_Object* page) {
    // The page turns solid once its raster is in, so that the window can still be made over it.
    if (g_solid) ISL_SetProperty(page, DOC_PROP_FORMAT, ISL_GetProperty(page, DOC_PROP_FORMAT) | 0x4800000);
    return 1;
}

TEST_F(ViewWindowTest, ASolidModelsWindowShowsProgressWhileItsViewIsMade) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    vx::later::Views v{};
    v.is3D = ModelMadeSolid;
    vx::later::Set(v);
    // The current services are copied and one entry is replaced, so the others go on working as
    // before.
    vx::views::ViewServices services = vx::views::Services();
    services.solidModel = [](int32_t, VXHANDLE, OBJ_Object*, OBJ_Object*) -> int32_t { return 0; };
    vx::views::SetViewServices(services);
    RowBinder bound(79, "VX_eel3dview.dll",
                    std::vector<std::pair<const char*, void*>>{{"EEL3D_GetView", reinterpret_cast<void*>(&SeenGetView)}});
    std::filesystem::create_directories(dir_);
    for (const bool solid : {false, true}) {
        SCOPED_TRACE(solid);
        OBJ_Object* page = Open(FaxPage(dir_, solid ? "solid" : "model"));
        ASSERT_NE(page, nullptr);
        // This is set after Open, so the page is loaded with its ordinary format and changes only
        // while its window is made.
        g_solid = solid;
        g_views3D.clear();
        os::journal::Clear();
        const int32_t mode = MSG_GetCurMode();
        MSG_ChangeMode(MSG_MODE_SHOW);
        OBJ_Object* docwin = NewWindow(page);
        MSG_ChangeMode(mode);
        // It is cleared before the next ASSERT, so that a window that was not made cannot leave
        // later pages turning solid.
        g_solid = false;
        ASSERT_NE(docwin, nullptr);
        EXPECT_EQ(vx::views::View3D(vx::views::Docwin(docwin)), 77u) << "made when the window is";
        std::vector<std::string> progress;
        for (const auto& e : os::journal::Of("progress")) progress.push_back(e.text);
        // With 100 steps in all, one step is one percent: 1 to 5 come before the view is made, 6
        // to 10 after it. The box therefore ends at 10%, not at 100%.
        EXPECT_EQ(progress, solid ? (std::vector<std::string>{"301 show solid.tif", "301 0%", "301 1%", "301 2%", "301 3%", "301 4%",
                                                              "301 5%", "301 6%", "301 7%", "301 8%", "301 9%", "301 10%",
                                                              "301 end"})
                                  : std::vector<std::string>{});
        EXPECT_EQ(SEL_UPDATE_GetStart(), nullptr) << "the window's own box is gone";
    }
    vx::views::ResetServices();
}

TEST_F(ViewWindowTest, HostWindowOfTheClassShowsItsPage) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* page = Open(FaxPage(dir_, "host"));
    ASSERT_NE(page, nullptr);
    // An empty request still returns a list object, which the test has to destroy. The call must
    // come before CreateWindowEx, which needs the class to exist.
    OBJ_Object* none = VIW_NewDocumentWindows(nullptr, 0);  // registers the class
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(OBJ_ListGetCountTrace(none, VX_HERE), 0);
    OBJ_DestroyObjectTrace(none, VX_HERE);
    // The window gives up one reference to the page when it is destroyed. Adding it beforehand
    // leaves the test's own, which is the 1 checked at the end.
    OBJ_AddReferenceTrace(page, VX_HERE);  // the window's
    // The page travels as the creation parameter, and the window has no parent, so it stands
    // outside the frame and its client.
    const VXHANDLE window = win::CreateWindowEx(0, VIW_VIEW_CLASS, "", win::WS_VISIBLE, 10, 10, 640, 480, 0, 0, 0, page);
    ASSERT_NE(window, 0u);
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    OBJ_Object* docwin = COM_GetDocWinObject(&g);
    ASSERT_NE(docwin, nullptr);
    EXPECT_EQ(PageOf(docwin), page);
    ASSERT_EQ(VIW_DisplayComponent(docwin), 0);
    win::PumpMessages();
    win::Rect c{};
    // The size asked for is that of the whole window, so the render is compared at the client size
    // actually obtained.
    win::GetClientRect(window, &c);
    const Pixels shown = WindowPixels(window);
    EXPECT_TRUE(shown == Rendered(docwin, c.right, c.bottom));
    win::DestroyWindow(window);
    EXPECT_EQ(OBJ_GetReferenceTrace(page, VX_HERE), 1);
    // Destroying the window must also have released the objects made for it, not just the page
    // reference.
    EXPECT_EQ(HeldObjects(), baseline_);
}

} // namespace
