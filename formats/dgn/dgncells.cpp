/*
 * Keeps the shared cell definitions of a read in a table of undrawn groups and puts moved, scaled
 * and turned copies of them into the drawing. The definition handler adds a table entry and opens
 * a complex frame on its group, so that the components which follow gather there. The instance
 * handler looks the group up by name and copies it, so a definition has to be read before its
 * instances. Beside the table, a count of outstanding words tells whether the read loop still
 * stands inside a definition.
 */
#include "dgncells.h"

#include "dgndraw.h"
#include "imgdraw.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/rmm.h"

#include <math.h>
#include <stdio.h>
#include <strings.h>

#include <vector>

namespace {

constexpr uint32_t kFilterSet = 0x79BC, kFilterShift = 0x793C;

std::vector<DgnSharedCell> g_cells;
int32_t g_definitionWords = 0;  // words of the open definition still to come

OBJ_Object* viewOf() {
    OBJ_Object* layer = dgn_State().layer;
    return layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
}

// What setLevel gets through the enumeration's user value: with `shift` the value is an offset to
// the member's present level, without it the level itself.
struct LevelRequest {
    int32_t value;
    bool shift;
};

int32_t setLevel(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    const auto* r = reinterpret_cast<const LevelRequest*>(user);
    if (!e) return 0;
    int32_t level = r->value;
    if (r->shift) {
        if (e->attribute == 0xFFFF) return 0;
        level = e->attribute + r->value;
    }
    // Checked before the narrowing cast: a negative sum would otherwise wrap into a large level
    // word. A member whose new level is out of range keeps its old one.
    if (level < 0 || level >= kDgnLevelIndexes) return 0;
    e->attribute = static_cast<uint16_t>(level);
    dgn_State().levelUsed[level] = true;
    return 0;
}

// Subtracts in 64 bits and clamps, since 0 - INT32_MIN does not fit an int32_t; it gives INT32_MAX
// here.
int32_t difference(int32_t a, int32_t b) {
    const int64_t d = int64_t{a} - b;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d);
}

}  // namespace

void dgn_NoteDefinitionWords(const DgnElement& e, int32_t words) {
    if (e.h.type == 34) {
        // With a totalLength of 100 and a header of 40 words, 79 words are still to come; a
        // component of 30 then leaves 49. The definition counts as open while the rest is above 0.
        g_definitionWords = e.totalLength + 19 - words;
        return;
    }
    // An element without the complex bit closes the definition even when words are left over.
    if (!e.h.complex || g_definitionWords <= 0) {
        g_definitionWords = 0;
        return;
    }
    g_definitionWords -= words;
}

bool dgn_InSharedCellDefinition() { return g_definitionWords > 0; }

int32_t dgn_SharedCellCount() { return static_cast<int32_t>(g_cells.size()); }

void dgn_FreeSharedCells() {
    for (DgnSharedCell& c : g_cells)
        if (c.group) dgn_DestroyDrawn(c.group);
    g_cells.clear();
    g_cells.shrink_to_fit();
    g_definitionWords = 0;
}

// Searching from the back lets a later definition hide an earlier one of the same name. The
// pointer leads into the table's vector, so it holds only until the next definition is added or
// the table is freed.
const DgnSharedCell* dgn_FindSharedCell(const std::string& name) {
    for (auto it = g_cells.rbegin(); it != g_cells.rend(); ++it)
        if (it->group && it->group->u.group.name && strcasecmp(it->group->u.group.name, name.c_str()) == 0)
            return &*it;
    return nullptr;
}

void dgn_SetMemberLevels(OBJ_Object* view, EEL_OBJECT* group, int32_t level) {
    if (!group) return;
    LevelRequest r{level, false};
    EEL_EnumerateObject(view, group, kFilterSet, setLevel, VXLPARAM(&r));
}

void dgn_ShiftMemberLevels(OBJ_Object* view, EEL_OBJECT* group, int32_t offset) {
    if (!group) return;
    LevelRequest r{offset, true};
    EEL_EnumerateObject(view, group, kFilterShift, setLevel, VXLPARAM(&r));
}

int32_t dgn_DrawSharedCellDefinition(DgnElement* e, DgnDrawContext*, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e) return 0;
    // Stays null when the table is full or memory runs out. The complex frame below is pushed all
    // the same.
    EEL_OBJECT* g = nullptr;
    if (g_cells.size() < static_cast<size_t>(kDgnSharedCells)) {
        g = EEL_AllocObject(EEL_TYPE_GROUP);
        if (g) {
            RMM_ChownName(g, __FILE__, __LINE__);
            EEL_SetGroupFlags(g, 15);
            const int32_t level = s.levelOverride ? s.levelOverride : e->h.level;
            if (level >= 0 && level < kDgnLevelIndexes) g->attribute = static_cast<uint16_t>(level);
            const size_t n = e->cellName.size();
            // If this allocation fails the entry stays in the table without a name, and lookups
            // pass over it.
            g->u.group.name = static_cast<char*>(RMM_Alloc(n + 1, 1));
            if (g->u.group.name) memcpy(g->u.group.name, e->cellName.c_str(), n + 1);
            DgnSharedCell cell;
            cell.group = g;
            cell.header = *e;
            cell.header.linkages.clear();
            cell.header.raw.clear();
            cell.words = s.elementWords;
            try {
                g_cells.push_back(std::move(cell));
            } catch (...) {
                dgn_DestroyDrawn(g);
                g = nullptr;
            }
        }
    } else {
        // The table is full: this definition's members are dropped.
        char text[64];
        snprintf(text, sizeof text, "NULL -- Type %d, Level %d", e->h.type, e->h.level);
        EFL_LogError(kDgnErrElementNotDrawn, text);
    }
    // The table owns the group; the frame collects the members into it.
    if (!dgn_PushComplex(34, g, e->totalLength + 19, s.elementWords, e->totalLength)) {
        char text[64];
        snprintf(text, sizeof text, "NULL -- Type %d, Level %d", e->h.type, e->h.level);
        EFL_LogError(kDgnErrElementNotDrawn, text);
    }
    s.elementWords = 0;
    return 0;
}

int32_t dgn_DrawSharedCellInstance(DgnElement* e, DgnDrawContext* c, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e || !c) return 0;
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    const DgnPoint at = dgn_TransformPoint(*c, e->origin.x, e->origin.y, d3 ? e->origin.z : 0);
    const DgnSharedCell* def = dgn_FindSharedCell(e->cellName);
    if (!def || !def->group) return 0;
    EEL_OBJECT* copy = EEL_CopyObject(def->group);
    if (!copy) return 0;
    RMM_ChownName(copy, __FILE__, __LINE__);
    OBJ_Object* view = viewOf();
    // The 2 x 2 part of the instance's matrix: a b / c d.
    const double a = e->dmatrix[0], b = e->dmatrix[1];
    const double cc = d3 ? e->dmatrix[3] : e->dmatrix[2], d = d3 ? e->dmatrix[4] : e->dmatrix[3];
    // The turn is read off the matrix's first column, and the scales are what remains once it is
    // undone. For a b / c d = 0 -2 / 2 0 the angle is 90 degrees, sx = 2 and sy = 2; for 1 0 / 0
    // -1 it is 0 with sy = -1, a mirror image.
    const double angle = atan2(cc, a);
    double sx = a * cos(angle) + cc * sin(angle);
    double sy = d * cos(angle) - b * sin(angle);
    if (sx == 0) sx = 1.0;
    if (sy == 0) sy = 1.0;
    const DgnPoint& o = def->header.origin;
    const DgnPoint from = dgn_TransformPoint(*c, o.x, o.y, d3 ? o.z : 0);
    // The definition's origin goes to (0, 0) first, because the scaling and the turn below work
    // about that point; the last move then carries the copy to its place.
    EEL_MoveObject(view, copy, difference(0, from.x), difference(0, from.y));
    const EEL_POINT zero{0, 0};
    if (sx != 1.0 || sy != 1.0) EEL_ScaleObject(view, copy, &zero, sx, sy);
    if (d3 || fabs(angle) > 0.0001) {
        // Tenths of a degree, truncated.
        const double tenths = angle * 1800.0 / M_PI;
        EEL_RotateObject(view, copy, &zero, static_cast<int32_t>(tenths), 0);
    }
    EEL_MoveObject(view, copy, at.x, at.y);
    if (e->totalLength & 0x8) EEL_SetObjectColour(s.layer, copy, dgn_ElementColour(e->h.symbology >> 8, e->h.level, c->reference));
    const int32_t level = e->h.level;
    if (s.levelOverride != 0) {
        dgn_SetMemberLevels(view, copy, s.levelOverride);
        s.levelUsed[s.levelOverride] = true;
    } else {
        // In 2D the members keep their levels relative to each other: an instance on level 12 of a
        // definition on level 10 moves a member from 11 to 13. In 3D they all take the instance's
        // level.
        if (d3) dgn_SetMemberLevels(view, copy, level);
        else dgn_ShiftMemberLevels(view, copy, level - def->group->attribute);
        if (level >= 0 && level < kDgnLevelIndexes) s.levelUsed[level] = true;
    }
    if (dgn_ComplexDepth() > 0) {
        dgn_AddToComplex(copy);
        return 0;
    }
    // Without a group to take it the copy has no owner, so it is destroyed here.
    if (!s.group) {
        dgn_DestroyDrawn(copy);
        return 0;
    }
    EEL_AppendObject(s.group, copy);
    EEL_ExpandMer(&s.group->u.group.mer, &copy->u.group.mer);
    return 0;
}
