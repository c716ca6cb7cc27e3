// The open dialog on a display (Xvfb) through the presenter's file dialog: xdotool types a
// name and presses Enter, and the engine's open dialog returns that name in its folder.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/present.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/dlg.h"
#include "vx/rmm.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;

// Runs a blocking dialog call from a function that the presenter's loop calls over and over, with
// g_run carrying the progress between calls and the outcome to the test. In state 0 Script opens
// the dialog and stays inside that call, while the dialog's own loop calls Script again to find
// the window and type into it. State 9 marks the dialog's return, so the test resets g_run before
// the run and reads it afterwards.
struct Steps {
    std::string display, id;
    int state = 0, turns = 0;
    int32_t result = -5;
    std::vector<std::string> names;
    DLG_OpenRequest request{};
} g_run;

bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 40000) return true;
    switch (r.state) {
    case 0: {
        // Set before the call, because Script is entered again during it: still at 0, the nested
        // turn would open a second dialog.
        r.state = 1;
        char** out = nullptr;
        r.result = DLG_OpenDialog(&out, &r.request);   // its loop runs the next states
        for (char** n = out; n && *n; ++n) {
            r.names.push_back(*n);
            RMM_Free(*n);
        }
        if (out) RMM_Free(out);
        r.state = 9;
        return true;
    }
    case 1: {   // the dialog is up: type a name into it and press Enter
        r.id = xvfb::FindWindow(r.display, "Open Scans", 100);
        // The window is not up yet; state stays 1, so the next turn looks again.
        if (r.id.empty()) return false;
        Xdo(g_run.display, {"windowfocus", "--sync", r.id});
        Xdo(g_run.display, {"type", "--window", r.id, "--delay", "20", "plan.tif"});
        Xdo(g_run.display, {"key", "--window", r.id, "Return"});
        r.state = 2;
        return false;
    }
    default: return r.state == 9;
    }
}

class OpenDialogOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxopen", false);
        // A skip inside StartDisplay returns only from that function, so SetUp has to stop by
        // itself.
        if (IsSkipped()) return;
        UseLanguage(English().Add(2212, "Open Scans").Add(382, "All Files"),
                    "English");
        file_ = *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        CFG_FileSettings f = file_;
        f.saveMode = 1;
        scans_ = dir_ + "/scans";
        std::filesystem::create_directories(scans_);
        snprintf(f.documentDir, sizeof f.documentDir, "%s", scans_.c_str());
        CFG_SetDefaults(CFG_FILE, &f, 0);
    }
    void TearDown() override {
        if (!runtime_.empty()) CFG_SetDefaults(CFG_FILE, &file_, 0);
        LibraryOnDisplay::TearDown();
    }
    std::string scans_;
    CFG_FileSettings file_{};
};

TEST_F(OpenDialogOnDisplay, TheTypedNameComesBack) {
    ASSERT_EQ(system(("convert -size 32x16 xc:white -type bilevel '" + scans_ + "/plan.tif'").c_str()), 0);
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.request.one = 1;
    // Text 2212 is "Open Scans", the window title Script searches for; change the two together.
    g_run.request.title = 2212;
    g_run.request.multiple = 1;
    g_run.request.dialogId = 1101;
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the open dialog never ended";
    EXPECT_FALSE(g_run.id.empty()) << "no open dialog on the display";
    EXPECT_EQ(g_run.result, 0);
    EXPECT_EQ(g_run.names, std::vector<std::string>{scans_ + "/plan.tif"});
    EXPECT_NE(Journal("filedialog").find("(presenter)"), std::string::npos);
}

} // namespace
