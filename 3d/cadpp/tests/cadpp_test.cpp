// The CAD conversion stand-in driven through the medium 3D interface's slots, as a reader drives
// it: its objects checked on their OpenCASCADE geometry, its conversions through both kinds of
// table, its refusals, and its start and stop through the core.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include "cadpp.h"
#include "e3dmem.h"
#include "e3dobj.h"
#include "entry.h"
#include "medium.h"
#include "platform/imh_internal.h"
#include "viw_fixture.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

int32_t InUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

int Threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

int32_t StartWithEngineMemory() {
    void* memory[4] = {reinterpret_cast<void*>(&RMM_AllocName), reinterpret_cast<void*>(&RMM_CallocName),
                       reinterpret_cast<void*>(&RMM_ReAllocName), reinterpret_cast<void*>(&RMM_Free)};
    return cadpp::Startup(nullptr, memory, nullptr, "/nonexistent/cadpp.env");
}

#define ENTRY(name) {"CADPP_" #name, reinterpret_cast<void*>(&cadpp::name)}

// The stand-in in this process under row 49, so that its objects can be looked at; a page with
// a layer whose edit data holds a scene gives the 3D library's table.
class Cadpp : public ::testing::Test {
protected:
    // The engine's first page and scene make blocks that live on: made before any count.
    static void SetUpTestSuite() {
        OBJ_Object* p = DOC_CreatePage("warm", nullptr, DOC_LOADED, 0);
        OBJ_Object* l = DOC_CreateLayer("w", nullptr, DOC_LOADED, 0, 8, 0);
        OBJ_InsertObjectTrace(p, nullptr, l, __FILE__, __LINE__);
        EEL_CreateEdtDesc(l, 0, __FILE__, __LINE__);
        EEL_EDTDESC* e = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
        E3D_Object* s = e3d::Create(E3D_SCENE);
        e->root3D = s;
        E3D_Medium* m = nullptr;
        if (e3d::OpenMedium(l, &m, nullptr) == 1) {
            m->setGroup(m, m->makeObject(m, nullptr));
            const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, n[3] = {0, 0, 1};
            m->beginMesh(m);
            m->triangleFN(m, tri, n);
            m->endMesh(m, 0);
            e3d::CloseMedium(m);
        }
        e3d::Destroy(s);
        e->root3D = nullptr;
        OBJ_DestroyObjectTrace(p, __FILE__, __LINE__);
    }
    void SetUp() override {
        baseline = InUse();
        ASSERT_EQ(StartWithEngineMemory(), 0) << "no environment file needed";
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        scene = e3d::Create(E3D_SCENE);
        edit->root3D = scene;
        ASSERT_EQ(e3d::OpenMedium(layer, &t, nullptr), 1);
        group = t->makeObject(t, nullptr);
        t->setGroup(t, group);
    }
    void TearDown() override {
        e3d::CloseMedium(t);
        e3d::Destroy(scene);
        edit->root3D = nullptr;
        OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
        EXPECT_EQ(cadpp::cadpp_LiveHandles(), 0) << "every object freed by its caller";
        cadpp::Shutdown();
        EXPECT_EQ(InUse(), baseline) << "no block of the stand-in's left";
    }
    const cadpp::Object* Obj(void* h, uint32_t kinds = cadpp::kMinimal) {
        return cadpp::cadpp_FindHandle(cadpp::HandleOf(h), kinds);
    }
    void Free(void* h) { EXPECT_EQ(t->cadFree(t, &h), 0); }
    static int32_t Lo(double d) { return E3D_DoubleHalf(d, 0); }
    static int32_t Hi(double d) { return E3D_DoubleHalf(d, 1); }
    void* Trim(void* basis, double a, double b, const double* p = nullptr, const double* q = nullptr, int master = 2) {
        return t->cad92(t, basis, Lo(a), Hi(a), Lo(b), Hi(b), p, q, 1, master);
    }
    void* Line(double x0, double y0, double z0, double x1, double y1, double z1) {
        const double p[6] = {x0, y0, z0, x1, y1, z1};
        return t->cad90(t, 2, p);
    }
    // A closed polygon as a boundary on the surface: its edges, a composite, a curve on the
    // surface and the boundary, as 30.120's bounded surface builds them.
    void* Loop(void* surface, const std::vector<std::array<double, 3>>& pts) {
        std::vector<void*> edges;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            edges.push_back(Line(a[0], a[1], a[2], b[0], b[1], b[2]));
        }
        std::vector<int32_t> senses(edges.size(), 1), codes(edges.size(), 2);
        void* composite = t->cad93(t, int32_t(edges.size()), edges.data(), intptr_t(senses.data()), codes.data(), 0, 1);
        for (void* e : edges) Free(e);
        void* on = composite ? t->cad95(t, surface, composite, 0, 1) : nullptr;
        const int32_t one = 1, two = 2;
        void* boundary = on ? t->cad97(t, surface, 1, &on, intptr_t(&one), &two) : nullptr;
        Free(composite);
        Free(on);
        return boundary;
    }
    // A quadrilateral in the surface's parameters as a boundary on it, laid by its parameter
    // curve as the IGES construction gives one; its edges and the steps between go to *parts.
    void* ParameterLoop(void* surface, const double (&uv)[4][2], std::vector<void*>* parts) {
        std::vector<void*> edges;
        for (int i = 0; i < 4; ++i) edges.push_back(Line(uv[i][0], uv[i][1], 0, uv[(i + 1) % 4][0], uv[(i + 1) % 4][1], 0));
        std::vector<int32_t> senses(4, 1), codes(4, 2);
        void* loop = t->cad93(t, 4, edges.data(), intptr_t(senses.data()), codes.data(), 0, 1);
        void* p = loop ? t->cad94(t, surface, loop) : nullptr;
        void* on = p ? t->cad95(t, surface, loop, int32_t(uint32_t(uintptr_t(p))), 2) : nullptr;
        const int32_t one = 1, two = 2;
        void* boundary = on ? t->cad97(t, surface, 1, &on, intptr_t(&one), &two) : nullptr;
        parts->insert(parts->end(), edges.begin(), edges.end());
        parts->insert(parts->end(), {loop, p, on});
        return boundary;
    }
    // The cylinder of radius 1 and height 2 about z, trimmed to a0 … a1 degrees; its generatrix
    // and whole revolution go to *parts, to be freed.
    void* Cylinder(double a0, double a1, std::vector<void*>* parts) {
        void* gen = Line(1, 0, 0, 1, 0, 2);
        const double axis[6] = {0, 0, 0, 0, 0, 1};
        void* rev = t->cad105(t, gen, axis, 0);
        parts->push_back(gen), parts->push_back(rev);
        return t->cad108(t, rev, &a0, &a1, nullptr, nullptr);
    }
    void* PlaneZ0() {
        const double frame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
        return t->cad100(t, frame);
    }

    int32_t baseline = 0;
    OBJ_Object *page = nullptr, *layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object *scene = nullptr, *group = nullptr;
    E3D_Medium* t = nullptr;
    viwtest::RowBinder row{49, "CADPP_inprocess.dll",
                           {ENTRY(CreateCartesianPoint), ENTRY(CreateDirection), ENTRY(CreateCartesianPointsArray),
                            ENTRY(CreateAxis1Placement), ENTRY(CreateAxis2Placement), ENTRY(FreeCartesianPoint),
                            ENTRY(FreeDirection), ENTRY(FreeCartesianPointsArray), ENTRY(FreeAxis1Placement),
                            ENTRY(FreeAxis2Placement), ENTRY(FreeObj), ENTRY(CreateMinimalObj),
                            ENTRY(CreateMinimalBSplCurveObjFromIGESEnt112),
                            ENTRY(CreateMinimalBSplSurfObjFromIGESEnt114),
                            ENTRY(CreateMinimalBSplSurfObjFromIGESEnt118), ENTRY(ConvertMinimalObjToVexilor)}};
};

// A handle as the 32-bit value some slots take.
int32_t H(void* h) { return int32_t(uint32_t(uintptr_t(h))); }

void ExpectNear(const gp_Pnt& a, const gp_Pnt& b, double tol, const std::string& what) {
    EXPECT_LE(a.Distance(b), tol) << what << ": (" << a.X() << ", " << a.Y() << ", " << a.Z() << ") against ("
                                  << b.X() << ", " << b.Y() << ", " << b.Z() << ")";
}

// Handles: a table of generations through the engine's memory; stale and wrong-kind handles
// are refused; shutdown frees what is still held.
TEST(CadppHandles, StaleAndWrongKindHandlesAreRefusedAndShutdownFreesAll) {
    const int32_t before = InUse();
    void* none[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_NE(cadpp::Startup(nullptr, none, nullptr, nullptr), 0) << "no memory services";
    EXPECT_EQ(cadpp::CreateCartesianPoint(1, 2, 3), nullptr) << "not started";
    ASSERT_EQ(StartWithEngineMemory(), 0);
    std::vector<void*> points;
    for (int i = 0; i < 1000; ++i) points.push_back(cadpp::CreateCartesianPoint(i, 0, 0));
    EXPECT_GT(InUse(), before) << "the handle table is the engine's block";
    void* d = cadpp::CreateDirection(0, 0, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cadpp::CreateAxis1Placement(d, d), nullptr) << "a direction is no point";
    EXPECT_EQ(cadpp::FreeDirection(points[0]), 1) << "a point is no direction";
    EXPECT_EQ(cadpp::FreeObj(points[0]), 1) << "nor a minimal object";
    EXPECT_EQ(cadpp::FreeCartesianPoint(points[0]), 0);
    EXPECT_EQ(cadpp::FreeCartesianPoint(points[0]), 1) << "freed already";
    void* reused = cadpp::CreateCartesianPoint(5, 5, 5);
    EXPECT_NE(reused, points[0]) << "the entry's generation moved on";
    EXPECT_EQ(cadpp::CreateAxis1Placement(points[0], d), nullptr) << "the stale handle finds nothing";
    EXPECT_NE(cadpp::CreateAxis1Placement(reused, d), nullptr);
    EXPECT_EQ(cadpp::FreeObj(nullptr), 1);
    EXPECT_EQ(cadpp::FreeObj(reinterpret_cast<void*>(uintptr_t(0xFFFFFFFF))), 1);
    cadpp::Shutdown();
    EXPECT_EQ(cadpp::cadpp_LiveHandles(), 0);
    EXPECT_EQ(InUse(), before);
}

// 30.121's conics and trims, checked on the OpenCASCADE curves at parameters in degrees.
TEST_F(Cadpp, ConicsAndTrimsAreTheAnalyticCurves) {
    const double frame[9] = {1, 2, 3, 0, 0, 1, 0, 1, 0};   // reference direction y, so the third axis is -x
    const gp_Pnt o(1, 2, 3);
    const gp_Vec x(0, 1, 0), y(-1, 0, 0);
    struct Case {
        const char* name;
        void* curve;
        double a, b;   // semi-axes
        bool ellipse;
    };
    const Case cases[] = {{"circle", t->cad86(t, 2.5, frame), 2.5, 2.5, true},
                          {"ellipse", t->cad87(t, 4, 1.5, frame), 4, 1.5, true},
                          {"ellipse minor first", t->cad87(t, 1.5, 4, frame), 1.5, 4, true}};
    for (const Case& c : cases) {
        ASSERT_NE(c.curve, nullptr) << c.name;
        for (double deg : {0.0, 30.0, 90.0, 200.0, 359.0}) {
            void* tr = Trim(c.curve, deg, deg + 45);
            ASSERT_NE(tr, nullptr) << c.name << " at " << deg;
            const Handle(Geom_Curve)& g = Obj(tr)->curve;
            const double r = deg * M_PI / 180, s = (deg + 45) * M_PI / 180;
            ExpectNear(g->Value(g->FirstParameter()), o.Translated(c.a * std::cos(r) * x + c.b * std::sin(r) * y), 1e-9 * 4,
                       std::string(c.name) + " start");
            ExpectNear(g->Value(g->LastParameter()), o.Translated(c.a * std::cos(s) * x + c.b * std::sin(s) * y), 1e-9 * 4,
                       std::string(c.name) + " end");
            Free(tr);
        }
        Free(c.curve);
    }
    // The hyperbola and parabola, trimmed by two of their points.
    void* h = t->cad88(t, 2, 1, frame);
    void* p = t->cad89(t, 0.5, frame);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(p, nullptr);
    const auto hyp = [&](double u) { return o.Translated(2 * std::cosh(u) * x + std::sinh(u) * y); };
    const auto par = [&](double u) { return o.Translated(u * u / 2.0 * x + u * y); };   // y² = 4·f·x
    for (auto [curve, at] : {std::pair{h, std::function<gp_Pnt(double)>(hyp)}, std::pair{p, std::function<gp_Pnt(double)>(par)}}) {
        const gp_Pnt a = at(-0.5), b = at(1.25);
        const double pa[3] = {a.X(), a.Y(), a.Z()}, pb[3] = {b.X(), b.Y(), b.Z()};
        void* tr = Trim(curve, 0, 0, pa, pb, 1);
        ASSERT_NE(tr, nullptr);
        const Handle(Geom_Curve)& g = Obj(tr)->curve;
        ExpectNear(g->Value(g->FirstParameter()), a, 1e-9, "conic start");
        ExpectNear(g->Value(g->LastParameter()), b, 1e-9, "conic end");
        ExpectNear(g->Value(0.5 * (g->FirstParameter() + g->LastParameter())), at(0.375), 1e-9, "conic middle");
        Free(tr);
        Free(curve);
    }
    // The arc about (10, 0) from (11, 0) to (10, 1): its angles seen from the origin are
    // wrong (0 and 5.71), its points hold.
    const double centre[9] = {10, 0, 0, 0, 0, 1, 1, 0, 0};
    void* circle = t->cad86(t, 1, centre);
    const double s[3] = {11, 0, 0}, e[3] = {10, 1, 0};
    void* arc = Trim(circle, 0, 5.71, s, e, 1);
    ASSERT_NE(arc, nullptr);
    const Handle(Geom_Curve)& g = Obj(arc)->curve;
    ExpectNear(g->Value(g->FirstParameter()), gp_Pnt(11, 0, 0), 1e-9, "arc start");
    ExpectNear(g->Value(g->LastParameter()), gp_Pnt(10, 1, 0), 1e-9, "arc end");
    ExpectNear(g->Value(0.5 * (g->FirstParameter() + g->LastParameter())), gp_Pnt(10 + M_SQRT1_2, M_SQRT1_2, 0), 1e-9,
               "a quarter arc");
    Free(arc);
    Free(circle);
}

// The B-spline of knots 0, 0, 0, 1, 1, 1 trimmed to 0.2 … 0.8; composites, one failed member
// giving none.
TEST_F(Cadpp, BSplinesTrimsAndComposites) {
    const double poles[9] = {0, 0, 0, 1, 2, 0, 3, 0, 1};
    const double weights[3] = {1, 2, 1};
    const int32_t mult[6] = {1, 1, 1, 1, 1, 1};
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    void* c = t->cad91(t, 2, 3, poles, intptr_t(weights), 2, 6, intptr_t(mult), intptr_t(knots), 0, 0, 0);
    ASSERT_NE(c, nullptr);
    const auto de = [&](double u) {   // the rational quadratic by hand
        const double b[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
        double w = 0, p[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            w += b[i] * weights[i];
            for (int k = 0; k < 3; ++k) p[k] += b[i] * weights[i] * poles[3 * i + k];
        }
        return gp_Pnt(p[0] / w, p[1] / w, p[2] / w);
    };
    for (int i = 0; i <= 10; ++i) ExpectNear(Obj(c)->curve->Value(i / 10.0), de(i / 10.0), 1e-12, "rational point");
    void* tr = Trim(c, 0.2, 0.8);
    ASSERT_NE(tr, nullptr);
    EXPECT_DOUBLE_EQ(Obj(tr)->curve->FirstParameter(), 0.2);
    EXPECT_DOUBLE_EQ(Obj(tr)->curve->LastParameter(), 0.8);
    ExpectNear(Obj(tr)->curve->Value(0.2), de(0.2), 1e-12, "trim start");

    void* a = Line(0, 0, 0, 1, 0, 0);
    void* b = Line(1, 0, 0, 1, 1, 0);
    void* gap = Line(1, 1.1, 0, 0, 1, 0);
    const int32_t senses[3] = {1, 1, 1}, codes[3] = {2, 2, 2};
    void* two[2] = {a, b};
    void* comp = t->cad93(t, 2, two, intptr_t(senses), codes, 0, 1);
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(Obj(comp)->kind, cadpp::kWire);
    void* withNone[3] = {a, nullptr, b};
    EXPECT_EQ(t->cad93(t, 3, withNone, intptr_t(senses), codes, 0, 1), nullptr) << "one failed member";
    // Members that do not chain are kept for a surface's parameters, where a gap may close;
    // as a model-space curve, or in a plane's parameters, they build nothing.
    void* gapped[3] = {a, b, gap};
    void* open = t->cad93(t, 3, gapped, intptr_t(senses), codes, 0, 1);
    ASSERT_NE(open, nullptr);
    void* plane = PlaneZ0();
    EXPECT_EQ(t->cad95(t, plane, open, 0, 1), nullptr) << "members that do not chain";
    EXPECT_EQ(t->cad94(t, plane, open), nullptr) << "a plane closes no gap";
    Free(open);
    Free(plane);
    const int32_t back[2] = {0, 0};
    void* reversed[2] = {b, a};
    void* rc = t->cad93(t, 2, reversed, intptr_t(back), codes, 0, 1);
    EXPECT_NE(rc, nullptr) << "both reversed, the second first";
    for (void* h : {c, tr, a, b, gap, comp, rc}) Free(h);
}

// Parametric splines 112 and 114 equal their polynomials; the ruled surface of both forms.
TEST_F(Cadpp, IgesSplinesAndRuledSurfaces) {
    // Two segments meeting at t = 1, on breakpoints 0, 1, 3.
    const double tb[3] = {0, 1, 3};
    std::vector<double> seg = {1, 2, -1, 0.5, /**/ 0, 1, 0, 0.25, /**/ 2, 0, 1, -1};
    auto poly = [](const double* k, double s) { return k[0] + s * (k[1] + s * (k[2] + s * k[3])); };
    std::vector<double> second(12);
    for (int axis = 0; axis < 3; ++axis) {
        const double* k = seg.data() + 4 * axis;
        // The second segment starts where the first ends, with its own derivatives.
        second[4 * axis] = poly(k, 1);
        second[4 * axis + 1] = 0.5 * axis - 1;
        second[4 * axis + 2] = 0.125;
        second[4 * axis + 3] = -0.0625 * axis;
    }
    seg.insert(seg.end(), second.begin(), second.end());
    void* s112 = t->cad111(t, reinterpret_cast<void*>(intptr_t(2)), const_cast<double*>(tb), seg.data());
    ASSERT_NE(s112, nullptr);
    const Handle(Geom_Curve)& g = Obj(s112)->curve;
    for (int i = 0; i < 100; ++i) {
        const double u = 3.0 * i / 99;
        const int sgm = u < 1 ? 0 : 1;
        const double s = u - tb[sgm];
        const double* k = seg.data() + 12 * sgm;
        ExpectNear(g->Value(u), gp_Pnt(poly(k, s), poly(k + 4, s), poly(k + 8, s)), 1e-9, "112 at " + std::to_string(u));
    }
    std::vector<double> broken = seg;
    broken[12] += 0.5;
    EXPECT_EQ(t->cad111(t, reinterpret_cast<void*>(intptr_t(2)), const_cast<double*>(tb), broken.data()), nullptr)
        << "segments that do not meet";

    // One 114 patch on [0, 2] × [1, 1.5], stored as (M + 1)(N + 1) = 4 coefficient sets.
    const double ub[2] = {0, 2}, vb[2] = {1, 1.5};
    std::vector<double> patches(4 * 48, 0.0);
    for (int a = 0; a < 48; ++a) patches[size_t(a)] = std::sin(a * 0.7) * (a % 5 == 0 ? 2 : 0.5);
    void* s114 = t->cad112(t, reinterpret_cast<void*>(intptr_t(1)), reinterpret_cast<void*>(intptr_t(1)),
                           const_cast<double*>(ub), const_cast<double*>(vb), patches.data());
    ASSERT_NE(s114, nullptr);
    const Handle(Geom_Surface)& sf = Obj(s114)->surface;
    auto bicubic = [&](const double* k, double s, double r) {
        double v = 0;
        for (int q = 0; q < 4; ++q)
            for (int p = 0; p < 4; ++p) v += k[4 * q + p] * std::pow(s, p) * std::pow(r, q);
        return v;
    };
    for (int i = 0; i < 100; ++i) {
        const double u = 2.0 * (i % 10) / 9, v = 1 + 0.5 * (i / 10) / 9;
        const double s = u, r = v - 1;
        ExpectNear(sf->Value(u, v),
                   gp_Pnt(bicubic(patches.data(), s, r), bicubic(patches.data() + 16, s, r),
                          bicubic(patches.data() + 32, s, r)),
                   1e-9, "114");
    }

    // Ruled surfaces between a line and a quadratic whose speed varies: by parameter the rulings
    // join equal parameters, by arc length equal fractions of length.
    void* rail1 = Line(0, 0, 0, 4, 0, 0);
    const double p2[9] = {0, 1, 0, 0.2, 1, 0, 4, 1, 0};
    const int32_t m2[6] = {1, 1, 1, 1, 1, 1};
    const double k2[6] = {0, 0, 0, 1, 1, 1};
    void* rail2 = t->cad91(t, 2, 3, p2, 0, 2, 6, intptr_t(m2), intptr_t(k2), 0, 0, 0);
    ASSERT_NE(rail2, nullptr);
    const Handle(Geom_Curve) c2 = Obj(rail2)->curve;
    for (int form = 0; form <= 1; ++form)
        for (int dir = 0; dir <= 1; ++dir) {
            void* r = t->cad113(t, rail1, rail2, reinterpret_cast<void*>(intptr_t(form)), reinterpret_cast<void*>(intptr_t(dir)));
            ASSERT_NE(r, nullptr) << form << dir;
            const Handle(Geom_Surface)& rs = Obj(r)->surface;
            double u0, u1, v0, v1;
            rs->Bounds(u0, u1, v0, v1);
            for (double f : {0.0, 0.3, 0.5, 1.0}) {
                const double u = u0 + f * (u1 - u0);
                ExpectNear(rs->Value(u, v0), gp_Pnt(4 * f, 0, 0), 1e-7, "rail 1");
                gp_Pnt want;
                const double g2 = dir ? 1 - f : f;
                if (form == 1) want = c2->Value(g2);
                else {
                    GeomAdaptor_Curve ad(c2);
                    const double len = GCPnts_AbscissaPoint::Length(ad);
                    want = c2->Value(GCPnts_AbscissaPoint(ad, g2 * len, 0).Parameter());
                }
                ExpectNear(rs->Value(u, v1), want, form == 1 ? 1e-9 : 4e-4, "rail 2, form " + std::to_string(form));
            }
            Free(r);
        }
    for (void* h : {s112, s114, rail1, rail2}) Free(h);
}


// The revolution trimmed to 0 … 90 degrees, the extrusion to 0 … 1 of its direction, a B-spline
// surface, an offset.
TEST_F(Cadpp, SurfacesTakeTheirParametersAsGiven) {
    void* gen = Line(1, 0, 0, 1, 0, 2);
    const double axis[6] = {0, 0, 0, 0, 0, 1};
    void* rev = t->cad105(t, gen, axis, 0);
    ASSERT_NE(rev, nullptr);
    const double a0 = 0, a1 = 90;
    void* quarter = t->cad108(t, rev, &a0, &a1, nullptr, nullptr);
    ASSERT_NE(quarter, nullptr);
    double u0, u1, v0, v1;
    Obj(quarter)->surface->Bounds(u0, u1, v0, v1);
    EXPECT_NEAR(u0, 0, 1e-15);
    EXPECT_NEAR(u1, M_PI / 2, 1e-15);
    ExpectNear(Obj(quarter)->surface->Value(M_PI / 4, 0.5 * (v0 + v1)), gp_Pnt(M_SQRT1_2, M_SQRT1_2, 1), 1e-12, "revolution");

    const double frame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    void* circle = t->cad86(t, 2, frame);
    const double dir[3] = {0, 0, 5};
    void* ext = t->cad106(t, circle, dir);
    ASSERT_NE(ext, nullptr);
    const double f0 = 0, f1 = 1;
    void* tab = t->cad108(t, ext, nullptr, nullptr, &f0, &f1);
    ASSERT_NE(tab, nullptr);
    Obj(tab)->surface->Bounds(u0, u1, v0, v1);
    EXPECT_NEAR(u1 - u0, 2 * M_PI, 1e-12) << "the first parameter left open";
    EXPECT_NEAR(v1, 5, 1e-12) << "the fraction of the direction record";
    ExpectNear(Obj(tab)->surface->Value(0, v1), gp_Pnt(2, 0, 5), 1e-12, "extrusion");

    // A bilinear B-spline surface through cad107's rows, and an offset of it.
    const double r0[6] = {0, 0, 0, 0, 1, 0}, r1[6] = {1, 0, 1, 1, 1, 1};
    const double* rows[2] = {r0, r1};
    const int32_t mu[4] = {1, 1, 1, 1};
    const double ku[4] = {0, 0, 1, 1};
    const intptr_t g[9] = {4, 4, intptr_t(mu), intptr_t(mu), intptr_t(ku), intptr_t(ku), 0, 0, 0};
    void* bs = t->cad107(t, 1, 1, 2, 2, rows, 0, 2, 2, g, 0);
    ASSERT_NE(bs, nullptr);
    ExpectNear(Obj(bs)->surface->Value(0.5, 0.5), gp_Pnt(0.5, 0.5, 0.5), 1e-12, "bilinear");
    const double off = 0.25;
    void* os = t->cad110(t, bs, Lo(off), Hi(off), 0);
    ASSERT_NE(os, nullptr);
    EXPECT_NEAR(Obj(os)->surface->Value(0.5, 0.5).Distance(gp_Pnt(0.5, 0.5, 0.5)), 0.25, 1e-12);
    for (void* h : {gen, rev, quarter, circle, ext, tab, bs, os}) Free(h);
}

// A recording table laid out as the 3D conversion library's: its geometry slots keep what
// they are given.
struct Recorder {
    std::vector<std::array<double, 12>> triangles;   // three points and the normal
    std::vector<std::vector<double>> polylines;
    int begun = 0, ended = 0;
};
Recorder* g_rec = nullptr;
E3D_SlotTriangle g_forward = nullptr;
int32_t RecBegin(E3D_Medium*) { return ++g_rec->begun, 0; }
int32_t RecEnd(E3D_Medium*, int32_t) { return ++g_rec->ended, 0; }
int32_t RecTriangle(E3D_Medium* t, const double* p, const double* n) {
    std::array<double, 12> a;
    std::memcpy(a.data(), p, 9 * sizeof(double));
    std::memcpy(a.data() + 9, n, 3 * sizeof(double));
    g_rec->triangles.push_back(a);
    return g_forward ? g_forward(t, p, n) : 0;
}
int32_t RecPolyline(E3D_Medium*, const double* p, int32_t n, int32_t) {
    g_rec->polylines.emplace_back(p, p + 3 * n);
    return 0;
}
E3D_Object* Sentinel(E3D_Medium*, E3D_Rows) { return nullptr; }

// A table of the recording slots, recording into r.
E3D_Medium RecordingTable(Recorder* r) {
    g_rec = r;
    E3D_Medium table{};
    table.beginMesh = &RecBegin;
    table.endMesh = &RecEnd;
    table.triangleFN = &RecTriangle;
    table.polyline = &RecPolyline;
    return table;
}

double Area(const Recorder& r) {
    double a = 0;
    for (const auto& t : r.triangles) {
        const gp_Vec u(t[3] - t[0], t[4] - t[1], t[5] - t[2]), v(t[6] - t[0], t[7] - t[1], t[8] - t[2]);
        a += 0.5 * u.Crossed(v).Magnitude();
    }
    return a;
}

// A square plate with a square hole: the same triangles through both tables, their normals
// the face's, their area the plate's; slot 1 as the caller left it. The hole given as the outer
// boundary fails and the exchanged pair converts (the two-boundary retry).
TEST_F(Cadpp, BoundedFacesConvertThroughBothTables) {
    const int threads = Threads();
    auto plate = [&](bool exchanged) {
        void* s = PlaneZ0();
        void* outer = Loop(s, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
        void* hole = Loop(s, {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}});
        EXPECT_NE(outer, nullptr);
        EXPECT_NE(hole, nullptr);
        void* b = exchanged ? t->cad109(t, s, 1, &outer, H(hole)) : t->cad109(t, s, 1, &hole, H(outer));
        for (void* h : {s, outer, hole}) Free(h);
        return b;
    };
    void* wrong = plate(true);
    EXPECT_EQ(t->cadConvert(t, wrong), -1) << "the hole as the outer boundary";
    void* face = plate(false);
    ASSERT_NE(face, nullptr);

    Recorder cvt;
    E3D_Medium table = RecordingTable(&cvt);
    table.makeObject = &Sentinel;
    g_forward = nullptr;
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(face, &table), 0);
    EXPECT_EQ(table.makeObject, &Sentinel) << "slot 1 as the caller left it";
    EXPECT_EQ(cvt.begun, 1);
    EXPECT_EQ(cvt.ended, 1);
    EXPECT_NEAR(Area(cvt), 15, 1e-9);
    for (const auto& tr : cvt.triangles) EXPECT_NEAR(tr[11], 1, 1e-12) << "the face's normal";

    Recorder ours;
    g_rec = &ours;
    g_forward = t->triangleFN;
    t->triangleFN = &RecTriangle;
    EXPECT_EQ(t->cadConvert(t, face), 0) << "converted and freed by slot 115";
    t->triangleFN = g_forward;
    g_forward = nullptr;
    ASSERT_EQ(ours.triangles.size(), cvt.triangles.size());
    for (size_t i = 0; i < ours.triangles.size(); ++i) EXPECT_EQ(ours.triangles[i], cvt.triangles[i]) << i;
    EXPECT_NE(e3d::Children(group)->first, nullptr) << "the mesh is in the current group";
    EXPECT_EQ(Threads(), threads) << "meshing started no thread";
    g_rec = nullptr;
}

// Curved faces mesh to 0.1 % of their size; curves become polylines within that deflection.
TEST_F(Cadpp, CurvedSurfacesAndCurvesConvert) {
    std::vector<void*> parts;
    void* quarter = Cylinder(0, 90, &parts);
    Recorder r;
    E3D_Medium table = RecordingTable(&r);
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(quarter, &table), 0);
    const double box = std::sqrt(1 + 1 + 4.0);
    EXPECT_NEAR(Area(r), M_PI, M_PI * 0.005) << "a quarter cylinder of radius 1, height 2";
    for (const auto& tr : r.triangles)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::hypot(tr[3 * k], tr[3 * k + 1]), 1, 1e-9) << "nodes on the surface";
    // The face keeps its mesh: converted again, through another table, it gives the same triangles.
    Recorder again;
    E3D_Medium second = RecordingTable(&again);
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(quarter, &second), 0);
    EXPECT_EQ(again.triangles, r.triangles) << "the second conversion of one face";
    g_rec = &r;
    const double frame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    void* circle = t->cad86(t, 3, frame);
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(circle, &table), 0);
    ASSERT_EQ(r.polylines.size(), 1u);
    const std::vector<double>& pl = r.polylines[0];
    for (size_t i = 0; i + 5 < pl.size(); i += 3) {
        EXPECT_NEAR(std::hypot(pl[i], pl[i + 1]), 3, 1e-9);
        const double mx = 0.5 * (pl[i] + pl[i + 3]), my = 0.5 * (pl[i + 1] + pl[i + 4]);
        EXPECT_LE(3 - std::hypot(mx, my), 0.001 * 6 * M_SQRT2 + 1e-9) << "chord within the deflection";
    }
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(nullptr, &table), 1);
    void* plane = PlaneZ0();
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(plane, &table), 1) << "an unbounded plane has nothing to mesh";
    // A model too large for the mesher's arithmetic (its fourth powers of lengths overflow, and
    // it never ends) is refused before meshing.
    void* far = Line(1e90, 0, 0, 1e90, 0, 2e90);
    const double axis[6] = {0, 0, 0, 0, 0, 1}, a0 = 0, a1 = 90;
    void* farRev = far ? t->cad105(t, far, axis, 0) : nullptr;
    void* huge = farRev ? t->cad108(t, farRev, &a0, &a1, nullptr, nullptr) : nullptr;
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(huge, &table), 1) << "a quarter cylinder 1e90 across";
    for (void* h : {huge, farRev, far}) Free(h);
    (void)box;
    g_rec = nullptr;
    for (void* h : parts) Free(h);
    for (void* h : {quarter, circle, plane}) Free(h);
}

// What one conversion of a face did, as a child process saw it: the child keeps the mesh's
// memory out of the test's own and measures the peak it reached.
struct FaceRun {
    int32_t result = -1;
    int64_t triangles = 0, begun = 0, growthKb = 0;
    double area = 0, seconds = 0;   // area projected along z, signed by the triangles' turn
    double surface = 0;             // the triangles' own area
    bool faceMeshed = false;
};
int64_t StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int64_t kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atoll(line + std::strlen(key));
    std::fclose(f);
    return kb;
}
FaceRun* g_run = nullptr;
int32_t CountBegin(E3D_Medium*) { return ++g_run->begun, 0; }
int32_t CountEnd(E3D_Medium*, int32_t) { return 0; }
int32_t CountTriangle(E3D_Medium*, const double* p, const double*) {
    const gp_Vec u(p[3] - p[0], p[4] - p[1], p[5] - p[2]), v(p[6] - p[0], p[7] - p[1], p[8] - p[2]);
    g_run->area += 0.5 * u.Crossed(v).Z();
    g_run->surface += 0.5 * u.Crossed(v).Magnitude();
    return ++g_run->triangles, 0;
}
FaceRun ConvertInChild(void* face, const TopoDS_Shape& whole) {
    int fds[2];
    FaceRun run;
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        FaceRun mine;
        g_run = &mine;
        E3D_Medium table{};
        table.beginMesh = &CountBegin;
        table.endMesh = &CountEnd;
        table.triangleFN = &CountTriangle;
        const int64_t before = StatusKb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        mine.result = cadpp::ConvertMinimalObjToVexilor(face, &table);
        mine.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        mine.growthKb = StatusKb("VmHWM:") - before;
        TopLoc_Location loc;
        mine.faceMeshed = !whole.IsNull() && !BRep_Tool::Triangulation(TopoDS::Face(whole), loc).IsNull();
        const ssize_t w = write(fds[1], &mine, sizeof mine);
        _exit(w == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t got = pid > 0 ? read(fds[0], &run, sizeof run) : 0;
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (got != ssize_t(sizeof run)) run.result = -1;
    return run;
}

// A face of n × n bilinear spans creased up and down along every knot line. Meshed whole, the
// mesher would refine along each crease down to its least size (minutes and gigabytes at
// 100 × 100); cut at its creases, each smooth span is meshed on its own. A face of too many
// pieces, or whose pieces would pass the triangle cap, is refused before any mesh is begun.
TEST_F(Cadpp, ACreasedFaceIsMeshedSpanBySpanWithinTheCap) {
    // The sanitizers' allocator maps and unmaps each of the mesher's large blocks afresh, some
    // ten times slower a piece: there the meshed large face is smaller.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kLarge = 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr int kLarge = 30;
#else
    constexpr int kLarge = 100;
#endif
#else
    constexpr int kLarge = 100;
#endif
    enum Bound { kWhole, kParameters, kLoop };
    struct Case {
        int n;
        Bound bound;
        int32_t result;
        double covered;   // the face's share of the unit square
    } const cases[] = {{12, kWhole, 0, 1},
                       {kLarge, kWhole, 0, 1},
                       {12, kParameters, 0, std::pow(10.0 / 12, 2)},
                       {12, kLoop, 0, std::pow(11.0 / 12, 2)},
                       {40, kLoop, 1, 0},   // more pieces than the healer cuts in good time
                       {150, kWhole, 1, 0},
                       {600, kWhole, 1, 0}};
    for (const Case& c : cases) {
        const int n = c.n;
        SCOPED_TRACE(testing::Message() << n << " bound " << c.bound);
        std::vector<std::vector<double>> rows(size_t(n) + 1);
        std::vector<const double*> rowPtrs;
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) rows[size_t(i)].insert(rows[size_t(i)].end(), {double(i) / n, double(j) / n, 0.05 * ((i + j) % 2)});
            rowPtrs.push_back(rows[size_t(i)].data());
        }
        std::vector<double> knots = {0};
        for (int i = 0; i <= n; ++i) knots.push_back(i);
        knots.push_back(n);
        const std::vector<int32_t> mult(knots.size(), 1);
        const intptr_t g[9] = {intptr_t(knots.size()), intptr_t(knots.size()), intptr_t(mult.data()), intptr_t(mult.data()),
                               intptr_t(knots.data()), intptr_t(knots.data()), 0, 0, 0};
        void* s = t->cad107(t, 1, 1, n + 1, n + 1, rowPtrs.data(), 0, int32_t(knots.size()), int32_t(knots.size()), g, 0);
        ASSERT_NE(s, nullptr);
        std::vector<void*> parts;
        void* face = nullptr;
        if (c.bound == kWhole) {
            face = t->cad109(t, s, 0, nullptr, 0);
        } else if (c.bound == kParameters) {
            const double a = 1, b = n - 1;
            face = t->cad108(t, s, &a, &b, &a, &b);
        } else {   // a square loop in the parameters, half a span inside the bounds
            const double lo = 0.5, hi = n - 0.5;
            const double uv[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
            void* boundary = ParameterLoop(s, uv, &parts);
            parts.push_back(boundary);
            face = boundary ? t->cad109(t, s, 0, nullptr, H(boundary)) : nullptr;
        }
        ASSERT_NE(face, nullptr);
        const FaceRun run = ConvertInChild(face, Obj(face)->shape);
        std::printf("%d x %d, bound %d: result %d, %lld triangles, %.2f s, peak %lld MB above the start\n", n, n, c.bound, run.result,
                    (long long)run.triangles, run.seconds, (long long)(run.growthKb / 1024));
        EXPECT_EQ(run.result, c.result);
        EXPECT_FALSE(run.faceMeshed) << "the face whole never reached the mesher";
        EXPECT_LT(run.growthKb, 1024 * 1024) << "the mesh stays within a gigabyte";
        if (c.result == 0) {
            // Over the unit square in z's direction, the face's triangles cover it once, all turned
            // the face's way: no piece missing, none twice.
            EXPECT_NEAR(run.area, c.covered, 1e-9) << "the pieces cover the face";
            EXPECT_LE(run.triangles, int64_t(cadpp::kMaxTriangles));
            EXPECT_EQ(run.begun, 1);
        } else {
            EXPECT_EQ(run.triangles, 0);
            EXPECT_EQ(run.begun, 0) << "no mesh begun for a refused face";
        }
        for (void* h : parts) Free(h);
        Free(face);
        Free(s);
    }
}

// Surfaces swept from a polyline fold along the circles or lines through its corners, where the
// mesher refines down to its least size (the fuzzer's revolved polyline below: 103,471 triangles
// and 10 s under the sanitizers; another 41,323 in 1.5 s, at every conversion). Cut at the folds,
// each smooth piece is meshed on its own: the face keeps the area of its segments swept one by one.
TEST_F(Cadpp, ASweptPolylineIsMeshedPieceByPieceBetweenItsFolds) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> profile;
        bool revolve;
        double axis[6];   // a revolution's axis, or an extrusion's direction first
        std::array<double, 2> trim;   // the angle in degrees, or the extrusion's fraction
    } const cases[] = {
        {"the fuzzer's polyline about a slanted axis through its first point",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, {1, 1, 1, 1, 1, 1}, {0, 360}},
        {"a fold asking less than a modelled face, more than the rest of it",
         {{0, 0, -22.75}, {1, 9.5, 1}, {1, 1, 1}}, true, {1, 1, 1, 1, 1, 1}, {0, 360}},
        {"a stepped profile turned a quarter", {{1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}}, true, {0, 0, 0, 0, 0, 1}, {0, 90}},
        {"a zigzag extruded", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, false, {0, 0, 3}, {0, 1}},
    };
    const auto sweep = [&](const Case& c, const std::vector<std::array<double, 3>>& profile, std::vector<void*>* parts) {
        std::vector<double> p;
        for (const auto& q : profile) p.insert(p.end(), q.begin(), q.end());
        void* gen = t->cad90(t, int32_t(profile.size()), p.data());
        void* swept = !gen ? nullptr : c.revolve ? t->cad105(t, gen, c.axis, 0) : t->cad106(t, gen, c.axis);
        void* face = !swept ? nullptr
                     : c.revolve ? t->cad108(t, swept, &c.trim[0], &c.trim[1], nullptr, nullptr)
                                 : t->cad108(t, swept, nullptr, nullptr, &c.trim[0], &c.trim[1]);
        parts->insert(parts->end(), {gen, swept, face});
        return face;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> parts;
        void* face = sweep(c, c.profile, &parts);
        ASSERT_NE(face, nullptr);
        const FaceRun run = ConvertInChild(face, TopoDS_Shape());
        std::printf("%s: result %d, %lld triangles, %.2f s\n", c.name, run.result, (long long)run.triangles, run.seconds);
        EXPECT_EQ(run.result, 0);
        EXPECT_LE(run.triangles, int64_t(cadpp::kMaxTriangles) / 100) << "no more than a modelled face asks";
        double segments = 0;
        for (size_t i = 1; i < c.profile.size(); ++i) {
            void* piece = sweep(c, {c.profile[i - 1], c.profile[i]}, &parts);
            ASSERT_NE(piece, nullptr);
            const FaceRun alone = ConvertInChild(piece, TopoDS_Shape());
            ASSERT_EQ(alone.result, 0);
            segments += alone.surface;
        }
        EXPECT_NEAR(run.surface, segments, 0.005 * segments) << "the pieces cover the face";
        for (void* h : parts) Free(h);
    }
}

// A revolution whose curve crosses its axis inside the face pinches there, and one whose curve
// turns along the sweep folds over itself: the mesher refines at that line down to its least
// size (the fuzzer's: 19,600 and 84,500 triangles, half a second and 3.6 s under the
// sanitizers, again for every conversion). Such faces are refused before meshing; a curve that
// meets the axis at its ends (a sphere's poles) is a modelled face and converts.
TEST_F(Cadpp, ASweepFoldedOrPinchedInsideIsRefusedBeforeMeshing) {
    const double frame[9] = {0, 0, 0, 1, 0, 1, 1, 0, -1};   // a circle tilted between x and z
    const double flat[9] = {0, 0, 0, 0, 1, 0, 1, 0, 0};     // in the xz plane
    const double zAxis[6] = {0, 0, 0, 0, 0, 1}, xAxis[6] = {0, 0, 0, 1, 0, 0};
    struct Case {
        const char* name;
        std::function<void*(std::vector<void*>*)> curve;
        const double* axis;
        int32_t result;
        double area;
    } const cases[] = {
        {"a segment through the axis (two cones tip to tip)",
         [&](std::vector<void*>*) { return Line(1, 0, -1, -1, 0, 1); }, zAxis, 1, 0},
        {"a profile whose corner touches the axis",
         [&](std::vector<void*>*) {
             const double p[9] = {1, 0, -1, 0, 0, 0, 1, 0, 1};
             return t->cad90(t, 3, p);
         },
         zAxis, 1, 0},
        {"a circle tilted about an axis through its centre",
         [&](std::vector<void*>*) { return t->cad86(t, 1, frame); }, zAxis, 1, 0},
        {"a half circle about its diameter (a sphere)",
         [&](std::vector<void*>* parts) {
             void* c = t->cad86(t, 1, flat);
             parts->push_back(c);
             return c ? Trim(c, 0, 180) : nullptr;
         },
         xAxis, 0, 4 * M_PI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> parts;
        void* gen = c.curve(&parts);
        void* rev = gen ? t->cad105(t, gen, c.axis, 0) : nullptr;
        const double a0 = 0, a1 = 360;
        void* face = rev ? t->cad108(t, rev, &a0, &a1, nullptr, nullptr) : nullptr;
        parts.insert(parts.end(), {gen, rev, face});
        ASSERT_NE(face, nullptr);
        const FaceRun run = ConvertInChild(face, TopoDS_Shape());
        std::printf("%s: result %d, %lld triangles, %.2f s\n", c.name, run.result, (long long)run.triangles, run.seconds);
        EXPECT_EQ(run.result, c.result);
        if (c.result == 0) EXPECT_NEAR(run.surface, c.area, 0.005 * c.area);
        else EXPECT_EQ(run.begun, 0) << "no mesh begun for a refused face";
        for (void* h : parts) Free(h);
    }
}

// One span of a rational B-spline whose weights fall away from its middle pole gathers the
// surface into narrow bands between its poles: zigzag poles fold it there as creases would, but
// inside the span, where neither its knots nor the estimate's grid see it. Degree 6 with the
// weights' fall 1.5 was refined to 149,358 triangles in 10 s; with 4 (weights 1e31 apart) the
// mesher's healing of the boundary went on past minutes. The first is now stopped once the face
// holds more triangles than its budget, the second refused before meshing: both answer 1 with no
// mesh begun, within seconds. The same poles unweighted convert.
TEST_F(Cadpp, ASpanFoldedByItsWeightsAnswersWithinSeconds) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr double kSeconds = 30;   // the sanitizers' allocator and checks, some ten times slower
#else
    constexpr double kSeconds = 20;  // the answers alone tell a stopped face; this only catches a hang
#endif
#elif defined(__SANITIZE_ADDRESS__)
    constexpr double kSeconds = 30;
#else
    constexpr double kSeconds = 20;  // the answers alone tell a stopped face; this only catches a hang
#endif
    struct Case {
        double fall;   // the weights are exp(-fall · the squared distance from the middle pole)
        int32_t result;
    } const cases[] = {{0, 0}, {1.5, 1}, {4, 1}};
    constexpr int kDegree = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fall " << c.fall);
        std::vector<std::vector<double>> rows(kDegree + 1), weights(kDegree + 1);
        std::vector<const double*> rowPtrs, weightPtrs;
        for (int i = 0; i <= kDegree; ++i) {
            for (int j = 0; j <= kDegree; ++j) {
                rows[size_t(i)].insert(rows[size_t(i)].end(),
                                       {double(i) / kDegree, double(j) / kDegree, 0.5 * (i % 2) + 0.5 * (j % 2)});
                const double di = i - kDegree / 2.0, dj = j - kDegree / 2.0;
                weights[size_t(i)].push_back(std::exp(-c.fall * (di * di + dj * dj)));
            }
            rowPtrs.push_back(rows[size_t(i)].data());
            weightPtrs.push_back(weights[size_t(i)].data());
        }
        std::vector<double> knots(kDegree + 1, 0.0);
        knots.resize(2 * (kDegree + 1), 1.0);
        const std::vector<int32_t> mult(knots.size(), 1);
        const intptr_t g[9] = {intptr_t(knots.size()), intptr_t(knots.size()), intptr_t(mult.data()), intptr_t(mult.data()),
                               intptr_t(knots.data()), intptr_t(knots.data()), 0, 0, 0};
        void* s = t->cad107(t, kDegree, kDegree, kDegree + 1, kDegree + 1, rowPtrs.data(),
                            c.fall > 0 ? intptr_t(weightPtrs.data()) : 0, int32_t(knots.size()), int32_t(knots.size()), g, 0);
        ASSERT_NE(s, nullptr);
        void* face = t->cad109(t, s, 0, nullptr, 0);
        ASSERT_NE(face, nullptr);
        const FaceRun run = ConvertInChild(face, Obj(face)->shape);
        std::printf("fall %g: result %d, %lld triangles, %.2f s\n", c.fall, run.result, (long long)run.triangles, run.seconds);
        EXPECT_EQ(run.result, c.result);
        EXPECT_LT(run.seconds, kSeconds);
        if (c.result == 1) {
            EXPECT_EQ(run.begun, 0) << "no mesh begun for a face stopped at its budget";
            EXPECT_FALSE(run.faceMeshed) << "no part mesh kept on the face";
        } else {
            EXPECT_GT(run.triangles, 0);
        }
        Free(face);
        Free(s);
    }
}

// A face of a revolution trimmed to 90 … 180 degrees bounded in its parameters as the IGES
// construction gives them: the angle first, counted from the trim's start, then the
// generatrix's parameter, so that the loop runs clockwise. The face keeps its quarter.
TEST_F(Cadpp, ARevolutionFaceBoundedInItsParametersConverts) {
    std::vector<void*> parts;
    void* s = Cylinder(90, 180, &parts);
    ASSERT_NE(s, nullptr);
    const double uv[4][2] = {{0, 0}, {0, 1}, {90, 1}, {90, 0}};
    void* boundary = ParameterLoop(s, uv, &parts);
    ASSERT_NE(boundary, nullptr);
    void* face = t->cad109(t, s, 0, nullptr, H(boundary));
    ASSERT_NE(face, nullptr);
    Recorder r;
    E3D_Medium table = RecordingTable(&r);
    EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(face, &table), 0);
    EXPECT_NEAR(Area(r), M_PI, M_PI * 0.005) << "a quarter cylinder of radius 1, height 2";
    for (const auto& tr : r.triangles)
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(tr[3 * k], 1e-9) << "between 90 and 180 degrees";
            EXPECT_GE(tr[3 * k + 1], -1e-9) << "between 90 and 180 degrees";
        }
    g_rec = nullptr;
    for (void* h : parts) Free(h);
    for (void* h : {s, boundary, face}) Free(h);
}

// Parameter loops that jump where the surface closes them, as IGES writers give faces through
// a pole or across a seam: a gap the surface collapses to one point (the sphere's poles) gets a
// degenerate edge, one of a whole turn (pieces given a turn on) is shifted back; each face
// keeps its whole area.
TEST_F(Cadpp, ParameterLoopsJumpingAtAPoleOrAcrossTheSeamClose) {
    const double h = M_PI / 2;
    struct Case {
        const char* name;
        bool sphere;
        std::vector<std::array<double, 4>> pieces;   // (turn in degrees, generatrix parameter) from, to
        double area;
        double a0 = 0, a1 = 360;   // the cylinder's trim in degrees
    };
    const Case cases[] = {
        {"a hemisphere up to its pole", true, {{0, 0, 360, 0}, {360, 0, 360, h}, {0, h, 0, 0}}, 2 * M_PI},
        {"a whole sphere through both poles", true, {{0, -h, 0, h}, {360, h, 360, -h}}, 4 * M_PI},
        {"a cylinder given a turn on", false,
         {{0, 0, 180, 0}, {540, 0, 720, 0}, {720, 0, 720, 1}, {720, 1, 360, 1}, {0, 1, 0, 0}}, 4 * M_PI},
        // The angles an IGES writer rounds to ten digits (6.283185305 … 12.566370614 radians)
        // span a hair more than the turn.
        {"a cylinder trimmed a hair over a turn", false,
         {{0, 0, 360, 0}, {360, 0, 360, 1}, {360, 1, 0, 1}, {0, 1, 0, 0}}, 4 * M_PI, 6.283185305 * 180 / M_PI,
         12.566370614 * 180 / M_PI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> parts;
        void* s = nullptr;
        if (c.sphere) {   // the unit half circle in y = 0 about z
            const double frame[9] = {0, 0, 0, 0, -1, 0, 1, 0, 0}, axis[6] = {0, 0, 0, 0, 0, 1};
            const double a0 = 0, a1 = 360;
            void* circle = t->cad86(t, 1, frame);
            void* gen = Trim(circle, -90, 90);
            void* rev = t->cad105(t, gen, axis, 0);
            parts = {circle, gen, rev};
            s = t->cad108(t, rev, &a0, &a1, nullptr, nullptr);
        } else {
            s = Cylinder(c.a0, c.a1, &parts);
        }
        ASSERT_NE(s, nullptr);
        std::vector<void*> edges;
        for (const auto& p : c.pieces) edges.push_back(Line(p[0], p[1], 0, p[2], p[3], 0));
        std::vector<int32_t> senses(edges.size(), 1), codes(edges.size(), 2);
        void* loop = t->cad93(t, int32_t(edges.size()), edges.data(), intptr_t(senses.data()), codes.data(), 0, 1);
        void* p = loop ? t->cad94(t, s, loop) : nullptr;
        void* on = p ? t->cad95(t, s, loop, H(p), 2) : nullptr;
        const int32_t one = 1, two = 2;
        void* boundary = on ? t->cad97(t, s, 1, &on, intptr_t(&one), &two) : nullptr;
        void* face = boundary ? t->cad109(t, s, 0, nullptr, H(boundary)) : nullptr;
        EXPECT_NE(face, nullptr);
        if (face) {
            Recorder r;
            E3D_Medium table = RecordingTable(&r);
            EXPECT_EQ(cadpp::ConvertMinimalObjToVexilor(face, &table), 0);
            EXPECT_NEAR(Area(r), c.area, c.area * 0.005);
            g_rec = nullptr;
        }
        for (void* e : edges) Free(e);
        for (void* o : {s, loop, p, on, boundary, face})
            if (o) Free(o);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) Free(*it);
    }
}

// Values from files that must be refused: each creation answers none and leaves no handle.
TEST_F(Cadpp, HostileValuesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double frame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    const double zeroAxis[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
    const double parallel[9] = {0, 0, 0, 0, 0, 1, 0, 0, 2};
    const double pts[12] = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0};
    const double nanPts[6] = {0, 0, 0, nan, 1, 0};
    const double w3[4] = {1, 1, 1, 1}, wzero[4] = {1, 0, 1, 1}, wnan[4] = {1, nan, 1, 1};
    const int32_t m1[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const double k7[7] = {0, 0, 0, 0.5, 1, 1, 1}, kdown[7] = {0, 0, 0, 0.7, 0.5, 1, 1};
    void* line = Line(0, 0, 0, 1, 0, 0);
    const int32_t live = cadpp::cadpp_LiveHandles();
    struct Case {
        const char* name;
        std::function<void*()> make;
    };
    const Case cases[] = {
        {"radius 0", [&] { return t->cad86(t, 0, frame); }},
        {"radius NaN", [&] { return t->cad86(t, nan, frame); }},
        {"semi-axis negative", [&] { return t->cad87(t, 2, -1, frame); }},
        {"semi-axis infinite", [&] { return t->cad88(t, inf, 1, frame); }},
        {"focal distance 0", [&] { return t->cad89(t, 0, frame); }},
        {"axis of zero length", [&] { return t->cad86(t, 1, zeroAxis); }},
        {"reference along the axis", [&] { return t->cad86(t, 1, parallel); }},
        {"non-finite point", [&] { return t->cad90(t, 2, nanPts); }},
        {"polyline of one point", [&] { return t->cad90(t, 1, pts); }},
        {"negative count", [&] { return t->cad90(t, -3, pts); }},
        {"degree 0", [&] { return t->cad91(t, 0, 4, pts, intptr_t(w3), 2, 7, intptr_t(m1), intptr_t(k7), 0, 0, 0); }},
        {"degree 26", [&] { return t->cad91(t, 26, 4, pts, intptr_t(w3), 2, 7, intptr_t(m1), intptr_t(k7), 0, 0, 0); }},
        {"knots not matching", [&] { return t->cad91(t, 2, 4, pts, intptr_t(w3), 2, 6, intptr_t(m1), intptr_t(k7), 0, 0, 0); }},
        {"decreasing knots", [&] { return t->cad91(t, 2, 4, pts, intptr_t(w3), 2, 7, intptr_t(m1), intptr_t(kdown), 0, 0, 0); }},
        {"weight 0", [&] { return t->cad91(t, 2, 4, pts, intptr_t(wzero), 2, 7, intptr_t(m1), intptr_t(k7), 0, 0, 0); }},
        {"weight NaN", [&] { return t->cad91(t, 2, 4, pts, intptr_t(wnan), 2, 7, intptr_t(m1), intptr_t(k7), 0, 0, 0); }},
        {"trim of equal parameters", [&] { return Trim(line, 0.5, 0.5); }},
        {"trim of a NaN parameter", [&] { return Trim(line, nan, 0.5); }},
        {"offset of a NaN distance", [&] { const double d[3] = {0, 0, 1}; return t->cad99(t, line, Lo(nan), Hi(nan), 0, d); }},
        {"direction of zero length", [&] { const double d[3] = {0, 0, 0}; return t->cad106(t, line, d); }},
        {"trim of one bound on an infinite range", [&] { void* p = PlaneZ0(); const double a = 0; void* r = t->cad108(t, p, &a, nullptr, nullptr, nullptr);
              Free(p); return r; }},
        {"112 of decreasing breakpoints", [&] { const double tb[3] = {0, 2, 1}; double k[24] = {}; return t->cad111(t, reinterpret_cast<void*>(2), const_cast<double*>(tb), k); }},
        {"112 of no segment", [&] { const double tb[1] = {0}; double k[12] = {}; return t->cad111(t, reinterpret_cast<void*>(0), const_cast<double*>(tb), k); }},
        {"114 of a huge count", [&] { const double tb[2] = {0, 1}; return t->cad112(t, reinterpret_cast<void*>(1 << 30), reinterpret_cast<void*>(1), const_cast<double*>(tb), const_cast<double*>(tb), nullptr); }},
        {"118 of a stale rail", [&] { void* l = Line(0, 1, 0, 1, 1, 0); void* copy = l; Free(l); return t->cad113(t, line, copy, nullptr, nullptr); }},
        {"a wrong kind of handle", [&] { void* p = PlaneZ0(); void* r = Trim(p, 0, 1); Free(p); return r; }},
        {"a wire that is not on the surface", [&] {
             void* p = PlaneZ0();
             void* b = Loop(p, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1.5}});
             void* r = t->cad109(t, p, 0, nullptr, H(b));
             Free(p);
             Free(b);
             return r;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.make(), nullptr) << c.name;
        EXPECT_EQ(cadpp::cadpp_LiveHandles(), live) << c.name;
    }
    // Unknown types, a run that does not start with 2.
    E3D_CadCell run[4] = {};
    run[0].i = 2;
    for (int32_t type : {43, 45, 48, 49, 51, 0, 57, -1}) EXPECT_EQ(cadpp::CreateMinimalObj(type, run), nullptr) << type;
    run[0].i = 3;
    run[1].d = 1;
    EXPECT_EQ(cadpp::CreateMinimalObj(33, run), nullptr);
    EXPECT_EQ(cadpp::CreateMinimalObj(33, nullptr), nullptr);
    Free(line);
}

// Through the core: the stubs load CADPP.so from the engine folder and start it; its
// shutdown leaves no block.
TEST(CadppBinding, TheEngineFolderLibraryStartsThroughTheStubs) {
    vx::imh::ClearTable();
    const int32_t before = InUse();
    void* p = CADPP_CreateCartesianPoint(1.0, 2.0, 3.0);   // the stubs take any arguments: doubles as doubles
    ASSERT_NE(p, nullptr) << "CADPP.so in the engine folder, started";
    void* d = CADPP_CreateDirection(0.0, 0.0, 1.0);
    void* a = CADPP_CreateAxis1Placement(p, d);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(CADPP_CreateAxis1Placement(d, p), nullptr) << "wrong kinds";
    EXPECT_EQ(CADPP_FreeAxis1Placement(a), 0);
    EXPECT_EQ(CADPP_FreeCartesianPoint(p), 0);
    EXPECT_EQ(CADPP_ConvertFileToVexilorByName(nullptr, 0, nullptr, 0, 0, 0), 1) << "file conversions keep their default";
    using Stop = void (*)();
    auto stop = reinterpret_cast<Stop>(vx::imh::OwnEntry(vx::imh::RowModule(49), "CADPP_Shutdown"));
    ASSERT_NE(stop, nullptr);
    stop();
    EXPECT_EQ(InUse(), before) << "the direction, the table: all freed";
    vx::imh::ClearTable();
}

}  // namespace
