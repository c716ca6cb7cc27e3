/*
 * Builds affine transforms in a 2D or 3D form, runs integer points through them, and cuts ellipses
 * and curves into pieces for a caller's sink. The functions that change a transform widen it with
 * expand to a 3 x 3 matrix and an offset, work there, and pack the result in the form of the
 * transform they were given. Point results are rounded and saturated to 32 bits, and INT32_MIN
 * coordinates pass as a pen-up mark, not a place. dgn_StrokeEllipse joins these parts: a text
 * transform is built, a fixed circle is walked, and its points go through the 3D path. No state is
 * kept here; dgn_LineStyleDash alone looks at the state of the read.
 */
#include "dgngeom.h"

#include "dgnread.h"

#include "vx/eel.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Rounded halves away from zero into 32 bits; NaN gives 0.
int32_t roundSaturated(double v) { return dgn_RoundSaturated(v); }

// In 2D the z is ignored, so a mark with any z counts; in 3D all three coordinates must hold the
// marker.
bool penUp(const DgnPoint& p, bool threeD) {
    return p.x == kDgnPenUp && p.y == kDgnPenUp && (!threeD || p.z == kDgnPenUp);
}

// The linear part of either form as 3 x 3, the translation as 3.
void expand(const DgnTransform& t, double lin[9], double off[3]) {
    if (t.threeD) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) lin[3 * i + j] = t.m[4 * i + j];
            off[i] = t.m[4 * i + 3];
        }
        return;
    }
    // The 2D offsets sit at m[2] and m[5], inside what the 3D layout uses as matrix terms, so the
    // form must be known before reading. The added row 0 0 1 lets z through unchanged.
    const double l[9] = {t.m[0], t.m[1], 0, t.m[3], t.m[4], 0, 0, 0, 1};
    memcpy(lin, l, sizeof l);
    off[0] = t.m[2];
    off[1] = t.m[5];
    off[2] = 0;
}

// The reverse of expand. For 2D the z row, z column and z offset are dropped, and the six unused
// slots stay zero.
DgnTransform pack(bool threeD, const double lin[9], const double off[3]) {
    DgnTransform t;
    t.threeD = threeD;
    memset(t.m, 0, sizeof t.m);
    if (threeD) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) t.m[4 * i + j] = lin[3 * i + j];
            t.m[4 * i + 3] = off[i];
        }
    } else {
        t.m[0] = lin[0], t.m[1] = lin[1], t.m[2] = off[0];
        t.m[3] = lin[3], t.m[4] = lin[4], t.m[5] = off[1];
    }
    return t;
}

void rotation3(const DgnRotation& r, double out[9]) {
    if (r.threeD) {
        memcpy(out, r.r, 9 * sizeof(double));
        return;
    }
    const double l[9] = {r.r[0], r.r[1], 0, r.r[2], r.r[3], 0, 0, 0, 1};
    memcpy(out, l, sizeof l);
}

// The product is built in a local array because dgn_RotateTransform passes the same array as `a`
// and `out`.
void multiply(const double a[9], const double b[9], double out[9]) {
    double o[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) o[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    memcpy(out, o, sizeof o);
}

}  // namespace

DgnTransform dgn_IdentityTransform(bool threeD) {
    DgnTransform t;
    t.threeD = threeD;
    // The default array is a 2D identity, whose 1 at m[4] would be a shear term in the 3D layout,
    // so it is cleared first.
    memset(t.m, 0, sizeof t.m);
    if (threeD) t.m[0] = t.m[5] = t.m[10] = 1;
    else t.m[0] = t.m[4] = 1;
    return t;
}

// Turns counterclockwise for a positive angle: a quarter turn has the rows (0, -1) and (1, 0) and
// takes (1, 0) to (0, 1).
DgnRotation dgn_RotationFromAngle(double a, bool threeD) {
    DgnRotation r;
    r.threeD = threeD;
    memset(r.r, 0, sizeof r.r);
    const double c = cos(a), s = sin(a);
    if (threeD) {
        const double m[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        memcpy(r.r, m, sizeof m);
    } else {
        r.r[0] = c, r.r[1] = -s, r.r[2] = s, r.r[3] = c;
    }
    return r;
}

DgnRotation dgn_RotationFromQuaternion(const double f[4], bool threeD) {
    DgnRotation r;
    r.threeD = threeD;
    memset(r.r, 0, sizeof r.r);
    if (!threeD) {
        for (int i = 0; i < 4; ++i) r.r[i] = f[i];
        return r;
    }
    // This is the transpose of the usual matrix for turning vectors: w = z = 0.7071 gives the rows
    // (0, 1, 0), (-1, 0, 0), (0, 0, 1) and takes (1, 0, 0) to (0, -1, 0), the opposite sense to a
    // positive angle above. Nothing is normalised, so a quaternion not of unit length also scales,
    // by its squared length.
    const double w = f[0], x = f[1], y = f[2], z = f[3];
    const double m[9] = {w * w + x * x - y * y - z * z, 2 * (y * x + z * w),           2 * (z * x - y * w),
                         2 * (y * x - z * w),           w * w - x * x + y * y - z * z, 2 * (z * y + x * w),
                         2 * (z * x + y * w),           2 * (z * y - x * w),           w * w - x * x - y * y + z * z};
    memcpy(r.r, m, sizeof m);
    return r;
}

// The shift is in the coordinates `m` takes in, so it passes through the linear part first: with
// scale 2 and offset 10, a shift of 3 gives the offset 16. A 2D transform ignores `c`.
DgnTransform dgn_TranslateTransform(const DgnTransform& m, double a, double b, double c) {
    double lin[9], off[3];
    expand(m, lin, off);
    const double p[3] = {a, b, m.threeD ? c : 0};
    for (int i = 0; i < 3; ++i) off[i] += lin[3 * i] * p[0] + lin[3 * i + 1] * p[1] + lin[3 * i + 2] * p[2];
    return pack(m.threeD, lin, off);
}

// The rotation acts on a point before the linear part of `m` does. With both given in different
// forms, the result keeps the form of `m`; only for a missing `m` does the rotation decide it.
DgnTransform dgn_RotateTransform(const DgnTransform* m, const DgnRotation& r) {
    const DgnTransform base = m ? *m : dgn_IdentityTransform(r.threeD);
    double lin[9], off[3], rot[9];
    expand(base, lin, off);
    rotation3(r, rot);
    multiply(lin, rot, lin);
    return pack(base.threeD, lin, off);
}

// Column j is multiplied by factor j, so the scaling acts on the incoming coordinates and the
// offset stays as it was.
DgnTransform dgn_ScaleTransform(const DgnTransform& m, double a, double b, double c) {
    double lin[9], off[3];
    expand(m, lin, off);
    const double s[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) lin[3 * i + j] *= s[j];
    return pack(m.threeD, lin, off);
}

// The offset of `b` goes through the linear part of `a`: if `a` doubles and adds 1 while `b` adds
// 5, the result adds 2 * 5 + 1 = 11. The form is that of `a`.
DgnTransform dgn_ComposeTransform(const DgnTransform& a, const DgnTransform& b) {
    double la[9], oa[3], lb[9], ob[3], lin[9], off[3];
    expand(a, la, oa);
    expand(b, lb, ob);
    multiply(la, lb, lin);
    for (int i = 0; i < 3; ++i) off[i] = la[3 * i] * ob[0] + la[3 * i + 1] * ob[1] + la[3 * i + 2] * ob[2] + oa[i];
    return pack(a.threeD, lin, off);
}

// A local point is scaled, turned, moved to the origin `o`, and then taken through `base`. With a
// doubling base, o = (5, 0) and sx = 3, local (1, 0) lands at x = 2 * (3 + 5) = 16.
DgnTransform dgn_TextTransform(const DgnTransform& base, const DgnRotation& r, const double o[3], double sx,
                               double sy) {
    const DgnTransform turned = dgn_RotateTransform(&base, r);
    DgnTransform t = dgn_ScaleTransform(turned, sx, sy, 1);
    double lin[9], off[3], bl[9], bo[3];
    expand(t, lin, off);
    expand(base, bl, bo);
    const double p[3] = {o[0], o[1], base.threeD ? o[2] : 0};
    // The turned and scaled transform still has the offset of `base`; it is replaced by `o` taken
    // through `base` alone, so neither the rotation nor the sizes move the origin.
    for (int i = 0; i < 3; ++i) off[i] = bl[3 * i] * p[0] + bl[3 * i + 1] * p[1] + bl[3 * i + 2] * p[2] + bo[i];
    return pack(base.threeD, lin, off);
}

namespace {

// Each 2D point through `map`; the pen-up marker passes.
template <typename Map>
void each2D(DgnPoint* out, const DgnPoint* in, int32_t n, Map map) {
    for (int32_t i = 0; i < n; ++i) {
        // Copied before the write, so `out` may be the same array as `in`.
        const DgnPoint p = in[i];
        out[i] = penUp(p, false) ? DgnPoint{kDgnPenUp, kDgnPenUp, 0} : map(p);
    }
}

}  // namespace

// Reads the 2D layout directly, so `m` must be in the 2D form; dgn_TransformPoints3D is the one
// that accepts both.
void dgn_TransformPoints2D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m) {
    const double* t = m.m;
    each2D(out, in, n, [t](const DgnPoint& p) {
        return DgnPoint{roundSaturated(t[0] * p.x + t[1] * p.y + t[2]), roundSaturated(t[3] * p.x + t[4] * p.y + t[5]), 0};
    });
}

// Uses just the two diagonal factors and the offset, so it suits a transform without rotation or
// shear. dgn_UnscalePoints2D undoes it up to rounding: with scale 4 and offset 10, 5 becomes 30
// and comes back as 5.
void dgn_ScalePoints2D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m) {
    const double* t = m.m;
    each2D(out, in, n, [t](const DgnPoint& p) {
        return DgnPoint{roundSaturated(t[2] + t[0] * p.x), roundSaturated(t[5] + t[4] * p.y), 0};
    });
}

void dgn_UnscalePoints2D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m) {
    const double* t = m.m;
    // A zero scale has no inverse: NaN or infinity saturates.
    each2D(out, in, n, [t](const DgnPoint& p) {
        return DgnPoint{roundSaturated((p.x - t[2]) / t[0]), roundSaturated((p.y - t[5]) / t[4]), 0};
    });
}

void dgn_TransformPoints3D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m) {
    double lin[9], off[3];
    expand(m, lin, off);
    for (int32_t i = 0; i < n; ++i) {
        const DgnPoint p = in[i];
        if (penUp(p, true)) {
            out[i] = p;
            continue;
        }
        DgnPoint q;
        int32_t* v[3] = {&q.x, &q.y, &q.z};
        for (int k = 0; k < 3; ++k)
            *v[k] = roundSaturated(lin[3 * k] * p.x + lin[3 * k + 1] * p.y + lin[3 * k + 2] * p.z + off[k]);
        out[i] = q;
    }
}

// One sine and cosine pair serves all the points. Truncation touches the stored copy and not the
// running x and y, so its error does not build up. From (10, 0) with s = 1 and c = 0 the points
// are (10, 0), (0, 10), (-10, 0).
void dgn_CirclePoints(DgnPoint* out, double x, double y, double s, double c, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        out[i] = {dgn_Truncate(x), dgn_Truncate(y), 0};
        const double nx = c * x - s * y, ny = c * y + s * x;
        x = nx;
        y = ny;
    }
}

double dgn_SweepAngle(int32_t sweep) {
    // The word is a sign bit and a magnitude, not two's complement: 32,400,000 is a quarter turn,
    // and the same magnitude with the top bit set is a quarter turn backwards.
    const uint32_t raw = static_cast<uint32_t>(sweep);
    if (raw == 0) return 2 * M_PI;
    // Stored in 1/360,000 degree.
    const double magnitude = (raw & 0x7FFFFFFFu) * M_PI / 64800000.0;
    return (raw & 0x80000000u) ? -magnitude : magnitude;
}

double dgn_VectorLength(double x, double y, double z) { return sqrt(x * x + y * y + z * z); }

int32_t dgn_StrokeEllipse(const DgnTransform& m, const double origin[3], const DgnRotation& r, double a, double b,
                          double start, double sweep, DgnPointSink sink, void* argument) {
    DgnTransform t = m;
    t.threeD = true;
    if (!m.threeD) {
        // The 2D form seen as 3D: z stays where it is.
        const double l[12] = {m.m[0], m.m[1], 0, m.m[2], m.m[3], m.m[4], 0, m.m[5], 0, 0, 1, 0};
        memcpy(t.m, l, sizeof l);
    }
    DgnRotation r3 = r;
    if (!r.threeD) {
        double full[9];
        rotation3(r, full);
        memcpy(r3.r, full, sizeof full);
        r3.threeD = true;
    }
    // The circle is walked with a radius of 10^7 in whole numbers, and the axes are scaled down by
    // the same factor. An axis of 500 gives a factor of 0.00005, so truncating a circle point
    // costs far less than one unit.
    DgnTransform text = dgn_TextTransform(t, r3, origin, a * 1e-7, b * 1e-7);
    // The centre is brought to a whole unit before any point is placed around it.
    for (int i = 0; i < 3; ++i) text.m[4 * i + 3] = roundSaturated(text.m[4 * i + 3]);
    DgnPoint circle[33], out[33];
    // Thirty-two equal steps need 33 points, so both ends of an arc are included and a whole turn
    // comes back to its start.
    dgn_CirclePoints(circle, 1e7 * cos(start), 1e7 * sin(start), sin(sweep / 32), cos(sweep / 32), 33);
    dgn_TransformPoints3D(out, circle, 33, text);
    if (!m.threeD)
        for (DgnPoint& p : out) p.z = 0;
    return sink ? sink(out, 33, argument) : 0;
}

namespace {

// A cubic in the distance `s` from `p`, with `t` the direction at its start; `s` runs from 0 to
// `length`.
struct Span {
    DgnPointD p, t, c2, c3;
    double length = 0;
    DgnPointD at(double s) const {
        return {p.x + s * (t.x + s * (c2.x + s * c3.x)), p.y + s * (t.y + s * (c2.y + s * c3.y)),
                p.z + s * (t.z + s * (c2.z + s * c3.z))};
    }
};

DgnPointD sub(const DgnPointD& a, const DgnPointD& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double len(const DgnPointD& a) { return dgn_VectorLength(a.x, a.y, a.z); }

// Coincident points give the zero vector instead of a division by zero.
DgnPointD unit(const DgnPointD& a, const DgnPointD& b) {
    const DgnPointD d = sub(b, a);
    const double l = len(d);
    return l > 0 ? DgnPointD{d.x / l, d.y / l, d.z / l} : DgnPointD{};
}

// The tangent at the middle of four directions, coordinate by coordinate.
DgnPointD tangent(const DgnPointD u[4]) {
    const double a[4] = {u[0].x, u[1].x, u[2].x, u[3].x}, b[4] = {u[0].y, u[1].y, u[2].y, u[3].y},
                 c[4] = {u[0].z, u[1].z, u[2].z, u[3].z};
    // Each middle direction is weighted by the change on the other side, so the steadier side
    // wins: 1, 1, 0, 0.5 has w1 = 0 and w3 = 0.5 and gives 1. When both sides are steady the
    // weights would be 0 / 0, so the plain mean is taken.
    auto one = [](const double v[4]) {
        const double w1 = fabs(v[1] - v[0]), w3 = fabs(v[3] - v[2]);
        return w1 + w3 < 1e-5 ? (v[1] + v[2]) / 2 : (v[2] * w1 + v[1] * w3) / (w1 + w3);
    };
    return {one(a), one(b), one(c)};
}

double dist2(const DgnPointD& a, const DgnPointD& b) {
    const DgnPointD d = sub(a, b);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A curve of hostile spans is cut into no more pieces than this.
constexpr int64_t kMostCurvePieces = 1 << 16;

}  // namespace

int32_t dgn_StrokeCurve(const DgnPointD* in, int32_t n, double tolerance, DgnSegmentSink sink, void* argument) {
    if (!in || n <= 0 || !sink) return 0;
    std::vector<DgnPointD> p;
    try {
        p.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t i = 0; i < n; ++i)
        if (p.empty() || in[i].x != p.back().x || in[i].y != p.back().y || in[i].z != p.back().z) p.push_back(in[i]);
    const int32_t m = static_cast<int32_t>(p.size());
    // A tangent needs two vertices on either side, and a span needs a tangent at both ends, so six
    // vertices are the fewest that draw anything; repeated neighbours were dropped before
    // counting.
    if (m <= 5) return 0;
    auto tangentAt = [&](int32_t j) {
        const DgnPointD u[4] = {unit(p[j - 2], p[j - 1]), unit(p[j - 1], p[j]), unit(p[j], p[j + 1]),
                                unit(p[j + 1], p[j + 2])};
        return tangent(u);
    };
    DgnPointD t = tangentAt(2);
    int64_t pieces = 0;
    for (int32_t i = 2; i <= m - 4; ++i) {
        const DgnPointD t2 = tangentAt(i + 1);
        const DgnPointD d = sub(p[i + 1], p[i]);
        const double l = len(d);
        Span s;
        s.p = p[i];
        s.t = t;
        s.length = l;
        if (l > 0) {
            // Chosen so that the cubic ends at the next vertex with direction t2. For d = (10, 0),
            // t = (1, 0), t2 = (0, 1), c2 is (0.1, -0.1) and c3 is (-0.01, 0.01); at s = 10 this
            // gives (10 + 10 - 10, -10 + 10) = (10, 0).
            s.c2 = {(3 * d.x / l - 2 * t.x - t2.x) / l, (3 * d.y / l - 2 * t.y - t2.y) / l, (3 * d.z / l - 2 * t.z - t2.z) / l};
            s.c3 = {(t.x + t2.x - 2 * d.x / l) / (l * l), (t.y + t2.y - 2 * d.y / l) / (l * l),
                    (t.z + t2.z - 2 * d.z / l) / (l * l)};
        }
        const double l2 = l * l;
        // Squared distances, to spare the roots. Without a tolerance the middle may stray by a
        // thousandth of the span's length.
        const double tol2 = tolerance > 0 ? tolerance * tolerance : l2 * 1e-6;
        // Also limits chord length. For a span of 1000 and a tolerance of 1 the limit is 500,000,
        // so a chord of about 707 or more is halved however flat it is; a span under ten
        // tolerances is not cut for length.
        const double limit = l2 >= 100 * tol2 ? l2 / 2 : 100 * tol2;
        // Pieces no shorter than this keep a hostile span's cutting bounded; past the curve's
        // budget of pieces the spans go whole.
        const double shortest = l / 65536;
        double s0 = 0;
        DgnPointD from = p[i];
        while (s0 < l) {
            // Each piece first tries all that is left of the span and halves until its chord fits,
            // so flat stretches get long chords.
            double s1 = l;
            for (;;) {
                if (s1 - s0 <= shortest || pieces >= kMostCurvePieces) break;
                const DgnPointD a = s.at(s0), b = s.at(s1), mid = s.at((s0 + s1) / 2);
                const DgnPointD chordMid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
                // Written as a negation so that a NaN distance ends the halving.
                if (!(dist2(chordMid, mid) >= tol2 || dist2(a, b) >= limit)) break;
                s1 = (s0 + s1) / 2;
            }
            // The last piece ends on the vertex itself, not on the computed point, so neighbouring
            // spans meet exactly.
            const DgnPointD to = s1 >= l ? p[i + 1] : s.at(s1);
            ++pieces;
            if (const int32_t r = sink(from, to, argument)) return r;
            from = to;
            if (!(s1 > s0)) break;  // NaN or no progress
            s0 = s1;
        }
        // The next span starts with the direction this one ended on, which keeps the curve smooth
        // at the vertex.
        t = t2;
    }
    return 0;
}

int32_t dgn_DecomposeTransform(const double m[9], double angles[3], double scales[3], int32_t signs[3], double* shear) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], l = m[8];
    const double det = a * (e * l - f * h) - b * (d * l - f * g) + c * (d * h - e * g);
    // A NaN determinant is refused as well, and the outputs are left unwritten.
    if (det == 0 || !(det == det)) return -1;
    const double alpha = atan2(-h, l), beta = atan2(g * cos(alpha), l), gamma = atan2(-d, a);
    // Read as written: divided by the first cosine, times the second.
    double s[3] = {a / cos(gamma) * cos(beta), e / (sin(gamma) * sin(alpha) * sin(beta) + cos(gamma) * cos(alpha)),
                   l / cos(beta) * cos(alpha)};
    for (int i = 0; i < 3; ++i) {
        signs[i] = s[i] < 0 ? -1 : 1;
        scales[i] = fabs(s[i]);
    }
    angles[0] = alpha;
    angles[1] = beta;
    angles[2] = gamma;
    // Only the upper left 2 x 2 part counts: the rows (1, 1) and (0, 1) give a shear of 1,
    // perpendicular columns give 0.
    const double den = e * a - d * b;
    if (shear) *shear = den == 0 ? 0 : (a * b + e * d) / den;
    return 0;
}

bool dgn_TransformRange(const DgnTransform& m, const int32_t c1[3], const int32_t c2[3], int32_t out[4]) {
    // An inverted x range is the mark of an empty one; it must be caught before the transform
    // turns it into ordinary corners.
    if (c1[0] == INT32_MAX && c2[0] == INT32_MIN) return false;
    DgnPoint in[2] = {{c1[0], c1[1], c1[2]}, {c2[0], c2[1], c2[2]}}, p[2];
    if (m.threeD) dgn_TransformPoints3D(p, in, 2, m);
    else dgn_TransformPoints2D(p, in, 2, m);
    out[0] = p[0].x;
    out[1] = p[1].x;
    out[2] = p[1].y;
    out[3] = p[0].y;
    return true;
}

// The low three bits pick the line code and the next five are the weight: a symbology of 43 is
// line code 3 and weight 5, for which dgn_LineWidth gives 6 under the view's flag.
int32_t dgn_LineStyleDash(const DgnElement& e) { return dgn_State().lineCodeStyle[e.h.symbology & 7]; }

void dgn_LineWidth(const DgnElement& e, const DgnView& view, bool textForm, EEL_MEAS* out) {
    if (!out) return;
    if (view.flags & 0x08) {
        out->unit = 14;
        out->value = ((e.h.symbology >> 3) & 31) + 1.0;
    } else if (textForm) {
        out->unit = 0;
        out->value = 1.0;
    } else {
        out->unit = 1;
        out->value = 0.0;
    }
}

// Cuts toward zero, so -2.9 gives -2. The range is tested before the cast because converting a
// value that does not fit is undefined.
int32_t dgn_Truncate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t dgn_TenthDegrees(double degrees) { return dgn_Truncate(degrees * 10); }
int32_t dgn_MicroUnits(double value) { return dgn_Truncate(value * 1000000); }
double dgn_AngleToDegrees(double a) { return a * 2.777777777777778e-6; }

uint32_t dgn_RoundUnsigned(double v) {
    if (!(v > 0) || !isfinite(v)) return 0;
    const double r = floor(v + 0.5);
    // The result stops one short of the largest 32-bit value, so 4294967295 is never returned.
    return r >= 4294967294.0 ? 4294967294u : static_cast<uint32_t>(r);
}

void dgn_PointsToDoubles(DgnPointD* out, const DgnPoint* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = dgn_PointToDouble(in[i]);
}

DgnPointD dgn_PointToDouble(const DgnPoint& p) { return {double(p.x), double(p.y), double(p.z)}; }

void dgn_DoublePointToUnsigned(const DgnPointD& p, uint32_t out[3]) {
    out[0] = dgn_RoundUnsigned(p.x);
    out[1] = dgn_RoundUnsigned(p.y);
    out[2] = dgn_RoundUnsigned(p.z);
}

DgnPointD dgn_UnsignedPointToDouble(const uint32_t p[3]) { return {double(p[0]), double(p[1]), double(p[2])}; }

DgnPointD dgn_PointDifference(const DgnPointD& a, const DgnPointD& b, bool threeD) {
    return {a.x - b.x, a.y - b.y, threeD ? a.z - b.z : 0};
}

void dgn_PointsTo2D(DgnPoint* out, const DgnPoint* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = {in[i].x, in[i].y, 0};
}

void dgn_PointsTo3D(DgnPoint* out, const DgnPoint* in, int32_t n) { dgn_PointsWithZ(out, in, n, 0); }

void dgn_PointsWithZ(DgnPoint* out, const DgnPoint* in, int32_t n, int32_t z) {
    for (int32_t i = 0; i < n; ++i) out[i] = {in[i].x, in[i].y, z};
}

void dgn_IdentityMatrix(double out[9], bool threeD) {
    // The 2D form writes four values only, rows packed by two, so its ones are at 0 and 3 and the
    // rest of `out` is untouched.
    memset(out, 0, (threeD ? 9 : 4) * sizeof(double));
    if (threeD) out[0] = out[4] = out[8] = 1;
    else out[0] = out[3] = 1;
}

// The first point is the origin and the others are offsets from it: (100, 50), (5, -10) becomes
// (100, 50), (105, 40). Adding as unsigned makes an overflow wrap instead of being undefined. A
// second call would add the origin again.
void dgn_MakeAbsolute(DgnPoint* p, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        p[i].x = static_cast<int32_t>(static_cast<uint32_t>(p[i].x) + static_cast<uint32_t>(p[0].x));
        p[i].y = static_cast<int32_t>(static_cast<uint32_t>(p[i].y) + static_cast<uint32_t>(p[0].y));
        p[i].z = p[0].z;
    }
}

// Points on an axis need a fixed side: from `a`, a `b` straight right or equal is 1, straight left
// 2, straight down 3.
int32_t dgn_Quadrant(const DgnPoint& a, const DgnPoint& b) {
    if (b.y >= a.y) return b.x >= a.x ? 1 : 2;
    return b.x <= a.x ? 3 : 4;
}
