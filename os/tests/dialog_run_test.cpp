#include "dialog_support.h"

#include <utility>

using namespace os::dialog;
using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

struct Seen {
    std::vector<std::pair<int, int>> commands;   // id, notification, after WM_INITDIALOG
    bool initialised = false;
    intptr_t param = 0;
    bool ownerDisabledAtOk = false;
    HWND owner = 0;
    std::string edit;
    uint32_t check = 9, radio1 = 9, radio2 = 9;
    intptr_t comboData = 0;
} g_seen;

intptr_t SettingsProc(HWND dlg, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case WM_INITDIALOG:
        g_seen.param = lp;
        SetWindowText(dlg, "Settings");
        SetDlgItemText(dlg, 100, "&Scale:");
        SetDlgItemText(dlg, 101, "1.0");
        SetDlgItemText(dlg, 102, "&Keep");
        SetDlgItemText(dlg, 103, "&First");
        SetDlgItemText(dlg, 104, "S&econd");
        for (auto [text, data] : {std::pair{"five", 5}, {"seven", 7}, {"nine", 9}}) {
            intptr_t i = SendDlgItemMessage(dlg, 105, CB_ADDSTRING, 0, intptr_t(text));
            SendDlgItemMessage(dlg, 105, CB_SETITEMDATA, uintptr_t(i), data);
        }
        SendDlgItemMessage(dlg, 105, CB_SETCURSEL, 0, 0);
        CheckRadioButton(dlg, 103, 104, 103);
        g_seen.initialised = true;
        return 1;
    case WM_COMMAND: {
        int id = int(wp & 0xFFFF), code = int((wp >> 16) & 0xFFFF);
        if (g_seen.initialised) g_seen.commands.emplace_back(id, code);
        if (id == IDOK) {
            g_seen.ownerDisabledAtOk = !IsWindowEnabled(g_seen.owner);
            g_seen.edit = GetDlgItemText(dlg, 101);
            g_seen.check = IsDlgButtonChecked(dlg, 102);
            g_seen.radio1 = IsDlgButtonChecked(dlg, 103);
            g_seen.radio2 = IsDlgButtonChecked(dlg, 104);
            intptr_t sel = SendDlgItemMessage(dlg, 105, CB_GETCURSEL, 0, 0);
            g_seen.comboData = SendDlgItemMessage(dlg, 105, CB_GETITEMDATA, uintptr_t(sel), 0);
            EndDialog(dlg, 1);
            return 1;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

struct DialogRun : DialogFixture {
    HWND owner = 0;
    void SetUp() override {
        DialogFixture::SetUp();
        g_seen = Seen{};
        RegisterClass("TestFrame", nullptr);
        owner = CreateWindowEx(0, "TestFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
        g_seen.owner = owner;
        dlgtest::RegisterTemplate("ANSWERTEST", dlgtest::SettingsTemplate());
    }
    void TearDown() override {
        DestroyWindow(owner);
        os::resource::Unregister(dlgtest::kModule);
        DialogFixture::TearDown();
    }
};

} // namespace

TEST_F(DialogRun, AnswerScriptFillsTheDialogLikeAPerson) {
    QueueDialogAnswer(DialogAnswer("answertest").Type(101, "12.5").Check(102).Click(104).SelectData(105, 7).Click(IDOK));
    intptr_t r = DialogBoxParam(dlgtest::kModule, "AnswerTest", owner, SettingsProc, 0x5A5A);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g_seen.param, 0x5A5A);
    EXPECT_EQ(g_seen.edit, "12.5");
    EXPECT_EQ(g_seen.check, BST_CHECKED);
    EXPECT_EQ(g_seen.radio1, BST_UNCHECKED);
    EXPECT_EQ(g_seen.radio2, BST_CHECKED);
    EXPECT_EQ(g_seen.comboData, 7);
    EXPECT_TRUE(g_seen.ownerDisabledAtOk);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The notifications a person's actions give, in the platform's order.
    std::vector<std::pair<int, int>> want = {
        {101, EN_SETFOCUS},   // the first tab stop takes the focus
        {101, EN_UPDATE}, {101, EN_CHANGE}, {101, EN_UPDATE}, {101, EN_CHANGE},
        {101, EN_UPDATE}, {101, EN_CHANGE}, {101, EN_UPDATE}, {101, EN_CHANGE},
        {101, EN_KILLFOCUS}, {102, BN_CLICKED}, {104, BN_CLICKED},
        {105, CBN_SETFOCUS}, {105, CBN_DROPDOWN}, {105, CBN_SELCHANGE}, {105, CBN_SELENDOK}, {105, CBN_CLOSEUP},
        {105, CBN_KILLFOCUS}, {IDOK, BN_CLICKED},
    };
    EXPECT_EQ(g_seen.commands, want);
    auto runs = os::journal::Of("dialog");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "template=\"AnswerTest\" modal result=1 (script)");
}

TEST_F(DialogRun, UnansweredDialogsPressTheirDefaultButtonAndBadOnesFail) {
    EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0), 1);
    EXPECT_EQ(g_seen.edit, "1.0");
    // A missing template, a cut one and bytes that are no template fail with -1 and leave
    // the owner enabled.
    EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "NOSUCH", owner, SettingsProc, 0), -1);
    std::vector<uint8_t> bytes = BuildTemplate(dlgtest::SettingsTemplate());
    for (size_t cut : {size_t(0), size_t(3), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        os::resource::Register(dlgtest::kModule, os::resource::RT_DIALOG, "CUT",
                               std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(cut)));
        EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "CUT", owner, SettingsProc, 0), -1) << cut;
    }
    // A control of an unknown class fails the whole dialog.
    Template bad = dlgtest::SettingsTemplate();
    bad.items[3].className = "NoSuchClass";
    dlgtest::RegisterTemplate("BAD", bad);
    EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "BAD", owner, SettingsProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    auto runs = os::journal::Of("dialog");
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "template=\"ANSWERTEST\" modal result=1 (default)");
    EXPECT_EQ(runs[1].text, "template=\"NOSUCH\" modal failed result=-1");
}

TEST_F(DialogRun, KeysOfTheScriptGoThroughTheDialogKeyboard) {
    struct Case {
        std::vector<uint8_t> keys;
        intptr_t result;
    } cases[] = {
        {{VK_RETURN}, 1},
        {{VK_ESCAPE}, IDCANCEL},
        {{VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, IDCANCEL},   // Enter on the focused Cancel
        {{VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_SPACE}, 1},                   // Space on OK
    };
    for (const Case& c : cases) {
        DialogAnswer a("ANSWERTEST");
        for (uint8_t k : c.keys) a.Key(k);
        QueueDialogAnswer(a);
        EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0), c.result);
    }
}

// A list box and a list view in a dialog take the arrows themselves: Down moves the list
// box's choice (its owner hears the change) and the focus stays in the list, as in the
// options dialog's page list.
TEST_F(DialogRun, ArrowsMoveWithinAListBoxOrAListViewOfADialog) {
    Template t = dlgtest::SettingsTemplate();
    t.items = {
        dlgtest::Control(kListBox, 110, WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 7, 7, 80, 60),
        dlgtest::Control("SysListView32", 111, WS_TABSTOP | WS_BORDER, 90, 7, 80, 60),
        dlgtest::Control(kButton, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 99, 50, 14, "OK"),
    };
    dlgtest::RegisterTemplate("LISTKEYS", t);
    HWND dlg = CreateDialogParam(dlgtest::kModule, "LISTKEYS", owner, SettingsProc, 0);
    ASSERT_NE(dlg, 0u);
    HWND list = GetDlgItem(dlg, 110);
    for (const char* s : {"one", "two", "three"}) SendMessage(list, LB_ADDSTRING, 0, intptr_t(s));
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SetFocus(list);
    g_seen.initialised = true;
    g_seen.commands.clear();
    dlgtest::Press(dlg, VK_DOWN);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{110, LBN_SELCHANGE}}));
    HWND view = GetDlgItem(dlg, 111);
    SetFocus(view);
    dlgtest::Press(dlg, VK_DOWN);
    EXPECT_EQ(GetFocus(), view);
    DestroyWindow(dlg);
}

TEST_F(DialogRun, ModelessKeyboardWalksTabStopsGroupsAndButtons) {
    HWND dlg = CreateDialogParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0);
    ASSERT_NE(dlg, 0u);
    EXPECT_TRUE(IsWindowEnabled(owner));   // modeless: the owner stays usable
    auto focusId = [] { return GetDlgCtrlID(GetFocus()); };
    EXPECT_EQ(focusId(), 101);
    // Tab walks the tab stops in template order (into the radio group at its checked
    // button), round to the first; Shift-Tab walks back.
    for (int want : {102, 103, 105, int(IDOK), int(IDCANCEL), 101}) {
        dlgtest::Press(dlg, VK_TAB);
        EXPECT_EQ(focusId(), want);
    }
    for (int want : {int(IDCANCEL), int(IDOK), 105, 103, 102, 101}) {
        dlgtest::Press(dlg, VK_TAB, true);
        EXPECT_EQ(focusId(), want);
    }
    // Arrows move within the radio group and check the button they reach.
    dlgtest::Press(dlg, VK_TAB);
    dlgtest::Press(dlg, VK_TAB);
    ASSERT_EQ(focusId(), 103);
    g_seen.commands.clear();
    dlgtest::Press(dlg, VK_DOWN);
    EXPECT_EQ(focusId(), 104);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 104), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 103), BST_UNCHECKED);
    dlgtest::Press(dlg, VK_DOWN);   // round to the first of the group
    EXPECT_EQ(focusId(), 103);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 103), BST_CHECKED);
    EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, int>>{{104, BN_CLICKED}, {103, BN_CLICKED}}));
    // Tab from the group now lands past it; Shift-Tab comes back to the checked button.
    dlgtest::Press(dlg, VK_TAB);
    EXPECT_EQ(focusId(), 105);
    // The combo box takes the arrows itself.
    dlgtest::Press(dlg, VK_DOWN);
    EXPECT_EQ(SendDlgItemMessage(dlg, 105, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(focusId(), 105);
    // Enter presses the default button, Escape gives IDCANCEL.
    g_seen.commands.clear();
    dlgtest::Press(dlg, VK_RETURN);
    dlgtest::Press(dlg, VK_ESCAPE);
    ASSERT_GE(g_seen.commands.size(), 2u);
    EXPECT_EQ(g_seen.commands[g_seen.commands.size() - 2], std::make_pair(int(IDOK), int(BN_CLICKED)));
    EXPECT_EQ(g_seen.commands.back(), std::make_pair(int(IDCANCEL), int(BN_CLICKED)));
    // Alt with a mnemonic presses its control; so does the letter alone where the focus
    // takes no characters; a label's mnemonic focuses the control after it.
    uint32_t before = IsDlgButtonChecked(dlg, 102);
    os::window::input::Key(VK_MENU, true);
    os::window::input::Key('K', true);
    os::window::input::Key('K', false);
    dlgtest::Pump(dlg);
    os::window::input::Key(VK_MENU, false);
    dlgtest::Pump(dlg);
    EXPECT_NE(IsDlgButtonChecked(dlg, 102), before);
    EXPECT_EQ(focusId(), 102);
    os::window::input::Chars("k");
    dlgtest::Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), before);
    os::window::input::Chars("s");
    dlgtest::Pump(dlg);
    EXPECT_EQ(focusId(), 101);
    DestroyWindow(dlg);
    auto runs = os::journal::Of("dialog");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "template=\"ANSWERTEST\" modeless created");
}

namespace {
intptr_t ResultWordProc(HWND dlg, uint32_t m, uintptr_t, intptr_t) {
    if (m == WM_INITDIALOG) return 0;   // keeps the focus where it is
    if (m == WM_USER + 5) {
        SetWindowLongPtr(dlg, DWLP_MSGRESULT, 77);
        return 1;
    }
    if (m == WM_USER + 6) return 55;   // handled, but the answer is the result word (0)
    return 0;
}
} // namespace

TEST_F(DialogRun, AnswersComeFromTheResultWordAndInitDialogKeepsFocusOnZero) {
    SetFocus(owner);
    HWND dlg = CreateDialogParam(dlgtest::kModule, "ANSWERTEST", owner, ResultWordProc, 0);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(GetFocus(), owner);
    EXPECT_EQ(SendMessage(dlg, WM_USER + 5, 0, 0), 77);
    EXPECT_EQ(SendMessage(dlg, WM_USER + 6, 0, 0), 0);
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), intptr_t((DC_HASDEFID << 16) | IDOK));
    SendMessage(dlg, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), intptr_t((DC_HASDEFID << 16) | IDCANCEL));
    EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_TYPEMASK, int32_t(BS_PUSHBUTTON));
    // Dialog units follow the template font's average character.
    dlgtest::Base base = dlgtest::BaseUnits();
    EXPECT_GE(base.x, 5);
    EXPECT_GE(base.y, 11);
    Rect r{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dlg, &r));
    EXPECT_EQ(r.left, base.x);
    EXPECT_EQ(r.top, base.y);
    EXPECT_EQ(r.right, 2 * base.x);
    EXPECT_EQ(r.bottom, 2 * base.y);
    DestroyWindow(dlg);
}

TEST_F(DialogRun, WideAndNarrowTextsConvertAtTheBoundary) {
    HWND dlg = CreateDialogParamW(dlgtest::kModule, u"AnswerTest", owner, ResultWordProc, 0);
    ASSERT_NE(dlg, 0u);
    EXPECT_TRUE(IsWindowUnicode(dlg));
    ASSERT_TRUE(SetDlgItemTextW(dlg, 101, u"Gr\u00fc\u00dfe \u65e5\u672c"));
    EXPECT_EQ(GetDlgItemText(dlg, 101), "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac");
    char16_t wide[5];
    // The caller's count bounds the copy and it is terminated.
    EXPECT_EQ(GetDlgItemTextW(dlg, 101, wide, 5), 4u);
    EXPECT_EQ(std::u16string(wide), u"Gr\u00fc\u00df");
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 101), WM_GETTEXTLENGTH, 0, 0), 8);
    // The 8-bit calls use the ANSI code page (1252): what it lacks becomes '?'.
    char narrow[32];
    EXPECT_EQ(GetDlgItemTextA(dlg, 101, narrow, sizeof narrow), 8u);
    EXPECT_STREQ(narrow, "Gr\xfc\xdf" "e ??");
    ASSERT_TRUE(SetDlgItemTextA(dlg, 101, "caf\xe9"));
    EXPECT_EQ(GetDlgItemText(dlg, 101), "caf\xc3\xa9");
    char tiny[4];
    EXPECT_EQ(GetDlgItemText(dlg, 101, tiny, sizeof tiny), 3u);
    EXPECT_STREQ(tiny, "caf");   // never half a character
    // A combo box's strings in and out in UTF-16.
    HWND combo = GetDlgItem(dlg, 105);
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, intptr_t(u"\u00e9t\u00e9")), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 0, 0), 3);
    char16_t item[8] = {};
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, intptr_t(item)), 3);
    EXPECT_EQ(std::u16string(item), u"\u00e9t\u00e9");
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 4, intptr_t(item)), CB_ERR);
    EXPECT_EQ(std::u16string(item), u"\u00e9t\u00e9");   // left as it was
    DestroyWindow(dlg);
}

TEST_F(DialogRun, APresenterFeedsTheRunUntilItEnds) {
    // A host shows the dialog and feeds it real input: here one Escape.
    int calls = 0;
    SetDialogPresenter([&](HWND dlg) {
        ++calls;
        EXPECT_FALSE(IsWindowEnabled(owner));
        if (calls == 1) {
            os::window::input::Key(VK_ESCAPE, true);
            os::window::input::Key(VK_ESCAPE, false);
        }
        return IsWindow(dlg);
    });
    EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0), IDCANCEL);
    EXPECT_EQ(calls, 1);
    // A presenter that gives up ends the run as Cancel.
    calls = 0;
    SetDialogPresenter([&](HWND) { return ++calls < 3; });
    EXPECT_EQ(DialogBoxParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0), IDCANCEL);
    EXPECT_EQ(calls, 3);
    SetDialogPresenter({});
    auto runs = os::journal::Of("dialog");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, "template=\"ANSWERTEST\" modal result=2 (presenter)");
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogRun, ModelessDialogTakesItsAnswerOnceTheCallersLoopRuns) {
    QueueDialogAnswer(DialogAnswer("answertest").Type(101, "12.5").Check(102).Click(104).SelectData(105, 7).Click(IDOK));
    HWND dlg = CreateDialogParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0);
    ASSERT_NE(dlg, 0u);
    EXPECT_TRUE(g_seen.edit.empty());   // nothing is done before the caller's loop runs
    dlgtest::Pump(dlg);
    EXPECT_EQ(g_seen.edit, "12.5");
    EXPECT_EQ(g_seen.check, BST_CHECKED);
    EXPECT_EQ(g_seen.radio2, BST_CHECKED);
    EXPECT_EQ(g_seen.comboData, 7);
    EXPECT_FALSE(g_seen.ownerDisabledAtOk);   // a modeless dialog leaves its owner usable
    EXPECT_FALSE(IsWindowVisible(dlg));       // ended: hidden until its caller destroys it
    // The combo's pick, as a person's, in the platform's order.
    std::vector<std::pair<int, int>> combo;
    for (auto c : g_seen.commands)
        if (c.first == 105 && c.second != CBN_SETFOCUS && c.second != CBN_KILLFOCUS) combo.push_back(c);
    EXPECT_EQ(combo, (std::vector<std::pair<int, int>>{
                         {105, CBN_DROPDOWN}, {105, CBN_SELCHANGE}, {105, CBN_SELENDOK}, {105, CBN_CLOSEUP}}));
    DestroyWindow(dlg);
    auto runs = os::journal::Of("dialog");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "template=\"ANSWERTEST\" modeless answered (script)");
    EXPECT_EQ(runs[2].text, "template=\"ANSWERTEST\" modeless closed result=1");
    // With no answer queued, a modeless dialog waits for its caller.
    HWND again = CreateDialogParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0);
    dlgtest::Pump(again);
    EXPECT_TRUE(IsWindow(again));
    EXPECT_EQ(os::journal::Of("dialog").size(), 4u);
    DestroyWindow(again);
}

namespace {
intptr_t PageProc(HWND page, uint32_t m, uintptr_t wp, intptr_t) {
    if (m == WM_INITDIALOG) {
        SetDlgItemText(page, 201, "&Copies");
        return 0;
    }
    if (m == WM_COMMAND && (wp & 0xFFFF) == 201) g_seen.commands.emplace_back(201, int((wp >> 16) & 0xFFFF));
    return 0;
}
} // namespace

// A page made as a control inside a dialog (the way property sheets and the options dialog
// hold theirs) takes part in the dialog's keyboard: Tab walks into its tab stops and out
// again, Shift-Tab back, a hidden page is passed over, and Alt with a page control's mnemonic
// presses it. Before, Tab went round the dialog's own buttons and never reached the page.
TEST_F(DialogRun, TabWalksThroughAPageMadeAsAControl) {
    os::dialog::Template page;
    page.style = WS_CHILD | WS_VISIBLE | os::dialog::DS_CONTROL;
    page.cx = 120, page.cy = 60;
    page.items = {
        dlgtest::Control(kEdit, 200, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 7, 60, 12),
        dlgtest::Control(kButton, 201, WS_TABSTOP | BS_AUTOCHECKBOX, 7, 24, 60, 10),
    };
    dlgtest::RegisterTemplate("PAGETEST", page);
    HWND dlg = CreateDialogParam(dlgtest::kModule, "ANSWERTEST", owner, SettingsProc, 0);
    ASSERT_NE(dlg, 0u);
    HWND shown = CreateDialogParam(dlgtest::kModule, "PAGETEST", dlg, PageProc, 0);
    HWND hidden = CreateDialogParam(dlgtest::kModule, "PAGETEST", dlg, PageProc, 0);
    ASSERT_TRUE(shown && hidden);
    ShowWindow(hidden, SW_HIDE);
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    auto focus = [] { return GetFocus(); };
    dlgtest::Press(dlg, VK_TAB);
    EXPECT_EQ(focus(), GetDlgItem(shown, 200)) << "Tab from the last button did not enter the page";
    dlgtest::Press(dlg, VK_TAB);
    EXPECT_EQ(focus(), GetDlgItem(shown, 201));
    dlgtest::Press(dlg, VK_TAB);
    EXPECT_EQ(focus(), GetDlgItem(dlg, 101)) << "Tab did not come round, past the hidden page";
    dlgtest::Press(dlg, VK_TAB, true);
    EXPECT_EQ(focus(), GetDlgItem(shown, 201));
    // Space on the focused check box of the page, and Alt+C from elsewhere, each press it.
    dlgtest::Press(dlg, VK_SPACE);
    EXPECT_EQ(IsDlgButtonChecked(shown, 201), BST_CHECKED);
    SetFocus(GetDlgItem(dlg, 101));
    os::window::input::Key(VK_MENU, true);
    os::window::input::Key('C', true);
    os::window::input::Key('C', false);
    dlgtest::Pump(dlg);
    os::window::input::Key(VK_MENU, false);
    dlgtest::Pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(shown, 201), BST_UNCHECKED);
    EXPECT_EQ(focus(), GetDlgItem(shown, 201));
    DestroyWindow(dlg);
}
