// Parametric spline curves and surfaces. The 3D pass's offer to the 3D geometry conversion
// and the quad strips come with the 3D library; the wire-frame is drawn here.
#include "psplines.h"

#include "build3d.h"
#include "drawctx.h"
#include "igs3d.h"
#include "geomrec.h"

#include <cmath>

namespace {

// Segment i of a curve at s, by Horner's rule from D down to A.
void SegmentAt(const IgesCoef3* c, int32_t i, double s, double p[3]) {
    const IgesCoef3* g = c + 4 * size_t(i);
    p[0] = ((g[3].x * s + g[2].x) * s + g[1].x) * s + g[0].x;
    p[1] = ((g[3].y * s + g[2].y) * s + g[1].y) * s + g[0].y;
    p[2] = ((g[3].z * s + g[2].z) * s + g[1].z) * s + g[0].z;
}

// The span of a value in breakpoints b[0..n]: 0 at the first, else those below it less one,
// held to a patch that exists.
int32_t SpanOf(const double* b, int32_t n, double v) {
    if (v == b[0]) return 0;
    int32_t below = 0;
    for (int32_t k = 0; k <= n; k++)
        if (b[k] + 0.00001 < v) below++;
    int32_t span = below - 1;
    if (span < 0) span = 0;
    if (span > n - 1) span = n - 1;
    return span;
}

void PatchAt(const IgesSplineSurface114& r, int32_t i, int32_t j, double s, double t, double p[3]) {
    const IgesCoef3* c = r.Coefs + 16 * (size_t(r.N + 1) * size_t(i) + size_t(j));
    p[0] = p[1] = p[2] = 0;
    double sa = 1;
    for (int a = 0; a < 4; a++, sa *= s) {
        double tb = 1;
        for (int b = 0; b < 4; b++, tb *= t) {
            const IgesCoef3& k = c[a + 4 * b];
            p[0] += k.x * sa * tb;
            p[1] += k.y * sa * tb;
            p[2] += k.z * sa * tb;
        }
    }
}

// Lines of a surface: at most as many steps as the sampling makes of a real patch grid.
constexpr int32_t kMaxSurfaceLines = 5000;

}  // namespace

int32_t drw_ParametricSplineCurve(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    if (drw3d_Offered(e)) return 1;
    const auto* r = static_cast<const IgesSpline112*>(e->Params);
    if (!r || !r->Breaks || !r->Coefs || r->N < 1) return 1;
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    double p[3];
    for (int32_t i = 0; i < r->N; i++) {
        const IgesCoef3& a = r->Coefs[4 * size_t(i)];
        drw_MarkDepth(a.z);
        drw_MoveTo(i == 0 ? 0 : 2, a.x, a.y, a.z);
        const double h = (r->Breaks[i + 1] - r->Breaks[i]) * 0.015625;
        for (int32_t j = 0; j < 64; j++) {
            SegmentAt(r->Coefs, i, j * h, p);
            drw_MarkDepth(p[2]);
            drw_DrawTo(p[0], p[1], p[2]);
        }
    }
    const IgesCoef3& end = r->Coefs[4 * size_t(r->N)];
    drw_MarkDepth(end.z);
    drw_DrawTo(end.x, end.y, end.z);
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_ParametricSplineSurface(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    if (drw3d_Offered(e)) return 1;
    const auto* r = static_cast<const IgesSplineSurface114*>(e->Params);
    if (!r || !r->UBreaks || !r->VBreaks || !r->Coefs || r->M < 1 || r->N < 1) return 1;
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    const double umin = r->UBreaks[0], umax = r->UBreaks[r->M], vmin = r->VBreaks[0], vmax = r->VBreaks[r->N];
    const double du = (umax - umin) / (5.0 * r->N), dv = (vmax - vmin) / (5.0 * r->M);
    if (!(du > 0) || !(dv > 0) || (umax - umin) / du > kMaxSurfaceLines || (vmax - vmin) / dv > kMaxSurfaceLines) {
        c.Stroke3D = 1;
        return 1;
    }
    int32_t op = 0;
    double p[3];
    auto point = [&](double u, double v, bool first) {
        const int32_t i = SpanOf(r->UBreaks, r->M, u), j = SpanOf(r->VBreaks, r->N, v);
        PatchAt(*r, i, j, u - r->UBreaks[i], v - r->VBreaks[j], p);
        drw_MarkDepth(p[2]);
        if (first) {
            drw_MoveTo(op, p[0], p[1], p[2]);
            op = 2;
        }
        drw_DrawTo(p[0], p[1], p[2]);
    };
    if (c.Pass == 2 && c.Model3D) igs_Colour3D();
    IgsRowStrips strips;
    for (double u = umin; u <= umax + 0.00001; u += du) {
        for (double v = vmin; v <= vmax + 0.00001; v += dv) {
            point(u, v, v == vmin);
            strips.Add(p[0], p[1], p[2]);
        }
        strips.EndRow();
    }
    for (double v = vmin; v <= vmax + 0.00001; v += dv)
        for (double u = umin; u <= umax + 0.00001; u += du) point(u, v, u == umin);
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_EvalParametricSpline(const IgesEntity* e, double t, double point[3]) {
    const auto* r = static_cast<const IgesSpline112*>(e->Params);
    if (!r || !r->Breaks || !r->Coefs || r->N < 1) return -1;
    const double tau = r->Breaks[0] + (r->Breaks[r->N] - r->Breaks[0]) * t;
    int32_t i = 0;
    for (int32_t k = 0; k < r->N; k++)
        if (!(r->Breaks[k] > tau)) i = k;
    SegmentAt(r->Coefs, i, tau - r->Breaks[i], point);
    return 0;
}
