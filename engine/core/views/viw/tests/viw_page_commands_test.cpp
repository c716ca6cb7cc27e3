// The page dialogs (attributes, font remap, page list, reorder, remove), help, preferences,
// the symbol list, the window cursor, the scroll-bar switches and closing every window with
// saving, on the page and layer fixture.
#include "viw_page_layer_fixture.h"

#include <algorithm>
#include <fstream>

#include "os/help.h"
#include "os/journal.h"
#include "vx/csl_handlers.h"
#include "views/csl/csl_internal.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc_dyna.h"
#include "vx/flr.h"
#include "vx/fmt.h"

namespace viwtest {
namespace {

// What the scripted page dialogs, options dialog and cursor service were asked.
struct Asked {
    int32_t answer = 0;  // what each dialog answers
    std::vector<std::string> calls;
    OBJ_Object* object = nullptr;
    int32_t type = 0;
    DLG_EntityInfoRequest request{};
    intptr_t optionsObject = -1;
    int32_t group = -1, page = -1;
    std::vector<int32_t> cursors;
    std::vector<OBJ_Object*> saved;
};
Asked g_asked;

int32_t PageContents(OBJ_Object* window) { return g_asked.calls.push_back("contents"), g_asked.object = window, g_asked.answer; }
int32_t ObjectReorder(COM_GUI*, OBJ_Object* doc, int32_t type) {
    g_asked.calls.push_back("reorder"), g_asked.object = doc, g_asked.type = type;
    return g_asked.answer;
}
int32_t PageRemove(COM_GUI*, OBJ_Object* doc) { return g_asked.calls.push_back("remove"), g_asked.object = doc, g_asked.answer; }
int32_t EditEntityInfo(COM_GUI*, DLG_EntityInfoRequest* r) {
    g_asked.calls.push_back("attributes"), g_asked.request = *r;
    return g_asked.answer;
}
int32_t PageGoto(OBJ_Object*) { return g_asked.calls.push_back("goto"), g_asked.answer; }
int32_t AboutBox(COM_GUI*) { return g_asked.calls.push_back("about"), 0; }
int32_t Options(intptr_t object, COM_GUI*, int32_t group, int32_t page) {
    g_asked.calls.push_back("options"), g_asked.optionsObject = object, g_asked.group = group, g_asked.page = page;
    return g_asked.answer;
}
int32_t RecordSave(OBJ_Object*, OBJ_Object* doc, int32_t, int32_t) {
    g_asked.saved.push_back(doc);
    DOC_Set(doc, DOC_SET_CLEAR_MODIFIED, 0, 0);
    return 0;
}
int32_t RecordCursor(OBJ_Object*, int32_t code) { return g_asked.cursors.push_back(code), 0; }

class PageCommandsTest : public PageLayerTest {
protected:
    std::vector<std::pair<const char*, void*>> MoreDialogs() override {
        return {{"iDLG_PageContents", reinterpret_cast<void*>(&PageContents)},
                {"iDLG_ObjectReorder", reinterpret_cast<void*>(&ObjectReorder)},
                {"iDLG_PageRemove", reinterpret_cast<void*>(&PageRemove)},
                {"iDLG_EditEntityInfo", reinterpret_cast<void*>(&EditEntityInfo)},
                {"iDLG_PageGoto", reinterpret_cast<void*>(&PageGoto)},
                {"iDLG_AboutBox", reinterpret_cast<void*>(&AboutBox)}};
    }
    void SetUp() override {
        PageLayerTest::SetUp();
        if (IsSkipped()) return;
        g_asked = Asked{};
        options_ = std::make_unique<Library>(
            17, "VX_cdlscript.dll",
            std::vector<std::pair<const char*, void*>>{{"iCDL_Options", reinterpret_cast<void*>(&Options)}});
    }
    void TearDown() override {
        options_.reset();
        PageLayerTest::TearDown();
    }
    static COM_GUI* Gui(OBJ_Object* docwin) { return vx::views::OBJ_GetViewGui(nullptr, docwin); }

    std::unique_ptr<Library> options_;
};

TEST_F(PageCommandsTest, PageListReorderAndRemoveRunTheirDialogs) {
    OBJ_Object* docwin = ShowThree("dialogs");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* doc = OBJ_GetRootTrace(page, VX_HERE);
    const struct {
        int32_t id;
        const char* dialog;
        OBJ_Object* object;
    } kCases[] = {{1186, "contents", docwin}, {1183, "reorder", doc}, {1184, "remove", doc}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        for (int32_t answer : {0, 1}) {
            g_asked.calls.clear(), g_asked.object = nullptr, g_asked.answer = answer;
            const int32_t r = CSU_DoCommand(c.id, 0, docwin, page, 0, 0);
            ASSERT_EQ(g_asked.calls, std::vector<std::string>{c.dialog});
            EXPECT_EQ(g_asked.object, c.object);
            // The reorder dialog's answer is returned as it is; the others fail on a non-zero one.
            EXPECT_EQ(r, answer == 0 ? 0 : c.id == 1183 ? 1 : -1);
        }
    }
    EXPECT_EQ(g_asked.type, OBJ_TYPE_PAGE);
    // A document given directly to the remove handler; a non-object is refused without a dialog.
    g_asked.calls.clear(), g_asked.answer = 0;
    EXPECT_EQ(CSU_PageRemove(Gui(docwin), doc), 0);
    EXPECT_EQ(g_asked.object, doc);
    EXPECT_EQ(CSU_ReorderPages(Gui(docwin), doc), 0);
    EXPECT_EQ(g_asked.calls.size(), 2u);
}

TEST_F(PageCommandsTest, GoToAChosenPage) {
    OBJ_Object* docwin = ShowThree("goto");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* first = PageOf(docwin);
    // The current page or a cancel: nothing happens; a page out of range: -1.
    for (int32_t answer : {1, -100}) {
        g_asked.answer = answer;
        EXPECT_EQ(CSU_DoCommand(1187, 0, docwin, nullptr, 0, 0), 0);
    }
    g_asked.answer = 9;
    EXPECT_EQ(CSU_DoCommand(1187, 0, docwin, nullptr, 0, 0), -1);
    EXPECT_EQ(PageOf(docwin), first);
    EXPECT_TRUE(g_heard.notices.empty());
    g_asked.answer = 3;
    EXPECT_EQ(CSU_DoCommand(1187, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(PageOf(docwin), PageAt(first, 3));
    EXPECT_EQ(g_heard.notices, std::vector<std::string>{"change page"});
    EXPECT_EQ(g_asked.calls.size(), 4u);
}

TEST_F(PageCommandsTest, AttributesAskWithThePagesRequestAndMarkItChanged) {
    // A page of a multi-page file takes its attributes from the file: a single page here.
    OBJ_Object* docwin = Show(G4("attrs", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* doc = OBJ_GetRootTrace(page, VX_HERE);
    g_asked.answer = 0;
    ASSERT_EQ(CSU_PageEditAttributes(Gui(docwin), page), 0);
    ASSERT_EQ(g_asked.calls, std::vector<std::string>{"attributes"});
    EXPECT_EQ(g_asked.request.layer, page);
    EXPECT_EQ(g_asked.request.caption, 134);
    EXPECT_EQ(g_asked.request.okButton, 377);
    EXPECT_EQ(g_asked.request.mode, 6);
    EXPECT_EQ(g_asked.request.raster, nullptr);
    EXPECT_EQ(g_asked.request.dialogId, 1183);
    // Only a page passes the gate.
    g_asked.calls.clear();
    EXPECT_EQ(CSU_PageEditAttributes(Gui(docwin), OBJ_GetFirstChildTrace(page, VX_HERE)), -1);
    EXPECT_TRUE(g_asked.calls.empty());
    // Cancelled, nothing changes; OK marks the page changed.
    ASSERT_EQ(VIW_DetermineChange(doc), 0);
    g_asked.answer = 0;
    ASSERT_EQ(CSU_DoCommand(1194, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(VIW_DetermineChange(doc), 0);
    g_asked.answer = 1;
    ASSERT_EQ(CSU_DoCommand(1194, 0, docwin, page, 0, 0), 0);
    EXPECT_NE(VIW_DetermineChange(doc), 0);
}

TEST_F(PageCommandsTest, FontRemapIsRefusedWithoutTheFontLibrary) {
    OBJ_Object* docwin = ShowThree("remap");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 3);
    g_asked.answer = 1;
    EXPECT_EQ(CSU_DoCommand(1195, 0, docwin, page, 0, 0), -1);
    EXPECT_TRUE(g_asked.calls.empty()) << "no options dialog";
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE), 3);
}

// An edit tool library that counts the tools it is asked to let go.
int g_deselects = 0;
extern "C" int32_t CountDeselect(COM_GUI*, OBJ_Object*) { return ++g_deselects, 0; }

TEST_F(PageCommandsTest, RebuildingTheInterfaceLetsGoOfAToolNoLongerEnabled) {
    OBJ_Object* docwin = ShowThree("rebuild");
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(vx::views::OBJ_GetActiveView(nullptr), docwin);
    RowBinder tools(43, "VX_marktool_count.dll", {{"iEDT_DeselectTool", reinterpret_cast<void*>(&CountDeselect)}});
    struct Case {
        const char* what;
        int32_t tool;
        int deselects;
    };
    // The box tool needs an edit layer, which a raster page has not; fitting is enabled.
    const Case cases[] = {{"no tool", 0, 0}, {"enabled", 1125, 0}, {"no longer enabled", 1237, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_deselects = 0;
        VIW_SetCurrentTool(docwin, c.tool);
        ASSERT_EQ(CSU_RebuildUI(), 0);
        EXPECT_EQ(g_deselects, c.deselects);
    }
    VIW_SetCurrentTool(docwin, 0);
}

// A plug-in reading its file lazily: one page, no content, and a font remap table when
// it has one.
struct RemapFile {
    int next = 0;
    bool table = true;
    int remaps = 0;
};
RemapFile g_remapFile;
int32_t RemapFileCall(int32_t op, void*, intptr_t arg) {
    auto* block = reinterpret_cast<intptr_t*>(arg);
    switch (op) {
    case DOC_DYNA_RELEASE:
    case DOC_DYNA_NAME_PAGE:
    case DOC_DYNA_COMPLETE_NAME:
    case DOC_DYNA_AFTER_CONTENT: return 0;
    case DOC_DYNA_NEXT_PAGE:
        if (g_remapFile.next >= 1) return -1;
        block[0] = g_remapFile.next++;
        return 0;
    case DOC_DYNA_FONT_REMAP:
        if (!g_remapFile.table) return -1;
        block[1] = reinterpret_cast<intptr_t>(&g_remapFile.remaps);
        return 0;
    default: return -1;
    }
}

TEST_F(PageCommandsTest, FontRemapOpensItsPageWhenThePagesFileHasATable) {
    const std::string file = dir_ + "/fonts.vhub";
    { std::ofstream(file) << "hub"; }
    g_remapFile = RemapFile{};
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "fonts.vhub");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    OBJ_Object* doc = DOC_CreateNewDocument("fonts");
    held_.push_back(doc);
    ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(storage));
    ISL_SetProperty(doc, DOC_PROP_DYNA_RESOURCE, VXLPARAM(DOC_CreateDynaResource(RemapFileCall, nullptr)));
    OBJ_Object* page = OBJ_GetFirstChildTrace(doc, VX_HERE);
    ASSERT_NE(page, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(PageOf(docwin), page);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 3);
    // Cancelled: the dialog on its page, the view as it was.
    g_asked.answer = 0;
    ASSERT_EQ(CSU_DoCommand(1195, 0, docwin, page, 0, 0), 0);
    ASSERT_EQ(g_asked.calls, std::vector<std::string>{"options"});
    EXPECT_EQ(g_asked.optionsObject, 0);
    EXPECT_EQ(g_asked.group, 2);
    EXPECT_EQ(g_asked.page, 10);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE), 3);
    // Confirmed: the page is drawn again from the top left of the window, unscaled.
    g_asked.answer = 1;
    VIW_SetProperty(docwin, 108, 0);
    ASSERT_EQ(CSU_DoCommand(1195, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE), 9);
    EXPECT_EQ(VIW_GetProperty(docwin, 108), 1);
    // A file without a table: refused before any dialog.
    g_remapFile.table = false;
    g_asked.calls.clear();
    EXPECT_EQ(CSU_DoCommand(1195, 0, docwin, page, 0, 0), -1);
    EXPECT_TRUE(g_asked.calls.empty());
}

TEST_F(PageCommandsTest, HelpGoesToTheViewerAndPreferencesOpenTheirPage) {
    OBJ_Object* docwin = ShowThree("help");
    ASSERT_NE(docwin, nullptr);
    COM_GUI* gui = Gui(docwin);
    const struct {
        int32_t id;
        uint32_t command;
    } kHelp[] = {{1505, os::help::HELP_INDEX}, {1514, 0x000B}, {1513, 0x0105}};
    for (const auto& h : kHelp) {
        SCOPED_TRACE(h.id);
        const size_t before = os::journal::Of("help").size();
        ASSERT_EQ(CSU_HelpCommand(h.id, gui), 0);
        const auto heard = os::journal::Of("help");
        ASSERT_EQ(heard.size(), before + 1);
        EXPECT_NE(heard.back().text.find(" " + std::to_string(h.command) + " "), std::string::npos) << heard.back().text;
    }
    // The keyboard, command and API topics open by their context id, which is the command's,
    // when the help file maps it; an id it does not map shows 3150 and opens nothing.
    {
        std::filesystem::create_directories(dir_ + "/help");
        ContextHelp help(dir_ + "/help", {1506, 1507, 1512});
        const size_t from = os::journal::Of("help").size();
        for (int32_t id : {1506, 1507, 1512}) ASSERT_EQ(CSU_DoCommand(id, 0, docwin, nullptr, 0, VXLPARAM(gui)), 0);
        EXPECT_EQ(ContextHelp::Asked(from), (std::vector<std::string>{"1506", "1507", "1512"}));
    }
    {
        ContextHelp help(dir_ + "/help", {1506});
        const size_t from = os::journal::Of("help").size();
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_QUIET);
        const size_t boxes = os::journal::Of("messagebox").size();
        ASSERT_EQ(CSU_DoCommand(1512, 0, docwin, nullptr, 0, VXLPARAM(gui)), 0);
        MSG_ChangeMode(MSG_MODE_QUIET);
        EXPECT_TRUE(ContextHelp::Asked(from).empty());
        EXPECT_EQ(os::journal::Of("messagebox").size(), boxes + 1);
    }
    // The boxes need a GUI record.
    EXPECT_EQ(CSU_HelpCommand(1509, nullptr), -1);
    EXPECT_TRUE(g_asked.calls.empty());
    EXPECT_EQ(CSU_HelpCommand(1509, gui), 0);
    EXPECT_EQ(g_asked.calls, std::vector<std::string>{"about"});
    ASSERT_EQ(CSU_HelpSetCursor(), 0);
    EXPECT_EQ(COM_GetHelpMode(), 1);
    COM_SetHelpMode(0, 0);

    // All pages for the options entry, the one page for each single entry.
    const struct {
        int32_t id, group, page;
    } kPrefs[] = {{1393, 0xFFFF, 0}, {1379, 1, 1}, {1381, 1, 3}, {1442, 1, 9}};
    for (const auto& p : kPrefs) {
        SCOPED_TRACE(p.id);
        g_asked.calls.clear(), g_asked.answer = 0;
        ASSERT_EQ(CSU_Preferences(p.id, gui), 0);
        ASSERT_EQ(g_asked.calls, std::vector<std::string>{"options"});
        EXPECT_EQ(g_asked.optionsObject, 1);
        EXPECT_EQ(g_asked.group, p.group);
        EXPECT_EQ(g_asked.page, p.page);
    }
    g_asked.calls.clear();
    EXPECT_EQ(CSU_Preferences(1234, gui), -1) << "not a preference command";
    EXPECT_TRUE(g_asked.calls.empty());
}

TEST_F(PageCommandsTest, TheSymbolListPassesTheSymbolFilesOnly) {
    const std::string folder = dir_ + "/symbols";
    std::filesystem::create_directories(folder);
    auto* file = const_cast<CFG_FileSettings*>(static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)));
    ASSERT_NE(file, nullptr);
    const CFG_FileSettings kept = *file;
    snprintf(file->symbolDir, sizeof file->symbolDir, "%s", folder.c_str());
    snprintf(file->symbolExts, sizeof file->symbolExts, "tif");
    struct Restore {
        CFG_FileSettings* file;
        CFG_FileSettings kept;
        ~Restore() { *file = kept; }
    } restore{file, kept};
    std::filesystem::copy_file(G4("raster", 1), folder + "/raster.tif");
    // Drawings under the symbol extension: an SVG and a plotter file.
    std::ofstream(folder + "/drawing.tif") << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><line x1=\"0\" y1=\"0\" x2=\"100\" y2=\"50\" stroke=\"black\"/></svg>\n";
    std::ofstream(folder + "/plot.tif") << "IN;SP1;PU0,0;PD1000,1000;PU;\n";
    ListWritableFormats();
    struct Seen {
        std::vector<std::string> names;
        std::vector<bool> vector;
    } seen;
    auto callback = [](FMT_FormatId f, int32_t vector, const char* name, VXLPARAM, VXLPARAM context) {
        auto* seen = reinterpret_cast<Seen*>(context);
        seen->names.push_back(name);
        seen->vector.push_back(vector == (f & 0x08000000u ? 1 : 0));
        return int32_t(0);
    };
    EXPECT_EQ(CSL_EnumSymbolList(nullptr, VXLPARAM(&seen)), -1);
    EXPECT_EQ(CSL_EnumSymbolList(callback, 0), -1);
    EXPECT_EQ(CSL_EnumSymbolList(callback, VXLPARAM(&seen)), 0);
    // The drawings pass with their vector flag; the raster file is no symbol.
    std::sort(seen.names.begin(), seen.names.end());
    EXPECT_EQ(seen.names, (std::vector<std::string>{"drawing.tif", "plot.tif"}));
    EXPECT_EQ(seen.vector, (std::vector<bool>{true, true}));
}

TEST_F(PageCommandsTest, TheCursorAndTheScrollBars) {
    OBJ_Object* docwin = ShowThree("cursor");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::views::ViewServices s{};
    s.setCursor = RecordCursor;
    vx::views::SetViewServices(s);
    EXPECT_EQ(CSU_SetCursor(nullptr, page), -1);
    EXPECT_EQ(CSU_SetCursor(docwin, nullptr), -1);
    auto* d = vx::views::Docwin(docwin);
    // An edit-tool mode takes the tool's cursor only over an active edit layer.
    d->cursorId = 110;
    ASSERT_EQ(CSU_SetCursor(docwin, page), 0);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(OBJ_GetFirstChildTrace(page, VX_HERE)));
    ASSERT_EQ(CSU_SetCursor(docwin, page), 0);
    d->cursorId = 130;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    ASSERT_EQ(CSU_SetCursor(docwin, page), 0);
    EXPECT_EQ(g_asked.cursors, (std::vector<int32_t>{0, 110, 130}));
    vx::views::ResetServices();

    const auto hwnd = WindowOf(docwin);
    auto bars = [&] { return win::GetWindowLong(hwnd, win::GWL_STYLE) & (win::WS_HSCROLL | win::WS_VSCROLL); };
    auto repaint = [&] {
        vx::views::Docwin(docwin)->redrawPending = 1;
        win::InvalidateRect(hwnd, nullptr, false);
        win::PumpMessages();
    };
    // Hidden for the document: they stay hidden through a repaint and on the other pages.
    ASSERT_EQ(CSU_SetDocumentScrollBars(docwin, 0), 0);
    EXPECT_EQ(bars(), 0);
    repaint();
    EXPECT_EQ(bars(), 0);
    ASSERT_NE(CSL_PageGoto(docwin, 2), nullptr);
    win::PumpMessages();
    EXPECT_EQ(bars(), 0);
    // Shown again for this page only.
    OBJ_Object* second = PageOf(docwin);
    ASSERT_EQ(CSU_SetPageScrollBars(docwin, second, 1), 0);
    EXPECT_EQ(bars(), int32_t(win::WS_HSCROLL | win::WS_VSCROLL));
    repaint();
    EXPECT_EQ(bars(), int32_t(win::WS_HSCROLL | win::WS_VSCROLL));
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, second, DOC_VIEW_VERT_BAR), 1);
}

TEST_F(PageCommandsTest, CloseAllWithSavingAsksEachChangedWindowToSave) {
    OBJ_Object* a = ShowThree("save1");
    OBJ_Object* b = ShowThree("save2");
    OBJ_Object* c = ShowThree("save3");
    ASSERT_TRUE(a && b && c);
    auto count = [&] {
        int32_t n = 0;
        for (VXHANDLE w = win::GetFirstChild(client_); w; w = win::GetNextSibling(w))
            n += vx::views::DocwinOfWindow(w) != nullptr;
        return n;
    };
    vx::views::SetSaveServices({RecordSave});
    ListWritableFormats();
    OBJ_Object* changed = OBJ_GetRootTrace(PageOf(a), VX_HERE);
    DOC_Set(changed, DOC_SET_MODIFIED, 0, 0);
    // Its window is all that holds the document, as after opening it from the menu.
    held_.erase(std::find(held_.begin(), held_.end(), changed));
    OBJ_DestroyObjectTrace(changed, VX_HERE);
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_QUIET);
    // Save all, then the changed window's own question is cancelled: it stays, unsaved.
    os::dialog::QueueAnswer(os::dialog::IDYES);
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    EXPECT_EQ(CSL_CloseAllWindows(1, 1, 0), -1);
    win::PumpMessages();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(vx::views::DocwinOfWindow(win::GetFirstChild(client_)), a);
    EXPECT_TRUE(g_asked.saved.empty());
    // Save all again, and this time yes: the document is saved and its window closes.
    os::dialog::QueueAnswer(os::dialog::IDYES);
    os::dialog::QueueAnswer(os::dialog::IDYES);
    EXPECT_EQ(CSL_CloseAllWindows(1, 1, 0), 0);
    MSG_ChangeMode(MSG_MODE_QUIET);
    win::PumpMessages();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(g_asked.saved, std::vector<OBJ_Object*>{changed});
}

} // namespace
} // namespace viwtest
