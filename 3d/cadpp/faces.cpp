// Bounded surfaces: the face on a surface within its outer and inner wires. The wires come as
// model-space edges; the shape healing projects them onto the surface, and a face whose wires do
// not then lie on it, or whose holes fall outside its outer wire, is refused.
#include <algorithm>
#include <cmath>
#include <memory>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include "cadpp.h"

namespace cadpp {

double Resolution(const TopoDS_Shape& s) {
    Bnd_Box b;   // from the edges' end points and middles: a tolerance needs no exact box
    for (TopExp_Explorer x(s, TopAbs_EDGE); x.More(); x.Next()) {
        double f = 0, l = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(x.Current()), f, l);
        if (!c.IsNull())
            for (double u : {f, 0.5 * (f + l), l}) b.Add(c->Value(u));
    }
    return std::max(1e-7, 1e-4 * (b.IsVoid() ? 0.0 : std::sqrt(b.SquareExtent())));
}

namespace {

// Every edge's model-space curve within tol of the surface along its parameter curve.
bool WiresOnSurface(const TopoDS_Face& f, const Handle(Geom_Surface)& s, double tol) {
    for (TopExp_Explorer x(f, TopAbs_EDGE); x.More(); x.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(x.Current());
        double a = 0, b = 0, pa = 0, pb = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(e, a, b);
        Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, f, pa, pb);
        if (c.IsNull() || pc.IsNull()) {
            if (BRep_Tool::Degenerated(e)) continue;
            return false;
        }
        for (int i = 0; i <= 4; ++i) {
            const double t = a + (b - a) * i / 4;
            const gp_Pnt2d uv = pc->Value(pa + (pb - pa) * i / 4);
            if (c->Value(t).Distance(s->Value(uv.X(), uv.Y())) > tol) return false;
        }
    }
    return true;
}

// Twice the signed area the wire encloses in the face's parameters, its edges sampled in order.
double UVArea(const TopoDS_Face& f, const TopoDS_Wire& w) {
    double area = 0;
    for (BRepTools_WireExplorer x(w, f); x.More(); x.Next()) {
        double a = 0, b = 0;
        Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(x.Current(), f, a, b);
        if (pc.IsNull()) return 0;
        if (x.Current().Orientation() == TopAbs_REVERSED) std::swap(a, b);
        gp_Pnt2d p = pc->Value(a);
        for (int i = 1; i <= 16; ++i) {
            const gp_Pnt2d q = pc->Value(a + (b - a) * i / 16);
            area += p.X() * q.Y() - q.X() * p.Y();
            p = q;
        }
    }
    return area;
}

bool NegativeArea(const TopoDS_Face& f) {
    GProp_GProps g;
    BRepGProp::SurfaceProperties(f, g);
    return g.Mass() < 0;
}

TopoDS_Face Healed(const Handle(Geom_Surface)& s, const TopoDS_Shape& outer, const std::vector<TopoDS_Shape>& inner,
                   double tol, bool reversed) {
    BRep_Builder b;
    TopoDS_Face f;
    b.MakeFace(f, s, tol * 1e-3);
    b.Add(f, reversed ? outer.Reversed() : outer);
    for (const TopoDS_Shape& w : inner) b.Add(f, reversed ? w.Reversed() : w);
    ShapeFix_Face fix(f);
    fix.SetPrecision(tol);
    fix.SetMaxTolerance(tol);
    // Crossing edges are not searched for: a wire that does not lie on the surface is refused
    // below instead, and the search costs as much as the mesh.
    fix.FixIntersectingWiresMode() = 0;
    fix.FixWireTool()->FixSelfIntersectionMode() = 0;
    fix.FixWireTool()->FixIntersectingEdgesMode() = 0;
    fix.FixWireTool()->FixNonAdjacentIntersectingEdgesMode() = 0;
    fix.Perform();
    return fix.Face();
}

}  // namespace

bool cadpp_BuildFace(const Handle(Geom_Surface)& s, const TopoDS_Shape& outer, const std::vector<TopoDS_Shape>& inner,
                     TopoDS_Shape* face) {
    const double tol = Resolution(outer);
    TopoDS_Face fixed = Healed(s, outer, inner, tol, false);
    if (fixed.IsNull() || !WiresOnSurface(fixed, s, 10 * tol)) return false;
    // An outer wire running clockwise in the surface's parameters (a surface of revolution's
    // callers give the angle first, which turns every loop round): the loops are turned back
    // and the face reversed, so that it keeps the side the wires gave it. A clockwise face
    // that checks valid but encloses a negative area is the rest of a closed surface, which
    // meshes to nothing: it is turned back too.
    if (UVArea(fixed, BRepTools::OuterWire(fixed)) < 0 && (!BRepCheck_Analyzer(fixed).IsValid() || NegativeArea(fixed))) {
        const TopoDS_Face back = Healed(s, outer, inner, tol, true);
        if (!back.IsNull() && UVArea(back, BRepTools::OuterWire(back)) > 0 && BRepCheck_Analyzer(back).IsValid())
            fixed = TopoDS::Face(back.Reversed());
    }
    // The outer wire's parameter box holds every hole's.
    double u0, u1, v0, v1;
    BRepTools::UVBounds(fixed, TopoDS::Wire(outer), u0, u1, v0, v1);
    const double m = 1e-6 * std::max({1.0, u1 - u0, v1 - v0});
    for (const TopoDS_Shape& w : inner) {
        double a0, a1, b0, b1;
        BRepTools::UVBounds(fixed, TopoDS::Wire(w), a0, a1, b0, b1);
        if (a0 < u0 - m || a1 > u1 + m || b0 < v0 - m || b1 > v1 + m) return false;
    }
    *face = fixed;
    return true;
}

uint32_t cadpp_MakeBoundedSurface(const Cells& c) {
    const Object* s = c.Obj(1, kSurface);
    const int64_t n = c.Count(2, kMaxCount, true);
    const auto* h = static_cast<void* const*>(c.Ptr(3));
    const Object* outer = c.Obj(4, kBoundary);
    // No outer boundary: the surface's own (a bounded one only).
    if (!s || n < 0 || (n && !h) || (!outer && c.Int(4) != 0)) return 0;
    std::vector<TopoDS_Shape> inner;
    for (int64_t i = 0; i < n; ++i) {
        const Object* w = cadpp_FindHandle(HandleOf(h[i]), kBoundary);
        if (!w) return 0;
        inner.push_back(w->shape);
    }
    TopoDS_Shape face, own;
    if (!outer) {
        double u0, u1, v0, v1;
        s->surface->Bounds(u0, u1, v0, v1);
        if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) ||
            Precision::IsInfinite(v1))
            return 0;
        BRepBuilderAPI_MakeFace natural(s->surface, Precision::Confusion());
        if (!natural.IsDone()) return 0;
        own = BRepTools::OuterWire(natural.Face());
        if (inner.empty()) face = natural.Face();
    }
    if (face.IsNull() && !cadpp_BuildFace(s->surface, outer ? outer->shape : own, inner, &face)) return 0;
    auto o = std::make_unique<Object>();
    o->kind = kFace;
    o->surface = s->surface;
    o->shape = face;
    return cadpp_NewHandle(o.release());
}

}  // namespace cadpp
