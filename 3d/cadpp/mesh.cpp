// Conversion into the caller's table: faces tessellated on the calling thread (no parallel
// meshing: the engine starts no hidden threads) and emitted as one mesh of face-normal triangles;
// curves sampled to the same deflection and emitted as polylines.
#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_BoundaryParamsRangeSplitter.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_DelaunayBaseMeshAlgo.hxx>
#include <BRepMesh_DelaunayDeflectionControlMeshAlgo.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>
#include <BRepMesh_NURBSRangeSplitter.hxx>
#include <IMeshTools_MeshAlgoFactory.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <ShapeUpgrade_ShapeDivideContinuity.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>

#include "cadpp.h"

namespace cadpp {

namespace {

constexpr double kRelativeDeflection = 0.001;
constexpr double kAngularDeflection = 0.5;
// The mesher works with fourth powers of lengths, which overflow past about 1e77 (it then never
// ends): a model larger than this across is refused.
constexpr double kMaxExtent = 1e50;

double Diagonal(const Bnd_Box& b) { return b.IsVoid() ? 0 : std::sqrt(b.SquareExtent()); }

template <class A>
int32_t Sample(const A& adaptor, double deflection, E3D_Medium* t) {
    GCPnts_QuasiUniformDeflection q(adaptor, deflection);
    if (!q.IsDone() || q.NbPoints() < 2 || q.NbPoints() > int(kMaxTriangles)) return 1;
    std::vector<double> pts;
    pts.reserve(size_t(q.NbPoints()) * 3);
    for (int i = 1; i <= q.NbPoints(); ++i) {
        const gp_Pnt p = q.Value(i);
        pts.insert(pts.end(), {p.X(), p.Y(), p.Z()});
    }
    return t->polyline(t, pts.data(), q.NbPoints(), 0) == 0 ? 0 : 1;
}

// Where the mesher starts its grid along a parameter: the knots of a B-spline inside a … b,
// else a few even steps. Stops once the list alone passes the cap.
void Steps(const TColStd_Array1OfReal* knots, double a, double b, std::vector<double>* out) {
    out->assign(1, a);
    if (knots)
        for (int i = knots->Lower(); i <= knots->Upper() && out->size() <= kMaxTriangles; ++i)
            if ((*knots)(i) > a && (*knots)(i) < b) out->push_back((*knots)(i));
    if (!knots)
        for (int i = 1; i < 8; ++i) out->push_back(a + (b - a) * i / 8);
    out->push_back(b);
}

Handle(Geom_BSplineCurve) BSplineBasis(Handle(Geom_Curve) c) {
    for (;;) {
        if (auto t = Handle(Geom_TrimmedCurve)::DownCast(c)) c = t->BasisCurve();
        else if (auto o = Handle(Geom_OffsetCurve)::DownCast(c)) c = o->BasisCurve();
        else break;
    }
    return Handle(Geom_BSplineCurve)::DownCast(c);
}

void CurveSteps(const Handle(Geom_Curve)& c, double a, double b, std::vector<double>* out) {
    const auto bs = BSplineBasis(c);
    Steps(bs.IsNull() ? nullptr : &bs->Knots(), a, b, out);
}

void SurfaceSteps(Handle(Geom_Surface) s, double u0, double u1, double v0, double v1, std::vector<double>* us,
                  std::vector<double>* vs) {
    for (;;) {
        if (auto t = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)) s = t->BasisSurface();
        else if (auto o = Handle(Geom_OffsetSurface)::DownCast(s)) s = o->BasisSurface();
        else break;
    }
    if (auto b = Handle(Geom_BSplineSurface)::DownCast(s)) {
        Steps(&b->UKnots(), u0, u1, us);
        Steps(&b->VKnots(), v0, v1, vs);
    } else if (auto r = Handle(Geom_SurfaceOfRevolution)::DownCast(s)) {
        Steps(nullptr, u0, u1, us);
        CurveSteps(r->BasisCurve(), v0, v1, vs);
    } else if (auto e = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(s)) {
        CurveSteps(e->BasisCurve(), u0, u1, us);
        Steps(nullptr, v0, v1, vs);
    } else {
        Steps(nullptr, u0, u1, us);
        Steps(nullptr, v0, v1, vs);
    }
}

// The interior knots of a B-spline where it is only C0 (multiplicity = degree) strictly inside
// a … b: where the surface folds there, the mesher cannot follow the fold and refines along it
// down to its least size.
void CreaseKnots(const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& mults, int degree, bool periodic,
                 double a, double b, std::vector<double>* out) {
    out->clear();
    if (periodic) return;
    for (int i = knots.Lower() + 1; i < knots.Upper(); ++i)
        if (mults(i) >= degree && knots(i) > a && knots(i) < b) out->push_back(knots(i));
}

Handle(Geom_Surface) Basis(Handle(Geom_Surface) s) {
    for (;;) {
        if (auto t = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)) s = t->BasisSurface();
        else if (auto o = Handle(Geom_OffsetSurface)::DownCast(s)) s = o->BasisSurface();
        else break;
    }
    return s;
}

Handle(Geom_BSplineSurface) BSplineBasis(const Handle(Geom_Surface)& s) {
    return Handle(Geom_BSplineSurface)::DownCast(Basis(s));
}

// A revolution folds along the circles and an extrusion along the lines through its curve's C0
// knots, as a B-spline surface along its own (a revolved polyline is the common case).
void SweptCreases(const Handle(Geom_Surface)& s, double u0, double u1, double v0, double v1,
                  std::vector<double>* uCreases, std::vector<double>* vCreases) {
    const auto fold = [](const Handle(Geom_Curve)& c, double a, double b, std::vector<double>* out) {
        if (const auto bs = BSplineBasis(c))
            CreaseKnots(bs->Knots(), bs->Multiplicities(), bs->Degree(), bs->IsPeriodic(), a, b, out);
    };
    const Handle(Geom_Surface) basis = Basis(s);
    if (const auto r = Handle(Geom_SurfaceOfRevolution)::DownCast(basis)) fold(r->BasisCurve(), v0, v1, vCreases);
    else if (const auto e = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(basis))
        fold(e->BasisCurve(), u0, u1, uCreases);
}

// Whether a swept surface's normal turns back inside the face: a curve through the revolution's
// axis (or a corner on it) pinches it there, one turning along the sweep folds it over itself.
// The mesher refines at such a line down to its least size for seconds, and no modelled face has
// one. The sweep is the same at every angle or offset, so the curve alone is scanned, restarting
// at its C0 knots (creases, which the face is cut at); a normal too small to point anywhere is
// passed over.
bool FoldsBack(const Handle(Geom_Surface)& s, double u0, double u1, double v0, double v1, double size,
               const std::vector<double>& uCreases, const std::vector<double>& vCreases) {
    const Handle(Geom_Surface) basis = Basis(s);
    Handle(Geom_Curve) c;
    const bool revolution = !Handle(Geom_SurfaceOfRevolution)::DownCast(basis).IsNull();
    if (revolution) c = Handle(Geom_SurfaceOfRevolution)::DownCast(basis)->BasisCurve();
    else if (const auto e = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(basis)) c = e->BasisCurve();
    else return false;
    const double a = revolution ? v0 : u0, b = revolution ? v1 : u1;
    const std::vector<double>& creases = revolution ? vCreases : uCreases;
    gp_Pnt p;
    gp_Vec du, dv;
    for (const double k : creases) {   // a corner on the axis pinches it as well
        if (!revolution) break;
        basis->D1(u0, k, p, du, dv);
        if (!(du.Magnitude() > 1e-9 * size)) return true;
    }
    std::vector<double> steps;
    CurveSteps(c, a, b, &steps);
    gp_Vec last;
    bool have = false;
    for (size_t i = 1; i < steps.size(); ++i) {
        if (std::binary_search(creases.begin(), creases.end(), steps[i - 1])) have = false;
        for (int k = 0; k < 32; ++k) {   // never on a knot, where the derivative is one side's
            const double t = steps[i - 1] + (steps[i] - steps[i - 1]) * (k + 0.5) / 32;
            if (revolution) basis->D1(u0, t, p, du, dv);
            else basis->D1(t, v0, p, du, dv);
            const gp_Vec n = du.Crossed(dv);
            if (!(du.Magnitude() > 1e-9 * size) || !(n.Magnitude() > 1e-9 * du.Magnitude() * dv.Magnitude())) continue;
            if (have && n.Dot(last) < 0) return true;
            last = n, have = true;
        }
    }
    return false;
}

// Weights that differ by more than this gather parts of the surface into slivers of its
// parameters too thin for the mesher, whose healing of the boundary then goes on for minutes
// (modelled surfaces, conics swept or revolved, stay within a few times).
constexpr double kMaxWeightSpread = 1e12;

double WeightsSpread(const Geom_BSplineSurface& b) {
    if (!b.IsURational() && !b.IsVRational()) return 1;
    double lo = HUGE_VAL, hi = 0;
    for (int i = 1; i <= b.NbUPoles(); ++i)
        for (int j = 1; j <= b.NbVPoles(); ++j) lo = std::min(lo, b.Weight(i, j)), hi = std::max(hi, b.Weight(i, j));
    return hi / lo;
}

struct Ask {
    double triangles = 0;   // what the mesher is likely to make of the face whole
    double smooth = 0;      // the same without the creases: what its smooth pieces ask together
    double area = 0;
    std::vector<double> uCreases, vCreases;   // the folds
    size_t c0Pieces = 1;                       // pieces between every C0 line, fold or not
};

// What a face asks of the mesher before it is asked, so that a face that would pass the cap is
// refused before the mesher spends the memory: a cell of the starting grid whose two triangles
// stray e from the surface is split about e / deflection times (a sag falls with the square of
// the size), every edge of the boundary brings its own nodes, and a crease brings a node every
// least size along it.
Ask EstimateTriangles(const TopoDS_Face& f, double deflection) {
    Ask ask;
    const Handle(Geom_Surface) s = BRep_Tool::Surface(f);
    if (s.IsNull()) return ask;
    double u0, u1, v0, v1;
    BRepTools::UVBounds(f, u0, u1, v0, v1);
    if (!(u1 > u0) || !(v1 > v0)) return ask;
    double n = 0;
    std::vector<double> steps;
    for (TopExp_Explorer x(f, TopAbs_EDGE); x.More() && n <= double(kMaxTriangles); x.Next()) {
        double a, b;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(x.Current()), a, b);
        if (c.IsNull()) { n += 1; continue; }
        CurveSteps(c, std::min(a, b), std::max(a, b), &steps);
        n += double(steps.size() - 1);
    }
    if (const auto b = BSplineBasis(s)) {
        if (WeightsSpread(*b) > kMaxWeightSpread) {
            ask.triangles = ask.smooth = HUGE_VAL;   // past any cap: refused
            return ask;
        }
        CreaseKnots(b->UKnots(), b->UMultiplicities(), b->UDegree(), b->IsUPeriodic(), u0, u1, &ask.uCreases);
        CreaseKnots(b->VKnots(), b->VMultiplicities(), b->VDegree(), b->IsVPeriodic(), v0, v1, &ask.vCreases);
    } else {
        SweptCreases(s, u0, u1, v0, v1, &ask.uCreases, &ask.vCreases);
        if (FoldsBack(s, u0, u1, v0, v1, deflection / kRelativeDeflection, ask.uCreases, ask.vCreases)) {
            ask.triangles = ask.smooth = HUGE_VAL;   // past any cap: refused
            return ask;
        }
    }
    std::vector<double> us, vs;
    SurfaceSteps(s, u0, u1, v0, v1, &us, &vs);
    const double cells = double(us.size() - 1) * double(vs.size() - 1);
    if (n + 2 * cells > double(kMaxTriangles)) {
        ask.triangles = ask.smooth = n + 2 * cells;
        return ask;
    }
    // Only a line the normal turns across by more than the angular deflection is a crease to
    // the mesher: a C0 knot of a surface that stays smooth there (a ruled direction of degree
    // 1 across a flat stretch) is meshed like any other.
    const auto sharp = [&](bool alongU, std::vector<double>* creases) {
        const std::vector<double>& across = alongU ? vs : us;
        const double step = 1e-7 * (alongU ? u1 - u0 : v1 - v0);
        std::vector<double> kept;
        for (const double k : *creases)
            for (size_t j = 2; j < 2 * across.size(); ++j) {
                // Two points a span (a saddle's fold may vanish at its middle).
                const double a = across[j / 2 - 1], b = across[j / 2];
                const double w = j % 2 ? 0.25 * a + 0.75 * b : 0.75 * a + 0.25 * b;
                gp_Pnt p;
                gp_Vec a1, a2, b1, b2;
                if (alongU) {
                    s->D1(k - step, w, p, a1, a2);
                    s->D1(k + step, w, p, b1, b2);
                } else {
                    s->D1(w, k - step, p, a1, a2);
                    s->D1(w, k + step, p, b1, b2);
                }
                const gp_Vec na = a1.Crossed(a2), nb = b1.Crossed(b2);
                if (na.Magnitude() > 0 && nb.Magnitude() > 0 && na.Angle(nb) > kAngularDeflection) {
                    kept.push_back(k);
                    break;
                }
            }
        creases->swap(kept);
    };
    ask.c0Pieces = (ask.uCreases.size() + 1) * (ask.vCreases.size() + 1);
    sharp(true, &ask.uCreases);
    sharp(false, &ask.vCreases);
    const auto onCrease = [](const std::vector<double>& creases, double t) {
        return std::binary_search(creases.begin(), creases.end(), t);
    };
    std::vector<gp_Pnt> row(vs.size()), next(vs.size());
    for (size_t j = 0; j < vs.size(); ++j) row[j] = s->Value(us[0], vs[j]);
    const auto sag = [&](double u, double v, const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c) {
        return s->Value(u, v).Distance(gp_Pnt((a.XYZ() + b.XYZ() + c.XYZ()) / 3));
    };
    double creaseLength = 0;
    for (size_t i = 1; i < us.size() && n <= double(kMaxTriangles); ++i) {
        const double a = us[i - 1], b = us[i];
        for (size_t j = 0; j < vs.size(); ++j) next[j] = s->Value(b, vs[j]);
        const bool uCrease = onCrease(ask.uCreases, b);
        for (size_t j = 1; j < vs.size(); ++j) {
            const double c = vs[j - 1], d = vs[j];
            const gp_Pnt &p00 = row[j - 1], &p01 = row[j], &p10 = next[j - 1], &p11 = next[j];
            const double e = std::max({sag((2 * a + b) / 3, (2 * c + d) / 3, p00, p10, p01),
                                       sag((a + 2 * b) / 3, (c + 2 * d) / 3, p11, p10, p01),
                                       sag((2 * a + b) / 3, (c + 2 * d) / 3, p00, p01, p11),
                                       sag((a + 2 * b) / 3, (2 * c + d) / 3, p00, p10, p11)});
            n += 2 * std::max(1.0, e / deflection);
            ask.area += 0.5 * (gp_Vec(p00, p10).Crossed(gp_Vec(p00, p11)).Magnitude() +
                               gp_Vec(p00, p11).Crossed(gp_Vec(p00, p01)).Magnitude());
            if (uCrease) creaseLength += p10.Distance(p11);
            if (onCrease(ask.vCreases, d)) creaseLength += p01.Distance(p11);
        }
        row.swap(next);
    }
    ask.smooth = n;
    ask.triangles = n + 2 * creaseLength / (IMeshTools_Parameters::RelMinSize() * deflection);
    return ask;
}

// A face that is the whole of its B-spline surface or of a rectangle of it (one wire along the
// four bounds), which can be cut into pieces by the surface's own segments.
bool IsWholeSurface(const TopoDS_Face& f, const Handle(Geom_Surface)& on, const Handle(Geom_BSplineSurface)& b) {
    double u0, u1, v0, v1, bu0, bu1, bv0, bv1;
    BRepTools::UVBounds(f, u0, u1, v0, v1);
    on->Bounds(bu0, bu1, bv0, bv1);
    const double tu = 1e-9 * (bu1 - bu0), tv = 1e-9 * (bv1 - bv0);
    if (std::abs(u0 - bu0) > tu || std::abs(u1 - bu1) > tu || std::abs(v0 - bv0) > tv || std::abs(v1 - bv1) > tv)
        return false;
    const auto trim = Handle(Geom_RectangularTrimmedSurface)::DownCast(on);
    if (on != b && (trim.IsNull() || trim->BasisSurface() != b)) return false;   // offset: no segments
    if (b->IsUPeriodic() || b->IsVPeriodic()) return false;
    int wires = 0;
    for (TopExp_Explorer x(f, TopAbs_WIRE); x.More(); x.Next()) ++wires;
    if (wires != 1) return false;
    for (TopExp_Explorer x(f, TopAbs_EDGE); x.More(); x.Next()) {
        double a, c;
        const Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(TopoDS::Edge(x.Current()), f, a, c);
        if (pc.IsNull()) return false;
        bool onU[2] = {true, true}, onV[2] = {true, true};
        for (const double t : {a, 0.5 * (a + c), c}) {
            const gp_Pnt2d p = pc->Value(t);
            onU[0] = onU[0] && std::abs(p.X() - u0) <= tu;
            onU[1] = onU[1] && std::abs(p.X() - u1) <= tu;
            onV[0] = onV[0] && std::abs(p.Y() - v0) <= tv;
            onV[1] = onV[1] && std::abs(p.Y() - v1) <= tv;
        }
        if (!(onU[0] || onU[1] || onV[0] || onV[1])) return false;
    }
    return true;
}

// Each piece costs the mesher its own set-up (some half a millisecond) besides its triangles:
// a face of more pieces is refused rather than meshed for tens of seconds.
constexpr size_t kMaxPieces = 16384;
// A trimmed face is cut by the shape healer, whose cost grows faster than its pieces.
constexpr size_t kMaxTrimmedPieces = 1024;

// The surface, whose bounds along one parameter are at[lo] and at[hi], cut at every at[] between
// them: halved each time, so that its poles are copied a few times over, not once a piece.
void Halve(const Handle(Geom_BSplineSurface)& s, bool alongU, const std::vector<double>& at, size_t lo, size_t hi,
           std::vector<Handle(Geom_BSplineSurface)>* out) {
    if (hi - lo < 2) {
        out->push_back(s);
        return;
    }
    const size_t mid = (lo + hi) / 2;
    double u0, u1, v0, v1;
    s->Bounds(u0, u1, v0, v1);
    for (const auto& [a, b] : {std::pair{lo, mid}, std::pair{mid, hi}}) {
        const auto half = Handle(Geom_BSplineSurface)::DownCast(s->Copy());
        if (alongU) half->Segment(at[a], at[b], v0, v1);
        else half->Segment(u0, u1, at[a], at[b]);
        Halve(half, alongU, at, a, b, out);
    }
}

// A creased face cut at its C0 lines into smooth pieces, each of which the mesher follows
// without refining along the creases. False when it cannot be cut (the caller refuses it).
bool SplitAtCreases(const TopoDS_Face& f, const Ask& ask, std::vector<TopoDS_Face>* pieces) {
    const size_t count = (ask.uCreases.size() + 1) * (ask.vCreases.size() + 1);
    const Handle(Geom_Surface) on = BRep_Tool::Surface(f);
    const Handle(Geom_BSplineSurface) b = BSplineBasis(on);
    const bool reversed = f.Orientation() == TopAbs_REVERSED;
    if (!b.IsNull() && IsWholeSurface(f, on, b)) {
        if (count > kMaxPieces) return false;
        double u0, u1, v0, v1;
        on->Bounds(u0, u1, v0, v1);
        std::vector<double> us = {u0}, vs = {v0};
        us.insert(us.end(), ask.uCreases.begin(), ask.uCreases.end());
        vs.insert(vs.end(), ask.vCreases.begin(), ask.vCreases.end());
        us.push_back(u1);
        vs.push_back(v1);
        const auto whole = Handle(Geom_BSplineSurface)::DownCast(b->Copy());
        whole->Segment(u0, u1, v0, v1);
        std::vector<Handle(Geom_BSplineSurface)> strips, cells;
        Halve(whole, true, us, 0, us.size() - 1, &strips);
        for (const auto& strip : strips) Halve(strip, false, vs, 0, vs.size() - 1, &cells);
        for (const auto& cell : cells) {
            BRepBuilderAPI_MakeFace made(cell, Precision::Confusion());
            if (!made.IsDone()) return false;
            pieces->push_back(reversed ? TopoDS::Face(made.Face().Reversed()) : made.Face());
        }
        return true;
    }
    if (ask.c0Pieces > kMaxTrimmedPieces) return false;   // the healer cuts at every C0 line
    ShapeUpgrade_ShapeDivideContinuity cut(f);
    cut.SetSurfaceCriterion(GeomAbs_C1);
    cut.SetBoundaryCriterion(GeomAbs_C1);
    cut.SetPCurveCriterion(GeomAbs_C1);
    if (!cut.Perform()) return false;
    for (TopExp_Explorer x(cut.Result(), TopAbs_FACE); x.More(); x.Next()) pieces->push_back(TopoDS::Face(x.Current()));
    return !pieces->empty();
}

// How many triangles the mesher may hold for one face while it refines it, and whether it
// reached that.
struct Budget {
    int limit = 0;
    bool passed = false;
};

// Watches the triangles of the face being refined: past its budget the mesher is told to stop,
// as a user's break would stop it.
class BudgetWatch : public Message_ProgressIndicator {
  public:
    BudgetWatch(const Handle(BRepMesh_DataStructureOfDelaun)& mesh, Budget* budget) : mesh_(mesh), budget_(budget) {}
    Standard_Boolean UserBreak() override {
        if (mesh_->ElementsOfDomain().Extent() > budget_->limit) budget_->passed = true;
        return budget_->passed;
    }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

  private:
    Handle(BRepMesh_DataStructureOfDelaun) mesh_;
    Budget* budget_;
};

// The mesher's own refinement by deflection, watched by the budget. A surface that turns
// sharply inside one span (weights that gather a span's poles into narrow bands fold it as a
// crease would) is refined there pass after pass, and neither its knots nor the estimate's grid
// see it coming.
template <class Splitter>
class BudgetedRefinement : public BRepMesh_DelaunayDeflectionControlMeshAlgo<Splitter, BRepMesh_DelaunayBaseMeshAlgo> {
  public:
    explicit BudgetedRefinement(Budget* budget) : budget_(budget) {}

  protected:
    void postProcessMesh(BRepMesh_Delaun& mesher, const Message_ProgressRange&) override {
        Handle(BudgetWatch) watch = new BudgetWatch(this->getStructure(), budget_);
        BRepMesh_DelaunayDeflectionControlMeshAlgo<Splitter, BRepMesh_DelaunayBaseMeshAlgo>::postProcessMesh(
            mesher, watch->Start());
    }

  private:
    Budget* budget_;
};

// The mesher's choice of algorithm by surface, the refining ones budgeted.
class BudgetedAlgorithms : public IMeshTools_MeshAlgoFactory {
  public:
    explicit BudgetedAlgorithms(Budget* budget) : budget_(budget) {}
    Handle(IMeshTools_MeshAlgo) GetAlgo(const GeomAbs_SurfaceType type, const IMeshTools_Parameters& p) const override {
        switch (type) {
        case GeomAbs_Plane:
        case GeomAbs_Cylinder:
        case GeomAbs_Cone:
        case GeomAbs_Sphere:
        case GeomAbs_Torus: return BRepMesh_MeshAlgoFactory().GetAlgo(type, p);
        case GeomAbs_SurfaceOfRevolution: return new BudgetedRefinement<BRepMesh_BoundaryParamsRangeSplitter>(budget_);
        default: return new BudgetedRefinement<BRepMesh_NURBSRangeSplitter>(budget_);
        }
    }

  private:
    Budget* budget_;
};

// A face's budget: some times what it asks, and never less than a modelled face asks.
constexpr double kBudgetFactor = 8;
constexpr double kBudgetFloor = double(kMaxTriangles) / 100;

// Meshes one smooth face within what is left of the cap; false when it would not fit.
bool MeshFace(const TopoDS_Face& f, const Ask& ask, double deflection, size_t* n) {
    if (!(ask.triangles <= double(kMaxTriangles - *n))) return false;
    // A face that asks for far more than a modelled face does (those ask a few thousand) may
    // ask still more than the estimate saw: its nodes are kept no closer than would fit the cap
    // on its area.
    IMeshTools_Parameters p;
    p.Deflection = deflection;
    p.Angle = kAngularDeflection;
    if (ask.triangles > double(kMaxTriangles) / 100)
        p.MinSize = std::max(IMeshTools_Parameters::RelMinSize() * deflection,
                             std::sqrt(2.55 * ask.area / double(kMaxTriangles)));
    Budget budget;
    budget.limit = int(std::min(double(kMaxTriangles - *n), std::max(kBudgetFloor, kBudgetFactor * ask.triangles)));
    Handle(BRepMesh_Context) context = new BRepMesh_Context(p.MeshAlgo);
    context->SetFaceDiscret(new BRepMesh_FaceDiscret(new BudgetedAlgorithms(&budget)));
    // The triangles are all that is emitted: the edges' polygons on the triangulation and the
    // measured deflection the post-pass stores (a twentieth of the meshing) are never read.
    context->SetPostProcessor(nullptr);
    BRepMesh_IncrementalMesh mesh;
    mesh.SetShape(f);
    mesh.ChangeParameters() = p;
    mesh.Perform(context);
    if (budget.passed) {
        BRepTools::Clean(f);   // the part meshed is no mesh of the face: none is kept for the next call
        return false;
    }
    if (!mesh.IsDone()) return false;
    TopLoc_Location loc;
    const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(f, loc);
    if (!tri.IsNull()) *n += size_t(tri->NbTriangles());
    return true;
}

}  // namespace

int32_t cadpp_Tessellate(TopoDS_Shape* shape, double* deflection, size_t* triangles) {
    // The box of the geometry, not of a mesh left by an earlier conversion: a face converted
    // again asks for the deflection its mesh was made with, so the mesher keeps that mesh.
    Bnd_Box box;
    BRepBndLib::Add(*shape, box, false);
    const double d = Diagonal(box);
    if (!(d > 0) || !(d <= kMaxExtent) || box.IsOpen()) return 1;
    *deflection = kRelativeDeflection * d;
    // Face by face, each estimated first, stopping once the running count passes the cap. A
    // creased face that asks for more than a modelled face, or whose folds ask more than the
    // rest of it, is meshed piece by piece, and then the pieces stand in for it.
    size_t n = 0;
    std::vector<TopoDS_Face> meshed;
    bool cut = false;
    for (TopExp_Explorer x(*shape, TopAbs_FACE); x.More() && n <= kMaxTriangles; x.Next()) {
        const TopoDS_Face& f = TopoDS::Face(x.Current());
        const Ask ask = EstimateTriangles(f, *deflection);
        // Along a fold the mesher makes some 2.5 times what the estimate says.
        const bool creased = !ask.uCreases.empty() || !ask.vCreases.empty();
        if (!creased || ask.triangles <= std::min(double(kMaxTriangles) / 100, 2 * ask.smooth)) {
            if (!MeshFace(f, ask, *deflection, &n)) return 1;
            meshed.push_back(f);
            continue;
        }
        std::vector<TopoDS_Face> pieces;
        if (!(ask.smooth <= double(kMaxTriangles - n)) || !SplitAtCreases(f, ask, &pieces)) return 1;
        for (const TopoDS_Face& piece : pieces) {
            if (n > kMaxTriangles || !MeshFace(piece, EstimateTriangles(piece, *deflection), *deflection, &n)) return 1;
            meshed.push_back(piece);
        }
        cut = true;
    }
    if (cut) {
        TopoDS_Compound all;
        BRep_Builder builder;
        builder.MakeCompound(all);
        for (const TopoDS_Face& f : meshed) builder.Add(all, f);
        *shape = all;
    }
    *triangles = n;
    return n == 0 || n > kMaxTriangles ? 1 : 0;
}

int32_t cadpp_EmitMesh(const TopoDS_Shape& shape, E3D_Medium* t) {
    if (!t->beginMesh || !t->triangleFN || !t->endMesh) return 1;
    if (t->beginMesh(t) != 0) return 1;
    size_t emitted = 0;
    try {
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        const TopoDS_Face& f = TopoDS::Face(x.Current());
        TopLoc_Location loc;
        const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(f, loc);
        if (tri.IsNull()) continue;
        const bool reversed = f.Orientation() == TopAbs_REVERSED;
        const gp_Trsf move = loc.Transformation();
        for (int i = 1; i <= tri->NbTriangles(); ++i) {
            int a, b, c;
            tri->Triangle(i).Get(a, b, c);
            if (reversed) std::swap(b, c);
            const gp_Pnt p[3] = {tri->Node(a).Transformed(move), tri->Node(b).Transformed(move),
                                 tri->Node(c).Transformed(move)};
            const gp_Vec n = gp_Vec(p[0], p[1]).Crossed(gp_Vec(p[0], p[2]));
            const double len = n.Magnitude();
            if (!(len > 0)) continue;   // a sliver the mesher left: no face normal
            const double pts[9] = {p[0].X(), p[0].Y(), p[0].Z(), p[1].X(), p[1].Y(), p[1].Z(),
                                   p[2].X(), p[2].Y(), p[2].Z()};
            const double normal[3] = {n.X() / len, n.Y() / len, n.Z() / len};
            if (t->triangleFN(t, pts, normal) == 0) ++emitted;
        }
    }
    } catch (...) {
        t->endMesh(t, 0);   // the caller's mesh is never left open
        throw;
    }
    const int32_t ended = t->endMesh(t, 0);
    return emitted && ended == 0 ? 0 : 1;
}

int32_t cadpp_EmitPolyline(const TopoDS_Shape& shape, const Handle(Geom_Curve)& curve, E3D_Medium* t) {
    if (!t->polyline) return 1;
    Bnd_Box box;
    if (!curve.IsNull()) {
        const double a = curve->FirstParameter(), b = curve->LastParameter();
        if (Precision::IsInfinite(a) || Precision::IsInfinite(b)) return 1;
        GeomAdaptor_Curve ad(curve);
        for (int i = 0; i <= 16; ++i) box.Add(ad.Value(a + (b - a) * i / 16));
        const double d = Diagonal(box);
        return d > 0 ? Sample(ad, kRelativeDeflection * d, t) : 1;
    }
    BRepBndLib::Add(shape, box);
    const double d = Diagonal(box);
    if (!(d > 0)) return 1;
    int32_t failed = 1;
    for (TopExp_Explorer x(shape, TopAbs_EDGE); x.More(); x.Next()) {
        BRepAdaptor_Curve ad(TopoDS::Edge(x.Current()));
        if (Sample(ad, kRelativeDeflection * d, t) == 0) failed = 0;
    }
    return failed;
}

int32_t Convert(const Object& o, E3D_Medium* t) {
    TopoDS_Shape shape;
    switch (o.kind) {
    case kFace: shape = o.shape; break;
    case kSurface: {
        double u0, u1, v0, v1;
        o.surface->Bounds(u0, u1, v0, v1);
        if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) ||
            Precision::IsInfinite(v1))
            return 1;
        BRepBuilderAPI_MakeFace f(o.surface, Precision::Confusion());
        if (!f.IsDone()) return 1;
        shape = f.Face();
        break;
    }
    case kCurve: return cadpp_EmitPolyline(TopoDS_Shape(), o.curve, t);
    case kWire: return o.shape.IsNull() ? 1 : cadpp_EmitPolyline(o.shape, nullptr, t);
    case kOnSurface:
    case kBoundary: return cadpp_EmitPolyline(o.shape, nullptr, t);
    default: return 1;
    }
    double deflection = 0;
    size_t triangles = 0;
    if (cadpp_Tessellate(&shape, &deflection, &triangles) != 0) return 1;
    return cadpp_EmitMesh(shape, t);
}

}  // namespace cadpp
