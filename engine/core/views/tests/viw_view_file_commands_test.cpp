// The view and File commands run through the command door on a window over a real G4 page:
// turns to a quarter, the zoom window dragged with the mouse and the context zoom, each
// compared with the renderer's picture of the result; open through a scripted open dialog,
// new, close, print and the gates of the File and context-menu handlers.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <deque>

#include "os/module.h"
#include "vx/dlg.h"
#include "vx/rmm.h"

namespace viwtest {
namespace {

// A stand-in library under a row: entries by name for the life of the binder.
class RowBinder {
public:
    RowBinder(int32_t row, const char* name, std::vector<std::pair<const char*, void*>> entries) : name_(name) {
        for (auto& e : entries) os::module::SetSystemEntry(name_, e.first, e.second);
        os::module::SetSystemModule(name_, true);
        module_ = os::module::LoadLibrary(name_);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(row, module_);
    }
    ~RowBinder() {
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(name_, false);
    }

private:
    const char* name_;
    os::Handle module_ = 0;
};

struct Script {
    std::vector<std::string> files;  // empty: the dialog is cancelled
    int32_t asMultipage = 0;
    int opens = 0;
    DLG_OpenRequest seen{};
    std::vector<std::pair<OBJ_Object*, int32_t>> prints;
};
Script g_script;

char* Copy(const std::string& s) {
    auto* p = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, VX_HERE));
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}
extern "C" int32_t ScriptedOpen(char*** names, DLG_OpenRequest* r) {
    g_script.opens++;
    g_script.seen = *r;
    if (g_script.files.empty()) return 1;
    auto** list = static_cast<char**>(RMM_AllocName(sizeof(char*) * (g_script.files.size() + 1), 1, VX_HERE));
    for (size_t i = 0; i < g_script.files.size(); ++i) list[i] = Copy(g_script.files[i]);
    list[g_script.files.size()] = nullptr;
    *names = list;
    r->asMultipage = g_script.asMultipage;
    return 0;
}
// The dialog library's MDI child default: the platform's.
extern "C" VXLPARAM ChildDefault(VXHANDLE w, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    return win::DefMDIChildProc(w, m, wp, lp);
}
extern "C" int32_t ScriptedPrint(OBJ_Object* window, int32_t mode) {
    g_script.prints.push_back({window, mode});
    return 0;
}

class CommandsTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        g_script = Script{};
    }
    OBJ_Object* Show(const std::string& tif) {
        OBJ_Object* doc = Open(tif);
        if (!doc) return nullptr;
        OBJ_Object* docwin = NewWindow(doc);
        if (docwin) {
            ClientSize(WindowOf(docwin), 500, 400);
            win::PumpMessages();
        }
        return docwin;
    }
    void ExpectWindowIsRender(OBJ_Object* docwin) {
        win::InvalidateRect(WindowOf(docwin), nullptr, false);
        win::PumpMessages();
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin), &c);
        EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == Rendered(docwin, c.right, c.bottom));
    }
    static double ScaleOf(OBJ_Object* docwin) {
        return *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, PageOf(docwin), 5));
    }
    int32_t Windows() const {
        int32_t n = 0;
        for (VXHANDLE w = win::GetFirstChild(client_); w; w = win::GetNextSibling(w)) n += vx::views::DocwinOfWindow(w) != nullptr;
        return n;
    }
    // A press, drag and release of the left button between two client points.
    static void Drag(OBJ_Object* docwin, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        CSU_LeftMouseDown(docwin, x1, y1, 1);
        CSU_MouseMove(docwin, (x1 + x2) / 2, (y1 + y2) / 2, 1);
        CSU_MouseMove(docwin, x2, y2, 1);
        CSU_LeftMouseUp(docwin, x2, y2, 0);
        win::PumpMessages();
    }
};

TEST_F(CommandsTest, TurnsToAQuarterGoFromWhereverTheViewIs) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "quarters"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    ASSERT_EQ(ISL_GetViewProperty(docwin, page, 3), 0);
    // From each start, each target: the view ends on the target's quarter.
    const struct {
        int32_t command, quarter;
    } kTurns[] = {{1143, 1}, {1143, 1}, {1145, 3}, {1144, 2}, {1142, 0}, {1145, 3}, {1143, 1}, {1142, 0}};
    for (const auto& t : kTurns) {
        SCOPED_TRACE(t.command);
        ASSERT_EQ(CSU_DoCommand(t.command, 0, docwin, page, 0, 0), 0);
        EXPECT_EQ(ISL_GetViewProperty(docwin, page, 3), t.quarter);
    }
    ASSERT_EQ(CSU_DoCommand(1145, 0, docwin, page, 0, 0), 0);
    ExpectWindowIsRender(docwin);
    // The same as turning there step by step.
    ASSERT_EQ(CSU_DoCommand(1142, 0, docwin, page, 0, 0), 0);
    ASSERT_EQ(CSU_DoCommand(1132, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 3), 3);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1144, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1144, 0, docwin, page, 0, 0), -1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 3), 3) << "a refused turn changes nothing";
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1144, CSL_CMD_DISABLED, 0), 0);
}

TEST_F(CommandsTest, TheZoomWindowFillsTheWindowWithTheDraggedRegion) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "zoomwin"));
    ASSERT_NE(docwin, nullptr);
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ASSERT_NE(view, nullptr);
    view->confirmZoomRegion = 0;
    const double before = ScaleOf(docwin);
    ASSERT_EQ(CSU_DoCommand(1159, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(VIW_GetProperty(docwin, 126), 1) << "the zoom window is running";
    // A quarter of the window's width: the scale grows about four times.
    Drag(docwin, 100, 100, 225, 200);
    EXPECT_EQ(VIW_GetProperty(docwin, 126), 0) << "and ends with the release";
    const double after = ScaleOf(docwin);
    EXPECT_GT(after, before * 3.0);
    EXPECT_LT(after, before * 5.0);
    ExpectWindowIsRender(docwin);

    // The context zoom fills the window with the last context drag's rectangle.
    vx::views::DocwinRecord* d = vx::views::Docwin(docwin);
    ASSERT_NE(d, nullptr);
    const int32_t band[6] = {50, 50, 300, 250, 50, 50};
    memcpy(d->rightDrag, band, sizeof band);
    ASSERT_EQ(CSU_DoCommand(1099, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_GT(ScaleOf(docwin), after * 1.5);
    ExpectWindowIsRender(docwin);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1159, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1159, 0, docwin, nullptr, 0, 0), -1);
    EXPECT_EQ(VIW_GetProperty(docwin, 126), 0);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1159, CSL_CMD_DISABLED, 0), 0);
}

TEST_F(CommandsTest, OpenNewAndCloseThroughTheFileMenu) {
    RowBinder dialogs(18, "VX_dlgopen.dll", {{"iDLG_OpenDialog", reinterpret_cast<void*>(&ScriptedOpen)},
                                                  {"iDLG_DefMDIChildProcUI", reinterpret_cast<void*>(&ChildDefault)}});
    const std::string a = FaxPage(dir_, "opened"), b = FaxPage(dir_, "second");
    // Cancelled: nothing opens.
    EXPECT_EQ(CSU_DoCommand(1026, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(g_script.opens, 1);
    EXPECT_EQ(g_script.seen.title, 2212);
    EXPECT_EQ(g_script.seen.multiple, 1);
    EXPECT_EQ(Windows(), 0);
    // One file: one window over its page, the pixels the renderer's.
    g_script.files = {a};
    ASSERT_EQ(CSU_DoCommand(1026, 0, nullptr, nullptr, 0, 0), 0);
    win::PumpMessages();
    ASSERT_EQ(Windows(), 1);
    OBJ_Object* docwin = vx::views::DocwinOfWindow(win::GetFirstChild(client_));
    ASSERT_NE(docwin, nullptr);
    ASSERT_NE(PageOf(docwin), nullptr);
    EXPECT_EQ(RasterOf(FirstRaster(PageOf(docwin))), RasterOfFile(a, rastertest::Path("open_a.pbm")));
    // Two files asked to be one document: one window on a two-page document.
    g_script.files = {a, b};
    g_script.asMultipage = 1;
    ASSERT_EQ(CSU_DoCommand(1026, 0, nullptr, nullptr, 0, 0), 0);
    win::PumpMessages();
    ASSERT_EQ(Windows(), 2);
    OBJ_Object* both = nullptr;
    for (VXHANDLE w = win::GetFirstChild(client_); w; w = win::GetNextSibling(w))
        if (OBJ_Object* dw = vx::views::DocwinOfWindow(w); dw && dw != docwin) both = dw;
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(DOC_Get(OBJ_GetRootTrace(PageOf(both), VX_HERE), DOC_GET_PAGE_COUNT, 0, 0), 2);

    // Close the first document: its window goes, the other stays.
    ASSERT_EQ(CSU_DoCommand(1047, 0, docwin, nullptr, 0, 0), 0);
    win::PumpMessages();
    EXPECT_EQ(Windows(), 1);
    // A new document: a window over an empty page.
    ASSERT_EQ(CSU_DoCommand(1025, 0, nullptr, nullptr, 0, 0), 0);
    win::PumpMessages();
    EXPECT_EQ(Windows(), 2);
    // Refused gates change nothing.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1026, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1026, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(g_script.opens, 3);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1026, CSL_CMD_DISABLED, 0), 0);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1025, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1025, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(Windows(), 2);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1025, CSL_CMD_DISABLED, 0), 0);
}

TEST_F(CommandsTest, PrintAndPreviewReachThePrinterLibraryThroughTheirGates) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "printed"));
    ASSERT_NE(docwin, nullptr);
    {
        RowBinder printer(4, "VX_prntest.dll", {{"iPRN_Print", reinterpret_cast<void*>(&ScriptedPrint)}});
        EXPECT_EQ(CSU_DoCommand(1032, 0, docwin, nullptr, 0, 0), 0);
        ASSERT_EQ(g_script.prints.size(), 1u);
        EXPECT_EQ(g_script.prints[0], std::make_pair(docwin, 0));
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(1032, CSL_CMD_DISABLED, 1), 0);
        EXPECT_EQ(CSU_DoCommand(1032, 0, docwin, nullptr, 0, 0), -1);
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(1032, CSL_CMD_DISABLED, 0), 0);
        EXPECT_EQ(g_script.prints.size(), 1u);
    }
    // Without a GUI record the printer setup has nothing to show on.
    EXPECT_EQ(CSU_PrintSetup(nullptr), -1);
}

} // namespace
} // namespace viwtest
