// The simple curve converters.
#include "curves.h"

#include "drawctx.h"
#include "igs3d.h"
#include "drawlib.h"
#include "geomrec.h"

#include <initializer_list>

// Turns simple curve entities into move, draw and point calls on the drawing layer. Each converter
// casts the entity's Params to its own record and returns 1 even when the record is null or the
// form draws nothing. They share one IgsContext, whose Stroke3D, Flat and ClosedBoundary flags are
// set before output. Composite members, plane boundaries and point symbols are read into a local
// entity and handed back to the general drawing routines.
int32_t drw_CompositeCurve(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesComposite102*>(e->Params);
    for (int32_t i = 0; r && r->Members && i < r->N; i++) {
        IgesEntity member{};
        drw_ReadEntity(r->Members[i], &member);
        drw_DrawMember(&member);
    }
    return 1;
}

int32_t drw_CopiousData(IgesEntity* e) {
    IgsContext& c = igs_Context();
    const auto* r = static_cast<const IgesCopious106*>(e->Params);
    if (!r || r->N < 1) return 1;
    const int32_t n = r->N;
    // Pairs share the single depth r->Z, so it is marked once here; triples and sextuples carry
    // their own z.
    drw_MarkDepth(r->IP == 1 ? r->Z : 0);
    c.Stroke3D = 1;
    // Exactly one source is selected by IP, and the lambda below relies on that. Sextuples also go
    // through Points3, which yields just x, y and z.
    const IgesPoint2* pairs = r->IP == 1 ? r->Points2 : nullptr;
    const IgesPoint3* points = r->IP != 1 ? r->Points3 : nullptr;
    // A pair at depth ZT, or a point of the triples and sextuples.
    auto at = [&](int32_t i, double* x, double* y, double* z) {
        if (pairs) *x = pairs[i].x, *y = pairs[i].y, *z = r->Z;
        else *x = points[i].x, *y = points[i].y, *z = points[i].z;
    };
    if (!pairs && !points) return 1;
    double x, y, z;
    switch (e->Form) {
    case 1: case 2: case 3:
        for (int32_t i = 0; i < n; i++) {
            at(i, &x, &y, &z);
            if (points) drw_MarkDepth(z);
            drw_Point3D(x, y, z);
        }
        return 1;
    case 11: case 63: case 12: case 13:
        for (int32_t i = 0; i < n; i++) {
            at(i, &x, &y, &z);
            if (points) drw_MarkDepth(z);
            if (i == 0) drw_MoveTo(0, x, y, z);
            else drw_DrawTo(x, y, z);
        }
        return 1;
    case 20: case 21: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 40: {
        // Form 40 skips its first point. With n = 5 it draws 1-2 and 3-4, while the other forms
        // draw 0-1 and 2-3 and leave point 4 unused.
        const int32_t first = e->Form == 40 ? 1 : 0;
        int32_t op = 0;
        for (int32_t i = first; i + 1 < n; i += 2) {
            at(i, &x, &y, &z);
            drw_MoveTo(op, x, y, z);
            at(i + 1, &x, &y, &z);
            drw_DrawTo(x, y, z);
            op = 2;
        }
        return 1;
    }
    default:
        return 1;
    }
}

int32_t drw_Plane(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesPlane108*>(e->Params);
    // Form 0 draws nothing, yet Flat and Stroke3D have already been changed by then.
    if (!r || e->Form == 0) return 1;
    if (r->Bound != 0) {
        drw_EndOfStroke();
        // Raised only while the boundary curve is drawn; drw_Point reads it to choose Stroke3D. It
        // ends at 0, whatever it was before.
        c.ClosedBoundary = 1;
        IgesEntity curve{};
        drw_ReadEntity(r->Bound, &curve);
        drw_DrawMember(&curve);
        drw_EndOfStroke();
        c.ClosedBoundary = 0;
        return 1;
    }
    const double X = r->Symbol.x, Y = r->Symbol.y, Z = r->Symbol.z, A = r->A, B = r->B, C = r->C, D = r->D;
    struct P {
        double x, y, z;
    } p[4];
    if (A == 0 && B == 0) {
        // The normal is along z, so a 20-unit square is centred on the symbol point at its own Z;
        // D is not used.
        p[0] = {X - 10, Y - 10, Z}, p[1] = {X + 10, Y - 10, Z}, p[2] = {X + 10, Y + 10, Z}, p[3] = {X - 10, Y + 10, Z};
    } else if (B == 0) {
        // Solves Ax + Cz = D for x. With A = 2, C = 1, D = 10, a z of 4 gives x = 3.
        auto xz = [&](double z) { return (D - C * z) / A; };
        p[0] = {xz(Z), Y - 10, Z}, p[1] = {xz(Z), Y + 10, Z}, p[2] = {xz(Z - 10), Y, Z - 10}, p[3] = {xz(Z + 10), Y, Z + 10};
    } else {
        // B is nonzero in this branch, so the division is valid even when A or C is 0.
        auto yxz = [&](double x, double z) { return (D - A * x - C * z) / B; };
        p[0] = {X - 10, yxz(X - 10, Z), Z}, p[1] = {X + 10, yxz(X + 10, Z), Z};
        p[2] = {X, yxz(X, Z - 10), Z - 10}, p[3] = {X, yxz(X, Z + 10), Z + 10};
    }
    drw_MoveTo(0, p[0].x, p[0].y, p[0].z);
    drw_DrawTo(p[0].x, p[0].y, p[0].z);
    for (int i = 1; i < 4; i++) drw_DrawTo(p[i].x, p[i].y, p[i].z);
    drw_DrawTo(p[0].x, p[0].y, p[0].z);
    return 1;
}

int32_t drw_Line(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesLine110*>(e->Params);
    if (!r || e->Form != 0) return 1;
    drw_MarkDepth(r->Start.z);
    drw_MarkDepth(r->End.z);
    drw_MoveTo(0, r->Start.x, r->Start.y, r->Start.z);
    drw_DrawTo(r->End.x, r->End.y, r->End.z);
    return 1;
}

int32_t drw_Point(IgesEntity* e) {
    IgsContext& c = igs_Context();
    const auto* r = static_cast<const IgesPoint116*>(e->Params);
    if (!r) return 1;
    // Stays in force while the point and its symbol are drawn, then is set to 1 before returning.
    c.Stroke3D = c.ClosedBoundary ? 1 : 0;
    drw_Point3D(r->Location.x, r->Location.y, r->Location.z);
    drw_MarkDepth(r->Location.z);
    if (r->Symbol > 0) {
        IgesEntity symbol{};
        drw_ReadEntity(r->Symbol, &symbol);
        drw_DrawEntity(&symbol);
    }
    if (c.Pass == 2 && c.Model3D) igs_Point3DOut(r->Location.x, r->Location.y, r->Location.z);
    c.Stroke3D = 1;
    return 1;
}
