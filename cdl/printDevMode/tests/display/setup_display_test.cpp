// The print setup on a display (Xvfb) through the presenter: the dialog shows with its
// title, xdotool presses Enter in it, and it closes with OK; the journal holds the run.
#include <filesystem>
#include <string>
#include <vector>

#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/present.h"
#include "os/printer.h"
#include "vx/cfg.h"
#include "vx/isl_print.h"
#include "vx/stubs.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;

struct Steps {
    std::string display, setupId;
    int state = 0, turns = 0;
    int32_t result = -5;
} g_run;

bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 40000) return true;
    switch (r.state) {
    case 0:
        r.state = 1;
        r.result = CDL_PrintSetupDialog(0, "A4 PDF");   // its loop runs the next state
        r.state = 9;
        return true;
    case 1: {
        ow::HWND setup = ow::GetActiveWindow();
        if (!setup || ow::GetWindowText(setup) != "Print Setup") return false;
        r.setupId = xvfb::FindWindow(r.display, "Print Setup", 100);
        if (r.setupId.empty()) return false;
        xvfb::Exec(r.display, {"xdotool", "windowfocus", "--sync", r.setupId});
        xvfb::Exec(r.display, {"xdotool", "key", "--window", r.setupId, "Return"});
        r.state = 2;
        return false;
    }
    default: return r.state == 9;
    }
}

class SetupOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxsetup", false);
        if (IsSkipped()) return;
        CopyEngineLibraries({"VX2_cdlu.so", "VX2_prn.so"});
        if (HasFatalFailure()) return;
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033).Add(3019, "Print Setup").Add(377, "OK"), "English");
        os::printer::Printer a;
        a.name = "A4 PDF", a.driver = "pdfdrv", a.port = "FILE:", a.attributes = os::printer::ATTRIBUTE_DEFAULT;
        os::printer::Set({a});
        ASSERT_NE(CFG_GetDefaults(CFG_PRINT, 1), nullptr);
        ASSERT_EQ(ISL_SetPrinterName("A4 PDF", "pdfdrv", "FILE:"), 0);
    }
    void TearDown() override {
        CDL_FreeDevMode();
        PRN_FreePrintContext();
        os::printer::Reset();
        LibraryOnDisplay::TearDown();
    }
};

TEST_F(SetupOnDisplay, EnterClosesThePrintSetupWithOk) {
    g_run = Steps{};
    g_run.display = server_.Display();
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the print setup never ended";
    EXPECT_EQ(g_run.result, 1);
    EXPECT_FALSE(g_run.setupId.empty()) << "no print setup window on the display";
    const std::string runs = Journal("printdialog");
    EXPECT_NE(runs.find("printer=\"A4 PDF\""), std::string::npos) << runs;
    EXPECT_NE(runs.find("result=1"), std::string::npos) << runs;
    EXPECT_NE(Journal("dialog").find("template=\"#309\" modal result=1 (presenter)"), std::string::npos)
        << Journal("dialog");
}

} // namespace
