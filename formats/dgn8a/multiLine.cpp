// Multi-line geometry: points at a distance and angle from a segment, mitred offset polylines,
// cap lines and the intersection of two lines.
#include "dgn8a.h"

#include <cmath>
#include <cstring>

namespace dgn8a {

void MultiLine::OffsetPoint(const double* s, const double* e, double d, double a, double* out) const {
    const double dx = e[0] - s[0], dy = e[1] - s[1];
    const double L = std::sqrt(dx * dx + dy * dy);
    const double k = d / (L * std::sin(a));
    out[0] = s[0] + k * (std::cos(a) * dx - std::sin(a) * dy);
    out[1] = s[1] + k * (std::sin(a) * dx + std::cos(a) * dy);
    out[2] = 0;
}

void MultiLine::CapLine(const double* s, const double* e, double d1, double d2, double a, double out[6]) const {
    OffsetPoint(s, e, d2, a, out);
    OffsetPoint(s, e, d1, a, out + 3);
}

void MultiLine::LineIntersection(const double* p0, const double* p1, const double* p2, const double* p3, double* out) const {
    const double dx1 = p1[0] - p0[0], dy1 = p1[1] - p0[1], dx2 = p3[0] - p2[0], dy2 = p3[1] - p2[1];
    out[2] = 0;
    if (dx1 == 0 && dx2 == 0) {
        out[0] = p2[0];
        out[1] = p2[1];
        return;
    }
    // Lines count as parallel when their slopes or intercepts agree in single precision; the
    // crossing itself is found in double from the points, since single-precision intercepts
    // near a million units are a sixteenth of a unit coarse and steep lines magnify that.
    const double s1 = dy1 / dx1, s2 = dy2 / dx2;
    if (dx1 == 0) {
        out[0] = p0[0];
        out[1] = p2[1] + s2 * (out[0] - p2[0]);
    } else if (dx2 == 0) {
        out[0] = p3[0];
        out[1] = p0[1] + s1 * (out[0] - p0[0]);
    } else if (float(p0[1] - s1 * p0[0]) == float(p2[1] - s2 * p2[0]) || float(s1) == float(s2)) {
        out[0] = p1[0];
        out[1] = p1[1];
    } else {
        const double t = ((p2[0] - p0[0]) * dy2 - (p2[1] - p0[1]) * dx2) / (dx1 * dy2 - dy1 * dx2);
        out[0] = p0[0] + t * dx1;
        out[1] = p0[1] + t * dy1;
    }
}

void MultiLine::OffsetPolyline(const double* P, uint16_t n, double d, double startAngle, double endAngle, double* out) const {
    if (n < 2) return;
    OffsetPoint(P, P + 3, d, startAngle, out);
    for (uint32_t i = 1; i + 1 < n; ++i) {
        const double* a = P + 3 * (i - 1);
        const double* b = P + 3 * i;
        const double* c = P + 3 * (i + 1);
        double f0[3], f1[3], g0[3], g1[3];
        OffsetPoint(a, b, d, kHalfPi, f0);
        OffsetPoint(b, a, -d, kHalfPi, f1);
        OffsetPoint(b, c, d, kHalfPi, g0);
        OffsetPoint(c, b, -d, kHalfPi, g1);
        LineIntersection(f0, f1, g0, g1, out + 3 * i);
    }
    OffsetPoint(P + 3 * (n - 1), P + 3 * (n - 2), -d, endAngle, out + 3 * (n - 1));
}

}  // namespace dgn8a
