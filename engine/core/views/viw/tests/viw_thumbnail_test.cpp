// The thumbnail window over a document window of a three-page G4 file: the picture sizes,
// a click on a picture (a mouse press posted to the list view) showing that page, lazy
// rebuilds and invalidations while the window changes the page itself, an empty list and
// the rectangles stored on closing.
#include "viw_fixture.h"

#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"
#include <map>

namespace viwtest {
namespace {

TEST(ThumbnailSize, StripsAndMosaicFollowTheirFormulas) {
    const struct {
        int32_t mode, a, b, W, H, n, L, mosaic, tw, th;
    } kCases[] = {
        {1, 400, 160, 2000, 1000, 1, 16, 0, 270, 135},    // fits: 1 x 280 + 8 <= 400
        {1, 400, 160, 2000, 1000, 0, 16, 0, 0, 0},        // an empty document: nothing to divide by
        {2, 200, 1000, 1000, 2000, 2, 16, 0, 182, 364},   // fits: 2 x 390 - 1 <= 1000
        {3, 0, 0, 2000, 1000, 5, 16, 100, 100, 50},       // wide pages: the width is the setting
        {3, 0, 0, 1000, 2000, 5, 16, 100, 50, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " n " << c.n);
        int32_t tw = -1, th = -1;
        VIW_CalcThumbnailSize(c.mode, c.a, c.b, c.W, c.H, c.n, c.L, c.mosaic, &tw, &th);
        EXPECT_EQ(tw, c.tw);
        EXPECT_EQ(th, c.th);
    }
    // Too many pages for the strip: a row under the scroll bar shares the width out.
    const int32_t bar = win::GetSystemMetrics(win::SM_CYHSCROLL);
    int32_t tw = 0, th = 0;
    VIW_CalcThumbnailSize(1, 400, 160, 2000, 1000, 3, 16, 0, &tw, &th);
    const int32_t t2 = 160 - 16 - 9 - bar, s2 = t2 * 2;
    if (3 * (s2 + 10) + 8 > 400) {
        EXPECT_EQ(tw, s2);
        EXPECT_EQ(th, t2);
    } else {
        EXPECT_EQ(tw, (400 - 30 - 8) / 3);
    }
}

intptr_t At(int32_t x, int32_t y) { return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

class ThumbnailTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        OBJ_Object* doc = Open(ThreePages(dir_, "three"));
        ASSERT_NE(doc, nullptr);
        docwin_ = NewWindow(doc);
        ASSERT_NE(docwin_, nullptr);
        ClientSize(WindowOf(docwin_), 500, 400);
        win::PumpMessages();
        ASSERT_EQ(VIW_ThumbnailWin(frame_), 1);
        window_ = COM_GetThumbnailWnd();
        ASSERT_NE(window_, VXHANDLE(0));
        ClientSize(window_, 400, 160);
        win::PumpMessages();
        if (vx::views::ThumbnailState().linked != docwin_) VIW_LinkThumbnailToDocwin(docwin_);
        VIW_UpdateThumbnailWin(nullptr);
        win::PumpMessages();
    }
    void TearDown() override {
        if (COM_GetThumbnailWnd()) VIW_ThumbnailWin(frame_);
        ViewWindowTest::TearDown();
    }
    static int32_t PageNumber(OBJ_Object* docwin) { return int32_t(DOC_Get(PageOf(docwin), DOC_GET_PAGE_NUMBER, 0, 0)); }

    OBJ_Object* docwin_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(ThumbnailTest, AClickShowsItsPageAndRebuildsAndBusyChangesAreIgnored) {
    auto s = vx::views::ThumbnailState();
    EXPECT_EQ(s.linked, docwin_);
    EXPECT_FALSE(s.stale);
    ASSERT_EQ(s.images, 3);
    // Pages not loaded keep their placeholders unless the pages are loaded for their pictures.
    const auto* w = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(w, nullptr);
    if (w->thumbnailsPageLoadMode == 2) {
        EXPECT_EQ(s.placeholders, 2) << "only the shown page is loaded";
        win::SendMessage(window_, win::WM_COMMAND, 1449, 0);
    }
    VIW_InvalidateThumbnailWin(nullptr, 0);
    VIW_UpdateThumbnailWin(nullptr);
    s = vx::views::ThumbnailState();
    EXPECT_EQ(s.placeholders, 0) << "every page has its picture";
    ASSERT_EQ(win::SendMessage(s.list, win::LVM_GETITEMCOUNT, 0, 0), 3);
    win::LvItem item;
    item.mask = win::LVIF_TEXT | win::LVIF_IMAGE;
    item.item = 1;
    ASSERT_EQ(win::SendMessage(s.list, win::LVM_GETITEM, 0, VXLPARAM(&item)), 1);
    ASSERT_GE(item.text.size(), 2u);
    EXPECT_EQ(item.text.substr(item.text.size() - 2), " 2") << "the prefix, then the page number";
    EXPECT_EQ(item.image, 1);
    EXPECT_GT(s.width, 0);
    EXPECT_GT(s.height, 0);

    // A press on the second picture shows page 2 in the document window.
    win::Rect r{};
    r.left = win::LVIR_ICON;
    ASSERT_EQ(win::SendMessage(s.list, win::LVM_GETITEMRECT, 1, VXLPARAM(&r)), 1);
    ASSERT_EQ(PageNumber(docwin_), 1);
    win::PostMessage(s.list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, At((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    win::PumpMessages();
    EXPECT_EQ(PageNumber(docwin_), 2);
    // The current page's picture is framed: after a repaint the frame's left edge lies on
    // the second picture, not on the first.
    {
        CFG_SystemSettings sys = *system_;
        sys.highlightBoxColour = 0x0000FF;
        CFG_SetDefaults(CFG_SYSTEM, &sys, 0);
    }
    win::InvalidateRect(s.list, nullptr, false);
    win::PumpMessages();
    win::Rect first{};
    first.left = win::LVIR_ICON;
    ASSERT_EQ(win::SendMessage(s.list, win::LVM_GETITEMRECT, 0, VXLPARAM(&first)), 1);
    const Pixels list = WindowPixels(s.list);
    const int32_t midY = (r.top + r.bottom) / 2;
    ASSERT_LT(r.left + 5, list.w);
    EXPECT_EQ(list.At(r.left + 5, midY), 2) << "framed in the highlight colour: the second";
    EXPECT_EQ(list.At(first.left + 5, midY), list.At(first.left + 20, midY)) << "unframed: the first";
    win::Rect c{};
    win::GetClientRect(WindowOf(docwin_), &c);
    win::InvalidateRect(WindowOf(docwin_), nullptr, false);
    win::PumpMessages();
    EXPECT_TRUE(WindowPixels(WindowOf(docwin_)) == Rendered(docwin_, c.right, c.bottom));
    s = vx::views::ThumbnailState();
    EXPECT_EQ(s.images, 3) << "rebuilt";

    // While the window changes the page itself, invalidations leave it current.
    vx::views::SetThumbnailBusy(true);
    VIW_InvalidateThumbnailWin(nullptr, 0);
    EXPECT_FALSE(vx::views::ThumbnailState().stale);
    vx::views::SetThumbnailBusy(false);
    VIW_InvalidateThumbnailWin(PageOf(docwin_), 0);
    EXPECT_TRUE(vx::views::ThumbnailState().stale) << "the page is shown in the linked window";
    VIW_UpdateThumbnailWin(nullptr);
    EXPECT_FALSE(vx::views::ThumbnailState().stale);

    // The right button tracks the popup menu; the wheel scrolls the list.
    const size_t popups = os::journal::Of("popup").size();
    win::PostMessage(window_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, At(10, 10));
    win::PumpMessages();
    EXPECT_EQ(os::journal::Of("popup").size(), popups + 1);
    win::SendMessage(window_, win::WM_MOUSEWHEEL, uintptr_t(uint16_t(-120)) << 16, 0);
    win::MinMaxInfo mm{};
    win::SendMessage(window_, win::WM_GETMINMAXINFO, 0, VXLPARAM(&mm));
    EXPECT_GT(mm.minTrackSize.x, win::GetSystemMetrics(win::SM_CXVSCROLL));

    // Without a document window the list is empty.
    OBJ_Object* thumb = reinterpret_cast<OBJ_Object*>(win::GetWindowLongPtr(window_, win::GWLP_USERDATA));
    ASSERT_EQ(viw_LinkThumbnailWin(thumb, nullptr), 0);
    VIW_UpdateThumbnailWin(nullptr);
    EXPECT_EQ(win::SendMessage(s.list, win::LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(vx::views::ThumbnailState().images, 0);
}

TEST_F(ThumbnailTest, FontResetFocusKeysAndTheHostsOwnWindow) {
    // A font reset gives the list a new font and its labels back.
    auto s = vx::views::ThumbnailState();
    ASSERT_NE(s.font, VXHANDLE(0));
    win::SendMessage(s.list, win::LVM_DELETEALLITEMS, 0, 0);
    win::SendMessage(window_, VIW_PRIVATE_MESSAGE, VIW_CODE_CAPTION, 0);
    EXPECT_EQ(win::SendMessage(s.list, win::LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_NE(vx::views::ThumbnailState().font, VXHANDLE(0));

    // Minimised, the layout stays: the pictures keep their size.
    const int32_t w = vx::views::ThumbnailState().width;
    win::SendMessage(window_, win::WM_SIZE, 1 /* SIZE_MINIMIZED */, 0);
    EXPECT_EQ(vx::views::ThumbnailState().width, w);

    COM_SetDialogId(0);
    win::SendMessage(window_, win::WM_SETFOCUS, 0, 0);
    EXPECT_EQ(COM_GetDialogId(), 472);
    if (const char* name = CFG_GetWindowName(6)) {
        win::SetWindowText(window_, "stale");
        win::InvalidateRect(window_, nullptr, false);
        win::PumpMessages();
        EXPECT_EQ(win::GetWindowText(window_), name) << "a paint sets the title";
    }

    // Keys go to the frame window through its queue.
    win::ClearQueue();
    win::SendMessage(window_, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    win::Message m;
    ASSERT_TRUE(win::PeekMessage(&m, 0, win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_REMOVE));
    EXPECT_EQ(m.window, frame_);
    EXPECT_EQ(m.wParam, uintptr_t(win::VK_ESCAPE));

    // The host's window replaces the open one, has no owner and serves as the frame window.
    VXHANDLE host = 0;
    ASSERT_EQ(VIW_ThumbnailWinAcx(&host), 1);
    ASSERT_NE(host, VXHANDLE(0));
    EXPECT_FALSE(win::IsWindow(window_));
    EXPECT_EQ(COM_GetThumbnailWnd(), host);
    EXPECT_EQ(COM_GetFrameWnd(), host);
    EXPECT_EQ(win::GetOwner(host), VXHANDLE(0));
    win::PumpMessages();
    EXPECT_EQ(vx::views::ThumbnailState().linked, COM_GetActiveDocwin());
    win::ClearQueue();
    win::SendMessage(host, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    EXPECT_FALSE(win::PeekMessage(&m, 0, win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_REMOVE)) << "not to itself";
    win::DestroyWindow(host);
    EXPECT_EQ(COM_GetThumbnailWnd(), VXHANDLE(0));
    EXPECT_EQ(COM_GetFrameWnd(), VXHANDLE(0));
    COM_SetFrameWnd(frame_);
}

TEST_F(ThumbnailTest, TurningTheStripKeepsItOnTheFullScreen) {
    if (vx::views::ThumbnailState().mode != 1) win::SendMessage(window_, win::WM_COMMAND, 1446, 0);
    win::PumpMessages();
    ASSERT_EQ(vx::views::ThumbnailState().mode, 1);
    const int32_t fw = 2 * win::GetSystemMetrics(win::SM_CXFRAME);
    const int32_t fh = win::GetSystemMetrics(win::SM_CYCAPTION) + 2 * win::GetSystemMetrics(win::SM_CYFRAME);
    const int32_t cx = win::GetSystemMetrics(win::SM_CXFULLSCREEN), cy = win::GetSystemMetrics(win::SM_CYFULLSCREEN);
    auto placeAndTurn = [&](int32_t x, int32_t y, uintptr_t command) {
        win::SetWindowPos(window_, 0, x, y, 0, 0, win::SWP_NOZORDER | win::SWP_NOSIZE);
        win::SendMessage(window_, win::WM_COMMAND, command, 0);
        win::PumpMessages();
        win::Rect r{};
        win::GetWindowRect(window_, &r);
        return r;
    };
    // Near the bottom a column moves up to end at the full-screen height; its left stays.
    win::Rect r = placeAndTurn(100, cy - 100, 1447);
    EXPECT_EQ(vx::views::ThumbnailState().mode, 2);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 400 + fh);
    EXPECT_EQ(r.top, cy - 400 - fh);
    // Near the right a row moves left to end at the full-screen width; its top stays.
    r = placeAndTurn(cx - 100, 50, 1446);
    EXPECT_EQ(vx::views::ThumbnailState().mode, 1);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 400 + fw);
    EXPECT_EQ(r.left, cx - 400 - fw);
    // Where it fits it stays put.
    r = placeAndTurn(20, 30, 1447);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.bottom - r.top, 400 + fh);
    // On a screen lower than the column, it goes to the top, no taller than the screen.
    placeAndTurn(20, 30, 1446);
    const win::Rect screen = win::GetScreenRect();
    win::SetScreenRect(win::Rect{0, 0, 1600, 300});
    const int32_t low = win::GetSystemMetrics(win::SM_CYFULLSCREEN);
    r = placeAndTurn(20, 30, 1447);
    win::SetScreenRect(screen);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom - r.top, low);
}

// The list's pixels that are not its own black, as (x, y) and colour.
std::map<std::pair<int32_t, int32_t>, uint32_t> Marks(VXHANDLE list) {
    bmp::HDC dc = bmp::GetDC(list);
    std::vector<uint8_t> rows;
    int32_t w = 0, h = 0;
    uint32_t bits = 0;
    std::map<std::pair<int32_t, int32_t>, uint32_t> out;
    if (os::gdi::GetSurfaceBits(dc, &rows, &w, &h, &bits) && bits == 32)
        for (int32_t i = 0; i < w * h; i++) {
            uint32_t v = 0;
            memcpy(&v, rows.data() + size_t(i) * 4, 4);
            // The frame's pen is a colour (over the ground, or inverted over ink); what the
            // list paints itself is grey but for the selection's highlight.
            const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            if (!(r == g && g == b) && (v & 0xFFFFFF) != 0x000080) out[{i % w, i / w}] = v & 0xFFFFFF;
        }
    bmp::ReleaseDC(list, dc);
    return out;
}

// The frame is taken off before the list scrolls and drawn again at the current picture's
// new place, once however often the list paints; the frame's marks are its pen's colour
// (or that colour's inverse), which nothing the list paints itself has.
TEST_F(ThumbnailTest, TheFrameIsErasedBeforeAScrollAndDrawnOnceAfter) {
    win::SendMessage(window_, win::WM_COMMAND, 1447, 0);
    ClientSize(window_, 160, 150);
    win::PumpMessages();
    const auto s = vx::views::ThumbnailState();
    ASSERT_EQ(s.mode, 2);
    ASSERT_GT(s.images, 0);
    ASSERT_EQ(PageNumber(docwin_), 1);
    auto icon = [&] {
        win::Rect r{};
        r.left = win::LVIR_ICON;
        EXPECT_EQ(win::SendMessage(s.list, win::LVM_GETITEMRECT, 0, VXLPARAM(&r)), 1);
        return r;
    };
    // The frame's left edge, 3 pixels wide about the line 5 pixels into the picture less the
    // pen's inner half, and nothing left of it.
    auto framedAt = [](const std::map<std::pair<int32_t, int32_t>, uint32_t>& marks, const win::Rect& r) {
        const int32_t x = r.left + 4, y = std::max(r.top, 0) + 5;
        bool outside = false;
        for (const auto& [at, colour] : marks) outside |= at.first < x - 1;
        return marks.count({x - 1, y}) && marks.count({x, y}) && marks.count({x + 1, y}) && !outside;
    };
    for (int paints = 0; paints < 2; paints++) {
        win::InvalidateRect(s.list, nullptr, false);
        win::PumpMessages();
    }
    const win::Rect before = icon();
    auto marks = Marks(s.list);
    EXPECT_TRUE(framedAt(marks, before)) << "framed once after two paints";

    // Sent, not yet painted: the frame is already gone.
    ASSERT_EQ(win::SendMessage(s.list, win::LVM_SCROLL, 0, 20), 1);
    EXPECT_TRUE(Marks(s.list).empty()) << "erased before the scroll";
    win::PumpMessages();
    const win::Rect after = icon();
    ASSERT_EQ(after.top, before.top - 20) << "the list scrolled";
    marks = Marks(s.list);
    EXPECT_TRUE(framedAt(marks, after));
    EXPECT_FALSE(marks.count({before.left + 4, before.bottom - 1})) << "no frame left at the old bottom";
}

TEST_F(ThumbnailTest, ClosingInMosaicModeStoresTheTileAndTheDerivedStripRectangles) {
    win::SendMessage(window_, win::WM_COMMAND, 1448, 0);
    win::PumpMessages();
    ASSERT_EQ(vx::views::ThumbnailState().mode, 3);
    win::Rect r{};
    win::GetWindowRect(window_, &r);
    ASSERT_EQ(VIW_ThumbnailWin(frame_), 1);
    EXPECT_EQ(COM_GetThumbnailWnd(), VXHANDLE(0));
    const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->thumbnailsDisplayMode, 3);
    EXPECT_EQ(s->thumbnailsTileModeRect[0], r.left);
    EXPECT_EQ(s->thumbnailsTileModeRect[1], r.right);
    EXPECT_EQ(s->thumbnailsTileModeRect[2], r.top);
    EXPECT_EQ(s->thumbnailsTileModeRect[3], r.bottom);
    // The strip rectangle: the same corner, the strip client of 400 x 160 and the frame.
    const int32_t fw = 2 * win::GetSystemMetrics(win::SM_CXFRAME);
    const int32_t fh = win::GetSystemMetrics(win::SM_CYCAPTION) + 2 * win::GetSystemMetrics(win::SM_CYFRAME);
    EXPECT_EQ(s->thumbnailsRect[0], r.left);
    EXPECT_EQ(s->thumbnailsRect[1], r.left + 400 + fw - 1);
    EXPECT_EQ(s->thumbnailsRect[2], r.top);
    EXPECT_EQ(s->thumbnailsRect[3], r.top + 160 + fh - 1);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

// Broken TIFF pages: the thumbnail window over each one that opens lists a picture or a
// placeholder per page, and closes cleanly.
TEST_F(ViewWindowTest, ThumbnailsOfBrokenTiffsShowPicturesOrPlaceholders) {
    const std::vector<std::string> files = BrokenTiffs(folders_.dir() + "/checkit");
    if (files.empty()) GTEST_SKIP() << "checkit-tiff's files are not available";
    const auto* w = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(w, nullptr);
    CFG_InitialWindowSettings copy = *w;
    copy.thumbnailsPageLoadMode = 1;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    int listed = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        OBJ_Object* root = Open(f);
        if (!root) continue;
        OBJ_Object* docwin = NewWindow(root);
        win::PumpMessages();
        if (docwin) {
            ASSERT_EQ(VIW_ThumbnailWin(frame_), 1);
            VIW_LinkThumbnailToDocwin(docwin);
            VIW_UpdateThumbnailWin(nullptr);
            win::PumpMessages();
            const auto s = vx::views::ThumbnailState();
            EXPECT_EQ(win::SendMessage(s.list, win::LVM_GETITEMCOUNT, 0, 0), s.images);
            EXPECT_LE(s.placeholders, s.images);
            listed += s.images > 0;
            ASSERT_EQ(VIW_ThumbnailWin(frame_), 1);
            win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(docwin), 0);
            win::PumpMessages();
        }
        held_.erase(std::remove(held_.begin(), held_.end(), root), held_.end());
        OBJ_DestroyObjectTrace(root, VX_HERE);
    }
    EXPECT_GT(listed, 0);
}

} // namespace
} // namespace viwtest
