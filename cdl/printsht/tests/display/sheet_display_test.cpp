// The print sheet on a display (Xvfb) through the presenter: xdotool clicks the Page tab and
// the landscape radio and presses Enter; the page picture in the screenshots turns from
// upright to landscape, the portrait choice shows its icon, and the print state leaves the
// sheet in landscape.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/present.h"
#include "os/printer.h"
#include "os/propsheet.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl_print.h"
#include "vx/obj.h"
#include "vx/prn_state.h"
#include "vx/stubs.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
namespace ps = os::propsheet;

// The script's progress, kept global because Script is re-entered from the sheet's own loop and
// the test reads the results afterwards. States 1 to 3 drive the sheet, 4 waits for it to close
// and 9 means CDL_Print has returned.
struct Steps {
    std::string display, sheetId, shotUpright, shotLandscape;
    // turns counts the calls of Script; shotTurn is the turn at which a screenshot is due, 0 while
    // none is planned.
    int state = 0, turns = 0, shotTurn = 0;
    ow::HWND sheet = 0;
    ow::Rect upright{}, landscape{};   // the picture's group box in the sheet's display window
    ow::Rect portrait{};               // the portrait picture's frame
    OBJ_Object* printState = nullptr;
    // The starting value passes both result checks of the test, so it is state 9 that proves the
    // sheet really ended.
    int32_t result = -5;
} g_run;

// Turns a control's rectangle into coordinates relative to the sheet's window, as the clicks and
// the screenshot crops need. g_run.sheet must be set first. With the sheet at 100,50 a control at
// 300,220 comes out at 200,170.
ow::Rect InWindow(ow::HWND control) {
    ow::Rect r{};
    ow::GetWindowRect(control, &r);
    const ow::Point base = Offset(g_run.sheet);
    return {r.left - base.x, r.top - base.y, r.right - base.x, r.bottom - base.y};
}

void ClickAt(int x, int y) {
    Xdo(g_run.display, {"mousemove", "--window", g_run.sheetId, std::to_string(x), std::to_string(y), "click", "1"});
}

// Width and height of the navy outline of the picture's printable area in the screenshot.
std::pair<int, int> Outline(const std::string& shot, const ow::Rect& r) {
    // ImageMagick's geometry form: a box from 20,40 to 220,190 becomes "200x150+20+40".
    char crop[96];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", r.right - r.left, r.bottom - r.top, r.left, r.top);
    // convert lists the cropped pixels one per line; the script keeps the positions of those
    // coloured #000080 and prints the width and height of the box around them, or "0 0" when there
    // are none.
    const std::string cmd = "/usr/bin/python3 -c \"import subprocess,sys\n"
                            "t=subprocess.run(['convert',sys.argv[1],'-crop',sys.argv[2],'+repage','txt:-'],capture_output=True,text=True).stdout\n"
                            "xs=[];ys=[]\n"
                            "for l in t.splitlines()[1:]:\n"
                            "  if '#000080' in l.upper():\n"
                            "    p=l.split(':')[0].split(','); xs.append(int(p[0])); ys.append(int(p[1]))\n"
                            "print((max(xs)-min(xs)+1) if xs else 0, (max(ys)-min(ys)+1) if ys else 0)\" '" +
                            shot + "' '" + crop + "'";
    FILE* p = popen(cmd.c_str(), "r");
    int w = 0, h = 0;
    // Output other than two numbers counts as 0 by 0, which fails the strict comparisons in the
    // test.
    if (p && fscanf(p, "%d %d", &w, &h) != 2) w = h = 0;
    if (p) pclose(p);
    return {w, h};
}

// One step of a polled state machine: a step whose condition is not met yet answers false and is
// tried again on the next turn.
bool Script(intptr_t) {
    Steps& r = g_run;
    // Past the limit the answer is true whatever the state, so a condition that never comes true
    // is not polled without end.
    if (++r.turns > 60000) return true;
    switch (r.state) {
    case 0: {
        // Must be set before the call: Script runs again inside CDL_Print, and in state 0 it would
        // open a second sheet.
        r.state = 1;
        // iCDL_Print enables OK only when it is given a gui; an empty one is enough.
        COM_GUI gui{};
        r.result = CDL_Print(&gui, r.printState);   // its loop runs the next states
        r.state = 9;
        return true;
    }
    case 1: {   // the sheet is up on the Print page: click the Page tab
        ow::HWND d = ShownDialog(r.display, "Print", &r.sheetId);
        if (!d) return false;
        // InWindow and the later states depend on this handle, so it is stored before the first
        // rectangle is converted.
        r.sheet = d;
        ow::HWND tab = ow::HWND(ow::SendMessage(d, ps::PSM_GETTABCONTROL, 0, 0));
        ow::Rect item{};
        // Index 1 is the second tab. Its rectangle is relative to the tab control, hence the
        // control's own corner is added for the click: an item from 50 to 90 is hit at 70 past the
        // control's left edge.
        ow::SendMessage(tab, oc::TCM_GETITEMRECT, 1, intptr_t(&item));
        const ow::Rect t = InWindow(tab);
        ClickAt(t.left + (item.left + item.right) / 2, t.top + (item.top + item.bottom) / 2);
        r.state = 2;
        return false;
    }
    case 2: {   // the Page page: a screenshot of the upright picture, then landscape
        // The click travels through the display, so the page may change only some turns later.
        if (ps::CurrentPage(r.sheet) != 1) return false;
        if (!r.shotTurn) {
            // the presenter paints what is invalid: the picture's box at least
            ow::InvalidateRect(ow::GetDlgItem(ps::PageWindow(r.sheet, 1), 1086), nullptr, true);
            // Leaves 200 turns for the invalidated picture to be painted before the screenshot.
            r.shotTurn = r.turns + 200;
        }
        if (r.turns < r.shotTurn) return false;
        const ow::HWND page = ps::PageWindow(r.sheet, 1);
        // The rectangles are taken now because the windows are gone by the time the test crops the
        // screenshots.
        r.upright = InWindow(ow::GetDlgItem(page, 1086));
        r.portrait = InWindow(ow::GetDlgItem(page, 5065));
        xvfb::Exec(r.display, {"import", "-window", r.sheetId, r.shotUpright});
        const ow::Rect radio = InWindow(ow::GetDlgItem(page, 5061));
        // Five pixels in from the left edge and at half height, the click lands on the radio's
        // button.
        ClickAt(radio.left + 5, (radio.top + radio.bottom) / 2);
        r.state = 3;
        // Back to 0, so that the next state plans a wait of its own.
        r.shotTurn = 0;
        return false;
    }
    case 3: {   // landscape chosen: a screenshot, then Enter
        const ow::HWND page = ps::PageWindow(r.sheet, 1);
        // Waiting for the check mark ensures that the second screenshot is not planned before the
        // click has arrived.
        if (!od::IsDlgButtonChecked(page, 5061)) return false;
        if (!r.shotTurn) r.shotTurn = r.turns + 200;
        if (r.turns < r.shotTurn) return false;
        r.landscape = InWindow(ow::GetDlgItem(page, 1086));
        xvfb::Exec(r.display, {"import", "-window", r.sheetId, r.shotLandscape});
        Key(g_run.display, r.sheetId, "Return");
        r.state = 4;
        return false;
    }
    // State 4 keeps answering false until CDL_Print returns and the outer call in case 0 sets 9.
    default: return r.state == 9;
    }
}

class SheetOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxsheet");
        // A skip or a fatal failure inside a helper ends only that helper, so SetUp has to test
        // for both itself.
        if (IsSkipped()) return;
        CopyEngineLibraries({"VX2_cdlu.so", "VX2_prn.so", "VX_recog.so", "VX2_eel.so", "VX2_EEL.so", "VX2_mark.so", "VX2_zlib.so"},
                            true);
        if (HasFatalFailure()) return;
        UseLanguage(English()
                        .Add(1590, "Print").Add(3086, "Print").Add(3087, "Page").Add(3088, "Options")
                        .Add(423, "Banner").Add(774, "Stamp").Add(1287, "Portrait").Add(1259, "Landscape")
                        .Add(3072, "Preview").Add(3012, "Paper").Add(3015, "Orientation").Add(3046, "Margins")
                        .Add(1298, "cm").Add(3095, "Pages per sheet").Add(3092, "One")
                        .Add(377, "OK").Add(151, "Cancel"),
                    "English");
        os::printer::Printer a;
        a.name = "A4 PDF", a.driver = "pdfdrv", a.port = "FILE:", a.attributes = os::printer::ATTRIBUTE_DEFAULT;
        // The only paper is taller than wide, 210 by 297 mm, so the upright picture must be taller
        // and the landscape one wider.
        a.pageSizes = {{"A4", 2100, 2970, 9}};
        os::printer::Set({a});
        auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 1));
        ASSERT_NE(print, nullptr);
        ASSERT_EQ(ISL_SetPrinterName("A4 PDF", "pdfdrv", "FILE:"), 0);
        print->mode = 1;
        // a document's page for the print state: OK asks for one that may be printed
        const std::string tif = dir_ + "/page.tif";
        // 248 by 351 pixels at 30 dots per inch are about 8.27 by 11.7 inches, an A4 page.
        ASSERT_EQ(system(("convert -size 248x351 xc:white -monochrome -density 30 -compress Group4 '" + tif + "'").c_str()), 0);
        DOC_InstallObjectHooks();
        HEL_OpenHeaderLib();
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "page.tif");
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        ASSERT_NE(storage, nullptr);
        root_ = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
        // Released before the check on root_, so the storage reference is dropped even when no
        // document was created.
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        ASSERT_NE(root_, nullptr);
        OBJ_Object* page = OBJ_GetFirstChildTrace(root_, VX_HERE);
        void* priv = nullptr;
        state_ = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(PrintState)), &priv, VX_HERE);
        ASSERT_NE(state_, nullptr);
        auto* s = static_cast<PrintState*>(priv);
        *s = PrintState{};
        ASSERT_EQ(PRN_GetPrintInfo(s, nullptr), 1);
        // Without a child page the root object itself stands in.
        s->page = page ? page : root_;
    }
    // Also runs after SetUp was skipped or stopped half way, hence the null checks. The banner
    // data goes before the state object whose private record holds it, and the state goes before
    // the document its page belongs to.
    void TearDown() override {
        if (state_) {
            PRN_DeleteBannerInfo(static_cast<PrintState*>(OBJ_PrivateDataTrace(state_, VX_HERE)));
            OBJ_DestroyObjectTrace(state_, VX_HERE);
        }
        if (root_) OBJ_DestroyObjectTrace(root_, VX_HERE);
        CDL_FreeDevMode();
        PRN_FreePrintContext();
        os::printer::Reset();
        LibraryOnDisplay::TearDown();
    }
    OBJ_Object* root_ = nullptr;
    OBJ_Object* state_ = nullptr;
};

TEST_F(SheetOnDisplay, ThePageTabsLandscapeTurnsThePictureAndEnterKeepsIt) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.printState = state_;
    g_run.shotUpright = dir_ + "/upright.png";
    g_run.shotLandscape = dir_ + "/landscape.png";
    // Blocks until the script is done; everything below looks at what it recorded.
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the sheet never ended";
    EXPECT_FALSE(g_run.sheetId.empty()) << "no sheet on the display";
    EXPECT_NE(g_run.result, -1);
    // iCDL_Print answers 0x8000 for cancel and for the extra button, so this tells Enter's OK from
    // both.
    EXPECT_NE(g_run.result, 0x8000) << "Enter is OK";
    EXPECT_EQ(static_cast<PrintState*>(OBJ_PrivateDataTrace(state_, VX_HERE))->orientationMode, 2);
    const auto up = Outline(g_run.shotUpright, g_run.upright), across = Outline(g_run.shotLandscape, g_run.landscape);
    EXPECT_GT(up.second, up.first) << up.first << "x" << up.second;
    EXPECT_GT(across.first, across.second) << across.first << "x" << across.second;
    // The portrait choice shows its icon, a white page outlined in black, on the dialog's
    // face: neither a black block nor an empty face.
    const ow::Rect& f = g_run.portrait;
    ASSERT_GT(f.right - f.left, 6);
    char crop[96];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", f.right - f.left, f.bottom - f.top, f.left, f.top);
    // The expression turns each pixel into 1 or 0, so mean times width times height is the number
    // of matches: 300 hits in a 32 by 32 frame give 0.293 * 1024 = 300. A failed run gives -1,
    // which fails the two lower bounds.
    auto count = [&](const char* test) {
        FILE* p = popen(("convert '" + g_run.shotUpright + "' -crop " + crop + " +repage -colorspace gray -fx '" + test +
                         "' -format '%[fx:mean*w*h]' info: 2>/dev/null").c_str(), "r");
        double n = -1;
        if (p && fscanf(p, "%lf", &n) != 1) n = -1;
        if (p) pclose(p);
        return n;
    };
    // For a 32 by 32 frame all is 1024: more than 204 pixels must be white, and the black ones
    // must number more than 10 but fewer than 342.
    const double white = count("u>0.95?1:0"), black = count("u<0.1?1:0"), all = double(f.right - f.left) * (f.bottom - f.top);
    EXPECT_GT(white, all / 5) << "no white page in the portrait icon " << crop;
    EXPECT_GT(black, 10) << "no outline in the portrait icon " << crop;
    EXPECT_LT(black, all / 3) << "the portrait icon's place is a black block " << crop;
}

} // namespace
