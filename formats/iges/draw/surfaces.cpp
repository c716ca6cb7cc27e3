// Surface and solid converters. The 3D construction of trimmed and bounded surfaces, shells
// and solids comes with the 3D library and the conversion library; in 2D they only make the
// drawing three-dimensional.
#include "surfaces.h"

#include "breprec.h"
#include "bspline.h"
#include "build3d.h"
#include "drawctx.h"
#include "igs3d.h"
#include "drawlib.h"
#include "geomrec.h"

#include <vector>

namespace {

// 64 intervals have 65 end points.
constexpr int32_t kMaxSamples = 65;

// The parameter values of one direction: the range cut into a power of two of intervals,
// each at most 0.05 long unless that needs more than 64.
std::vector<double> Samples(double lo, double hi) {
    std::vector<double> v;
    const double range = hi - lo;
    // Halving from the full range keeps the count of intervals a power of two. A range of 1 stops
    // at 0.03125, giving 32 intervals; a range of 10 would reach 0.0390625, or 256 intervals, and
    // so falls back to 10 / 64 = 0.15625.
    double s = range / 2;
    while (s > 0.05) s /= 2;
    if (range / s > 64) s = range * 0.015625;
    // The size limit also ends the loop when s is too small to move u forward.
    for (double u = lo; u <= hi && int32_t(v.size()) < kMaxSamples; u += s) v.push_back(u);
    return v;
}

// One row of basis values per sample, for control points 0..K of degree M.
std::vector<double> BasisRows(const std::vector<double>& samples, const std::vector<double>& knots, int32_t K, int32_t M) {
    // Flat storage: the row of sample r starts at r * (K + 1), the stride the caller uses to index
    // it.
    std::vector<double> rows(samples.size() * size_t(K + 1));
    for (size_t r = 0; r < samples.size(); r++) {
        const double u = samples[r];
        // The order handed to bsp_Basis is M + 1 unless one of the first M + 1 knots already lies
        // above u; then it is the index of that knot. Degree 3 with knots starting 0, 0, 0, 0
        // gives 4 for any u from 0 up.
        int32_t k = M + 1;
        for (int32_t i = 0; i <= M; i++)
            if (knots[size_t(i)] > u) {
                k = i;
                break;
            }
        for (int32_t j = 0; j <= K; j++) rows[r * size_t(K + 1) + size_t(j)] = bsp_Basis(j, k, u, knots.data());
    }
    return rows;
}

}  // namespace

// Weighted sum of the control points divided by the sum of the weights used. Nu must hold K1 + 1
// values and Nv K2 + 1, each the basis row of one sample.
void drw_RationalSurfacePoint(int32_t K1, int32_t K2, const double* points, const double* weights, const double* Nu,
                              const double* Nv, double out[3]) {
    double d = 0, p[3] = {0, 0, 0};
    // Only the few basis values of a span are not zero: the sum skips the others.
    for (int32_t i = 0; i <= K1; i++) {
        if (Nu[i] == 0) continue;
        for (int32_t j = 0; j <= K2; j++) {
            if (Nv[j] == 0) continue;
            // The first direction runs fastest: with K1 = 3, i = 2 and j = 1 the point is number
            // 6, its coordinates at 18 to 20.
            const size_t at = size_t(j) * size_t(K1 + 1) + size_t(i);
            const double f = Nu[i] * Nv[j] * weights[at];
            d += f;
            for (int k = 0; k < 3; k++) p[k] += f * points[3 * at + size_t(k)];
        }
    }
    // Keeps the division finite when the weights sum to zero; if no term contributed at all, the
    // result is the origin.
    if (d == 0) d = 1;
    for (int k = 0; k < 3; k++) out[k] = p[k] / d;
}

int32_t drw_NotDrawn(IgesEntity*) { return 1; }

// Draws the surface as two families of iso-lines and, in pass 2 of a 3D model, also hands over the
// exact surface. Stroke3D is lowered while the lines are drawn, unless a closed boundary is
// wanted, and is back at 1 on each return.
int32_t drw_RationalBSplineSurface(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    c.Flat = 0;
    const auto* r = static_cast<const IgesBSplineSurface128*>(e->Params);
    // A degree above the last control point index has too few points to support it, and negative
    // values would spoil the sizes computed below.
    if (!r || !r->Knots1 || !r->Knots2 || !r->Weights || !r->Points || r->K1 < 0 || r->K2 < 0 || r->M1 < 0 ||
        r->M2 < 0 || r->M1 > r->K1 || r->M2 > r->K2) {
        c.Stroke3D = 1;
        return 1;
    }
    const double u0 = r->URange.x, u1 = r->URange.y, v0 = r->VRange.x, v1 = r->VRange.y;
    std::vector<double> k1(r->Knots1, r->Knots1 + (size_t(r->K1) + r->M1 + 2));
    std::vector<double> k2(r->Knots2, r->Knots2 + (size_t(r->K2) + r->M2 + 2));
    // Knots equal to the upper limit move up slightly so that the last sample falls inside the
    // final span, not on its end: 0, 0, 1, 1 becomes 0, 0, 1.00001, 1.00001 for u1 = 1. Only the
    // copies change; igs_BSplineSurfaceOut still gets the record's own knots.
    for (double& k : k1)
        if (k == u1) k += 0.00001;
    for (double& k : k2)
        if (k == v1) k += 0.00001;
    const size_t n = (size_t(r->K1) + 1) * (size_t(r->K2) + 1);
    std::vector<double> points(n * 3);
    for (size_t i = 0; i < n; i++) {
        points[3 * i] = r->Points[i].x;
        points[3 * i + 1] = r->Points[i].y;
        points[3 * i + 2] = r->Points[i].z;
    }
    // The 3D pass takes the exact surface: iso-lines that reach neither a 3D stroke nor a
    // recorded boundary would go nowhere.
    const bool unseen = c.Pass == 2 && c.Model3D && c.Medium && !c.Stroke3D && !c.RecordSegments;
    // Samples needs a range above zero, so an empty or reversed one draws no lines.
    if (u1 > u0 && v1 > v0 && !unseen) {
        const std::vector<double> us = Samples(u0, u1), vs = Samples(v0, v1);
        const std::vector<double> nu = BasisRows(us, k1, r->K1, r->M1), nv = BasisRows(vs, k2, r->K2, r->M2);
        const size_t w1 = size_t(r->K1) + 1, w2 = size_t(r->K2) + 1;
        // 0 marks the first move of the whole surface and 2 each later one; the second family
        // carries on with the same variable.
        int32_t op = 0;
        auto at = [&](size_t iu, size_t iv, double p[3]) {
            // The weights count only when this flag is 0; otherwise the plain sum is used and they
            // are ignored.
            if (r->Flags[2] == 0)
                drw_RationalSurfacePoint(r->K1, r->K2, points.data(), r->Weights, &nu[iu * w1], &nv[iv * w2], p);
            else
                bsp_SurfacePoint(r->K1, r->K2, points.data(), p, &nu[iu * w1], &nv[iv * w2]);
        };
        double p[3];
        for (size_t iu = 0; iu < us.size(); iu++) {
            for (size_t iv = 0; iv < vs.size(); iv++) {
                at(iu, iv, p);
                if (iv == 0) drw_MoveTo(op, p[0], p[1], p[2]), op = 2;
                drw_DrawTo(p[0], p[1], p[2]);
            }
            // A surface flagged as closed in this direction gets its line joined back to the first
            // sample.
            if (r->Flags[1] == 1) at(iu, 0, p), drw_DrawTo(p[0], p[1], p[2]);
        }
        for (size_t iv = 0; iv < vs.size(); iv++) {
            for (size_t iu = 0; iu < us.size(); iu++) {
                at(iu, iv, p);
                if (iu == 0) drw_MoveTo(op, p[0], p[1], p[2]), op = 2;
                drw_DrawTo(p[0], p[1], p[2]);
            }
            if (r->Flags[0] == 1) at(0, iv, p), drw_DrawTo(p[0], p[1], p[2]);
        }
    }
    // Outside the range test above, so the exact surface goes out even when no iso-lines were
    // drawn.
    if (c.Pass == 2 && c.Model3D) igs_BSplineSurfaceOut(e, r);
    c.Stroke3D = 1;
    return 1;
}

// Draws the surface first and then the model curve; a reference of 0 means there is none and is
// skipped.
int32_t drw_CurveOnSurface(IgesEntity* e) {
    const auto* r = static_cast<const IgesCurveOnSurface142*>(e->Params);
    if (r) {
        for (int32_t n : {r->Surface, r->ModelCurve}) {
            if (n == 0) continue;
            IgesEntity m{};
            drw_ReadEntity(n, &m);
            drw_DrawEntity(&m);
        }
    }
    igs_Context().Stroke3D = 1;
    return 1;
}

namespace {

// Medium is part of the test because BuiltAndConverted calls through it without another check.
bool Building3D() {
    const IgsContext& c = igs_Context();
    return c.Pass == 2 && c.Model3D && c.Medium;
}

// An offset curve or surface built and converted whole.
int32_t BuiltAndConverted(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    // drw3d_Build may return null, in which case nothing is converted.
    if (Building3D())
        if (void* o = drw3d_Build(e)) c.Medium->cadConvert(c.Medium, o);
    c.Stroke3D = 1;
    return 1;
}

}  // namespace

int32_t drw_OffsetCurve(IgesEntity* e) { return BuiltAndConverted(e); }
int32_t drw_OffsetSurface(IgesEntity* e) { return BuiltAndConverted(e); }
int32_t drw_BoundedSurface(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    if (Building3D()) drw3d_BoundedSurface(e);
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_TrimmedSurface(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    // Set ahead of the Building3D test, so it takes effect in each pass.
    drw3d_SetSurfaceType(140);
    if (Building3D() && e->Params) {
        // Lowered only for the construction call, as for the B-spline surface, and raised again
        // below.
        c.Stroke3D = c.ClosedBoundary ? 1 : 0;
        drw3d_TrimmedSurface(*static_cast<const IgesTrimmed144*>(e->Params));
    }
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_Shell(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    if (Building3D() && e->Params) drw3d_Shell(*static_cast<const IgesShell514*>(e->Params));
    c.Stroke3D = 1;
    return 1;
}

// Builds a solid through its shell alone, and only when the reference really leads to a type 514
// entity.
int32_t drw_ManifoldSolid(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    if (Building3D() && e->Params) {
        IgesEntity shell{};
        drw_ReadEntity(static_cast<const IgesBrep186*>(e->Params)->Shell, &shell);
        if (shell.Type == 514) drw_Shell(&shell);
        // drw_Shell does not release what it is given, so the shell is released here whether or
        // not it was built.
        drw_ReleaseEntity(&shell);
    }
    c.Stroke3D = 1;
    return 1;
}
