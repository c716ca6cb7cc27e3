// Curves: conics on their placements, polylines, B-splines, trims, composites, curves on
// surfaces, boundaries and offsets, and the IGES parametric spline as exact cubic segments.
#include <algorithm>
#include <cmath>
#include <memory>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepLib.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <BRep_Builder.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Vec2d.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <GeomAPI.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeExtend_WireData.hxx>
#include <ShapeFix_Wire.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "cadpp.h"

namespace cadpp {

namespace {


uint32_t Keep(std::unique_ptr<Object> o) { return cadpp_NewHandle(o.release()); }
std::unique_ptr<Object> New(Kind k) {
    auto o = std::make_unique<Object>();
    o->kind = k;
    return o;
}
bool Positive(double v) { return Finite(v) && v > 0; }

}  // namespace

uint32_t cadpp_MakeConic(int32_t type, const Cells& c) {
    const bool two = type == 34 || type == 35;
    const double d1 = c.Dbl(1), d2 = two ? c.Dbl(2) : 0;
    const Object* pl = c.Obj(two ? 3 : 2, kAxis2);
    if (!pl || !Positive(d1) || (two && !Positive(d2))) return 0;
    auto o = New(kCurve);
    switch (type) {
    case 33:
        o->curve = new Geom_Circle(pl->axis2, d1);
        o->angular = true;
        break;
    case 34: {
        // OpenCASCADE keeps the major axis along the reference direction: an ellipse given
        // minor first turns a quarter, and its angles with it.
        gp_Ax2 ax = pl->axis2;
        if (d1 < d2) {
            ax = gp_Ax2(ax.Location(), ax.Direction(), ax.YDirection());
            o->angleShift = -M_PI / 2;
        }
        o->curve = new Geom_Ellipse(ax, std::max(d1, d2), std::min(d1, d2));
        o->angular = true;
        break;
    }
    case 35: o->curve = new Geom_Hyperbola(pl->axis2, d1, d2); break;
    default: o->curve = new Geom_Parabola(pl->axis2, d1); break;
    }
    return Keep(std::move(o));
}

namespace {

// Points of an array handle whose count is the one the cells give.
const std::vector<gp_Pnt>* PointsOf(const Cells& c, int countCell, int arrayCell, int64_t* n) {
    *n = c.Count(countCell, kMaxCount);
    const Object* a = c.Obj(arrayCell, kPoints);
    if (*n < 1 || !a || int64_t(a->points.size()) != *n) return nullptr;
    return &a->points;
}

double Size(const std::vector<gp_Pnt>& p) {
    Bnd_Box b;
    for (const gp_Pnt& q : p) b.Add(q);
    return b.IsVoid() ? 0 : std::sqrt(b.SquareExtent());
}

}  // namespace

uint32_t cadpp_MakePolyline(const Cells& c) {
    int64_t n = 0;
    const std::vector<gp_Pnt>* p = PointsOf(c, 1, 2, &n);
    if (!p || n < 2) return 0;
    const double eps = 1e-12 * Size(*p);
    std::vector<gp_Pnt> kept;
    for (const gp_Pnt& q : *p)
        if (kept.empty() || kept.back().Distance(q) > eps) kept.push_back(q);
    if (kept.size() < 2) return 0;
    const int m = int(kept.size());
    TColgp_Array1OfPnt poles(1, m);
    TColStd_Array1OfReal knots(1, m);
    TColStd_Array1OfInteger mults(1, m);
    for (int i = 1; i <= m; ++i) poles(i) = kept[size_t(i - 1)], knots(i) = i - 1, mults(i) = 1;
    mults(1) = mults(m) = 2;
    auto o = New(kCurve);
    o->curve = new Geom_BSplineCurve(poles, knots, mults, 1);
    return Keep(std::move(o));
}

// Equal knots merge, their multiplicities added (OpenCASCADE takes distinct knots); they must
// not decrease and their multiplicities must add up to poles + degree + 1.
bool MergeKnots(int64_t nk, const int32_t* mult, const double* knot, int64_t degree, int64_t poles,
                std::vector<double>* k, std::vector<int32_t>* m) {
    if (nk < 2 || !mult || !knot) return false;
    int64_t total = 0;
    for (int64_t i = 0; i < nk; ++i) {
        if (!Finite(knot[i]) || mult[i] < 1 || mult[i] > degree + 1) return false;
        if (!k->empty() && knot[i] < k->back()) return false;
        if (!k->empty() && knot[i] == k->back()) m->back() += mult[i];
        else k->push_back(knot[i]), m->push_back(mult[i]);
        total += mult[i];
    }
    if (total != poles + degree + 1 || k->size() < 2) return false;
    for (size_t i = 0; i < m->size(); ++i)
        if ((*m)[i] > degree + 1 || (i > 0 && i + 1 < m->size() && (*m)[i] > degree)) return false;
    return true;
}

uint32_t cadpp_MakeBSplineCurve(const Cells& c) {
    const int64_t degree = c.Count(1, Geom_BSplineCurve::MaxDegree());
    int64_t n = 0;
    const std::vector<gp_Pnt>* p = PointsOf(c, 2, 3, &n);
    const auto* weights = static_cast<const double*>(c.Ptr(4));
    const int64_t nk = c.Count(6, kMaxCount + 26);
    const auto* mult = static_cast<const int32_t*>(c.Ptr(7));
    const auto* knot = static_cast<const double*>(c.Ptr(8));
    if (degree < 1 || !p || n < degree + 1) return 0;
    std::vector<double> k;
    std::vector<int32_t> m;
    if (!MergeKnots(nk, mult, knot, degree, n, &k, &m)) return 0;
    for (const gp_Pnt& q : *p)
        if (!FinitePoint(q)) return 0;
    bool rational = false;
    if (weights)
        for (int64_t i = 0; i < n; ++i) {
            if (!Positive(weights[i])) return 0;
            rational = rational || weights[i] != weights[0];
        }
    TColgp_Array1OfPnt poles(1, int(n));
    TColStd_Array1OfReal w(1, int(n));
    for (int i = 1; i <= int(n); ++i) poles(i) = (*p)[size_t(i - 1)], w(i) = weights ? weights[i - 1] : 1.0;
    TColStd_Array1OfReal kk(1, int(k.size()));
    TColStd_Array1OfInteger mm(1, int(k.size()));
    for (int i = 1; i <= int(k.size()); ++i) kk(i) = k[size_t(i - 1)], mm(i) = m[size_t(i - 1)];
    auto o = New(kCurve);
    if (rational) o->curve = new Geom_BSplineCurve(poles, w, kk, mm, int(degree));
    else o->curve = new Geom_BSplineCurve(poles, kk, mm, int(degree));
    return Keep(std::move(o));
}

uint32_t cadpp_MakeTrimmedCurve(const Cells& c) {
    const Object* basis = c.Obj(1, kCurve);
    if (!basis) return 0;
    const Handle(Geom_Curve)& g = basis->curve;
    double u1 = c.Halves(2, 3), u2 = c.Halves(4, 5);
    const Object* P = c.Obj(6, kPoint);
    const Object* Q = c.Obj(7, kPoint);
    const int64_t master = c.Int(9);
    if (master == 1 && P && Q) {
        GeomAPI_ProjectPointOnCurve a(P->point, g), b(Q->point, g);
        if (a.NbPoints() < 1 || b.NbPoints() < 1) return 0;
        u1 = a.LowerDistanceParameter();
        u2 = b.LowerDistanceParameter();
    } else {
        if (!Finite(u1) || !Finite(u2)) return 0;
        if (basis->angular) u1 = u1 * kDegree + basis->angleShift, u2 = u2 * kDegree + basis->angleShift;
    }
    const double first = g->FirstParameter(), last = g->LastParameter();
    if (g->IsPeriodic()) {
        const double period = g->Period();
        u1 -= period * std::floor((u1 - first) / period);
        u2 -= period * std::floor((u2 - first) / period);
        if (u2 <= u1 + 1e-12 * period) u2 += period;
        if (std::fabs(u2 - u1 - period) < 1e-12 * period && master == 2 && c.Halves(2, 3) == c.Halves(4, 5)) return 0;
    } else {
        u1 = std::clamp(u1, first, last);
        u2 = std::clamp(u2, first, last);
        if (u2 < u1) std::swap(u1, u2);
        if (!(u2 - u1 > 1e-12 * std::max({1.0, std::fabs(u1), std::fabs(u2)}))) return 0;
    }
    auto o = New(kCurve);
    o->curve = new Geom_TrimmedCurve(g, u1, u2, true);
    return Keep(std::move(o));
}

bool CurveEdges(const Object& o, bool forward, std::vector<TopoDS_Shape>* edges) {
    if (o.kind == kCurve) {
        const double a = o.curve->FirstParameter(), b = o.curve->LastParameter();
        if (!Finite(a) || !Finite(b) || std::fabs(a) > 1e100 || std::fabs(b) > 1e100) return false;
        BRepBuilderAPI_MakeEdge e(o.curve);
        if (!e.IsDone()) return false;
        TopoDS_Shape s = e.Edge();
        edges->push_back(forward ? s : s.Reversed());
        return true;
    }
    if (o.shape.IsNull() || o.shape.ShapeType() != TopAbs_WIRE) return false;
    std::vector<TopoDS_Shape> mine;
    for (BRepTools_WireExplorer x(TopoDS::Wire(o.shape)); x.More(); x.Next()) mine.push_back(x.Current());
    if (mine.empty()) return false;
    if (forward) edges->insert(edges->end(), mine.begin(), mine.end());
    else
        for (auto it = mine.rbegin(); it != mine.rend(); ++it) edges->push_back(it->Reversed());
    return true;
}

bool ChainedWire(const std::vector<TopoDS_Shape>& edges, double tol, TopoDS_Shape* wire) {
    if (edges.empty()) return false;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const gp_Pnt end = BRep_Tool::Pnt(TopExp::LastVertex(TopoDS::Edge(edges[i]), true));
        const gp_Pnt start = BRep_Tool::Pnt(TopExp::FirstVertex(TopoDS::Edge(edges[i + 1]), true));
        if (end.Distance(start) > tol) return false;
    }
    Handle(ShapeExtend_WireData) data = new ShapeExtend_WireData;
    for (const TopoDS_Shape& e : edges) data->Add(TopoDS::Edge(e));
    ShapeFix_Wire fix;
    fix.Load(data);
    fix.SetPrecision(tol);
    fix.ClosedWireMode() = false;
    fix.FixConnected(tol);
    *wire = fix.Wire();
    return !wire->IsNull();
}

namespace {

// The size of a run of edges from their end points and middles: a tolerance needs no exact box.
double EdgesSize(const std::vector<TopoDS_Shape>& edges) {
    Bnd_Box b;
    for (const TopoDS_Shape& e : edges) {
        double f = 0, l = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e), f, l);
        if (c.IsNull()) continue;
        for (double u : {f, 0.5 * (f + l), l}) b.Add(c->Value(u));
    }
    return b.IsVoid() ? 0 : std::sqrt(b.SquareExtent());
}

// The chaining tolerance: the IGES resolution of a unit model, scaled with the model's size.
double ChainTolerance(const std::vector<TopoDS_Shape>& edges) { return std::max(1e-7, 1e-3 * EdgesSize(edges)); }

// The edges of n member handles in their senses (1 forward, anything else reversed).
bool MemberEdges(const Cells& c, int countCell, int handlesCell, int sensesCell, uint32_t kinds,
                 std::vector<TopoDS_Shape>* edges) {
    const int64_t n = c.Count(countCell, kMaxCount);
    const auto* h = static_cast<void* const*>(c.Ptr(handlesCell));
    const auto* senses = static_cast<const int32_t*>(c.Ptr(sensesCell));
    if (n < 1 || !h) return false;
    for (int64_t i = 0; i < n; ++i) {
        const Object* m = cadpp_FindHandle(HandleOf(h[i]), kinds);
        if (!m || !CurveEdges(*m, !senses || senses[i] == 1, edges)) return false;
    }
    return true;
}

bool MembersWire(const Cells& c, int countCell, int handlesCell, int sensesCell, uint32_t kinds, TopoDS_Shape* wire) {
    std::vector<TopoDS_Shape> edges;
    return MemberEdges(c, countCell, handlesCell, sensesCell, kinds, &edges) &&
           ChainedWire(edges, ChainTolerance(edges), wire);
}

}  // namespace

// Members that do not chain are kept as pieces: in a surface's parameters a loop jumps at a
// pole or across a seam, which only that surface can close; anywhere else they build nothing.
uint32_t cadpp_MakeCompositeCurve(const Cells& c) {
    std::vector<TopoDS_Shape> edges;
    if (!MemberEdges(c, 1, 2, 3, kAnyCurve, &edges)) return 0;
    auto o = New(kWire);
    if (!ChainedWire(edges, ChainTolerance(edges), &o->shape)) o->pieces = std::move(edges);
    return Keep(std::move(o));
}

namespace {

// A parameter-space curve given as a model-space curve in z = 0, placed in the surface's own
// parameters (an affine map of its poles when the caller's parameters differ).
Handle(Geom2d_Curve) InSurfaceParameters(const Handle(Geom_Curve)& c, double first, double last, const ParamMap& map) {
    Handle(Geom2d_Curve) flat = GeomAPI::To2d(new Geom_TrimmedCurve(c, first, last), gp_Pln(gp::XOY()));
    if (flat.IsNull() || (map.uScale == 1 && map.uOffset == 0 && map.vScale == 1 && map.vOffset == 0)) return flat;
    Handle(Geom2d_BSplineCurve) b = Geom2dConvert::CurveToBSplineCurve(flat);
    for (int i = 1; i <= b->NbPoles(); ++i) {
        const gp_Pnt2d p = b->Pole(i);
        b->SetPole(i, gp_Pnt2d(map.uOffset + map.uScale * p.X(), map.vOffset + map.vScale * p.Y()));
    }
    return b;
}

}  // namespace

namespace {

// One piece of a parameter-space curve in the surface's parameters, with the points it is
// walked from and to.
struct Piece {
    Handle(Geom2d_Curve) pc;
    bool reversed = false;
    gp_Pnt2d from, to;
};

// Both ends of a parameter-space gap and every point between them one model-space point: the
// surface collapses there (a pole, an apex).
bool Collapses(const Handle(Geom_Surface)& s, const gp_Pnt2d& a, const gp_Pnt2d& b, double tol) {
    const gp_Pnt p = s->Value(a.X(), a.Y());
    for (int i = 1; i <= 8; ++i) {
        const gp_XY q = a.XY() + (b.XY() - a.XY()) * (i / 8.0);
        if (p.Distance(s->Value(q.X(), q.Y())) > tol) return false;
    }
    return true;
}

// A gap of whole periods of the surface's parameters, within tol in each: the shift that
// closes it (a seam crossed).
bool PeriodGap(Handle(Geom_Surface) s, const gp_Vec2d& gap, double tol, gp_Vec2d* shift) {
    // A trim keeps its basis's periods: the parameters beyond it are the same points.
    while (s->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
        s = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)->BasisSurface();
    double d[2] = {gap.X(), gap.Y()};
    const bool periodic[2] = {s->IsUPeriodic(), s->IsVPeriodic()};
    for (int i = 0; i < 2; ++i) {
        if (!periodic[i]) continue;
        const double period = i == 0 ? s->UPeriod() : s->VPeriod();
        if (period > 0) d[i] -= period * std::round(d[i] / period);
    }
    *shift = gap - gp_Vec2d(d[0], d[1]);
    return std::fabs(d[0]) <= tol && std::fabs(d[1]) <= tol && shift->Magnitude() > 0;
}

// A degenerate edge along a collapsed gap, on the surface by its parameter line only.
TopoDS_Edge CollapsedEdge(const Handle(Geom_Surface)& s, const gp_Pnt2d& a, const gp_Pnt2d& b, double tol) {
    const double len = a.Distance(b);
    BRep_Builder bb;
    TopoDS_Edge e;
    bb.MakeEdge(e);
    bb.UpdateEdge(e, new Geom2d_TrimmedCurve(new Geom2d_Line(a, gp_Dir2d(gp_Vec2d(a, b))), 0, len), s, TopLoc_Location(),
                  tol);
    bb.Range(e, 0, len);
    bb.Degenerated(e, true);
    TopoDS_Vertex v;
    bb.MakeVertex(v, s->Value(a.X(), a.Y()), tol);
    bb.Add(e, v.Oriented(TopAbs_FORWARD));
    bb.Add(e, v.Oriented(TopAbs_REVERSED));
    return e;
}

// The edge of a parameter curve on the surface, its model-space curve approximated to
// OpenCASCADE's default tolerance, or a millionth of its own size when that is coarser: a
// fixed one is far too fine for a large model.
bool SurfaceEdge(const Handle(Geom_Surface)& s, const Piece& p, TopoDS_Shape* out) {
    BRepBuilderAPI_MakeEdge e(p.pc, s);
    if (!e.IsDone()) return false;
    TopoDS_Edge edge = e.Edge();
    Bnd_Box size;
    for (double u : {p.pc->FirstParameter(), 0.5 * (p.pc->FirstParameter() + p.pc->LastParameter()), p.pc->LastParameter()}) {
        const gp_Pnt2d uv = p.pc->Value(u);
        size.Add(s->Value(uv.X(), uv.Y()));
    }
    BRepLib::BuildCurves3d(edge, std::max(1e-5, 1e-6 * std::sqrt(size.SquareExtent())));
    *out = p.reversed ? edge.Reversed() : TopoDS_Shape(edge);
    return true;
}

}  // namespace

// The edges of a curve or composite laid on the surface by their parameter-space curves, their
// model-space curves computed from the surface. Where a composite's pieces jump, the surface
// may close the gap: one it collapses to a point gets a degenerate edge, one of whole periods
// shifts the rest of the curve back; any other gap leaves the curve refused.
uint32_t cadpp_MakePCurve(const Cells& c) {
    const Object* s = c.Obj(1, kSurface);
    const Object* k = c.Obj(2, kAnyCurve);
    if (!s || !k) return 0;
    std::vector<TopoDS_Shape> flat;
    if (k->kind == kWire && k->shape.IsNull()) flat = k->pieces;
    else if (!CurveEdges(*k, true, &flat)) return 0;
    if (flat.empty()) return 0;
    std::vector<Piece> pieces;
    Bnd_Box uvBox, modelBox;
    for (const TopoDS_Shape& f : flat) {
        double a = 0, b = 0;
        Handle(Geom_Curve) g = BRep_Tool::Curve(TopoDS::Edge(f), a, b);
        if (g.IsNull()) return 0;
        Piece p;
        p.pc = InSurfaceParameters(g, a, b, s->map);
        if (p.pc.IsNull()) return 0;
        p.reversed = f.Orientation() == TopAbs_REVERSED;
        p.from = p.pc->Value(p.reversed ? p.pc->LastParameter() : p.pc->FirstParameter());
        p.to = p.pc->Value(p.reversed ? p.pc->FirstParameter() : p.pc->LastParameter());
        for (const gp_Pnt2d& q : {p.from, p.to}) {
            if (!Finite(q.X()) || !Finite(q.Y())) return 0;
            uvBox.Add(gp_Pnt(q.X(), q.Y(), 0));
            modelBox.Add(s->surface->Value(q.X(), q.Y()));
        }
        pieces.push_back(p);
    }
    // The composite's own chaining rule, in the surface's parameters and in model space.
    const double uvTol = std::max(1e-9, 1e-3 * std::sqrt(uvBox.SquareExtent()));
    const double modelTol = std::max(1e-7, 1e-4 * std::sqrt(modelBox.SquareExtent()));
    std::vector<TopoDS_Shape> edges;
    gp_Vec2d shifted(0, 0);
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (shifted.Magnitude() > 0) {
            p.pc = Handle(Geom2d_Curve)::DownCast(p.pc->Translated(shifted));
            p.from.Translate(shifted), p.to.Translate(shifted);
        }
        if (i > 0 && pieces[i - 1].to.Distance(p.from) > uvTol) {
            const gp_Pnt2d& end = pieces[i - 1].to;
            gp_Vec2d back;
            if (Collapses(s->surface, end, p.from, modelTol)) {
                edges.push_back(CollapsedEdge(s->surface, end, p.from, modelTol));
            } else if (PeriodGap(s->surface, gp_Vec2d(end, p.from), uvTol, &back)) {
                p.pc = Handle(Geom2d_Curve)::DownCast(p.pc->Translated(-back));
                p.from.Translate(-back), p.to.Translate(-back);
                shifted -= back;
            }
        }
        TopoDS_Shape edge;
        if (!SurfaceEdge(s->surface, p, &edge)) return 0;
        edges.push_back(edge);
    }
    // A loop closing through a point the surface collapses to.
    const gp_Pnt2d &end = pieces.back().to, &start = pieces.front().from;
    if (pieces.size() > 1 && end.Distance(start) > uvTol && Collapses(s->surface, end, start, modelTol))
        edges.push_back(CollapsedEdge(s->surface, end, start, modelTol));
    TopoDS_Shape w;
    if (!ChainedWire(edges, ChainTolerance(edges), &w)) return 0;
    auto o = New(kPCurve);
    o->surface = s->surface;
    o->map = s->map;
    o->shape = w;
    return Keep(std::move(o));
}

// The parameter-space curve carries the edges when it is preferred and given; otherwise the
// model-space curve does, and the surface's projection gives their parameter curves.
uint32_t cadpp_MakeCurveOnSurface(const Cells& c) {
    const Object* s = c.Obj(1, kSurface);
    const Object* k = c.Obj(2, kAnyCurve);
    const Object* p = c.Obj(3, kPCurve);
    if (!s || !k) return 0;
    if (p && c.Int(4) == 2 && p->surface == s->surface) {
        auto o = New(kOnSurface);
        o->surface = s->surface;
        o->shape = p->shape;
        return Keep(std::move(o));
    }
    std::vector<TopoDS_Shape> edges;
    TopoDS_Shape w;
    if (!CurveEdges(*k, true, &edges) || !ChainedWire(edges, ChainTolerance(edges), &w)) return 0;
    auto o = New(kOnSurface);
    o->surface = s->surface;
    o->shape = w;
    return Keep(std::move(o));
}

uint32_t cadpp_MakeBoundary(const Cells& c) {
    const Object* s = c.Obj(1, kSurface);
    TopoDS_Shape w;
    if (!s || !MembersWire(c, 2, 3, 4, kOnSurface | kAnyCurve, &w)) return 0;
    auto o = New(kBoundary);
    o->surface = s->surface;
    o->shape = w;
    return Keep(std::move(o));
}

uint32_t cadpp_MakeOffsetCurve(const Cells& c) {
    const Object* basis = c.Obj(1, kCurve);
    const double d = c.Halves(2, 3);
    const Object* dir = c.Obj(5, kDirection);
    if (!basis || !dir || !Finite(d)) return 0;
    auto o = New(kCurve);
    o->curve = new Geom_OffsetCurve(basis->curve, d, dir->direction);
    return Keep(std::move(o));
}

// A cubic a + b·s + c·s² + d·s³ on [0, h] as its four Bézier values.
void CubicToBezier(const double* abcd, double h, double* out) {
    const double a = abcd[0], b = abcd[1] * h, c = abcd[2] * h * h, d = abcd[3] * h * h * h;
    out[0] = a;
    out[1] = a + b / 3;
    out[2] = a + 2 * b / 3 + c / 3;
    out[3] = a + b + c + d;
}

// Increasing finite breakpoints, n + 1 of them.
bool Breakpoints(const double* t, int64_t n) {
    if (!t) return false;
    for (int64_t i = 0; i <= n; ++i)
        if (!Finite(t[i]) || (i && !(t[i] > t[i - 1]))) return false;
    return true;
}

// n segments: per segment the four coefficients of x, of y, of z.
uint32_t cadpp_FromIges112(const void* count, const void* breaks, const void* coefficients) {
    const int64_t n = int64_t(reinterpret_cast<intptr_t>(count));
    const auto* t = static_cast<const double*>(breaks);
    const auto* k = static_cast<const double*>(coefficients);
    if (n < 1 || n > kMaxCount || !Breakpoints(t, n) || !k) return 0;
    const int np = int(3 * n + 1);
    TColgp_Array1OfPnt poles(1, np);
    double size = 0;
    for (int64_t i = 0; i < 12 * n; ++i) {
        if (!Finite(k[i])) return 0;
        size = std::max(size, std::fabs(k[i]));
    }
    for (int64_t i = 0; i < n; ++i) {
        double b[3][4];
        for (int axis = 0; axis < 3; ++axis) CubicToBezier(k + 12 * i + 4 * axis, t[i + 1] - t[i], b[axis]);
        for (int j = 0; j < 4; ++j) {
            const gp_Pnt q(b[0][j], b[1][j], b[2][j]);
            const int at = int(3 * i + j + 1);
            // Segments must meet: the end of one is the start of the next.
            if (j == 0 && i > 0 && poles(at).Distance(q) > 1e-9 * std::max(1.0, size)) return 0;
            if (!FinitePoint(q)) return 0;
            poles(at) = q;
        }
    }
    TColStd_Array1OfReal knots(1, int(n + 1));
    TColStd_Array1OfInteger mults(1, int(n + 1));
    for (int i = 1; i <= int(n + 1); ++i) knots(i) = t[i - 1], mults(i) = 3;
    mults(1) = mults(int(n + 1)) = 4;
    auto o = New(kCurve);
    o->curve = new Geom_BSplineCurve(poles, knots, mults, 3);
    return Keep(std::move(o));
}

}  // namespace cadpp
