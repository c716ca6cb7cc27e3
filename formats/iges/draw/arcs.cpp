// Circular arcs and conic arcs.
#include "arcs.h"

#include "drawctx.h"
#include "igs3d.h"
#include "drawlib.h"
#include "geomrec.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws circular and conic arcs as short line strokes and evaluates the same curves at a
// parameter. Both conic routines first call drw_NormalizeConic, which moves the curve into its own
// axes and returns a frame leading back; the drawer composes that frame onto the context's current
// matrix, while the evaluator applies it to a single point. The drawers also change the shared
// Stroke3D flag and put it back to 1 before leaving, and in pass 2 of a 3D model circles and
// ellipses are sent out as exact curves too.
constexpr double kTurn = 6.283185308;
constexpr double kSmall = 0.0000001;

void RotateBy(double* x, double* y, double angle) {
    // Both inputs are copied first because *x is overwritten before *y is computed.
    const double c = std::cos(angle), s = std::sin(angle), px = *x, py = *y;
    *x = px * c - py * s;
    *y = py * c + px * s;
}

// Clamped arccos, turned past pi when below the axis.
double AngleFrom(double ratio, double below) {
    // Rounding can push a ratio just past 1, where acos would give NaN. With ratio 0 and below -1
    // the result is 3/4 of a turn.
    double phi = std::acos(std::clamp(ratio, -1.0, 1.0));
    if (below < 0) phi = kTurn - phi;
    return phi;
}

}  // namespace

int32_t drw_CircularArc(IgesEntity* e) {
    IgsContext& c = igs_Context();
    const auto* r = static_cast<const IgesArc100*>(e->Params);
    if (!r) return 1;
    drw_MarkDepth(r->Z);
    // Set only after the null check, so the early return leaves the flag untouched.
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    const double a0 = drw_AngleOf(r->Start.x - r->Centre.x, r->Start.y - r->Centre.y);
    const double a1 = drw_AngleOf(r->End.x - r->Centre.x, r->End.y - r->Centre.y);
    // The radius comes from the start point alone; an end point slightly off the circle
    // contributes only its angle.
    const double radius = std::hypot(r->Start.x - r->Centre.x, r->Start.y - r->Centre.y);
    drw_Arc(r->Centre.x, r->Centre.y, r->Z, radius, a0, a1);
    if (c.Pass == 2 && c.Model3D) igs_ArcOut(r->Centre.x, r->Centre.y, r->Z, radius, a0, a1);
    c.Stroke3D = 1;
    return 1;
}

int32_t drw_NormalizeConic(double* A, double* B, double* C, double* D, double* E, double* F, double* X1, double* Y1,
                           double* X2, double* Y2, double frame[16]) {
    mtx_Identity(frame);
    // Rotation leaves this determinant unchanged, so its sign gives the class before any axes are
    // known: positive ellipse, negative hyperbola, near zero parabola.
    const double d = *A * *C - *B * *B / 4;
    if (std::fabs(d) > kSmall) {
        const int32_t kind = d > 0 ? 1 : 2;
        // The centre formulas divide by A, so here the coefficients and end points go back
        // unchanged with an identity frame. Callers must therefore still test A and C.
        if (!(std::fabs(*A) > kSmall && std::fabs(*C) > kSmall)) return kind;
        // The centre is where both partial derivatives vanish. For x² + y² - 2x - 4y + 1 = 0, d is
        // 1, y0 = 8/4 = 2, x0 = 1 and f = -4, a circle of radius 2.
        const double y0 = (*B * *D - 2 * *A * *E) / (4 * d);
        const double x0 = -(*B / (2 * *A)) * y0 - *D / (2 * *A);
        const double f = *A * x0 * x0 + *B * x0 * y0 + *C * y0 * y0 + *D * x0 + *E * y0 + *F;
        // Equals (A - C)² + B², so it is zero just for a circle, whose axes are arbitrary: A, C
        // and a zero angle are then kept.
        const double q = (*A + *C) * (*A + *C) - 4 * d;
        double l1 = *A, l2 = *C, theta = 0;
        if (q > 0) {
            // The smaller eigenvalue goes to x. With A = 4, C = 1, F = -4, q is 9, l1 = 1 and l2 =
            // 4; theta becomes a quarter turn and the semi-axes are 2 along x and 1 along y.
            l1 = ((*A + *C) - std::sqrt(q)) / 2;
            l2 = ((*A + *C) + std::sqrt(q)) / 2;
            const double h = *B / 2;
            // Adding the two rows of the eigenvector equation for l1 gives this tangent. When both
            // sums vanish, A equals C and the axis lies at 45 degrees.
            if (std::fabs(h + *C - l1) >= kSmall) theta = std::atan(-(h + *A - l1) / (h + *C - l1));
            else if (std::fabs(h + *A - l1) >= kSmall) theta = 1.5707963267;
            else theta = 0.78539816335;
        }
        mtx_RotateZ(frame, theta);
        mtx_Translate(frame, x0, y0, 0);
        for (auto [x, y] : {std::pair{X1, Y1}, std::pair{X2, Y2}}) {
            *x -= x0;
            *y -= y0;
            // The inverse of the frame: centre subtracted first, then the turn undone.
            RotateBy(x, y, kTurn - theta);
        }
        *A = l1, *B = 0, *C = l2, *D = 0, *E = 0, *F = f;
        return kind;
    }
    double theta = 0, xv = 0, yv = 0;
    if (std::fabs(*A) > kSmall && std::fabs(*B) > kSmall) {
        const double h = *B / 2;
        // The same tangent with eigenvalue 0, which turns x onto the parabola's axis and removes
        // the x² and xy terms.
        if (std::fabs(h + *C) >= kSmall) theta = std::atan(-(h + *A) / (h + *C));
        else if (std::fabs(h + *A) >= kSmall) theta = 0;
        else theta = 0.78539816335;
        const double c = std::cos(theta), s = std::sin(theta), oldD = *D;
        *C = c * c * *C + s * s * *A - s * c * *B;
        *D = c * *D + s * *E;
        *E = c * *E - s * oldD;
        *A = 0, *B = 0;
        RotateBy(X1, Y1, kTurn - theta);
        RotateBy(X2, Y2, kTurn - theta);
    }
    if (std::fabs(*C * *D) > 0.000000001) {
        // Completing the square puts the vertex at the origin. For y² - 4x - 2y + 5 = 0, yv = 1
        // and xv = (4 - 20) / -16 = 1, leaving y² = 4x.
        yv = -*E / (2 * *C);
        xv = (*E * *E - 4 * *F * *C) / (4 * *C * *D);
        *E = 0, *F = 0;
        *X1 -= xv, *Y1 -= yv, *X2 -= xv, *Y2 -= yv;
    }
    // RotateZ(theta) · Translate(xv, yv, 0).
    mtx_Translate(frame, xv, yv, 0);
    // The vertex was found in the turned axes, so the shift must act before the rotation, the
    // reverse of the central case.
    mtx_RotateZ(frame, theta);
    return 3;
}

int32_t drw_ConicArc(IgesEntity* e) {
    IgsContext& c = igs_Context();
    const auto* r = static_cast<const IgesConic104*>(e->Params);
    if (!r) return 1;
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    drw_MarkDepth(r->Z);
    drw_PushMatrix();
    double A = r->A, B = r->B, C = r->C, D = r->D, E = r->E, F = r->F;
    double X1 = r->Start.x, Y1 = r->Start.y, X2 = r->End.x, Y2 = r->End.y, frame[16];
    const int32_t kind = drw_NormalizeConic(&A, &B, &C, &D, &E, &F, &X1, &Y1, &X2, &Y2, frame);
    {
        // The frame is in standard form and the current matrix is not, so the product is taken in
        // standard form and converted back.
        double standard[16], out[16];
        mtx_CopyTranspose3(c.Current, standard);
        mtx_Multiply(standard, frame, out);
        mtx_CopyTranspose3(out, c.Current);
    }
    const double Z = r->Z;
    if (kind < 2) {
        if (std::fabs(A) > kSmall && std::fabs(C) > kSmall && -F / A >= 0 && -F / C >= 0) {
            const double a = std::sqrt(-F / A), b = std::sqrt(-F / C);
            // Scaling x by b/a turns the ellipse into a circle of radius b, so this is the
            // ellipse's parameter and not the polar angle.
            const double t1 = drw_AngleOf(a != 0 ? X1 * b / a : 0, Y1);
            double t2 = drw_AngleOf(a != 0 ? X2 * b / a : 0, Y2);
            const double t2Given = t2;
            double sweep;
            // Coinciding ends mean the whole ellipse; otherwise the arc runs counterclockwise, so
            // t1 = 3 and t2 = 1 give a sweep of 4.283.
            if (std::fabs(t1 - t2) < 0.000000001) {
                sweep = kTurn;
            } else {
                if (!(t2 > t1)) t2 += kTurn;
                sweep = t2 - t1;
            }
            const double radius = (a + b) * 0.25;
            // Larger curves get finer steps, up to 255 per sweep. With a = b = 1, radius is 0.5
            // and step about 0.03126, some 201 steps for a full turn.
            double step = radius >= 0.015625 ? std::asin(std::min(1.0, 0.015625 / radius)) : sweep;
            if (!(step > 0) || sweep / step > 255) step = sweep / 255;
            drw_MoveTo(0, a * std::cos(t1), b * std::sin(t1), Z);
            double u = std::cos(t1), v = std::sin(t1), left = sweep;
            const double cs = std::cos(step), sn = std::sin(step);
            for (int i = 0; left > 0 && i < 1024; i++) {
                left -= step;
                drw_DrawTo(a * u, b * v, Z);
                // Turns (u, v) by one step without calling cos and sin again; v still needs the
                // old u, hence nu.
                const double nu = u * cs - v * sn;
                v = u * sn + v * cs;
                u = nu;
            }
            if (c.Pass == 2 && c.Model3D) igs_EllipseOut(a, b, t1, t2Given, Z);
            // Ends exactly on the given angle, whatever overshoot or rounding the stepping left.
            drw_DrawTo(a * std::cos(t2Given), b * std::sin(t2Given), Z);
        }
    } else if (kind == 2) {
        c.Stroke3D = 1;
        if (std::fabs(A) > kSmall && std::fabs(C) > kSmall) {
            const double b2 = F * A < 0 && F * C > 0 ? F / C : -F / C;
            if (b2 >= 0) {
                const double b = std::sqrt(b2);
                const double th = 0.04363323129722222, cs = std::cos(th), sn = std::sin(th), tn = std::tan(th);
                drw_MoveTo(0, X1, Y1, Z);
                double x = b * X1 / (b * cs - sn * Y1), y = (b * tn + Y1) * b / (b - tn * Y1);
                // A hyperbola's branch reaches any y within a quarter turn of steps.
                for (int i = 0; y < Y2 && std::isfinite(x) && std::isfinite(y) && i < 80; i++) {
                    drw_DrawTo(x, y, Z);
                    const double ny = (b * tn + y) * b / (b - tn * y);
                    // Uses the old y, so y may be replaced only afterwards; both updates are the
                    // angle-sum formulas for 1/cos and tan.
                    x = x * b / (b * cs - y * sn);
                    y = ny;
                }
            }
        }
    } else {
        c.Stroke3D = 1;
        if (std::fabs(C * D) > 0.000000001) {
            const double k = -C / D;
            auto at = [&](double y) { return k * y * y; };
            if (Y1 * Y2 > 0) {
                const double step = (Y2 - Y1) / 30;
                drw_MoveTo(0, at(Y1), Y1, Z);
                for (int i = 1; i <= 30; i++) drw_DrawTo(at(Y1 + i * step), Y1 + i * step, Z);
            } else {
                // Ends on opposite sides of the vertex are drawn as two strokes outwards from it,
                // sharing the steps by length: Y1 = -2 and Y2 = 4 give 0.05, so 40 and 80 steps.
                double step = (std::fabs(Y2) + std::fabs(Y1)) / 120;
                if (step > 0) {
                    if (Y1 < 0) step = -step;
                    drw_MoveTo(0, 0, 0, Z);
                    const double m1 = std::fabs(Y1 / step);
                    for (int i = 1; i < m1 && i <= 120; i++) drw_DrawTo(at(i * step), i * step, Z);
                    drw_DrawTo(at(Y1), Y1, Z);
                    drw_MoveTo(0, 0, 0, Z);
                    step = -step;
                    const double m2 = std::fabs(Y2 / step);
                    for (int i = 1; i < m2 && i <= 120; i++) drw_DrawTo(at(i * step), i * step, Z);
                    drw_DrawTo(at(Y2), Y2, Z);
                }
            }
        }
    }
    c.Stroke3D = 1;
    // Drops the conic's frame, matching the push above.
    drw_PopMatrix();
    return 1;
}

int32_t drw_EvalCircularArc(const IgesEntity* e, double t, double point[3]) {
    const auto* r = static_cast<const IgesArc100*>(e->Params);
    if (!r) return -1;
    const double radius = std::hypot(r->Start.x - r->Centre.x, r->Start.y - r->Centre.y);
    // A zero radius would divide by zero below; the start point stands for every t.
    if (!(radius > 0)) {
        point[0] = r->Start.x, point[1] = r->Start.y, point[2] = r->Z;
        return 0;
    }
    const double p1 = AngleFrom((r->Start.x - r->Centre.x) / radius, r->Start.y - r->Centre.y);
    double p2 = AngleFrom((r->End.x - r->Centre.x) / radius, r->End.y - r->Centre.y);
    // Keeps the sweep counterclockwise: from 270 to 90 degrees p2 becomes 450, and t = 0.5 lands
    // at 360, right of the centre.
    if (p2 <= p1) {
        while (p2 - p1 < 0) p2 += kTurn;
    } else {
        while (p2 - p1 > kTurn) p2 -= kTurn;
    }
    const double phi = p1 + (p2 - p1) * t;
    point[0] = r->Centre.x + radius * std::cos(phi);
    point[1] = r->Centre.y + radius * std::sin(phi);
    point[2] = r->Z;
    return 0;
}

int32_t drw_EvalConicArc(const IgesEntity* e, double t, double point[3]) {
    const auto* r = static_cast<const IgesConic104*>(e->Params);
    if (!r) return -1;
    double A = r->A, B = r->B, C = r->C, D = r->D, E = r->E, F = r->F;
    double X1 = r->Start.x, Y1 = r->Start.y, X2 = r->End.x, Y2 = r->End.y, frame[16];
    const int32_t kind = drw_NormalizeConic(&A, &B, &C, &D, &E, &F, &X1, &Y1, &X2, &Y2, frame);
    double x = 0, y = 0;
    if (kind == 1) {
        // The negated tests also reject NaN, as from 0/0.
        if (!(-F / A >= 0) || !(-F / C >= 0)) return -1;
        const double a = std::sqrt(-F / A), b = std::sqrt(-F / C);
        if (!(a > 0)) return -1;
        const double p1 = AngleFrom(X1 / a, Y1), p2 = AngleFrom(X2 / a, Y2);
        const double phi = p1 + (p2 - p1) * t;
        x = a * std::cos(phi), y = b * std::sin(phi);
    } else if (kind == 2) {
        auto fold = [](double v) {
            while (v > 1.570796327) v -= 3.1415926534;
            while (v < -1.570796327) v += 3.1415926534;
            return v;
        };
        if (F * A < 0 && F * C > 0) {
            const double a = std::sqrt(-F / A), b = std::sqrt(F / C);
            const double t1 = fold(std::atan(Y1 / b)), t2 = fold(std::atan(Y2 / b)), th = t1 + (t2 - t1) * t;
            x = a / std::cos(th), y = b * std::tan(th);
        } else if (F * A > 0 && F * C < 0) {
            const double a = std::sqrt(F / A), b = std::sqrt(-F / C);
            const double t1 = fold(std::atan(X1 / a)), t2 = fold(std::atan(X2 / a)), th = t1 + (t2 - t1) * t;
            x = a * std::tan(th), y = b / std::cos(th);
        } else {
            return -1;
        }
    } else {
        if (C == 0 || D == 0 || Y1 == Y2) return -1;
        // The parameter is linear in y: with C = 1, D = -4 and y from 0 to 4, t = 0.5 gives (1,
        // 2).
        y = Y1 + (Y2 - Y1) * t;
        x = -(C / D) * y * y;
    }
    // The fourth component 1 lets the frame's translation act, bringing the point back to
    // definition space.
    const double v[4] = {x, y, r->Z, 1};
    double out[4];
    mtx_MultiplyVector(frame, v, out);
    point[0] = out[0], point[1] = out[1], point[2] = out[2];
    return 0;
}
