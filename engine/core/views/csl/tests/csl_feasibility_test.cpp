/*
 * Asks whether a command can be carried out for a given window and page, and compares the answer
 * with what the scene should allow. In the answer, bit 1 means enabled, 2 checked and 4 removed,
 * so 3 is enabled and checked. Most tests build a page, put view values straight into g_windows
 * and then ask. The last test creates real frame and child windows, because there the active child
 * decides the answer.
 */
#include "viewstest.h"

#include <functional>

using viewstest::g_windows;
using viewstest::ViewsTest;

namespace {

// A page in a window, as a case of the table builds it.
struct Scene {
    OBJ_Object* doc = nullptr;
    OBJ_Object* page = nullptr;
    OBJ_Object* window = nullptr;
};

// Builds the scene that the rules look at. Page makes the document and its window, View and
// LayerShown set what the window reports, and Ask puts the question with the same window and page.
class Feasibility : public ViewsTest {
protected:
    Scene Page(int pages = 1) {
        Scene s;
        s.doc = Document(pages);
        s.page = PageOf(s.doc, 0);
        // Every page gets full rights, so a refusal comes from the rule being tested unless the
        // case itself takes rights away.
        for (int i = 0; i < pages; ++i) ISL_SetProperty(PageOf(s.doc, i), DOC_PROP_PERMISSIONS, 0xFF);
        s.window = Window();
        Show(s.window, s.page);
        return s;
    }
    // View values are keyed by window, object and property number, so a value set for one window
    // or page has no effect on another.
    static void View(const Scene& s, int32_t id, VXLPARAM v) { g_windows.view[{s.window, s.page, id}] = v; }
    // The shown state is kept under the layer and not the page. A layer that was only added
    // therefore counts as hidden.
    static void LayerShown(const Scene& s, OBJ_Object* layer) { g_windows.view[{s.window, layer, 11}] = 1; }
    int32_t Ask(const Scene& s, int32_t id) { return CSL_CheckCommandFeasibility(id, s.window, s.page); }
};

// A file of one page opens as a page with no document above it. The file commands work on
// it as on a document; the commands that need a document of pages do not.
TEST_F(Feasibility, APageOnItsOwnIsTheDocumentOfTheFileCommands) {
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, 0xFF);
    OBJ_Object* raster = AddLayer(page, 1);
    OBJ_Object* window = Window();
    Show(window, page);
    // Property 19 names the raster layer of the page, and property 11 of that layer marks it as
    // shown.
    g_windows.view[{window, page, 19}] = VXLPARAM(raster);
    g_windows.view[{window, raster, 11}] = 1;
    // The stamps are offered with their dialog switched on.
    const int32_t stampDialog = CFG_UIconfigured(1044);
    CFG_UIsetConfigure(1044, 1);
    struct Case {
        const char* what;
        int32_t id, answer;
    };
    const Case cases[] = {
        {"save", 1028, 1},           {"save as", 1029, 1},          {"fax", 1031, 1},
        {"print preview", 1073, 1},  {"document information", 1043, 1}, {"new page after", 1177, 1},
        {"stamp the page", 1344, 1}, {"stamp every page", 1345, 0}, {"next page", 1190, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the enabled bit is compared, so a command that is also checked or removed does not
        // fail for that reason.
        EXPECT_EQ(CSL_CheckCommandFeasibility(c.id, window, page) & 1, c.answer);
    }
    // Read-only, it cannot be saved.
    ISL_SetProperty(page, DOC_PROP_PERMISSIONS, 0x01);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1028, window, page) & 1, 0);
    CFG_UIsetConfigure(1044, uint32_t(stampDialog));
    // No document owns this page, so the test destroys it itself.
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

// Each case starts with a fresh page, lets its build step change one or two things, and then asks
// for one command. The cases often come in pairs that differ in a single condition, which shows
// that this condition decides the answer.
TEST_F(Feasibility, RulesOverLoadedPages) {
    struct Case {
        const char* what;
        int32_t id;
        std::function<void(Feasibility*, Scene&)> build;
        int32_t answer;
    };
    // Gives back a build step that adds n layers of one kind. The values are captured by copy
    // because the step runs long after this call has returned.
    auto layers = [](int n, int32_t kind) {
        return [n, kind](Feasibility* t, Scene& s) {
            for (int i = 0; i < n; ++i) t->AddLayer(s.page, kind);
        };
    };
    // Layer kind 1 is raster and 3 is vector. Rights of 0xFF & ~0x20 make 0xDF: the layer lacks
    // one right, and that alone stops its removal although the page grants everything.
    const Case cases[] = {
        {"compare: two layers", 1224, layers(2, 3), 1},
        {"compare: one layer", 1224, layers(1, 3), 0},
        {"compare: active edit layer", 1224,
         [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 1);
             // Property 18 holds the active edit layer. Two layers are present, so without it
             // compare would be offered.
             View(s, 18, VXLPARAM(t->AddLayer(s.page, 3, 0xFF, true)));
         },
         0},
        {"compare: a raster layer is never the active edit layer", 1224,
         [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 3);
             // A raster layer in the same property does not count as an edit layer, so compare
             // stays available.
             View(s, 18, VXLPARAM(t->AddLayer(s.page, 1)));
         },
         1},
        {"compare: 3D mode", 1224, [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 3);
             t->AddLayer(s.page, 3);
             // Property 51 switches the window to 3D mode, which refuses compare even with two
             // layers.
             View(s, 51, 1);
         },
         0},
        {"sample: shown raster layer", 1152,
         [](Feasibility* t, Scene& s) { LayerShown(s, t->AddLayer(s.page, 1)); }, 1},
        {"sample: hidden raster layer", 1152, layers(1, 1), 0},
        {"sample: checked", 1152,
         [](Feasibility* t, Scene& s) {
             LayerShown(s, t->AddLayer(s.page, 1));
             View(s, 7, 1);
         },
         3},
        {"negative: vector only", 1153,
         [](Feasibility* t, Scene& s) { LayerShown(s, t->AddLayer(s.page, 3)); }, 0},
        {"scale to grey: shown raster", 1160,
         [](Feasibility* t, Scene& s) { LayerShown(s, t->AddLayer(s.page, 1)); }, 1},
        {"raster undo: available", 1332,
         [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 1);
             // Any value other than zero stands for an existing undo object; the next case leaves
             // it unset and gets 0.
             ISL_SetProperty(s.page, DOC_PROP_UNDO_OBJECT, 1);
         },
         1},
        {"raster undo: none", 1332, layers(1, 1), 0},
        {"invert: content", 1131, layers(1, 1), 1},
        {"invert: checked", 1131,
         [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 1);
             // The checked bit comes from the view alone. With a layer the answer is 3, and on an
             // empty page with the same setting it is 2.
             View(s, 1, 1);
         },
         3},
        {"invert: empty page", 1131, [](Feasibility*, Scene&) {}, 0},
        {"invert: checked without content", 1131, [](Feasibility*, Scene& s) { View(s, 1, 1); }, 2},
        {"fit: checked in fit mode", 1125,
         [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 1);
             View(s, 6, 1);
         },
         3},
        {"remove layer: layer access", 1217,
         [](Feasibility* t, Scene& s) { t->AddLayer(s.page, 3, 0xFF & ~0x20); }, 0},
        {"remove layer: granted", 1217, layers(1, 3), 1},
        {"new layer: page access", 1205,
         [](Feasibility*, Scene& s) { ISL_SetProperty(s.page, DOC_PROP_PERMISSIONS, 0x01); }, 0},
        {"new layer: granted", 1205, [](Feasibility*, Scene&) {}, 1},
        {"next page: last page", 1190, [](Feasibility*, Scene&) {}, 0},
        {"exit", 1040, [](Feasibility*, Scene&) {}, 1},
        {"sub-menu", -12, [](Feasibility*, Scene&) {}, 1},
        {"scroll bars", 1156, [](Feasibility*, Scene&) {}, 0},
        {"check-in without a client", 1034, [](Feasibility*, Scene&) {}, 4},
        {"check-in with a client", 1034, [](Feasibility*, Scene&) { g_windows.notifications = {32784}; }, 1},
        {"3D view without 3D mode", 1530, layers(1, 1), 0},
        {"3D view in 3D mode", 1530, [](Feasibility*, Scene& s) { View(s, 51, 1); }, 1},
        {"no window given", 1485, [](Feasibility*, Scene&) {}, 0},
        {"save", 1028, layers(1, 1), 1},
        {"save: read-only document", 1028,
         [](Feasibility* t, Scene& s) {
             t->AddLayer(s.page, 1);
             ISL_SetProperty(s.page, DOC_PROP_PERMISSIONS, 0x01);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check-in case leaves a client notification behind, which would change the answer for
        // later cases.
        g_windows.notifications.clear();
        Scene s = Page();
        c.build(this, s);
        EXPECT_EQ(Ask(s, c.id), c.answer);
    }
}

TEST_F(Feasibility, PageNeighbours) {
    Scene s = Page(3);
    EXPECT_EQ(Ask(s, 1190), 1);
    EXPECT_EQ(Ask(s, 1188), 0);
    // The page asked about and the page shown in the window have to change together, or the
    // question would mix two pages.
    s.page = PageOf(s.doc, 1);
    Show(s.window, s.page);
    EXPECT_EQ(Ask(s, 1188), 1);
    EXPECT_EQ(Ask(s, 1184), 1);
}

// A recent file command is offered while its position is below the number of files. The answers
// fit a first file at 1055: with 3 files 1057 is the last one offered, and with 6 files it is
// 1060. The rest answer 4, removed.
TEST_F(Feasibility, RecentFilesAreOfferedWhileThereAreSome) {
    Scene s = Page();
    g_windows.recent = 3;
    EXPECT_EQ(Ask(s, 1060), 4);
    EXPECT_EQ(Ask(s, 1057), 1);
    g_windows.recent = 6;
    EXPECT_EQ(Ask(s, 1060), 1);
    EXPECT_EQ(Ask(s, 1061), 4);
}

TEST_F(Feasibility, SystemMenuAndUnknownIds) {
    EXPECT_EQ(CSL_CheckCommandFeasibility(0xF060 + 1, nullptr, nullptr), 1);
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 0xF0A0, 51), 0);
    OpenLog();
    // The enabling call passes the id on to the feasibility rules, which log it. A repeated
    // question is logged again, so the count below reaches 2.
    EXPECT_EQ(CSL_CheckCommandEnabling(nullptr, nullptr, 1255, 51), 0);
    EXPECT_EQ(Occurrences(LogText(), "Missing test command case 1255"), 1);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1255, nullptr, nullptr), 0);
    EXPECT_EQ(Occurrences(LogText(), "Missing test command case 1255"), 2);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1443, nullptr, nullptr), 0);
    EXPECT_EQ(Occurrences(LogText(), "Missing test command case 1443"), 1);
    // Never enabled by design, not a missing case.
    EXPECT_EQ(CSL_CheckCommandFeasibility(1156, nullptr, nullptr), 0);
    EXPECT_EQ(Occurrences(LogText(), "1156"), 0);
}

// Runs every built-in command without a window or page, so each rule must also cope with null for
// both.
TEST_F(Feasibility, EveryBuiltinIdHasARuleOrIsMeantToBeMissing) {
    // The ids the rule table leaves to the missing-case log.
    const std::vector<int32_t> missing = {1247, 1255, 1264, 1265, 1411, 1412, 1413, 1414, 1415, 1416, 1417, 1418,
                                          1419, 1420, 1421, 1422, 1423, 1424, 1425, 1443, 1491, 1492, 1493, 1598};
    OpenLog();
    int32_t count = 0;
    const vx::views::BuiltinCommand* rows = vx::views::BuiltinCommands(&count);
    std::vector<int32_t> logged;
    for (int32_t i = 0; i < count; ++i) {
        std::string before = LogText();
        CSL_CheckCommandFeasibility(rows[i].id, nullptr, nullptr);
        // Any growth of the log counts, whatever the text says. A rule that logs something else
        // would therefore appear in the list too.
        if (LogText().size() != before.size()) logged.push_back(rows[i].id);
    }
    // The ids are collected in table order and compared as a sequence, so the expected list must
    // keep that order.
    EXPECT_EQ(logged, missing);
}

} // namespace

namespace {

namespace w = os::window;

intptr_t FrameProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) { return w::DefWindowProc(h, m, wp, lp); }
// An MDI child must hand its messages to DefMDIChildProc; with DefWindowProc, activation and
// minimising would not work properly.
intptr_t ChildProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) { return w::DefMDIChildProc(h, m, wp, lp); }

// The frame's active document child decides the commands that need no window of their own.
TEST_F(Feasibility, TheFramesActiveChildStandsInForAWindow) {
    ASSERT_TRUE(w::RegisterClass("Frame", FrameProc));
    ASSERT_TRUE(w::RegisterClass("Vexilor:ViewChild", ChildProc));
    ASSERT_TRUE(w::RegisterClass("Vexilor:RoiDetailClass", ChildProc));
    w::HWND frame = w::CreateWindowEx(0, "Frame", "frame", w::WS_OVERLAPPEDWINDOW | w::WS_VISIBLE, 0, 0, 800, 600, 0,
                                      0, 0, nullptr);
    w::ClientCreateStruct ccs{0, 5000};
    w::HWND client = w::CreateWindowEx(0, "MDICLIENT", "", w::WS_CHILD | w::WS_VISIBLE, 0, 0, 700, 500, frame, 0xCAC,
                                       0, &ccs);
    ASSERT_NE(client, 0u);
    COM_SetFrameWnd(frame);
    Scene s = Page();
    AddLayer(s.page, 1);
    // With no window given and no child in the frame there is nothing to act on, while the same
    // command with a window is offered.
    EXPECT_EQ(CSL_CheckCommandFeasibility(1047, nullptr, s.page), 0);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1047, s.window, s.page), 1);

    // The message is sent and not posted, so the structure on the stack is still alive when it is
    // read. The new child becomes the active one.
    auto make = [&](const char* cls) {
        w::MdiCreateStruct m;
        m.className = cls;
        return w::HWND(w::SendMessage(client, w::WM_MDICREATE, 0, reinterpret_cast<intptr_t>(&m)));
    };
    w::HWND view = make("Vexilor:ViewChild");
    ASSERT_NE(view, 0u);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1047, nullptr, s.page), 1);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1125, s.window, s.page), 1);
    w::ShowWindow(view, w::SW_MINIMIZE);
    // A minimised child no longer stands in for a window, although it still exists.
    EXPECT_EQ(CSL_CheckCommandFeasibility(1047, nullptr, s.page), 0);
    // A region-of-interest detail window in front: fit does not apply.
    ASSERT_NE(make("Vexilor:RoiDetailClass"), 0u);
    // The window and page are the same as when 1125 answered 1, so only the class of the active
    // child has changed the answer.
    EXPECT_EQ(CSL_CheckCommandFeasibility(1125, s.window, s.page), 0);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1048, nullptr, s.page), 1);
    // The frame is shared state and is cleared so that later tests do not find this one.
    COM_SetFrameWnd(0);
}

} // namespace
