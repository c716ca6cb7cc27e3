// The tool parameter dialog on a display (Xvfb) through the presenter, over a document
// window: xdotool clicks the Arc entry of the page list, and the Arc page's controls take
// the Line page's place (the screenshots of the page area differ, the Line controls are gone).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dlg_pages.h"
#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/present.h"
#include "parmsdlg.h"
#include "vx/com.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;

struct Steps {
    std::string display, shotLine, shotArc, dialogId;
    int state = 0, turns = 0, shotTurn = 0;
    ow::HWND owner = 0, dialog = 0;
    bool lineShown = false, lineGone = false, arcShown = false;
    ow::Rect page{};   // the page area in the dialog's display window
    DLG_ToolDefaults block{};
    ToolParmsRequest q{};
} g_run;

bool Visible(ow::HWND d, int32_t id) { return ow::IsWindowVisible(ow::GetDlgItem(d, id)); }

bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 40000) return true;
    switch (r.state) {
    case 0: {
        r.state = 1;
        r.owner = HiddenOwner();
        r.q.mode = kModeObject;
        r.q.defaults = &r.block;
        if (dlg_BuildToolPageList(&r.q, dlg_KindMaskToPageMask(0x3, nullptr)) == 0) {
            r.q.current = 1;   // Line
            dlg_RunToolParms(r.owner, &r.q);   // its loop runs the next states
        }
        dlg_FreeToolPageList(&r.q);
        r.state = 9;
        return true;
    }
    case 1: {   // the dialog is up at the Line page: screenshot, then click the Arc entry
        ow::HWND d = ShownDialog(r.display, "Selection - Line", &r.dialogId);
        if (!d) return false;
        r.dialog = d;
        r.lineShown = Visible(d, 2101) && Visible(d, 2105);
        if (!r.shotTurn) r.shotTurn = r.turns + 50;
        if (r.turns < r.shotTurn) return false;
        xvfb::Exec(r.display, {"import", "-window", r.dialogId, r.shotLine});
        ow::Rect p{};
        ow::GetWindowRect(ow::GetDlgItem(d, kPagePlaceholder), &p);
        const ow::Point base = Offset(d);
        r.page = {p.left - base.x, p.top - base.y, p.right - base.x, p.bottom - base.y};
        ow::Rect item{};
        od::SendDlgItemMessage(d, kPageList, ow::LB_GETITEMRECT, 2, intptr_t(&item));
        ow::Rect list{};
        ow::GetWindowRect(ow::GetDlgItem(d, kPageList), &list);
        const int x = list.left - base.x + (item.left + item.right) / 2, y = list.top - base.y + (item.top + item.bottom) / 2;
        Xdo(g_run.display, {"mousemove", "--window", r.dialogId, std::to_string(x), std::to_string(y), "click", "1"});
        r.state = 2;
        r.shotTurn = 0;
        return false;
    }
    case 2: {   // the Arc page replaces the Line page
        if (!ow::GetDlgItem(r.dialog, 2224)) return false;
        if (!r.shotTurn) r.shotTurn = r.turns + 50;
        if (r.turns < r.shotTurn) return false;
        r.lineGone = !ow::GetDlgItem(r.dialog, 2101) && !ow::GetDlgItem(r.dialog, 2105);
        r.arcShown = Visible(r.dialog, 2224) && Visible(r.dialog, 2228);
        xvfb::Exec(r.display, {"import", "-window", r.dialogId, r.shotArc});
        Key(g_run.display, r.dialogId, "Escape");
        r.state = 3;
        return false;
    }
    default: return r.state == 9;
    }
}

class ToolParmsOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxparms");
        if (IsSkipped()) return;
        UseLanguage(English()
                        .Add(616, "Selection - %s")
                        .Add(636, "Global")
                        .Add(641, "Line")
                        .Add(627, "Arc")
                        .Add(377, "OK")
                        .Add(151, "Cancel"),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
    }
    void TearDown() override {
        if (g_run.owner) ow::DestroyWindow(g_run.owner);
        LibraryOnDisplay::TearDown();
    }
};

TEST_F(ToolParmsOnDisplay, ClickingArcInThePageListReplacesTheLinePage) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shotLine = dir_ + "/line.png";
    g_run.shotArc = dir_ + "/arc.png";
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_NE(g_run.owner, 0u);
    EXPECT_EQ(g_run.state, 9) << "the dialog never ended";
    EXPECT_FALSE(g_run.dialogId.empty()) << "no dialog on the display";
    EXPECT_TRUE(g_run.lineShown);
    EXPECT_TRUE(g_run.lineGone);
    EXPECT_TRUE(g_run.arcShown);
    EXPECT_GT(Differ(g_run.shotLine, g_run.shotArc, g_run.page), 0) << "the page area looks the same";
}

} // namespace
