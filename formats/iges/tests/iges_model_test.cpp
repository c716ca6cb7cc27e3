// A model with depth read into a layer that holds a 3D scene, through the 3D library of the
// engine folder: the scene's object holds the exact curves and surfaces the converters hand
// over (points, lines, circles, B-splines placed before weighting, quad strips, text), and the
// box of the lines and circles occt-draw writes is the box occt-draw reads back.
#include <gtest/gtest.h>

#include "files.h"
#include "iges_made.h"
#include "iges_occt.h"
#include "igesread.h"
#include "vector_layer.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class IgesModel : public vxtest::VectorReadTest {
protected:
    IgesModel() : VectorReadTest("iges_model") {}
    // Reads the file into a fresh layer whose root group holds a scene; the scene, or NULL.
    int32_t Read(const std::string& path, E3D_Object** scene, OBJ_Object** layerOut = nullptr) {
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        if (layerOut) *layerOut = layer;
        *scene = nullptr;
        if (!layer || !handle) return -999;
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        auto* s = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, E3D_SCENE, 0));
        if (!d || !s) return -998;
        EEL_AppendObject(d->root, s);
        *scene = reinterpret_cast<E3D_Object*>(s);
        void* slot = nullptr;
        const int32_t r = iIGES_ReadFile(layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        return r;
    }
    void SetUp() override {
        VectorReadTest::SetUp();
        if (!fs::exists(fs::path(VX_ENGINE_DIR) / "VX_en3d.so"))
            GTEST_SKIP() << "the 3D library is not built";
    }
};

// The primitives of the scene's objects, by geometry kind.
std::map<int32_t, std::vector<const E3D_Object*>> Primitives(const E3D_Object* scene) {
    std::map<int32_t, std::vector<const E3D_Object*>> out;
    for (const E3D_Object* o = scene ? scene->u.scene.children.first : nullptr; o; o = o->next)
        if (o->type == E3D_OBJECT3D)
            for (const E3D_Object* p = o->u.object.children.first; p; p = p->next)
                if (p->type == E3D_PRIMITIVE) out[p->u.prim.kind].push_back(p);
    return out;
}

template <class B>
const B& Block(const E3D_Object* p) {
    return *static_cast<const B*>(p->u.prim.data);
}

TEST_F(IgesModel, ExactCurvesAndSurfacesReachTheScene) {
    const double h = std::sqrt(0.5);
    char spline[512];
    std::snprintf(spline, sizeof spline,
                  "2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,1.,%.17g,1.,1.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.,0.,0.,1.;", h);
    const std::string path = Write("model.igs", igestest::MadeFile({
        {110, 0, 0, "0.,0.,0.,10.,0.,5.;"},
        {100, 0, 0, "2.,1.,1.,3.,1.,3.,1.;"},  // a full circle at depth 2
        {116, 0, 0, "4.,5.,6.,0;"},
        {124, 0, 0, "1.,0.,0.,10.,0.,1.,0.,0.,0.,0.,1.,0.;", "00010000"},
        {126, 0, 0, spline, "00000000", 7},  // a quarter circle moved by 10 in x
        {128, 0, 0, "1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,1.,1.,0.,1.,0.,1.,1.,1.,1.,1.,"
                    "0.,1.,0.,1.;"},
        {110, 0, 0, "0.,0.,0.,1.,0.,0.;", "00010000"},
        {122, 0, 0, "13,0.,0.,3.;"},  // the line above swept up by 3
        {212, 0, 0, "1,5,8.,2.,1,1.570796327,0.,0,0,1.,2.,3.,5HHELLO;"},
    }));
    E3D_Object* scene = nullptr;
    OBJ_Object* layer = nullptr;
    file_->igsViewMode = 1;
    ASSERT_EQ(Read(path, &scene, &layer), 0);
    auto prims = Primitives(scene);
    // The projection's edit elements are there, so the page shows by the IGES view mode.
    EXPECT_EQ(ISL_GetViewProperty(nullptr, OBJ_GetParentTrace(layer, __FILE__, __LINE__), DOC_VIEW_3D_MODE), 1);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_FORMAT), 0x24080000);

    ASSERT_EQ(prims[1].size(), 1u) << "the line, once";
    const auto& line = Block<E3D_LineBlock>(prims[1][0]);
    EXPECT_EQ(line.a.x, 0);
    EXPECT_EQ(line.b.x, 10);
    EXPECT_EQ(line.b.z, 5);

    ASSERT_EQ(prims[37].size(), 1u) << "the arc as an exact circle, no chords";
    const auto& circle = Block<E3D_CircleBlock>(prims[37][0]);
    EXPECT_DOUBLE_EQ(circle.radius, 2);
    EXPECT_EQ(circle.f.origin.x, 1);
    EXPECT_EQ(circle.f.origin.z, 2);
    EXPECT_EQ(circle.f.axis.z, 1);

    ASSERT_EQ(prims[0].size(), 1u);
    EXPECT_EQ(Block<E3D_PointBlock>(prims[0][0]).p.z, 6);

    ASSERT_EQ(prims[40].size(), 1u);
    const auto& curve = Block<E3D_NurbsCurveBlock>(prims[40][0]);
    EXPECT_EQ(curve.knotCount, 6u);
    EXPECT_EQ(curve.order, 3);
    // Placed, then weighted: the middle point (1, 1) moved to (11, 1) carries its weight.
    EXPECT_NEAR(curve.control[4], 11 * h, 1e-15);
    EXPECT_NEAR(curve.control[5], h, 1e-15);
    EXPECT_NEAR(curve.control[7], h, 1e-15);
    EXPECT_EQ(curve.control[8], 10);

    ASSERT_EQ(prims[41].size(), 1u);
    const auto& surface = Block<E3D_NurbsSurfaceBlock>(prims[41][0]);
    EXPECT_EQ(surface.uOrder, 2);
    EXPECT_EQ(surface.uStride, 8);
    // Row i = 1, column j = 0 is the file's second point, (1, 0, 1).
    EXPECT_EQ(surface.control[8], 1);
    EXPECT_EQ(surface.control[9], 0);
    EXPECT_EQ(surface.control[4], 0);
    EXPECT_EQ(surface.control[5], 1);

    ASSERT_EQ(prims[33].size(), 1u) << "the note's string";
    const auto& text = Block<E3D_TextBlock>(prims[33][0]);
    EXPECT_STREQ(text.text, "HELLO");
    EXPECT_EQ(text.f.origin.x, 1);
    EXPECT_EQ(text.f.origin.z, 3);
    EXPECT_EQ(text.f.axis.z, 1);
    // Its font, made current and copied onto the text.
    bool igs1 = false;
    for (uint32_t i = 0; i < prims[33][0]->u.prim.attrs.count; i++) {
        const E3D_AttrValue* v = prims[33][0]->u.prim.attrs.values[i];
        igs1 |= v->id == 0 && v->value.string && std::string(v->value.string) == "igs1";
    }
    EXPECT_TRUE(igs1);

    // The tabulated cylinder is built exact and converted by the conversion library: its
    // triangles, not the rulings' strips, and every one on the swept sheet.
    EXPECT_EQ(prims[25].size() + prims[26].size(), 0u);
    ASSERT_FALSE(prims[5].empty() && prims[13].empty());
    bool onSurface = true;
    for (const E3D_Object* p : prims[5])
        for (const E3D_Point& q : Block<E3D_TriangleFNBlock>(p).p)
            onSurface &= std::fabs(q.y) < 1e-9 && q.x >= -1e-9 && q.x <= 1 + 1e-9 && q.z >= -1e-9 && q.z <= 3 + 1e-9;
    EXPECT_TRUE(onSurface);
}

// A closed boundary drawn piece by piece stays one polygon; a stroke longer than the 3D
// buffer is sent in pieces that share their end points.
TEST_F(IgesModel, PlaneBoundariesAndLongStrokes) {
    std::string copious = "2,7000,";
    for (int i = 0; i < 7000; i++) copious += std::to_string(i) + ".,0.,1.,";
    copious.back() = ';';
    const std::string path = Write("strokes.igs", igestest::MadeFile({
        {108, 1, 0, "0.,0.,1.,0.,3,0.,0.,0.,0.;"},
        {102, 0, 0, "2,5,7;", "00010000"},
        {106, 11, 0, "1,3,0.,0.,0.,4.,0.,4.,4.;", "00010000"},
        {106, 11, 0, "1,3,0.,4.,4.,0.,4.,0.,0.;", "00010000"},
        {106, 12, 0, copious},
    }));
    E3D_Object* scene = nullptr;
    ASSERT_EQ(Read(path, &scene), 0);
    auto prims = Primitives(scene);
    ASSERT_EQ(prims[3].size(), 1u) << "one polygon of both pieces";
    EXPECT_EQ(Block<E3D_PolygonBlock>(prims[3][0]).count, 4u);
    ASSERT_EQ(prims[2].size(), 2u);
    const auto& a = Block<E3D_PolylineBlock>(prims[2][0]);
    const auto& b = Block<E3D_PolylineBlock>(prims[2][1]);
    EXPECT_EQ(a.count + b.count, 7001u) << "no segment lost, one point shared";
    EXPECT_EQ(a.points[a.count - 1].x, b.points[0].x);
    EXPECT_EQ(b.points[b.count - 1].x, 6999);
}

// occt-draw's wireframe of lines and a circle at several depths: the box of the scene's lines
// and circles is occt-draw's optimal box of the shape it reads back from the same file.
TEST_F(IgesModel, OcctDrawWireframeBoxIsItsBox) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    const std::string out = (dir_ / "wire.igs").string();
    double box[6] = {};
    std::string log;
    ASSERT_TRUE(igestest::OcctWriteAndBound(dir_,
                                            "polyline p 0 0 0 100 0 10 100 50 20 0 50 -5 0 0 0\n"
                                            "circle c1 50 25 30 0 1 0 20\nmkedge e1 c1\ncompound p e1 c\n",
                                            out, box, &log))
        << log;
    E3D_Object* scene = nullptr;
    OBJ_Object* layer = nullptr;
    ASSERT_EQ(Read(out, &scene, &layer), 0);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, OBJ_GetParentTrace(layer, __FILE__, __LINE__), DOC_VIEW_3D_MODE), 1);
    auto prims = Primitives(scene);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    auto widen = [&](double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    };
    for (const E3D_Object* p : prims[1]) {
        const auto& l = Block<E3D_LineBlock>(p);
        widen(l.a.x, l.a.y, l.a.z), widen(l.b.x, l.b.y, l.b.z);
    }
    for (const E3D_Object* p : prims[2]) {
        const auto& l = Block<E3D_PolylineBlock>(p);
        for (uint32_t i = 0; i < l.count; i++) widen(l.points[i].x, l.points[i].y, l.points[i].z);
    }
    // A circle's frame gives its plane: every point at angle a is origin + r(cos a X + sin a (N x X)).
    for (const E3D_Object* p : prims[37]) {
        const auto& c = Block<E3D_CircleBlock>(p);
        const E3D_Point n = c.f.axis, x = c.f.ref;
        const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), xl = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
        const double X[3] = {x.x / xl, x.y / xl, x.z / xl}, N[3] = {n.x / nl, n.y / nl, n.z / nl};
        const double Y[3] = {N[1] * X[2] - N[2] * X[1], N[2] * X[0] - N[0] * X[2], N[0] * X[1] - N[1] * X[0]};
        for (int i = 0; i < 3600; i++) {
            const double a = i * M_PI / 1800;
            widen(c.f.origin.x + c.radius * (std::cos(a) * X[0] + std::sin(a) * Y[0]),
                  c.f.origin.y + c.radius * (std::cos(a) * X[1] + std::sin(a) * Y[1]),
                  c.f.origin.z + c.radius * (std::cos(a) * X[2] + std::sin(a) * Y[2]));
        }
    }
    EXPECT_FALSE(prims[1].empty() && prims[2].empty());
    EXPECT_FALSE(prims[37].empty()) << "the circle as an exact circle";
    const double want[6] = {box[0], box[3], box[1], box[4], box[2], box[5]};
    const double got[6] = {lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(got[k], want[k], 0.01) << k;
    // The layer's scene box, as the views ask for it, is the same box.
    double view[6] = {};
    ASSERT_EQ(EEL3D_GetView(layer, 0, 0, reinterpret_cast<VXLPARAM>(view)), 0);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(view[k], want[k], 0.01) << k;
}

}  // namespace
