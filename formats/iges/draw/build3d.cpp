// The 3D construction of a model with depth: one IGES entity at a time made into an exact
// object through the conversion slots (86 to 115) of the medium 3D interface, the trimmed
// surfaces and B-rep faces assembled from their boundaries and converted into the scene.
#include "build3d.h"

#include "breprec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "geomrec.h"
#include "igs3d.h"

#include <cmath>
#include <vector>

namespace {

// A file's references can loop (a composite holding itself): construction stops this deep.
constexpr int32_t kMaxDepth = 64;
int32_t g_depth = 0;

E3D_Medium* Medium3D() {
    const IgsContext& c = igs_Context();
    return c.Pass == 2 && c.Model3D ? c.Medium : nullptr;
}

struct Read3D {
    IgesEntity e{};
    explicit Read3D(int32_t n) {
        if (n > 0) drw_ReadEntity(n, &e);
    }
    ~Read3D() { drw_ReleaseEntity(&e); }
};

struct Deeper {
    Deeper() { ++g_depth; }
    ~Deeper() { --g_depth; }
};

void Free3D(E3D_Medium* t, void* h) {
    if (h) t->cadFree(t, &h);
}

int32_t H(void* h) { return int32_t(uint32_t(uintptr_t(h))); }

void* BuildEntry(int32_t n) {
    if (n <= 0) return nullptr;
    Read3D m(n);
    return drw3d_Build(&m.e);
}

// A trim of a built curve at two points or two parameters (the slot's master representation).
void* TrimCurve(E3D_Medium* t, void* c, double a, double b, const double* p, const double* q, int32_t master) {
    return t->cad92(t, c, E3D_DoubleHalf(a, 0), E3D_DoubleHalf(a, 1), E3D_DoubleHalf(b, 0), E3D_DoubleHalf(b, 1), p, q, 1,
                     master);
}

void* CircularArc(E3D_Medium* t, const IgesArc100& r) {
    igs_Colour3D();
    double frame[9] = {r.Centre.x, r.Centre.y, r.Z, 0, 0, 1, 1, 0, 0};
    drw_TransformPoint(&frame[0], &frame[1], &frame[2]);
    drw_TransformVector(&frame[3], &frame[4], &frame[5]);
    drw_TransformVector(&frame[6], &frame[7], &frame[8]);
    const double radius = std::hypot(r.Start.x - r.Centre.x, r.Start.y - r.Centre.y);
    void* c = t->cad86(t, radius, frame);
    if (!c) return nullptr;
    double s[3] = {r.Start.x, r.Start.y, r.Z}, e[3] = {r.End.x, r.End.y, r.Z};
    drw_TransformPoint(&s[0], &s[1], &s[2]);
    drw_TransformPoint(&e[0], &e[1], &e[2]);
    void* trimmed = TrimCurve(t, c, vec_AngleDegrees(r.Start.x, r.Start.y, 0), vec_AngleDegrees(r.End.x, r.End.y, 0),
                              s, e, 1);
    Free3D(t, c);
    return trimmed;
}

void* CompositeCurve(E3D_Medium* t, const IgesComposite102& r) {
    if (r.N < 1 || !r.Members) return nullptr;
    std::vector<void*> curves(size_t(r.N), nullptr);
    for (int32_t i = 0; i < r.N; i++) curves[size_t(i)] = BuildEntry(r.Members[i]);
    std::vector<int32_t> senses(size_t(r.N), 1), transitions(size_t(r.N), 2);
    std::vector<double> parameters(size_t(r.N), 0.0);
    void* o = t->cad93(t, r.N, curves.data(), intptr_t(senses.data()), transitions.data(), intptr_t(parameters.data()), 1);
    for (void* c : curves) Free3D(t, c);
    return o;
}

void* Line(E3D_Medium* t, const IgesEntity& e, const IgesLine110& r) {
    if (e.Form != 0) return nullptr;
    double p[6] = {r.Start.x, r.Start.y, r.Start.z, r.End.x, r.End.y, r.End.z};
    drw_TransformPoint(&p[0], &p[1], &p[2]);
    drw_TransformPoint(&p[3], &p[4], &p[5]);
    return t->cad90(t, 2, p);
}

void* RationalBSplineCurve(E3D_Medium* t, const IgesEntity& e, const IgesBSpline126& r) {
    if (r.K < 0 || r.M < 0 || !r.Knots || !r.Points || (!r.Weights && r.Polynomial != 1)) return nullptr;
    const size_t n = size_t(r.K) + 1, nk = size_t(r.K) + size_t(r.M) + 2;
    std::vector<double> points(3 * n);
    for (size_t i = 0; i < n; i++)
        points[3 * i] = r.Points[i].x, points[3 * i + 1] = r.Points[i].y, points[3 * i + 2] = r.Points[i].z;
    if (drw3d_AllPointsCoincide(points.data(), int32_t(n))) return nullptr;
    std::vector<double> knots(r.Knots, r.Knots + nk);
    std::vector<int32_t> mult(nk, 1);
    const int32_t form = e.Form >= 1 && e.Form <= 5 ? e.Form : 0;
    igs_Colour3D();
    const double* weights = r.Polynomial == 1 ? nullptr : r.Weights;
    void* c = t->cad91(t, r.M, int32_t(n), points.data(), intptr_t(weights), 2, int32_t(nk), intptr_t(mult.data()),
                       intptr_t(knots.data()), form, r.Closed, 0);
    if (c && (knots[size_t(r.M)] < r.Range.x || r.Range.y < knots[n])) {
        void* trimmed = TrimCurve(t, c, r.Range.x, r.Range.y, nullptr, nullptr, 2);
        Free3D(t, c);
        return trimmed;
    }
    return c;
}

void* RationalBSplineSurface(E3D_Medium* t, const IgesBSplineSurface128& r) {
    if (r.K1 < 0 || r.K2 < 0 || r.M1 < 0 || r.M2 < 0 || !r.Knots1 || !r.Knots2 || !r.Points ||
        (!r.Weights && r.Flags[2] != 1))
        return nullptr;
    const size_t n1 = size_t(r.K1) + 1, n2 = size_t(r.K2) + 1;
    const size_t nk1 = n1 + size_t(r.M1) + 1, nk2 = n2 + size_t(r.M2) + 1;
    std::vector<double> points(3 * n1 * n2), weights(n1 * n2);
    std::vector<const double*> rows(n1), wrows(n1);
    for (size_t i = 0; i < n1; i++) {
        for (size_t j = 0; j < n2; j++) {
            const size_t from = j * n1 + i, to = i * n2 + j;
            points[3 * to] = r.Points[from].x, points[3 * to + 1] = r.Points[from].y, points[3 * to + 2] = r.Points[from].z;
            weights[to] = r.Weights ? r.Weights[from] : 1.0;
        }
        rows[i] = &points[3 * i * n2];
        wrows[i] = &weights[i * n2];
    }
    std::vector<int32_t> m1(nk1, 1), m2(nk2, 1);
    std::vector<double> k1(r.Knots1, r.Knots1 + nk1), k2(r.Knots2, r.Knots2 + nk2);
    igs_Colour3D();
    const intptr_t g[9] = {intptr_t(nk1), intptr_t(nk2), intptr_t(m1.data()), intptr_t(m2.data()), intptr_t(k1.data()),
                           intptr_t(k2.data()), 0, r.Flags[0], r.Flags[1]};
    return t->cad107(t, r.M1, r.M2, int32_t(n1), int32_t(n2), rows.data(),
                     intptr_t(r.Flags[2] == 1 ? nullptr : wrows.data()), 2, 2, g, 0);
}

// The boundary slot's wrapping of one curve on the surface.
void* BoundaryOf(E3D_Medium* t, void* surface, void* onSurface) {
    if (!onSurface) return nullptr;
    const int32_t one = 1, two = 2;
    return t->cad97(t, surface, 1, &onSurface, intptr_t(&one), &two);
}

// The face of S within its outer and inner boundaries, converted; every part freed.
void ConvertFace(E3D_Medium* t, void* s, void* outer, std::vector<void*>& inner) {
    if (outer) {
        igs_Colour3D();
        void* b = t->cad109(t, s, int32_t(inner.size()), inner.data(), H(outer));
        if (b) t->cadConvert(t, b);
    }
}

}  // namespace

double vec_AngleDegrees(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len >= 0.00001)) return 0;
    double a = std::acos(std::fmax(-1.0, std::fmin(1.0, x / len)));
    if (y < 0) a = 6.2831853068 - a;
    return a * 57.29577951654373;
}

int32_t drw3d_AllPointsCoincide(const double* p, int32_t n) {
    for (int32_t i = 1; i < n; i++)
        for (int k = 0; k < 3; k++)
            if (std::fabs(p[3 * i + k] - p[k]) > 0.0001) return 0;
    return 1;
}

void* drw3d_Build(IgesEntity* e) {
    E3D_Medium* t = Medium3D();
    if (!t || !e || !e->Params || g_depth >= kMaxDepth) return nullptr;
    Deeper deeper;
    switch (e->Type) {
    case 100: return CircularArc(t, *static_cast<const IgesArc100*>(e->Params));
    case 102: return CompositeCurve(t, *static_cast<const IgesComposite102*>(e->Params));
    case 110: return Line(t, *e, *static_cast<const IgesLine110*>(e->Params));
    case 126: return RationalBSplineCurve(t, *e, *static_cast<const IgesBSpline126*>(e->Params));
    case 128: return RationalBSplineSurface(t, *static_cast<const IgesBSplineSurface128*>(e->Params));
    default: return nullptr;
    }
}

void* drw3d_CurveOnSurfaceBoundary(const IgesEntity* e, void* s) {
    E3D_Medium* t = Medium3D();
    if (!t || !e || e->Type != 142 || !e->Params || !s) return nullptr;
    const auto& r = *static_cast<const IgesCurveOnSurface142*>(e->Params);
    void* b = BuildEntry(r.ParamCurve);
    void* c = BuildEntry(r.ModelCurve);
    void *p = nullptr, *sc = nullptr;
    if (r.ParamCurve != 0) {
        p = b ? t->cad94(t, s, b) : nullptr;
        if (c) sc = t->cad95(t, s, c, H(p), 2);
    } else if (c) {
        sc = t->cad95(t, s, c, 0, 1);
    }
    void* result = BoundaryOf(t, s, sc);
    for (void* h : {c, b, p, sc}) Free3D(t, h);
    return result;
}

void* drw3d_EdgeCurve(int32_t list, int32_t index) {
    Read3D l(list);
    if (l.e.Type != 504 || !l.e.Params) return nullptr;
    const auto& r = *static_cast<const IgesEdges504*>(l.e.Params);
    if (index < 0 || index >= r.N || !r.Edges) return nullptr;
    return BuildEntry(r.Edges[index].Curve);
}

void* drw3d_Loop(int32_t n) {
    E3D_Medium* t = Medium3D();
    Read3D l(n);
    if (!t || l.e.Type != 508 || !l.e.Params) return nullptr;
    const auto& r = *static_cast<const IgesLoop508*>(l.e.Params);
    if (r.N < 1 || !r.Edges) return nullptr;
    // A vertex in a loop (a face closing at a pole or an apex) adds no curve: the loop is its
    // edges alone, where leaving a none in the composite would lose the whole face.
    std::vector<void*> curves;
    std::vector<int32_t> senses;
    for (int32_t i = 0; i < r.N; i++) {
        const IgesLoopEdge& d = r.Edges[i];
        if (d.Type == 1) continue;
        curves.push_back(d.Type == 0 ? drw3d_EdgeCurve(d.List, d.Index - 1) : nullptr);
        senses.push_back(d.Orientation);
    }
    if (curves.empty()) return nullptr;
    std::vector<int32_t> transitions(curves.size(), 2);
    std::vector<double> parameters(curves.size(), 0.0);
    void* o = t->cad93(t, int32_t(curves.size()), curves.data(), intptr_t(senses.data()), transitions.data(),
                       intptr_t(parameters.data()), 1);
    for (void* c : curves) Free3D(t, c);
    return o;
}

void drw3d_Face(const IgesEntity* e) {
    E3D_Medium* t = Medium3D();
    if (!t || !e || e->Type != 510 || !e->Params) return;
    const auto& r = *static_cast<const IgesFace510*>(e->Params);
    void* s = BuildEntry(r.Surface);
    if (!s || !r.Loops || r.N < 1) {
        Free3D(t, s);
        return;
    }
    std::vector<void*> loops(size_t(r.N), nullptr), on(size_t(r.N), nullptr), bounds(size_t(r.N), nullptr);
    for (int32_t i = 0; i < r.N; i++) {
        loops[size_t(i)] = drw3d_Loop(r.Loops[i]);
        on[size_t(i)] = loops[size_t(i)] ? t->cad95(t, s, loops[size_t(i)], 0, 1) : nullptr;
        bounds[size_t(i)] = BoundaryOf(t, s, on[size_t(i)]);
    }
    std::vector<void*> inner(bounds.begin() + 1, bounds.end());
    ConvertFace(t, s, bounds[0], inner);
    for (auto* list : {&loops, &on, &bounds})
        for (void* h : *list) Free3D(t, h);
    Free3D(t, s);
}

void drw3d_TrimmedSurface(const IgesTrimmed144& r) {
    E3D_Medium* t = Medium3D();
    if (!t) return;
    void* s = BuildEntry(r.Surface);
    void* outer = nullptr;
    if (r.OuterFlag == 1 && s) {
        Read3D o(r.Outer);
        outer = drw3d_CurveOnSurfaceBoundary(&o.e, s);
    }
    std::vector<void*> inner;
    for (int32_t i = 0; s && r.Inner && i < r.N2; i++) {
        Read3D b(r.Inner[i]);
        inner.push_back(drw3d_CurveOnSurfaceBoundary(&b.e, s));
    }
    // A given outer boundary that was not built leaves the face out: the whole surface would
    // stand in for it.
    if (s && (outer || r.OuterFlag != 1)) {
        igs_Colour3D();
        void* b = t->cad109(t, s, int32_t(inner.size()), inner.data(), H(outer));
        if (b) t->cadConvert(t, b);
    }
    for (void* h : inner) Free3D(t, h);
    Free3D(t, s);
    Free3D(t, outer);
}

void drw3d_Shell(const IgesShell514& r) {
    for (int32_t i = 0; r.Faces && i < r.N; i++) {
        Read3D f(r.Faces[i].Face);
        drw3d_Face(&f.e);
    }
}
