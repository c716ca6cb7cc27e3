// Drawing extents and the page mapping: the page fitted to the drawing (or to the page's
// clipping rectangle), the model context's view transform, and the two extents attributes
// written after a read.
#include "acd_driver.h"
#include "acd_dwg_readers.h"
#include "acd_import_map.h"
#include "entities/acd_bodies.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_num.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Looked up on the page, not on the layer being loaded.
const char kClipName[] = "**AutoCAD Clipping Rectangle**";

CFG_FileSettings* fileSettings() { return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

// Appends to a string that must already be terminated, with a comma before every number but the
// first. Infinity and NaN are written as 0, and so is a number that cannot be converted, so the
// count of fields stays right for whoever splits the text.
void appendNumber(char* out, size_t size, double v, bool first) {
    char n[64];
    if (!isfinite(v)) v = 0;
    if (!SEL_OS_ftoa(n, sizeof n, v, 16)) snprintf(n, sizeof n, "0");
    const size_t len = strlen(out);
    snprintf(out + len, size - len, "%s%s", first ? "" : ",", n);
}

} // namespace

extern "C" {

// Boxes hold the three minima, then the three maxima. If the other box is inverted on one axis it
// is ignored completely, which is how empty boxes drop out; the check finishes before the first
// write, so box is not left partly widened.
void acd_UnionBox(double* box, const double* other) {
    for (int i = 0; i < 3; ++i)
        if (other[3 + i] < other[i]) return;
    for (int i = 0; i < 3; ++i) {
        if (other[i] < box[i]) box[i] = other[i];
        if (other[3 + i] > box[3 + i]) box[3 + i] = other[3 + i];
    }
}

// Does nothing without header variables, which exist only while a load is running.
void acd_SetDrawingExtents(const double* emin, const double* emax) {
    AcdDriverState& s = acd::State();
    if (!s.headerVars || !emin || !emax) return;
    memcpy(s.headerVars->extMin, emin, sizeof s.headerVars->extMin);
    memcpy(s.headerVars->extMax, emax, sizeof s.headerVars->extMax);
}

// Corrects the header extents emin and emax from the computed box c, falling back on the limits
// lmin and lmax when the numbers are out of range. The answer is 1 on every path; the result is in
// emin and emax.
int32_t acd_ComputeDrawingExtents(const double* c, double* emin, double* emax, const double* lmin, const double* lmax) {
    AcdDriverState& s = acd::State();
    // Extent in x or y is enough, so a straight horizontal or vertical line still counts.
    const bool valid = c[0] < c[3] || c[1] < c[4];
    const bool inside = c[0] >= emin[0] && c[3] <= emax[0] && c[1] >= emin[1] && c[4] <= emax[1];
    // An external reference adds nothing to the computed box, as acd_GetInsertExtents stops at it.
    // A smaller box inside the header's extents is then no reason to shrink them.
    if (valid && !(s.xrefSeen == 1 && inside)) {
        for (int i = 0; i < 3; ++i) {
            double d = emax[i] - emin[i];
            if (d == 0) d = 1e-6;
            // A header value within 5 percent of the axis length is kept. For 0 to 100, a computed
            // minimum of 3 gives 0.03 and leaves 0, while 6 gives 0.06 and replaces it. An
            // inverted axis has d below 0 and takes both computed values; a zero length is raised
            // to 1e-6 to allow the division.
            if (d < 0 || fabs(emin[i] - c[i]) / d > 0.05) emin[i] = c[i];
            if (d < 0 || fabs(emax[i] - c[3 + i]) / d > 0.05) emax[i] = c[3 + i];
        }
    }
    bool beyond = false;
    for (int i = 0; i < 3; ++i)
        if (emin[i] > 1e20 || emin[i] < -1e20 || emax[i] > 1e20 || emax[i] < -1e20) beyond = true;
    if (beyond) {
        // Limits that are zero throughout say nothing, so the extents open to 1e20 on three axes.
        // Otherwise x and y come from the limits and z keeps its value.
        if (lmin[0] == 0 && lmin[1] == 0 && lmax[0] == 0 && lmax[1] == 0) {
            for (int i = 0; i < 3; ++i) emin[i] = -1e20, emax[i] = 1e20;
        } else {
            emin[0] = lmin[0], emin[1] = lmin[1], emax[0] = lmax[0], emax[1] = lmax[1];
        }
    }
    return 1;
}

// Returns 0 whether or not a rectangle was found; s.clipRectangle tells which. The old rectangle
// goes first, so a page without a usable attribute ends with null.
int32_t acd_ReadClippingRectangle(void) {
    AcdDriverState& s = acd::State();
    acd_Free(s.clipRectangle);
    s.clipRectangle = nullptr;
    OBJ_Object* page = s.targetLayer ? OBJ_GetParentTrace(s.targetLayer, __FILE__, __LINE__) : nullptr;
    if (!page) return 0;
    int32_t size = 0;
    const char* text = static_cast<const char*>(ISL_GetUserAttribute(page, kClipName, &size));
    if (!text || size <= 0) return 0;
    // A private copy is needed because the parsing writes terminators over the commas and the
    // attribute may come without one. Text beyond 255 bytes is cut.
    char copy[256];
    const size_t n = size_t(size) < sizeof copy ? size_t(size) : sizeof copy - 1;
    memcpy(copy, text, n);
    copy[n] = 0;
    double v[4] = {};
    char* p = copy;
    // "0,0,10,20" fills v with 0, 0, 10 and 20. The first three fields must end in a comma, while
    // the fourth may end the text; anything after a fourth comma is ignored.
    for (int i = 0; i < 4; ++i) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        else if (i < 3) return 0;   // not four numbers: no rectangle
        SEL_OS_atof(p, &v[i]);
        if (!isfinite(v[i])) return 0;
        if (comma) p = comma + 1;
    }
    // Allocated only after four finite numbers were read, so a non-null rectangle is complete.
    s.clipRectangle = static_cast<double*>(acd_Alloc(4, sizeof(double)));
    if (!s.clipRectangle) return 0;
    memcpy(s.clipRectangle, v, sizeof v);
    return 0;
}

// Overrides the x and y extents of the import map and leaves it alone when there is no rectangle.
// The order is xMin, yMin, xMax, yMax, as the attribute was parsed.
int32_t acd_UseClippingRectangle(void) {
    AcdDriverState& s = acd::State();
    if (!s.clipRectangle) return 0;
    s.importMap.xMin = s.clipRectangle[0];
    s.importMap.yMin = s.clipRectangle[1];
    s.importMap.xMax = s.clipRectangle[2];
    s.importMap.yMax = s.clipRectangle[3];
    return 0;
}

// Puts a group holding the clip polygon into the target list and makes that group the context's
// new target list, so what the context draws later lands behind the frame. The context's transform
// must be built beforehand, since the corners are converted through it.
int32_t acd_DrawClipFrame(void) {
    AcdDriverState& s = acd::State();
    if (!s.clipRectangle) return 0;
    const int16_t tileMode = s.headerVars ? s.headerVars->tileMode : 1;
    // Paper space is chosen only for tile mode 0 with a paper context at hand; missing header
    // variables act as tile mode 1.
    AcdViewContext* c = tileMode == 0 && s.paperContext ? s.paperContext : s.modelContext;
    if (!c) return 0;
    EEL_OBJECT* group = EEL_AllocObject(1);
    if (!group) return ACD_ERR_NO_MEMORY;
    EEL_SetGroupFlags(group, 79);
    group->u.group.groupFlags = 79;
    EEL_OBJECT* frame = EEL_AllocObject(9);
    if (frame) {
        auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(4 * sizeof(EEL_POINT), 1));
        if (pts) {
            const double* r = s.clipRectangle;
            // The corners run around the rectangle. Taking them in min-max order instead would
            // cross the outline.
            pts[0] = acd_PointToWork2D(c, r[0], r[1]);
            pts[1] = acd_PointToWork2D(c, r[2], r[1]);
            pts[2] = acd_PointToWork2D(c, r[2], r[3]);
            pts[3] = acd_PointToWork2D(c, r[0], r[3]);
            // From here the points belong to the frame and go with it when it is destroyed.
            frame->u.polygon.points = pts;
            frame->u.polygon.pointCount = 4;
            frame->u.polygon.area.width.unit = 0;
            frame->u.polygon.area.width.value = 0;
            frame->u.polygon.clipMode = 1;
            frame->u.polygon.curveFlags = (frame->u.polygon.curveFlags | 1u) & ~2u;
            frame->flags = (frame->flags | 0x100u) & ~0x200u;
            // The frame's box is computed from its points before it joins the group.
            EGF_CalcPolygonMer(frame, acd::TargetMap());
            // A failed append leaves the frame owned here, so it is destroyed. The group still
            // goes in without it.
            if (acd_AppendElement(group, frame, acd::TargetMap()) != 0) EEL_DestroyObject(frame);
        } else {
            EEL_DestroyObject(frame);
        }
    }
    if (acd_AppendElement(s.targetList, group, acd::TargetMap()) != 0) {
        EEL_DestroyObject(group);
        return 0;
    }
    // Switched last, so a failed append leaves the context drawing into its earlier list.
    c->targetList = group;
    return 0;
}

// Turns header variables and page record into the model context's transform. It needs the header
// and file records and, to build the transform, a model context; without that, the import map is
// still filled in.
int32_t acd_SetupPageMapping(void) {
    AcdDriverState& s = acd::State();
    if (!s.headerVars || !s.fileInfo) return 0;
    const AcdHeaderVars& h = *s.headerVars;
    s.fillMode = h.fillMode != 0 ? 1 : 0;
    // A nested drawing takes over the fill mode and leaves the page mapping as it is.
    if (s.nested) return 0;
    // May be null; the view then looks straight down on the origin without twist.
    const AcdViewportRecord* active = acd_FindViewport("*Active", &s);
    EflImportInfo& m = s.importMap;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    if (s.mapFactorFree == 1) {
        // The header extents go in first so that a clipping rectangle, if there is one, replaces
        // them before the map factor is worked out.
        m.xMin = h.extMin[0], m.yMin = h.extMin[1], m.xMax = h.extMax[0], m.yMax = h.extMax[1];
        acd_UseClippingRectangle();
        EFL_SetMapFactor(s.targetLayer, &m, ACD_FMT_R12);
        const CFG_FileSettings* f = fileSettings();
        // overlayPending is tested for non-zero, so -1 qualifies too. Scales and offsets shrink
        // together to a quarter, 10000 becoming 2500, which keeps them consistent.
        if (s.overlayPending && f && f->dxfInputAutoScale != 0) {
            m.xOffset /= 4, m.yOffset /= 4;
            m.xScale *= 0.25, m.yScale *= 0.25;
        }
        m.readerFlag = h.tileMode;
        m.transform[0] = h.ltScale;
        m.secondExtents[0] = h.pExtMin[0], m.secondExtents[1] = h.pExtMin[1];
        m.secondExtents[2] = h.pExtMax[0], m.secondExtents[3] = h.pExtMax[1];
        // Model origin and axes first, then the paper ones; the index in this list is the index
        // passed to the Ucs accessor.
        const double* ucs[6] = {h.ucsOrg, h.ucsXDir, h.ucsYDir, h.pUcsOrg, h.pUcsXDir, h.pUcsYDir};
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k) acd::importmap::Ucs(m, i, k) = ucs[i][k];
        if (active) {
            // The writer gives the view back the way it came.
            using namespace acd::importmap;
            const double* pairs[6] = {active->lowerLeft, active->upperRight, active->centre,
                                      active->snapBase,  active->snapSpacing, active->gridSpacing};
            // Each pair takes two neighbouring slots from kVpLowerLeft on: the centre, i = 2,
            // lands at +4 and +5. The order of the list must therefore match the slot order.
            for (int i = 0; i < 6; ++i)
                for (int k = 0; k < 2; ++k) Viewport(m, kVpLowerLeft + 2 * i + k) = pairs[i][k];
            for (int k = 0; k < 3; ++k) {
                Viewport(m, kVpDirection + k) = active->direction[k];
                Viewport(m, kVpTarget + k) = active->target[k];
            }
            const double rest[7] = {active->height,   active->aspect,       active->lensLength, active->frontClip,
                                    active->backClip, active->snapRotation, active->twist};
            // Seven consecutive slots starting at kVpHeight, so this list is bound to the slot
            // order as well.
            for (int i = 0; i < 7; ++i) Viewport(m, kVpHeight + i) = rest[i];
            const int32_t modes[8] = {active->viewMode, active->circleZoom, active->quickZoom, active->ucsIcon,
                                      active->snapOn,   active->gridOn,     active->snapStyle, active->snapIsopair};
            for (int i = 0; i < 8; ++i) ViewportMode(m, i) = modes[i];
        }
        sx = m.xScale, sy = m.yScale, ox = m.xOffset, oy = m.yOffset;
    } else {
        // A kept mapping is rescaled from the resolution it was made for to the current one: 1200
        // now against 600 stored doubles scales and offsets. A stored resolution of 0 or less
        // falls back to the current one, giving a factor of 1.
        const MPL_Map* map = acd::TargetMap();
        const double xres = map ? MPL_GetXres(map) : 1200, yres = map ? MPL_GetYres(map) : 1200;
        const double rx = m.xResolution > 0 ? m.xResolution : xres, ry = m.yResolution > 0 ? m.yResolution : yres;
        sx = xres / rx * m.xScale, sy = yres / ry * m.yScale;
        ox = xres / rx * m.xOffset, oy = yres / ry * m.yOffset;
    }
    // The z scale is the mean of the x and y scales.
    const double c = (sx + sy) / 2;
    const double offset[3] = {ox, oy, 0};
    const double origin[3] = {0, 0, 0}, down[3] = {0, 0, 0.1};
    AcdViewContext* model = s.modelContext;
    if (!model) return 0;
    acd_BuildViewportTransform(&model->transform, offset, active ? active->target : origin,
                               active ? active->direction : down, active ? active->twist : 0, sx, sy, c);
    model->planView = 1;
    if (active) {
        double d[3] = {active->direction[0], active->direction[1], active->direction[2]};
        acd_NormalizeVector(d);
        // Only the direction counts, since it is normalized first: (0, 0, 5) is a plan view, (0,
        // 0, -1) is not. drawnExtents relies on this flag.
        model->planView = fabs(d[0]) < 1e-10 && fabs(d[1]) < 1e-10 && d[2] == 1.0 ? 1 : 0;
    }
    double shear = 0, dx = 1, dy = 1, rot = 0;
    // The transform keeps the decomposed scales, whereas model->scale below keeps the ones put in.
    acd_DecomposeTransform(&model->transform, &shear, &dx, &dy, &rot);
    model->transform.sx = dx, model->transform.sy = dy;
    model->scale[0] = sx, model->scale[1] = sy, model->scale[2] = c;
    // Has to follow the transform, which places the frame's corners. With tile mode 0 no frame is
    // drawn here.
    if (h.tileMode != 0) acd_DrawClipFrame();
    return 0;
}

// Four numbers in the order xMin, yMin, xMax, yMax; the stored size includes the terminator.
int32_t acd_WriteOriginalExtents(const EflImportInfo* map) {
    AcdDriverState& s = acd::State();
    if (!s.targetLayer || !map) return 0;
    char text[256] = {};
    appendNumber(text, sizeof text, map->xMin, true);
    appendNumber(text, sizeof text, map->yMin, false);
    appendNumber(text, sizeof text, map->xMax, false);
    appendNumber(text, sizeof text, map->yMax, false);
    ISL_SetUserAttribute(s.targetLayer, "**Original File Extents**", int32_t(strlen(text) + 1), text);
    return 0;
}

// Takes the two corners of the import map through the model view to the page, so the context,
// target map and header variables must still be there.
int32_t acd_WriteApiExtents(void) {
    AcdDriverState& s = acd::State();
    const MPL_Map* map = acd::TargetMap();
    if (!s.targetLayer || !s.modelContext || !map || !s.headerVars) return 0;
    const AcdHeaderVars& h = *s.headerVars;
    const EflImportInfo& m = s.importMap;
    double corners[2][2] = {{m.xMin, m.yMin}, {m.xMax, m.yMax}};
    char text[256] = {};
    for (int i = 0; i < 2; ++i) {
        double x = corners[i][0], y = corners[i][1];
        // The corners are carried from the user coordinate system into world coordinates, except
        // when tile mode is not 1 and a paper context exists. With origin (5, 0) and plain axes, x
        // = 2 becomes 7.
        if (h.tileMode == 1 || !s.paperContext) {
            const double ux = h.ucsOrg[0] + x * h.ucsXDir[0] + y * h.ucsYDir[0];
            const double uy = h.ucsOrg[1] + x * h.ucsXDir[1] + y * h.ucsYDir[1];
            x = ux, y = uy;
        }
        MPL_Point xw = acd_PointToWork2D(s.modelContext, x, y), w{}, p{};
        MPL_PT_XWORKtoWORK(&xw, &w);
        MPL_PT_WORKtoPAGE(&w, &p, map);
        // Page units divided by 1200, with y turned upward: a page point of (2400, -1200) is
        // written as 2 and 1.
        appendNumber(text, sizeof text, p.x / 1200.0, i == 0);
        appendNumber(text, sizeof text, -p.y / 1200.0, false);
    }
    ISL_SetUserAttribute(s.targetLayer, "**Vexilor API File Extents**", int32_t(strlen(text) + 1), text);
    return 0;
}

} // extern "C"

// ---- Entity extents ----

namespace {

// Starts inside out, so the first point widened in sets both ends, while a box that received no
// point is skipped by acd_UnionBox.
void emptyBox(double* b) {
    for (int i = 0; i < 3; ++i) b[i] = 1e20, b[3 + i] = -1e20;
}

// A NaN coordinate fails both comparisons and leaves its axis unchanged.
void widen(double* b, double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (p[i] < b[i]) b[i] = p[i];
        if (p[i] > b[3 + i]) b[3 + i] = p[i];
    }
}

// Points taken smallest and largest first and scaled afterwards: a mirrored scale leaves
// the box inverted on that axis, which the union passes over.
void cornerBox(double* b, const double (*pts)[3], int n, double sx, double sy, double sz) {
    // The first point seeds both ends, so n must be at least 1. With x from 1 to 3 and a scale of
    // -1 the result runs from -1 to -3.
    double lo[3] = {pts[0][0], pts[0][1], pts[0][2]}, hi[3] = {lo[0], lo[1], lo[2]};
    for (int k = 1; k < n; ++k)
        for (int i = 0; i < 3; ++i) lo[i] = fmin(lo[i], pts[k][i]), hi[i] = fmax(hi[i], pts[k][i]);
    const double s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i) b[i] = lo[i] * s[i], b[3 + i] = hi[i] * s[i];
}

// An entity counts when its layer is shown in the model context and in at least one context of its
// own space. With no such context the answer is false, and the entity adds no box.
bool visibleSomewhere(const AcdEntityHeader& h) {
    AcdDriverState& s = acd::State();
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(h.paperSpace ? 1 : 0, contexts, 64);
    // A layer index outside the table becomes a null layer instead of a read past the slots.
    const AcdLayerSlot* layer =
        s.layerSlots && h.layerIndex >= 0 && h.layerIndex < s.layerSlotCount ? &s.layerSlots[h.layerIndex] : nullptr;
    for (int32_t i = 0; i < n; ++i)
        if (!acd_IsLayerHidden(s.modelContext, layer, s.currentInsert) && !acd_IsLayerHidden(contexts[i], layer, s.currentInsert))
            return true;
    return false;
}

// Gives the box of one entity scaled by sx, sy and sz, without an offset. Hidden entities and
// kinds without a branch leave it empty, so callers can merge the result unchecked.
int32_t extentsOf(const AcdStoredEntity* e, double* box, double sx, double sy, double sz, bool r13) {
    emptyBox(box);
    if (!e || !e->body || !visibleSomewhere(e->header)) return 0;
    const uint16_t k = e->header.kind;
    const void* b = e->body;
    // The same entity has different kind numbers in the two families: a line is 1 in R12 and 19
    // from R13 on. The flag r13 decides which number is compared.
    auto is = [&](uint16_t r12Kind, uint16_t r13Kind) { return r13 ? k == r13Kind : k == r12Kind; };
    const AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    if (is(14, 7) || (r13 && k == 8)) return acd_GetInsertExtents(e, box, sx, sy, sz, version);
    // A dimension counts with its definition point alone.
    if (is(23, 20) || (r13 && k >= 21 && k <= 26 && k != 25)) {
        const double* p = static_cast<const AcdDimensionBody*>(b)->definition;
        widen(box, p[0] * sx, p[1] * sy, p[2] * sz);
        return 0;
    }
    if (r13 && (k == 15 || k == 16 || k == 29 || k == 30)) {
        // A polyline's box is its vertices', which the reader's polyline tree holds.
        const AcdDwgReaders& r = acd::DwgReaders();
        auto* p = const_cast<AcdStoredEntity*>(e);
        return version <= 6 ? r.dwg13_GetBlockExtents(p, box, sx, sy, sz)
               : version == 7 ? r.dwg15_GetBlockExtents(p, box, sx, sy, sz)
                              : r.dwg2004_GetBlockExtents(p, box, sx, sy, sz);
    }
    if (is(20, 10) || (r13 && k >= 11 && k <= 14)) {
        const auto* v = static_cast<const AcdPolylineVertex*>(b);
        widen(box, v->x * sx, v->y * sy, v->z * sz);
        return 0;
    }
    // Kind 77 has this body only from version 7 on; below that the comparison uses 0xFFFE, keeping
    // kind 77 out of this branch.
    if (r13 && k == (version >= 7 ? 77 : 0xFFFE)) {
        const auto* l = static_cast<const AcdLwPolylineBody*>(b);
        for (int32_t i = 0; i < l->count && l->vertices; ++i)
            widen(box, l->vertices[i].x * sx, l->vertices[i].y * sy, l->vertices[i].z * sz);
        return 0;
    }
    if (is(1, 19) || (!r13 && k == 21)) {
        const auto* l = static_cast<const AcdLineBody*>(b);
        const double pts[2][3] = {{l->start[0], l->start[1], l->start[2]}, {l->end[0], l->end[1], l->end[2]}};
        cornerBox(box, pts, 2, sx, sy, sz);
    } else if ((r13 && (k == 31 || k == 32)) || is(11, 28) || (!r13 && k == 22)) {
        cornerBox(box, static_cast<const AcdTraceBody*>(b)->corners, 4, sx, sy, sz);
    } else if (is(2, 27)) {
        const double* p = static_cast<const double*>(b);   // the first point of the body
        widen(box, p[0] * sx, p[1] * sy, p[2] * sz);
    } else if (is(3, 18) || is(8, 17) || (r13 && k == 35)) {
        // A curve counts all it sweeps, not only its centre or first point.
        double c[3], u[3], v[3], t0 = 0, t1 = 6.283185307179586;
        if (r13 && k == 35) {
            const auto* el = static_cast<const AcdEllipseBody*>(b);
            memcpy(c, el->centre, sizeof c);
            acd_EllipseAxes(e->header.extrusion, el->majorAxis, el->ratio, u, v);
            t0 = el->startParam, t1 = el->endParam;
        } else {
            const bool arc = is(8, 17);
            const auto* a = static_cast<const AcdArcBody*>(b);
            const auto* o = static_cast<const AcdCircleBody*>(b);
            const double radius = arc ? a->radius : o->radius;
            // The negated form also turns away NaN. The box stays empty for a circle or arc
            // without a positive radius.
            if (!(radius > 0)) return 0;
            memcpy(c, arc ? a->centre : o->centre, sizeof c);
            // Rewrites c from the entity's own axes to world axes, which is why the centre was
            // copied out of the stored body.
            acd_CircleAxes(e->header.extrusion, radius, c, u, v);
            if (arc) t0 = a->startAngle, t1 = a->endAngle;
        }
        // The curve is measured unscaled and both ends are scaled afterwards through widen, which
        // sorts them. A range of 1 to 3 under a scale of -1 thus becomes -3 to -1, not an inverted
        // box.
        double own[6];
        emptyBox(own);
        acd_WidenByCurve(own, c, u, v, t0, t1);
        if (!(own[0] <= own[3])) return 0;
        widen(box, own[0] * sx, own[1] * sy, own[2] * sz);
        widen(box, own[3] * sx, own[4] * sy, own[5] * sz);
    }
    return 0;
}

} // namespace

extern "C" {

// Adds the exact box of c + u cos t + v sin t between t0 and t1: both end points plus the turning
// points that lie on the swept part.
void acd_WidenByCurve(double* box, const double* c, const double* u, const double* v, double t0, double t1) {
    const double turn = 6.283185307179586;
    if (!isfinite(t0) || !isfinite(t1)) t0 = 0, t1 = turn;
    double span = t1 - t0;
    // An end at or before the start runs on through the full turn: 5.5 to 1 gives -4.5 + 6.283,
    // about 1.783. Equal angles give a whole turn.
    if (span <= 0) span = fmod(span, turn) + turn;
    const bool whole = span >= turn;
    auto at = [&](double t) {
        widen(box, c[0] + u[0] * cos(t) + v[0] * sin(t), c[1] + u[1] * cos(t) + v[1] * sin(t),
              c[2] + u[2] * cos(t) + v[2] * sin(t));
    };
    at(t0);
    at(t0 + span);
    // Each axis turns where its derivative -u sin t + v cos t is 0: twice a turn.
    for (int i = 0; i < 3; ++i) {
        // The curve does not move along this axis, so the end points already cover it.
        if (u[i] == 0 && v[i] == 0) continue;
        const double t = atan2(v[i], u[i]);
        for (double k : {t, t + turn / 2}) {
            // Distance from the start to the turning point, brought into 0 up to one turn. For a
            // quarter arc from 0 with u = (1, 0) and v = (0, 1), the y maximum lies at 1.571 and
            // is taken, while the minimum at 4.712 is beyond the span.
            double d = fmod(k - t0, turn);
            if (d < 0) d += turn;
            if (whole || d <= span) at(k);
        }
    }
}

// Changes centre in place, so calling it twice on the same centre would convert twice. u and v
// come out as the circle's two radii in world axes.
void acd_CircleAxes(const double* normal, double radius, double* centre, double* u, double* v) {
    AcdTransform a;
    acd_ArbitraryAxisMatrix(&a, normal);
    // Each new coordinate needs the three old ones, so they are saved before the loop overwrites
    // them.
    const double p[3] = {centre[0], centre[1], centre[2]};
    for (int i = 0; i < 3; ++i) {
        centre[i] = a.m[i][0] * p[0] + a.m[i][1] * p[1] + a.m[i][2] * p[2];
        u[i] = radius * a.m[i][0];
        v[i] = radius * a.m[i][1];
    }
}

// Unlike acd_CircleAxes it converts no centre and takes the major axis as it stands. A zero normal
// is replaced by the z axis.
void acd_EllipseAxes(const double* normal, const double* major, double ratio, double* u, double* v) {
    double n[3] = {normal[0], normal[1], normal[2]};
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) n[2] = 1;
    acd_NormalizeVector(n);
    for (int i = 0; i < 3; ++i) u[i] = major[i];
    // Cross product of normal and major axis, scaled by the ratio: normal (0, 0, 1), major (2, 0,
    // 0) and ratio 0.5 give v = (0, 1, 0).
    v[0] = ratio * (n[1] * major[2] - n[2] * major[1]);
    v[1] = ratio * (n[2] * major[0] - n[0] * major[2]);
    v[2] = ratio * (n[0] * major[1] - n[1] * major[0]);
}

// Version 7 and up use the stricter entry below; versions 5 and 6 use the R13 kind numbers and
// older ones the R12 numbers.
int32_t acd_GetEntityExtents(const AcdStoredEntity* e, double* box, double sx, double sy, double sz) {
    const AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    if (version >= 7) return acd_GetEntityExtents2000(e, box, sx, sy, sz);
    return extentsOf(e, box, sx, sy, sz, version >= 5);
}

// Entities without a kind, with a negative layer index or marked invisible are dropped before the
// common code. The box is emptied first, so it is valid on those paths too.
int32_t acd_GetEntityExtents2000(const AcdStoredEntity* e, double* box, double sx, double sy, double sz) {
    emptyBox(box);
    if (!e || e->header.kind == 0 || e->header.layerIndex < 0 || e->header.invisible == 1) return 0;
    return extentsOf(e, box, sx, sy, sz, true);
}

// Merges the boxes of a block's entities, scaled and moved to where the insert puts them. Nested
// inserts come back here through extentsOf, so the expanding mark and depth counter must be set
// before the loop and undone after it.
int32_t acd_GetInsertExtents(const AcdStoredEntity* insert, double* box, double fx, double fy, double fz,
                             uint16_t version) {
    emptyBox(box);
    if (!insert || !insert->body) return 0;
    AcdDriverState& s = acd::State();
    const auto* b = static_cast<const AcdInsertBody*>(insert->body);
    AcdBlockSlot* slot = acd_GetBlockSlot(b->blockIndex);
    // Blocks whose name begins with an asterisk add no extents.
    if (!slot || slot->name[0] == '*') return 0;
    // An external reference has no box here. The mark tells acd_ComputeDrawingExtents to trust
    // header extents that enclose the computed box.
    if (slot->flags == 4) {
        s.xrefSeen = 1;
        return 0;
    }
    // A block inside its own extents, nesting past the limit or a fan of nested inserts past
    // the expansion budget contributes nothing.
    if (slot->expanding || s.insertDepth >= ACD_MAX_INSERT_DEPTH ||
        acd_BlockExpansionCost(b->blockIndex) > uint64_t(ACD_EXPANSION_BUDGET))
        return 0;
    // The offset that brings the block's base point onto the insertion point. With insertion 10,
    // base 2, scale 3 and factor 1 it is 4, and the base then lands at 2 * 3 + 4 = 10.
    const double p[3] = {(b->insertion[0] - slot->base[0] * b->scale[0]) * fx,
                         (b->insertion[1] - slot->base[1] * b->scale[1]) * fy,
                         (b->insertion[2] - slot->base[2] * b->scale[2]) * fz};
    double all[6];
    emptyBox(all);
    slot->expanding = 1;
    ++s.insertDepth;
    int32_t result = 0;
    for (const AcdStoredEntity* e = slot->first; e && result == 0; e = e->next) {
        if (e == slot->first) {
            // The block's own record has no box: the insertion point stands in when block
            // references are marked.
            const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
            if (f && (f->cadEntityIndexing & 0x30)) widen(all, p[0], p[1], p[2]);
            continue;
        }
        double one[6];
        result = version >= 7 && version <= 8 ? acd_GetEntityExtents2000(e, one, b->scale[0], b->scale[1], b->scale[2])
                                              : acd_GetEntityExtents(e, one, b->scale[0], b->scale[1], b->scale[2]);
        // Empty boxes are shifted as well but remain inverted, so the union still skips them.
        for (int i = 0; i < 3; ++i) one[i] += p[i], one[3 + i] += p[i];
        acd_UnionBox(all, one);
    }
    // The loop has no early return, so the counter and the mark are restored after an error too.
    --s.insertDepth;
    slot->expanding = 0;
    acd_UnionBox(box, all);
    return result;
}

// Collects insert boxes over a load, which starts by clearing insertExtentsSet. Empty, inverted or
// non-finite boxes are refused, so the first one stored is a real box and can be copied whole.
void acd_AddInsertExtents(const double* box) {
    AcdDriverState& s = acd::State();
    for (int i = 0; i < 3; ++i)
        if (!(box[3 + i] >= box[i]) || !isfinite(box[i]) || !isfinite(box[3 + i])) return;
    if (!s.insertExtentsSet) {
        memcpy(s.insertExtents, box, sizeof s.insertExtents);
        s.insertExtentsSet = 1;
        return;
    }
    acd_UnionBox(s.insertExtents, box);
}

// Widens the map in x and y and cannot shrink it; z is not part of the map's extents. load calls
// it before the page fit.
void acd_ApplyInsertExtents(EflImportInfo* map) {
    AcdDriverState& s = acd::State();
    if (!map || !s.insertExtentsSet) return;
    const double* b = s.insertExtents;
    map->xMin = fmin(map->xMin, b[0]), map->yMin = fmin(map->yMin, b[1]);
    map->xMax = fmax(map->xMax, b[3]), map->yMax = fmax(map->yMax, b[4]);
}

// Measures path a and pulls the points of path b into that box in place. If a yields no point, b
// stays as it was; the return value is 1 in either case.
int32_t acd_GetHatchBoundaryBox(const AcdHatchPath* a, AcdHatchPath* b) {
    // Margin added around each point, so a point of b lying on the border within rounding is not
    // moved.
    const double e = 1e-7;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    auto take = [&](double x, double y, bool restart) {
        if (restart || !any) {
            lo[0] = x - e, lo[1] = y - e, hi[0] = x + e, hi[1] = y + e;
            any = true;
            return;
        }
        lo[0] = fmin(lo[0], x - e), lo[1] = fmin(lo[1], y - e);
        hi[0] = fmax(hi[0], x + e), hi[1] = fmax(hi[1], y + e);
    };
    for (int32_t i = 0; a && a->edges && i < a->edgeCount; ++i) {
        const AcdHatchEdge& g = a->edges[i];
        if (g.edgeType == 1) {
            // Only the start point is taken; in a closed chain of lines the end is the next line's
            // start.
            take(g.u.line.startX, g.u.line.startY, i == 0);
        } else if (g.edgeType == 0 && g.u.polyline.vertices) {
            // A bulged polyline's box is the box of its vertices like any other: the box does
            // not collapse onto each vertex's height.
            for (int32_t k = 0; k < g.u.polyline.vertexCount; ++k)
                take(g.u.polyline.vertices[k].x, g.u.polyline.vertices[k].y, k == 0);
        }
    }
    if (!any || !b || !b->edges) return 1;
    auto clamp = [&](double& x, double& y) {
        // A pair with a non-finite coordinate is left untouched, since fmin and fmax would turn
        // NaN into a border value.
        if (!isfinite(x) || !isfinite(y)) return;
        x = fmin(fmax(x, lo[0]), hi[0]);
        y = fmin(fmax(y, lo[1]), hi[1]);
    };
    for (int32_t i = 0; i < b->edgeCount; ++i) {
        AcdHatchEdge& g = b->edges[i];
        if (g.edgeType == 1) {
            clamp(g.u.line.startX, g.u.line.startY);
            clamp(g.u.line.endX, g.u.line.endY);
        } else if (g.edgeType == 0 && g.u.polyline.vertices) {
            for (int32_t k = 0; k < g.u.polyline.vertexCount; ++k)
                clamp(g.u.polyline.vertices[k].x, g.u.polyline.vertices[k].y);
        }
    }
    return 1;
}

// Copies the box to out and widens it in x and y by the filters' points, leaving z as copied. The
// two arrays must not overlap partly, because of the memcpy.
void acd_ApplySpatialFilters(const double* box, double* out) {
    const AcdDriverState& s = acd::State();
    memcpy(out, box, 6 * sizeof(double));
    for (int32_t i = 0; i < s.spatialFilterCount && s.spatialFilters; ++i) {
        const AcdSpatialFilter& f = s.spatialFilters[i];
        for (int32_t k = 0; k < f.pointCount && f.points; ++k) {
            // Points are stored as x, y pairs, so point k starts at 2 * k.
            const double x = f.points[2 * k], y = f.points[2 * k + 1];
            out[0] = fmin(out[0], x), out[3] = fmax(out[3], x);
            out[1] = fmin(out[1], y), out[4] = fmax(out[4], y);
        }
    }
}

} // extern "C"
