#include "dialog_support.h"

#include <cstring>

using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

struct Heard {
    std::vector<std::pair<int, int>> commands;   // id, code
    std::vector<std::pair<uint32_t, uint32_t>> scrolls;   // message, code | pos << 16
    int32_t refuseDelta = 0;
    std::vector<int32_t> deltas;
    std::vector<int32_t> measured;   // item ids asked
    std::vector<intptr_t> drawnData;
    uint32_t measureHeight = 0;
} g_heard;

intptr_t ParentProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case WM_COMMAND: g_heard.commands.emplace_back(int(wp & 0xFFFF), int((wp >> 16) & 0xFFFF)); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: g_heard.scrolls.emplace_back(m, uint32_t(wp)); return 0;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NmUpDown*>(lp);
        if (nm->hdr.code == UDN_DELTAPOS) {
            g_heard.deltas.push_back(nm->delta);
            return g_heard.refuseDelta;
        }
        return 0;
    }
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MeasureItemStruct*>(lp);
        g_heard.measured.push_back(mi->itemId);
        if (g_heard.measureHeight) mi->itemHeight = g_heard.measureHeight;
        return 1;
    }
    case WM_DRAWITEM: g_heard.drawnData.push_back(reinterpret_cast<DrawItemStruct*>(lp)->itemData); return 1;
    default: return DefWindowProc(h, m, wp, lp);
    }
}

struct Controls : DialogFixture {
    HWND parent = 0;
    void SetUp() override {
        DialogFixture::SetUp();
        g_heard = Heard{};
        RegisterClass("CtlParent", ParentProc);
        parent = CreateWindowEx(0, "CtlParent", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent);
        DialogFixture::TearDown();
    }
    HWND Make(const char* cls, uint32_t style, int32_t id = 10, int32_t w = 120, int32_t h = 24,
              const std::string& text = {}) {
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent, uintptr_t(id), 0,
                              nullptr);
    }
    void Chars(HWND target, const std::string& s) {
        for (unsigned char c : s) SendMessage(target, WM_CHAR, c, 1);
    }
};

std::string Text(HWND h) {
    char buf[256];
    SendMessage(h, WM_GETTEXT, sizeof buf, intptr_t(buf));
    return buf;
}

} // namespace

TEST_F(Controls, EditTypesWithinItsLimitAndNotifies) {
    HWND e = Make(kEdit, ES_AUTOHSCROLL);
    SendMessage(e, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(SendMessage(e, EM_GETLIMITTEXT, 0, 0), 5);
    Chars(e, "abc");
    EXPECT_EQ(Text(e), "abc");
    EXPECT_EQ(g_heard.commands.size(), 6u);   // EN_UPDATE, EN_CHANGE per character
    EXPECT_EQ(g_heard.commands[0], std::make_pair(10, int(EN_UPDATE)));
    EXPECT_EQ(g_heard.commands[1], std::make_pair(10, int(EN_CHANGE)));
    g_heard.commands.clear();
    Chars(e, "defg");
    EXPECT_EQ(Text(e), "abcde");
    EXPECT_EQ(g_heard.commands.back(), std::make_pair(10, int(EN_MAXTEXT)));
    // Selection, replacement, backspace and undo.
    SendMessage(e, EM_SETSEL, 1, 3);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(SendMessage(e, EM_GETSEL, uintptr_t(&a), intptr_t(&b)), intptr_t(1 | 3 << 16));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 3u);
    SendMessage(e, EM_REPLACESEL, 1, intptr_t("XY"));
    EXPECT_EQ(Text(e), "aXYde");
    EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), 1);
    SendMessage(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "abcde");
    SendMessage(e, EM_SETSEL, 0, -1);
    SendMessage(e, WM_CHAR, 8, 1);
    EXPECT_EQ(Text(e), "");
    // Margins by flag, and a text out bounded by the caller's count.
    SendMessage(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 3 | 4 << 16);
    EXPECT_EQ(SendMessage(e, EM_GETMARGINS, 0, 0), intptr_t(3 | 4 << 16));
    SendMessage(e, EM_SETMARGINS, EC_RIGHTMARGIN, 0);
    EXPECT_EQ(SendMessage(e, EM_GETMARGINS, 0, 0), 3);
    SendMessage(e, WM_SETTEXT, 0, intptr_t("12345"));
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(SendMessage(e, WM_GETTEXT, 3, intptr_t(small)), 2);
    EXPECT_STREQ(small, "12");
    EXPECT_EQ(SendMessage(e, WM_GETTEXT, 0, intptr_t(small)), 0);
    // Read-only refuses typing; a number-only edit refuses letters.
    SendMessage(e, EM_SETREADONLY, 1, 0);
    Chars(e, "z");
    EXPECT_EQ(Text(e), "12345");
    HWND n = Make(kEdit, ES_NUMBER, 11);
    Chars(n, "4a2");
    EXPECT_EQ(Text(n), "42");
}

TEST_F(Controls, MultiLineEditCountsItsLines) {
    HWND e = Make(kEdit, ES_MULTILINE | ES_WANTRETURN, 10, 200, 80);
    g_heard.commands.clear();
    SendMessage(e, WM_SETTEXT, 0, intptr_t("first\r\nsecond line\r\nx"));
    EXPECT_TRUE(g_heard.commands.empty());   // a multi-line edit does not tell of WM_SETTEXT
    EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 1, 0), 7);
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 5, 0), -1);
    EXPECT_EQ(SendMessage(e, EM_LINELENGTH, 7, 0), 11);
    char line[8];
    uint16_t size = sizeof line;
    std::memcpy(line, &size, 2);
    EXPECT_EQ(SendMessage(e, EM_GETLINE, 1, intptr_t(line)), 8);   // cut to the buffer, not terminated
    EXPECT_EQ(std::string(line, 8), "second l");
    SendMessage(e, EM_SETSEL, 0, 0);
    SendMessage(e, WM_CHAR, '\r', 1);
    EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 4);
}

TEST_F(Controls, ButtonsCheckAndClick) {
    HWND check = Make(kButton, BS_AUTOCHECKBOX, 20);
    HWND three = Make(kButton, BS_AUTO3STATE, 21);
    HWND push = Make(kButton, BS_PUSHBUTTON, 22);
    SendMessage(check, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessage(check, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    for (uint32_t want : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
        SendMessage(three, BM_CLICK, 0, 0);
        EXPECT_EQ(uint32_t(SendMessage(three, BM_GETCHECK, 0, 0)), want);
    }
    // A two-state box takes "indeterminate" as checked; a push button has no check.
    SendMessage(check, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessage(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), 0);
    // The space bar clicks; a disabled button ignores BM_CLICK.
    g_heard.commands.clear();
    SendMessage(push, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(SendMessage(push, BM_GETSTATE, 0, 0) & BST_PUSHED, intptr_t(BST_PUSHED));
    SendMessage(push, WM_KEYUP, VK_SPACE, 0);
    EnableWindow(push, false);
    SendMessage(push, BM_CLICK, 0, 0);
    EXPECT_EQ(g_heard.commands, (std::vector<std::pair<int, int>>{{22, BN_CLICKED}}));
    // A release outside the button is no click.
    EnableWindow(push, true);
    g_heard.commands.clear();
    SendMessage(push, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessage(push, WM_LBUTTONUP, 0, intptr_t(500 | 500 << 16));
    EXPECT_TRUE(g_heard.commands.empty());
}

TEST_F(Controls, ComboBoxItemsDataAndErrors) {
    HWND c = Make(kComboBox, CBS_DROPDOWNLIST | CBS_SORT, 30, 120, 100);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_FINDSTRING, uintptr_t(-1), intptr_t("a")), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_DELETESTRING, 0, 0), CB_ERR);
    for (const char* s : {"pear", "Apple", "fig"}) SendMessage(c, CB_ADDSTRING, 0, intptr_t(s));
    // Sorted ignoring case.
    char buf[16];
    for (auto [i, want] : {std::pair{0, "Apple"}, {1, "fig"}, {2, "pear"}}) {
        EXPECT_EQ(SendMessage(c, CB_GETLBTEXT, uintptr_t(i), intptr_t(buf)), intptr_t(std::strlen(want)));
        EXPECT_STREQ(buf, want);
    }
    EXPECT_EQ(SendMessage(c, CB_INSERTSTRING, 9, intptr_t("x")), CB_ERR);
    SendMessage(c, CB_SETITEMDATA, 1, 77);
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 1, 0), 77);
    // Searches start after the index given and wrap; prefixes ignore case.
    EXPECT_EQ(SendMessage(c, CB_FINDSTRING, uintptr_t(-1), intptr_t("P")), 2);
    EXPECT_EQ(SendMessage(c, CB_FINDSTRING, 2, intptr_t("ap")), 0);
    EXPECT_EQ(SendMessage(c, CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t("fi")), CB_ERR);
    // A program's selection is silent and shows in the window text; -1 clears it.
    g_heard.commands.clear();
    EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(Text(c), "pear");
    EXPECT_EQ(SendMessage(c, CB_SETCURSEL, uintptr_t(-1), 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(g_heard.commands.empty());
    // The keyboard selects and tells; a letter jumps to its item.
    SendMessage(c, WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(c, WM_CHAR, 'p', 1);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(g_heard.commands, (std::vector<std::pair<int, int>>{{30, CBN_SELCHANGE}, {30, CBN_SELCHANGE}}));
    EXPECT_EQ(SendMessage(c, CB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
    // A drop-down list takes WM_SETTEXT only for one of its items.
    EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, intptr_t("nope")), CB_ERR);
    EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, intptr_t("FIG")), 1);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
    // A drop-down combo box has an edit field of its own.
    HWND d = Make(kComboBox, CBS_DROPDOWN, 31, 120, 100);
    g_heard.commands.clear();
    Chars(d, "ab");
    EXPECT_EQ(Text(d), "ab");
    EXPECT_EQ(g_heard.commands.back(), std::make_pair(31, int(CBN_EDITCHANGE)));
}

TEST_F(Controls, OwnerDrawnComboBoxAsksItsParent) {
    g_heard.measureHeight = 20;
    HWND c = Make(kComboBox, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 32, 120, 100);
    EXPECT_EQ(g_heard.measured, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(SendMessage(c, CB_GETITEMHEIGHT, 0, 0), 20);
    // Without strings the items are their data.
    EXPECT_EQ(SendMessage(c, CB_ADDSTRING, 0, 0x1234), 0);
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 0, 0), 0x1234);
    EXPECT_EQ(SendMessage(c, CB_FINDSTRING, uintptr_t(-1), 0x1234), 0);
    SendMessage(c, CB_SETCURSEL, 0, 0);
    SendMessage(c, WM_PAINT, 0, 0);
    ASSERT_FALSE(g_heard.drawnData.empty());
    EXPECT_EQ(g_heard.drawnData.back(), 0x1234);
}

TEST_F(Controls, BarsStepAndTellTheirParent) {
    // Scroll bar: the range keeps the position; arrows tell line steps.
    HWND sb = Make(kScrollBar, SBS_VERT, 40, 16, 100);
    SendMessage(sb, SBM_SETRANGE, 0, 50);
    EXPECT_EQ(SendMessage(sb, SBM_SETPOS, 80, 1), 0);
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 50);
    ScrollInfo si;
    si.mask = SIF_PAGE;
    si.page = 11;
    SendMessage(sb, SBM_SETSCROLLINFO, 1, intptr_t(&si));
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 40);
    SendMessage(sb, WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(sb, WM_KEYUP, VK_DOWN, 0);
    EXPECT_EQ(g_heard.scrolls, (std::vector<std::pair<uint32_t, uint32_t>>{{WM_VSCROLL, SB_LINEDOWN}, {WM_VSCROLL, SB_ENDSCROLL}}));
    // Trackbar: keys move by the line and page sizes within the range.
    g_heard.scrolls.clear();
    HWND tb = Make(kTrackbar, 0, 41, 120, 24);
    SendMessage(tb, TBM_SETRANGE, 1, 0 | 10 << 16);
    SendMessage(tb, TBM_SETPAGESIZE, 0, 4);
    SendMessage(tb, WM_KEYDOWN, VK_NEXT, 0);
    SendMessage(tb, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessage(tb, WM_KEYDOWN, VK_END, 0);
    SendMessage(tb, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 10);
    ASSERT_EQ(g_heard.scrolls.size(), 4u);
    EXPECT_EQ(g_heard.scrolls[0], std::make_pair(uint32_t(WM_HSCROLL), uint32_t(TB_PAGEDOWN)));
    EXPECT_EQ(g_heard.scrolls[2], std::make_pair(uint32_t(WM_HSCROLL), uint32_t(TB_BOTTOM)));
    // Up-down with a buddy edit: the parent may refuse a step; the range may wrap.
    g_heard.scrolls.clear();
    HWND buddy = Make(kEdit, 0, 42, 60, 20);
    HWND ud = Make(kUpDown, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_WRAP, 43, 16, 20);
    EXPECT_EQ(SendMessage(ud, UDM_GETBUDDY, 0, 0), intptr_t(buddy));
    SendMessage(ud, UDM_SETRANGE, 0, 1 << 16 | 3);   // 1 up to 3
    SendMessage(ud, UDM_SETPOS, 0, 2);
    EXPECT_EQ(Text(buddy), "2");
    SendMessage(ud, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(Text(buddy), "3");
    SendMessage(ud, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(Text(buddy), "1");   // wrapped
    SendMessage(buddy, WM_SETTEXT, 0, intptr_t("2"));
    g_heard.refuseDelta = 1;
    SendMessage(ud, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Text(buddy), "2");
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS, 0, 0), 2);   // read back from the buddy
    EXPECT_EQ(g_heard.deltas, (std::vector<int32_t>{1, 1, -1}));
    ASSERT_GE(g_heard.scrolls.size(), 2u);
    EXPECT_EQ(g_heard.scrolls[0], std::make_pair(uint32_t(WM_VSCROLL), uint32_t(SB_THUMBPOSITION | 3 << 16)));
    // Progress: the old position back, steps wrap past the end.
    HWND pb = Make(kProgress, 0, 44, 100, 12);
    EXPECT_EQ(SendMessage(pb, PBM_SETRANGE, 0, 0 | 50 << 16), intptr_t(0 | 100 << 16));
    EXPECT_EQ(SendMessage(pb, PBM_SETPOS, 45, 0), 0);
    EXPECT_EQ(SendMessage(pb, PBM_SETPOS, 99, 0), 45);
    EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 50);
    SendMessage(pb, PBM_SETSTEP, 20, 0);
    SendMessage(pb, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(SendMessage(pb, PBM_DELTAPOS, uintptr_t(-100), 0), 20);
    EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 0);
}

namespace {

void PumpAll() {
    Message m;
    for (int n = 0; n < 10000 && PeekMessage(&m); ++n) {
        TranslateMessage(m);
        DispatchMessage(m);
    }
}

// A press and release at a control's client point, moving there first, as a person's mouse.
void ClickAt(HWND h, int32_t x, int32_t y) {
    Point p{x, y};
    ClientToScreen(h, &p);
    input::Click(p.x, p.y);
    PumpAll();
}

void Drag(HWND h, Point from, Point to) {
    ClientToScreen(h, &from);
    ClientToScreen(h, &to);
    input::MouseMove(from.x, from.y);
    input::MouseButton(input::Button::Left, true);
    PumpAll();
    for (int i = 1; i <= 4; ++i) {   // the pointer passes on its way
        input::MouseMove(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
        PumpAll();
    }
    input::MouseButton(input::Button::Left, false);
    PumpAll();
}

void Key(uint8_t vk) {
    input::Key(vk, true);
    input::Key(vk, false);
    PumpAll();
}

} // namespace

TEST_F(Controls, ComboBoxListDropsAsAPopupAndIsChosenFromByMouseAndKeys) {
    HWND cb = Make(kComboBox, CBS_DROPDOWNLIST | WS_VSCROLL, 20, 120, 120);
    for (const char* s : {"one", "two", "three", "four", "five"}) SendMessage(cb, CB_ADDSTRING, 0, intptr_t(s));
    SendMessage(cb, CB_SETCURSEL, 0, 0);
    SetFocus(cb);
    PumpAll();
    size_t windows = WindowCount();
    int32_t ih = int32_t(SendMessage(cb, CB_GETITEMHEIGHT, 0, 0));
    using Heard = std::vector<std::pair<int, int>>;
    // A click on the field drops the list: a window of its own below the field, over the
    // rest of the control's area, as tall as the items.
    g_heard.commands.clear();
    ClickAt(cb, 60, ih / 2 + 3);
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), 1);
    EXPECT_EQ(g_heard.commands, (Heard{{20, CBN_DROPDOWN}}));
    ASSERT_EQ(WindowCount(), windows + 1);
    Rect drop;
    SendMessage(cb, CB_GETDROPPEDCONTROLRECT, 0, intptr_t(&drop));
    Point below{drop.left + 20, drop.top + 1 + 2 * ih + ih / 2};   // over "three"
    HWND list = WindowFromPoint(below);
    EXPECT_NE(list, cb);
    EXPECT_NE(list, parent);
    EXPECT_EQ(GetFocus(), cb);   // the list never takes the focus
    // A click on an item chooses it and closes the list.
    g_heard.commands.clear();
    input::Click(below.x, below.y);
    PumpAll();
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(cb), "three");
    EXPECT_EQ(g_heard.commands, (Heard{{20, CBN_SELCHANGE}, {20, CBN_SELENDOK}, {20, CBN_CLOSEUP}}));
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(WindowCount(), windows);
    // Keys: F4 drops, arrows move the choice, Escape gives it up (back to "three"), Enter
    // keeps it.
    g_heard.commands.clear();
    Key(0x73);
    Key(VK_DOWN);
    EXPECT_EQ(Text(cb), "four");
    Key(VK_ESCAPE);
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(g_heard.commands, (Heard{{20, CBN_DROPDOWN}, {20, CBN_SELCHANGE}, {20, CBN_SELENDCANCEL}, {20, CBN_CLOSEUP}}));
    g_heard.commands.clear();
    Key(0x73);
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(g_heard.commands, (Heard{{20, CBN_DROPDOWN}, {20, CBN_SELCHANGE}, {20, CBN_SELENDOK}, {20, CBN_CLOSEUP}}));
    // A press anywhere outside the dropped list closes it without a choice.
    g_heard.commands.clear();
    Key(0x73);
    ClickAt(parent, 380, 280);
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(g_heard.commands, (Heard{{20, CBN_DROPDOWN}, {20, CBN_SELENDCANCEL}, {20, CBN_CLOSEUP}}));
    // More items than the list holds: the keys scroll it to keep the choice in view, and a
    // click then takes the item shown there.
    for (const char* s : {"six", "seven", "eight", "nine", "ten", "eleven", "twelve"})
        SendMessage(cb, CB_ADDSTRING, 0, intptr_t(s));
    SendMessage(cb, CB_SETCURSEL, 0, 0);
    Key(0x73);
    SendMessage(cb, CB_GETDROPPEDCONTROLRECT, 0, intptr_t(&drop));
    int32_t rows = (drop.bottom - drop.top - 2) / ih;
    ASSERT_LT(rows, 12);
    for (int i = 0; i < 10; ++i) Key(VK_DOWN);
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 10);
    g_heard.commands.clear();
    input::Click(drop.left + 20, drop.top + 1 + ih / 2);   // the top row shown
    PumpAll();
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 10 - rows + 1);
    EXPECT_EQ(g_heard.commands.back(), std::make_pair(20, int(CBN_CLOSEUP)));
    // Destroyed while dropped, it takes its list with it.
    Key(0x73);
    EXPECT_EQ(WindowCount(), windows + 1);
    DestroyWindow(cb);
    EXPECT_EQ(WindowCount(), windows - 1);
}

TEST_F(Controls, ThumbsFollowTheDragAndTellTheParent) {
    // Scroll bar 200 wide: 16-pixel arrows, a 16-pixel thumb on a 168-pixel track, so
    // 152 pixels of travel for positions 0 to 100. The parent is told where the thumb is
    // taken; the position is the parent's to set.
    HWND sb = Make(kScrollBar, SBS_HORZ, 30, 200, 16);
    SendMessage(sb, SBM_SETRANGE, 0, 100);
    g_heard.scrolls.clear();
    Drag(sb, Point{24, 8}, Point{24 + 76, 8});
    ASSERT_GE(g_heard.scrolls.size(), 3u);
    for (size_t i = 0; i + 2 < g_heard.scrolls.size(); ++i) EXPECT_EQ(g_heard.scrolls[i].second & 0xFFFF, uint32_t(SB_THUMBTRACK));
    EXPECT_EQ(g_heard.scrolls[g_heard.scrolls.size() - 2].second, uint32_t(SB_THUMBPOSITION | 50 << 16));
    EXPECT_EQ(g_heard.scrolls.back().second, uint32_t(SB_ENDSCROLL));
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(GetCapture(), 0u);
    // Dragged past the end, the thumb stops at the last position.
    g_heard.scrolls.clear();
    Drag(sb, Point{24, 8}, Point{400, 8});
    EXPECT_EQ(g_heard.scrolls[g_heard.scrolls.size() - 2].second, uint32_t(SB_THUMBPOSITION | 100 << 16));
    // A press beside the thumb still pages.
    g_heard.scrolls.clear();
    ClickAt(sb, 150, 8);
    ASSERT_FALSE(g_heard.scrolls.empty());
    EXPECT_EQ(g_heard.scrolls[0].second, uint32_t(SB_PAGEDOWN));
    // Trackbar 200 wide: its thumb's centre travels 184 pixels from 8 for 0 to 100; it
    // moves itself while dragged.
    HWND tb = Make(kTrackbar, 0, 31, 200, 30);
    SendMessage(tb, TBM_SETRANGE, 1, 0 | 100 << 16);
    g_heard.scrolls.clear();
    Drag(tb, Point{8, 15}, Point{8 + 92, 15});
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 50);
    ASSERT_GE(g_heard.scrolls.size(), 3u);
    EXPECT_EQ(g_heard.scrolls[0].second & 0xFFFF, uint32_t(TB_THUMBTRACK));
    EXPECT_EQ(g_heard.scrolls[g_heard.scrolls.size() - 2].second, uint32_t(TB_THUMBPOSITION | 50 << 16));
    EXPECT_EQ(g_heard.scrolls.back().second, uint32_t(TB_ENDTRACK));
}
