// Geometry of the measurement control. Where the figure does not exist the members refuse
// (E_INVALIDARG) rather than answer the square root of a negative as a measure.
#include "measpane_geometry.h"

#include <cmath>
#include <vector>

namespace vx::measpane {

using namespace os::com;

// Computes the plane measures behind the control's members from plain doubles, without touching
// the engine. Arc length and sector area both go through one angle routine, so they refuse the
// same inputs. A polygon from a host is first unpacked into a flat list of doubles and then
// measured. Results are written only on S_OK.
double Distance(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

HRESULT ArcAngle(double x1, double y1, double x2, double y2, double r, double* theta) {
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(r > 0) || !std::isfinite(r) || (x1 == x2 && y1 == y2)) return E_INVALIDARG;
    double cx, cy;
    if (x1 == x2) {
        // A vertical chord has a level bisector, so the centre lies at mid height, to the right.
        // For (0,0), (0,6) and r 5: cy is 3, d is 25 - 9 = 16 and cx is 4.
        cy = (y1 + y2) / 2;
        const double d = r * r - (y1 - cy) * (y1 - cy);
        if (d < 0) return E_INVALIDARG;
        cx = x1 + std::sqrt(d);
    } else {
        // The bisector is written x = o + m*y, which divides by x1 - x2, nonzero in this branch.
        // Put into the circle about the first point it gives a quadratic in y. For (0,0), (6,0)
        // and r 5: o is 3, c is -16, d is 64, and the centre is (3, 4).
        const double m = (y2 - y1) / (x1 - x2);
        const double o = (y1 * y1 - y2 * y2) / (2 * (x1 - x2)) + (x1 + x2) / 2;
        const double a = m * m + 1, b = 2 * m * (o - x1) - 2 * y1, c = y1 * y1 + (x1 - o) * (x1 - o) - r * r;
        double d = b * b - 4 * a * c;
        // A radius of exactly half the chord leaves a rounding error below zero.
        if (d < 0 && d > -1e-12 * (b * b + std::fabs(4 * a * c))) d = 0;
        if (d < 0) return E_INVALIDARG;
        cy = (-b + std::sqrt(d)) / (2 * a);
        cx = o + m * cy;
    }
    const double ux = x1 - cx, uy = y1 - cy, vx = x2 - cx, vy = y2 - cy;
    const double n = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (!(n > 0)) return E_INVALIDARG;
    double cosine = (ux * vx + uy * vy) / n;
    // Rounding can carry the cosine just past 1 or -1, where acos would give NaN.
    cosine = cosine > 1 ? 1 : cosine < -1 ? -1 : cosine;
    const double t = std::acos(cosine);
    if (!std::isfinite(t)) return E_INVALIDARG;
    *theta = t;
    return S_OK;
}

HRESULT ArcLength(double x1, double y1, double x2, double y2, double r, double* out) {
    double t = 0;
    HRESULT hr = ArcAngle(x1, y1, x2, y2, r, &t);
    // The angle is at most pi, so this is the shorter arc. A null out still gets the inputs
    // checked.
    if (hr == S_OK && out) *out = std::fabs(r * t);
    return hr;
}

HRESULT PieArea(double x1, double y1, double x2, double y2, double r, double* out) {
    double t = 0;
    HRESULT hr = ArcAngle(x1, y1, x2, y2, r, &t);
    if (hr == S_OK && out) *out = std::fabs(r * r * t / 2);
    return hr;
}

HRESULT PolygonArea(const double* xy, size_t count, double* out) {
    if (count % 2) return E_INVALIDARG;
    const size_t n = count / 2;
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        // The indices wrap, closing the polygon; adding n before subtracting 1 keeps the unsigned
        // index from underflowing. Fewer than three points give 0. The square 0,0, 2,0, 2,2, 0,2
        // sums to 4 + 4 = 8, so area 4.
        const double x = xy[2 * k], next = xy[2 * ((k + 1) % n) + 1], prev = xy[2 * ((k + n - 1) % n) + 1];
        sum += x * (next - prev);
    }
    const double area = std::fabs(sum / 2);
    if (!std::isfinite(area)) return E_INVALIDARG;
    *out = area;
    return S_OK;
}

HRESULT PolygonAreaOf(const Variant* coordinates, double* out) {
    if (!coordinates) {
        *out = 0;
        return S_OK;
    }
    const Variant* v = coordinates;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    const SafeArray* a = nullptr;
    if (v->vt & VT_ARRAY) a = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    if (!a) return S_FALSE;
    if (SafeArrayGetDim(a) != 1) return E_INVALIDARG;
    int32_t lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(a, 1, &lower)) || FAILED(SafeArrayGetUBound(a, 1, &upper))) return S_FALSE;
    if (lower != 0) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(a, &vt))) return S_FALSE;
    // Counted in 64 bits so that the largest upper bound does not overflow. An upper bound of -1
    // is an empty array, whose area is 0.
    const int64_t count = int64_t(upper) - lower + 1;
    if (count < 0) return S_FALSE;
    std::vector<double> xy;
    xy.reserve(size_t(count));
    for (int32_t i = lower; count > 0 && i <= upper; ++i) {
        double d = 0;
        if (vt == VT_R8) {
            if (FAILED(SafeArrayGetElement(a, &i, &d))) return S_FALSE;
        } else if (vt == VT_VARIANT) {
            Variant e;
            if (FAILED(SafeArrayGetElement(a, &i, &e))) return S_FALSE;
            if (e.vt == VT_R8) d = e.dblVal;
            else if (e.vt == VT_R4) d = e.fltVal;
            else if (e.vt == VT_I4) d = e.lVal;
            else if (e.vt == VT_I2) d = e.iVal;
            else return S_FALSE;
        } else {
            return S_FALSE;
        }
        xy.push_back(d);
    }
    return PolygonArea(xy.data(), xy.size(), out);
}

} // namespace vx::measpane
