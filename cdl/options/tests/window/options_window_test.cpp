// The view group on a document window's page: the pages show the view's values, a turn and
// the scroll bars reach the window, and SetAll carries the view to the other pages.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../../../../engine/core/platform/imh_internal.h"
#include "dlg_remap_documents.h"
#include "os/controls.h"
#include "os/module.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc_dyna.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/isl_display3d.h"
#include "vx/mpl.h"
#include "vx/doc.h"
#include "vx/viw.h"
#include "vx/later.h"

namespace {

using namespace dlgtest;

// Drives the options dialog from inside: the helpers find controls by id and send the messages a
// user's click would cause. The page list 10107 is a direct child of the dialog, so GetDlgItem
// reaches it; controls on the pages are found with Item, which looks through all descendants.
class OptionsWindow : public RemapDocuments {
protected:
    COM_GUI* Gui(OBJ_Object* docwin) { return reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI)); }
    // Carries the wanted id into the enumeration and the window out of it, since the callback has
    // a single parameter for both.
    struct Found {
        int32_t id;
        win::HWND h;
    };
    // Returning false stops the enumeration, so the first control with the id wins. With no match
    // h keeps its initial 0, which callers test for.
    static bool FindId(win::HWND w, intptr_t p) {
        auto* f = reinterpret_cast<Found*>(p);
        if (win::GetDlgCtrlID(w) != f->id) return true;
        f->h = w;
        return false;
    }
    static win::HWND Item(win::HWND d, int32_t id) {
        Found f{id, 0};
        win::EnumChildWindows(d, &FindId, intptr_t(&f));
        return f.h;
    }
    // BM_SETCHECK changes the mark without notifying anyone, so the page is sent the WM_COMMAND
    // itself. The parameter holds the bare id; its high word of 0 is the notification code for a
    // click. A failed ASSERT leaves this helper only, and the test goes on.
    static void SetCheck(win::HWND d, int32_t id, bool on) {
        win::HWND c = Item(d, id);
        ASSERT_NE(c, 0u) << id;
        win::SendMessage(c, os::controls::BM_SETCHECK, on ? os::controls::BST_CHECKED : os::controls::BST_UNCHECKED, 0);
        win::SendMessage(win::GetParent(c), win::WM_COMMAND, uintptr_t(id), intptr_t(c));
    }
    // Rows of the page list: Display, Scale and rotation, Show, Grid, Window.
    static void Row(win::HWND d, int32_t row) {
        win::HWND list = win::GetDlgItem(d, 10107);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so without the WM_COMMAND that follows the dialog
        // would not learn of the new row. The id goes in the low word and the notification code in
        // the high word.
        win::SendMessage(list, win::LB_SETCURSEL, uintptr_t(row), 0);
        win::SendMessage(d, win::WM_COMMAND, uintptr_t(10107 | (win::LBN_SELCHANGE << 16)), intptr_t(list));
    }
};

TEST_F(OptionsWindow, TheViewPagesEditTheWindowsViewAndSetAllReachesEveryPage) {
    OBJ_Object* docwin = Show(G4Pages("three", 3));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    int32_t rows = 0;
    bool rotationShown = false;
    // The steps are handed over before CDL_Options is called, because they run while that call has
    // the dialog open. A row chosen in one call is read in the next one, when its page is there.
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            rows = int32_t(win::SendMessage(win::GetDlgItem(d, 10107), win::LB_GETCOUNT, 0, 0));
            Row(d, 1);
            return true;
        }
        if (call == 1) {
            // Read before anything is changed: 2014 is the button of rotation 0, the value the
            // view starts with.
            rotationShown = win::SendMessage(Item(d, 2014), os::controls::BM_GETCHECK, 0, 0) == os::controls::BST_CHECKED;
            // The old button is cleared before the new one is set, so the page does not see two
            // rotations checked at once.
            SetCheck(d, 2014, false);
            SetCheck(d, 2017, true);   // 90 degrees
            Row(d, 4);
            return true;
        }
        if (call == 2) {
            SetCheck(d, 2401, true);
            // No step sends command 1 afterwards, so the values checked below have to come from
            // SetAll.
            Command(d, 10112);   // SetAll
            return true;
        }
        return false;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 32, 0), 1);
    EXPECT_EQ(rows, 5);
    EXPECT_TRUE(rotationShown);
    // The property holds an index and not an angle: the 90 degree button is stored as 1.
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR), 1);
    // The horizontal bar's box sets the window's range.
    int32_t lo = -1, hi = -1;
    // Both ends start at -1, so 0 and 10000 can only come from the window itself.
    ASSERT_TRUE(win::GetScrollRange(win::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW)), win::SB_HORZ, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10000);
    // The page the dialog was opened on is checked above; the loop covers the two that only SetAll
    // can have reached.
    for (int32_t n = 2; n <= 3; ++n) {
        OBJ_Object* p = PageAt(page, n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(ISL_GetViewProperty(docwin, p, DOC_VIEW_ROTATION), 1) << n;
        EXPECT_EQ(ISL_GetViewProperty(docwin, p, DOC_VIEW_HORZ_BAR), 1) << n;
    }
}

TEST_F(OptionsWindow, TheDisplayPageMirrorsThePageAndSwitchesItsView) {
    OBJ_Object* docwin = Show(G4Pages("mirror", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const VXLPARAM sampled = ISL_GetViewProperty(docwin, page, DOC_VIEW_SAMPLE);
    // Starts as the opposite of the view's value, so a step that never ran is noticed: with
    // sampled at 1 this is false, and only reading a checked box turns it true.
    bool sampleShown = !sampled;
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            Row(d, 0);
            return true;
        }
        sampleShown = win::SendMessage(Item(d, 2106), os::controls::BM_GETCHECK, 0, 0) == os::controls::BST_CHECKED;
        SetCheck(d, 2102, true);
        SetCheck(d, 2103, true);
        Command(d, 1);
        return true;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 32, 0), 1);
    EXPECT_EQ(sampleShown, sampled == 1);
    // A checked box need not store 1: the mirror reads back as 4, while monochrome reads back as
    // 1.
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_MIRROR), 4);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_MONOCHROME), 1);
}

TEST_F(OptionsWindow, CancelLeavesTheViewAlone) {
    OBJ_Object* docwin = Show(G4Pages("one", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            Row(d, 1);
            return true;
        }
        // The page is really changed before command 2 is sent; otherwise an unchanged view would
        // prove nothing about Cancel.
        SetCheck(d, 2014, false);
        SetCheck(d, 2016, true);
        Command(d, 2);
        return true;
    });
    // The result is 1 after Cancel as well as after OK, so it cannot tell the two apart. The
    // view's own property has to be looked at.
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 32, 0), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 0);
}

// The 3D group on a document window: the window page and the view options page at the root,
// loaded from the view's 3D display state and stored back; the refreshes reach the 3D
// modelling library, here a scripted one bound under its id.
class Options3D : public OptionsWindow {
protected:
    void SetUp() override {
        OptionsWindow::SetUp();
        acis_ = os::module::LoadLibrary(VX_CDL_TEST_ACIS);
        ASSERT_NE(acis_, 0u);
        // Binds the scripted library under id 59 in place of the real one. The stub modules are
        // reset after each change of this binding, here and in TearDown.
        vx::imh::SetRowModule(59, acis_);
        vx::imh::ResetStubModules();
        Fn<void (*)(int32_t)>("acis_script_Reset")(0);
    }
    void TearDown() override {
        // The binding is taken away before FreeLibrary, so that row 59 does not keep the handle of
        // an unloaded module. TearDown also runs when an ASSERT in SetUp failed, hence the test of
        // acis_.
        vx::imh::SetRowModule(59, 0);
        vx::imh::ResetStubModules();
        if (acis_) os::module::FreeLibrary(acis_);
        OptionsWindow::TearDown();
    }
    // The cast is unchecked: F must match the signature of the export with that name.
    template <class F> F Fn(const char* name) { return reinterpret_cast<F>(os::module::GetProcAddress(acis_, name)); }
    // The calls of one operation, each its block's first words.
    std::vector<std::vector<int32_t>> Calls(int32_t operation) {
        std::vector<std::vector<int32_t>> out;
        const int32_t n = Fn<int32_t (*)()>("acis_script_Count")();
        for (int32_t i = 0; i < n; ++i) {
            if (Fn<int32_t (*)(int32_t)>("acis_script_Operation")(i) != operation) continue;
            const unsigned char* b = Fn<const unsigned char* (*)(int32_t)>("acis_script_Block")(i);
            int32_t page = 0;
            std::memcpy(&page, b, 4);
            // Each block begins with the page's id in four bytes. Operation 12 follows it with
            // three single-byte values, giving four numbers per call; the others are read as one
            // 32-bit value at offset 4, giving two. The copies through memcpy avoid reading
            // integers from a byte pointer that may not be aligned.
            if (operation == 12) out.push_back({page, b[4], b[5], b[6]});
            else {
                int32_t value = 0;
                std::memcpy(&value, b + 4, 4);
                out.push_back({page, value});
            }
        }
        return out;
    }
    // Picks the entry by its item data, so the test depends neither on the order of the entries
    // nor on their text. CB_SETCURSEL does not notify the page, so CBN_SELCHANGE is sent by hand.
    // A value that is not in the list is reported as a failure.
    static void Choose(win::HWND d, int32_t id, intptr_t data) {
        win::HWND c = Item(d, id);
        ASSERT_NE(c, 0u) << id;
        for (intptr_t i = 0, n = win::SendMessage(c, os::controls::CB_GETCOUNT, 0, 0); i < n; ++i)
            if (win::SendMessage(c, os::controls::CB_GETITEMDATA, uintptr_t(i), 0) == data) {
                win::SendMessage(c, os::controls::CB_SETCURSEL, uintptr_t(i), 0);
                win::SendMessage(win::GetParent(c), win::WM_COMMAND,
                                 uintptr_t(id | (os::controls::CBN_SELCHANGE << 16)), intptr_t(c));
                return;
            }
        ADD_FAILURE() << id << " has no " << data;
    }
    VXHANDLE acis_ = 0;
};

TEST_F(Options3D, TheViewsPagesStoreItsDisplayStateAndTellTheModellingLibrary) {
    // A new view takes its automatic rotation step from the View settings, as a matrix.
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ASSERT_NE(view, nullptr);
    // CFG_GetDefaults gives a pointer to the live settings, so the whole record is kept and
    // written back once the view has been made.
    const CFG_ViewSettings saved = *view;
    view->autoRotateStep3D[0] = view->autoRotateStep3D[1] = 0.0;
    view->autoRotateStep3D[2] = 12.5;
    OBJ_Object* docwin = Show(G4Pages("solid", 1));
    *view = saved;
    // The settings are restored before this check, because a failed ASSERT leaves the test at once
    // and would carry the 12.5 into later tests.
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    auto* d3 = reinterpret_cast<ISL_Display3D*>(ISL_GetViewProperty(docwin, page, ISL_VIEWPROP_DISPLAY3D));
    ASSERT_NE(d3, nullptr);
    // Each start value differs from what the dialog is told to store, so every store shows:
    // viewMode goes from 1 to 0, drawingWord from 0 to 1, rendering from 1 to 0 and the colour
    // from 0xC0C0C0 to 0xFFFFFF.
    d3->viewMode = 1;
    d3->drawingWord = 0;
    d3->rendering = 1;
    d3->partColour = 0xC0C0C0;
    int32_t rows = 0;
    bool modelShown = false, rowsHidden = false;
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            rows = int32_t(win::SendMessage(win::GetDlgItem(d, 10107), win::LB_GETCOUNT, 0, 0));
            Row(d, 1);
            return true;
        }
        modelShown = win::SendMessage(Item(d, 5173), os::controls::BM_GETCHECK, 0, 0) == os::controls::BST_CHECKED;
        // A raster document's format lacks the flags that show the colour and rendering
        // rows; the initial view is a global setting only.
        rowsHidden = !win::IsWindowVisible(Item(d, 9151)) && !win::IsWindowVisible(Item(d, 9152)) &&
                     !win::IsWindowVisible(Item(d, 5367));
        SetCheck(d, 5173, false);
        SetCheck(d, 5172, true);   // drawing
        // The rendering and colour rows are hidden here, yet Item finds hidden controls too and
        // they still take messages. Their values are stored on OK like those of visible rows.
        Choose(d, 9152, 0);        // rendering
        Choose(d, 9151, 0xFFFFFF); // black
        Command(d, 1);
        return true;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 64, 0), 1);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(modelShown);
    EXPECT_TRUE(rowsHidden);
    EXPECT_EQ(d3->viewMode, 0);
    EXPECT_EQ(d3->drawingWord, 1);
    EXPECT_EQ(d3->rendering, 0);
    EXPECT_EQ(d3->partColour, 0xFFFFFFu);
    double scale = 0.0;
    MPL_Vec3 angles{}, shift{};
    // The rotation is kept as a matrix, so it is taken apart into angles again. The round trip
    // goes through floating point, hence the small tolerance. The step of 12.5 about z must have
    // survived the dialog's OK.
    MPL_MTX3D_Decompose(&d3->rotation, &scale, &angles, &shift);
    EXPECT_NEAR(angles.x, 0.0, 1e-9);
    EXPECT_NEAR(angles.y, 0.0, 1e-9);
    EXPECT_NEAR(angles.z, 12.5, 1e-9);
    // The library is told of a page by its object id, which is the first number of each recorded
    // call.
    const int32_t id = int32_t(OBJ_GetObjectIDTrace(page, __FILE__, __LINE__));
    // Comparing whole lists checks the number of calls as well as their contents: OK must cause
    // exactly one call of operation 12 and one of operation 13, both for this page.
    EXPECT_EQ(Calls(12), (std::vector<std::vector<int32_t>>{{id, 0, 0, 0}}));
    EXPECT_EQ(Calls(13), (std::vector<std::vector<int32_t>>{{id, 0}}));
}

TEST_F(Options3D, TheWindowPageKeepsTheCentreModeInTheDisplayStateAndCancelKeepsAll) {
    OBJ_Object* docwin = Show(G4Pages("solid2", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    auto* d3 = reinterpret_cast<ISL_Display3D*>(ISL_GetViewProperty(docwin, page, ISL_VIEWPROP_DISPLAY3D));
    ASSERT_NE(d3, nullptr);
    d3->centreMode = 3;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_VERT_BAR, 0);
    // Taken after centreMode is set to 3, so the byte comparison below covers that value along
    // with the rest of the state.
    const ISL_Display3D before = *d3;
    // Cancel comes first: it must leave the vertical bar at 0, and the OK of the second round then
    // turns it to 1. In the other order the bar would already be 1 when Cancel is tried.
    for (int32_t button : {2, 1}) {
        Drive([&](win::HWND d, int call) {
            if (call == 0) {
                SetCheck(d, 2402, true);
                Command(d, button);
            }
            return call == 0;
        });
        EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 64, 0), 1);
        EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_VERT_BAR), button == 1 ? 1 : 0) << button;
        EXPECT_EQ(std::memcmp(d3, &before, sizeof before), 0) << button;
        // Nothing of the view options changed: the modelling library hears nothing.
        EXPECT_TRUE(Calls(12).empty() && Calls(13).empty()) << button;
    }
}

// On a page made 3D (a model on its layer, the window in 3D mode) the refreshes act: the
// automatic rotation box refreshes the spin, which hands the window the dynamic rotation
// tool, and the view mode radios send the window into drawing mode and back into modelling.
TEST_F(Options3D, OnAThreeDPageTheSpinAndTheViewModeReachTheWindow) {
    OBJ_Object* docwin = Show(G4Pages("model", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    // Any nonzero value marks the layer as having a model for the is3D below; the address of a
    // local serves as one. It must be cleared before the test returns, which Flat does.
    ISL_SetProperty(layer, DOC_PROP_3DMODEL, VXLPARAM(&layer));
    // The views take a page with a model for 3D as the 3D library would tell them.
    const vx::later::Views views = vx::later::Get().views;
    // Starts as a copy of the current table, so only is3D is replaced and the other entries keep
    // working.
    vx::later::Views threeD = views;
    // Captures nothing, so it finds the layer again from the page it is given. A null page, a page
    // without a layer and a layer without a model all give 0.
    threeD.is3D = [](OBJ_Object* p) -> int32_t {
        OBJ_Object* l = p ? OBJ_GetFirstChildTrace(p, VX_HERE) : nullptr;
        return l && ISL_GetProperty(l, DOC_PROP_3DMODEL) ? 1 : 0;
    };
    vx::later::Set(threeD);
    // Puts the property and the table back on every way out, a failed ASSERT included, so that
    // later tests do not find the replaced is3D.
    struct Flat {
        OBJ_Object* layer;
        vx::later::Views views;
        ~Flat() {
            ISL_SetProperty(layer, DOC_PROP_3DMODEL, 0);
            vx::later::Set(views);
        }
    } flat{layer, views};
    ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_MODE, 1);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_AUTO_ROTATE, 0);
    auto* d3 = reinterpret_cast<ISL_Display3D*>(ISL_GetViewProperty(docwin, page, ISL_VIEWPROP_DISPLAY3D));
    ASSERT_NE(d3, nullptr);
    d3->viewMode = 1;
    // The tool must not be 1561 yet, or finding it after the first run would not show that the
    // refresh selected it.
    ASSERT_NE(VIW_GetCurrentTool(docwin), 1561);
    // Each run opens a new dialog, goes to the view options page, sets the boxes in the given
    // order and sends OK. The window's state carries over from one run to the next.
    auto run = [&](std::initializer_list<std::pair<int32_t, bool>> boxes) {
        Drive([&](win::HWND d, int call) {
            if (call == 0) {
                Row(d, 1);
                return true;
            }
            if (call > 1) return false;
            for (auto [id, on] : boxes) SetCheck(d, id, on);
            Command(d, 1);
            return true;
        });
        EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 64, 0), 1);
    };
    run({{5169, true}});
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_AUTO_ROTATE), 1);
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1561) << "a spinning model is not turned by dynamic rotation";
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE), 1) << "the mode moved without a change";
    // The radio that is on is cleared first, then the other is set. Both the stored viewMode and
    // the window's own 3D mode must follow, here from 1 to 0 and in the next run back to 1.
    run({{5173, false}, {5172, true}});
    EXPECT_EQ(d3->viewMode, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE), 0) << "command 1525 did not reach the window";
    run({{5172, false}, {5173, true}});
    EXPECT_EQ(d3->viewMode, 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE), 1) << "command 1526 did not reach the window";
}

// The table the test document is made with. The fixture owns it: SetUp creates it, TearDown
// destroys it and sets it back to null. Edits accepted in the dialog show up in this very table.
RemapTbl* g_remap = nullptr;

class OptionsRemap : public OptionsWindow {
protected:
    void SetUp() override {
        OptionsWindow::SetUp();
        g_remap = NewRemapTable({"Arial", "Helv", "Tms Rmn"});
        ASSERT_NE(g_remap, nullptr);
    }
    void TearDown() override {
        if (g_remap) FNT_RemapTblDestroy(g_remap);
        g_remap = nullptr;
        OptionsWindow::TearDown();
    }
    OBJ_Object* RemapWindow() {
        OBJ_Object* docwin = nullptr;
        return RemapDocument("remap", {g_remap}, &docwin) ? docwin : nullptr;
    }
    static void PickEntry(win::HWND d, const char* source) {
        win::HWND list = Item(d, 3501);
        // The start index of -1 searches the whole list, and the match is on the full string, so a
        // longer name that begins the same is not taken. A missing entry gives a negative result.
        const intptr_t at = win::SendMessage(list, win::LB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(source));
        ASSERT_GE(at, 0) << source;
        win::SendMessage(list, win::LB_SETCURSEL, uintptr_t(at), 0);
        win::SendMessage(win::GetParent(list), win::WM_COMMAND, uintptr_t(3501 | (win::LBN_SELCHANGE << 16)),
                         intptr_t(list));
    }
};

TEST_F(OptionsRemap, TheDocumentsTableIsEditedOnACopyAndSaveGivesAnEntryToTheSettings) {
    OBJ_Object* docwin = RemapWindow();
    ASSERT_NE(docwin, nullptr);
    ASSERT_NE(DOC_DynaGetFontRemapTable(OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE)), nullptr);
    auto* ft = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    ASSERT_NE(ft, nullptr);
    // The settings may have no table yet. One made here is destroyed again by Release, which also
    // clears the pointer; a table that was already there is left in place.
    const bool ownTable = !ft->remapTable;
    if (ownTable) ft->remapTable = FNT_RemapTblCreate();
    ASSERT_NE(ft->remapTable, nullptr);
    auto* settingsTable = static_cast<RemapTbl*>(ft->remapTable);
    struct Release {
        CFG_FormattedTextSettings* ft;
        bool own;
        ~Release() {
            if (!own) return;
            FNT_RemapTblDestroy(static_cast<RemapTbl*>(ft->remapTable));
            ft->remapTable = nullptr;
        }
    } release{ft, ownTable};
    // Removes the entry first, so that finding it in the settings' table afterwards can only be
    // the work of Save.
    FNT_RemapTblDeleteRemap(settingsTable, "Tms Rmn");
    auto bytes = [] {
        std::ifstream in(SEL_GetINIFilename());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The settings file is compared as a whole before and after: Save may change the table in
    // memory but must not write the file.
    const std::string fileBefore = bytes();
    std::string caption;
    bool saveShown = false, editorOff = false;
    int32_t rows = 0;
    Drive([&](win::HWND d, int call) {
        if (call != 0) return false;
        caption = win::GetWindowText(d);
        rows = int32_t(win::SendMessage(win::GetDlgItem(d, 10107), win::LB_GETCOUNT, 0, 0));
        // Reads the button's own style bit, because IsWindowVisible is also false when a parent
        // window is hidden.
        saveShown = (win::GetWindowLongPtr(Item(d, 3516), win::GWL_STYLE) & win::WS_VISIBLE) != 0;
        // Save hands the chosen entry to the settings' table; Delete takes another out.
        PickEntry(d, "Tms Rmn");
        win::SendMessage(Item(d, 3516), os::controls::BM_CLICK, 0, 0);
        PickEntry(d, "Helv");
        win::SendMessage(Item(d, 3515), os::controls::BM_CLICK, 0, 0);
        // After Delete no entry is being edited, so the editor control must be disabled. This is
        // read before OK, while the dialog still exists.
        editorOff = !win::IsWindowEnabled(Item(d, 3506));
        Command(d, 1);
        return true;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 2, 10), 1);
    // The caption is a message the fixture's language lacks, not the template's empty one.
    EXPECT_EQ(caption, "[string not available]");
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(saveShown);
    EXPECT_TRUE(editorOff);
    // Delete took only Helv out of the document's table. Tms Rmn is now in both tables, so Save
    // copies an entry and does not move it.
    EXPECT_EQ(FNT_RemapTblRemap(g_remap, "Helv"), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(g_remap, "Arial"), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(g_remap, "Tms Rmn"), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(settingsTable, "Tms Rmn"), nullptr);
    EXPECT_EQ(bytes(), fileBefore);

    // Any other start value of a local File request builds nothing.
    rows = -1;
    Drive([&](win::HWND d, int call) {
        if (call == 0) rows = int32_t(win::SendMessage(win::GetDlgItem(d, 10107), win::LB_GETCOUNT, 0, 0));
        return false;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 2, 0), 1);
    EXPECT_EQ(rows, 0);
}

} // namespace
