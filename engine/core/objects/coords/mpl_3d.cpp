// 4 × 4 matrices and 3D vectors for the 3D viewer and importers, and the window-to-model
// conversions of a 3D view.
#include "vx/mpl.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Both ways by the full-precision factors: the engine's rounded pair is off by 6e-11, and
// asin(1) at a quarter turn would then come back 5e-9 degrees away from 90.
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kRadToDeg = 180.0 / M_PI;

void Identity(MPL_Matrix3D* m) {
    memset(m, 0, sizeof *m);
    for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0;
}

// Takes n × n entries stored row by row, so one routine serves the 4 × 4 struct and the flat 3 × 3
// array. The tolerance is absolute: an entry of 1.0000005 still counts as 1.
bool IsIdentity(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::fabs(v[i * n + j] - (i == j ? 1.0 : 0.0)) > 1e-6) return false;
    return true;
}

// Returned by value, so a caller may store the product over one of its factors. Points are
// columns, hence a·b applies b first and then a.
MPL_Matrix3D Product(const MPL_Matrix3D& a, const MPL_Matrix3D& b) {
    MPL_Matrix3D c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            c.m[i][j] = s;
        }
    return c;
}

// Adds the last column as the shift and leaves the bottom row out, so there is no perspective
// divide. The result is gathered in r first, because p and o may be the same vector.
void Apply(const MPL_Matrix3D& m, const MPL_Vec3& p, MPL_Vec3& o) {
    MPL_Vec3 r = {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                  m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                  m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
    o = r;
}

double Dot(const MPL_Vec3& a, const MPL_Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

int32_t MPL_MTX3D_Init(MPL_Matrix3D* m) {
    if (!m) return 0;
    Identity(m);
    return 1;
}

int32_t MPL_MTX3D_Copy(const MPL_Matrix3D* s, MPL_Matrix3D* d) {
    if (!s || !d) return 0;
    memmove(d, s, sizeof *d);
    return 1;
}

int32_t MPL_MTX2D_Copy(const double* s, double* d) {
    if (!s || !d) return 0;
    memmove(d, s, 9 * sizeof(double));
    return 1;
}

int32_t MPL_MTX2D_Init(double* m) {
    if (!m) return 0;
    // Entries 0, 4 and 8 are the diagonal of a 3 × 3 matrix.
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return 1;
}

int32_t MPL_MTX3D_IsIdentityMatrix(const MPL_Matrix3D* m) {
    return m && IsIdentity(&m->m[0][0], 4) ? 1 : 0;
}

int32_t MPL_MTX2D_IsIdentityMatrix(const double* m) { return m && IsIdentity(m, 3) ? 1 : 0; }

// c may be a or b: the shortcuts copy with memmove and the full product is complete before it is
// stored. A factor within the identity tolerance is skipped and the other is copied bit for bit.
int32_t MPL_MTX3D_Mul(const MPL_Matrix3D* a, const MPL_Matrix3D* b, MPL_Matrix3D* c) {
    if (!a || !b || !c) return 0;
    if (MPL_MTX3D_IsIdentityMatrix(a)) return MPL_MTX3D_Copy(b, c);
    if (MPL_MTX3D_IsIdentityMatrix(b)) return MPL_MTX3D_Copy(a, c);
    *c = Product(*a, *b);
    return 1;
}

int32_t MPL_MTX3D_Trn(const MPL_Matrix3D* s, MPL_Matrix3D* d) {
    if (!s || !d) return 0;
    // Built aside, so that s and d may be the same matrix.
    MPL_Matrix3D t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.m[i][j] = s->m[j][i];
    *d = t;
    return 1;
}

// Returns 0 for success and -1 for failure, unlike the neighbouring matrix calls, which return 1
// and 0.
int32_t MPL_MTX3D_Inv(MPL_Matrix3D* m) {
    if (!m) return -1;
    // Gauss-Jordan in place with full pivoting, on a copy so that a singular matrix is
    // left as it was.
    MPL_Matrix3D a = *m;
    int pivRow[4], pivCol[4];
    bool used[4] = {false, false, false, false};
    double det = 1.0;
    for (int step = 0; step < 4; ++step) {
        int r = -1, c = -1;
        // Starts below zero so that a remaining block of zeros still yields a pivot, which the
        // determinant test then refuses. Only when every remaining entry is NaN does r stay -1.
        double best = -1.0;
        for (int i = 0; i < 4; ++i) {
            if (used[i]) continue;
            for (int j = 0; j < 4; ++j) {
                if (used[j]) continue;
                double v = std::fabs(a.m[i][j]);
                if (v > best) best = v, r = i, c = j;
            }
        }
        if (r < 0) return -1;
        // One flag covers row and column c, since the swap below puts the pivot on the diagonal.
        used[c] = true;
        if (r != c)
            for (int j = 0; j < 4; ++j) std::swap(a.m[r][j], a.m[c][j]);
        pivRow[step] = r;
        pivCol[step] = c;
        double piv = a.m[c][c];
        det *= piv;
        // The limit is on the product of the pivots so far, not on their ratio: a uniform scale of
        // 0.001 reaches 1e-9 at the last step and is refused. Written negated so that NaN fails
        // too.
        if (!(std::fabs(det) >= 1e-8)) return -1;
        // The cell becomes 1 before the row is divided and so ends as 1/piv, which is how the
        // inverse grows in the place of the input.
        a.m[c][c] = 1.0;
        for (int j = 0; j < 4; ++j) a.m[c][j] /= piv;
        for (int i = 0; i < 4; ++i) {
            if (i == c) continue;
            double f = a.m[i][c];
            // With f saved, the cleared cell receives -f/piv from the loop below, its entry in the
            // inverse.
            a.m[i][c] = 0.0;
            for (int j = 0; j < 4; ++j) a.m[i][j] -= f * a.m[c][j];
        }
    }
    // A row swap in the input is a column swap in the inverse, and the swaps must be undone last
    // to first.
    for (int step = 3; step >= 0; --step) {
        int r = pivRow[step], c = pivCol[step];
        if (r != c)
            for (int i = 0; i < 4; ++i) std::swap(a.m[i][r], a.m[i][c]);
    }
    *m = a;
    return 0;
}

// Angles are in degrees and the result is Rx·Ry·Rz, so a point turns about z first, then y, then
// x. MPL_MTX3D_Decompose depends on this order and these signs.
int32_t MPL_MTX3D_SetRotate(MPL_Matrix3D* m, double rx, double ry, double rz) {
    if (!m) return 0;
    double cx = std::cos(rx * kDegToRad), sx = std::sin(rx * kDegToRad);
    double cy = std::cos(ry * kDegToRad), sy = std::sin(ry * kDegToRad);
    double cz = std::cos(rz * kDegToRad), sz = std::sin(rz * kDegToRad);
    MPL_Matrix3D X, Y, Z;
    Identity(&X);
    Identity(&Y);
    Identity(&Z);
    X.m[1][1] = cx, X.m[1][2] = -sx, X.m[2][1] = sx, X.m[2][2] = cx;
    Y.m[0][0] = cy, Y.m[0][2] = sy, Y.m[2][0] = -sy, Y.m[2][2] = cy;
    Z.m[0][0] = cz, Z.m[0][1] = -sz, Z.m[1][0] = sz, Z.m[1][1] = cz;
    MPL_Matrix3D xy = Product(X, Y);
    return MPL_MTX3D_Mul(&xy, &Z, m);
}

int32_t MPL_MTX3D_SetRotateByAxis(MPL_Matrix3D* m, const MPL_Vec3* axis, double degrees) {
    if (!m || !axis) return 0;
    // Set before the axis is checked, so an axis of zero length returns 0 but leaves a usable
    // identity.
    Identity(m);
    double len = std::sqrt(Dot(*axis, *axis));
    if (!(len > 0.0)) return 0;
    double t = degrees * kDegToRad;
    // Unit quaternion of the rotation.
    double w = std::cos(t / 2), s = std::sin(t / 2);
    double x = axis->x / len * s, y = axis->y / len * s, z = axis->z / len * s;
    // For 90 degrees about z, w and z are both 0.7071, giving m00 = 0, m01 = -1 and m10 = 1, the
    // same sense of turn as in MPL_MTX3D_SetRotate.
    m->m[0][0] = 1 - 2 * (y * y + z * z);
    m->m[0][1] = 2 * (x * y - w * z);
    m->m[0][2] = 2 * (x * z + w * y);
    m->m[1][0] = 2 * (x * y + w * z);
    m->m[1][1] = 1 - 2 * (x * x + z * z);
    m->m[1][2] = 2 * (y * z - w * x);
    m->m[2][0] = 2 * (x * z - w * y);
    m->m[2][1] = 2 * (y * z + w * x);
    m->m[2][2] = 1 - 2 * (x * x + y * y);
    return 1;
}

int32_t MPL_MTX3D_SetRotateByPoints(MPL_Matrix3D* m, const MPL_Vec3* from, const MPL_Vec3* to) {
    if (!m || !from || !to) return 0;
    MPL_Vec3 a = *from, b = *to;
    MPL_VectorNormalize(&a);
    MPL_VectorNormalize(&b);
    // The cross product stands at right angles to both directions, and a positive turn about it
    // leads from a to b.
    MPL_Vec3 axis = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double d = Dot(a, b);
    // Rounding can put the dot product of two unit vectors just past 1, where acos gives NaN.
    d = d > 1.0 ? 1.0 : d < -1.0 ? -1.0 : d;
    return MPL_MTX3D_SetRotateByAxis(m, &axis, std::acos(d) * kRadToDeg);
}

int32_t MPL_MTX3D_SetScale(MPL_Matrix3D* m, double sx, double sy, double sz) {
    if (!m) return 0;
    Identity(m);
    m->m[0][0] = sx, m->m[1][1] = sy, m->m[2][2] = sz;
    return 1;
}

int32_t MPL_MTX3D_SetShift(MPL_Matrix3D* m, double dx, double dy, double dz) {
    if (!m) return 0;
    Identity(m);
    m->m[0][3] = dx, m->m[1][3] = dy, m->m[2][3] = dz;
    return 1;
}

int32_t MPL_MTX3D_PtMul(const MPL_Matrix3D* m, const MPL_Vec3* s, MPL_Vec3* d) {
    if (!m || !s || !d) return 0;
    Apply(*m, *s, *d);
    return 1;
}

int32_t MPL_MTX3D_BoxMul(const MPL_Matrix3D* m, const MPL_Box3D* s, MPL_Box3D* d) {
    if (!m || !s || !d) return 0;
    MPL_Box3D b = *s;
    Apply(*m, b.lo, d->lo);
    Apply(*m, b.hi, d->hi);
    return 1;
}

int32_t MPL_MTX3D_TransposeAndFlatten(const MPL_Matrix3D* m, double* flat) {
    if (!m || !flat) return 0;
    // Writes column after column, so the shift lands in flat[12] to flat[14].
    // MPL_MTX3D_TransposeAndUnflatten reads the same layout back.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) flat[j * 4 + i] = m->m[i][j];
    return 1;
}

int32_t MPL_MTX3D_TransposeAndUnflatten(const double* flat, MPL_Matrix3D* m) {
    if (!m || !flat) return 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m->m[i][j] = flat[j * 4 + i];
    return 1;
}

void MPL_MTX3D_Decompose(const MPL_Matrix3D* m, double* scale, MPL_Vec3* angles,
                         MPL_Vec3* shift) {
    if (!m || !scale || !angles || !shift) return;
    MPL_Vec3 o, e, zero = {0, 0, 0}, ex = {1, 0, 0};
    Apply(*m, zero, o);
    Apply(*m, ex, e);
    *shift = o;
    // The image of the unit x vector less that of the origin is the first column, whose length
    // serves as the one scale for all axes.
    MPL_Vec3 d = {e.x - o.x, e.y - o.y, e.z - o.z};
    *scale = std::sqrt(Dot(d, d));
    // The inverse of SetRotate's Rx·Ry·Rz, on the rotation part: m02 = sin ry,
    // m12 = −sin rx cos ry, m22 = cos rx cos ry, m01 = −cos ry sin rz, m00 = cos ry cos rz.
    // The scale is divided out first, since a scaled matrix would push asin out of range.
    double s = m->m[0][2] / (*scale > 0.0 ? *scale : 1.0);
    // Guards asin against a quotient that rounding has put just beyond ±1.
    s = s > 1.0 ? 1.0 : s < -1.0 ? -1.0 : s;
    double ry = std::asin(s), rx, rz;
    // asin keeps ry within ±90 degrees, so its cosine is not negative and cancels, as the scale
    // does, in both atan2 ratios. Near ±90 all four arguments approach zero and say nothing about
    // the angles.
    if (std::fabs(std::cos(ry)) > 1e-7) {
        rx = std::atan2(-m->m[1][2], m->m[2][2]);
        rz = std::atan2(-m->m[0][1], m->m[0][0]);
    } else {
        // Gimbal lock: only rx + rz or rx − rz is known; rx is taken as 0, leaving Ry·Rz.
        rx = 0.0;
        rz = std::atan2(m->m[1][0], m->m[1][1]);
    }
    *angles = {rx * kRadToDeg, ry * kRadToDeg, rz * kRadToDeg};
}

// Null gives -1, which no real length can be.
double MPL_VectorMagnitude(const MPL_Vec3* v) { return v ? std::sqrt(Dot(*v, *v)) : -1.0; }

int32_t MPL_VectorNormalize(MPL_Vec3* v) {
    if (!v) return -1;
    double len = std::sqrt(Dot(*v, *v));
    // A zero vector stays zero, and the call still returns 0.
    if (len != 0.0) v->x /= len, v->y /= len, v->z /= len;
    return 0;
}

int32_t MPL_ProjectPointToPlane(const MPL_Vec3* p, MPL_Vec3* out, const MPL_Plane* pl) {
    if (!p || !out || !pl) return -1;
    // The plane's own normal and offset together: normalising only the normal would move
    // the plane whenever (a, b, c) is not a unit vector.
    MPL_Vec3 n = {pl->a, pl->b, pl->c};
    double nn = Dot(n, n);
    // Compares the squared length, so the bound equals the 1e-8 on the length in
    // MPL_DistPointToPlane.
    if (!(nn >= 1e-16)) return -1;
    // t counts in lengths of n. For the plane 2z - 4 = 0 and a point at z = 5, t is 6 / 4 = 1.5
    // and the result has z = 5 - 1.5 · 2 = 2.
    double t = (Dot(n, *p) + pl->d) / nn;
    *out = {p->x - t * n.x, p->y - t * n.y, p->z - t * n.z};
    return 0;
}

int32_t MPL_DistPointToPlane(const MPL_Vec3* p, double a, double b, double c, double d,
                             double* out) {
    if (!p || !out) return -1;
    // The distance is signed, positive on the side the normal points to; dividing by the length
    // allows a normal that is not a unit vector.
    double len = std::sqrt(a * a + b * b + c * c);
    if (!(len >= 1e-8)) return -1;
    *out = (a * p->x + b * p->y + c * p->z + d) / len;
    return 0;
}

int32_t MPL_DistPointToLine(const MPL_Vec3* p1, const MPL_Vec3* p2, const MPL_Vec3* q,
                            double* out) {
    if (!p1 || !p2 || !q || !out) return -1;
    MPL_Vec3 u = {p2->x - p1->x, p2->y - p1->y, p2->z - p1->z};
    double uu = Dot(u, u);
    // uu is a squared length, so two points less than 1e-4 apart do not define a line.
    if (!(uu >= 1e-8)) return -1;
    MPL_Vec3 w = {q->x - p1->x, q->y - p1->y, q->z - p1->z};
    // The length of this cross product is the area spanned by u and w; divided by the base u it
    // leaves the height, the distance sought.
    MPL_Vec3 c = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    *out = std::sqrt(Dot(c, c) / uu);
    return 0;
}

// The return value is 0 in every case and the outcome is in code: 1 for a crossing between the two
// points, 2 for a first point already on the plane, 3 for none. out is written for 1 only.
int32_t MPL_IntersectLineAndPlane(double x1, double y1, double z1, double x2, double y2,
                                  double z2, MPL_Vec3* out, double a, double b, double c,
                                  double d, char* code) {
    char result;
    double u = a * x1 + b * y1 + c * z1 + d;
    // The plane's value at the first point less that at the second, with d cancelled. From z = 4
    // to z = -4 against the plane z = 0, u is 4, w is 8 and t is 0.5.
    double w = a * (x1 - x2) + b * (y1 - y2) + c * (z1 - z2);
    if (std::fabs(u) < 1e-8) {
        result = 2;
    } else if (!(std::fabs(w) >= 1e-8)) {
        result = 3;
    } else {
        double t = u / w;
        if (!(t >= 0.0 && t <= 1.0)) {
            result = 3;
        } else {
            if (out) *out = {x1 + t * (x2 - x1), y1 + t * (y2 - y1), z1 + t * (z2 - z1)};
            result = 1;
        }
    }
    if (code) *code = result;
    return 0;
}

int32_t MPL_DISPtoMODEL(const MPL_Rect* rect, const MPL_View3D* view, const int32_t point[2],
                        double out[2]) {
    if (!view || !rect || !point || !out) return 0;
    double z = view->zoom;
    // A zoom this near zero cannot be divided by; out is zeroed and 0 tells the caller so.
    if (std::fabs(z) < 1e-6) {
        out[0] = out[1] = 0.0;
        return 0;
    }
    out[0] = point[0] / z + view->modelOffsetX;
    // Display y runs opposite to model y, so the point is mirrored within the rectangle: with y1 =
    // 0, y2 = 1023, zoom 2 and no offset, y = 1000 gives 11.5. The cast makes the sum a double,
    // which cannot overflow as 32-bit integers could.
    out[1] = (double(rect->y1) + rect->y2 - point[1]) / z - view->modelOffsetY;
    return 1;
}

int32_t MPL_MODELtoDISP(const void*, const MPL_View3D* view, const double in[2],
                        int32_t out[2]) {
    if (!view || !in || !out) return 0;
    double z = view->dispZoom;
    if (std::fabs(z) < 1e-6) {
        out[0] = out[1] = 0;
        return 0;
    }
    // Converting a double outside the int32_t range is undefined, so large values stop at the
    // limits and NaN becomes 0.
    auto sat = [](double v) {
        return !(v == v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN
                                                                                  : int32_t(v);
    };
    out[0] = sat(std::floor((view->dispOffsetX + in[0]) / z));
    // The sign is turned after rounding down: a quotient of 2.5 gives -2 here, where flooring -2.5
    // would give -3.
    out[1] = sat(-std::floor((view->dispOffsetY + in[1]) / z));
    return 1;
}
