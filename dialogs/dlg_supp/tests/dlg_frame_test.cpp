// A dialog built on the library's shared running pattern: the failure report, the start
// (texts, configuration switches, closing up), the Help button, the combo routines and
// the layout routines.
#include <cstring>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/sysinfo.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/fnt.h"
#include "vx/later.h"
#include "vx/rmm.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Options rows 10 to 13 (features 33 to 36), a combo 20 and an empty one 21, and the
// button row OK, Cancel, Help.
std::vector<uint8_t> TestTemplate() {
    od::Template t;
    t.style = ow::WS_POPUP | ow::WS_CAPTION;
    t.cx = 200;
    t.cy = 120;
    auto add = [&t](const char* cls, uint32_t id, int16_t x, int16_t y, int16_t cx, int16_t cy, uint32_t style) {
        dlgtest::AddItem(t, cls, id, x, y, cx, cy, style);
    };
    // The rows start at 7, 21, 35 and 49, an even pitch of 14 units, so closing up one row moves
    // the ones below it by exactly one pitch.
    for (int k = 0; k < 4; ++k) add("BUTTON", 10 + k, 7, int16_t(7 + 14 * k), 120, 10, oc::BS_AUTOCHECKBOX);
    add("COMBOBOX", 20, 130, 7, 60, 60, oc::CBS_DROPDOWNLIST);
    add("COMBOBOX", 21, 130, 25, 60, 60, oc::CBS_DROPDOWNLIST);
    // The three buttons are 50 wide and start at 34, 90 and 146, which leaves a gap of 6 units
    // between neighbours and puts the right edge of the row at 196. The stacking test measures
    // this gap and expects it to be kept.
    add("BUTTON", 1, 34, 100, 50, 14, oc::BS_DEFPUSHBUTTON);
    add("BUTTON", 2, 90, 100, 50, 14, oc::BS_PUSHBUTTON);
    add("BUTTON", 9, 146, 100, 50, 14, oc::BS_PUSHBUTTON);
    return od::BuildTemplate(t);
}

// TestProc fills this while the dialog exists, because its windows can't be asked once DLG_RUN has
// returned. The start value -2 is neither the -1 of a failed search nor an item's data, so a field
// that was not set can't pass for a result.
struct Observed {
    std::string title, ok, cancel, help, option;
    int32_t found = -2, foundNone = -2, emptyFind = -2, emptySel = -2, selected = -2, kept = -2;
    bool hidden11 = false, helpOff = false;
    ow::Rect before[4], after[4];
} g_obs;

// A control's place in the dialog's client area.
ow::Rect Place(VXHANDLE d, int32_t id) {
    // The two corners are converted from screen to client coordinates, so that places can be
    // compared wherever the dialog stands on the screen.
    ow::Rect r;
    ow::GetWindowRect(ow::GetDlgItem(d, id), &r);
    ow::Point a{r.left, r.top}, b{r.right, r.bottom};
    ow::ScreenToClient(d, &a);
    ow::ScreenToClient(d, &b);
    return {a.x, a.y, b.x, b.y};
}

// TestProc reads it at WM_INITDIALOG, so a test that wants another id sets it before DLG_RUN and
// puts this value back afterwards.
int32_t g_helpId = 4105;   // above the help file's range: no such id
// Pairs of control id and text id, ended by a pair of zeros. The pairs of kOptions run the other
// way round: the feature first, then the control.
const int32_t kLabels[][2] = {{10, 900}, {0, 0}};
const int32_t kOptions[][2] = {{33, 10}, {34, 11}, {35, 12}, {36, 13}, {0, 0}};
// The rows from top to bottom, ended by 0; closing up works on this list.
const uint16_t kRows[] = {10, 11, 12, 13, 0};

VXLPARAM TestProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    // The help routine sees each message first, and what it handles goes no further. A click on
    // Help therefore doesn't reach the WM_COMMAND case below.
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: {
        // Has to be read before dlg_StartDialog, which may already move the rows.
        for (int k = 0; k < 4; ++k) g_obs.before[k] = Place(d, 10 + k);
        DLG_DialogStart start{g_helpId, 901, kLabels, kOptions, kRows, nullptr};
        dlg_StartDialog(d, start);
        for (int k = 0; k < 4; ++k) g_obs.after[k] = Place(d, 10 + k);
        g_obs.hidden11 = !ow::IsWindowVisible(ow::GetDlgItem(d, 11));
        g_obs.helpOff = !ow::IsWindowVisible(ow::GetDlgItem(d, 9)) && !ow::IsWindowEnabled(ow::GetDlgItem(d, 9));
        g_obs.title = ow::GetWindowText(d);
        g_obs.ok = ow::GetWindowText(ow::GetDlgItem(d, 1));
        g_obs.cancel = ow::GetWindowText(ow::GetDlgItem(d, 2));
        g_obs.help = ow::GetWindowText(ow::GetDlgItem(d, 9));
        g_obs.option = ow::GetWindowText(ow::GetDlgItem(d, 10));
        dlg_AddComboStringData(d, 20, 902, 7);
        dlg_AddComboStringData(d, 20, 903, 8);
        dlg_AddComboTextData(d, 20, "nine", 9);
        // The search gives an index, not the data: the items carry 7, 8 and 9 at the indices 0, 1
        // and 2, so looking for 8 gives 1.
        g_obs.found = dlg_FindComboData(d, 20, 8);
        g_obs.foundNone = dlg_FindComboData(d, 20, 42);
        g_obs.emptyFind = dlg_FindComboData(d, 21, 7);
        g_obs.emptySel = dlg_GetComboSelData(d, 21);
        dlg_SelectComboData(d, 20, 9);
        g_obs.selected = dlg_GetComboSelData(d, 20);
        // No item carries 42. The selection made just before must survive, so kept is 9 again.
        dlg_SelectComboData(d, 20, 42);
        g_obs.kept = dlg_GetComboSelData(d, 20);
        return 1;
    }
    case ow::WM_COMMAND:
        // The low word of wp is the control's id. It is passed on to EndDialog and so becomes the
        // result of DLG_RUN: 1 for OK, 2 for Cancel.
        if ((wp & 0xFFFF) == 1 || (wp & 0xFFFF) == 2) {
            od::EndDialog(d, intptr_t(wp & 0xFFFF));
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// Gives each test a language with just the texts it checks, the test template registered under
// "DLGTEST", and the features 32 to 36 switched on.
class Frame : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(377, "OK")
                        .Add(151, "Cancel")
                        .Add(314, "Help")
                        .Add(900, "Keep the layers")
                        .Add(901, "Test options")
                        .Add(902, "seven")
                        .Add(903, "eight")
                        .Add(1245, "The dialog %s could not be created."),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        ASSERT_EQ(dlg_GetInstance(), DLG_GetInstance());
        std::vector<uint8_t> t = TestTemplate();
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "DLGTEST", t);
        // Features 33 to 36 belong to the four rows of kOptions; 32 decides that a row switched
        // off is hidden as well. The switches outlive a test, so TearDown sets them back to 0.
        for (int f = 32; f <= 36; ++f) CFG_UIsetConfigure(f, 1);
        g_obs = {};
    }
    void TearDown() override {
        for (int f = 32; f <= 36; ++f) CFG_UIsetConfigure(f, 0);
        Library::TearDown();
    }
    COM_GUI gui_{};
};

TEST_F(Frame, FailedRunReportsTheTemplate) {
    // The template's name has to appear in the box in place of the %s of text 1245.
    EXPECT_EQ(DLG_RUN(&gui_, "NOSUCHDIALOG", TestProc, 0), -1);
    std::string boxes = Journal("messagebox");
    EXPECT_NE(boxes.find("The dialog NOSUCHDIALOG could not be created."), std::string::npos) << boxes;
}

TEST_F(Frame, StartSetsTextsAndSwitchesOptionsOff) {
    CFG_UIsetConfigure(34, 0);   // the second row is switched off, and hidden (32)
    // The answer is queued first because DLG_RUN returns only when the dialog has ended; here the
    // click on 1 ends it.
    od::QueueDialogAnswer(od::DialogAnswer("DLGTEST").Click(1));
    EXPECT_EQ(DLG_RUN(&gui_, "DLGTEST", TestProc, 0), 1);
    EXPECT_EQ(g_obs.title, "Test options");
    EXPECT_EQ(g_obs.ok, "OK");
    EXPECT_EQ(g_obs.cancel, "Cancel");
    EXPECT_EQ(g_obs.help, "Help");
    EXPECT_EQ(g_obs.option, "Keep the layers");
    EXPECT_TRUE(g_obs.hidden11);
    EXPECT_TRUE(g_obs.helpOff);   // its help id does not exist
    // The pitch is measured in pixels from the places before the start. With row 11 gone, rows 12
    // and 13 must move up by just this much, while row 10 above the gap stays.
    int32_t row = g_obs.before[2].top - g_obs.before[1].top;
    EXPECT_GT(row, 0);
    EXPECT_EQ(g_obs.after[0].top, g_obs.before[0].top);
    EXPECT_EQ(g_obs.after[2].top, g_obs.before[2].top - row);
    EXPECT_EQ(g_obs.after[3].top, g_obs.before[3].top - row);
    EXPECT_EQ(g_obs.after[3].left, g_obs.before[3].left);
    // Combo routines by item data.
    EXPECT_EQ(g_obs.found, 1);
    EXPECT_EQ(g_obs.foundNone, -1);
    EXPECT_EQ(g_obs.emptyFind, -1);
    EXPECT_EQ(g_obs.emptySel, -1);
    EXPECT_EQ(g_obs.selected, 9);
    EXPECT_EQ(g_obs.kept, 9);
}

TEST_F(Frame, EverythingOnMovesNothing) {
    // Ends with Cancel this time, so the result 2 also shows that the button's id comes through.
    od::QueueDialogAnswer(od::DialogAnswer("DLGTEST").Click(2));
    EXPECT_EQ(DLG_RUN(&gui_, "DLGTEST", TestProc, 0), 2);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g_obs.after[k].top, g_obs.before[k].top) << k;
    EXPECT_FALSE(g_obs.hidden11);
}

std::vector<std::pair<VXWPARAM, VXLPARAM>> g_helpAsked;
intptr_t FrameProc(ow::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    // Notes the parameters of the help request and still hands the message on to the default
    // handling.
    if (m == 2224) g_helpAsked.push_back({wp, lp});
    return ow::DefWindowProc(w, m, wp, lp);
}

TEST_F(Frame, HelpButtonAsksTheFrame) {
    g_helpAsked.clear();
    ow::WndClass c;
    c.name = "DlgTestFrame";
    c.proc = FrameProc;
    ow::RegisterClassEx(c);
    VXHANDLE frame = ow::CreateWindowEx(0, "DlgTestFrame", "", ow::WS_OVERLAPPED, 0, 0, 600, 400, 0, 0, 0, nullptr);
    COM_SetFrameWnd(frame);
    g_helpId = 0;
    // Help is clicked before OK: if the help click closed the dialog, the result would not be the
    // 1 of OK.
    od::QueueDialogAnswer(od::DialogAnswer("DLGTEST").Click(9).Click(1));
    EXPECT_EQ(DLG_RUN(&gui_, "DLGTEST", TestProc, 0), 1);
    // Delivers what is still waiting in the queue; without it the count below could be taken
    // before FrameProc has seen the message.
    ow::PumpMessages();
    // Posted, once, and the dialog stayed open for the OK.
    ASSERT_EQ(g_helpAsked.size(), 1u);
    EXPECT_EQ(g_helpAsked[0].first, 60u);
    EXPECT_EQ(g_helpAsked[0].second, 0);
    // The library keeps the frame's handle beyond this test, so it is taken back here.
    COM_SetFrameWnd(0);
    g_helpId = 4105;
}

// A dialog of buttons and rows made directly, for the layout routines.
struct Layout {
    VXHANDLE d = 0;
    Layout() {
        std::vector<uint8_t> t = TestTemplate();
        // Without a dialog procedure nothing runs dlg_StartDialog, so the controls stay as the
        // template places them until a test calls a layout routine itself.
        d = od::CreateDialogIndirectParam(t.data(), t.size(), 0, nullptr, 0);
    }
    ~Layout() { ow::DestroyWindow(d); }
};

TEST_F(Frame, ButtonsStackFlushRightWithTheirGap) {
    Layout l;
    ASSERT_NE(l.d, 0u);
    // Taken before the stacking, as the expected places are worked out from them.
    ow::Rect ok = Place(l.d, 1), cancel = Place(l.d, 2), help = Place(l.d, 9);
    int32_t gap = cancel.left - ok.right;
    ASSERT_GT(gap, 0);
    // The list runs from the right: Help, Cancel, OK; Help is disabled.
    ow::EnableWindow(ow::GetDlgItem(l.d, 9), false);
    const uint16_t row[] = {9, 2, 1, 0};
    dlg_StackEnabled(l.d, row);
    // Cancel takes over the right edge of the disabled Help, and OK follows one gap further left.
    // In template units, Cancel ends at 196 and starts at 146, so OK ends at 140.
    EXPECT_EQ(Place(l.d, 2).right, help.right);
    EXPECT_EQ(Place(l.d, 1).right, help.right - (cancel.right - cancel.left) - gap);
    EXPECT_EQ(Place(l.d, 1).top, ok.top);
    EXPECT_EQ(Place(l.d, 9).left, help.left);   // disabled: left where it was
}

TEST_F(Frame, FitToEnabledChildren) {
    Layout l;
    ow::Rect before;
    ow::GetWindowRect(l.d, &before);
    // With no enabled child there is nothing to fit to, and the dialog must keep its size rather
    // than shrink to its borders.
    for (ow::HWND c = ow::GetFirstChild(l.d); c; c = ow::GetNextSibling(c)) ow::EnableWindow(c, false);
    dlg_FitToEnabledChildren(l.d);
    ow::Rect same;
    ow::GetWindowRect(l.d, &same);
    EXPECT_EQ(same.right - same.left, before.right - before.left);
    EXPECT_EQ(same.bottom - same.top, before.bottom - before.top);

    ow::EnableWindow(ow::GetDlgItem(l.d, 10), true);
    ow::Rect one = Place(l.d, 10);
    dlg_FitToEnabledChildren(l.d);
    // The margin of 8 by 6 is in dialog units; MapDialogRect turns it into pixels for this dialog
    // before it is used in the sums below.
    ow::Rect fit, margin{0, 0, 8, 6};
    ow::GetWindowRect(l.d, &fit);
    od::MapDialogRect(l.d, &margin);
    EXPECT_EQ(fit.left, before.left);
    EXPECT_EQ(fit.top, before.top);
    // The width is made of the control's own width, a frame on both sides, the margin and one
    // pixel. The control's left offset of 7 units does not enter. The height is made the same way,
    // with the caption added.
    EXPECT_EQ(fit.right - fit.left,
              (one.right - one.left) + 2 * ow::GetSystemMetrics(ow::SM_CXDLGFRAME) + margin.right + 1);
    EXPECT_EQ(fit.bottom - fit.top, (one.bottom - one.top) + 2 * ow::GetSystemMetrics(ow::SM_CYDLGFRAME) +
                                        ow::GetSystemMetrics(ow::SM_CYCAPTION) + margin.bottom + 1);
}

// An id of 0 asks for the font of the dialog itself.
VXHANDLE FontOf(VXHANDLE d, int32_t id) {
    return VXHANDLE(ow::SendMessage(id ? ow::GetDlgItem(d, id) : d, oc::WM_GETFONT, 0, 0));
}

TEST_F(Frame, DialogFontsByPlatformAndLanguage) {
    UseLanguage(LangFile::Language("RUS", "Russian", 204, 1049), "Russian");
    Layout l;
    os::font::HFONT fonts[4] = {};
    for (auto& f : fonts) f = os::font::CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    ow::SendMessage(l.d, oc::WM_SETFONT, fonts[3], 0);   // the template's font, the new ones' base
    // The NT family: the script font of the UI language, whatever font the caller gives.
    EXPECT_EQ(FNT_GetScriptDialogFont(204), 0);
    // This call makes the script font: it is 0 just before and is there just after. The caller's
    // fonts[2] is passed to show that it is not used here.
    EXPECT_EQ(DLG_InitDialogFont(l.d, fonts[2]), 1);
    const VXHANDLE script = FNT_GetScriptDialogFont(204);
    ASSERT_NE(script, 0);
    os::font::LogFontA lf;
    ASSERT_TRUE(os::font::GetFontLogFont(os::font::HFONT(script), &lf));
    EXPECT_EQ(lf.charSet, 204);
    EXPECT_EQ(FontOf(l.d, 0), script);
    EXPECT_EQ(FontOf(l.d, 12), script);
    EXPECT_EQ(FontOf(l.d, 9), script);
    // Before it: the caller's font, else the dialog font.
    os::sysinfo::Version v;
    v.major = 4;
    v.minor = 10;
    v.nt = false;
    os::sysinfo::SetVersion(v);
    // The platform has to be reset after the version is changed, here and again below when the
    // default version is put back, for the next call to go by the new version.
    vx::imh::ResetPlatform();
    EXPECT_EQ(DLG_InitDialogFont(l.d, fonts[2]), 1);
    EXPECT_EQ(FontOf(l.d, 13), fonts[2]);
    EXPECT_EQ(FNT_GetDialogFont(), 0);
    EXPECT_EQ(DLG_InitDialogFont(l.d, 0), 1);
    ASSERT_NE(FNT_GetDialogFont(), 0);
    EXPECT_EQ(FontOf(l.d, 13), FNT_GetDialogFont());
    os::sysinfo::SetVersion(os::sysinfo::Version{});
    vx::imh::ResetPlatform();
    // The dialog and the controls checked here get the base font back first, so that they don't
    // keep the handle of a font that FNT_DestroyDialogFont is about to free.
    for (int id : {0, 9, 12, 13}) ow::SendMessage(id ? ow::GetDlgItem(l.d, id) : l.d, oc::WM_SETFONT, fonts[3], 0);
    FNT_DestroyDialogFont();
    for (auto f : fonts) os::gdi::DeleteObject(f);
}

TEST_F(Frame, CloseLibFreesTheLastSelectionOnce) {
    void* block = RMM_AllocName(4, 16, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    // The block belongs to the library from here on, and the test must not free it itself.
    vx::dlg::SetLastMultiSelection(block);
    EXPECT_EQ(vx::dlg::State().lastMultiSelection, block);
    EXPECT_EQ(iDLG_CloseLib(), 0);
    EXPECT_EQ(vx::dlg::State().lastMultiSelection, nullptr);
    // The pointer is null by now, so the second closing has no block to free and still gives 0.
    EXPECT_EQ(iDLG_CloseLib(), 0);
}

} // namespace
