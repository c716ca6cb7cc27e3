// The engine's own vector files in a document window: one drawing written by the VX writer
// and by the DS2 writer opens from each file into a window of any size, fitted, with its
// ink where the drawing puts it, and both files show the same picture.
#include "views/viw/tests/viw_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vx/viw.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

using namespace viwtest;
namespace fs = std::filesystem;

constexpr int32_t W = 4096;

struct DrawingOptions {
    void* mapping;
    VXLPARAM unused;
    void* shared;
    VXLPARAM collect;
};

class EngineFiles : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        EEL_InstallCoreHooksForTests();
        fs::create_directories(dir_);
    }
    static EEL_POINT* Points(std::initializer_list<EEL_POINT> pts) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(pts.size()), sizeof(EEL_POINT), VX_HERE));
        std::copy(pts.begin(), pts.end(), p);
        return p;
    }
    // A frame of 80 x 60 units, a filled box in its upper left, a hollow ellipse in its upper
    // right and a line across its lower half; the elements' own colours (ink).
    OBJ_Object* Drawing() {
        OBJ_Object* l = DOC_CreateLayer("drawing", nullptr, DOC_LOADED, 0, 8, 0);
        if (!l || !EEL_CreateEdtDesc(l, 0, VX_HERE)) return nullptr;
        held_.push_back(l);
        ISL_SetProperty(l, DOC_PROP_SAVE_NAME, VXLPARAM("drawing"));
        if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP))) MPL_SetElemMap(300, 300, 0, 0, map);
        EEL_OBJECT* root =
            EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)))->root;
        auto add = [&](EEL_OBJECT* e) {
            EEL_AppendObject(root, e);
            EEL_CalcObjectMer(nullptr, e);
        };
        EEL_OBJECT* frame = EEL_AllocObject(EEL_TYPE_POLYLINE);
        frame->u.polyline.points = Points({{0, 0}, {80 * W, 0}, {80 * W, 60 * W}, {0, 60 * W}, {0, 0}});
        frame->u.polyline.pointCount = 5;
        frame->u.polyline.line.width = {0, 0, 2.0};
        add(frame);
        EEL_OBJECT* box = EEL_AllocObject(9);
        box->u.polygon.points = Points({{10 * W, 10 * W}, {35 * W, 10 * W}, {35 * W, 25 * W}, {10 * W, 25 * W}});
        box->u.polygon.pointCount = 4;
        box->u.polygon.area.areaFlags = 1;   // filled, with the line's colour
        box->u.polygon.area.fillColour = box->u.polygon.area.lineColour;
        add(box);
        EEL_OBJECT* ellipse = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        ellipse->u.ellipse.centre = {55 * W, 20 * W}, ellipse->u.ellipse.corner = {70 * W, 30 * W};
        ellipse->u.ellipse.area.width = {0, 0, 0.5};
        add(ellipse);
        EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
        line->u.line.start = {5 * W, 55 * W}, line->u.line.end = {75 * W, 35 * W};
        line->u.line.line.width = {0, 0, 0.5};
        add(line);
        return l;
    }
    bool Write(OBJ_Object* layer, const std::string& name, bool ds2) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return false;
        DrawingOptions o{};
        const int32_t r = ds2 ? EFL_WriteDS2File(layer, h, &o) : EFL_WriteVXFile(layer, h, nullptr);
        FLR_Close(h);
        return ds2 ? r == 0 : (r & 0xFFF) == 0;
    }
};

// The box of the black pixels.
struct Box {
    int x1 = INT32_MAX, y1 = INT32_MAX, x2 = -1, y2 = -1;
};
Box InkBox(const Pixels& p) {
    Box b;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.At(x, y) == 0) b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y), b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
    return b;
}
// The ink spans the frame: the drawing's units 0 to 80 across and 0 to 60 down.
constexpr double kLeft = 0, kTop = 0, kWide = 80, kHigh = 60;
// Whether ink lies within `r` pixels of the drawing's point (u, v).
bool InkNear(const Pixels& p, const Box& b, double u, double v, int r) {
    const int x = b.x1 + int((b.x2 - b.x1) * (u - kLeft) / kWide + 0.5);
    const int y = b.y1 + int((b.y2 - b.y1) * (v - kTop) / kHigh + 0.5);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < p.w && y + dy < p.h && p.At(x + dx, y + dy) == 0) return true;
    return false;
}

TEST_F(EngineFiles, AVxAndADs2FileShowTheirDrawingInAWindowOfAnySize) {
    OBJ_Object* layer = Drawing();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(Write(layer, "drawing.vx", false));
    ASSERT_TRUE(Write(layer, "drawing.ds2", true));
    const struct {
        int w, h;
    } sizes[] = {{200, 200}, {400, 400}, {1000, 800}, {1300, 900}};   // the test's frame is 1400 x 1000
    std::vector<Pixels> shown[2];
    for (int kind = 0; kind < 2; ++kind) {
        const std::string file = dir_ + (kind ? "/drawing.ds2" : "/drawing.vx");
        OBJ_Object* doc = Open(file);
        ASSERT_NE(doc, nullptr) << file;
        OBJ_Object* docwin = NewWindow(doc);
        ASSERT_NE(docwin, nullptr) << file;
        for (const auto& s : sizes) {
            const std::string what = file + " at " + std::to_string(s.w) + "x" + std::to_string(s.h);
            ClientSize(WindowOf(docwin), s.w, s.h);
            win::PumpMessages();
            const Pixels p = Rendered(docwin, s.w, s.h);
            ASSERT_EQ(p.w, s.w) << what;
            shown[kind].push_back(p);
            const Box b = InkBox(p);
            ASSERT_GE(b.x2, 0) << what << ": no ink";
            // Fitted: the frame fills the window one way, in the drawing's proportions.
            const double fw = b.x2 - b.x1, fh = b.y2 - b.y1;
            EXPECT_GT(std::max(fw / s.w, fh / s.h), 0.85) << what;
            EXPECT_NEAR(fw / fh, kWide / kHigh, 0.06) << what;
            const int r = std::max(2, s.w / 200);
            // The frame's corners, the box's middle, the ellipse's rim and three points along the
            // line are ink; the ellipse's middle and the empty places beside the line are not.
            for (const auto& [u, v] : std::vector<std::pair<double, double>>{
                     {0, 0}, {80, 60}, {22.5, 17.5}, {40, 20}, {55, 10}, {12, 53}, {68, 37}, {40, 45}})
                EXPECT_TRUE(InkNear(p, b, u, v, r)) << what << " at (" << u << ", " << v << ")";
            for (const auto& [u, v] : std::vector<std::pair<double, double>>{{55, 20}, {70, 52}, {20, 45}})
                EXPECT_FALSE(InkNear(p, b, u, v, r)) << what << " at (" << u << ", " << v << ")";
        }
    }
    for (size_t i = 0; i < shown[0].size(); ++i) EXPECT_TRUE(shown[0][i] == shown[1][i]) << "size " << i;
}

} // namespace
