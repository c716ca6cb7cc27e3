// The view and File commands run through the command door on a window over a real G4 page:
// turns to a quarter, the zoom window dragged with the mouse and the context zoom, each
// compared with the renderer's picture of the result; open through a scripted open dialog,
// new, close, print and the gates of the File and context-menu handlers.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <deque>

#include "os/module.h"
#include "vx/csl_handlers.h"
#include "views/csl/csl_internal.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/dlg.h"
#include "vx/rmm.h"
#include "vx/viw_3d.h"

#include <cmath>
#include <cstddef>

namespace viwtest {
namespace {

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
    void ExpectWindowIsRender(OBJ_Object* docwin) {
        win::InvalidateRect(WindowOf(docwin), nullptr, false);
        win::PumpMessages();
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin), &c);
        EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == Rendered(docwin, c.right, c.bottom));
    }
    static double ScaleOf(OBJ_Object* docwin) {
        return *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_SCALE));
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
    ASSERT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 0);
    // From each start, each target: the view ends on the target's quarter.
    const struct {
        int32_t command, quarter;
    } kTurns[] = {{1143, 1}, {1143, 1}, {1145, 3}, {1144, 2}, {1142, 0}, {1145, 3}, {1143, 1}, {1142, 0}};
    for (const auto& t : kTurns) {
        SCOPED_TRACE(t.command);
        ASSERT_EQ(CSU_DoCommand(t.command, 0, docwin, page, 0, 0), 0);
        EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), t.quarter);
    }
    ASSERT_EQ(CSU_DoCommand(1145, 0, docwin, page, 0, 0), 0);
    ExpectWindowIsRender(docwin);
    // The same as turning there step by step: 270 degrees counter-clockwise is one turn to
    // the right, and 90 one to the left.
    const Pixels at270 = WindowPixels(WindowOf(docwin));
    ASSERT_EQ(CSU_DoCommand(1142, 0, docwin, page, 0, 0), 0);
    ASSERT_EQ(CSU_DoCommand(1133, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 3);
    EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == at270);
    ASSERT_EQ(CSU_DoCommand(1143, 0, docwin, page, 0, 0), 0);
    const Pixels at90 = WindowPixels(WindowOf(docwin));
    ASSERT_EQ(CSU_DoCommand(1142, 0, docwin, page, 0, 0), 0);
    ASSERT_EQ(CSU_DoCommand(1132, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 1);
    EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == at90);
    ASSERT_EQ(CSU_DoCommand(1145, 0, docwin, page, 0, 0), 0);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1144, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1144, 0, docwin, page, 0, 0), -1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 3) << "a refused turn changes nothing";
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
    // Zoomed in, a line down and a line up come back to the same view.
    auto visible = [&] {
        const auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_PAGE_RECT));
        return r ? std::vector<int32_t>{r->x1, r->y1, r->x2, r->y2} : std::vector<int32_t>{};
    };
    const std::vector<int32_t> shown = visible();
    ASSERT_EQ(CSU_DoCommand(1637, 0, docwin, nullptr, 0, 0), 0);
    win::PumpMessages();
    EXPECT_NE(visible(), shown);
    ExpectWindowIsRender(docwin);
    ASSERT_EQ(CSU_DoCommand(1636, 0, docwin, nullptr, 0, 0), 0);
    win::PumpMessages();
    EXPECT_EQ(visible(), shown);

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

namespace viwtest {
namespace {

struct Seen {
    std::vector<std::string> calls;
    int32_t optionsAnswer = 1;
};
Seen g_seen;

extern "C" int32_t ScriptedOptions(OBJ_Object* object, COM_GUI* gui, int32_t group, int32_t page) {
    g_seen.calls.push_back("options " + std::to_string(group) + " " + std::to_string(page) + (object ? " page" : "") +
                           (gui ? " gui" : ""));
    return g_seen.optionsAnswer;
}
int32_t SeenAnnotations(OBJ_Object*, uint32_t state) {
    g_seen.calls.push_back("annotations " + std::to_string(state));
    return 1;
}
int32_t Always3D(OBJ_Object*) { return 1; }
// A model page's view record, in use, whose 3D layer has the matrix given; the view keeps
// its own copy of a record it is given.
constexpr size_t kViewRecord = 2376;
struct ModelView {
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    vx::views::View3DHead* head() const {
        return reinterpret_cast<vx::views::View3DHead*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_RECORD));
    }
    std::vector<double> model() const {
        const vx::views::View3DHead* h = head();
        return h ? std::vector<double>(h->model, h->model + 16) : std::vector<double>(16, 0.0);
    }
};
void UseModel(OBJ_Object* docwin, OBJ_Object* page, ModelView& v, const std::vector<double>& model) {
    static int solid = 0;
    ISL_SetProperty(OBJ_GetFirstChildTrace(page, VX_HERE), DOC_PROP_3DMODEL, VXLPARAM(&solid));
    std::vector<uint8_t> record(kViewRecord, 0);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_RECORD, VXLPARAM(record.data()));
    v.docwin = docwin, v.page = page;
    vx::views::View3DHead* h = v.head();
    ASSERT_NE(h, nullptr);
    h->filled = 1;
    memcpy(h->model, model.data(), sizeof h->model);
}
// A right-handed turn about one axis, as a model matrix (row order).
std::vector<double> Turned(char axis, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    if (axis == 'x') return {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    if (axis == 'y') return {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
void ExpectModel(const ModelView& v, const std::vector<double>& want) {
    const std::vector<double> m = v.model();
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], want[i], 1e-9) << i;
}

TEST_F(CommandsTest, PreferencesAndAnnotationStatesReachTheirLibraries) {
    g_seen = Seen{};
    OBJ_Object* docwin = Show(FaxPage(dir_, "prefs"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    RowBinder options(17, "VX_cdltest.dll", {{"iCDL_Options", reinterpret_cast<void*>(&ScriptedOptions)}});
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 0);
    ASSERT_EQ(CSU_DoCommand(1140, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(CSU_DoCommand(1541, 0, docwin, page, 0, 0), -1) << "3D options belong to 3D pages";
    EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"options 32 32 page gui"}));
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 1) << "the chosen settings change the view";
    // A cancelled dialog leaves the view as it was.
    g_seen = Seen{};
    g_seen.optionsAnswer = 0;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 0);
    ASSERT_EQ(CSU_DoCommand(1100, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(g_seen.calls.size(), 1u);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 0);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1140, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1140, 0, docwin, page, 0, 0), -1);
    EXPECT_EQ(g_seen.calls.size(), 1u);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1140, CSL_CMD_DISABLED, 0), 0);

    // Minimised annotations are hidden (0), maximised ones shown (1), on every layer.
    vx::later::Elements e{};
    e.overrideAnnotationStates = SeenAnnotations;
    vx::later::Set(e);
    g_seen = Seen{};
    // A page of rasters alone has no annotations to show or hide.
    EXPECT_EQ(CSU_DoCommand(1138, 0, docwin, page, 0, 0), -1);
    EXPECT_TRUE(g_seen.calls.empty());
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    const VXLPARAM kind = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND);
    ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, 4);
    int32_t layers = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) ++layers;
    EXPECT_EQ(CSU_DoCommand(1138, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(CSU_DoCommand(1139, 0, docwin, page, 0, 0), 0);
    ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, kind);
    ASSERT_EQ(g_seen.calls.size(), size_t(2 * layers));
    EXPECT_EQ(g_seen.calls.front(), "annotations 0");
    EXPECT_EQ(g_seen.calls.back(), "annotations 1");
}

TEST_F(CommandsTest, AModelPageIn3DModeTurnsAndScalesItsThreeDView) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "model"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::later::Views v{};
    v.is3D = Always3D;
    vx::later::Set(v);
    // A model twice its size about the centre (5, 6, 7).
    ModelView view;
    const std::vector<double> start = {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1};
    UseModel(docwin, page, view, start);
    // Outside 3D mode the 2D view turns.
    // A turn to the right takes a quarter off the counter-clockwise count.
    ASSERT_EQ(CSU_DoCommand(1133, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 3);
    ExpectModel(view, start);
    ASSERT_EQ(CSL_ViewGoTo3dModelingMode(docwin, page), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE), 1);
    const double scale = ScaleOf(docwin);
    // In 3D mode the model turns about z by 90, -90 and 180 degrees about its centre, scales
    // by 2 and 0.5 (its centre too), and the fit takes away its translation and scale.
    const std::vector<double> quarter = {0, -2, 0, 5, 2, 0, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1};
    const std::vector<double> half = {-2, 0, 0, 5, 0, -2, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1};
    const std::vector<double> doubled = {0, -4, 0, 10, 4, 0, 0, 12, 0, 0, 4, 14, 0, 0, 0, 1};
    const std::vector<double> fitted = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        int32_t id;
        const std::vector<double>& model;
        VXLPARAM scaleMode;
    } steps[] = {{1133, quarter, -1}, {1132, start, -1}, {1157, half, -1}, {1142, quarter, -1},
                 {1134, doubled, 2}, {1135, quarter, 2}, {1125, fitted, 1}, {1127, fitted, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        ASSERT_EQ(CSU_DoCommand(step.id, 0, docwin, page, 0, 0), 0);
        ExpectModel(view, step.model);
        if (step.scaleMode >= 0) EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE), step.scaleMode);
    }
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 3) << "the 2D view stays";
    EXPECT_DOUBLE_EQ(ScaleOf(docwin), scale);
    // Back in drawing mode the 2D view turns again and the model stays.
    ASSERT_EQ(CSL_ViewGoToDrawingMode(docwin, page), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE), 0);
    ASSERT_EQ(CSU_DoCommand(1133, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 2);
    ExpectModel(view, fitted);
}

// A 3D library that puts the standard view asked for into the record's last word, and a
// 3D exchange plug-in that keeps the requests it is handed.
struct ThreeD {
    std::vector<std::string> views;
    std::vector<std::vector<int32_t>> requests;
};
ThreeD g_3d;
extern "C" int32_t FakeGetView(OBJ_Object* layer, int32_t code, int32_t view, uint8_t* record) {
    g_3d.views.push_back(std::to_string(code) + " " + std::to_string(view) + (layer ? " layer" : ""));
    const int32_t camera = 100 + view;
    memcpy(record + kViewRecord - 4, &camera, 4);
    return 0;
}
extern "C" int32_t FakeExchange(int32_t family, const int32_t* request) {
    g_3d.requests.push_back({family, request[0], request[1], request[2]});
    return 0;
}
// The 3D dialogs and the measurement tools window, as the 3D dialog library would open them.
extern "C" int32_t FakeRotateDialog(COM_GUI*, OBJ_Object*, OBJ_Object*) { return g_3d.views.push_back("rotate dialog"), 0; }
extern "C" int32_t FakePanDialog(COM_GUI*, OBJ_Object*, OBJ_Object*) { return g_3d.views.push_back("pan dialog"), 0; }
extern "C" int32_t FakeScaleDialog(COM_GUI*, OBJ_Object*, OBJ_Object*) { return g_3d.views.push_back("scale dialog"), 0; }
extern "C" int32_t FakeTransformation(COM_GUI*, OBJ_Object*, OBJ_Object*) {
    return g_3d.views.push_back("transformation"), 0;
}
extern "C" int32_t FakeCreateMeasurement(OBJ_Object*, OBJ_Object*) { return g_3d.views.push_back("create tools"), 0; }
extern "C" int32_t FakeUpdateMeasurement(OBJ_Object*) { return g_3d.views.push_back("update tools"), 0; }
int32_t CameraOf(OBJ_Object* docwin, OBJ_Object* page) {
    int32_t camera = 0;
    memcpy(&camera, reinterpret_cast<const uint8_t*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_RECORD)) + kViewRecord - 4, 4);
    return camera;
}

TEST_F(CommandsTest, TheThreeDViewCommandsWorkOnAModelPageInThreeDMode) {
    g_3d = ThreeD{};
    g_seen = Seen{};
    OBJ_Object* docwin = Show(FaxPage(dir_, "solid"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::later::Views v{};
    v.is3D = Always3D;
    vx::later::Set(v);
    // A model page whose layer holds a 3D model, at the origin and of unit size.
    ISL_SetProperty(page, DOC_PROP_FORMAT, ISL_GetProperty(page, DOC_PROP_FORMAT) | 0x04000000 | 0x00800000);
    ModelView model;
    UseModel(docwin, page, model, Turned('z', 0));
    const auto command = [&](int32_t id) { return CSU_DoCommand(id, 0, docwin, page, 0, 0); };

    // Outside 3D mode nothing changes; without the 3D library a standard view changes nothing
    // (row 79 bound to a library without its entries: the engine folder's would answer).
    const char* kNone = "VX_3d_none.dll";
    os::module::SetSystemModule(kNone, true);
    const os::Handle none = os::module::LoadLibrary(kNone);
    ASSERT_NE(none, 0u);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(79, none);
    EXPECT_EQ(command(1530), -1) << "refused outside 3D mode";
    ASSERT_EQ(CSL_ViewGoTo3dModelingMode(docwin, page), 0);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 0);
    ASSERT_EQ(command(1530), 0);
    EXPECT_EQ(CameraOf(docwin, page), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 0);

    const char* kName = "VX_3d_fake.dll";
    os::module::SetSystemEntry(kName, "EEL3D_GetView", reinterpret_cast<void*>(&FakeGetView));
    os::module::SetSystemEntry(kName, "EX3D_Process", reinterpret_cast<void*>(&FakeExchange));
    os::module::SetSystemEntry(kName, "iCDL_3dtRotate", reinterpret_cast<void*>(&FakeRotateDialog));
    os::module::SetSystemEntry(kName, "iCDL_3dtPan", reinterpret_cast<void*>(&FakePanDialog));
    os::module::SetSystemEntry(kName, "iCDL_3dtScale", reinterpret_cast<void*>(&FakeScaleDialog));
    os::module::SetSystemEntry(kName, "iCDL_3DTransformation", reinterpret_cast<void*>(&FakeTransformation));
    os::module::SetSystemEntry(kName, "iMTK_Create3DMeasurementTool", reinterpret_cast<void*>(&FakeCreateMeasurement));
    os::module::SetSystemEntry(kName, "iMTK_Update3DMeasurementTool", reinterpret_cast<void*>(&FakeUpdateMeasurement));
    os::module::SetSystemModule(kName, true);
    const os::Handle module = os::module::LoadLibrary(kName);
    ASSERT_NE(module, 0u);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(79, module);
    vx::imh::SetRowModule(68, module);
    vx::imh::SetRowModule(17, module);

    // Isometric to bottom: the layer's standard view, stored, the view marked changed.
    for (int32_t view = 0; view <= 6; view++) {
        SCOPED_TRACE(view);
        ASSERT_EQ(command(1529 + view), 0);
        ASSERT_FALSE(g_3d.views.empty());
        EXPECT_EQ(g_3d.views.back(), "2 " + std::to_string(view) + " layer");
        EXPECT_EQ(CameraOf(docwin, page), 100 + view);
    }
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 1);
    // A client that disables the standard views is obeyed.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1530, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(command(1531), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1530, CSL_CMD_DISABLED, 0), 0);
    EXPECT_EQ(g_3d.views.size(), 7u);

    // Render styles: still (56) and while moving (55).
    struct Style {
        int32_t id, property, value, other;
    };
    for (const Style& st :
         {Style{1547, 56, 3, 1548}, Style{1550, 56, 0, 1549}, Style{1551, 55, 3, 1552}, Style{1554, 55, 0, 1553}}) {
        SCOPED_TRACE(st.id);
        ISL_SetViewProperty(docwin, page, st.property, 7);
        ASSERT_EQ(command(st.id), 0);
        EXPECT_EQ(ISL_GetViewProperty(docwin, page, st.property), st.value);
        EXPECT_EQ(CSL_CheckCommandFeasibility(st.id, docwin, page), 3) << "enabled and checked";
        EXPECT_EQ(CSL_CheckCommandFeasibility(st.other, docwin, page), 1);
    }
    // The bounding box and the spin are turned over; a spinning model gets dynamic rotation.
    const VXLPARAM box = ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_BOUNDING_BOX);
    ASSERT_EQ(command(1542), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_BOUNDING_BOX), box ? 0 : 1);
    EXPECT_EQ(CSL_CheckCommandFeasibility(1542, docwin, page) & 2, box ? 0 : 2);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_AUTO_ROTATE, 0);
    ASSERT_EQ(command(1540), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_AUTO_ROTATE), 1);
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1561);
    ASSERT_EQ(CSL_ViewSetAutospin(docwin, page, 0xF1F), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_AUTO_ROTATE), 1) << "0xF1F only refreshes";
    // A 3D tool chosen twice goes back to dynamic rotation.
    for (int32_t tool : {1566, 1596, 1597}) {
        SCOPED_TRACE(tool);
        ASSERT_EQ(command(tool), 0);
        EXPECT_EQ(VIW_GetCurrentTool(docwin), tool);
        ASSERT_EQ(command(tool), 0);
        EXPECT_EQ(VIW_GetCurrentTool(docwin), 1561);
    }
    // Step turns about the axis the row names, by the view's rotation step.
    float step = 15.0f;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_STEP, VXLPARAM(&step));
    ExpectModel(model, Turned('z', 0));
    const struct {
        int32_t id;
        char axis;
        double degrees;
    } turns[] = {{1555, 'y', 15}, {1556, 'y', 0}, {1557, 'z', 15}, {1558, 'z', 0}, {1559, 'x', 15}, {1560, 'x', 0}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.id);
        ASSERT_EQ(command(t.id), 0);
        ExpectModel(model, Turned(t.axis, t.degrees));
    }
    // Code 1024 goes back to the View settings' step first.
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ASSERT_NE(view, nullptr);
    const float setting = view->rotateStep3D;
    view->rotateStep3D = 30.0f;
    ASSERT_EQ(CSU_DoCommand(1555, 1024, docwin, page, 0, 0), 0);
    ASSERT_EQ(CSU_DoCommand(1555, 0, docwin, page, 0, 0), 0);
    view->rotateStep3D = setting;
    ExpectModel(model, Turned('y', 60));
    // The model explorer: show every part, hide one, for this window.
    ASSERT_EQ(command(1594), 0);
    ASSERT_EQ(command(1599), 0);
    const int32_t id = int32_t(OBJ_GetObjectIDTrace(docwin, VX_HERE));
    ASSERT_EQ(g_3d.requests.size(), 2u);
    EXPECT_EQ(g_3d.requests[0], (std::vector<int32_t>{3, 8, id, -1}));
    EXPECT_EQ(g_3d.requests[1], (std::vector<int32_t>{3, 9, id, -1}));
    // The transform dialogs have no rows in the command table, so the gate never lets them
    // through; the transformation window's command opens it.
    g_3d.views.clear();
    const VXLPARAM gui = VXLPARAM(vx::views::OBJ_GetViewGui(nullptr, docwin));
    for (int32_t id : {1537, 1538, 1539}) EXPECT_EQ(CSU_DoCommand(id, 0, docwin, page, 0, gui), -1);
    ASSERT_EQ(CSU_DoCommand(1592, 0, docwin, page, 0, gui), 0);
    // The measurement tools: made with their tool, then, once their window exists, updated
    // and back to dynamic rotation.
    ASSERT_EQ(command(1569), 0);
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1569);
    COM_Set3DMeasurementTools(WindowOf(docwin));
    ASSERT_EQ(command(1569), 0);
    COM_Set3DMeasurementTools(0);
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1561);
    EXPECT_EQ(g_3d.views, (std::vector<std::string>{"transformation", "create tools", "update tools"}));

    vx::imh::ClearTable();
    os::module::FreeLibrary(module);
    os::module::SetSystemModule(kName, false);
}

int32_t TakeEveryCommand(void*, int32_t) { return 1; }

// Without the 3D modules the dynamic tools are still chosen (their pre-process step is
// absent and lets them go on), the transform dialogs are refused, and a client that takes
// the commands over gets them without either happening.
TEST_F(CommandsTest, TheThreeDToolsAndTransformDialogsAnswerWithoutTheThreeDModules) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "bare"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::later::Views v{};
    v.is3D = Always3D;
    vx::later::Set(v);
    static int model = 0;
    ISL_SetProperty(page, DOC_PROP_FORMAT, ISL_GetProperty(page, DOC_PROP_FORMAT) | 0x04000000 | 0x00800000);
    ISL_SetProperty(OBJ_GetFirstChildTrace(page, VX_HERE), DOC_PROP_3DMODEL, VXLPARAM(&model));
    vx::imh::ClearTable();
    ASSERT_EQ(CSL_ViewGoTo3dModelingMode(docwin, page), 0);
    COM_GUI* gui = vx::views::OBJ_GetViewGui(nullptr, docwin);
    ASSERT_NE(gui, nullptr);

    struct Tool {
        int32_t (*command)(OBJ_Object*, OBJ_Object*);
        int32_t id;
    };
    const Tool tools[] = {{CSU_DynamicPan, 1562}, {CSU_DynamicZoom, 1563}, {CSU_DynamicRotate, 1561}};
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(t.command(docwin, page), 0);
        EXPECT_EQ(VIW_GetCurrentTool(docwin), t.id);
    }
    // The strict handlers reach their workers, which do without the 3D library.
    EXPECT_EQ(CSU_3DMarkup(docwin, page, 0xF0F), 0);
    for (int32_t round = 0; round < 2; round++) {
        EXPECT_EQ(CSU_3DSelection(docwin, page), 0);
        EXPECT_EQ(VIW_GetCurrentTool(docwin), round == 0 ? 1596 : 1561);
    }
    EXPECT_EQ(CSU_3DModelExplorerShowAllParts(gui, docwin, page), 0);
    EXPECT_EQ(CSU_3DModelExplorerHidePart(gui, docwin, page), 0);
    EXPECT_EQ(CSU_3DTransformation(gui, docwin, page), 0);
    int32_t (*const dialogs[])(OBJ_Object*, OBJ_Object*, COM_GUI*) = {CSU_3dtRotate, CSU_3dtPan, CSU_3dtScale};
    for (auto* dialog : dialogs) {
        EXPECT_EQ(dialog(docwin, page, nullptr), -1);
        EXPECT_EQ(dialog(docwin, page, gui), -1);
    }

    vx::later::EngineApi api{};
    api.handleMenuIntercept = TakeEveryCommand;
    vx::later::Set(api);
    for (auto* dialog : dialogs) EXPECT_EQ(dialog(docwin, page, gui), 0);
    EXPECT_EQ(CSU_DynamicPan(docwin, page), 0);
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1561) << "the client has the command; the tool stays";
    EXPECT_EQ(CSU_3DSelection(docwin, page), -1) << "a strict handler refuses what a client takes";
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1561);
    vx::later::Set(vx::later::EngineApi{});
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

std::vector<std::string> g_regions;
std::string RectText(const char* what, const MPL_WinRect* r) {
    return std::string(what) + " " + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
           std::to_string(r->bottom);
}
extern "C" int32_t SeenCut(OBJ_Object*, OBJ_Object*, const MPL_WinRect* r) { return g_regions.push_back(RectText("cut", r)), 0; }
extern "C" int32_t SeenCopy(OBJ_Object*, OBJ_Object*, const MPL_WinRect* r) { return g_regions.push_back(RectText("copy", r)), 0; }
extern "C" int32_t SeenSelect(OBJ_Object*, OBJ_Object*, const MPL_WinRect* r) { return g_regions.push_back(RectText("select", r)), 0; }
extern "C" int32_t SeenDeselect(OBJ_Object*, OBJ_Object*, const MPL_WinRect* r) {
    return g_regions.push_back(RectText("deselect", r)), 0;
}
extern "C" int32_t AllPermitted(OBJ_Object*, OBJ_Object*, OBJ_Object*, int32_t, int32_t) { return 1; }

TEST_F(CommandsTest, ContextRegionCommandsWorkOnTheLastContextDrag) {
    g_regions.clear();
    OBJ_Object* docwin = Show(FaxPage(dir_, "region"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::views::DocwinRecord* d = vx::views::Docwin(docwin);
    ASSERT_NE(d, nullptr);
    const int32_t drag[6] = {10, 20, 110, 220, 10, 20};
    memcpy(d->rightDrag, drag, sizeof drag);
    {
        RowBinder tools(43, "VX_edttest.dll",
                        {{"iEDT_CutRegion", reinterpret_cast<void*>(&SeenCut)},
                         {"iEDT_CopyRegion", reinterpret_cast<void*>(&SeenCopy)},
                         {"iEDT_SelectObjectsInRegion", reinterpret_cast<void*>(&SeenSelect)},
                         {"iEDT_DeselectObjectsInRegion", reinterpret_cast<void*>(&SeenDeselect)},
                         {"iEDT_CheckPermsByTool", reinterpret_cast<void*>(&AllPermitted)}});
        for (int32_t id : {1084, 1085, 1303, 1304}) {
            // A command the window's page does not allow is refused before the library hears it.
            const int32_t want = CSL_CheckCommandEnabling(docwin, page, id, 51) & 1 ? 0 : -1;
            EXPECT_EQ(CSU_DoCommand(id, 0, docwin, page, 0, 0), want) << id;
        }
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(1085, CSL_CMD_DISABLED, 1), 0);
        const size_t seen = g_regions.size();
        EXPECT_EQ(CSU_DoCommand(1085, 0, docwin, page, 0, 0), -1);
        EXPECT_EQ(g_regions.size(), seen);
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(1085, CSL_CMD_DISABLED, 0), 0);
    }
    EXPECT_FALSE(g_regions.empty());
    for (const std::string& r : g_regions) EXPECT_NE(r.find(" 10,20,110,220"), std::string::npos) << r;
}

} // namespace
} // namespace viwtest
