// Conversion into the caller's table: faces tessellated on the calling thread (no parallel
// meshing: the engine starts no hidden threads) and emitted as one mesh of face-normal triangles;
// curves sampled to the same deflection and emitted as polylines.
#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <IMeshTools_Parameters.hxx>
#include <BRep_Tool.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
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
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include "cadpp.h"

namespace cadpp {

namespace {

constexpr double kRelativeDeflection = 0.001;
constexpr double kAngularDeflection = 0.5;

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

void CurveSteps(Handle(Geom_Curve) c, double a, double b, std::vector<double>* out) {
    for (;;) {
        if (auto t = Handle(Geom_TrimmedCurve)::DownCast(c)) c = t->BasisCurve();
        else if (auto o = Handle(Geom_OffsetCurve)::DownCast(c)) c = o->BasisCurve();
        else break;
    }
    const auto bs = Handle(Geom_BSplineCurve)::DownCast(c);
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

// What a face asks of the mesher before it is asked, so that a face that would pass the cap is
// refused before the mesher spends the memory: a cell of the starting grid whose two triangles
// stray e from the surface is split about e / deflection times (a sag falls with the square of
// the size), and every edge of the boundary brings its own nodes.
double EstimateTriangles(const TopoDS_Face& f, double deflection, double* area) {
    *area = 0;
    const Handle(Geom_Surface) s = BRep_Tool::Surface(f);
    if (s.IsNull()) return 0;
    double u0, u1, v0, v1;
    BRepTools::UVBounds(f, u0, u1, v0, v1);
    if (!(u1 > u0) || !(v1 > v0)) return 0;
    double n = 0;
    std::vector<double> steps;
    for (TopExp_Explorer x(f, TopAbs_EDGE); x.More() && n <= double(kMaxTriangles); x.Next()) {
        double a, b;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(x.Current()), a, b);
        if (c.IsNull()) { n += 1; continue; }
        CurveSteps(c, std::min(a, b), std::max(a, b), &steps);
        n += double(steps.size() - 1);
    }
    std::vector<double> us, vs;
    SurfaceSteps(s, u0, u1, v0, v1, &us, &vs);
    const double cells = double(us.size() - 1) * double(vs.size() - 1);
    if (n + 2 * cells > double(kMaxTriangles)) return n + 2 * cells;
    std::vector<gp_Pnt> row(vs.size()), next(vs.size());
    for (size_t j = 0; j < vs.size(); ++j) row[j] = s->Value(us[0], vs[j]);
    const auto sag = [&](double u, double v, const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c) {
        return s->Value(u, v).Distance(gp_Pnt((a.XYZ() + b.XYZ() + c.XYZ()) / 3));
    };
    for (size_t i = 1; i < us.size() && n <= double(kMaxTriangles); ++i) {
        const double a = us[i - 1], b = us[i];
        for (size_t j = 0; j < vs.size(); ++j) next[j] = s->Value(b, vs[j]);
        for (size_t j = 1; j < vs.size(); ++j) {
            const double c = vs[j - 1], d = vs[j];
            const gp_Pnt &p00 = row[j - 1], &p01 = row[j], &p10 = next[j - 1], &p11 = next[j];
            const double e = std::max({sag((2 * a + b) / 3, (2 * c + d) / 3, p00, p10, p01),
                                       sag((a + 2 * b) / 3, (c + 2 * d) / 3, p11, p10, p01),
                                       sag((2 * a + b) / 3, (c + 2 * d) / 3, p00, p01, p11),
                                       sag((a + 2 * b) / 3, (2 * c + d) / 3, p00, p10, p11)});
            n += 2 * std::max(1.0, e / deflection);
            *area += 0.5 * (gp_Vec(p00, p10).Crossed(gp_Vec(p00, p11)).Magnitude() +
                            gp_Vec(p00, p11).Crossed(gp_Vec(p00, p01)).Magnitude());
        }
        row.swap(next);
    }
    return n;
}

}  // namespace

int32_t cadpp_Tessellate(const TopoDS_Shape& shape, double* deflection, size_t* triangles) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    const double d = Diagonal(box);
    if (!(d > 0) || !std::isfinite(d) || box.IsOpen()) return 1;
    *deflection = kRelativeDeflection * d;
    // Face by face, each estimated first, stopping once the running count passes the cap.
    size_t n = 0;
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More() && n <= kMaxTriangles; x.Next()) {
        const TopoDS_Face& f = TopoDS::Face(x.Current());
        double area = 0;
        const double asked = EstimateTriangles(f, *deflection, &area);
        if (!(asked <= double(kMaxTriangles - n))) return 1;
        // A face that asks for far more than a modelled face does (those ask a few thousand) may
        // ask still more than the estimate saw (a crease the mesher refines to its least size):
        // its nodes are kept no closer than would fit the cap on its area.
        IMeshTools_Parameters p;
        p.Deflection = *deflection;
        p.Angle = kAngularDeflection;
        if (asked > double(kMaxTriangles) / 100)
            p.MinSize = std::max(IMeshTools_Parameters::RelMinSize() * *deflection,
                                 std::sqrt(2.55 * area / double(kMaxTriangles)));
        BRepMesh_IncrementalMesh mesh(f, p);
        if (!mesh.IsDone()) return 1;
        TopLoc_Location loc;
        const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(f, loc);
        if (!tri.IsNull()) n += size_t(tri->NbTriangles());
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
    if (cadpp_Tessellate(shape, &deflection, &triangles) != 0) return 1;
    return cadpp_EmitMesh(shape, t);
}

}  // namespace cadpp
