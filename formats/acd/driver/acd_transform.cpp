// Drawing transforms: drawing units to extended work coordinates, object coordinate systems,
// inserts, shapes, viewports and the writer's placement.
#include "acd_driver.h"

#include <math.h>
#include <string.h>

namespace {

// Scale between transformed drawing units and work coordinates: one unit becomes 4096 work units,
// so a fraction survives the conversion to an integer.
constexpr double kWork = 4096.0;
// Below this size in both x and y a unit vector counts as lying along z. It picks the helper axis
// in acd_ArbitraryAxisMatrix and tells plan views from tilted ones in acd_BuildViewportTransform.
constexpr double kAxisLimit = 1.0 / 64.0;

// Work coordinates keep to 32 bits: a coordinate past them sits on the page's edge instead
// of wrapping to its far side.
int32_t toWork(double v) {
    // Only NaN differs from itself. It has to go before the casts, since converting NaN or an
    // out-of-range double to int32_t is undefined.
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Points are column vectors, so in a * b it is b that acts on a point first. The product is
// collected in r, which lets out be the same array as a or b; the builders below rely on that.
void multiply(const double a[4][4], const double b[4][4], double out[4][4]) {
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    memcpy(out, r, sizeof r);
}

void identity(double m[4][4]) {
    memset(m, 0, sizeof(double) * 16);
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
}

void cross(const double* a, const double* b, double* out) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

// A normal whose small components are cleared; a zero normal counts as the z axis.
bool isPlainZ(double* n) {
    // The clearing happens in the caller's own array, and acd_RestoreTransform later depends on
    // seeing the cleaned values.
    for (int i = 0; i < 3; ++i)
        if (fabs(n[i]) < 1e-10) n[i] = 0.0;
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) n[2] = 1.0;
    return n[0] == 0.0 && n[1] == 0.0 && n[2] == 1.0;
}

} // namespace

extern "C" {

MPL_Point acd_PointToWork(const AcdViewContext* c, double x, double y, double z) {
    const double(*m)[4] = c->transform.m;
    const double X = (x * m[0][0] + y * m[0][1] + z * m[0][2] + m[0][3]) * kWork;
    // Work y runs opposite to drawing y, hence the negative factor: under an identity transform
    // (1, 2, 0) becomes (4096, -8192).
    const double Y = (x * m[1][0] + y * m[1][1] + z * m[1][2] + m[1][3]) * -kWork;
    return MPL_Point{toWork(X), toWork(Y)};
}

MPL_Point acd_PointToWork2D(const AcdViewContext* c, double x, double y) { return acd_PointToWork(c, x, y, 0.0); }

int32_t acd_PointToWorkChecked(const AcdViewContext* c, double x, double y, double z, MPL_Point* out) {
    const double(*m)[4] = c->transform.m;
    const double X = (x * m[0][0] + y * m[0][1] + z * m[0][2] + m[0][3]) * kWork;
    const double Y = (x * m[1][0] + y * m[1][1] + z * m[1][2] + m[1][3]) * -kWork;
    // A non-finite result returns 0 and leaves *out untouched. A finite but huge coordinate still
    // passes and is clamped by toWork.
    if (!isfinite(X) || !isfinite(Y)) return 0;
    *out = MPL_Point{toWork(X), toWork(Y)};
    return 1;
}

// Takes the 3x3 layout that acd_BuildShapeTransform writes, with the translation in column 2
// rather than 3. Fractions are dropped before scaling, so 2.7 becomes 2 and then 8192, keeping
// points on whole units.
MPL_Point acd_PointToWorkWhole(const AcdTransform* t, double x, double y) {
    const double X = trunc(x * t->m[0][0] + y * t->m[0][1] + t->m[0][2]);
    const double Y = trunc(x * t->m[1][0] + y * t->m[1][1] + t->m[1][2]);
    return MPL_Point{toWork(X * kWork), toWork(Y * -kWork)};
}

double acd_ScaleLength(const AcdViewContext* c, double length) { return length * c->transform.m[0][0]; }

// Measures the image of a length laid along the x axis. Using both components of the first column
// makes the result independent of rotation: a column of (3, 4) scales a length by 5 before kWork.
double acd_ScaledLengthToWork(const AcdTransform* t, double s) {
    const double a = s * t->m[0][0] * kWork, b = s * t->m[1][0] * kWork;
    return sqrt(a * a + b * b);
}

// Transforms the direction (cos a, sin a) and reads its angle back, so unequal scales and
// mirroring are accounted for. Translation is left out because a direction has no position. The
// result lies between -pi and pi.
double acd_TransformAngle(const AcdViewContext* c, double a) {
    const double(*m)[4] = c->transform.m;
    return atan2(cos(a) * m[1][0] + sin(a) * m[1][1], cos(a) * m[0][0] + sin(a) * m[0][1]);
}

void acd_IdentityTransform(AcdTransform* t) {
    identity(t->m);
    t->sx = t->sy = 1.0;
}

// Only the matrix is written; out->sx and out->sy keep whatever they held.
void acd_MultiplyTransform(const AcdTransform* a, const AcdTransform* b, AcdTransform* out) {
    multiply(a->m, b->m, out->m);
}

void acd_Multiply3x3(const double a[3][3], const double b[3][3], double out[3][3]) {
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    memcpy(out, r, sizeof r);
}

void acd_NormalizeVector(double* v) {
    const double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0) return;  // a zero vector stays zero rather than becoming NaN
    v[0] /= l, v[1] /= l, v[2] /= l;
}

// Builds the axes of an object coordinate system from its normal alone and stores them as columns,
// so the matrix takes object coordinates to world ones. The normal (0, 0, -1) gives x = (-1, 0, 0)
// and y = (0, 1, 0).
void acd_ArbitraryAxisMatrix(AcdTransform* out, const double* normal) {
    double n[3] = {normal[0], normal[1], normal[2]};
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) n[2] = 1.0;
    acd_NormalizeVector(n);
    static const double wy[3] = {0, 1, 0}, wz[3] = {0, 0, 1};
    double ax[3], ay[3];
    // World z crossed with a normal close to z would nearly vanish and give no usable x axis, so
    // world y takes its place there. The limit is meant for unit vectors, so n must be normalised
    // first.
    cross(fabs(n[0]) < kAxisLimit && fabs(n[1]) < kAxisLimit ? wy : wz, n, ax);
    acd_NormalizeVector(ax);
    cross(n, ax, ay);
    acd_NormalizeVector(ay);
    identity(out->m);
    for (int r = 0; r < 3; ++r) {
        out->m[r][0] = ax[r];
        out->m[r][1] = ay[r];
        out->m[r][2] = n[r];
    }
    out->sx = out->sy = 1.0;
}

// Expects the translation in column 3. The local result allows out and p to be the same array.
void acd_TransformPoint(double* out, const AcdTransform* m, const double* p) {
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = m->m[i][0] * p[0] + m->m[i][1] * p[1] + m->m[i][2] * p[2] + m->m[i][3];
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

// Puts the object coordinate system in front of t, so points pass through it first. scratch is
// filled only when the normal is not plain z; acd_RestoreTransform must be given the same normal
// array after this call.
void acd_ApplyExtrusion(AcdTransform* t, AcdTransform* scratch, double* normal) {
    if (isPlainZ(normal)) return;
    *scratch = *t;
    AcdTransform a;
    acd_ArbitraryAxisMatrix(&a, normal);
    multiply(scratch->m, a.m, t->m);
}

void acd_RestoreTransform(AcdTransform* t, const AcdTransform* scratch, const double* normal) {
    // Must agree with the test in acd_ApplyExtrusion, because for a plain z normal scratch was
    // never written. An uncleaned normal such as (1e-12, 0, 1) would fail this comparison and copy
    // that unset scratch over t.
    if (normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 1.0) return;
    *t = *scratch;
}

// Splits the x-y part into rotation, scales and shear. The rotation is the angle of the first
// column; turning both columns back by it leaves sx on the x axis and sy as the second column's
// height. A determinant near zero returns -1 with neutral values, so the outputs are set either
// way.
int32_t acd_DecomposeTransform(const AcdTransform* t, double* shear, double* sx, double* sy, double* rotation) {
    const double(*m)[4] = t->m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (fabs(det) < 1e-20) {
        *shear = 0, *sx = *sy = 1, *rotation = 0;
        return -1;
    }
    double r = atan2(m[1][0], m[0][0]);
    const double c = cos(r), s = sin(r);
    double x = c * m[0][0] + s * m[1][0];
    double y = c * m[1][1] - s * m[0][1];
    // The dot product of the two columns is zero when they are perpendicular. Dividing by the
    // determinant gives the sideways lean per unit of height when m[2][2] is 1; tiny values are
    // treated as rounding noise.
    double h = (m[0][0] * m[0][1] + m[1][1] * m[1][0]) / det;
    if (fabs(h) < 1e-6) h = 0;
    // A half turn negates both scales, so a mirror ends up in sx: scales (1, -1) come out as
    // rotation pi with (-1, 1). The rotation may therefore exceed pi.
    if (y < 0) {
        r += ACD_PI;
        x = -x, y = -y;
    }
    *shear = h, *sx = x, *sy = y, *rotation = r;
    return 0;
}

// Radii come in as drawing units and angles as radians; they are replaced by radii in work units
// and angles in millionths of a degree. The ellipse is expressed as a matrix acting on the unit
// circle, so multiplying by the view and decomposing yields the new radii and rotation.
void acd_TransformArc(double* rx, double* ry, double* rotation, double* start, double* end, const AcdViewContext* c) {
    AcdTransform l;
    acd_IdentityTransform(&l);
    if (*rotation == 0.0) {
        l.m[0][0] = *rx, l.m[1][1] = *ry;
    } else {
        const double co = cos(*rotation), si = sin(*rotation);
        l.m[0][0] = *rx * co, l.m[0][1] = -*ry * si;
        l.m[1][0] = *rx * si, l.m[1][1] = *ry * co;
    }
    AcdTransform p;
    multiply(c->transform.m, l.m, p.m);
    double shear = 0, sx = 1, sy = 1, r = 0;
    acd_DecomposeTransform(&p, &shear, &sx, &sy, &r);
    // Keeps a collapsed radius at 0.001 or more but preserves its sign, which the mirror cases
    // below still need.
    if (trunc(sx * 1000) == 0) sx = sx < 0 ? -0.001 : 0.001;
    if (trunc(sy * 1000) == 0) sy = sy < 0 ? -0.001 : 0.001;
    double s = *start, e = *end;
    if (shear != 0) EEL_ShearEllipseArc(&sx, &sy, &shear, &r, &s, &e);
    *rx = fabs(sx), *ry = fabs(sy);
    const double sweep = (e - s) * ACD_DEG * 1000000.0;
    // A sweep past 32 bits is many turns; what counts is whether it closes.
    const int64_t d = isfinite(sweep) && fabs(sweep) < 9.2e18 ? int64_t(sweep) : 0;
    const int32_t d32 = int32_t(uint32_t(uint64_t(d)));
    // A zero sweep also lands here, so equal start and end angles mean a full ellipse, as does a
    // sweep that is not finite.
    if (d32 % 360000000 == 0) {
        *start = 0, *end = 360000000.0;
    } else {
        // Two negative radii amount to a half turn, which keeps the arc's direction, so both
        // angles just shift by pi.
        if (sx < 0 && sy < 0) {
            s += ACD_PI, e += ACD_PI;
        } else if (sx < 0) {
            // One mirrored axis reverses the direction of travel, so the new start comes from the
            // old end. With sx negative an angle a becomes pi - a: an arc from 0 to 90 degrees
            // becomes 90 to 180.
            const double ns = atan2(sin(e), -cos(e)), ne = atan2(sin(s), -cos(s));
            s = ns, e = ne;
        } else if (sy < 0) {
            // With sy negative an angle a becomes -a, again with the ends swapped.
            const double ns = atan2(-sin(e), cos(e)), ne = atan2(-sin(s), cos(s));
            s = ns, e = ne;
        }
        *start = s * ACD_DEG * 1000000.0;
        *end = e * ACD_DEG * 1000000.0;
    }
    *rx *= kWork, *ry *= kWork;
    *rotation = r * ACD_DEG * 1000000.0;
}

// Inverts an affine transform through the cofactors of its 3x3 part, taking the bottom row to be 0
// 0 0 1. On -1 out is untouched; on success out may be the same object as in, since the result is
// built in o.
int32_t acd_InvertTransform(AcdTransform* out, const AcdTransform* in) {
    const double(*m)[4] = in->m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The stored scales are checked too because their reciprocals are taken below.
    if (det == 0.0 || !isfinite(det) || in->sx == 0.0 || in->sy == 0.0) return -1;
    double r[3][3];
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    AcdTransform o;
    identity(o.m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) o.m[i][j] = r[i][j];
        // The inverse must undo the translation after the linear part is inverted: scale 2 with
        // offset 10 inverts to scale 0.5 with offset -5.
        o.m[i][3] = -(r[i][0] * m[0][3] + r[i][1] * m[1][3] + r[i][2] * m[2][3]);
    }
    o.sx = 1.0 / in->sx, o.sy = 1.0 / in->sy;
    *out = o;
    return 0;
}

void acd_BuildInsertTransform(AcdTransform* t, const AcdTransform* parent, const double* insertion, double rotation,
                              double sx, double sy, double sz, const double* base, double* normal) {
    AcdTransform scratch;
    acd_ApplyExtrusion(t, &scratch, normal);
    double tr[4][4], ro[4][4], sc[4][4], tb[4][4], m[4][4];
    identity(tr), identity(ro), identity(sc), identity(tb);
    tr[0][3] = insertion[0], tr[1][3] = insertion[1], tr[2][3] = insertion[2];
    const double c = cos(rotation), s = sin(rotation);
    ro[0][0] = c, ro[0][1] = -s, ro[1][0] = s, ro[1][1] = c;
    sc[0][0] = sx, sc[1][1] = sy, sc[2][2] = sz;
    tb[0][3] = -base[0], tb[1][3] = -base[1], tb[2][3] = -base[2];
    // Read from right to left: the base point moves to the origin, then come scale, rotation and
    // the move to the insertion point. With base (1, 0), sx 2, a quarter turn and insertion (10,
    // 10), the point (3, 0) goes to (2, 0), (4, 0), (0, 4) and finally (10, 14).
    multiply(tr, ro, m);
    multiply(m, sc, m);
    multiply(m, tb, m);
    if (parent) multiply(parent->m, m, m);
    memcpy(t->m, m, sizeof m);
}

// Fills a 3x3 matrix with translation in column 2; column 3 and row 3 are not written, so pass it
// to acd_PointToWorkWhole, not acd_TransformPoint. The slant k acts before the rotation: with k
// 0.5, h 2 and no rotation, (0, 1) leans over to (1, 2).
void acd_BuildShapeTransform(AcdTransform* out, double rotation, double k, double w, double h, double x, double y) {
    const double c = cos(rotation), s = sin(rotation);
    out->m[0][0] = c * w, out->m[0][1] = (c * k - s) * h, out->m[0][2] = x;
    out->m[1][0] = s * w, out->m[1][1] = (s * k + c) * h, out->m[1][2] = y;
    out->m[2][0] = 0, out->m[2][1] = 0, out->m[2][2] = 1;
    out->sx = w, out->sy = h;
}

void acd_BuildWriterTransform(AcdTransform* out, const AcdTransform* parent, double x, double y, double sx, double sy,
                              double px, double py, double rotation) {
    double s[4][4], r[4][4], w[4][4];
    identity(s), identity(r);
    // The offsets make the pivot (px, py) land on (x, y) after scaling.
    s[0][0] = sx, s[1][1] = sy, s[0][3] = x - sx * px, s[1][3] = y - sy * py;
    const double c = cos(rotation), n = sin(rotation);
    r[0][0] = c, r[0][1] = -n, r[1][0] = n, r[1][1] = c;
    // Rotation is about (x, y), so the pivot stays there whatever the angle.
    r[0][3] = x - c * x + n * y;
    r[1][3] = y - n * x - c * y;
    multiply(r, s, w);
    if (!parent) {
        memcpy(out->m, w, sizeof w);
        out->sx = sx, out->sy = sy;
        return;
    }
    // The parent can add its own scale and rotation, so sx and sy are measured from the finished
    // product instead of taken from the arguments. A mirror in y is then reported in sx.
    multiply(parent->m, w, out->m);
    double shear = 0, dx = 1, dy = 1, rot = 0;
    acd_DecomposeTransform(out, &shear, &dx, &dy, &rot);
    out->sx = dx, out->sy = dy;
}

// Moves the target to the origin, turns the view direction onto +z, spins the picture about that
// axis, then scales and shifts it. A zero direction counts as a view from above.
int32_t acd_BuildViewportTransform(AcdTransform* out, const double* offset, const double* target,
                                   const double* direction, double twist, double sx, double sy, double sz) {
    double t[4][4], ry[4][4], rx[4][4], rz[4][4], s[4][4], w[4][4];
    identity(t), identity(ry), identity(rx), identity(rz), identity(s);
    t[0][3] = -target[0], t[1][3] = -target[1], t[2][3] = -target[2];
    double dir[3] = {direction[0], direction[1], direction[2]};
    if (dir[0] == 0 && dir[1] == 0 && dir[2] == 0) dir[2] = 1;
    acd_NormalizeVector(dir);
    const double d = sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    // Looking almost straight along y leaves d too small to divide by. The first turn is then
    // skipped and the tilt about x does the work.
    if (d > 0.001) {
        ry[0][0] = dir[2] / d, ry[0][2] = -dir[0] / d;
        ry[2][0] = dir[0] / d, ry[2][2] = dir[2] / d;
    }
    rx[1][1] = d, rx[1][2] = -dir[1], rx[2][1] = dir[1], rx[2][2] = d;
    multiply(rx, ry, w);
    multiply(w, t, w);
    double turn = twist;
    // Column 2 of w is where world z falls in the view. In a tilted view it is turned to point up
    // before twist is added: direction (1, 0, 0) gives (-1, 0), and a turn of -90 degrees brings
    // it to (0, 1). Seen from above or below, z has no usable direction on the page, so twist
    // stands alone.
    if (!(fabs(w[0][2]) < kAxisLimit && fabs(w[1][2]) < kAxisLimit)) turn = twist + 1.5707963267 - atan2(w[1][2], w[0][2]);
    const double c = cos(turn), n = sin(turn);
    rz[0][0] = c, rz[0][1] = -n, rz[1][0] = n, rz[1][1] = c;
    s[0][0] = sx, s[1][1] = sy, s[2][2] = sz;
    multiply(s, rz, out->m);
    multiply(out->m, w, out->m);
    // Added after scaling, so the offset is in output units and the target lands exactly on it.
    out->m[0][3] += offset[0], out->m[1][3] += offset[1], out->m[2][3] += offset[2];
    out->sx = sx, out->sy = sy;
    return 0;
}

void acd_RotatePoint2D(double* p, const double* centre, double angle) {
    const double c = cos(angle), s = sin(angle);
    // Both differences are taken first because p[0] is overwritten before p[1] is computed.
    const double dx = p[0] - centre[0], dy = p[1] - centre[1];
    p[0] = centre[0] + dx * c - dy * s;
    p[1] = centre[1] + dx * s + dy * c;
}

// Truncates towards zero, so 45.26 degrees gives 452. Values that are not finite or would not fit
// the 64-bit cast give 0.
int64_t acd_RadiansToTenths(double angle) {
    const double v = angle * ACD_DEG * 10.0;
    if (!isfinite(v) || fabs(v) > 9.2e18) return 0;
    return int64_t(v);
}

void acd_Midpoint(double* out, const double* p1, const double* p2) {
    for (int i = 0; i < 3; ++i) out[i] = p1[i] + (p2[i] - p1[i]) / 2;
}

// Ignores z; hypot avoids the overflow that squaring large differences could cause.
double acd_Distance2D(const double* p1, const double* p2) { return hypot(p2[0] - p1[0], p2[1] - p1[1]); }

} // extern "C"
