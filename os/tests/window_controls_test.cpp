// The list box and list view controls, driven by messages and by injected clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/window.h"

namespace w = os::window;

namespace {

// Parent copies into these three lists what the controls report to it, and SetUp empties them, so
// a test sees only what its own controls sent.
std::vector<w::DrawItemStruct> g_draws;
std::vector<uint32_t> g_commands;
std::vector<w::NmListView> g_notes;

// Records first and then hands each message to DefWindowProc. The structures behind lParam are
// copied by value, because the sender's pointer holds only for the length of the call.
intptr_t Parent(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    // The height of 20 carries the arithmetic of the owner-drawn test: item 2 starts at 2 * 20 =
    // 40, and a click at y 25 falls in item 1 (20 to 39).
    if (m == w::WM_MEASUREITEM) reinterpret_cast<w::MeasureItemStruct*>(lp)->itemHeight = 20;
    if (m == w::WM_DRAWITEM) g_draws.push_back(*reinterpret_cast<const w::DrawItemStruct*>(lp));
    // wParam packs the control id in the low word and the notification code in the high word,
    // which is why the test compares with 1040 | LBN_SELCHANGE << 16.
    if (m == w::WM_COMMAND) g_commands.push_back(uint32_t(wp));
    if (m == w::WM_NOTIFY) g_notes.push_back(*reinterpret_cast<const w::NmListView*>(lp));
    return w::DefWindowProc(h, m, wp, lp);
}

class ControlsTest : public ::testing::Test {
protected:
    // Parent must be registered before the window of that class is created, and the reset comes
    // before both so that it cannot take them away.
    void SetUp() override {
        w::ResetAll();
        g_draws.clear();
        g_commands.clear();
        g_notes.clear();
        w::RegisterClass("Parent", Parent);
        parent = w::CreateWindowEx(0, "Parent", "", w::WS_POPUP | w::WS_VISIBLE, 0, 0, 400, 400, 0, 0, 0, nullptr);
    }
    void TearDown() override { w::ResetAll(); }
    w::HWND parent = 0;
};

TEST_F(ControlsTest, OwnerDrawnListBoxDrawsSelectsAndNotifies) {
    // Without LBS_HASSTRINGS the lParam of LB_ADDSTRING is kept as the item's data. LBS_NOTIFY
    // asks for WM_COMMAND, and LBS_EXTENDEDSEL makes a Shift click select a range.
    uint32_t style = w::WS_CHILD | w::WS_VISIBLE | w::WS_VSCROLL | w::LBS_NOTIFY | w::LBS_OWNERDRAWFIXED |
                     w::LBS_NOINTEGRALHEIGHT | w::LBS_EXTENDEDSEL;
    w::HWND lb = w::CreateWindowEx(0, "ListBox", "", style, 10, 10, 200, 100, parent, 1040, 0, nullptr);
    ASSERT_NE(lb, 0u);
    EXPECT_EQ(w::GetClassName(lb), "LISTBOX");
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETITEMHEIGHT, 0, 0), 20) << "from WM_MEASUREITEM";
    for (intptr_t d : {111, 222, 333}) EXPECT_EQ(w::SendMessage(lb, w::LB_ADDSTRING, 0, d), d / 111 - 1);
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETITEMDATA, 1, 0), 222) << "without strings the data is the item";
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETITEMDATA, 7, 0), w::LB_ERR);

    w::UpdateWindow(lb);
    ASSERT_EQ(g_draws.size(), 3u);
    EXPECT_EQ(g_draws[2].itemId, 2);
    EXPECT_EQ(g_draws[2].itemAction, uint32_t(w::ODA_DRAWENTIRE));
    EXPECT_EQ(g_draws[2].itemData, 333);
    EXPECT_EQ(g_draws[2].rcItem.top, 40);
    EXPECT_EQ(g_draws[2].ctlId, 1040u);
    EXPECT_NE(g_draws[2].dc, 0u);  // the owner gets a context to draw on

    // Clicks on the second item, then Shift with the third: a range, each change drawn.
    g_draws.clear();
    w::Point o;
    w::ClientToScreen(lb, &o);
    w::input::Click(o.x + 5, o.y + 25);
    w::PumpMessages();
    EXPECT_EQ(w::GetFocus(), lb);
    ASSERT_FALSE(g_commands.empty());
    EXPECT_EQ(g_commands.back(), 1040u | (uint32_t(w::LBN_SELCHANGE) << 16));
    // Shift goes down and up before the pump runs, so the list box must see the key as it was at
    // the click. The range runs from the item clicked before, 1, to the one at y 45, which is 45 /
    // 20 = 2.
    w::input::Key(w::VK_SHIFT, true);
    w::input::Click(o.x + 5, o.y + 45);
    w::input::Key(w::VK_SHIFT, false);
    w::PumpMessages();
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETSELCOUNT, 0, 0), 2);
    int32_t sel[4] = {};
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETSELITEMS, 4, reinterpret_cast<intptr_t>(sel)), 2);
    EXPECT_EQ(sel[0], 1);
    EXPECT_EQ(sel[1], 2);
    bool drewSelected = false;
    for (const auto& d : g_draws) drewSelected = drewSelected || (d.itemAction == w::ODA_SELECT && d.itemState & w::ODS_SELECTED);
    EXPECT_TRUE(drewSelected);

    int32_t stops[] = {40, 90};
    EXPECT_EQ(w::SendMessage(lb, w::LB_SETTABSTOPS, 2, reinterpret_cast<intptr_t>(stops)), 1);
    EXPECT_EQ(w::GetListBoxTabStops(lb), (std::vector<int32_t>{40, 90}));
    // The point is packed with y in the high word: y 30 gives item 30 / 20 = 1, and y 90 lies
    // below the end of the items at 60, so the high word of the answer is 1.
    EXPECT_EQ(w::SendMessage(lb, w::LB_ITEMFROMPOINT, 0, (30 << 16)), 1);
    EXPECT_EQ(w::SendMessage(lb, w::LB_ITEMFROMPOINT, 0, (90 << 16)) >> 16, 1) << "below the last item";
}

w::WndProc g_listBoxProc = nullptr;
int g_refreshes = 0;
intptr_t Subclassed(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == w::WM_LBUTTONDOWN) ++g_refreshes;   // refresh first, then the usual handling
    return w::CallWindowProc(g_listBoxProc, h, m, wp, lp);
}

TEST_F(ControlsTest, SubclassedListBoxSeesClicksFirst) {
    w::HWND lb = w::CreateWindowEx(0, "LISTBOX", "", w::WS_CHILD | w::WS_VISIBLE | w::LBS_HASSTRINGS, 0, 0, 100, 100,
                                   parent, 9, 0, nullptr);
    w::SendMessage(lb, w::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("only"));
    g_refreshes = 0;
    // SetWindowLongPtr returns the procedure it replaces, and Subclassed calls through it, so no
    // message may reach the list box before this assignment is done.
    g_listBoxProc = reinterpret_cast<w::WndProc>(
        w::SetWindowLongPtr(lb, w::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&Subclassed)));
    ASSERT_NE(g_listBoxProc, nullptr);
    EXPECT_EQ(w::GetWindowLongPtr(lb, w::GWLP_WNDPROC), reinterpret_cast<intptr_t>(&Subclassed));
    w::Point o;
    w::ClientToScreen(lb, &o);
    w::input::Click(o.x + 3, o.y + 3);
    w::PumpMessages();
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETCURSEL, 0, 0), 0) << "the list box still handled the click";
}

TEST_F(ControlsTest, SortedStringListBoxFindsAndSelects) {
    w::HWND lb = w::CreateWindowEx(0, "LISTBOX", "", w::WS_CHILD | uint32_t(w::LBS_SORT | w::LBS_HASSTRINGS), 0, 0, 100, 100,
                                   parent, 7, 0, nullptr);
    for (const char* s : {"pear", "apple", "fig"}) w::SendMessage(lb, w::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s));
    char buf[16];
    w::SendMessage(lb, w::LB_GETTEXT, 0, reinterpret_cast<intptr_t>(buf));
    EXPECT_STREQ(buf, "apple");
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETTEXTLEN, 2, 0), 4);
    // Starting at -1 searches from the first item. LB_FINDSTRING takes a prefix and ignores case,
    // so F finds fig at 1; the exact search needs the whole string.
    EXPECT_EQ(w::SendMessage(lb, w::LB_FINDSTRING, -1, reinterpret_cast<intptr_t>("F")), 1);
    EXPECT_EQ(w::SendMessage(lb, w::LB_FINDSTRINGEXACT, -1, reinterpret_cast<intptr_t>("fi")), w::LB_ERR);
    EXPECT_EQ(w::SendMessage(lb, w::LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(g_commands.empty()) << "no notifications without LBS_NOTIFY";
    EXPECT_EQ(w::SendMessage(lb, w::LB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(w::SendMessage(lb, w::LB_GETCURSEL, 0, 0), w::LB_ERR);
}

TEST_F(ControlsTest, ListViewIconGridHitsScrollsAndNotifies) {
    w::HWND lv = w::CreateWindowEx(0, "SysListView32", "", w::WS_CHILD | w::WS_VISIBLE | w::LVS_ICON | w::LVS_SINGLESEL,
                                   0, 0, 200, 150, parent, 1000000, 0, nullptr);
    ASSERT_NE(lv, 0u);
    // Cells of 100 by 100 fit twice into the width of 200, so item 3 lands in column 3 % 2 = 1,
    // row 3 / 2 = 1.
    w::SendMessage(lv, w::LVM_SETICONSPACING, 0, 100 | (100 << 16));
    for (int i = 0; i < 5; ++i) {
        w::LvItem it;
        it.mask = w::LVIF_TEXT | w::LVIF_IMAGE | w::LVIF_PARAM;
        it.item = i;
        it.text = std::to_string(i + 1);
        it.image = i;
        it.param = 10 * i;
        EXPECT_EQ(w::SendMessage(lv, w::LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&it)), i);
    }
    EXPECT_EQ(w::SendMessage(lv, w::LVM_GETITEMCOUNT, 0, 0), 5);
    w::Rect r;
    // left carries the kind of rectangle in and the result out, so it has to be set again before
    // each LVM_GETITEMRECT.
    r.left = w::LVIR_BOUNDS;
    w::SendMessage(lv, w::LVM_GETITEMRECT, 3, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100) << "two columns of 100 in 200 pixels";

    w::Point o;
    w::ClientToScreen(lv, &o);
    w::input::Click(o.x + 150, o.y + 20);
    w::PumpMessages();
    EXPECT_EQ(w::SendMessage(lv, w::LVM_GETNEXTITEM, intptr_t(-1), w::LVNI_SELECTED), 1);
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes.back().hdr.code, w::NM_CLICK);
    EXPECT_EQ(g_notes.back().item, 1);
    EXPECT_EQ(g_notes.front().hdr.code, w::LVN_ITEMCHANGED);

    // Item 4 sits in row 2, from 200 to 300 in a control 150 high, so it comes into view only by
    // scrolling; the hit test below uses the scrolled rectangle.
    EXPECT_EQ(w::SendMessage(lv, w::LVM_ENSUREVISIBLE, 4, 0), 1);
    r.left = w::LVIR_BOUNDS;
    w::SendMessage(lv, w::LVM_GETITEMRECT, 4, reinterpret_cast<intptr_t>(&r));
    EXPECT_LE(r.bottom, 150);
    EXPECT_GE(r.top, 0);
    w::LvHitTestInfo hit;
    hit.pt = {r.left + 5, r.top + 5};
    EXPECT_EQ(w::SendMessage(lv, w::LVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)), 4);
    // A scroll far past the start stops there, so item 0 is on top again.
    w::SendMessage(lv, w::LVM_SCROLL, 0, -10000);
    EXPECT_EQ(w::SendMessage(lv, w::LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(w::SendMessage(lv, w::LVM_DELETEALLITEMS, 0, 0), 1);
    EXPECT_EQ(w::SendMessage(lv, w::LVM_GETITEMCOUNT, 0, 0), 0);
}

} // namespace
