// NURBS curves and surfaces tessellated for the XGL writer: rational B-splines evaluated from
// the recursive basis, a uniform step shrunk while the tangent still turns sharply between
// samples, then each first-laid interval where the shape bends split once more.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cvt.h"
#include "vx/rmm.h"

namespace {

constexpr double kShrink = 0.8333333333333334;   // 5/6
constexpr double kBend = 0.78539816335;          // 45 degrees
constexpr double kSplit = 0.5235987755666667;    // 30 degrees
constexpr double kMaxSamples = 1000000;          // in one direction
constexpr size_t kMaxGrid = size_t(1) << 24;     // vertices of one surface

void Unit(double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

// The angle between two unit directions (a rounding beyond ±1 taken as ±1).
double Angle(const double* a, const double* b) {
    return std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0));
}

// True when `step` lays at most the samples one direction may have over `span`.
bool Bounded(double span, double step) { return step > 0 && span / step <= kMaxSamples; }

// Samples of a step from `start`, the last one `end`, with room for `degree` more in every
// interval.
std::vector<double> Lay(double start, double end, double step, int degree) {
    const int32_t m = nurbs_SampleCount(end, start, step);
    std::vector<double> s;
    s.reserve(size_t(m) + size_t(m > 0 ? m - 1 : 0) * size_t(degree));
    for (int32_t j = 0; j + 1 < m; ++j) s.push_back(start + j * step);
    if (m > 0) s.push_back(end);
    return s;
}

// Walks the intervals of `s` (first laid as `first`): an interval whose end tangent turns more
// than 30 degrees from the tangent before it, or an end interval when `ends`, is split into
// degree + 1 equal parts, once per first-laid interval, and the walk goes on after the parts.
// The result is built in `room` (reserved as `s` was, so nothing reallocates) and swapped in.
template <class Tangent>
void Refine(std::vector<double>& s, std::vector<double>& room, const std::vector<double>& first, std::vector<char>& split,
            int degree, bool ends, Tangent tangent) {
    const int32_t m = int32_t(first.size());
    double ref[3], tan[3];
    tangent(s[0], ref);
    room.clear();
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const double a = s[i], e = s[i + 1];
        room.push_back(a);
        tangent(e, tan);
        const double angle = Angle(ref, tan);
        const int32_t f = nurbs_FindInterval(first.data(), m, a, e);
        if (f >= 0 && !split[size_t(f)] && (angle > kSplit || (ends && (f == 0 || f == m - 2)))) {
            for (int q = 1; q <= degree; ++q) room.push_back(a + (e - a) * q / (degree + 1));
            split[size_t(f)] = 1;
        }
        std::copy(tan, tan + 3, ref);
    }
    room.push_back(s.back());
    s.swap(room);
}

// The range, degree and starting and smallest steps of one direction; false when its span is
// zero (or not a number) or it has no control points.
struct Direction {
    double u0, u1, span, step, minimum;
    int degree;
    bool Set(const double* t, uint32_t nk, int k) {
        degree = k - 1;
        u0 = t[k - 1], u1 = t[nk - uint32_t(k)], span = u1 - u0;
        if (!(span != 0) || std::isnan(span)) return false;
        const int32_t n = int32_t(nk) - k;
        if (n < 1) return false;
        double est = std::trunc(degree * span);
        if (est < n) est = n;
        minimum = span / est;
        step = span / n;
        return true;
    }
};

}  // namespace

double nurbs_Basis(const double* t, int32_t i, int32_t p, double u) {
    if (p < 0 || u < t[i]) return 0;
    // The recursion's nodes N(j, q), level by level: the same sums in the same order.
    constexpr int32_t kSmall = 66;
    double small[kSmall];
    std::vector<double> big;
    if (p >= kSmall) big.resize(size_t(p) + 1);
    double* n = p >= kSmall ? big.data() : small;
    for (int32_t j = 0; j <= p; ++j) n[j] = (t[i + j] <= u && u <= t[i + j + 1]) ? 1.0 : 0.0;
    for (int32_t q = 1; q <= p; ++q)
        for (int32_t j = 0; j <= p - q; ++j) {
            const int32_t a = i + j;
            double v = 0;
            if (u >= t[a] && u <= t[a + q + 1]) {
                if (t[a + q] != t[a]) v += (u - t[a]) / (t[a + q] - t[a]) * n[j];
                if (t[a + q + 1] != t[a + 1]) v += (t[a + q + 1] - u) / (t[a + q + 1] - t[a + 1]) * n[j + 1];
            }
            n[j] = v;
        }
    return n[0];
}

double nurbs_BasisDerivative(const double* t, int32_t i, int32_t p, double u) {
    if (p == 0) return 0;
    double d = 0;
    if (t[i + p] != t[i]) d += p / (t[i + p] - t[i]) * nurbs_Basis(t, i, p - 1, u);
    if (t[i + p + 1] != t[i + 1]) d -= p / (t[i + p + 1] - t[i + 1]) * nurbs_Basis(t, i + 1, p - 1, u);
    return d;
}

// The sums A (x, y, z) and W of basis (or derivative) values times the homogeneous points.
namespace {
template <class Weight>
double Sum(const double* control, int32_t stride, int32_t n, Weight w, double* a) {
    a[0] = a[1] = a[2] = 0;
    double sw = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double b = w(i);
        if (b == 0) continue;
        const double* c = control + size_t(i) * size_t(stride);
        a[0] += b * c[0], a[1] += b * c[1], a[2] += b * c[2], sw += b * c[3];
    }
    return sw;
}
void Divide(double* a, double w) {
    if (w != 0) a[0] /= w, a[1] /= w, a[2] /= w;
}
}  // namespace

double nurbs_CurvePoint(const E3D_NurbsCurveBlock* c, double u, double* out) {
    const int32_t k = c->order, n = int32_t(c->knotCount) - k;
    const double* t = c->knots;
    const double w = Sum(c->control, c->stride, n, [&](int32_t i) {
        return u < t[i] || u > t[i + k] ? 0.0 : nurbs_Basis(t, i, k - 1, u);
    }, out);
    Divide(out, w);
    return w;
}

void nurbs_CurveDerivative(const E3D_NurbsCurveBlock* c, double u, const double* point, double weight, double* out) {
    const int32_t k = c->order, n = int32_t(c->knotCount) - k;
    const double* t = c->knots;
    const double dw = Sum(c->control, c->stride, n, [&](int32_t i) {
        return u < t[i] || u > t[i + k] ? 0.0 : nurbs_BasisDerivative(t, i, k - 1, u);
    }, out);
    for (int j = 0; j < 3; ++j) out[j] -= dw * point[j];
    Divide(out, weight);
}

namespace {
// S(u, v) or a partial derivative's numerators: the basis of each direction once a point.
double SurfaceSum(const E3D_NurbsSurfaceBlock* s, double u, double v, int du, int dv, double* a) {
    const int32_t ku = s->uOrder, kv = s->vOrder;
    const int32_t nu = int32_t(s->uKnotCount) - ku, nv = int32_t(s->vKnotCount) - kv;
    const double *tu = s->uKnots, *tv = s->vKnots;
    auto basis = [](const double* t, int32_t n, int32_t k, double x, int d, std::vector<double>& out) {
        out.assign(size_t(n), 0.0);
        for (int32_t i = 0; i < n; ++i)
            if (!(x < t[i] || x > t[i + k])) out[size_t(i)] = d ? nurbs_BasisDerivative(t, i, k - 1, x) : nurbs_Basis(t, i, k - 1, x);
    };
    thread_local std::vector<double> bu, bv;
    basis(tu, nu, ku, u, du, bu);
    basis(tv, nv, kv, v, dv, bv);
    a[0] = a[1] = a[2] = 0;
    double w = 0;
    for (int32_t i = 0; i < nu; ++i) {
        if (bu[size_t(i)] == 0) continue;
        for (int32_t j = 0; j < nv; ++j) {
            const double b = bu[size_t(i)] * bv[size_t(j)];
            if (b == 0) continue;
            const double* c = s->control + size_t(i) * size_t(s->uStride) + size_t(j) * size_t(s->vStride);
            a[0] += b * c[0], a[1] += b * c[1], a[2] += b * c[2], w += b * c[3];
        }
    }
    return w;
}
}  // namespace

double nurbs_SurfacePoint(const E3D_NurbsSurfaceBlock* s, double u, double v, double* out) {
    const double w = SurfaceSum(s, u, v, 0, 0, out);
    Divide(out, w);
    return w;
}

void nurbs_SurfaceDerivative(const E3D_NurbsSurfaceBlock* s, double u, double v, const double* point, double weight,
                             int32_t direction, double* out) {
    const double dw = SurfaceSum(s, u, v, direction == 0, direction != 0, out);
    for (int j = 0; j < 3; ++j) out[j] -= dw * point[j];
    Divide(out, weight);
}

int32_t nurbs_SampleCount(double end, double start, double step) {
    if (step == 0) return 0;
    const double span = end - start;
    int32_t g = 1;
    double r = span;
    if (step < span) {
        do {
            r = span - step * g;
            ++g;
        } while (r > step && g <= int32_t(kMaxSamples) + 1);
    }
    return r > 0 ? g + 1 : g;
}

int32_t nurbs_FindInterval(const double* first, int32_t count, double a, double b) {
    if (!first || count < 2) return -1;
    // The first-laid samples rise: the interval is the last one starting at or before a.
    const double* at = std::upper_bound(first, first + count, a);
    const int32_t j = int32_t(at - first) - 1;
    if (j < 0 || j > count - 2 || b > first[j + 1]) return -1;
    return j;
}

namespace {
void CurveTangent(const E3D_NurbsCurveBlock* c, double u, double* out) {
    double p[3];
    const double w = nurbs_CurvePoint(c, u, p);
    nurbs_CurveDerivative(c, u, p, w, out);
    Unit(out);
}
void SurfaceTangent(const E3D_NurbsSurfaceBlock* s, double u, double v, int32_t direction, double* out) {
    double p[3];
    const double w = nurbs_SurfacePoint(s, u, v, p);
    nurbs_SurfaceDerivative(s, u, v, p, w, direction, out);
    Unit(out);
}
}  // namespace

int32_t nurbs_CountBends(const E3D_NurbsCurveBlock* c, double step, double end, double start, double angle) {
    const int32_t m = nurbs_SampleCount(end, start, step);
    int32_t bends = 0;
    double before[3], tan[3];
    for (int32_t j = 1; j + 1 < m; ++j) {
        CurveTangent(c, start + j * step, tan);
        if (j > 1 && Angle(before, tan) > angle) ++bends;
        std::copy(tan, tan + 3, before);
    }
    return bends;
}

namespace {
// Bends of the `direction` tangent along the lines of the other direction's interior samples.
int32_t SurfaceBends(const E3D_NurbsSurfaceBlock* s, double stepU, double stepV, double u0, double u1, double v0,
                     double v1, double angle, int32_t direction) {
    const int32_t mu = nurbs_SampleCount(u1, u0, stepU), mv = nurbs_SampleCount(v1, v0, stepV);
    const int32_t lines = direction == 0 ? mv : mu, along = direction == 0 ? mu : mv;
    int32_t bends = 0;
    double before[3], tan[3];
    for (int32_t i = 1; i + 1 < lines; ++i)
        for (int32_t j = 0; j + 1 < along; ++j) {
            if (direction == 0) SurfaceTangent(s, u0 + j * stepU, v0 + i * stepV, 0, tan);
            else SurfaceTangent(s, u0 + i * stepU, v0 + j * stepV, 1, tan);
            if (j > 0 && Angle(before, tan) > angle) ++bends;
            std::copy(tan, tan + 3, before);
        }
    return bends;
}
}  // namespace

int32_t nurbs_CountBendsU(const E3D_NurbsSurfaceBlock* s, double stepU, double stepV, double u0, double u1, double v0,
                          double v1, double angle) {
    return SurfaceBends(s, stepU, stepV, u0, u1, v0, v1, angle, 0);
}

int32_t nurbs_CountBendsV(const E3D_NurbsSurfaceBlock* s, double stepU, double stepV, double u0, double u1, double v0,
                          double v1, double angle) {
    return SurfaceBends(s, stepU, stepV, u0, u1, v0, v1, angle, 1);
}

int32_t c3d_NurbsCurveSamples(const E3D_NurbsCurveBlock* c, std::vector<double>* out) {
    if (!c || !c->knots || !c->control || c->order < 1 || c->knotCount <= c->order) return -1;
    Direction d;
    if (!d.Set(c->knots, c->knotCount, c->order)) return -1;
    if (c->order == 2) {
        *out = {d.u0, d.u1};
        return 0;
    }
    for (;;) {
        if (!Bounded(d.span, d.step)) return -1;
        if (!(d.step > d.minimum) || nurbs_CountBends(c, d.step, d.u1, d.u0, kBend) < 1) break;
        d.step *= kShrink;
    }
    std::vector<double> s = Lay(d.u0, d.u1, d.step, d.degree), room = Lay(d.u0, d.u1, d.step, d.degree);
    const std::vector<double> first = s;
    std::vector<char> split(first.size(), 0);
    Refine(s, room, first, split, d.degree, true, [&](double u, double* tan) { CurveTangent(c, u, tan); });
    *out = std::move(s);
    return 0;
}

int32_t c3d_NurbsSurfaceSamples(const E3D_NurbsSurfaceBlock* s, std::vector<double>* us, std::vector<double>* vs) {
    if (!s || !s->uKnots || !s->vKnots || !s->control || s->uOrder < 1 || s->vOrder < 1 || s->uKnotCount <= s->uOrder ||
        s->vKnotCount <= s->vOrder)
        return -1;
    Direction u, v;
    if (!u.Set(s->uKnots, s->uKnotCount, s->uOrder) || !v.Set(s->vKnots, s->vKnotCount, s->vOrder)) return -1;
    if (s->uOrder == 2 && s->vOrder == 2) {
        *us = {u.u0, u.u1}, *vs = {v.u0, v.u1};
        return 0;
    }
    for (;;) {
        if (!Bounded(u.span, u.step) || !Bounded(v.span, v.step)) return -1;
        // Both directions' samples make the lines counted: their grid is bounded too.
        if (double(nurbs_SampleCount(u.u1, u.u0, u.step)) * nurbs_SampleCount(v.u1, v.u0, v.step) > double(kMaxGrid)) return -1;
        const int32_t cu = u.step > u.minimum ? nurbs_CountBendsU(s, u.step, v.step, u.u0, u.u1, v.u0, v.u1, kBend) : 0;
        const int32_t cv = v.step > v.minimum ? nurbs_CountBendsV(s, u.step, v.step, u.u0, u.u1, v.u0, v.u1, kBend) : 0;
        if (cu > 0) u.step *= kShrink;
        if (cv > 0) v.step *= kShrink;
        if (cu == 0 && cv == 0) break;
    }
    std::vector<double> su = Lay(u.u0, u.u1, u.step, u.degree), sv = Lay(v.u0, v.u1, v.step, v.degree);
    std::vector<double> roomU = Lay(u.u0, u.u1, u.step, u.degree), roomV = Lay(v.u0, v.u1, v.step, v.degree);
    const std::vector<double> firstU = su, firstV = sv;
    std::vector<char> splitU(firstU.size(), 0), splitV(firstV.size(), 0);
    for (size_t i = 0; i < su.size(); ++i)
        Refine(sv, roomV, firstV, splitV, v.degree, i == 0, [&](double x, double* tan) { SurfaceTangent(s, su[i], x, 1, tan); });
    for (size_t j = 0; j < sv.size(); ++j)
        Refine(su, roomU, firstU, splitU, u.degree, j == 0, [&](double x, double* tan) { SurfaceTangent(s, x, sv[j], 0, tan); });
    if (double(su.size()) * double(sv.size()) > double(kMaxGrid)) return -1;
    *us = std::move(su), *vs = std::move(sv);
    return 0;
}
