// The list controls paint what they hold, and a child's frame shows around it: a list box
// and a report list view painted into a bitmap (the dialog's picture) and onto the live
// surfaces the presenter shows have their items' ink, their selection, a border or edge,
// a scroll bar while the items overflow, and no black fill.
#include "dialog_support.h"

#include <functional>

#include "os/gdi.h"
#include "os/icon.h"

using namespace os::dialog;
using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

constexpr uint32_t kList = 200, kView = 201;
constexpr os::gdi::COLORREF kWhite = os::gdi::RGB(255, 255, 255), kBlack = os::gdi::RGB(0, 0, 0);

intptr_t FillProc(HWND dlg, uint32_t m, uintptr_t, intptr_t) {
    if (m != WM_INITDIALOG) return 0;
    for (int i = 0; i < 20; ++i) {
        // Rows that differ in length, so a scroll shows other ink.
        const std::string name = std::string(size_t(1 + i % 9), char('a' + i)) + ".tif";
        SendDlgItemMessage(dlg, kList, LB_ADDSTRING, 0, intptr_t(name.c_str()));
    }
    SendDlgItemMessage(dlg, kList, LB_SETCURSEL, 1, 0);
    HWND view = GetDlgItem(dlg, kView);
    LvColumn col;
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 90;
    col.text = "Layer";
    SendMessage(view, LVM_INSERTCOLUMN, 0, intptr_t(&col));
    col.text = "State";
    SendMessage(view, LVM_INSERTCOLUMN, 1, intptr_t(&col));
    for (const char* row : {"Raster", "Markup"}) {
        LvItem it;
        it.mask = LVIF_TEXT;
        it.item = int32_t(SendMessage(view, LVM_GETITEMCOUNT, 0, 0));
        it.text = row;
        SendMessage(view, LVM_INSERTITEM, 0, intptr_t(&it));
    }
    return 1;
}

Template ListsTemplate() {
    Template t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    t.cx = 260;
    t.cy = 120;
    t.items = {
        dlgtest::Control(kListBox, kList, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7, 7, 110, 80),
        dlgtest::Control("SysListView32", kView, LVS_REPORT | LVS_SHOWSELALWAYS, 130, 7, 120, 80),
    };
    t.items[1].exStyle = WS_EX_CLIENTEDGE;
    return t;
}

// 32-bit pixels of a window's picture.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> px;
    os::gdi::COLORREF At(int32_t x, int32_t y) const {
        const uint32_t v = px[size_t(y) * size_t(width) + size_t(x)];
        return os::gdi::RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // How many pixels of a rectangle have the colour.
    int Count(const Rect& r, os::gdi::COLORREF c) const {
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) n += At(x, y) == c;
        return n;
    }
};

// What a painting does to a fresh 32-bit bitmap of the size.
Picture PictureOf(int32_t width, int32_t height, const std::function<void(os::gdi::HDC)>& paint) {
    Picture p;
    p.width = width;
    p.height = height;
    os::gdi::HDC screen = os::gdi::GetDC(0);
    os::gdi::HDC mem = os::gdi::CreateCompatibleDC(screen);
    os::gdi::BitmapInfoHeader hdr;
    hdr.width = p.width;
    hdr.height = -p.height;
    hdr.bitCount = 32;
    os::gdi::HBITMAP bmp = os::bitmap::CreateDIBitmap(screen, &hdr, 0, nullptr, nullptr, 0);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, bmp);
    paint(mem);
    os::gdi::SelectObject(mem, old);
    p.px.resize(size_t(p.width) * size_t(p.height));
    EXPECT_EQ(os::bitmap::GetDIBits(mem, bmp, 0, uint32_t(p.height), p.px.data(), &hdr, nullptr, 0), p.height);
    os::gdi::DeleteObject(bmp);
    os::gdi::DeleteDC(mem);
    os::gdi::ReleaseDC(0, screen);
    return p;
}

Picture Printed(HWND dlg) {
    Rect c;
    GetClientRect(dlg, &c);
    return PictureOf(c.right, c.bottom, [&](os::gdi::HDC dc) { EXPECT_TRUE(PrintDialog(dlg, dc)); });
}

// A window's live surface as the presenter reads it, with its shown children over it.
Picture Live(HWND dlg) {
    Picture p;
    os::gdi::SurfaceView v;
    EXPECT_TRUE(os::gdi::GetWindowSurface(dlg, &v));
    EXPECT_EQ(v.bits, 32u);
    p.width = v.width;
    p.height = v.height;
    p.px.resize(size_t(p.width) * size_t(p.height));
    auto copy = [&](const os::gdi::SurfaceView& s, int32_t ox, int32_t oy) {
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                if (ox + x >= 0 && ox + x < p.width && oy + y >= 0 && oy + y < p.height)
                    p.px[size_t(oy + y) * size_t(p.width) + size_t(ox + x)] =
                        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s.pixels) + size_t(y) * s.rowBytes)[x];
    };
    copy(v, 0, 0);
    Point base{0, 0};
    ClientToScreen(dlg, &base);
    for (HWND c = GetFirstChild(dlg); c; c = GetNextSibling(c)) {
        os::gdi::SurfaceView cv;
        if (!IsWindowVisible(c) || !os::gdi::GetWindowSurface(c, &cv)) continue;
        Point at{0, 0};
        ClientToScreen(c, &at);
        copy(cv, at.x - base.x, at.y - base.y);
    }
    return p;
}

// A control's window and client rectangles in its dialog's client coordinates.
void Places(HWND dlg, HWND c, Rect* window, Rect* client) {
    Point base{0, 0};
    ClientToScreen(dlg, &base);
    Rect wr;
    GetWindowRect(c, &wr);
    *window = Rect{wr.left - base.x, wr.top - base.y, wr.right - base.x, wr.bottom - base.y};
    Point at{0, 0};
    ClientToScreen(c, &at);
    Rect cr;
    GetClientRect(c, &cr);
    *client = Rect{at.x - base.x, at.y - base.y, at.x - base.x + cr.right, at.y - base.y + cr.bottom};
}

void ExpectListsPainted(HWND dlg, const Picture& p, const char* how) {
    SCOPED_TRACE(how);
    Rect lw, lc, vw, vc;
    Places(dlg, GetDlgItem(dlg, kList), &lw, &lc);
    Places(dlg, GetDlgItem(dlg, kView), &vw, &vc);
    // The list box: a black border all round, a white ground with dark ink in its first
    // row, the second (selected) row in the highlight, and a scroll bar at its right.
    for (int32_t y = lw.top; y < lw.bottom; ++y) {
        EXPECT_EQ(p.At(lw.left, y), kBlack) << "border at left, y " << y;
        EXPECT_EQ(p.At(lw.right - 1, y), kBlack) << "border at right, y " << y;
    }
    const int32_t row = int32_t(SendDlgItemMessage(dlg, kList, LB_GETITEMHEIGHT, 0, 0));
    const Rect first{lc.left, lc.top, lc.right, lc.top + row};
    const int area = (first.right - first.left) * row;
    const int white = p.Count(first, kWhite), dark = p.Count(first, kBlack);
    EXPECT_GT(white, area / 2) << "the first row's ground is not the window's colour";
    EXPECT_GT(dark, 10) << "no ink in the first row";
    const Rect second{lc.left, lc.top + row, lc.right, lc.top + 2 * row};
    EXPECT_GT(p.Count(second, GetSysColor(COLOR_HIGHLIGHT)), area / 3) << "the selected row is not highlighted";
    EXPECT_GT(p.Count(second, GetSysColor(COLOR_HIGHLIGHTTEXT)), 10) << "no ink in the selected row";
    const Rect bar{lc.right, lc.top, lw.right - 1, lc.bottom};
    ASSERT_GT(bar.right - bar.left, 8) << "no scroll bar while 20 items overflow";
    EXPECT_GT(p.Count(bar, GetSysColor(COLOR_BTNFACE)), 0);
    EXPECT_GT(p.Count(bar, os::gdi::RGB(224, 224, 224)), 0) << "no track in the bar";
    // Nothing of the client area is a black fill.
    EXPECT_LT(p.Count(lc, kBlack), (lc.right - lc.left) * (lc.bottom - lc.top) / 4);

    // The report view: a sunken edge, a heading row in the face colour, the rows' ink below.
    EXPECT_EQ(p.At(vw.left, vw.top + 10), GetSysColor(COLOR_BTNSHADOW)) << "no sunken edge";
    EXPECT_EQ(p.At(vw.right - 1, vw.top + 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    const Rect heading{vc.left + 2, vc.top + 2, vc.left + 80, vc.top + kListHeaderHeight - 2};
    EXPECT_GT(p.Count(heading, GetSysColor(COLOR_BTNFACE)), 40) << "no heading row";
    EXPECT_GT(p.Count(heading, kBlack), 5) << "no heading text";
    const Rect rows{vc.left, vc.top + kListHeaderHeight, vc.left + 90, vc.top + kListHeaderHeight + 2 * kListRowHeight};
    EXPECT_GT(p.Count(rows, kBlack), 10) << "no row text";
    EXPECT_GT(p.Count(rows, kWhite), (rows.right - rows.left) * (rows.bottom - rows.top) / 2);
}

TEST_F(DialogFixture, ListControlsPaintTheirItemsBordersAndBars) {
    std::vector<uint8_t> b = BuildTemplate(ListsTemplate());
    HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, FillProc, 0, "LISTS");
    ASSERT_NE(dlg, 0u);
    ShowWindow(dlg, SW_SHOWNORMAL);
    PumpMessages();
    ExpectListsPainted(dlg, Printed(dlg), "printed");
    ExpectListsPainted(dlg, Live(dlg), "on the live surfaces");

    // Scrolled by its bar, the list shows later items in its first row: other ink.
    HWND list = GetDlgItem(dlg, kList);
    const Picture before = Printed(dlg);
    SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    ScrollInfo si;
    si.mask = SIF_POS;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    EXPECT_EQ(si.pos, SendMessage(list, LB_GETTOPINDEX, 0, 0));
    const Picture after = Printed(dlg);
    Rect lw, lc;
    Places(dlg, list, &lw, &lc);
    int differ = 0;
    for (int32_t y = lc.top; y < lc.top + 16; ++y)
        for (int32_t x = lc.left; x < lc.right; ++x) differ += before.At(x, y) != after.At(x, y);
    EXPECT_GT(differ, 10) << "the first row shows the same after a page down";
    DestroyWindow(dlg);
}

} // namespace

namespace {

// A push button given an icon (BM_SETIMAGE) draws it in its middle when it has no text, as
// the print sheet's font buttons do; BM_GETIMAGE gives it back.
TEST_F(DialogFixture, APushButtonDrawsTheIconItIsGiven) {
    Template t = ListsTemplate();
    t.items = {dlgtest::Control(kButton, 300, WS_TABSTOP | BS_PUSHBUTTON, 7, 7, 30, 30)};
    std::vector<uint8_t> b = BuildTemplate(t);
    HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, FillProc, 0, "ICONBUTTON");
    ASSERT_NE(dlg, 0u);
    os::icon::Image red;
    red.width = red.height = 16;
    red.bitCount = 32;
    red.colour.assign(16 * 16, 0xFF0000u);
    red.mask.assign(16 * 16, 0);
    const os::Handle icon = os::icon::CreateIconFromImage(red);
    ASSERT_NE(icon, 0u);
    HWND button = GetDlgItem(dlg, 300);
    ShowWindow(dlg, SW_SHOWNORMAL);
    PumpMessages();
    Rect bw, bc;
    Places(dlg, button, &bw, &bc);
    const os::gdi::COLORREF kRed = os::gdi::RGB(255, 0, 0);
    EXPECT_EQ(Printed(dlg).Count(bc, kRed), 0);
    EXPECT_EQ(SendMessage(button, BM_SETIMAGE, IMAGE_ICON, intptr_t(icon)), 0);
    EXPECT_EQ(os::Handle(SendMessage(button, BM_GETIMAGE, IMAGE_ICON, 0)), icon);
    PumpMessages();
    const Picture shown = Printed(dlg);
    EXPECT_EQ(shown.Count(bc, kRed), 16 * 16);
    const int32_t cx = (bc.left + bc.right) / 2, cy = (bc.top + bc.bottom) / 2;
    EXPECT_EQ(shown.At(cx, cy), kRed) << "the icon is not in the middle";
    DestroyWindow(dlg);
    os::icon::DestroyIcon(icon);
}

} // namespace

namespace {

// The dropped list of a combo box near the screen's bottom goes above its box, whole on the
// screen; with more items than rows it has a scroll bar whose lower arrow moves a row.
TEST_F(DialogFixture, ADroppedListKeepsOnTheScreenAndScrollsByItsBar) {
    const Rect screen = GetScreenRect();
    HWND frame = CreateWindowEx(0, kStatic, "", WS_POPUP | WS_VISIBLE, 0, screen.bottom - 60, 300, 60, 0, 0, 0, nullptr);
    ASSERT_NE(frame, 0u);
    HWND combo = CreateWindowEx(0, kComboBox, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 10, 20, 200,
                                120, frame, 5, 0, nullptr);
    ASSERT_NE(combo, 0u);
    for (int i = 0; i < 30; ++i) SendMessage(combo, CB_ADDSTRING, 0, intptr_t(("type " + std::to_string(i)).c_str()));
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    HWND list = 0;
    for (HWND h : TopLevelWindows())
        if (IsWindowVisible(h) && GetOwner(h) == combo) list = h;
    ASSERT_NE(list, 0u);
    Rect box, dropped;
    GetWindowRect(combo, &box);
    GetWindowRect(list, &dropped);
    EXPECT_LE(dropped.bottom, box.top) << "the list runs off the screen's bottom";
    EXPECT_GE(dropped.top, screen.top);
    EXPECT_EQ(dropped.left, box.left);

    // Its picture: the bar's track at the right.
    Rect c;
    GetClientRect(list, &c);
    auto picture = [&] {
        return PictureOf(c.right, c.bottom, [&](os::gdi::HDC dc) { SendMessage(list, WM_PRINTCLIENT, uintptr_t(dc), 0); })
            .px;
    };
    const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
    const std::vector<uint32_t> before = picture();
    int track = 0;
    for (int32_t y = bar + 2; y < c.bottom - bar - 2; ++y)
        track += (before[size_t(y) * size_t(c.right) + size_t(c.right - bar / 2 - 1)] & 0xFFFFFF) == 0xE0E0E0;
    EXPECT_GT(track, 0) << "no scroll bar in an overflowing list";

    // A press on the lower arrow shows other rows and chooses nothing.
    const int32_t ax = c.right - bar / 2 - 1, ay = c.bottom - bar / 2 - 1;
    const intptr_t lp = intptr_t((ax & 0xFFFF) | ((ay & 0xFFFF) << 16));
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    SendMessage(list, WM_LBUTTONUP, 0, lp);
    EXPECT_TRUE(IsWindow(list) && IsWindowVisible(list)) << "a press on the bar closed the list";
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "a press on the bar chose an item";
    const std::vector<uint32_t> after = picture();
    int differ = 0;
    for (int32_t y = 1; y < 16; ++y)
        for (int32_t x = 1; x < c.right - bar - 2; ++x)
            differ += before[size_t(y) * size_t(c.right) + size_t(x)] != after[size_t(y) * size_t(c.right) + size_t(x)];
    EXPECT_GT(differ, 5) << "the first row shows the same after the arrow";
    SendMessage(combo, CB_SHOWDROPDOWN, 0, 0);
    DestroyWindow(frame);
}

} // namespace
