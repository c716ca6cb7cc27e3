// The 3D message handler of a document window in 3D display mode, driven by posted mouse and
// key messages: the markup and pick records it hands a recording 3D exchange library (bound
// under its real id), the temporary tool of a held key, and the fit that only mode 1 does.
#include "viw_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "os/clock.h"
#include "os/module.h"
#include "vx/viw_3d.h"
#include "vx/cfg_rec.h"

namespace viwtest {
namespace {

struct Sent {
    int32_t family;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;

extern "C" int32_t RecordEx3D(int32_t family, const uint8_t* record) {
    const size_t n = family == 3 ? vx::views::kPickRecordSize : vx::views::kMarkupRecordSize;
    g_sent.push_back({family, std::vector<uint8_t>(record, record + n)});
    return 0;
}

int32_t Word(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}
double Double(const std::vector<uint8_t>& b, size_t at) {
    double v;
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}
VXLPARAM At(int32_t x, int32_t y) { return VXLPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

class Nav3DTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        g_sent.clear();
        vx::later::Views views = vx::later::Get().views;
        views.is3D = [](OBJ_Object*) -> int32_t { return 1; };
        vx::later::Set(views);
        docwin_ = Show(FaxPage(dir_, "model"));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 1);
        window_ = WindowOf(docwin_);
    }
    void Post(uint32_t message, VXWPARAM wp, VXLPARAM lp) {
        win::PostMessage(window_, message, wp, lp);
        win::PumpMessages();
    }
    vx::views::DocwinRecord* State() { return vx::views::Docwin(docwin_); }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(Nav3DTest, MarkupsAndPicksReachTheExchangeLibraryWithTheirRecords) {
    RowBinder exchange(68, "VX_ex3d_fake.dll", {{"EX3D_Process", reinterpret_cast<void*>(&RecordEx3D)}});
    const uint32_t id = OBJ_GetObjectIDTrace(docwin_, VX_HERE);
    struct Case {
        int32_t tool;
        int32_t family;       // of the press
        bool releaseEvent;    // a release event follows the press
    };
    for (const Case c : {Case{1566, 0, true}, Case{1597, 1, true}, Case{1596, 3, false}}) {
        SCOPED_TRACE(c.tool);
        g_sent.clear();
        State()->tool3D = c.tool;
        Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(30, 40));
        Post(win::WM_LBUTTONUP, 0, At(35, 45));
        ASSERT_EQ(g_sent.size(), c.releaseEvent ? 2u : 1u);
        const Sent& press = g_sent[0];
        EXPECT_EQ(press.family, c.family);
        if (c.family == 3) {
            ASSERT_EQ(press.bytes.size(), 56u);
            EXPECT_EQ(Word(press.bytes, 0), 6);
            EXPECT_EQ(uint32_t(Word(press.bytes, 4)), id);
            EXPECT_EQ(Word(press.bytes, 8), -1);
            EXPECT_EQ(Word(press.bytes, 28), 30);
            EXPECT_EQ(Word(press.bytes, 32), 40);
            continue;
        }
        ASSERT_EQ(press.bytes.size(), 48u);
        EXPECT_EQ(uint32_t(Word(press.bytes, 0)), id) << "the window's object id at 0";
        EXPECT_EQ(Word(press.bytes, 4), 0);
        EXPECT_EQ(Word(press.bytes, 8), 0);
        EXPECT_EQ(Double(press.bytes, 16), 30.0);
        EXPECT_EQ(Double(press.bytes, 24), 40.0);
        const Sent& release = g_sent[1];
        EXPECT_EQ(release.family, c.family);
        EXPECT_EQ(Word(release.bytes, 4), 1);
        EXPECT_EQ(Word(release.bytes, 8), 2);
        EXPECT_EQ(Double(release.bytes, 16), 35.0);
        EXPECT_EQ(State()->modeBits, 0u);
    }

    // The Delete key removes a text markup; a double click on it edits.
    g_sent.clear();
    State()->tool3D = 1566;
    Post(win::WM_KEYDOWN, win::VK_DELETE, 0);
    Post(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, At(7, 9));
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(Word(g_sent[0].bytes, 4), 5);
    EXPECT_EQ(Word(g_sent[0].bytes, 8), 4);
    EXPECT_EQ(Double(g_sent[0].bytes, 16), 0.0);
    EXPECT_EQ(Word(g_sent[1].bytes, 4), 2);
    EXPECT_EQ(Word(g_sent[1].bytes, 8), 3);
}

// A solid-model file whose conversion is not deferred: its kernel sees the messages and the
// exchange library gets no records.
int g_kernelCalls = 0;
int32_t Kernel(int32_t operation, VXHANDLE, OBJ_Object*, OBJ_Object*) {
    if (operation == 2) g_kernelCalls++;
    return 0;
}
TEST_F(Nav3DTest, ASolidModelPageSendsNoRecordsAndFeedsItsKernel) {
    RowBinder exchange(68, "VX_ex3d_fake.dll", {{"EX3D_Process", reinterpret_cast<void*>(&RecordEx3D)}});
    vx::views::ViewServices s{};
    s.solidModel = Kernel;
    vx::views::SetViewServices(s);
    g_kernelCalls = 0;
    ISL_SetProperty(page_, DOC_PROP_FORMAT, VXLPARAM(0x4800000));
    State()->tool3D = 1566;
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(30, 40));
    Post(win::WM_LBUTTONUP, 0, At(30, 40));
    EXPECT_TRUE(g_sent.empty());
    EXPECT_GE(g_kernelCalls, 2);
}

TEST_F(Nav3DTest, AHeldRotateKeyTurnsWithTheTrackballForOneDragOnly) {
    auto* prefs = static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    ASSERT_NE(prefs, nullptr);
    const CFG_UIPreferences kept = *prefs;
    prefs->rotateKey = win::VK_SHIFT;
    prefs->panKey = prefs->zoomKey = 0;
    State()->tool3D = 1566;
    win::input::Key(win::VK_SHIFT, true);
    win::PumpMessages();
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON | win::MK_SHIFT, At(100, 100));
    EXPECT_EQ(State()->tool3D, 1561);
    EXPECT_EQ(State()->modeBits, 0x400u) << "the trackball drag";
    Post(win::WM_LBUTTONUP, win::MK_SHIFT, At(100, 100));
    win::input::Key(win::VK_SHIFT, false);
    win::PumpMessages();
    EXPECT_EQ(State()->tool3D, 1566) << "the tool of before";
    EXPECT_EQ(State()->modeBits, 0u);
    *prefs = kept;
}

TEST_F(Nav3DTest, OnlyTheFitToTheWindowChangesTheModel) {
    auto* view = reinterpret_cast<vx::views::View3DHead*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_3D_RECORD));
    ASSERT_NE(view, nullptr);
    view->filled = 1;
    const double model[16] = {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1};
    memcpy(view->model, model, sizeof model);
    EXPECT_EQ(VIW_3DScaleFit(docwin_, 2), 1);
    EXPECT_EQ(memcmp(view->model, model, sizeof model), 0) << "mode 2 does nothing";
    // The fit's change itself: translation undone, then the scale.
    double fit[16], after[16];
    ASSERT_TRUE(vx::views::FitMatrix(model, fit));
    vx::views::MultiplyMatrix3D(fit, model, after);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(after[i], identity[i], 1e-12) << i;
}

// The 3D library's view of a window, as made and released, and the draws of a layer.
std::vector<std::string> g_library;
extern "C" int32_t RecordGetView(void*, int32_t operation, VXLPARAM, void*) {
    g_library.push_back("view " + std::to_string(operation));
    return operation == 5 ? 91 : 0;
}

// The model matrices after `ticks` turns about the model's centre by the rotation of three
// angles (about x, then y, then z, in degrees), as numpy computes them.
constexpr const char* kNumpySpin = R"(
import sys, numpy as np
a = [np.radians(float(v)) for v in sys.argv[1:4]]
ticks = int(sys.argv[4])
m = np.array([float(v) for v in sys.argv[5:21]]).reshape(4, 4)
c, s = np.cos(a), np.sin(a)
rx = np.array([[1, 0, 0, 0], [0, c[0], -s[0], 0], [0, s[0], c[0], 0], [0, 0, 0, 1]])
ry = np.array([[c[1], 0, s[1], 0], [0, 1, 0, 0], [-s[1], 0, c[1], 0], [0, 0, 0, 1]])
rz = np.array([[c[2], -s[2], 0, 0], [s[2], c[2], 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
spin = rx @ ry @ rz
def shift(v):
    t = np.eye(4)
    t[:3, 3] = v
    return t
for _ in range(ticks):
    centre = m[:3, 3].copy()
    m = shift(centre) @ spin @ shift(-centre) @ m
print(" ".join(repr(v) for v in m.flatten()))
)";
std::vector<double> NumpySpin(const double angles[3], int ticks, const double model[16]) {
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "/usr/bin/python3 -c \"$0\"";
    for (int i = 0; i < 3; i++) cmd << ' ' << angles[i];
    cmd << ' ' << ticks;
    for (int i = 0; i < 16; i++) cmd << ' ' << model[i];
    FILE* p = popen(("bash -c '" + cmd.str() + "' '" + std::string(kNumpySpin) + "'").c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    if (pclose(p) != 0) return {};
    std::istringstream in(text);
    std::vector<double> m(16);
    for (double& v : m)
        if (!(in >> v)) return {};
    return m;
}

TEST_F(Nav3DTest, OnlyTheFirstTwoSpinningWindowsTurnOncePerPeriodUntilStopped) {
    g_library.clear();
    RowBinder library(79, "VX_eel3d_fake.dll", {{"EEL3D_GetView", reinterpret_cast<void*>(&RecordGetView)}});
    // The spin of new windows comes from the View settings: 0.25 s and a turn about every axis.
    auto* settings = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ASSERT_NE(settings, nullptr);
    const CFG_ViewSettings kept = *settings;
    const double angles[3] = {7.0, -3.0, 11.0};
    memcpy(settings->autoRotateStep3D, angles, sizeof angles);
    settings->autoRotateInterval3D = 0.25f;
    const double start[16] = {2, 0, 0, 5, 0, 2, 0, -6, 0, 0, 2, 7, 0, 0, 0, 1};  // centre (5, -6, 7)
    struct Model {
        OBJ_Object* docwin;
        OBJ_Object* page;
        vx::views::View3DHead* view;
    };
    std::vector<Model> models;
    static int layerModel = 0;
    for (const char* name : {"a", "b", "c"}) {
        OBJ_Object* docwin = Show(FaxPage(dir_, name));
        ASSERT_NE(docwin, nullptr);
        OBJ_Object* page = PageOf(docwin);
        ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_MODE, 1);
        ISL_SetProperty(OBJ_GetFirstChildTrace(page, VX_HERE), DOC_PROP_3DMODEL, VXLPARAM(&layerModel));
        auto* view = reinterpret_cast<vx::views::View3DHead*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_RECORD));
        ASSERT_NE(view, nullptr);
        view->filled = 1;
        memcpy(view->model, start, sizeof start);
        ASSERT_EQ(VIW_DisplayComponent(docwin), 0);  // the window's 3D view is made
        models.push_back({docwin, page, view});
    }
    *settings = kept;
    for (const Model& m : models) ASSERT_EQ(CSL_ViewSetAutospin(m.docwin, m.page, 1), 0);
    const auto turned = [&](const Model& m) { return memcmp(m.view->model, start, sizeof start) != 0; };

    // The first tick one period after the start, not at once.
    win::PumpMessages();
    os::clock::Advance(249);
    win::PumpMessages();
    for (const Model& m : models) EXPECT_FALSE(turned(m));
    os::clock::Advance(1);
    win::PumpMessages();
    EXPECT_TRUE(turned(models[0]));
    EXPECT_TRUE(turned(models[1]));
    EXPECT_FALSE(turned(models[2])) << "a third spinning window stays";
    EXPECT_EQ(State()->modeBits, 0u);

    // Each period one turn about the model's centre, as numpy has it.
    const int ticks = 6;
    for (int i = 1; i < ticks; i++) {
        os::clock::Advance(250);
        win::PumpMessages();
    }
    const std::vector<double> expected = NumpySpin(angles, ticks, start);
    ASSERT_EQ(expected.size(), 16u) << "numpy missing";
    for (int w = 0; w < 2; w++)
        for (int i = 0; i < 16; i++) EXPECT_NEAR(models[w].view->model[i], expected[i], 1e-9) << w << " " << i;
    EXPECT_EQ(vx::views::Docwin(models[0].docwin)->cursorTracking, 1) << "tracking back after each step";

    // Spin switched off in the first window: it stays, and the third now turns.
    ASSERT_EQ(CSL_ViewSetAutospin(models[0].docwin, models[0].page, 0), 0);
    std::vector<double> first(models[0].view->model, models[0].view->model + 16);
    os::clock::Advance(250);
    win::PumpMessages();
    EXPECT_EQ(std::vector<double>(models[0].view->model, models[0].view->model + 16), first);
    EXPECT_TRUE(turned(models[2]));
    const std::vector<double> once = NumpySpin(angles, 1, start);
    ASSERT_EQ(once.size(), 16u);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(models[2].view->model[i], once[i], 1e-9) << i;

    // The second window goes: its 3D view is released and its timer with it; the third
    // keeps turning alone.
    const VXHANDLE second = WindowOf(models[1].docwin);
    win::SendMessage(client_, win::WM_MDIDESTROY, second, 0);
    win::PumpMessages();
    EXPECT_FALSE(win::KillTimer(second, 4660));
    os::clock::Advance(250);
    win::PumpMessages();
    const std::vector<double> twice = NumpySpin(angles, 2, start);
    ASSERT_EQ(twice.size(), 16u);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(models[2].view->model[i], twice[i], 1e-9) << i;
    EXPECT_EQ(std::count(g_library.begin(), g_library.end(), "view 5"), 3);
    EXPECT_EQ(std::count(g_library.begin(), g_library.end(), "view 6"), 1);
}

TEST_F(Nav3DTest, TranslateRotateAndScaleMultiplyTheModelMatrix) {
    ISL_SetProperty(OBJ_GetFirstChildTrace(page_, VX_HERE), DOC_PROP_3DMODEL, VXLPARAM(&page_));
    auto* view = reinterpret_cast<vx::views::View3DHead*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_3D_RECORD));
    ASSERT_NE(view, nullptr);
    view->filled = 1;
    const double start[16] = {1, 0, 0, 5, 0, 1, 0, -6, 0, 0, 1, 7, 0, 0, 0, 1};
    memcpy(view->model, start, sizeof start);
    // A translation moves the centre only.
    VIW_3DTranslate(docwin_, 1, 2, 3);
    const double moved[16] = {1, 0, 0, 6, 0, 1, 0, -4, 0, 0, 1, 10, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_DOUBLE_EQ(view->model[i], moved[i]) << i;
    // A turn keeps the centre: 90 degrees about z takes x to y.
    VIW_3DRotate(docwin_, 0, 0, 90);
    const double turnedZ[16] = {0, -1, 0, 6, 1, 0, 0, -4, 0, 0, 1, 10, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(view->model[i], turnedZ[i], 1e-12) << i;
    // A scale scales the centre too and leaves the zoom mode explicit.
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_SCALE_MODE, 1);
    VIW_3DScale(docwin_, 2);
    const double scaled[16] = {0, -2, 0, 12, 2, 0, 0, -8, 0, 0, 2, 20, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(view->model[i], scaled[i], 1e-12) << i;
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE_MODE), 2);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_CHANGED), 1) << "the view changed";
    // Outside 3D display mode nothing moves.
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 0);
    VIW_3DTranslate(docwin_, 1, 1, 1);
    VIW_3DRotate(docwin_, 30, 0, 0);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(view->model[i], scaled[i], 1e-12) << i;
}

} // namespace
} // namespace viwtest
