// Entity dispatch, the matrix stack and the view instances.
#include "drawlib.h"

#include "arcs.h"
#include "bspline.h"
#include "curves.h"
#include "surfaces.h"
#include "structure.h"
#include "dimensions.h"
#include "notes.h"
#include "symbols.h"
#include "psplines.h"
#include "swept.h"
#include "drawctx.h"
#include "geomrec.h"
#include "getlib.h"
#include "instrec.h"
#include "utillib.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Finds the converter for an entity and runs it under the right matrix, attributes and view.
// drw_DrawEntity handles an entity at the top level, once for the 3D model and again flat for each
// view that shows it, while drw_DrawMember handles one nested in another during such a run. Both
// push the current matrix, let drw_FindConverter compose the entity's own matrix and set its
// attributes, then convert, release the record and pop. Matrices, views and the drawing path live
// in the shared context, and drw_BuildViewInstances has to run before the entities that its views
// are to show.
struct IgsMatrixNode {
    double M[16];
    IgsMatrixNode* Below;
};

// One view of the chosen drawing. M is its full placement on the sheet in standard form, and View
// is the directory pointer that entities name to appear in it.
struct IgsViewInstance {
    double M[16];
    int32_t View;
    IgsViewInstance* Link;
};

namespace {

constexpr MSGID kMsgNestingTooDeep = 948;
// Equals the length of the context's Path array, which Enter fills without another bound; raise
// both together.
constexpr int32_t kMaxNesting = 64;

struct ConverterRow {
    int32_t type;
    IgsConverter convert;
};

// The null entity's row: found, and counted as not found by every caller.
int32_t DrawsNothing(IgesEntity*) { return 1; }

// Row 0 must stay the null entity, because an index of 0 means not found. The search is linear, so
// the order of the other rows is free. A drw_NotDrawn row still counts as found.
const ConverterRow kConverters[] = {
    {0, DrawsNothing},          {100, drw_CircularArc},    {102, drw_CompositeCurve}, {104, drw_ConicArc},
    {106, drw_CopiousData},     {108, drw_Plane},       {110, drw_Line},           {112, drw_ParametricSplineCurve},
    {114, drw_ParametricSplineSurface},        {116, drw_Point},       {118, drw_RuledSurface},       {120, drw_SurfaceOfRevolution},
    {122, drw_TabulatedCylinder},        {125, drw_NotDrawn},    {126, drw_RationalBSplineCurve},       {128, drw_RationalBSplineSurface},
    {130, drw_OffsetCurve},        {140, drw_OffsetSurface},    {142, drw_CurveOnSurface},       {143, drw_BoundedSurface},
    {144, drw_TrimmedSurface},        {150, drw_NotDrawn},    {152, drw_NotDrawn},       {202, drw_AngularDimension},
    {206, drw_DiameterDimension},        {210, drw_GeneralLabel},    {212, drw_GeneralNote},       {214, drw_Leader},
    {216, drw_LinearDimension},        {218, drw_OrdinateDimension},    {220, drw_DiameterDimension},       {222, drw_RadiusDimension},
    {228, drw_GeneralSymbol},        {230, drw_SectionedArea},    {308, drw_SubfigureDefinition},       {320, drw_NetworkSubfigureDefinition},
    {402, drw_AssociativityInstance},        {404, drw_Drawing},     {408, drw_SingularSubfigureInstance},       {412, drw_RectangularArray},
    {414, drw_CircularArray},        {420, drw_NetworkSubfigureInstance},    {514, drw_Shell},       {186, drw_ManifoldSolid},
};
constexpr int32_t kConverterRows = int32_t(sizeof kConverters / sizeof kConverters[0]);

// Current(standard) := Current(standard) · m, or m · Current(standard) in front.
void Compose(const double m[16], bool inFront) {
    IgsContext& c = igs_Context();
    double standard[16], out[16];
    // The same helper converts both ways, since transposing the 3x3 block twice restores it; the
    // translation in elements 3, 7 and 11 stays in place.
    mtx_CopyTranspose3(c.Current, standard);
    // Points are column vectors: m in front acts after Current, m behind acts before it.
    if (inFront) mtx_Multiply(m, standard, out);
    else mtx_Multiply(standard, m, out);
    mtx_CopyTranspose3(out, c.Current);
}

void MatrixOf(const IgesEntity& e, double m[16]) {
    // The identity stands for a record that is not a 124 or has no parameters, and supplies the
    // bottom row that the 3x4 data lacks.
    mtx_Identity(m);
    if (e.Type != 124 || !e.Params) return;
    const auto* r = static_cast<const IgesMatrix124*>(e.Params);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) m[4 * row + col] = r->M[row][col];
}

// Callers skip a matrix with NaN or infinity, which would otherwise spread to each later point.
bool Finite(const double m[16]) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// Whether the entity is already being drawn (a member that lists itself, directly or not),
// or the nesting is deeper than any real file's.
bool Enter(const IgesEntity* e) {
    IgsContext& c = igs_Context();
    if (c.PathDepth >= kMaxNesting) {
        // Logged once per read, as a fresh context clears the flag.
        if (!c.NestingLogged) MSG_LogMsg_Named(-1, kMsgNestingTooDeep, 0, 0, __FILE__, __LINE__);
        c.NestingLogged = 1;
        return false;
    }
    for (int32_t i = 0; i < c.PathDepth; i++)
        if (c.Path[i] == e->Sequence) return false;
    // A successful Enter must be matched by one Leave; after a refusal Leave must not be called,
    // or it would drop the parent's entry.
    c.Path[c.PathDepth++] = e->Sequence;
    return true;
}

void Leave() {
    IgsContext& c = igs_Context();
    if (c.PathDepth > 0) c.PathDepth--;
}

}  // namespace

void mtx_Identity(double m[16]) {
    std::memset(m, 0, 16 * sizeof(double));
    m[0] = m[5] = m[10] = m[15] = 1.0;
}
void mtx_Copy(double dst[16], const double src[16]) { std::memmove(dst, src, 16 * sizeof(double)); }
// Works through a temporary, so src and dst may be the same array.
void mtx_CopyTranspose3(const double src[16], double dst[16]) {
    double t[16];
    mtx_Copy(t, src);
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 3; col++) t[4 * r + col] = src[4 * col + r];
    mtx_Copy(dst, t);
}
// Row-major a · b, built in a temporary so that out may be a or b. The rotate, scale and translate
// helpers below rely on this.
void mtx_Multiply(const double a[16], const double b[16], double out[16]) {
    double t[16];
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += a[4 * r + k] * b[4 * k + col];
            t[4 * r + col] = s;
        }
    mtx_Copy(out, t);
}
void mtx_MultiplyVector(const double m[16], const double v[4], double out[4]) {
    double t[4];
    for (int r = 0; r < 4; r++) t[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3] * v[3];
    std::memcpy(out, t, sizeof t);
}
// Multiplies in front, so the turn acts after whatever m already does. Positive angles turn
// counter-clockwise.
void mtx_RotateZ(double m[16], double angle) {
    double r[16];
    mtx_Identity(r);
    r[0] = std::cos(angle), r[1] = -std::sin(angle);
    r[4] = std::sin(angle), r[5] = std::cos(angle);
    mtx_Multiply(r, m, m);
}
void mtx_Scale(double m[16], double sx, double sy, double sz) {
    double s[16];
    mtx_Identity(s);
    s[0] = sx, s[5] = sy, s[10] = sz;
    mtx_Multiply(s, m, m);
}
// Also multiplies in front, so the calls act in the order they are made: a translation by 3
// followed by a scale of 2 moves the origin to 6.
void mtx_Translate(double m[16], double tx, double ty, double tz) {
    double t[16];
    mtx_Identity(t);
    t[3] = tx, t[7] = ty, t[11] = tz;
    mtx_Multiply(t, m, m);
}

void drw_ComposeEntityMatrix(int32_t pointer) {
    if (pointer <= 0) return;
    IgesEntity m{};
    drw_ReadEntity(pointer, &m);
    double mm[16];
    // The values are copied into mm before the record is released.
    MatrixOf(m, mm);
    drw_ReleaseEntity(&m);
    if (Finite(mm)) Compose(mm, false);
}

void drw_PushMatrix() {
    IgsContext& c = igs_Context();
    auto* n = static_cast<IgsMatrixNode*>(RMM_AllocName(1, sizeof(IgsMatrixNode), "drawlib", __LINE__));
    if (!n) return;
    // Saves Current alone; View and the attributes are not part of the saved state.
    mtx_Copy(n->M, c.Current);
    n->Below = c.Stack;
    c.Stack = n;
}

void drw_PopMatrix() {
    IgsContext& c = igs_Context();
    IgsMatrixNode* n = c.Stack;
    // On an empty stack Current is left as it is.
    if (!n) return;
    mtx_Copy(c.Current, n->M);
    c.Stack = n->Below;
    RMM_Free(n);
}

// Drops the saved matrices without restoring Current, for use when the whole context is being
// reset.
void drw_FreeMatrixStack() {
    IgsContext& c = igs_Context();
    while (c.Stack) {
        IgsMatrixNode* below = c.Stack->Below;
        RMM_Free(c.Stack);
        c.Stack = below;
    }
}

void drw_FreeViewInstances() {
    IgsContext& c = igs_Context();
    while (c.Views) {
        IgsViewInstance* next = c.Views->Link;
        RMM_Free(c.Views);
        c.Views = next;
    }
}

void drw_EndOfStroke() { drw_MoveTo(0, IGS_END_OF_STROKE, IGS_END_OF_STROKE, IGS_END_OF_STROKE); }

void drw_SetEntityAttributes(const IgesEntity* e) {
    IgsContext& c = igs_Context();
    int32_t font = e->LineFont == 0 ? 1 : e->LineFont;
    // A negative font points to a definition entry, whose own line font field supplies the
    // pattern.
    if (font < 0) {
        IgesEntity def{};
        gtl_FetchEntry(-font, &def);
        font = def.LineFont;
    }
    if (e->BlankStatus == 1) font = -1;
    drw_SetLineFont(font);
    // Negative colours name a definition and positive ones a number. A colour of 0 resets to the
    // default for an independent entity only; a subordinate one keeps the colour in force,
    // normally its parent's.
    if (e->Color < 0) drw_SetColourRGB(gtl_ColourOfDefinition(-e->Color));
    else if (e->Color > 0) drw_SetColourNumber(e->Color);
    else if (e->Subordinate == 0) drw_SetColourNumber(0);
    // A weight of 4 with a divisor of 8 gives 0.0625. Weight 0 keeps the width in force.
    const double width = double(e->LineWeight) / double(c.WeightDivisor > 0 ? c.WeightDivisor : 1) * 0.125;
    if (width > 0.00001) drw_SetLineWidth(width);
}

// More than a lookup: for a found type it also composes the entity's matrix into Current and sets
// the attributes, so callers push the matrix first. Type 408 is found without having its matrix
// composed here.
int32_t drw_FindConverter(IgesEntity* e) {
    int32_t handle = 0;
    for (int32_t i = 0; i < kConverterRows; i++)
        if (kConverters[i].type == e->Type) {
            handle = i;
            break;
        }
    if (handle == 0) return 0;
    if (e->Matrix != 0 && e->Type != 408) {
        IgesEntity m{};
        drw_ReadEntity(e->Matrix, &m);
        double mm[16];
        MatrixOf(m, mm);
        drw_ReleaseEntity(&m);
        if (Finite(mm)) Compose(mm, false);
    }
    drw_SetEntityAttributes(e);
    return handle;
}

// Tells drw_DrawEntity to keep the view matrix apart in View for these types, rather than fold it
// into Current.
int32_t drw_IsContainer(const IgesEntity* e) {
    switch (e->Type) {
    case 102: case 230: case 402: case 408: case 420: return 1;
    default: return 0;
    }
}

// A field of 0 shows the entity in all views, and one equal to the view in that view. Another
// positive value must name a 402 of form 3 or 4 that lists the view. For form 4 the question has a
// side effect: it sets the attributes for that view, so ask just before converting.
int32_t drw_IsVisibleInView(int32_t viewField, int32_t view) {
    if (viewField == 0 || viewField == view) return 1;
    if (viewField < 0) return 0;
    IgesEntity a{};
    gtl_FetchEntry(viewField, &a);
    // The directory entry settles type and form before the parameters are read.
    if (a.Type != 402 || (a.Form != 3 && a.Form != 4)) return 0;
    drw_ReadEntity(viewField, &a);
    int32_t visible = 0;
    if (const auto* r = static_cast<const IgesAssoc402*>(a.Params)) {
        const int32_t n = r->Ints[0];
        for (int32_t i = 0; r->A && i < n && !visible; i++) {
            if (r->A[i] != view) continue;
            visible = 1;
            // With B[i] at 0 and C[i] at 57 the font becomes -57, which drw_SetEntityAttributes
            // looks up as definition 57.
            if (a.Form == 4 && r->B && r->C && r->D && r->E) {
                // The per-view font, colour and weight govern the entity's output in that view.
                // A view's four values are the font pattern, the font definition's pointer
                // (taken, as a directory entry's negative pattern, when no pattern is given),
                // the colour and the weight.
                a.LineFont = r->B[i] == 0 && r->C[i] > 0 ? -r->C[i] : r->B[i];
                a.Color = r->D[i];
                a.LineWeight = r->E[i];
                // Blank status and subordinate flag are those of the associativity entry, not of
                // the entity being drawn.
                drw_SetEntityAttributes(&a);
            }
        }
    }
    drw_ReleaseEntity(&a);
    return visible;
}

void drw_DrawEntity(IgesEntity* e) {
    IgsContext& c = igs_Context();
    if (e->Type == 0) return;
    const int32_t model3D = c.Model3D;
    // Each entity starts afresh from the preset. This comes before the push, so the final pop
    // returns to the preset too.
    if (c.PresetChosen) {
        double preset[16];
        drw_PresetView(c.Preset, preset);
        mtx_CopyTranspose3(preset, c.Current);
    }
    drw_PushMatrix();
    const int32_t handle = drw_FindConverter(e);
    if (handle != 0 && Enter(e)) {
        const IgsConverter convert = kConverters[handle].convert;
        // The 3D run uses model coordinates, hence the identity View. Its own push keeps changes
        // the converter makes to Current out of the flat run below.
        if (c.Model3D && !(e->UseFlag == 1 && e->Structure == 999)) {
            mtx_Identity(c.View);
            drw_PushMatrix();
            convert(e);
            // The stroke must end while Model3D is still set, since drw_MoveTo sends 3D strokes
            // only then.
            drw_EndOfStroke();
            drw_PopMatrix();
        }
        // From here the entity is drawn flat; the saved flag is put back at the end.
        c.Model3D = 0;
        if (!c.Views || e->Type == 402) {
            convert(e);
        } else {
            for (IgsViewInstance* v = c.Views; v; v = v->Link) {
                if (drw_IsVisibleInView(e->View, v->View) != 1) continue;
                drw_PushMatrix();
                // Either way a point ends up under v->M · Current. A container keeps the two
                // apart, so Current stays free of the view while its members are drawn.
                if (drw_IsContainer(e)) {
                    mtx_Copy(c.View, v->M);
                } else {
                    Compose(v->M, true);
                    mtx_Identity(c.View);
                }
                convert(e);
                drw_PopMatrix();
            }
        }
        Leave();
    }
    drw_ReleaseEntity(e);
    drw_PopMatrix();
    drw_EndOfStroke();
    c.Model3D = model3D;
}

// Draws inside a run started by drw_DrawEntity, so it chooses no view and ends no stroke, which
// lets the pieces of a boundary join. The record is released here. The pop restores the matrix
// only: colour, font and width set by the member stay in force.
void drw_DrawMember(IgesEntity* e) {
    drw_PushMatrix();
    const int32_t handle = drw_FindConverter(e);
    if (handle != 0 && Enter(e)) {
        kConverters[handle].convert(e);
        Leave();
    }
    drw_ReleaseEntity(e);
    drw_PopMatrix();
}

void drw_DrawReferenced(int32_t n) {
    if (n == 0) return;
    IgesEntity member{};
    drw_ReadEntity(n, &member);
    drw_DrawMember(&member);
}

void drw_AddViewInstance(int32_t view, double originX, double originY) {
    IgsContext& c = igs_Context();
    IgesEntity v{};
    drw_ReadEntity(view, &v);
    // Current serves as the workspace for the view's placement, so its former value is lost.
    mtx_Identity(c.Current);
    if (v.Matrix != 0) {
        IgesEntity m{};
        drw_ReadEntity(v.Matrix, &m);
        double mm[16];
        MatrixOf(m, mm);
        if (m.BlankStatus != 1 && Finite(mm)) mtx_CopyTranspose3(mm, c.Current);
        drw_ReleaseEntity(&m);
    }
    const double s = v.Type == 410 && v.Params ? static_cast<const IgesView410*>(v.Params)->Scale : 1.0;
    // Scales first and moves afterwards: scale 0.5 and origin (3, 2) take the point (4, 0) to (5,
    // 2) when the view has no matrix.
    drw_ScaleAndMove(originX, originY, 0, s, s, s);
    auto* n = static_cast<IgsViewInstance*>(RMM_AllocName(1, sizeof(IgsViewInstance), "drawlib", __LINE__));
    if (n) {
        mtx_CopyTranspose3(c.Current, n->M);
        n->View = view;
        // New views go to the front, so the list runs in the reverse of the drawing's order.
        n->Link = c.Views;
        c.Views = n;
        mtx_Copy(c.View, n->M);
    }
    drw_ReleaseEntity(&v);
}

void drw_BuildViewInstances(int32_t drawing) {
    IgsContext& c = igs_Context();
    IgesEntity d{};
    drw_ReadEntity(drawing, &d);
    // A pointer to something other than a 404 adds no views, and entities are then drawn once
    // without one.
    if (d.Type == 404) {
        mtx_Identity(c.View);
        drw_Drawing(&d);
        if (const auto* r = static_cast<const IgesDrawing404*>(d.Params))
            for (int32_t i = 0; r->Views && i < r->N; i++)
                drw_AddViewInstance(r->Views[i].View, r->Views[i].Origin.x, r->Views[i].Origin.y);
    }
    drw_SetColourNumber(0);
    // Clears what the views left behind in both matrices before entities are drawn.
    mtx_Identity(c.Current);
    mtx_Identity(c.View);
    drw_ReleaseEntity(&d);
}

void drw_ConcatTranslateScale(double tx, double ty, double tz, double sx, double sy, double sz) {
    double m[16];
    mtx_Identity(m);
    m[3] = tx, m[7] = ty, m[11] = tz;
    double s[16];
    mtx_Identity(s);
    s[0] = sx, s[5] = sy, s[10] = sz;
    // The product scales first, then moves, and Compose puts it before Current: with tx 10 and sx
    // 2, x = 3 becomes 16. drw_ScaleAndMove, by contrast, acts after Current.
    mtx_Multiply(m, s, m);
    Compose(m, false);
}

// Top, front, right, left, back, bottom, isometric and dimetric, each looking at the model
// from its side with the model's z towards the viewer.
void drw_PresetView(int32_t index, double out[16]) {
    mtx_Identity(out);
    // Multiplies in front, so the tilt about x follows the turn about z made before it.
    auto rotateX = [&](double a) {
        double r[16];
        mtx_Identity(r);
        r[5] = std::cos(a), r[6] = -std::sin(a);
        r[9] = std::sin(a), r[10] = std::cos(a);
        mtx_Multiply(r, out, out);
    };
    switch (index) {
    // Takes the model's z to the sheet's y: (0, 0, 1) becomes (0, 1, 0).
    case 1: rotateX(-M_PI / 2); break;
    case 2: mtx_RotateZ(out, -M_PI / 2); rotateX(-M_PI / 2); break;
    case 3: mtx_RotateZ(out, M_PI / 2); rotateX(-M_PI / 2); break;
    case 4: mtx_RotateZ(out, M_PI); rotateX(-M_PI / 2); break;
    case 5: rotateX(M_PI); break;
    // A turn of 45 degrees and a tilt of about 54.74 leave the three model axes equally long on
    // the sheet, about 0.8165 each.
    case 6: mtx_RotateZ(out, -M_PI / 4); rotateX(-std::atan(std::sqrt(2.0))); break;
    case 7: mtx_RotateZ(out, -M_PI / 8); rotateX(-M_PI / 3); break;
    default: break;
    }
}
