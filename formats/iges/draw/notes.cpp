// General notes, labels and their decorations.
#include "notes.h"

#include "annorec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "getlib.h"
#include "instrec.h"
#include "igsout.h"

#include <algorithm>
#include <cmath>

namespace {

// Multiplies BoxHeight to give the character height handed to igs_TextOut: a box 10 high gives
// 13.8.
constexpr double kCell = 1.38;
// Gap between the text box and its score line, as a fraction of BoxHeight: a box 10 high is
// underscored 1.28 below Start.y and overscored 1.28 above its top.
constexpr double kUnderscore = 0.128;

// A property of the entity read for a look and released however the caller leaves.
struct Property {
    IgesEntity e{};
    explicit Property(int32_t n) { gtl_ReadEntity(n, &e); }
    ~Property() { gtl_ReleaseEntity(&e); }
    // Null for any type but 406. The pointer belongs to e, so it must not be used after this
    // Property goes out of scope.
    const IgesProperty406* Record() const {
        return e.Type == 406 ? static_cast<const IgesProperty406*>(e.Params) : nullptr;
    }
};

// Number of characters that share the box width. The division drops remainders, so a Count of 3 in
// font 2001 gives 0, which drw_GeneralNote has to skip before dividing by it.
int32_t EffectiveCount(const IgesNoteText& t) {
    if (t.Font == 2001) return t.Count / 4;
    if (t.Font == 3001) return t.Count / 2;
    return t.Count;
}

}  // namespace

// Draws one line per run of a form 34 or 35 property. A1, A2 and A3 run in parallel, giving a
// string and its first and last character, all counted from 1; form 35 puts the line over the
// text, other forms under it.
void drw_NoteUnderscore(const IgesNote212* note, const IgesEntity* property) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* p = property->Type == 406 ? static_cast<const IgesProperty406*>(property->Params) : nullptr;
    if (!note || !note->Strings || !p || !p->A1 || !p->A2 || !p->A3) return;
    const bool over = property->Form == 35;
    for (int32_t k = 0; k < p->I[0]; k++) {
        const int32_t string = p->A1[k], first = p->A2[k], last = p->A3[k];
        // A run naming a string or characters the note does not hold cannot be placed.
        if (string < 1 || string > note->N) continue;
        const IgesNoteText& t = note->Strings[string - 1];
        if (t.Count < 1 || first < 1 || last < first || last > t.Count) continue;
        // With BoxWidth 10 and Count 5 the pitch is 2, so characters 2 to 4 run from Start.x + 2
        // to Start.x + 8.
        const double pitch = t.BoxWidth / t.Count;
        const double x1 = (first - 1) * pitch + t.Start.x, x2 = last * pitch + t.Start.x;
        const double y = over ? t.Start.y + t.BoxHeight + kUnderscore * t.BoxHeight : t.Start.y - kUnderscore * t.BoxHeight;
        drw_MoveTo(0, x1, y, t.Start.z);
        drw_DrawTo(x2, y, t.Start.z);
    }
}

int32_t drw_GeneralNote(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesNote212*>(e->Params);
    if (!r || !r->Strings) return 1;
    for (int32_t i = 0; i < r->N; i++) drw_MarkDepth(r->Strings[i].Start.z);
    for (int32_t k = 0; e->Props && k < e->PropCount; k++) {
        // Built afresh on each turn, so the entity is released on the continue and the break as
        // well as at the end of the body.
        Property p(e->Props[k]);
        if (p.e.Type != 406) continue;
        if (p.e.Form == 34 || p.e.Form == 35) drw_NoteUnderscore(r, &p.e);
        else if (p.e.Form == 18) break;
    }
    for (int32_t i = 0; i < r->N; i++) {
        const IgesNoteText& t = r->Strings[i];
        if (t.Count == 0) continue;
        const int32_t n = EffectiveCount(t);
        const double X = t.Start.x, Y = t.Start.y, Z = t.Start.z;
        drw_MoveTo(0, X, Y, Z);
        // Pass 1 sends out no text. It only moves to the corners of a rectangle centred on the
        // start point and twice the box in width and height.
        if (c.Pass == 1) {
            drw_MoveTo(0, X - t.BoxWidth, Y - t.BoxHeight, Z);
            drw_MoveTo(0, X - t.BoxWidth, Y + t.BoxHeight, Z);
            drw_MoveTo(0, X + t.BoxWidth, Y - t.BoxHeight, Z);
            drw_MoveTo(0, X + t.BoxWidth, Y + t.BoxHeight, Z);
            continue;
        }
        // Without characters to share the box there is no pitch to place them by.
        if (n == 0) continue;
        const double pitch = t.BoxWidth / n, h = kCell * t.BoxHeight;
        // One pitch along the baseline, one character height up, and the start itself: once
        // transformed, these three points show how the current matrix scales, turns and slants the
        // text.
        double p1[3] = {X + pitch, Y, Z}, p2[3] = {X, Y + h, Z}, p0[3] = {X, Y, Z};
        drw_TransformPoint(&p1[0], &p1[1], &p1[2]);
        drw_TransformPoint(&p2[0], &p2[1], &p2[2]);
        drw_TransformPoint(&p0[0], &p0[1], &p0[2]);
        double d1 = pitch, d2 = h;
        // Outside a 3D model the sizes are measured after the transformation. The floor of 0.00001
        // keeps the divisions by d1 and d2 below from dividing by zero when the matrix flattens
        // the text.
        if (!c.Model3D) {
            d1 = std::max(std::hypot(p1[0] - p0[0], p1[1] - p0[1]), 0.00001);
            d2 = std::max(std::hypot(p2[0] - p0[0], p2[1] - p0[1]), 0.00001);
        }
        // Baseline angle. acos covers only 0 to pi, so a baseline pointing down takes the rest of
        // the turn: an offset of (0, -2) with d1 = 2 gives 1.571, then 4.712. The clamp stops
        // rounding from pushing the cosine past 1 and yielding NaN.
        double alpha = std::acos(std::clamp((p1[0] - p0[0]) / d1, -1.0, 1.0));
        if (p1[1] < p0[1] || (p1[1] == p0[1] && p1[0] < p0[0])) alpha = 6.283185308 - alpha;
        const double d12 = std::hypot(p1[0] - p2[0], p1[1] - p2[1]);
        // Angle between baseline and upright, by the law of cosines: sides 3 and 4 with 5 between
        // their ends give a cosine of 0, an upright of 90 degrees.
        const double beta = std::acos(std::clamp((d1 * d1 + d2 * d2 - d12 * d12) / (2 * d1 * d2), -1.0, 1.0));
        // A copy takes the transformed start, because the note's own record is const and keeps its
        // untransformed coordinates.
        IgesNoteText placed = t;
        placed.Start.x = p0[0], placed.Start.y = p0[1], placed.Start.z = p0[2];
        igs_TextOut({&placed, d2, d1, alpha, beta});
    }
    return 1;
}

// Draws the box of the first form 31 property that has a record and then stops looking. The
// corners are visited as 0, 1, 2, 3, 0, which closes the outline.
int32_t drw_BasicDimensionBox(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    for (int32_t k = 0; e->Props && k < e->PropCount; k++) {
        Property p(e->Props[k]);
        const IgesProperty406* r = p.Record();
        if (!r || p.e.Form != 31) continue;
        if (r->P) {
            drw_MoveTo(0, r->P[0].x, r->P[0].y, 0);
            for (int i : {1, 2, 3, 0}) drw_DrawTo(r->P[i].x, r->P[i].y, 0);
        }
        break;
    }
    return 1;
}

// Draws the note, then its leaders, then the box attached to the label itself. A negative note
// reference ends the label before any leader is drawn.
int32_t drw_GeneralLabel(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesLabel210*>(e->Params);
    if (!r || r->Note < 0) return 1;
    IgesEntity note{};
    drw_ReadEntity(r->Note, &note);
    drw_DrawMember(&note);
    for (int32_t i = 0; r->Leaders && i < r->N; i++) {
        IgesEntity leader{};
        drw_ReadEntity(r->Leaders[i], &leader);
        drw_DrawMember(&leader);
    }
    drw_BasicDimensionBox(e);
    return 1;
}
