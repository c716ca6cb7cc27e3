// The File and Edit commands that only hand a window over to a dialog, printer or OLE library,
// run through the command door on a window over a real G4 page with stand-in libraries that
// note what they were given: document information, print preview, printer setup, batch print,
// fax, the layer edit preferences, find, the copy to an OLE object and the reference window.
#include "viw_fixture.h"

#include "os/module.h"
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

namespace viwtest {
namespace {

struct Seen {
    // One entry per recorded call, in order, with numeric arguments in the text, so comparing the
    // list catches a wrong argument, a wrong order or an extra call.
    std::vector<std::string> calls;
    OBJ_Object* object = nullptr;
    OBJ_Object* window = nullptr;
    const COM_GUI* gui = nullptr;
    VXHANDLE hwnd = 0;
    // Tests use unusual values such as 5, 3 or 6, which a command can only return by passing the
    // library's answer through, not by a fixed 0 or -1.
    int32_t answer = 0;
    // Kept apart from calls: SeenTool alone fills it, so an empty list means no tool change was
    // asked for.
    std::vector<int32_t> tools;
};
Seen g_seen;

// Bound by export name through a void pointer, which drops the signature. The compiler therefore
// cannot tell if the parameters stop matching what the caller passes.
extern "C" int32_t SeenInfo(OBJ_Object* object, COM_GUI* gui) {
    g_seen.calls.push_back("info");
    g_seen.object = object, g_seen.gui = gui;
    return g_seen.answer;
}
extern "C" int32_t SeenPrint(OBJ_Object* window, int32_t mode) {
    g_seen.calls.push_back("print " + std::to_string(mode));
    g_seen.window = window;
    return g_seen.answer;
}
extern "C" int32_t SeenFax(COM_GUI* gui, OBJ_Object* window) {
    g_seen.calls.push_back("fax");
    g_seen.gui = gui, g_seen.window = window;
    return g_seen.answer;
}
extern "C" int32_t SeenSetup(COM_GUI* gui) {
    g_seen.calls.push_back("setup");
    g_seen.gui = gui;
    return g_seen.answer;
}
extern "C" int32_t SeenBatch() {
    g_seen.calls.push_back("batch");
    return g_seen.answer;
}
extern "C" int32_t SeenOptions(OBJ_Object* object, COM_GUI* gui, int32_t group, int32_t page) {
    g_seen.calls.push_back("options " + std::to_string(group) + " " + std::to_string(page));
    g_seen.object = object, g_seen.gui = gui;
    return g_seen.answer;
}
extern "C" int32_t SeenFind(OBJ_Object* window, COM_GUI* gui) {
    g_seen.calls.push_back("find");
    g_seen.window = window, g_seen.gui = gui;
    return g_seen.answer;
}
// Neither this nor OleHere records anything, so the call list in the OLE test counts clipboard
// copies alone.
extern "C" int32_t NoOle(VXHANDLE, const char*, int32_t) { return 0; }
extern "C" int32_t OleHere() { return 1; }
extern "C" int32_t SeenClipboard(VXHANDLE hwnd, int32_t) {
    g_seen.calls.push_back("clipboard");
    g_seen.hwnd = hwnd;
    return g_seen.answer;
}
int32_t ToolNow(OBJ_Object*) { return 7; }
// Claims every command id as handled by the client.
int32_t InterceptAll(void*, int32_t) { return 1; }
int32_t SeenTool(OBJ_Object*, int32_t tool) { return g_seen.tools.push_back(tool), 0; }

class DialogCommandsTest : public ViewWindowTest {
protected:
    // A skip returns from here at once, before the record is reset; the test body does not run
    // either.
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // The record outlives a test, and its pointers would otherwise still name the previous
        // test's windows.
        g_seen = Seen{};
    }
    // The property value is the record's address, so tests comparing with it check for the very
    // same record, not an equal copy.
    static const COM_GUI* GuiOf(OBJ_Object* docwin) { return reinterpret_cast<const COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI)); }
    // A refused command: -1 and the library never hears of it.
    static void ExpectRefused(int32_t id, OBJ_Object* docwin, OBJ_Object* page, VXLPARAM gui = 0, int32_t refused = -1) {
        SCOPED_TRACE(id);
        // Compared as a difference, so the helper also works after commands that did reach the
        // library.
        const size_t before = g_seen.calls.size();
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(id, CSL_CMD_DISABLED, 1), 0);
        EXPECT_EQ(CSU_DoCommand(id, 0, docwin, page, 0, gui), refused);
        // Lifted again so that later commands in the same test run normally; a failed expectation
        // above does not stop the helper from getting here.
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(id, CSL_CMD_DISABLED, 0), 0);
        EXPECT_EQ(g_seen.calls.size(), before);
    }
};

TEST_F(DialogCommandsTest, DocumentInfoShowsThePageOrItsFirstLayer) {
    OBJ_Object* docwin = Show(ThreePages(dir_, "info"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    RowBinder dialogs(18, "VX_dlginfo.dll", {{"iDLG_DocumentInfo", reinterpret_cast<void*>(&SeenInfo)}});
    // Every id of the command, the page defaulting to the active window's; the dialog's
    // answer is the command's.
    g_seen.answer = 5;
    for (int32_t id : {1043, 1158, 1219}) {
        SCOPED_TRACE(id);
        // Cleared on each round, or the pointers left by the previous id would satisfy the checks
        // below.
        g_seen.object = nullptr, g_seen.gui = nullptr;
        EXPECT_EQ(CSU_DoCommand(id, 0, nullptr, nullptr, 0, 0), 5);
        EXPECT_EQ(g_seen.object, page);
        EXPECT_EQ(g_seen.gui, GuiOf(docwin));
    }
    COM_GUI own;
    COM_InitGUI(&own);
    ASSERT_EQ(CSU_DocumentInfo(page, &own), 5);
    EXPECT_EQ(g_seen.gui, &own) << "the caller's GUI record wins";
    // With the feature on, the page's first layer is described.
    const int32_t feature = CFG_UIconfigured(10);
    // Feature 10 moves the description from the page to its first child; the setting found before
    // is put back after the command.
    CFG_UIsetConfigure(10, 1);
    ASSERT_EQ(CSU_DoCommand(1043, 0, nullptr, page, 0, 0), 5);
    CFG_UIsetConfigure(10, uint32_t(feature));
    EXPECT_EQ(g_seen.object, OBJ_GetFirstChildTrace(page, VX_HERE));
    ExpectRefused(1043, nullptr, page);
}

TEST_F(DialogCommandsTest, PreviewSetupBatchAndFaxReachThePrinterLibrary) {
    OBJ_Object* docwin = Show(ThreePages(dir_, "printer"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    COM_GUI own;
    COM_InitGUI(&own);
    {
        // The enclosing braces end this binder's life before the next block binds its own row.
        RowBinder printer(4, "VX_prnseen.dll",
                          {{"iPRN_Print", reinterpret_cast<void*>(&SeenPrint)}, {"iPRN_Fax", reinterpret_cast<void*>(&SeenFax)}});
        g_seen.answer = 0;
        ASSERT_EQ(CSU_DoCommand(1073, 0, docwin, page, 0, 0), 0);
        EXPECT_EQ(g_seen.window, docwin);
        ASSERT_EQ(CSU_DoCommand(1031, 0, docwin, page, 0, 0), 0);
        EXPECT_EQ(g_seen.window, docwin);
        EXPECT_EQ(g_seen.gui, GuiOf(docwin)) << "the fax goes with the window's own GUI record";
        // A failing printer is the command's failure.
        g_seen.answer = -1;
        EXPECT_EQ(CSU_DoCommand(1031, 0, docwin, page, 0, 0), -1);
        // One preview, then the successful and the failing fax. The preview is told apart from
        // other printing by its mode, 2.
        EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"print 2", "fax", "fax"}));
        ExpectRefused(1073, docwin, page);
        ExpectRefused(1031, docwin, page);
    }
    {
        RowBinder dialogs(18, "VX_dlgsetup.dll", {{"iDLG_PrinterSetupDialog", reinterpret_cast<void*>(&SeenSetup)}});
        // Emptied so that the count at the end of this block covers the setup dialog alone.
        g_seen = Seen{};
        g_seen.answer = 3;
        EXPECT_EQ(CSU_DoCommand(1033, 0, docwin, page, 0, VXLPARAM(&own)), 3);
        EXPECT_EQ(g_seen.gui, &own);
        EXPECT_EQ(CSU_DoCommand(1033, 0, docwin, page, 0, 0), -1) << "no GUI record, nothing to show the setup on";
        // The GUI record is passed here so that the refusal can only come from the disabled
        // command, not from a missing record as just above.
        ExpectRefused(1033, docwin, page, VXLPARAM(&own));
        // Three setup commands were sent, and only the first reached the dialog.
        EXPECT_EQ(g_seen.calls.size(), 1u);
    }
    {
        RowBinder options(17, "VX_cdlbatch.dll", {{"iCDL_BatchPrint", reinterpret_cast<void*>(&SeenBatch)}});
        g_seen = Seen{};
        g_seen.answer = 4;
        // Batch print works without a window or a page.
        EXPECT_EQ(CSU_DoCommand(1072, 0, nullptr, nullptr, 0, 0), 4);
        ExpectRefused(1072, nullptr, nullptr);
        EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"batch"}));
    }
}

TEST_F(DialogCommandsTest, LayerEditPreferencesOpenTheLayerPageOrTheSystemPage) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "editprefs"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    RowBinder options(17, "VX_cdledit.dll", {{"iCDL_Options", reinterpret_cast<void*>(&SeenOptions)}});
    g_seen.answer = 1;
    // The layer travels as an address in the command's parameter argument, and the dialog must
    // receive that same object.
    ASSERT_EQ(CSU_DoCommand(1080, 0, docwin, page, VXLPARAM(layer), 0), 1);
    EXPECT_EQ(g_seen.object, layer);
    EXPECT_EQ(g_seen.gui, GuiOf(docwin));
    // No layer named and no active edit layer: the system's edit page on a fresh record.
    ASSERT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER), 0);
    ASSERT_EQ(CSU_DoCommand(1080, 0, docwin, page, 0, 0), 1);
    // The record still held the layer from the first command, so null shows that the second call
    // passed no object.
    EXPECT_EQ(g_seen.object, nullptr);
    EXPECT_NE(g_seen.gui, GuiOf(docwin));
    // Both open group 16: page 40 for a named layer, page 69 for the system's settings.
    EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"options 16 40", "options 16 69"}));
    ExpectRefused(1080, docwin, page);
}

TEST_F(DialogCommandsTest, FindTextIsQuietlyRefusedAndOtherwiseOpensOnTheWindow) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "find"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    RowBinder dialogs(18, "VX_dlgfind.dll", {{"iDLG_FindText", reinterpret_cast<void*>(&SeenFind)}});
    g_seen.answer = 0;
    // A page of rasters alone has no text to find: 0 and no dialog.
    ASSERT_EQ(CSU_DoCommand(1083, 0, nullptr, nullptr, 0, 0), 0);
    EXPECT_TRUE(g_seen.calls.empty());
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    const VXLPARAM kind = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND);
    // Only the kind property changes, which is enough for the command to treat the page as
    // searchable; the old kind is put back at the end.
    ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, 4);
    g_seen.answer = 6;
    EXPECT_EQ(CSU_DoCommand(1083, 0, nullptr, nullptr, 0, 0), 6);
    ASSERT_EQ(g_seen.calls.size(), 1u);
    EXPECT_EQ(g_seen.window, docwin) << "the active window is searched";
    EXPECT_EQ(g_seen.gui, GuiOf(docwin));
    // Not enabled: 0, not -1, and no dialog.
    ExpectRefused(1083, docwin, page, 0, 0);
    ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, kind);
}

TEST_F(DialogCommandsTest, CopyToOleObjectHandsTheWindowToTheClipboard) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "ole"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::later::Views v{};
    v.currentTool = ToolNow;
    v.setDocwinTool = SeenTool;
    // Installed before the first copy, so a tool change in any of the attempts below would be
    // noted.
    vx::later::Set(v);
    // Without an OLE library the copy is never offered.
    EXPECT_EQ(CSU_DoCommand(1082, 0, docwin, page, 0, 0), -1);
    // Bound only now, because the attempt above needs the row without this library.
    RowBinder ole(19, "VX_oleseen.dll",
                  {{"iOLE_Initialize", reinterpret_cast<void*>(&NoOle)},
                   {"iOLE_IsOleAvailable", reinterpret_cast<void*>(&OleHere)},
                   {"iOLE_DocumentToClipboard", reinterpret_cast<void*>(&SeenClipboard)}});
    OLE_Initialize(0, "", 0);
    g_seen.answer = 0;
    ASSERT_EQ(CSU_DoCommand(1082, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(g_seen.hwnd, WindowOf(docwin));
    EXPECT_TRUE(g_seen.tools.empty()) << "a page without a model keeps its tool";
    g_seen.answer = -1;
    EXPECT_EQ(CSU_DoCommand(1082, 0, docwin, page, 0, 0), -1);
    // The successful and the failing copy; the attempt before the library was bound added no
    // entry.
    EXPECT_EQ(g_seen.calls.size(), 2u);
    ExpectRefused(1082, docwin, page);
}

TEST_F(DialogCommandsTest, ReferenceWindowCommandTogglesTheEmbeddedChild) {
    {
        const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
        ASSERT_NE(s, nullptr);
        // The defaults come back as const, so they are changed through a copy, and before the
        // window is opened. The test then gets an embedded child instead of a floating window.
        CFG_InitialWindowSettings copy = *s;
        copy.floatingReferenceWindow = 0;
        CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    }
    OBJ_Object* docwin = Show(FaxPage(dir_, "reference"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    ASSERT_EQ(COM_GetActiveDocwin(), docwin);
    // Reads the field afresh on every call, since each toggle changes it.
    auto child = [&] { return VXHANDLE(vx::views::Docwin(docwin)->referenceChild); };
    ASSERT_EQ(CSU_DoCommand(1136, 0, docwin, page, 0, 0), 0);
    EXPECT_NE(child(), VXHANDLE(0));
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_REFERENCE_WINDOW), 1);
    ASSERT_EQ(CSU_DoCommand(1136, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(child(), VXHANDLE(0));
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_REFERENCE_WINDOW), 0);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1136, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1136, 0, docwin, page, 0, 0), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1136, CSL_CMD_DISABLED, 0), 0);
    EXPECT_EQ(child(), VXHANDLE(0)) << "a refused toggle leaves the window as it was";
    // A client that takes the command over gets it: 0, and nothing toggles here.
    vx::later::EngineApi api{};
    api.handleMenuIntercept = InterceptAll;
    vx::later::Set(api);
    EXPECT_EQ(CSU_DoCommand(1136, 0, docwin, page, 0, 0), 0);
    // Puts an empty table back so that later commands are not intercepted.
    vx::later::Set(vx::later::EngineApi{});
    // The child was already absent before the intercepted command, so a toggle that ran anyway
    // would have created one.
    EXPECT_EQ(child(), VXHANDLE(0));
}

} // namespace
} // namespace viwtest
