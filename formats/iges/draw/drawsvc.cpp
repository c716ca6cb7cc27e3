// The pen services of the converter context.
#include "drawctx.h"

#include "build3d.h"
#include "drawlib.h"
#include "getlib.h"
#include "defnrec.h"
#include "igs3d.h"
#include "igsout.h"
#include "structure.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstring>

namespace {

// Holds the one context of a read and carries out the pen calls that converters make. A point
// passes through Current and then View, goes into the 3D stroke buffer if a model with depth is
// being drawn, and goes on to the 2D side, which widens the extents in both passes and puts out
// polylines in pass 2. Arcs are broken into chords that take the same path. igs_ResetContext has
// to come before a read, since a default context has zero matrices.
IgsContext g_context;

constexpr double kFullTurn = 6.283185308;

void Widen(double x, double y) {
    IgsContext& c = g_context;
    // One NaN or infinite coordinate would spoil the extents, so such points are not counted.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (x < c.MinX) c.MinX = x;
    if (x > c.MaxX) c.MaxX = x;
    if (y < c.MinY) c.MinY = y;
    if (y > c.MaxY) c.MaxY = y;
}

// The composed transform V · C (standard form).
void Composed(double out[16]) {
    double standard[16];
    mtx_CopyTranspose3(g_context.Current, standard);
    // Current acts on the point first and View second.
    mtx_Multiply(g_context.View, standard, out);
}

}  // namespace

IgsContext& igs_Context() { return g_context; }

void igs_ResetContext() {
    // The lists are freed while the context still points to them; the assignment below clears
    // those pointers.
    drw_FreeSegments();
    drw_FreeMatrixStack();
    drw_FreeViewInstances();
    drw_ResetSubfigureDepth();
    drw3d_SetSurfaceType(0);
    g_context = IgsContext();
    // The default matrices are zero and would collapse each point onto the origin.
    mtx_Identity(g_context.Current);
    mtx_Identity(g_context.View);
}

void drw_ReadEntity(int32_t n, IgesEntity* record) { gtl_ReadEntity(n, record); }
void drw_ReleaseEntity(IgesEntity* record) { gtl_ReleaseEntity(record); }

uint32_t gtl_ColourOfDefinition(int32_t n) {
    IgesEntity e{};
    gtl_ReadEntity(n, &e);
    // Stays black when the entry is not a 314 or has no parameters.
    uint32_t rgb = 0;
    if (e.Type == 314 && e.Params) {
        const auto* c = static_cast<const IgesColour314*>(e.Params);
        auto byte = [](double percent) {
            // Percent to byte, cut off rather than rounded: 50 gives 127.5 and so 127. Values
            // outside the range are clamped, and NaN gives 0.
            const double v = percent * 2.55;
            return v > 0 && v < 256 ? uint32_t(v) : v >= 256 ? 255u : 0u;
        };
        rgb = byte(c->C1) << 16 | byte(c->C2) << 8 | byte(c->C3);
    }
    gtl_ReleaseEntity(&e);
    return rgb;
}

void drw_TransformPoint(double* x, double* y, double* z) {
    double m[16];
    Composed(m);
    // The inputs are copied first, because each output needs the old values of all three.
    const double px = *x, py = *y, pz = *z;
    *x = m[0] * px + m[1] * py + m[2] * pz + m[3];
    *y = m[4] * px + m[5] * py + m[6] * pz + m[7];
    *z = m[8] * px + m[9] * py + m[10] * pz + m[11];
}

// As for a point but without the translation, for directions and differences.
void drw_TransformVector(double* x, double* y, double* z) {
    double m[16];
    Composed(m);
    const double px = *x, py = *y, pz = *z;
    *x = m[0] * px + m[1] * py + m[2] * pz;
    *y = m[4] * px + m[5] * py + m[6] * pz;
    *z = m[8] * px + m[9] * py + m[10] * pz;
}

// The 3D strokes go to the medium 3D interface, which a model with depth opens; without it
// (a flat model) they are not kept.
void drw_MoveTo(int32_t operation, double x, double y, double z) {
    IgsContext& c = g_context;
    // The end-of-stroke mark lies within a hair of the origin: it always ends the stroke, a
    // boundary's that ends at the origin too, and starts none.
    const bool mark = x == IGS_END_OF_STROKE && y == IGS_END_OF_STROKE && z == IGS_END_OF_STROKE;
    // The mark is recognised above by its exact values, so that test has to come before the
    // transform changes them.
    drw_TransformPoint(&x, &y, &z);
    c.CurX = x, c.CurY = y;
    if (c.Pass == 2 && c.Model3D && c.Stroke3D && c.Points3D) {
        const double* last = c.Count3D > 0 ? c.Points3D[c.Count3D - 1] : nullptr;
        // A closed boundary drawn piece by piece stays one polygon while each piece starts
        // where the last one ended.
        const bool continues = !mark && c.ClosedBoundary && last && std::fabs(x - last[0]) < 1e-06 &&
                               std::fabs(y - last[1]) < 1e-06 && std::fabs(z - last[2]) < 1e-06;
        if (!continues) {
            // Sends the stroke collected so far before its buffer is used again. After a mark the
            // buffer is left empty, otherwise it holds the new start.
            igs_SendStroke3D();
            c.Points3D[0][0] = x, c.Points3D[0][1] = y, c.Points3D[0][2] = z;
            c.Count3D = mark ? 0 : 1;
        }
    }
    drw_Move2D(operation, x, y);
}

void drw_DrawTo(double x, double y, double z) {
    IgsContext& c = g_context;
    drw_TransformPoint(&x, &y, &z);
    if (c.Pass == 2 && c.Model3D && c.Stroke3D && c.Points3D) {
        // A full stroke is sent and goes on in a new one from its last point (a boundary that
        // long goes as a polyline: no piece of it would close).
        if (c.Count3D >= IGS_POINTS_3D) {
            // The last point is kept and becomes the first of the next stroke, so the two meet
            // without a gap.
            double from[3];
            std::memcpy(from, c.Points3D[c.Count3D - 1], sizeof from);
            const int32_t closed = c.ClosedBoundary;
            c.ClosedBoundary = 0;
            igs_SendStroke3D();
            c.ClosedBoundary = closed;
            std::memcpy(c.Points3D[0], from, sizeof from);
            c.Count3D = 1;
        }
        if (c.Count3D == 0) {
            // A draw without a move starts its stroke at the current point.
            c.Points3D[0][0] = x, c.Points3D[0][1] = y, c.Points3D[0][2] = z;
            c.Count3D = 1;
        } else {
            // The check above keeps the count below IGS_POINTS_3D, so the highest index written is
            // 6667.
            c.Points3D[c.Count3D][0] = x, c.Points3D[c.Count3D][1] = y, c.Points3D[c.Count3D][2] = z;
            c.Count3D++;
        }
    }
    drw_Line2D(x, y);
}

void drw_Point3D(double x, double y, double z) {
    IgsContext& c = g_context;
    drw_TransformPoint(&x, &y, &z);
    // Points go to the 3D medium alone: they neither widen the extents nor reach the 2D output.
    if (c.Pass != 2 || !c.Model3D || !c.Stroke3D || !c.Medium || !c.Medium->point) return;
    const double p[3] = {x, y, z};
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) c.Medium->point(c.Medium, p, 1.0);
}

void drw_MarkDepth(double z) {
    IgsContext& c = g_context;
    // Flat is only ever cleared here, so one point with depth settles it for the read.
    if (c.Pass == 1 && z != 0) c.Flat = 0;
}

void drw_Move2D(int32_t operation, double x, double y) {
    IgsContext& c = g_context;
    // Extents grow in either pass; output waits for pass 2.
    Widen(x, y);
    if (c.Pass == 2) igs_PolylineOut(operation, x, y);
}

void drw_Line2D(double x, double y) {
    IgsContext& c = g_context;
    // The segment starts at the old current point, so it must be recorded before CurX and CurY
    // move on. New segments go to the front of the list.
    if (c.RecordSegments) {
        auto* s = static_cast<IgsSegment*>(RMM_AllocName(1, sizeof(IgsSegment), "drawlib", __LINE__));
        if (s) {
            *s = IgsSegment{c.Segments, c.CurX, c.CurY, x, y};
            c.Segments = s;
        }
    }
    c.CurX = x, c.CurY = y;
    Widen(x, y);
    if (c.Pass == 2) igs_PolylineOut(1, x, y);
}

void drw_FreeSegments() {
    IgsContext& c = g_context;
    while (c.Segments) {
        IgsSegment* next = c.Segments->Link;
        RMM_Free(c.Segments);
        c.Segments = next;
    }
}

void drw_SetLineFont(int32_t pattern) {
    IgsContext& c = g_context;
    if (c.Pass != 2) return;
    // Maps a pattern number to a slot of the LineFonts table; pattern 3, for example, takes slot
    // 8. Other numbers, 0 and negative ones included, take slot 0.
    int32_t slot = 0;
    switch (pattern) {
    case 2: slot = 1; break;
    case 3: slot = 8; break;
    case 4: slot = 6; break;
    case 5: slot = 2; break;
    default: slot = 0; break;
    }
    c.Dash = c.LineFonts[slot];
}

void drw_SetLineWidth(double width) {
    IgsContext& c = g_context;
    // A zero, negative, tiny or non-finite width leaves the former one in force. Unlike font and
    // colour, the width is set in either pass.
    if (width > 0.00001 && std::isfinite(width)) {
        c.Width = width;
        c.WidthSet = 1;
    }
}

void drw_SetColourNumber(int32_t number) {
    IgsContext& c = g_context;
    if (c.Pass != 2) return;
    static const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    // Numbers 2 to 7 index the table from 0, so 4 gives 0x0000FF; others give grey.
    c.Colour = number >= 2 && number <= 7 ? kColours[number - 2] : 0x808080;
    if (c.Model3D) igs_Colour3D();
}

void drw_SetColourRGB(uint32_t rgb) {
    IgsContext& c = g_context;
    if (c.Pass != 2) return;
    // Keeps the three colour bytes and drops the top one.
    c.Colour = rgb & 0xFFFFFF;
    if (c.Model3D) igs_Colour3D();
}

void drw_ScaleAndMove(double tx, double ty, double tz, double sx, double sy, double sz) {
    IgsContext& c = g_context;
    double w[16], standard[16], out[16];
    mtx_Identity(w);
    // Scale and move share one matrix, which scales first; multiplied in front, it acts after what
    // Current already does.
    w[0] = sx, w[5] = sy, w[10] = sz;
    w[3] = tx, w[7] = ty, w[11] = tz;
    mtx_CopyTranspose3(c.Current, standard);
    mtx_Multiply(w, standard, out);
    mtx_CopyTranspose3(out, c.Current);
}

void drw_RotateZ(double a) {
    IgsContext& c = g_context;
    double r[16], standard[16], out[16];
    mtx_Identity(r);
    // The signs are opposite to those of mtx_RotateZ: a positive angle turns clockwise, and a
    // quarter turn takes (1, 0) to (0, -1).
    r[0] = std::cos(a), r[1] = std::sin(a);
    r[4] = -std::sin(a), r[5] = std::cos(a);
    mtx_CopyTranspose3(c.Current, standard);
    mtx_Multiply(r, standard, out);
    mtx_CopyTranspose3(out, c.Current);
}

void drw_Arc(double cx, double cy, double z, double r, double a0, double a1) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(z) || !std::isfinite(r) || !std::isfinite(a0) ||
        !std::isfinite(a1))
        return;
    double sweep;
    // Arcs run counter-clockwise. Equal angles, or angles one full turn apart, mean a whole
    // circle; an end below the start wraps round, so 6 to 1 sweeps about 1.283.
    if (a0 == a1 || std::fabs(a0 - a1) == kFullTurn) sweep = 2 * M_PI;
    else if (a1 > a0) sweep = a1 - a0;
    else sweep = kFullTurn - (a0 - a1);
    // The number of chords depends on the radius and not on the sweep: about 64, or 12 for a
    // radius below 0.125.
    const double step = sweep * (r >= 0.125 ? 1.0 / 64 : 1.0 / 12);
    drw_MoveTo(0, cx + r * std::cos(a0), cy + r * std::sin(a0), z);
    // At most the chords of one sweep: a huge sweep of a hostile file is not walked.
    double left = sweep;
    for (int i = 0; step > 0 && step <= left && i < 64 * 1024; i++) {
        a0 += step;
        left -= step;
        drw_DrawTo(cx + r * std::cos(a0), cy + r * std::sin(a0), z);
    }
    // Ends exactly at a1, whatever rounding the repeated steps gathered.
    drw_DrawTo(cx + r * std::cos(a1), cy + r * std::sin(a1), z);
}

void drw_Arc2D(double cx, double cy, double r, double a0, double a1) { drw_Arc(cx, cy, 0, r, a0, a1); }

double drw_AngleOf(double x, double y) {
    const double n = x * x + y * y;
    // A vector shorter than about 0.00316 has no usable direction and gives a full turn, not 0;
    // the negated test sends NaN the same way.
    if (!(n >= 1e-05)) return kFullTurn;
    const double len = std::sqrt(n);
    double a = std::atan2(y / len, x / len);
    // Moves the lower half plane up by a turn: (0, -1) gives about 4.712 instead of -1.571.
    if (a < 0) a += kFullTurn;
    return a;
}

int32_t drw_IntersectLines(IgsVec2* out, IgsVec2 p0, IgsVec2 d0, IgsVec2 p1, IgsVec2 d1) {
    // The cross product of the directions, near 0 for parallel lines; out is then left unwritten
    // and 0 returned. Directions are not normalised, so very short ones count as parallel too.
    const double den = d1.y * d0.x - d1.x * d0.y;
    if (!(std::fabs(den) >= 1e-05)) return 0;
    // The lines are unbounded, so t may be negative or above 1. From (0, 0) along (1, 0) and (2,
    // -1) along (0, 1), den is 1 and t is 2, which gives (2, 0).
    const double t = ((p1.x - p0.x) * d1.y - (p1.y - p0.y) * d1.x) / den;
    out->x = p0.x + t * d0.x;
    out->y = p0.y + t * d0.y;
    return 1;
}
