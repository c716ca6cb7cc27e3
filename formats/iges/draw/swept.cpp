// Swept surfaces and the curve evaluator. The 3D pass's offer to the 3D geometry conversion
// and the quad strips come with the 3D library; the wire-frame is drawn here.
#include "swept.h"

#include "build3d.h"
#include "arcs.h"
#include "bspline.h"
#include "drawctx.h"
#include "igs3d.h"
#include "drawlib.h"
#include "geomrec.h"
#include "psplines.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The nesting of curve evaluations through composite members, bounded as drawing is.
int32_t g_evalDepth = 0;
// A composite whose member is itself a composite comes back here through drw_EvalCurve, and a file
// can make one contain itself. At this depth the evaluation returns -1 instead of recursing until
// the stack runs out.
constexpr int32_t kMaxEvalDepth = 64;

// A referenced record read for evaluation and released however the caller leaves.
struct Held {
    IgesEntity e{};
    explicit Held(int32_t n) { drw_ReadEntity(n, &e); }
    ~Held() { drw_ReleaseEntity(&e); }
};

// The first move of a surface is a plain move, every later one a group move.
struct Moves {
    // It is 0 until the first To and 2 from then on, so a converter must keep one Moves for its
    // whole wire-frame.
    int32_t op = 0;
    void To(double x, double y, double z) {
        drw_MoveTo(op, x, y, z);
        op = 2;
    }
};

}  // namespace

// Blends the two ends linearly: with x from 0 to 8, t = 0.25 gives 2. The parameter is not
// clamped, so a t outside 0 to 1 lands beyond the ends.
int32_t drw_EvalLine(const IgesEntity* e, double t, double point[3]) {
    const auto* r = static_cast<const IgesLine110*>(e->Params);
    if (!r) return -1;
    point[0] = (1 - t) * r->Start.x + t * r->End.x;
    point[1] = (1 - t) * r->Start.y + t * r->End.y;
    point[2] = (1 - t) * r->Start.z + t * r->End.z;
    return 0;
}

// Gives the same location at whatever parameter, which lets a point stand where a curve is
// expected, as a composite member or as one side of a ruled surface.
int32_t drw_EvalPoint(const IgesEntity* e, double, double point[3]) {
    const auto* r = static_cast<const IgesPoint116*>(e->Params);
    if (!r) return -1;
    point[0] = r->Location.x, point[1] = r->Location.y, point[2] = r->Location.z;
    return 0;
}

int32_t drw_EvalCompositeCurve(const IgesEntity* e, double t, double point[3]) {
    const auto* r = static_cast<const IgesComposite102*>(e->Params);
    if (!r || !r->Members || r->N < 1) return -1;
    // Members share the parameter range equally, whatever their lengths. With four members, t =
    // 0.6 gives u = 2.4: member 2 at its local parameter 0.4.
    const double u = r->N * t;
    int32_t index = 0;
    double local = 0;
    if (u != 0) {
        index = int32_t(std::floor(u));
        local = u - std::floor(u);
    }
    // At t = 1 the index is one past the last member: the last member's end.
    if (index >= r->N) index = r->N - 1, local = 1;
    // A negative t gives a negative index and is refused before the member list is read with it.
    if (index < 0 || g_evalDepth >= kMaxEvalDepth) return -1;
    Held member(r->Members[index]);
    // drw_EvalCurve writes four values while this function promises only three, so the result
    // passes through a local array and w is dropped.
    double p[4];
    g_evalDepth++;
    const int32_t result = drw_EvalCurve(&member.e, p, local);
    g_evalDepth--;
    std::memcpy(point, p, 3 * sizeof(double));
    return result;
}

// A type without an evaluator returns before point is touched. For the others the entity's own
// matrix is applied after the evaluator; a composite's member has thus been through its own matrix
// before the composite's is applied.
int32_t drw_EvalCurve(const IgesEntity* e, double point[4], double t) {
    int32_t result;
    switch (e->Type) {
    case 100: result = drw_EvalCircularArc(e, t, point); break;
    case 102: result = drw_EvalCompositeCurve(e, t, point); break;
    case 104: result = drw_EvalConicArc(e, t, point); break;
    case 110: result = drw_EvalLine(e, t, point); break;
    case 112: result = drw_EvalParametricSpline(e, t, point); break;
    case 116: result = drw_EvalPoint(e, t, point); break;
    case 126: result = drw_EvalRationalBSpline(e, t, point); break;
    default: return -1;
    }
    if (e->Matrix > 0) {
        Held m(e->Matrix);
        // A reference that leads to something other than a type 124 record with parameters leaves
        // the point as evaluated.
        if (m.e.Type == 124 && m.e.Params) {
            const auto* r = static_cast<const IgesMatrix124*>(m.e.Params);
            // The coordinates are copied first because the loop overwrites point row by row while
            // later rows still need the old values.
            const double x = point[0], y = point[1], z = point[2];
            for (int row = 0; row < 3; row++)
                point[row] = r->M[row][0] * x + r->M[row][1] * y + r->M[row][2] * z + r->M[row][3];
        }
    }
    // This is set even when the evaluator failed, so only the return value tells a caller whether
    // the coordinates mean anything.
    point[3] = 1;
    return result;
}

// The length is divided by w unless w is 0 or 1: (3, 4, 0) with w = 2 gives 2.5.
double vec_HomogeneousLength(const double v[4]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return v[3] != 1 && v[3] != 0 ? l / v[3] : l;
}

// Brings both points to w = 1 before subtracting, taking a w of 0 as 1. For x, 4 with w = 2 less 1
// with w = 1 gives 1.
void vec_Difference(const double a[4], const double b[4], double out[4]) {
    const bool divide = a[3] != 1 || b[3] != 1;
    for (int k = 0; k < 3; k++) {
        const double x = divide && a[3] != 0 ? a[k] / a[3] : a[k];
        const double y = divide && b[3] != 0 ? b[k] / b[3] : b[k];
        out[k] = x - y;
    }
    out[3] = 1;
}

void mtx_TranslateToOrigin(const double p[4], double out[16]) {
    mtx_Identity(out);
    const double w = p[3] != 0 ? p[3] : 1;
    // Matrices are stored by rows and applied to column vectors, so the translation sits in
    // elements 3, 7 and 11.
    out[3] = -p[0] / w, out[7] = -p[1] / w, out[11] = -p[2] / w;
}

double mtx_Det3(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Gives the determinant left after striking out the row and column, without the checkerboard sign;
// mtx_Det4 and mtx_Invert each apply that themselves.
double mtx_Minor(const double m[16], int32_t row, int32_t column) {
    double s[9];
    int k = 0;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (r != row && c != column) s[k++] = m[4 * r + c];
    return mtx_Det3(s);
}

double mtx_Det4(const double m[16]) {
    double d = 0;
    for (int r = 0; r < 4; r++) d += (r % 2 ? -1 : 1) * m[4 * r] * mtx_Minor(m, r, 0);
    return d;
}

// Divides the signed minors by the determinant. The result is built in a local array, so dst may
// be the same matrix as src, and dst is left untouched when the determinant is 0.
int32_t mtx_Invert(double dst[16], const double src[16]) {
    const double det = mtx_Det4(src);
    if (det == 0) return -1;
    double out[16];
    // Writing to 4 * c + r while taking the minor of (r, c) does the transposition the inverse
    // needs.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[4 * c + r] = ((r + c) % 2 ? -1 : 1) * mtx_Minor(src, r, c) / det;
    std::memcpy(dst, out, sizeof out);
    return 0;
}

int32_t drw_RuledSurface(IgesEntity* e) {
    IgsContext& c = igs_Context();
    // Clearing Flat during the first pass is what makes igs_RunPasses open a 3D scene for the
    // second. It comes before the early returns, so the surface counts as depth even when nothing
    // is drawn here.
    c.Flat = 0;
    if (drw3d_Offered(e)) return 1;
    const auto* r = static_cast<const IgesRuled118*>(e->Params);
    if (!r || (e->Form != 0 && e->Form != 1)) return 1;
    // This holds for the rulings only; Stroke3D goes back to 1 before the two boundary curves are
    // drawn.
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    {
        Held first(r->First), second(r->Second);
        Moves m;
        // One strip through both ends of every ruling, placed as it is made.
        const bool solid = c.Pass == 2 && c.Model3D && c.Medium;
        std::vector<double> strip;
        for (double t = 0; t <= 1; t += 0.01) {
            double a[4], b[4];
            // A parameter that fails on either curve is dropped for both, which keeps the strip's
            // points in pairs.
            if (drw_EvalCurve(&first.e, a, t) != 0) continue;
            // A nonzero Direction joins the start of one curve to the end of the other: t = 0.25
            // on the first meets 0.75 on the second.
            if (drw_EvalCurve(&second.e, b, r->Direction != 0 ? 1 - t : t) != 0) continue;
            if (solid)
                for (const double* q : {a, b}) {
                    // The transform works in place, so it gets copies; a and b must stay
                    // untransformed for the move and draw below.
                    double x = q[0], y = q[1], z = q[2];
                    drw_TransformPoint(&x, &y, &z);
                    strip.insert(strip.end(), {x, y, z});
                }
            m.To(a[0], a[1], a[2]);
            drw_DrawTo(b[0], b[1], b[2]);
        }
        if (solid) igs_QuadStripOut(strip.data(), int32_t(strip.size() / 3));
    }
    c.Stroke3D = 1;
    IgesEntity first{}, second{};
    drw_ReadEntity(r->First, &first);
    drw_DrawMember(&first);
    drw_ReadEntity(r->Second, &second);
    drw_DrawMember(&second);
    return 1;
}

// Sweeps the generatrix about the axis and draws two families of lines: arcs traced by five of its
// points, then its own shape at successive angles. Each early return after Stroke3D is changed
// must set it back to 1.
int32_t drw_SurfaceOfRevolution(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    drw3d_SetSurfaceType(120);
    if (drw3d_Offered(e)) return 1;
    const auto* r = static_cast<const IgesRevolution120*>(e->Params);
    if (!r) return 1;
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    Held axis(r->Axis);
    if (axis.e.Type != 110) {
        c.Stroke3D = 1;
        return 1;
    }
    Held generatrix(r->Generatrix);
    // The sweep is cut into twenty steps, so a half turn advances by 9 degrees at a time.
    const double span = r->End - r->Start, step = span * 0.05;
    double p0[4], p1[4], d[4];
    drw_EvalCurve(&axis.e, p0, 0);
    drw_EvalCurve(&axis.e, p1, 1);
    vec_Difference(p1, p0, d);
    const double len = vec_HomogeneousLength(d);
    // A step too small to move the angle on would never reach the end.
    if (!(len > 0) || !std::isfinite(span) || (span > 0 && !(r->Start + step > r->Start))) {
        c.Stroke3D = 1;
        return 1;
    }
    // (a, b, cz) is the unit axis and v the length of its projection on the yz plane, so a * a + v
    // * v is 1.
    const double a = d[0] / len, b = d[1] / len, cz = d[2] / len, v = std::sqrt(b * b + cz * cz);
    double rx[16], ry[16], t[16], rr[16], A[16], Ainv[16];
    mtx_Identity(rx);
    // This turns the axis into the xz plane. When v is 0 the axis already lies along x, and the
    // identity stays in place of a division by zero.
    if (v != 0) rx[5] = cz / v, rx[6] = -b / v, rx[9] = b / v, rx[10] = cz / v;
    mtx_Identity(ry);
    ry[0] = v, ry[2] = -a, ry[8] = a, ry[10] = v;
    // A shifts the axis start to the origin first, then applies rx and ry, leaving the axis along
    // z. For an axis along x, rx is the identity and ry alone carries (1, 0, 0) to (0, 0, 1).
    mtx_TranslateToOrigin(p0, t);
    mtx_Multiply(ry, rx, rr);
    mtx_Multiply(rr, t, A);
    if (mtx_Invert(Ainv, A) != 0) {
        c.Stroke3D = 1;
        return 1;
    }
    auto at = [&](double g, double theta, double out[3]) {
        double cg[4];
        drw_EvalCurve(&generatrix.e, cg, g);
        double rz[16], m1[16], m[16], o[4];
        mtx_Identity(rz);
        // The turn is made about z, between A and its inverse, so the point comes back in the
        // surface's own coordinates.
        rz[0] = std::cos(theta), rz[1] = -std::sin(theta), rz[4] = std::sin(theta), rz[5] = std::cos(theta);
        mtx_Multiply(rz, A, m1);
        mtx_Multiply(Ainv, m1, m);
        mtx_MultiplyVector(m, cg, o);
        out[0] = o[0], out[1] = o[1], out[2] = o[2];
    };
    Moves m;
    double p[3];
    for (double g : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        bool first = true;
        for (double th = r->Start; th < r->End; th += step) {
            at(g, th, p);
            if (first) m.To(p[0], p[1], p[2]);
            first = false;
            drw_DrawTo(p[0], p[1], p[2]);
        }
        // The end angle is drawn by itself because summed steps need not land on it exactly.
        at(g, r->End, p);
        drw_DrawTo(p[0], p[1], p[2]);
    }
    IgsRowStrips strips;
    for (double th = r->Start;; th += step) {
        const bool last = !(th < r->End);
        for (double g : {0.0, 0.25, 0.5, 0.75}) {
            at(g, th, p);
            strips.Add(p[0], p[1], p[2]);
            if (g == 0) m.To(p[0], p[1], p[2]);
            drw_DrawTo(p[0], p[1], p[2]);
        }
        at(1.0, th, p);
        strips.Add(p[0], p[1], p[2]);
        drw_DrawTo(p[0], p[1], p[2]);
        // The argument is false only for the last row of a sweep no wider than 0.000001.
        strips.EndRow(!last || span > 0.000001);
        if (last) break;
    }
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_TabulatedCylinder(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    if (drw3d_Offered(e)) return 1;
    const auto* r = static_cast<const IgesTabulated122*>(e->Params);
    if (!r) return 1;
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    Held directrix(r->Directrix);
    double p0[4];
    if (drw_EvalCurve(&directrix.e, p0, 0) != 0) {
        c.Stroke3D = 1;
        return 1;
    }
    // The same offset carries every point of the directrix to the far edge. A directrix starting
    // at (1, 0, 0) with End at (1, 0, 5) gives (0, 0, 5).
    const double D[3] = {r->End.x - p0[0], r->End.y - p0[1], r->End.z - p0[2]};
    Moves m;
    double p[4];
    IgsRowStrips strips;
    auto ruling = [&](double t) {
        drw_EvalCurve(&directrix.e, p, t);
        strips.Add(p[0], p[1], p[2]);
        strips.Add(p[0] + D[0], p[1] + D[1], p[2] + D[2]);
        strips.EndRow();
        m.To(p[0], p[1], p[2]);
        drw_DrawTo(p[0], p[1], p[2]);
        drw_DrawTo(p[0] + D[0], p[1] + D[1], p[2] + D[2]);
    };
    for (double t = 0; t < 1; t += 0.025) ruling(t);
    // The last ruling is made apart, so the surface closes at exactly t = 1 whatever the rounding
    // of the summed steps.
    ruling(1);
    // A shift of 0 draws the directrix itself and a shift of 1 its copy at the far edge, both in
    // much finer steps than the rulings.
    for (double shift : {0.0, 1.0}) {
        for (double t = 0; t < 1; t += 0.001) {
            drw_EvalCurve(&directrix.e, p, t);
            if (t == 0) m.To(p[0] + shift * D[0], p[1] + shift * D[1], p[2] + shift * D[2]);
            drw_DrawTo(p[0] + shift * D[0], p[1] + shift * D[1], p[2] + shift * D[2]);
        }
        drw_EvalCurve(&directrix.e, p, 1);
        drw_DrawTo(p[0] + shift * D[0], p[1] + shift * D[1], p[2] + shift * D[2]);
    }
    c.Stroke3D = 1;
    return 1;
}
