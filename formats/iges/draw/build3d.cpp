// The 3D construction of a model with depth: one IGES entity at a time made into an exact
// object through the conversion slots (86 to 115) of the medium 3D interface, the trimmed
// surfaces and B-rep faces assembled from their boundaries and converted into the scene.
#include "build3d.h"

#include "arcs.h"
#include "breprec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "geomrec.h"
#include "getlib.h"
#include "igs3d.h"
#include "swept.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A file's references can loop (a composite holding itself): construction stops this deep.
constexpr int32_t kMaxDepth = 64;
int32_t g_depth = 0;

// The revolution parameter mapping: on while a curve in a surface of revolution's parameter
// space is built; its terminate angle is kept beside the start.
struct RevolutionMapping {
    bool on = false;
    double start = 0, terminate = 0;
} g_revolution;

// The kind of surface being converted (120 or 140), handed on to the revolution slot.
int32_t g_surfaceType = 0;

void Mapped(double* x, double* y) {
    if (g_revolution.on) drw3d_MapToRevolutionParams(x, y);
}

// The entity's own matrix composed onto the current one for the builder's run.
struct OwnMatrix {
    explicit OwnMatrix(const IgesEntity& e) {
        drw_PushMatrix();
        drw_ComposeEntityMatrix(e.Matrix);
    }
    ~OwnMatrix() { drw_PopMatrix(); }
    OwnMatrix(const OwnMatrix&) = delete;
    OwnMatrix& operator=(const OwnMatrix&) = delete;
};

// Whether the current matrix mirrors space (a writer's form 1 placement). A frame carried
// through a mirror is left-handed, which a placement cannot be: its axis is turned instead, so
// that its reference and its positive sense (angles, parameters) are the images of the given
// ones, and an arc or a revolution keeps its points.
bool Mirrored() {
    double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    for (double* v : {x, y, z}) drw_TransformVector(&v[0], &v[1], &v[2]);
    return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) + x[2] * (y[0] * z[1] - y[1] * z[0]) < 0;
}

// The axis of a placement carried through the current matrix (the vector at v).
void PlacedAxis(double* v) {
    drw_TransformVector(&v[0], &v[1], &v[2]);
    if (Mirrored())
        for (int i = 0; i < 3; i++) v[i] = 0.0 - v[i];   // no negative zeros
}

// A planar curve's placement: location, axis (0, 0, 1) and reference (rx, ry, 0) transformed.
void PlanarPlacement(double x, double y, double z, double frame[9], double rx = 1, double ry = 0) {
    const double given[9] = {x, y, z, 0, 0, 1, rx, ry, 0};
    for (int i = 0; i < 9; i++) frame[i] = given[i];
    drw_TransformPoint(&frame[0], &frame[1], &frame[2]);
    PlacedAxis(&frame[3]);
    drw_TransformVector(&frame[6], &frame[7], &frame[8]);
    Mapped(&frame[0], &frame[1]);
    Mapped(&frame[6], &frame[7]);
}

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

void* CircularArc(E3D_Medium* t, const IgesEntity& e, const IgesArc100& r) {
    OwnMatrix own(e);
    igs_Colour3D();
    double frame[9];
    PlanarPlacement(r.Centre.x, r.Centre.y, r.Z, frame);
    const double radius = std::hypot(r.Start.x - r.Centre.x, r.Start.y - r.Centre.y);
    void* c = t->cad86(t, radius, frame);
    if (!c) return nullptr;
    double s[3] = {r.Start.x, r.Start.y, r.Z}, en[3] = {r.End.x, r.End.y, r.Z};
    drw_TransformPoint(&s[0], &s[1], &s[2]);
    drw_TransformPoint(&en[0], &en[1], &en[2]);
    void* trimmed = TrimCurve(t, c, vec_AngleDegrees(r.Start.x, r.Start.y, 0), vec_AngleDegrees(r.End.x, r.End.y, 0),
                              s, en, 1);
    Free3D(t, c);
    return trimmed;
}

// The conic in its canonical frame (composed onto the current matrix), trimmed at its end
// points; the class found is written into the record's form.
void* ConicArc(E3D_Medium* t, IgesEntity& e, const IgesConic104& r) {
    OwnMatrix own(e);
    double A = r.A, B = r.B, C = r.C, D = r.D, E = r.E, F = r.F;
    double X1 = r.Start.x, Y1 = r.Start.y, X2 = r.End.x, Y2 = r.End.y, m[16];
    int32_t form = drw_NormalizeConic(&A, &B, &C, &D, &E, &F, &X1, &Y1, &X2, &Y2, m);
    if (form == 0 && B == 0 && D == 0 && E == 0) form = 1;
    e.Form = form;
    {
        IgsContext& c = igs_Context();
        double standard[16], out[16];
        mtx_CopyTranspose3(c.Current, standard);
        mtx_Multiply(standard, m, out);
        mtx_CopyTranspose3(out, c.Current);
    }
    // A hyperbola is one branch about its real axis, its placement's reference: along x when
    // F·A < 0 < F·C, else along y, towards the branch that holds the start point; its real
    // semi-axis comes first. Sizes along x and y at the x reference would make the conjugate
    // curve of a hyperbola opening along y, or the other branch, and the arc's points lie on
    // neither.
    const bool alongX = F * A < 0 && F * C > 0;
    const double towards = (alongX ? X1 : Y1) < 0 ? -1.0 : 1.0;
    double frame[9];
    if (form == 2) PlanarPlacement(0, 0, r.Z, frame, alongX ? towards : 0.0, alongX ? 0.0 : towards);
    else PlanarPlacement(0, 0, r.Z, frame);
    void* conic = nullptr;
    // A coefficient set with no real conic gives none rather than a NaN size.
    const auto root = [](double v) { return v >= 0 && std::isfinite(v) ? std::sqrt(v) : -1.0; };
    if (form == 1) {
        const double a = root(-F / A), b = root(-F / C);
        if (a > 0 && b > 0) conic = t->cad87(t, a, b, frame);
    } else if (form == 2) {
        const double a = alongX ? root(-F / A) : root(-F / C), b = alongX ? root(F / C) : root(F / A);
        if (a > 0 && b > 0) conic = t->cad88(t, a, b, frame);
    } else if (form == 3) {
        const double focal = A == 0 ? 0.25 * D : 0.25 * E;
        if (std::isfinite(focal)) conic = t->cad89(t, focal, frame);
    }
    if (!conic) return nullptr;
    double s[3] = {X1, Y1, r.Z}, en[3] = {X2, Y2, r.Z};
    drw_TransformPoint(&s[0], &s[1], &s[2]);
    drw_TransformPoint(&en[0], &en[1], &en[2]);
    void* trimmed = TrimCurve(t, conic, vec_AngleDegrees(X1, Y1, 0), vec_AngleDegrees(X2, Y2, 0), s, en, 1);
    Free3D(t, conic);
    return trimmed;
}

// Copious data as a polyline. The pen calls reach the 3D strokes as the 2D converter's do;
// forms whose points would not all reach the array make no polyline.
void* CopiousData(E3D_Medium* t, const IgesEntity& e, const IgesCopious106& r) {
    if (r.N < 1) return nullptr;
    const bool flat = e.Form == 1 || e.Form == 11 || e.Form == 63;
    const bool spatial = e.Form == 12 || e.Form == 13;
    if ((flat && !r.Points2) || (spatial && !r.Points3) || (!flat && !spatial)) return nullptr;
    std::vector<double> points(3 * size_t(r.N));
    for (int32_t i = 0; i < r.N; i++) {
        double* p = &points[3 * size_t(i)];
        if (flat) p[0] = r.Points2[i].x, p[1] = r.Points2[i].y, p[2] = r.Z;
        else p[0] = r.Points3[i].x, p[1] = r.Points3[i].y, p[2] = r.Points3[i].z;
        if (e.Form == 1) drw_Point3D(p[0], p[1], p[2]);
        else if (spatial) drw_DrawTo(p[0], p[1], p[2]);
        else if (i == 0) drw_MoveTo(0, p[0], p[1], p[2]);
        Mapped(&p[0], &p[1]);
    }
    return t->cad90(t, r.N, points.data());
}

// The plane's placement at its display symbol. The symbol need not lie on the plane (a
// writer may leave it at the origin), so it is moved along the normal onto A·x + B·y + C·z = D;
// a normal along x takes y as its reference, which could not be (1, 0, 0).
void* Plane(E3D_Medium* t, const IgesPlane108& r) {
    igs_Colour3D();
    const double nn = r.A * r.A + r.B * r.B + r.C * r.C;
    const double k = nn > 0 ? (r.D - (r.A * r.Symbol.x + r.B * r.Symbol.y + r.C * r.Symbol.z)) / nn : 0;
    const bool alongX = r.B * r.B + r.C * r.C <= 1e-18 * nn;
    double frame[9] = {r.Symbol.x + k * r.A, r.Symbol.y + k * r.B, r.Symbol.z + k * r.C, r.A, r.B, r.C,
                       alongX ? 0.0 : 1.0, alongX ? 1.0 : 0.0, 0};
    drw_TransformPoint(&frame[0], &frame[1], &frame[2]);
    PlacedAxis(&frame[3]);
    drw_TransformVector(&frame[6], &frame[7], &frame[8]);
    return t->cad100(t, frame);
}

// Pointer-width integers travel in the slots that take the parametric splines' counts.
void* Count(int32_t n) { return reinterpret_cast<void*>(intptr_t(n)); }

void* ParametricSplineCurve(E3D_Medium* t, const IgesSpline112& r) {
    if (r.N < 1 || !r.Breaks || !r.Coefs) return nullptr;
    igs_Colour3D();
    std::vector<double> breaks(r.Breaks, r.Breaks + size_t(r.N) + 1), segments(12 * size_t(r.N));
    for (size_t i = 0; i < size_t(r.N); i++)
        for (size_t k = 0; k < 4; k++) {
            const IgesCoef3& q = r.Coefs[4 * i + k];
            segments[12 * i + k] = q.x, segments[12 * i + 4 + k] = q.y, segments[12 * i + 8 + k] = q.z;
        }
    return t->cad111(t, Count(r.N), breaks.data(), segments.data());
}

void* ParametricSplineSurface(E3D_Medium* t, const IgesSplineSurface114& r) {
    if (r.M < 1 || r.N < 1 || !r.UBreaks || !r.VBreaks || !r.Coefs) return nullptr;
    const size_t patches = (size_t(r.M) + 1) * (size_t(r.N) + 1);
    std::vector<double> k(48 * patches);
    for (size_t p = 0; p < patches; p++)
        for (size_t i = 0; i < 16; i++) {
            const IgesCoef3& q = r.Coefs[16 * p + i];
            k[48 * p + i] = q.x, k[48 * p + 16 + i] = q.y, k[48 * p + 32 + i] = q.z;
        }
    std::vector<double> u(r.UBreaks, r.UBreaks + size_t(r.M) + 1), v(r.VBreaks, r.VBreaks + size_t(r.N) + 1);
    igs_Colour3D();
    return t->cad112(t, Count(r.M), Count(r.N), u.data(), v.data(), k.data());
}

void* RuledSurface(E3D_Medium* t, const IgesEntity& e, const IgesRuled118& r) {
    void* a = BuildEntry(r.First);
    void* b = BuildEntry(r.Second);
    igs_Colour3D();
    void* s = a && b ? t->cad113(t, a, b, Count(e.Form), Count(r.Direction)) : nullptr;
    Free3D(t, a);
    Free3D(t, b);
    return s;
}

// Under its own matrix: a writer places the axis and generatrix in the surface's own frame.
void* SurfaceOfRevolution(E3D_Medium* t, const IgesEntity& e, const IgesRevolution120& r) {
    OwnMatrix own(e);
    Read3D axis(r.Axis);
    if (axis.e.Type != 110 || !axis.e.Params) return nullptr;
    const auto& l = *static_cast<const IgesLine110*>(axis.e.Params);
    void* g = BuildEntry(r.Generatrix);
    igs_Colour3D();
    double a[6] = {l.Start.x, l.Start.y, l.Start.z, l.End.x - l.Start.x, l.End.y - l.Start.y, l.End.z - l.Start.z};
    drw_TransformPoint(&a[0], &a[1], &a[2]);
    PlacedAxis(&a[3]);   // mirrored, a turn about the image of the axis runs the other way
    void* revolved = g ? t->cad105(t, g, a, g_surfaceType) : nullptr;
    Free3D(t, g);
    const double sa = r.Start * 57.29577951654374, ta = r.End * 57.29577951654374;
    void* s = revolved ? t->cad108(t, revolved, &sa, &ta, nullptr, nullptr) : nullptr;
    Free3D(t, revolved);
    return s;
}

// The extrusion from the directrix's start to the terminate point, bounded to 0 ... 1 along
// it. The current matrix is the identity afterwards.
void* TabulatedCylinder(E3D_Medium* t, const IgesEntity& e, const IgesTabulated122& r) {
    mtx_Identity(igs_Context().Current);
    OwnMatrix own(e);
    Read3D d(r.Directrix);
    void* directrix = r.Directrix > 0 ? drw3d_Build(&d.e) : nullptr;
    double l[3] = {r.End.x, r.End.y, r.End.z}, p[4] = {0, 0, 0, 1};
    drw_TransformPoint(&l[0], &l[1], &l[2]);
    const bool start = directrix && drw_EvalCurve(&d.e, p, 0) >= 0;
    drw_TransformPoint(&p[0], &p[1], &p[2]);
    const double dir[3] = {l[0] - p[0], l[1] - p[1], l[2] - p[2]};
    igs_Colour3D();
    void* extruded = start ? t->cad106(t, directrix, dir) : nullptr;
    const double zero = 0.0, one = 1.0;
    void* s = extruded ? t->cad108(t, extruded, nullptr, nullptr, &zero, &one) : nullptr;
    Free3D(t, extruded);
    Free3D(t, directrix);
    return s;
}

void* OffsetCurve(E3D_Medium* t, const IgesOffsetCurve130& r) {
    void* base = BuildEntry(r.Base);
    void* function = r.DistanceFlag == 3 ? BuildEntry(r.Function) : nullptr;
    void* o = nullptr;
    if (base && r.DistanceFlag == 1) {
        const double v[3] = {r.Normal.x, r.Normal.y, r.Normal.z};
        o = t->cad99(t, base, E3D_DoubleHalf(r.D1, 0), E3D_DoubleHalf(r.D1, 1), 0, v);
    }
    Free3D(t, base);
    Free3D(t, function);
    return o;
}

void* OffsetSurface(E3D_Medium* t, const IgesOffsetSurface140& r) {
    void* s = BuildEntry(r.Surface);
    void* o = s ? t->cad110(t, s, E3D_DoubleHalf(r.Distance, 0), E3D_DoubleHalf(r.Distance, 1), 0) : nullptr;
    Free3D(t, s);
    return o;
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
    OwnMatrix own(e);
    double p[6] = {r.Start.x, r.Start.y, r.Start.z, r.End.x, r.End.y, r.End.z};
    Mapped(&p[0], &p[1]);
    Mapped(&p[3], &p[4]);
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
    for (size_t i = 0; i < n; i++) Mapped(&points[3 * i], &points[3 * i + 1]);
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
    case 100: return CircularArc(t, *e, *static_cast<const IgesArc100*>(e->Params));
    case 102: return CompositeCurve(t, *static_cast<const IgesComposite102*>(e->Params));
    case 104: return ConicArc(t, *e, *static_cast<const IgesConic104*>(e->Params));
    case 106: return CopiousData(t, *e, *static_cast<const IgesCopious106*>(e->Params));
    case 108: return Plane(t, *static_cast<const IgesPlane108*>(e->Params));
    case 110: return Line(t, *e, *static_cast<const IgesLine110*>(e->Params));
    case 112: return ParametricSplineCurve(t, *static_cast<const IgesSpline112*>(e->Params));
    case 114: return ParametricSplineSurface(t, *static_cast<const IgesSplineSurface114*>(e->Params));
    case 118: return RuledSurface(t, *e, *static_cast<const IgesRuled118*>(e->Params));
    case 120: return SurfaceOfRevolution(t, *e, *static_cast<const IgesRevolution120*>(e->Params));
    case 122: return TabulatedCylinder(t, *e, *static_cast<const IgesTabulated122*>(e->Params));
    case 126: return RationalBSplineCurve(t, *e, *static_cast<const IgesBSpline126*>(e->Params));
    case 128: return RationalBSplineSurface(t, *static_cast<const IgesBSplineSurface128*>(e->Params));
    case 130: return OffsetCurve(t, *static_cast<const IgesOffsetCurve130*>(e->Params));
    case 140: return OffsetSurface(t, *static_cast<const IgesOffsetSurface140*>(e->Params));
    default: return nullptr;
    }
}

void drw3d_SetSurfaceType(int32_t type) { g_surfaceType = type; }

void drw3d_MapToRevolutionParams(double* x, double* y) {
    const double angle = (*y - g_revolution.start) * 57.29577951654373;
    *y = *x;
    *x = angle;
}

void* drw3d_Boundary(const IgesBoundary141& r) {
    E3D_Medium* t = Medium3D();
    if (!t || r.N < 1 || !r.Curves) return nullptr;
    // A curve that cannot be built is skipped and the others close up.
    std::vector<void*> curves;
    std::vector<int32_t> senses;
    for (int32_t i = 0; i < r.N; i++)
        if (void* c = BuildEntry(r.Curves[i].Curve)) {
            curves.push_back(c);
            senses.push_back(r.Curves[i].Sense == 1 ? 1 : 0);
        }
    void* o = nullptr;
    if (!curves.empty()) {
        std::vector<int32_t> transitions(curves.size(), 2);
        std::vector<double> parameters(curves.size(), 0.0);
        o = t->cad93(t, int32_t(curves.size()), curves.data(), intptr_t(senses.data()), transitions.data(),
                     intptr_t(parameters.data()), 1);
    }
    for (void* c : curves) Free3D(t, c);
    return o;
}

void* drw3d_CurveOnSurfaceBoundary(const IgesEntity* e, void* s) {
    E3D_Medium* t = Medium3D();
    if (!t || !e || e->Type != 142 || !e->Params || !s) return nullptr;
    const auto& r = *static_cast<const IgesCurveOnSurface142*>(e->Params);
    void* b = nullptr;
    if (r.ParamCurve != 0) {
        // The surface's type from its directory entry: its parameters (a B-spline surface's
        // poles) are read again only for a revolution's angles.
        IgesEntity entry{};
        gtl_FetchEntry(r.Surface, &entry);
        if (r.Surface > 0 && entry.Type == 120) {
            Read3D own(r.Surface);
            if (own.e.Type == 120 && own.e.Params) {
                const auto& v = *static_cast<const IgesRevolution120*>(own.e.Params);
                g_revolution = {true, v.Start, v.End};
            }
        }
        b = BuildEntry(r.ParamCurve);
        g_revolution = {};
    }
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

namespace {

void* EdgeCurveOf(const IgesEntity& list, int32_t index) {
    if (list.Type != 504 || !list.Params) return nullptr;
    const auto& r = *static_cast<const IgesEdges504*>(list.Params);
    if (index < 0 || index >= r.N || !r.Edges) return nullptr;
    return BuildEntry(r.Edges[index].Curve);
}

}  // namespace

void* drw3d_EdgeCurve(int32_t list, int32_t index) {
    Read3D l(list);
    return EdgeCurveOf(l.e, index);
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
    // Each edge list the loop names is read once for the loop: a solid's list holds all its
    // edges, and reading it again for each edge cost more than building the curves.
    std::vector<std::pair<int32_t, std::unique_ptr<Read3D>>> lists;
    for (int32_t i = 0; i < r.N; i++) {
        const IgesLoopEdge& d = r.Edges[i];
        if (d.Type == 1) continue;
        const Read3D* list = nullptr;
        if (d.Type == 0 && d.List > 0) {
            for (const auto& [at, l] : lists)
                if (at == d.List) list = l.get();
            if (!list) list = lists.emplace_back(d.List, std::make_unique<Read3D>(d.List)).second.get();
        }
        curves.push_back(list ? EdgeCurveOf(list->e, d.Index - 1) : nullptr);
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

void drw3d_BoundedSurface(IgesEntity* e) {
    E3D_Medium* t = Medium3D();
    if (!t || !e || e->Type != 143 || !e->Params) return;
    auto& r = *static_cast<IgesBounded143*>(e->Params);
    void* s = BuildEntry(r.Surface);
    if (!r.Boundaries) {
        Free3D(t, s);
        return;
    }
    if (r.N < 1) r.N = 1;
    std::vector<void*> composites(size_t(r.N), nullptr), on(size_t(r.N), nullptr), bounds(size_t(r.N), nullptr);
    for (int32_t i = 0; i < r.N; i++) {
        Read3D b(r.Boundaries[i]);
        if (b.e.Type == 141 && b.e.Params) composites[size_t(i)] = drw3d_Boundary(*static_cast<const IgesBoundary141*>(b.e.Params));
        on[size_t(i)] = s && composites[size_t(i)] ? t->cad95(t, s, composites[size_t(i)], 0, 1) : nullptr;
        bounds[size_t(i)] = BoundaryOf(t, s, on[size_t(i)]);
    }
    if (bounds[0]) {
        igs_Colour3D();
        std::vector<void*> inner(bounds.begin() + 1, bounds.end());
        void* b = t->cad109(t, s, int32_t(inner.size()), inner.data(), H(bounds[0]));
        // Two boundaries given the wrong way round: the second may be the outer one.
        if (t->cadConvert(t, b) == -1 && r.N == 2) {
            void* swapped = t->cad109(t, s, 1, &bounds[0], H(bounds[1]));
            t->cadConvert(t, swapped);
        }
    }
    for (auto* list : {&composites, &on, &bounds})
        for (void* h : *list) Free3D(t, h);
    Free3D(t, s);
}

int32_t drw3d_Offered(IgesEntity* e) {
    E3D_Medium* t = Medium3D();
    if (!t) return 0;
    void* o = drw3d_Build(e);
    if (!o) return 0;
    t->cadConvert(t, o);
    return 1;
}
