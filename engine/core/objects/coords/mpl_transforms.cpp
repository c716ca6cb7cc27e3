// The transform service: plane transforms kept with their inverse, and plane matrices.
#include "objects/coords/mpl_internal.h"

#include "vx/rmm.h"

#include <cmath>
#include <cstring>

using namespace vx::mpl;

namespace {

// Keeps a plane transform as parameters (offsets, scales, angle, mirror) together with the matrix
// built from them, its inverse and values read back from the matrix. The parameter setters store
// their fields and call Rebuild, which refreshes all the derived parts, so point and rectangle
// conversions only have to apply a ready matrix. MPL_Srv_MultXform and MPL_Srv_BuildMap instead
// write the matrix directly and leave the parameters as they were. When a matrix is singular the
// inverse is not updated, so a result of -1 from a setter means matrix and inverse no longer
// belong together.
const MPL_Matrix kIdentity = {1, 0, 0, 1, 0, 0, 0, 0, 1};

// Exact comparison is enough here, because Rebuild writes these three values as constants.
bool Affine(const MPL_Matrix& m) { return m.p0 == 0.0 && m.p1 == 0.0 && m.p2 == 1.0; }

// The inverse of m into out; out is not touched when m is singular.
int32_t Invert(const MPL_Matrix& m, MPL_Matrix* out) {
    if (Affine(m)) {
        double det = m.m00 * m.m11 - m.m01 * m.m10;
        // The limit is absolute: a uniform scale of 0.00001 has a determinant of 1e-10 and counts
        // as singular. Written as a negation so that a NaN determinant is refused too.
        if (!(std::fabs(det) >= 1e-9)) return -1;
        MPL_Matrix r;
        r.m00 = m.m11 / det;
        r.m01 = -m.m01 / det;
        r.m10 = -m.m10 / det;
        r.m11 = m.m00 / det;
        // The inverse offset is the old offset sent through the inverted linear part, negated.
        // Scale 2 with offset 10 inverts to scale 0.5 with offset -5.
        r.tx = -(r.m00 * m.tx + r.m01 * m.ty);
        r.ty = -(r.m10 * m.tx + r.m11 * m.ty);
        r.p0 = r.p1 = 0.0;
        r.p2 = 1.0;
        *out = r;
        return 0;
    }
    // Rows (m00, m01, tx), (m10, m11, ty), (p0, p1, p2).
    double a = m.m00, b = m.m01, c = m.tx, d = m.m10, e = m.m11, f = m.ty, g = m.p0, h = m.p1,
           k = m.p2;
    // Cofactors of the first row, which give the determinant and also form the first column of the
    // inverse.
    double A = e * k - f * h, B = -(d * k - f * g), C = d * h - e * g;
    double det = a * A + b * B + c * C;
    if (!(std::fabs(det) >= 1e-9)) return -1;
    MPL_Matrix r;
    r.m00 = A / det;
    r.m01 = -(b * k - c * h) / det;
    r.tx = (b * f - c * e) / det;
    r.m10 = B / det;
    r.m11 = (a * k - c * g) / det;
    r.ty = -(a * f - c * d) / det;
    r.p0 = C / det;
    r.p1 = -(a * h - b * g) / det;
    r.p2 = (a * e - b * d) / det;
    *out = r;
    return 0;
}

// a·b as 3 × 3 matrices: b is applied first.
MPL_Matrix Multiply(const MPL_Matrix& a, const MPL_Matrix& b) {
    const double A[3][3] = {{a.m00, a.m01, a.tx}, {a.m10, a.m11, a.ty}, {a.p0, a.p1, a.p2}};
    const double B[3][3] = {{b.m00, b.m01, b.tx}, {b.m10, b.m11, b.ty}, {b.p0, b.p1, b.p2}};
    double C[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) C[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    // MPL_Matrix is filled with the linear part first, then tx and ty, then the bottom row; it is
    // not in row order.
    return {C[0][0], C[0][1], C[1][0], C[1][1], C[0][2], C[1][2], C[2][0], C[2][1], C[2][2]};
}

// Fills only the dec fields from the matrix and never changes the parameters. The offsets are the
// matrix's own, so they already include the pre-offset.
void Decompose(MPL_Xform* x) {
    const MPL_Matrix& m = x->matrix;
    double angle;
    int32_t mirror = 0;
    if (m.m01 == 0.0 && m.m11 > 0.0) {
        angle = 0.0;
        // The mirror is flagged and also stays in the sign of the scale: m00 = -2 with m11 = 2
        // gives angle 0, decMirror 1 and decScaleX -2.
        mirror = m.m00 < 0.0;
    } else if (m.m01 < 0.0 && m.m11 == 0.0) {
        angle = M_PI / 2;
        mirror = m.m00 < 0.0;
    } else if (m.m01 == 0.0 && m.m11 < 0.0) {
        angle = M_PI;
        mirror = m.m00 > 0.0;
    } else if (m.m01 > 0.0 && m.m11 == 0.0) {
        angle = 3 * M_PI / 2;
        mirror = m.m00 > 0.0;
    } else {
        // Also reached by a quarter turn from Rebuild, whose cosine is about 6e-17 and not zero.
        // The angle is that of the turned x axis and decMirror stays 0; without shear, a
        // reflection then shows as a negative decScaleY.
        angle = std::atan2(m.m10, m.m00);
    }
    x->decAngle = angle;
    x->decMirror = mirror;
    x->decOffsetX = m.tx;
    x->decOffsetY = m.ty;
    // Divide by the larger of cos and sin: at a quarter or half turn the other is only
    // rounding noise.
    double c = std::cos(angle), s = std::sin(angle);
    if (std::fabs(c) >= std::fabs(s)) {
        x->decScaleX = m.m00 / c;
        x->decScaleY = m.m11 / c;
    } else {
        x->decScaleX = m.m10 / s;
        x->decScaleY = -m.m01 / s;
    }
}

// A point is moved by the pre-offset, scaled, with x negated for a mirror, then rotated and moved
// by the post-offset. With scale 2, pre-offset 1 and post-offset 10, x = 3 becomes 2 * (3 + 1) +
// 10 = 18.
int32_t Rebuild(MPL_Xform* x) {
    double s = x->mirror ? -x->scaleX : x->scaleX, t = x->scaleY;
    double c = std::cos(x->angle), n = std::sin(x->angle);
    MPL_Matrix& m = x->matrix;
    m.m00 = c * s;
    m.m01 = -n * t;
    m.m10 = n * s;
    m.m11 = c * t;
    m.tx = x->postOffsetX + m.m00 * x->preOffsetX + m.m01 * x->preOffsetY;
    m.ty = x->postOffsetY + m.m10 * x->preOffsetX + m.m11 * x->preOffsetY;
    m.p0 = m.p1 = 0.0;
    m.p2 = 1.0;
    int32_t rc = Invert(m, &x->inverse);
    Decompose(x);
    return rc;
}

// Uses the first two rows only; the bottom row takes no part. Taking x and y by value lets the
// outputs overwrite the source point.
inline void Apply(const MPL_Matrix& m, double x, double y, double& ox, double& oy) {
    ox = m.m00 * x + m.m01 * y + m.tx;
    oy = m.m10 * x + m.m11 * y + m.ty;
}

inline void ApplyI(const MPL_Matrix& m, const MPL_Point& s, MPL_Point& d) {
    double x, y;
    Apply(m, s.x, s.y, x, y);
    d = {Trunc(x), Trunc(y)};
}

// Converts two opposite corners and keeps their roles, so a mirror or turn can leave x1 greater
// than x2. Reading s completely before writing d allows both to be the same rectangle.
int32_t CvtIRect(const MPL_Rect* s, MPL_Rect* d, const MPL_Matrix& m) {
    MPL_Point a = {s->x1, s->y1}, b = {s->x2, s->y2};
    ApplyI(m, a, a);
    ApplyI(m, b, b);
    *d = {a.x, b.x, a.y, b.y};
    return 0;
}

int32_t CvtFRect(const MPL_FRect* s, MPL_FRect* d, const MPL_Matrix& m) {
    double ax, ay, bx, by;
    Apply(m, s->x1, s->y1, ax, ay);
    Apply(m, s->x2, s->y2, bx, by);
    *d = {ax, bx, ay, by};
    return 0;
}

} // namespace

MPL_Xform* MPL_Srv_AllocXform(void) {
    MPL_Xform* x =
        static_cast<MPL_Xform*>(RMM_AllocName(1, sizeof(MPL_Xform), "mplsrvx", __LINE__));
    if (!x) return nullptr;
    memset(x, 0, sizeof *x);
    x->refRes = 1200;
    x->scaleX = x->scaleY = 1.0;
    // The pre-offset starts at 1, so a new transform is not the identity: it moves (0, 0) to (1,
    // 1).
    x->preOffsetX = x->preOffsetY = 1.0;
    Rebuild(x);
    return x;
}

MPL_Matrix* MPL_Srv_AllocMatrix(void) {
    MPL_Matrix* m =
        static_cast<MPL_Matrix*>(RMM_AllocName(1, sizeof(MPL_Matrix), "mplsrvx", __LINE__));
    if (m) *m = kIdentity;
    return m;
}

// Transforms and matrices are released the same way, through MPL_FreeMap.
int32_t MPL_Srv_FreeXform(void* block) { return MPL_FreeMap(block); }
int32_t MPL_Srv_FreeMatrix(void* block) { return MPL_FreeMap(block); }

// aspect is the ratio of the y scale to the x scale. The new scales stay stored even when Rebuild
// returns -1, as it does for a scale of 0.
int32_t MPL_Set_Scale(double scale, double aspect, MPL_Xform* x) {
    if (!x) return -1;
    x->scaleX = scale;
    x->scaleY = scale * aspect;
    return Rebuild(x);
}

int32_t MPL_Set_Resolution(int32_t xRes, int32_t yRes, MPL_Xform* x) {
    if (!x || xRes == 0 || yRes == 0) return -1;
    // With the initial refRes of 1200, a resolution of 300 gives scale 4. The cast keeps the
    // fraction that integer division would drop.
    x->scaleX = double(x->refRes) / xRes;
    x->scaleY = double(x->refRes) / yRes;
    return Rebuild(x);
}

// The angle is in radians; any non-zero mirror negates x before the rotation.
int32_t MPL_Set_Rotation(double angle, int32_t mirror, MPL_Xform* x) {
    if (!x) return -1;
    x->angle = angle;
    x->mirror = mirror;
    return Rebuild(x);
}

// Given in source units, so scale and rotation act on it; the post-offset is in target units and
// is added unchanged.
int32_t MPL_Set_PreOffset(double px, double py, MPL_Xform* x) {
    if (!x) return -1;
    x->preOffsetX = px;
    x->preOffsetY = py;
    return Rebuild(x);
}

int32_t MPL_Set_PostOffset(double px, double py, MPL_Xform* x) {
    if (!x) return -1;
    x->postOffsetX = px;
    x->postOffsetY = py;
    return Rebuild(x);
}

// Sets every parameter with a single rebuild, so no mix of old and new values is ever inverted.
// refRes and dirty keep their values.
int32_t MPL_Set_Xform(double preX, double preY, double scale, double aspect, double angle,
                      int32_t mirror, double postX, double postY, MPL_Xform* x) {
    if (!x) return -1;
    x->preOffsetX = preX;
    x->preOffsetY = preY;
    x->scaleX = scale;
    x->scaleY = scale * aspect;
    x->angle = angle;
    x->mirror = mirror;
    x->postOffsetX = postX;
    x->postOffsetY = postY;
    return Rebuild(x);
}

int32_t MPL_Set_DISPOffset(const MPL_Rect* rect, int32_t width, int32_t height, MPL_Xform* x) {
    if (!x || !rect) return -1;
    MPL_Matrix m = x->matrix;
    // The offsets are cleared first so that the rectangle is only scaled and turned; an earlier
    // post-offset would otherwise feed into the new one.
    m.tx = m.ty = 0.0;
    x->matrix.tx = x->matrix.ty = 0.0;
    MPL_Rect r;
    CvtIRect(rect, &r, m);
    // A converted span of 0 to 100 in a width of 300 gives 0 + (0 - 100 + 300) * 0.5 = 100. The
    // cast makes the sum floating point, which avoids integer overflow and keeps halves.
    x->postOffsetX = r.x1 + (double(r.x1) - r.x2 + width) * 0.5;
    x->postOffsetY = r.y1 + (double(r.y1) - r.y2 + height) * 0.5;
    return Rebuild(x);
}

// Only stores the flag for MPL_Get_Rotation to report; nothing is rebuilt.
int32_t MPL_Set_Dirty(int32_t flag, MPL_Xform* x) {
    if (!x) return -1;
    x->dirty = flag;
    return 0;
}

// Reports the scales as set, not those read back from the matrix, so they do not follow
// MPL_Srv_MultXform. Either output may be null.
int32_t MPL_Get_ScaleXY(double* sx, double* sy, const MPL_Xform* x) {
    if (!x) return -1;
    if (sx) *sx = x->scaleX;
    if (sy) *sy = x->scaleY;
    return 0;
}

int32_t MPL_Get_Rotation(MPL_XformRotation* out, const MPL_Xform* x) {
    if (!x || !out) return -1;
    out->angle = x->angle;
    out->mirror = x->mirror;
    out->dirty = x->dirty;
    return 0;
}

int32_t MPL_Get_Mirror(const MPL_Xform* x) { return x && x->mirror ? 1 : 0; }

int32_t MPL_Get_Xform(void*, void*) { return 0; }

int32_t MPL_Srv_InvertMatrix(MPL_Matrix* out, const MPL_Xform* x) {
    if (!x || !out) return -1;
    // Computed afresh from the matrix, because the stored inverse may date from an earlier one.
    return Invert(x->matrix, out);
}

// b acts first, then a. The parameters are not updated, so the next setter that rebuilds discards
// this product. Returns 0 even for a singular product, where MPL_Srv_BuildMap returns -1.
int32_t MPL_Srv_MultXform(MPL_Xform* x, const MPL_Matrix* a, const MPL_Matrix* b) {
    if (!x || !a || !b) return -1;
    x->matrix = Multiply(*a, *b);
    Invert(x->matrix, &x->inverse);
    Decompose(x);
    return 0;
}

int32_t MPL_Srv_BuildMap(MPL_Xform* x, const MPL_Matrix* a, const MPL_Matrix* b) {
    if (!x || !a || !b) return -1;
    x->matrix = Multiply(*a, *b);
    int32_t rc = Invert(x->matrix, &x->inverse);
    Decompose(x);
    return rc;
}

// Splits the linear part into a rotation times scales and a shear measured in units of scaleY: m00
// = 2, m01 = 1, m11 = 4 gives scales 2 and 4 and shear 0.25. On -1 some outputs may already be
// written.
int32_t MPL_Srv_DecomposeMatrix(const MPL_Matrix* m, double* scaleX, double* scaleY,
                                double* shear, double* angle) {
    if (!m || !scaleX || !scaleY || !shear || !angle) return -1;
    if (m->m10 == 0.0) {
        *angle = 0.0;
        *scaleX = m->m00;
        *scaleY = m->m11;
        if (m->m11 == 0.0) return -1;
        *shear = m->m01 / m->m11;
    } else if (m->m00 == 0.0) {
        *angle = 1.5707963267;
        *scaleX = m->m10;
        *scaleY = -m->m01;
        if (m->m01 == 0.0) return -1;
        *shear = -m->m11 / m->m01;
    } else {
        // With both first-column entries non-zero, scaleX is that column's length and scaleY
        // equals det / scaleX.
        double det = m->m00 * m->m11 - m->m10 * m->m01;
        if (det == 0.0) return -1;
        *angle = std::atan2(m->m10, m->m00);
        double c = std::cos(*angle), s = std::sin(*angle);
        *scaleX = c * m->m00 + s * m->m10;
        *scaleY = c * m->m11 - s * m->m01;
        *shear = (m->m00 * m->m01 + m->m11 * m->m10) / det;
    }
    // Negating both scales equals a half turn, so adding pi keeps the same matrix. scaleY ends up
    // positive and a reflection stays in the sign of scaleX.
    if (*scaleY < 0) {
        *angle += 3.1415926534;
        *scaleX = -*scaleX;
        *scaleY = -*scaleY;
    }
    return 0;
}

int32_t MPL_Srv_iPtsEqual(const MPL_Point* p, const MPL_Point* q) {
    return p->x == q->x && p->y == q->y ? 1 : 0;
}
int32_t MPL_PtsEqual(const MPL_Point* p, const MPL_Point* q) { return MPL_Srv_iPtsEqual(p, q); }

int32_t MPL_Srv_iRectsEqual(const MPL_Rect* a, const MPL_Rect* b) {
    return a->x1 == b->x1 && a->x2 == b->x2 && a->y1 == b->y1 && a->y2 == b->y2 ? 1 : 0;
}

// Returns 1 when all four coordinates are zero, and 0 for any other rectangle.
int32_t MPL_Srv_iRectSet(const MPL_Rect* r) {
    return r->x1 == 0 && r->x2 == 0 && r->y1 == 0 && r->y2 == 0 ? 1 : 0;
}

// Only x is checked, so s and d must be valid; they may be the same point.
int32_t MPL_Cvt_iPt(const MPL_Point* s, MPL_Point* d, const MPL_Xform* x) {
    if (!x) return -1;
    ApplyI(x->matrix, *s, *d);
    return 0;
}

int32_t MPL_CvtInv_iPt(const MPL_Point* s, MPL_Point* d, const MPL_Xform* x) {
    if (!x) return -1;
    ApplyI(x->inverse, *s, *d);
    return 0;
}

int32_t MPL_Cvt_fPt(const MPL_FPoint* s, MPL_FPoint* d, const MPL_Xform* x) {
    if (!x) return -1;
    double a, b;
    Apply(x->matrix, s->x, s->y, a, b);
    *d = {a, b};
    return 0;
}

int32_t MPL_CvtInv_fPt(const MPL_FPoint* s, MPL_FPoint* d, const MPL_Xform* x) {
    if (!x) return -1;
    double a, b;
    Apply(x->inverse, s->x, s->y, a, b);
    *d = {a, b};
    return 0;
}

int32_t MPL_Cvt_iRect(const MPL_Rect* s, MPL_Rect* d, const MPL_Xform* x) {
    return x ? CvtIRect(s, d, x->matrix) : -1;
}

int32_t MPL_CvtInv_iRect(const MPL_Rect* s, MPL_Rect* d, const MPL_Xform* x) {
    return x ? CvtIRect(s, d, x->inverse) : -1;
}

int32_t MPL_Cvt_fRect(const MPL_FRect* s, MPL_FRect* d, const MPL_Xform* x) {
    return x ? CvtFRect(s, d, x->matrix) : -1;
}

int32_t MPL_CvtInv_fRect(const MPL_FRect* s, MPL_FRect* d, const MPL_Xform* x) {
    return x ? CvtFRect(s, d, x->inverse) : -1;
}

// No conversion is defined for a lone scalar: it passes through.
int32_t MPL_Cvt_fScalar(const double* s, double* d, const MPL_Xform*) {
    if (!s || !d) return -1;
    *d = *s;
    return 0;
}
int32_t MPL_CvtInv_fScalar(const double* s, double* d, const MPL_Xform* x) {
    return MPL_Cvt_fScalar(s, d, x);
}

// The destination comes first here, the reverse of the MPL_Cvt functions.
int32_t MPL_Xlat_IPOINT(MPL_Point* d, const MPL_Point* s, const MPL_Matrix* m) {
    if (!m) return -1;
    ApplyI(*m, *s, *d);
    return 0;
}

int32_t MPL_Xlat_FPOINT(MPL_FPoint* d, const MPL_FPoint* s, const MPL_Matrix* m) {
    if (!m) return -1;
    double a, b;
    Apply(*m, s->x, s->y, a, b);
    *d = {a, b};
    return 0;
}

int32_t MPL_Xlat_IRECT(MPL_Rect* d, const MPL_Rect* s, const MPL_Matrix* m) {
    if (!m) return -1;
    CvtIRect(s, d, *m);
    // Unlike MPL_Cvt_iRect, the result also goes through Normalise, since the converted corners
    // may have swapped order.
    Normalise(*d);
    return 0;
}

int32_t MPL_Xlat_FRECT(MPL_FRect* d, const MPL_FRect* s, const MPL_Matrix* m) {
    if (!m) return -1;
    CvtFRect(s, d, *m);
    Normalise(*d);
    return 0;
}

// Changes the point only if one of the set scales is above 1. The lambda reduces to v + 1 for v >=
// 0 and to v for negative values: 3 becomes 4 and -3 stays -3.
int32_t MPL_Cvt_PT_Center(MPL_FPoint* p, const MPL_Xform* x) {
    if (!x || !p) return -1;
    if (x->scaleX > 1.0 || x->scaleY > 1.0) {
        auto centre = [](double v) {
            return v >= 0 ? (v + (v + 1) + 1) * 0.5 : (v + (v - 1) + 1) * 0.5;
        };
        p->x = centre(p->x);
        p->y = centre(p->y);
    }
    return 0;
}
