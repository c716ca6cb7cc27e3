// Subfigures, arrays, associativities and drawings.
#include "structure.h"

#include "defnrec.h"
#include "drawctx.h"
#include "drawlib.h"
#include "getlib.h"
#include "geomrec.h"
#include "instrec.h"
#include "vx/msg.h"

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kNoDepth = 999;
constexpr int32_t kMaxDepthLevels = 64;
constexpr int64_t kMaxCopies = 1000000;
// Definitions reused at every level of their nesting cost their fan-out to the power of the
// depth: a read draws at most this many subfigure members in all, as many as a drawing shows.
constexpr int64_t kMaxMemberDraws = 250000;
constexpr MSGID kMsgTooMany = 948;

int32_t g_depth = kNoDepth;
std::vector<int32_t> g_depthStack;
int32_t g_arrayLogged = 0;
int64_t g_memberDraws = 0;

// A member read for its directory fields, drawn or released by the caller's rule.
void Member(int32_t n, bool (*draw)(const IgesEntity&), bool topLevel = false) {
    IgesEntity m{};
    // The choice reads the directory entry only: a member not drawn is not parsed.
    gtl_FetchEntry(n, &m);
    if (!draw(m)) return;
    drw_ReadEntity(n, &m);
    if (topLevel) drw_DrawEntity(&m);
    else drw_DrawMember(&m);
}

bool Chosen(int32_t k, const int32_t* list, int32_t count, int32_t doFlag) {
    if (count == 0) return true;
    bool listed = false;
    for (int32_t i = 0; list && i < count && !listed; i++) listed = list[i] == k;
    if (doFlag == 0) return listed;
    if (doFlag == 1) return !listed;
    return false;
}

void SayTooMany() {
    if (!g_arrayLogged) MSG_LogMsg_Named(-1, kMsgTooMany, 0, 0, __FILE__, __LINE__);
    g_arrayLogged = 1;
}

// An array of more copies than any drawing shows draws none, said once a read.
bool TooMany(int64_t copies) {
    if (copies <= kMaxCopies) return false;
    SayTooMany();
    return true;
}

// One more subfigure member drawn this read; past the budget none is, said once.
bool MemberBudgetSpent() {
    if (++g_memberDraws <= kMaxMemberDraws) return false;
    SayTooMany();
    return true;
}

void ComposeAfter(const IgesEntity& m) {
    IgsContext& c = igs_Context();
    if (m.Type != 124 || !m.Params) return;
    const auto* r = static_cast<const IgesMatrix124*>(m.Params);
    double mm[16], standard[16], out[16];
    mtx_Identity(mm);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) mm[4 * row + col] = r->M[row][col];
    for (double v : mm)
        if (!std::isfinite(v)) return;
    mtx_CopyTranspose3(c.Current, standard);
    mtx_Multiply(standard, mm, out);
    mtx_CopyTranspose3(out, c.Current);
}

}  // namespace

void drw_ResetSubfigureDepth() {
    g_depth = kNoDepth;
    g_depthStack.clear();
    g_arrayLogged = 0;
    g_memberDraws = 0;
}

int32_t drw_SubfigureDefinition(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    const auto* r = static_cast<const IgesSubfigureDef308*>(e->Params);
    if (!r) return 1;
    if ((g_depth != kNoDepth && !(g_depth > r->Depth)) || g_depthStack.size() >= size_t(kMaxDepthLevels)) {
        g_depth = kNoDepth;
        return -1;
    }
    g_depthStack.push_back(g_depth);
    g_depth = r->Depth;
    for (int32_t i = 0; r->Members && i < r->N && !MemberBudgetSpent(); i++)
        Member(r->Members[i], [](const IgesEntity& m) { return m.Subordinate == 1; });
    g_depth = g_depthStack.back();
    g_depthStack.pop_back();
    return 1;
}

int32_t drw_NetworkSubfigureDefinition(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    if (const auto* r = static_cast<const IgesNetworkDef320*>(e->Params))
        for (int32_t i = 0; r->Members && i < r->N; i++) drw_DrawReferenced(r->Members[i]);
    return 1;
}

int32_t drw_AssociativityInstance(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesAssoc402*>(e->Params);
    if (!r) return 1;
    switch (e->Form) {
    case 1: case 7: case 14: case 15:
        for (int32_t i = 0; r->A && i < r->Ints[0]; i++)
            Member(r->A[i], [](const IgesEntity& m) { return m.Subordinate == 3 && m.UseFlag != 1; });
        break;
    case 4:
        // A display entity the directory walk draws itself (independent or logically
        // dependent) would be drawn twice in each of its views.
        for (int32_t i = 0; r->F && i < r->Ints[1]; i++)
            Member(r->F[i], [](const IgesEntity& m) {
                return m.UseFlag != 1 && m.Type != 212 && m.Subordinate != 0 && m.Subordinate != 2;
            }, true);
        break;
    case 13: case 21: {
        // Both forms keep the geometry count second, the dimension entity third and the
        // geometry in the first list.
        Member(r->Ints[2], [](const IgesEntity& m) { return m.UseFlag == 1; });
        for (int32_t i = 0; r->A && i < r->Ints[1]; i++) Member(r->A[i], [](const IgesEntity& m) { return m.UseFlag == 0; });
        break;
    }
    case 16:
        for (int32_t i = 0; r->A && i < r->Ints[1]; i++) {
            IgesEntity m{};
            drw_ReadEntity(r->A[i], &m);
            if (m.Type == 124 && m.BlankStatus == 0) {
                // In front of what is already accumulated: it governs the members after it.
                double mm[16];
                mtx_Identity(mm);
                const auto* t = static_cast<const IgesMatrix124*>(m.Params);
                bool finite = t != nullptr;
                for (int row = 0; t && row < 3; row++)
                    for (int col = 0; col < 4; col++) {
                        mm[4 * row + col] = t->M[row][col];
                        finite = finite && std::isfinite(t->M[row][col]);
                    }
                if (finite) {
                    double standard[16], out[16];
                    mtx_CopyTranspose3(c.Current, standard);
                    mtx_Multiply(mm, standard, out);
                    mtx_CopyTranspose3(out, c.Current);
                }
                drw_ReleaseEntity(&m);
            } else if (m.Subordinate == 2 && m.Type != 402 && m.Type != 410) {
                drw_DrawEntity(&m);
            } else {
                drw_ReleaseEntity(&m);
            }
        }
        break;
    default:
        break;
    }
    return 1;
}

int32_t drw_Drawing(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Stroke3D = 1;
    const auto* d = static_cast<const IgesDrawing404*>(e->Params);
    if (c.Pass == 2) gtl_SetAnnotationMark(1);
    for (int32_t i = 0; d && d->Annotations && i < d->M; i++)
        Member(d->Annotations[i], [](const IgesEntity& m) { return (m.Subordinate == 1 || m.Subordinate == 3) && m.UseFlag == 1; });
    gtl_SetAnnotationMark(0);
    return 1;
}

int32_t drw_SingularSubfigureInstance(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    const auto* r = static_cast<const IgesSubfigure408*>(e->Params);
    if (!r) return 1;
    drw_MarkDepth(r->Translation.z);
    if (r->Translation.x != 0 || r->Translation.y != 0 || r->Translation.z != 0)
        drw_ConcatTranslateScale(r->Translation.x, r->Translation.y, r->Translation.z, 1, 1, 1);
    if (e->Matrix > 0) {
        IgesEntity m{};
        drw_ReadEntity(e->Matrix, &m);
        if (m.BlankStatus == 0) ComposeAfter(m);
        drw_ReleaseEntity(&m);
    }
    // An empty scale reads 0 and would collapse the subfigure to a point: the standard's
    // default of 1 places it.
    const double s = r->Scale == 0 ? 1.0 : r->Scale;
    if (s != 1) drw_ConcatTranslateScale(0, 0, 0, s, s, s);
    drw_DrawReferenced(r->Definition);
    return 1;
}

int32_t drw_RectangularArray(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    const auto* r = static_cast<const IgesRectArray412*>(e->Params);
    if (!r) return 1;
    drw_MarkDepth(r->Corner.z);
    if (r->Columns <= 0 || r->Rows <= 0 || TooMany(int64_t(r->Columns) * r->Rows)) return 1;
    int32_t k = 0;
    for (int32_t i = 0; i < r->Columns; i++)
        for (int32_t j = 0; j < r->Rows; j++) {
            k++;
            if (!Chosen(k, r->List, r->L, r->DoFlag)) continue;
            drw_PushMatrix();
            drw_ScaleAndMove(r->Corner.x + i * r->ColumnSep, r->Corner.y + j * r->RowSep, r->Corner.z, r->Scale, r->Scale,
                             r->Scale);
            drw_RotateZ(r->Rotation);
            drw_DrawReferenced(r->Base);
            drw_PopMatrix();
        }
    return 1;
}

int32_t drw_CircularArray(IgesEntity* e) {
    igs_Context().Stroke3D = 1;
    const auto* r = static_cast<const IgesCircArray414*>(e->Params);
    if (!r) return 1;
    drw_MarkDepth(r->Centre.z);
    if (r->Count <= 0 || TooMany(r->Count)) return 1;
    double theta = r->Start;
    for (int32_t k = 1; k <= r->Count; k++, theta += r->Delta) {
        if (!Chosen(k, r->List, r->L, r->DoFlag)) continue;
        drw_PushMatrix();
        drw_ScaleAndMove(r->Centre.x + r->Radius * std::cos(theta), r->Centre.y + r->Radius * std::sin(theta), r->Centre.z, 1,
                         1, 1);
        drw_DrawReferenced(r->Base);
        drw_PopMatrix();
    }
    return 1;
}

int32_t drw_NetworkSubfigureInstance(IgesEntity* e) {
    IgsContext& c = igs_Context();
    c.Flat = 0;
    c.Stroke3D = 1;
    const auto* r = static_cast<const IgesNetwork420*>(e->Params);
    if (!r) return 1;
    drw_ScaleAndMove(r->Translation.x, r->Translation.y, r->Translation.z, r->Scale.x, r->Scale.y, r->Scale.z);
    drw_DrawReferenced(r->Definition);
    return 1;
}
