// Surfaces: planes, revolutions, extrusions, B-splines, parameter trims, offsets, and the IGES
// parametric spline surface (exact bicubic patches) and ruled surface.
#include <algorithm>
#include <cmath>
#include <memory>

#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomFill.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Ax3.hxx>

#include "cadpp.h"

namespace cadpp {

namespace {


// Builds OpenCASCADE surfaces from a run of cells or from IGES 114 and 118 arguments, and
// registers each one as an object behind a 32-bit handle. The builders check their input first and
// return 0 for a refusal, so no handle exists for a surface that was not built. Next to the
// surface, an object keeps a ParamMap that says how the caller's parameters turn into the
// surface's own. Trims read that map from their basis and pass it on, adjusted, to their result.
// The new object's ownership goes to the handle table.
uint32_t KeepSurface(Handle(Geom_Surface) s, const ParamMap& map) {
    auto o = std::make_unique<Object>();
    o->kind = kSurface;
    o->surface = std::move(s);
    o->map = map;
    return cadpp_NewHandle(o.release());
}
// The number is the pointer's own value, so it is converted and must not be dereferenced.
int64_t IntOf(const void* v) { return int64_t(reinterpret_cast<intptr_t>(v)); }

}  // namespace

uint32_t cadpp_MakePlane(const Cells& c) {
    const Object* pl = c.Obj(1, kAxis2);
    return pl ? KeepSurface(new Geom_Plane(gp_Ax3(pl->axis2)), {}) : 0;
}

uint32_t cadpp_MakeRevolution(const Cells& c) {
    const Object* ax = c.Obj(1, kAxis1);
    const Object* g = c.Obj(2, kCurve);
    if (!ax || !g) return 0;
    ParamMap map;
    // Trims give angles in degrees while the surface's u runs in radians: 90 becomes π/2. The flag
    // stays set until a trim in u fixes the start angle.
    map.uScale = kDegree;
    map.angleFromStart = true;
    return KeepSurface(new Geom_SurfaceOfRevolution(g->curve, ax->axis1), map);
}

uint32_t cadpp_MakeExtrusion(const Cells& c) {
    const Object* d = c.Obj(1, kDirection);
    const Object* g = c.Obj(2, kCurve);
    if (!d || !g) return 0;
    ParamMap map;
    // The surface sweeps along a unit direction, so its v is a distance. Scaling by the record's
    // length makes a given 1 mean the whole vector: for (0, 0, 5), v = 1 maps to 5.
    map.vScale = d->length;
    return KeepSurface(new Geom_SurfaceOfLinearExtrusion(g->curve, d->direction), map);
}

uint32_t cadpp_MakeBSplineSurface(const Cells& c) {
    // 25 is the highest degree OpenCASCADE's B-splines accept.
    const int64_t du = c.Count(1, 25), dv = c.Count(2, 25);
    const int64_t nu = c.Count(3, kMaxCount), nv = c.Count(4, kMaxCount);
    // Each row is a handle to a point array, not an address of coordinates; the weight rows are
    // plain doubles and may be absent altogether.
    const auto* rows = static_cast<void* const*>(c.Ptr(5));
    const auto* wrows = static_cast<const double* const*>(c.Ptr(6));
    // A direction of degree d needs at least d + 1 poles. The product is capped as well, since two
    // acceptable counts could still ask for a huge grid below.
    if (du < 1 || dv < 1 || nu < du + 1 || nv < dv + 1 || !rows || nu * nv > kMaxCount) return 0;
    std::vector<double> ku, kv;
    std::vector<int32_t> mu, mv;
    // Knots may arrive repeated, but the constructor wants distinct rising values with
    // multiplicities: 0, 0, 0, 1, 1, 1 becomes 0, 1 with 3, 3. The ceiling leaves room for poles +
    // degree + 1 knots, at most 26 more than the poles.
    if (!MergeKnots(c.Count(9, kMaxCount + 26), static_cast<const int32_t*>(c.Ptr(11)),
                    static_cast<const double*>(c.Ptr(13)), du, nu, &ku, &mu) ||
        !MergeKnots(c.Count(10, kMaxCount + 26), static_cast<const int32_t*>(c.Ptr(12)),
                    static_cast<const double*>(c.Ptr(14)), dv, nv, &kv, &mv))
        return 0;
    TColgp_Array2OfPnt poles(1, int(nu), 1, int(nv));
    TColStd_Array2OfReal w(1, int(nu), 1, int(nv));
    bool rational = false;
    for (int i = 0; i < int(nu); ++i) {
        const Object* row = cadpp_FindHandle(HandleOf(rows[i]), kPoints);
        // A row of another length would leave poles unset or be read past its end.
        if (!row || int64_t(row->points.size()) != nv) return 0;
        const double* wr = wrows ? wrows[i] : nullptr;
        if (wrows && !wr) return 0;
        for (int j = 0; j < int(nv); ++j) {
            if (!FinitePoint(row->points[size_t(j)])) return 0;
            poles(i + 1, j + 1) = row->points[size_t(j)];
            const double wv = wr ? wr[j] : 1.0;
            // Written as a negated comparison beside the finite check, so zero, negative and NaN
            // weights are all refused.
            if (!Finite(wv) || !(wv > 0)) return 0;
            w(i + 1, j + 1) = wv;
            // Compares with the first weight, which the line above has stored by then. Equal
            // weights cancel out, so a grid of all 2s is built as a plain polynomial surface.
            rational = rational || wv != w(1, 1);
        }
    }
    TColStd_Array1OfReal KU(1, int(ku.size())), KV(1, int(kv.size()));
    TColStd_Array1OfInteger MU(1, int(ku.size())), MV(1, int(kv.size()));
    for (int i = 1; i <= int(ku.size()); ++i) KU(i) = ku[size_t(i - 1)], MU(i) = mu[size_t(i - 1)];
    for (int i = 1; i <= int(kv.size()); ++i) KV(i) = kv[size_t(i - 1)], MV(i) = mv[size_t(i - 1)];
    Handle(Geom_Surface) s = rational ? new Geom_BSplineSurface(poles, w, KU, KV, MU, MV, int(du), int(dv))
                                      : new Geom_BSplineSurface(poles, KU, KV, MU, MV, int(du), int(dv));
    return KeepSurface(s, {});
}

uint32_t cadpp_MakeTrimmedSurface(const Cells& c) {
    const Object* b = c.Obj(1, kSurface);
    if (!b) return 0;
    auto p = [&](int i) { return static_cast<const double*>(c.Ptr(i)); };
    double bound[4];
    // Starts from the basis's own range, so that a bound left null keeps its value there.
    b->surface->Bounds(bound[0], bound[1], bound[2], bound[3]);
    bool given[2] = {false, false};
    for (int i = 0; i < 4; ++i) {
        const double* v = p(2 + i);
        if (!v) continue;
        if (!Finite(*v)) return 0;
        given[i / 2] = true;
        // Cells 2 to 5 hold u start, u end, v start and v end, so i / 2 is the direction. On a
        // revolution already trimmed from 90 degrees, the offset is π/2 and a given 45 lands at
        // 135 degrees.
        bound[i] = i < 2 ? b->map.uOffset + b->map.uScale * *v : b->map.vOffset + b->map.vScale * *v;
    }
    // Checked only for directions with a given bound. One bound on an unbounded plane leaves the
    // other infinite and is refused, as are equal or reversed bounds.
    for (int d = 0; d < 2; ++d)
        if (given[d] && (Precision::IsInfinite(bound[2 * d]) || Precision::IsInfinite(bound[2 * d + 1]) ||
                         !(bound[2 * d + 1] > bound[2 * d])))
            return 0;
    // A trim past a whole turn of a closed direction (a revolution through 360 degrees, the
    // angles' rounding carrying it a hair past) is held to the turn: the surface's own trimming
    // takes such a range modulo the period, which past a nanoradian leaves a sliver, and the face
    // bounded on it then meshes over itself.
    for (int d = 0; d < 2; ++d) {
        const bool closed = d == 0 ? b->surface->IsUPeriodic() : b->surface->IsVPeriodic();
        const double period = !closed ? 0 : d == 0 ? b->surface->UPeriod() : b->surface->VPeriod();
        // Moves only the end, so the start angle that the map takes over below stays as given.
        if (given[d] && closed && bound[2 * d + 1] - bound[2 * d] > period) bound[2 * d + 1] = bound[2 * d] + period;
    }
    Handle(Geom_Surface) s;
    // With one direction given, the flag picks it (true for u, false for v) and the other keeps
    // the basis's range. With none given, the new object shares the basis surface.
    if (given[0] && given[1]) s = new Geom_RectangularTrimmedSurface(b->surface, bound[0], bound[1], bound[2], bound[3]);
    else if (given[0]) s = new Geom_RectangularTrimmedSurface(b->surface, bound[0], bound[1], true);
    else if (given[1]) s = new Geom_RectangularTrimmedSurface(b->surface, bound[2], bound[3], false);
    else s = b->surface;
    // Curves in a revolution's parameter space start their angle at the trim's start angle.
    ParamMap map = b->map;
    // Clearing the flag keeps this offset through later trims, whose angles are then counted from
    // this start.
    if (map.angleFromStart && given[0]) map.uOffset = bound[0], map.angleFromStart = false;
    return KeepSurface(s, map);
}

uint32_t cadpp_MakeOffsetSurface(const Cells& c) {
    const Object* b = c.Obj(1, kSurface);
    const double d = c.Halves(2, 3);
    if (!b || !Finite(d)) return 0;
    // An offset surface has the same parameters as its basis, so the map carries over unchanged.
    return KeepSurface(new Geom_OffsetSurface(b->surface, d), b->map);
}

// m × n bicubic patches: patch (i, j) at i·(n + 1) + j, 48 values: the 16 of x, of y, of z, the
// coefficient of s^p·t^q at 4q + p.
uint32_t cadpp_FromIges114(const void* mv, const void* nv, const void* ubreaks, const void* vbreaks,
                           const void* patches) {
    const int64_t m = IntOf(mv), n = IntOf(nv);
    const auto* tu = static_cast<const double*>(ubreaks);
    const auto* tv = static_cast<const double*>(vbreaks);
    const auto* k = static_cast<const double*>(patches);
    // The separate limits of 4096 come first and keep the pole product far from overflow; the
    // product is then capped before anything is allocated.
    if (m < 1 || n < 1 || m > 4096 || n > 4096 || (3 * m + 1) * (3 * n + 1) > kMaxCount || !Breakpoints(tu, m) ||
        !Breakpoints(tv, n) || !k)
        return 0;
    const int nu = int(3 * m + 1), nvp = int(3 * n + 1);
    TColgp_Array2OfPnt poles(1, nu, 1, nvp);
    std::vector<char> set(size_t(nu) * size_t(nvp), 0);
    double size = 0;
    // A first pass over all coefficients refuses non-finite ones and finds the largest magnitude,
    // which the joining tolerance needs before any patch is placed. The stride is n + 1 because
    // each row stores one extra set, which is skipped: with n = 1, patch (1, 0) starts at value
    // 96.
    for (int64_t i = 0; i < m; ++i)
        for (int64_t j = 0; j < n; ++j)
            for (int a = 0; a < 48; ++a) {
                const double v = k[48 * (i * (n + 1) + j) + a];
                if (!Finite(v)) return 0;
                size = std::max(size, std::fabs(v));
            }
    // Relative to the coefficients, with a floor: magnitudes up to 1 give 1e-9, and 1000 gives
    // 1e-6.
    const double tol = 1e-9 * std::max(1.0, size);
    for (int64_t i = 0; i < m; ++i)
        for (int64_t j = 0; j < n; ++j) {
            const double* patch = k + 48 * (i * (n + 1) + j);
            const double hs = tu[i + 1] - tu[i], ht = tv[j + 1] - tv[j];
            double b[3][4][4];   // axis, s index, t index
            for (int axis = 0; axis < 3; ++axis) {
                double sb[4][4];   // t power, s index
                // Converts in two passes. Here the cubic in s belonging to each power of t becomes
                // four Bézier values over the patch's width; the loop below then treats those
                // values, for one s index, as a cubic in t.
                for (int q = 0; q < 4; ++q) CubicToBezier(patch + 16 * axis + 4 * q, hs, sb[q]);
                for (int p = 0; p < 4; ++p) {
                    const double col[4] = {sb[0][p], sb[1][p], sb[2][p], sb[3][p]};
                    CubicToBezier(col, ht, b[axis][p]);
                }
            }
            for (int p = 0; p < 4; ++p)
                for (int q = 0; q < 4; ++q) {
                    // Neighbours share their border poles: p = 3 of patch i and p = 0 of patch i +
                    // 1 both give row 3i + 3.
                    const int r = int(3 * i + p), s = int(3 * j + q);
                    const gp_Pnt pt(b[0][p][q], b[1][p][q], b[2][p][q]);
                    char& was = set[size_t(r) * size_t(nvp) + size_t(s)];
                    // Patches must meet along their shared edges.
                    if (was && poles(r + 1, s + 1).Distance(pt) > tol) return 0;
                    was = 1;
                    poles(r + 1, s + 1) = pt;
                }
        }
    TColStd_Array1OfReal KU(1, int(m + 1)), KV(1, int(n + 1));
    TColStd_Array1OfInteger MU(1, int(m + 1)), MV(1, int(n + 1));
    for (int i = 1; i <= int(m + 1); ++i) KU(i) = tu[i - 1], MU(i) = 3;
    for (int i = 1; i <= int(n + 1); ++i) KV(i) = tv[i - 1], MV(i) = 3;
    // Inner knots of multiplicity 3 at degree 3 let patches meet in position only, so each keeps
    // its own polynomial. The ends need 4 to reach the border poles. For m = 2 that is 4 + 3 + 4 =
    // 11 = 7 poles + 3 + 1.
    MU(1) = MU(int(m + 1)) = MV(1) = MV(int(n + 1)) = 4;
    return KeepSurface(new Geom_BSplineSurface(poles, KU, KV, MU, MV, 3, 3), {});
}

namespace {

// A rail reparametrised by its arc length on [0, 1]: lines and circles already are, others are
// interpolated through points at equal arc lengths.
Handle(Geom_Curve) ByArcLength(const Handle(Geom_Curve)& c) {
    GeomAdaptor_Curve a(c);
    if (a.GetType() == GeomAbs_Line || a.GetType() == GeomAbs_Circle) return c;
    const double total = GCPnts_AbscissaPoint::Length(a);
    // Refuses a rail without length, which has no fractions to sample; a NaN length fails the test
    // too.
    if (!(total > 0)) return nullptr;
    constexpr int kSamples = 65;
    Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, kSamples);
    Handle(TColStd_HArray1OfReal) par = new TColStd_HArray1OfReal(1, kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double s = total * i / (kSamples - 1);
        double u = a.FirstParameter();
        // Both ends use the curve's own limits instead of a solved parameter, so the rail's end
        // points are kept.
        if (i == kSamples - 1) u = a.LastParameter();
        else if (i > 0) {
            GCPnts_AbscissaPoint at(a, s, a.FirstParameter());
            if (!at.IsDone()) return nullptr;
            u = at.Parameter();
        }
        pts->SetValue(i + 1, a.Value(u));
        // 65 points make 64 equal steps, so the middle sample, i = 32, gets parameter 0.5 at half
        // the length.
        par->SetValue(i + 1, double(i) / (kSamples - 1));
    }
    GeomAPI_Interpolate fit(pts, par, false, 1e-9);
    fit.Perform();
    return fit.IsDone() ? Handle(Geom_Curve)(fit.Curve()) : nullptr;
}

}  // namespace

uint32_t cadpp_FromIges118(const void* rail1, const void* rail2, const void* form, const void* dirflg) {
    const Object* a = cadpp_FindHandle(HandleOf(rail1), kCurve);
    const Object* b = cadpp_FindHandle(HandleOf(rail2), kCurve);
    const int64_t f = IntOf(form), d = IntOf(dirflg);
    if (!a || !b || (f != 0 && f != 1) || (d != 0 && d != 1)) return 0;
    Handle(Geom_Curve) c1 = a->curve, c2 = b->curve;
    // Works on a reversed copy, because the stored rail belongs to its handle and may be used
    // again.
    if (d == 1) c2 = c2->Reversed();
    // Form 0 joins equal fractions of arc length, so both rails are resampled; form 1 joins equal
    // parameters and takes them as they are.
    if (f == 0) {
        c1 = ByArcLength(c1);
        c2 = ByArcLength(c2);
        if (c1.IsNull() || c2.IsNull()) return 0;
    }
    Handle(Geom_Surface) s = GeomFill::Surface(c1, c2);
    return s.IsNull() ? 0 : KeepSurface(s, {});
}

}  // namespace cadpp
