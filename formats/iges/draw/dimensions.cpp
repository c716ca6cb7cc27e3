// Leaders, arrowheads and dimensions.
#include "dimensions.h"

#include "annorec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "notes.h"

#include <cmath>
#include <initializer_list>

namespace {

// Draws leaders with their arrowheads, and dimensions as sets of referenced entities plus a
// closing call for the basic dimension box. The dimension converters pass directory pointers to
// drw_DrawReferenced, which reads, draws and releases the entity. Angular dimensions differ: they
// read their leaders themselves and hand them to drw_AngularLeader, which draws arcs about the
// vertex, then shortens the leader record and sends it back through the dispatcher, so that
// drw_Leader adds the head. Output goes through the shared context, whose pass number decides
// between measuring and drawing.
constexpr double kFill = 0.003333;
// The reciprocal of kFill, so a width times this is the number of fill strokes that fit across it;
// the two must change together.
constexpr double kFillPerWidth = 300.03000300030004;
constexpr double kDimTurn = 6.283185308;
// The fill strokes of one arrowhead: a hostile width would ask for billions.
constexpr double kMaxFill = 100000;

// Local axes of an arrowhead: the origin is the head point, u runs towards the tail and v is u
// turned a quarter counter-clockwise. A is the length along u and h is half the width along v, so
// (A, h) and (A, -h) are the two back corners.
struct Frame {
    double hx, hy, ux, uy, vx, vy, A, h, z;
    double X(double a, double b) const { return hx + a * ux + b * vx; }
    double Y(double a, double b) const { return hy + a * uy + b * vy; }
    void MoveAt(double a, double b) const { drw_MoveTo(2, X(a, b), Y(a, b), z); }
    void DrawAt(double a, double b) const { drw_DrawTo(X(a, b), Y(a, b), z); }
};

void Arrowhead(const Frame& f, int32_t form, double B) {
    const double A = f.A, h = f.h;
    switch (form) {
    case 1:
        f.MoveAt(A, h), f.DrawAt(0, 0), f.DrawAt(A, -h);
        return;
    case 3: case 8: {
        // A width of 0.1 gives trunc(30.003) = 30 strokes. The negated test below also turns away
        // NaN, and a width under one stroke spacing draws no head.
        const double count = std::trunc(B * kFillPerWidth);
        if (!(count >= 1) || count > kMaxFill) return;
        for (int32_t k = 0; k < int32_t(count); k++) {
            // L + k * 0.003333 * (R - L) / B, (R - L) being -2h along v.
            const double along = h - k * kFill * (2 * h) / B;
            if (form == 3) {
                f.MoveAt(0, 0);
                f.DrawAt(A, along);
            } else {
                f.MoveAt(A, along);
                f.DrawAt(0, along);
            }
        }
        return;
    }
    // Form 4 has no head, and drw_Leader runs its line right up to the head point.
    case 4:
        return;
    case 5: case 6: {
        const double cx = f.X(A / 2, 0), cy = f.Y(A / 2, 0);
        // Form 5 draws the outer circle and stops; form 6 fills it with shrinking circles. With A
        // = 0.03 the radii are 0.015, 0.011667, 0.008334, 0.005001 and 0.001668. A radius too
        // large for the stroke limit also stops after one circle.
        for (double r = A / 2; r > 0; r -= kFill) {
            drw_MoveTo(2, cx + r, cy, f.z);
            drw_Arc(cx, cy, f.z, r, 0, 0);
            if (form == 5 || r / kFill > kMaxFill) break;
        }
        return;
    }
    case 7:
        f.MoveAt(A, h), f.DrawAt(0, h), f.DrawAt(0, -h), f.DrawAt(A, -h), f.DrawAt(A, h);
        return;
    case 9:
        f.MoveAt(A / 2, h), f.DrawAt(-A / 2, -h);
        return;
    case 10: {
        // An S curve through the head point made of two quarter ellipses in 30 degree steps: 0.866
        // is sin 60 and 0.134 is 1 - cos 30. The second half is the first one negated.
        f.MoveAt(A / 2, h);
        const double c = f.ux, s = f.uy;
        for (auto [a, b] : std::initializer_list<std::pair<double, double>>{
                 {A / 4, 0.866 * h}, {0.134 * A / 2, h / 2}, {0, 0}, {-0.134 * A / 2, -h / 2}, {-A / 4, -0.866 * h}, {-A / 2, -h}})
            drw_RotatedDrawTo(f.hx, f.hy, f.z, a, b, c, s);
        return;
    }
    case 12:
        drw_MoveTo(2, f.hx + A / 2, f.hy, f.z);
        drw_Arc(f.hx, f.hy, f.z, A / 2, 0, 0);
        return;
    default:  // 2, 11, 13 and any other: the closed triangle
        f.MoveAt(0, 0), f.DrawAt(A, h), f.DrawAt(A, -h), f.DrawAt(0, 0);
        return;
    }
}

// Reduced into [0, 2 pi).
double Reduced(double a) {
    // fmod keeps the sign of its argument, so a negative angle needs one more turn: -1 becomes
    // about 5.283.
    a = std::fmod(a, kDimTurn);
    return a < 0 ? a + kDimTurn : a;
}

}  // namespace

// Turns (a, b) by the angle whose cosine is c and sine is s, then moves it by (x0, y0).
void drw_RotatedDrawTo(double x0, double y0, double z, double a, double b, double c, double s) {
    drw_DrawTo(x0 + a * c - b * s, y0 + a * s + b * c, z);
}

int32_t drw_Leader(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesLeader214*>(e->Params);
    if (!r) return 1;
    drw_MarkDepth(r->Z);
    const double tx = r->Tails && r->N > 0 ? r->Tails[0].x : r->Head.x, ty = r->Tails && r->N > 0 ? r->Tails[0].y : r->Head.y;
    // Without tails the difference is (0, 0), for which drw_AngleOf gives a full turn, so the head
    // lies along +x.
    const double theta = drw_AngleOf(tx - r->Head.x, ty - r->Head.y);
    Frame f{r->Head.x, r->Head.y, std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), r->ArrowHeight,
            r->ArrowWidth / 2, r->Z};
    const int32_t form = e->Form;
    // For these forms the line starts at the back of the head, A along u, and so does not run
    // through its inside.
    const bool fromBase = form == 5 || form == 6 || form == 7 || form == 8 || form == 11;
    drw_MoveTo(0, fromBase ? f.X(f.A, 0) : f.hx, fromBase ? f.Y(f.A, 0) : f.hy, r->Z);
    for (int32_t i = 0; r->Tails && i < r->N; i++) drw_DrawTo(r->Tails[i].x, r->Tails[i].y, r->Z);
    // The measuring pass draws the open wedge for every form, which spares it the fill strokes.
    Arrowhead(f, c.Pass == 1 ? 1 : form, r->ArrowWidth);
    return 1;
}

// Takes over the leader: each path releases it, either directly or through drw_DrawMember. With
// which at 1 the arc runs counter-clockwise from head to tail, otherwise from tail to head.
int32_t drw_AngularLeader(IgesEntity* leader, int32_t which, double vx, double vy, double radius) {
    auto* r = static_cast<IgesLeader214*>(leader->Params);
    if (!r || r->N < 1 || !r->Tails) {
        drw_ReleaseEntity(leader);
        return 1;
    }
    drw_SetLineFont(1);
    const double ah = drw_AngleOf(r->Head.x - vx, r->Head.y - vy) + kDimTurn;
    const double at = drw_AngleOf(r->Tails[0].x - vx, r->Tails[0].y - vy) + kDimTurn;
    if (which == 1) drw_Arc2D(vx, vy, radius, ah, at);
    else drw_Arc2D(vx, vy, radius, at, ah);
    // The tangent of the circle at the head, pointing along the arc towards the tail.
    const double phi = Reduced(which == 1 ? ah + M_PI / 2 : ah - M_PI / 2);
    if (r->N > 1) {
        const double b0 = drw_AngleOf(r->Tails[0].x - vx, r->Tails[0].y - vy) + kDimTurn;
        const double b1 = drw_AngleOf(r->Tails[1].x - vx, r->Tails[1].y - vy) + kDimTurn;
        // A second tail at nearly the same angle as the first needs no further arc.
        if (std::fabs(b0 - b1) > 0.01) {
            if (which == 1) drw_Arc2D(vx, vy, radius, b1, b0);
            else drw_Arc2D(vx, vy, radius, b0, b1);
        }
        for (int32_t i = 2; i < r->N; i++) drw_DrawTo(r->Tails[i].x, r->Tails[i].y, r->Z);
    }
    // Steps one arrow height along the tangent and pulls the result back onto the circle, to give
    // the head its direction. Vertex (0, 0), radius 2, head (2, 0), height 0.1 and which 1 give a
    // tail near (1.9975, 0.0999). The old tails must be drawn before this overwrites them.
    const double tx = r->Head.x + r->ArrowHeight * std::cos(phi), ty = r->Head.y + r->ArrowHeight * std::sin(phi);
    const double alpha = drw_AngleOf(tx - vx, ty - vy) + kDimTurn;
    r->Tails[0].x = vx + radius * std::cos(alpha);
    r->Tails[0].y = vy + radius * std::sin(alpha);
    r->N = 1;
    drw_DrawMember(leader);
    return 1;
}

int32_t drw_AngularDimension(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesAngular202*>(e->Params);
    if (!r) return 1;
    for (int32_t p : {r->Note, r->Witness1, r->Witness2}) drw_DrawReferenced(p);
    int32_t which = 1;
    for (int32_t p : {r->Leader1, r->Leader2}) {
        if (p != 0) {
            IgesEntity leader{};
            drw_ReadEntity(p, &leader);
            if (leader.Type == 214) drw_AngularLeader(&leader, which, r->Vertex.x, r->Vertex.y, r->Radius);
            else drw_ReleaseEntity(&leader);
        }
        // Cleared even when the first leader is absent, so the second one keeps its own direction.
        which = 0;
    }
    drw_BasicDimensionBox(e);
    return 1;
}

int32_t drw_LinearDimension(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    if (const auto* r = static_cast<const IgesLinearDim216*>(e->Params))
        for (int32_t p : {r->Note, r->Leader1, r->Leader2, r->Witness1, r->Witness2}) drw_DrawReferenced(p);
    drw_BasicDimensionBox(e);
    return 1;
}

int32_t drw_OrdinateDimension(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    if (const auto* r = static_cast<const IgesOrdinate218*>(e->Params)) {
        drw_DrawReferenced(r->Note);
        drw_DrawReferenced(r->Line);
        // The extra leader is read for form 1 alone.
        if (e->Form == 1) drw_DrawReferenced(r->Leader);
    }
    drw_BasicDimensionBox(e);
    return 1;
}

int32_t drw_RadiusDimension(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    if (const auto* r = static_cast<const IgesRadius222*>(e->Params)) {
        drw_DrawReferenced(r->Note);
        drw_DrawReferenced(r->Leader);
        if (e->Form == 1) drw_DrawReferenced(r->Leader2);
    }
    drw_BasicDimensionBox(e);
    return 1;
}

int32_t drw_DiameterDimension(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    // Serves two rows of the converter table, 206 and 220, whose parameter records differ.
    if (e->Type == 206) {
        if (const auto* r = static_cast<const IgesDiameter206*>(e->Params))
            for (int32_t p : {r->Note, r->Leader1, r->Leader2}) drw_DrawReferenced(p);
    } else if (const auto* r = static_cast<const IgesPointDim220*>(e->Params)) {
        for (int32_t p : {r->Note, r->Leader, r->Geometry}) drw_DrawReferenced(p);
    }
    drw_BasicDimensionBox(e);
    return 1;
}
