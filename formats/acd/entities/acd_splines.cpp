// Splines: NURBS sampling, the interpolating cubic through fit points, and the SPLINE
// converter that draws the samples as one polyline per view.
#include "acd_splines.h"
#include "acd_simple.h"
#include "driver/acd_converters.h"

#include <math.h>
#include <string.h>

namespace {

enum { kMaxContexts = 64 };

} // namespace

extern "C" {

// Cox-de Boor, evaluated bottom-up: each N(j, k) once, the same arithmetic as the recursion.
double acd_BSplineBasis(int32_t order, int32_t i, double t, const double* knots) {
    // The order is the degree plus one. The function reads knots[i] to knots[i + order], and the
    // caller has to make sure that they exist.
    if (order < 1 || order > ACD_SPLINE_MAX_DEGREE + 1) return 0;
    double n[ACD_SPLINE_MAX_DEGREE + 1];
    // Both ends of a span count as inside, so the last knot still gives a value. At a shared knot
    // two spans answer: order 2 with knots 0, 1, 2 at t = 1 gives 2 instead of 1. The sampler
    // divides by the summed weights, which cancels the doubling.
    for (int32_t j = 0; j < order; ++j) n[j] = knots[i + j] <= t && t <= knots[i + j + 1] ? 1.0 : 0.0;
    for (int32_t k = 2; k <= order; ++k)
        for (int32_t j = 0; j + k <= order; ++j) {
            const int32_t a = i + j;
            const double d1 = knots[a + k - 1] - knots[a];
            const double d2 = knots[a + k] - knots[a + 1];
            // Repeated knots make the denominator 0; the term then counts as 0 by convention,
            // which avoids dividing by zero.
            const double first = d1 == 0 ? 0 : (t - knots[a]) / d1 * n[j];
            const double second = d2 == 0 ? 0 : (knots[a + k] - t) / d2 * n[j + 1];
            // Overwriting in place works because j ascends: n[j + 1] still holds the value of the
            // previous order when n[j] is written.
            n[j] = first + second;
        }
    return n[0];
}

// On entry *points is the room in out, on return the number of samples written. Unusable input
// gives 0 with no points; an error is returned when even the coarser sampling does not fit.
int32_t acd_SampleNurbsCurve(int32_t p, int32_t n, const double (*control)[3], const double* weights,
                             const double* knots, double (*out)[3], int32_t* points) {
    const int32_t capacity = *points;
    *points = 0;
    // No span, too few knots or a degree past the limit: nothing to draw.
    if (p < 1 || p > ACD_SPLINE_MAX_DEGREE || n <= p || !control || !weights || !knots) return 0;
    // Ten control points of degree 3 have 7 spans. At 31 samples each they need 217 places; if
    // those are lacking, 21 each need 147. The 64-bit type keeps the products from overflowing.
    const int64_t spans = n - p;
    int32_t s;
    if (spans * 31 <= capacity) s = 30;
    else if (spans * 21 <= capacity) s = 20;
    else return ACD_ERR_NO_MEMORY;
    int32_t m = 0;
    for (int32_t i = p; i < n; ++i)
        for (int32_t j = 0; j <= s; ++j) {
            // Written as a weighted mean so that j = 0 and j = s land exactly on the span's knots.
            // Neighbouring spans therefore both sample the knot they share.
            const double u = double(s - j) / s * knots[i] + double(j) / s * knots[i + 1];
            double w = 0, x = 0, y = 0, z = 0;
            // Only the p + 1 control points from i - p to i have influence on span i.
            for (int32_t k = i; k >= i - p; --k) {
                const double b = acd_BSplineBasis(p + 1, k, u, knots) * weights[k];
                w += b;
                x += b * control[k][0], y += b * control[k][1], z += b * control[k][2];
            }
            if (w == 0 || !isfinite(w)) continue;   // the weights cancel here: no point
            out[m][0] = x / w, out[m][1] = y / w, out[m][2] = z / w;
            ++m;
        }
    *points = m;
    return 0;
}

// Solves a tridiagonal system per coordinate for the second derivatives at the fit points, then
// samples 31 points on each interval. *points is the capacity on entry and the count on return, as
// in acd_SampleNurbsCurve.
int32_t acd_FitCubicSpline(int32_t count, const double (*fit)[3], int32_t* points, double (*out)[3],
                           const double* startTangent, const double* endTangent) {
    const int32_t capacity = *points;
    *points = 0;
    if (count < 2 || !fit) return 0;
    // Checked with the full count, before repeated points are dropped, so the samples written
    // later cannot exceed it.
    if (int64_t(count - 1) * 31 > capacity) return ACD_ERR_NO_MEMORY;
    // Seventeen arrays: parameters, lengths, three slopes, and per coordinate the system.
    double* a[17] = {};
    for (int32_t k = 0; k < 17; ++k)
        if (!(a[k] = static_cast<double*>(acd_Alloc(size_t(count), sizeof(double))))) {
            for (int32_t j = 0; j < k; ++j) acd_Free(a[j]);
            return ACD_ERR_NO_MEMORY;
        }
    double* t = a[0];
    double* h = a[1];
    // Repeated points would give intervals of length 0: each is kept once.
    double (*pts)[3] = static_cast<double(*)[3]>(acd_Alloc(size_t(count), sizeof(double[3])));
    if (!pts) {
        for (double* x : a) acd_Free(x);
        return ACD_ERR_NO_MEMORY;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Compares with the last point kept, so a closed curve whose end equals its start keeps
        // both. Without this step h[i] would be 0 and the slopes would divide by it.
        if (n > 0 && fit[i][0] == pts[n - 1][0] && fit[i][1] == pts[n - 1][1] && fit[i][2] == pts[n - 1][2]) continue;
        memcpy(pts[n++], fit[i], sizeof pts[0]);
    }
    const double zero[3] = {0, 0, 0};
    const double* st = startTangent ? startTangent : zero;
    const double* et = endTangent ? endTangent : zero;
    // A missing or zero tangent selects a natural end, where the second derivative is 0; otherwise
    // the curve leaves or arrives with the given slope.
    const bool naturalStart = st[0] == 0 && st[1] == 0 && st[2] == 0;
    const bool naturalEnd = et[0] == 0 && et[1] == 0 && et[2] == 0;
    // With fewer than two distinct points *points stays 0 and the result is still success.
    if (n >= 2) {
        // The parameter is the accumulated chord length: (0,0,0), (3,4,0), (3,10,0) give 0, 5, 11.
        t[0] = 0;
        for (int32_t i = 1; i < n; ++i)
            t[i] = t[i - 1] + sqrt((pts[i][0] - pts[i - 1][0]) * (pts[i][0] - pts[i - 1][0]) +
                                   (pts[i][1] - pts[i - 1][1]) * (pts[i][1] - pts[i - 1][1]) +
                                   (pts[i][2] - pts[i - 1][2]) * (pts[i][2] - pts[i - 1][2]));
        for (int32_t i = 0; i + 1 < n; ++i) h[i] = t[i + 1] - t[i];
        double* M[3];
        for (int32_t c = 0; c < 3; ++c) {
            // Slopes use a[2] to a[4]; each coordinate then has four arrays from a[5 + 4c] on, the
            // last one being a[16].
            double* d = a[2 + c];
            double* diag = a[5 + 4 * c];
            double* up = a[6 + 4 * c];
            double* low = a[7 + 4 * c];
            double* rhs = a[8 + 4 * c];
            for (int32_t i = 0; i + 1 < n; ++i) d[i] = (pts[i + 1][c] - pts[i][c]) / h[i];
            // Row i: low[i] M[i-1] + diag[i] M[i] + up[i] M[i+1] = rhs[i].
            if (naturalStart) diag[0] = 1, up[0] = 0, rhs[0] = 0;
            else diag[0] = 2 * h[0], up[0] = h[0], rhs[0] = 6 * (d[0] - st[c]);
            low[0] = 0;
            for (int32_t i = 1; i + 1 < n; ++i) {
                low[i] = h[i - 1];
                diag[i] = 2 * (h[i - 1] + h[i]);
                up[i] = h[i];
                rhs[i] = 6 * (d[i] - d[i - 1]);
            }
            if (naturalEnd) low[n - 1] = 0, diag[n - 1] = 1, rhs[n - 1] = 0;
            else low[n - 1] = h[n - 2], diag[n - 1] = 2 * h[n - 2], rhs[n - 1] = 6 * (et[c] - d[n - 2]);
            up[n - 1] = 0;
            // Forward elimination without pivoting, which the dominant diagonal of these rows
            // allows. The back substitution below needs the reduced rows.
            for (int32_t i = 0; i + 1 < n; ++i) {
                const double f = low[i + 1] / diag[i];
                diag[i + 1] -= f * up[i];
                rhs[i + 1] -= f * rhs[i];
            }
            // The solution replaces the right-hand side.
            rhs[n - 1] /= diag[n - 1];
            for (int32_t i = n - 2; i >= 0; --i) rhs[i] = (rhs[i] - up[i] * rhs[i + 1]) / diag[i];
            // Points into the work arrays, so these must not be freed before the sampling is done.
            M[c] = rhs;
        }
        int32_t m = 0;
        for (int32_t i = 0; i + 1 < n; ++i)
            for (int32_t j = 0; j <= 30; ++j) {
                const double u = (30 - j) * 0.03333333333333333 * t[i] + j * 0.03333333333333333 * t[i + 1];
                const double aa = u - t[i], bb = u - t[i + 1];
                for (int32_t c = 0; c < 3; ++c) {
                    const double D = pts[i][c] / h[i] - M[c][i] * h[i] * 0.16666666666666666;
                    const double C = pts[i + 1][c] / h[i] - M[c][i + 1] * h[i] * 0.16666666666666666;
                    // At u = t[i], aa is 0 and bb is -h[i]; the second-derivative parts cancel and
                    // pts[i] remains, so the curve passes through each fit point.
                    out[m][c] = aa * C - bb * D + (aa * aa * aa * M[c][i + 1] - bb * bb * bb * M[c][i]) / (h[i] * 6);
                }
                ++m;
            }
        *points = m;
    }
    acd_Free(pts);
    for (double* x : a) acd_Free(x);
    return 0;
}

// Samples the curve once into the shared work buffer and converts those samples for each view.
// Control points with knots take precedence; fit points are used when either is missing.
int32_t acd_ConvertSpline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    const auto* b = static_cast<const AcdSplineBody*>(body);
    AcdDriverState& s = acd::State();
    if (!b || !s.workBuffer) return 0;
    if (pair) pair[0] = h->colour;
    auto* buffer = reinterpret_cast<double(*)[3]>(s.workBuffer);
    // The work buffer has to hold this many points; the samplers take it as their capacity and
    // replace it with the count.
    int32_t count = ACD_CURVE_CAPACITY;
    int32_t result = 0;
    if (b->controlCount != 0 && b->knotCount != 0) {
        // The basis reads knots up to control count + degree.
        if (b->knotCount < int32_t(b->controlCount) + b->degree + 1) return 0;
        result = acd_SampleNurbsCurve(b->degree, b->controlCount, b->controlPoints, b->weights, b->knots, buffer, &count);
    } else if (b->fitCount > 0) {
        result = acd_FitCubicSpline(b->fitCount, b->fitPoints, &count, buffer, b->startTangent, b->endTangent);
    } else {
        return 0;
    }
    if (result != 0) return result;
    if (count <= 0) return 0;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    AcdViewContext* contexts[kMaxContexts];
    const int32_t n = acd_EntityContexts(space, contexts, kMaxContexts);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd::HiddenIn(c, layer)) continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYLINE);
        // Running out of memory ends the whole conversion, unlike a hidden layer or a failed
        // point, which skip one view. Views already placed stay.
        if (!e) return ACD_ERR_NO_MEMORY;
        auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(size_t(count) * sizeof(EEL_POINT), 1));
        if (!pts) {
            EEL_DestroyObject(e);
            return ACD_ERR_NO_MEMORY;
        }
        EEL_POLYLINE& l = e->u.polyline;
        // The element owns the array from here, so destroying it is enough when a sample fails to
        // convert.
        l.points = pts;
        l.pointCount = uint32_t(count);
        l.line.width.unit = 0;
        l.line.width.value = 0;
        l.line.lineFlags = (l.line.lineFlags & ~0x7FFu) | 8u;
        l.line.colour = acd::ColourOf(pair, h, layer);
        l.line.lineStyle = acd::StyleFor(h->linetypeIndex, layer, c);
        l.penNumber = acd::ColourNumberOf(h, layer);
        l.dashScale = h->linetypeScale;
        bool ok = true;
        for (int32_t k = 0; k < count && ok; ++k)
            ok = acd_PointToWorkChecked(c, buffer[k][0], buffer[k][1], buffer[k][2] + h->elevation, &pts[k]) != 0;
        if (!ok) {
            EEL_DestroyObject(e);
            continue;
        }
        // Needs the converted points, and must precede FinishPlacement, which clips the bounds.
        EGF_CalcPolylineMer(e, acd::TargetMap());
        acd::FinishPlacement(c, e, layer, h->eedList);
    }
    return 0;
}

} // extern "C"

namespace acd {

void InstallSplineConverter(AcdConverter* table) { table[ACD_CV_SPLINE] = acd_ConvertSpline; }

} // namespace acd
