// Rational B-spline curves and the de Boor and Cox-de Boor arithmetic.
#include "bspline.h"

#include "drawctx.h"
#include "igs3d.h"
#include "geomrec.h"

#include <cmath>
#include <vector>

namespace {

int32_t SpanIndex(double v, const double* knots, int32_t K) {
    for (int32_t i = 0; i <= K; i++)
        if (knots[i] > v) return i;
    return K + 1;
}

// The packed control points and weights of a curve; false when the record cannot be drawn.
struct Copies {
    std::vector<double> knots, weights, points;
};
bool CopyOf(const IgesBSpline126& r, Copies* c) {
    if (r.K < 0 || r.M < 0 || r.M > r.K || !r.Knots || !r.Weights || !r.Points) return false;
    const int64_t n = int64_t(r.K) + 1;
    c->knots.assign(r.Knots, r.Knots + (n + r.M + 1));
    c->weights.assign(r.Weights, r.Weights + n);
    c->points.resize(size_t(n) * 3);
    for (int64_t i = 0; i < n; i++) {
        c->points[size_t(3 * i)] = r.Points[i].x;
        c->points[size_t(3 * i + 1)] = r.Points[i].y;
        c->points[size_t(3 * i + 2)] = r.Points[i].z;
    }
    return true;
}

// The curve point at v: de Boor at the span, rational or polynomial. Spans reach from M to
// K + 1 so that every control point the recursion names exists.
void PointAt(const IgesBSpline126& r, const Copies& c, double v, double out[3]) {
    int32_t i = SpanIndex(v, c.knots.data(), r.K);
    if (i < r.M + 1) i = r.M + 1;
    if (i > r.K + 1) i = r.K + 1;
    if (r.Polynomial == 0) {
        double w = 0;
        bsp_DeBoorRational(i, r.M, v, r.M, c.knots.data(), c.weights.data(), c.points.data(), &w, out);
    } else {
        bsp_DeBoor(i, r.M, v, r.M, c.knots.data(), c.points.data(), out);
    }
}

}  // namespace

// Both recursions are evaluated level by level: each D(j, q) is the same sum of the same two
// terms as the recursion takes, once instead of 2^(r - q) times.
void bsp_DeBoor(int32_t i, int32_t r, double t, int32_t M, const double* knots, const double* points, double out[3]) {
    if (r < 0) r = 0;
    std::vector<double> d(size_t(r + 1) * 3);
    for (int32_t j = 0; j <= r; j++)
        for (int k = 0; k < 3; k++) d[size_t(3 * j + k)] = points[3 * (i - r + j - 1) + k];
    for (int32_t q = 1; q <= r; q++)
        for (int32_t j = r; j >= q; j--) {
            const int32_t at = i - r + j;  // the knot index of D(at, q)
            const double den = knots[at - q + M] - knots[at - 1];
            const double alpha = den != 0 ? (t - knots[at - 1]) / den : 0;
            for (int k = 0; k < 3; k++) {
                double& b = d[size_t(3 * j + k)];
                const double a = d[size_t(3 * (j - 1) + k)];
                b = a + (b - a) * alpha;
            }
        }
    for (int k = 0; k < 3; k++) out[k] = d[size_t(3 * r + k)];
}

void bsp_DeBoorRational(int32_t i, int32_t r, double t, int32_t M, const double* knots, const double* weights,
                        const double* points, double* outWeight, double out[3]) {
    if (r < 0) r = 0;
    std::vector<double> d(size_t(r + 1) * 3), w(size_t(r + 1));
    for (int32_t j = 0; j <= r; j++) {
        w[size_t(j)] = weights[i - r + j - 1];
        for (int k = 0; k < 3; k++) d[size_t(3 * j + k)] = points[3 * (i - r + j - 1) + k];
    }
    for (int32_t q = 1; q <= r; q++)
        for (int32_t j = r; j >= q; j--) {
            const int32_t at = i - r + j;
            const double den = knots[at - q + M] - knots[at - 1];
            const double alpha = den != 0 ? (t - knots[at - 1]) / den : 0;
            const double pa = (1 - alpha) * w[size_t(j - 1)], pb = alpha * w[size_t(j)];
            double sum = pa + pb;
            if (!(sum > 0)) sum = 1;
            for (int k = 0; k < 3; k++) {
                double& b = d[size_t(3 * j + k)];
                b = (pa * d[size_t(3 * (j - 1) + k)] + pb * b) / sum;
            }
            w[size_t(j)] = sum;
        }
    *outWeight = w[size_t(r)];
    for (int k = 0; k < 3; k++) out[k] = d[size_t(3 * r + k)];
}

// Level by level from order 1, each value the same two-term sum the recursion takes.
double bsp_Basis(int32_t i, int32_t k, double t, const double* knots) {
    if (k <= 1) return knots[i] <= t && t < knots[i + 1] ? 1.0 : 0.0;
    std::vector<double> n(static_cast<size_t>(k), 0.0);
    for (int32_t j = 0; j < k; j++) n[size_t(j)] = knots[i + j] <= t && t < knots[i + j + 1] ? 1.0 : 0.0;
    for (int32_t q = 2; q <= k; q++)
        for (int32_t j = 0; j + q <= k; j++) {
            const int32_t at = i + j;
            const double d1 = knots[at + q - 1] - knots[at], d2 = knots[at + q] - knots[at + 1];
            n[size_t(j)] = (d1 == 0 ? 0 : (t - knots[at]) / d1 * n[size_t(j)]) +
                           (d2 == 0 ? 0 : (knots[at + q] - t) / d2 * n[size_t(j + 1)]);
        }
    return n[0];
}

void bsp_SurfacePoint(int32_t K1, int32_t K2, const double* points, double out[3], const double* Nu, const double* Nv) {
    out[0] = out[1] = out[2] = 0;
    for (int32_t i = 0; i <= K1; i++)
        for (int32_t j = 0; j <= K2 && Nu[i] != 0; j++) {
            if (Nv[j] == 0) continue;
            const double f = Nu[i] * Nv[j];
            const double* p = points + 3 * (size_t(j) * size_t(K1 + 1) + size_t(i));
            for (int k = 0; k < 3; k++) out[k] += f * p[k];
        }
}

int32_t drw_RationalBSplineCurve(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    const auto* r = static_cast<const IgesBSpline126*>(e->Params);
    Copies copies;
    const bool copied = r && CopyOf(*r, &copies);
    // The 3D pass takes the exact curve: samples that reach neither a 3D stroke nor a
    // recorded boundary would go nowhere.
    const bool unseen = c.Pass == 2 && c.Model3D && c.Medium && !c.Stroke3D && !c.RecordSegments;
    if (copied && !unseen && r->Range.x < r->Range.y && std::isfinite(r->Range.x) && std::isfinite(r->Range.y)) {
        const double v0 = r->Range.x, v1 = r->Range.y, span = v1 - v0;
        double step = span / 2;
        while (step > 0.05) step /= 2;
        if (span / step > 256) step = span / 256;
        double p[3];
        int32_t n = 0;
        for (double v = v0; v < v1 && n <= 256; v += step, n++) {
            PointAt(*r, copies, v, p);
            if (n == 0) drw_MoveTo(0, p[0], p[1], p[2]);
            else drw_DrawTo(p[0], p[1], p[2]);
        }
        PointAt(*r, copies, v1, p);
        drw_DrawTo(p[0], p[1], p[2]);
    }
    if (r && c.Pass == 2 && c.Model3D && copied) igs_BSplineCurveOut(e, r);
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_EvalRationalBSpline(const IgesEntity* e, double t, double point[3]) {
    const auto* r = static_cast<const IgesBSpline126*>(e->Params);
    Copies copies;
    if (!r || !CopyOf(*r, &copies)) return -1;
    PointAt(*r, copies, r->Range.x + (r->Range.y - r->Range.x) * t, point);
    return 0;
}
