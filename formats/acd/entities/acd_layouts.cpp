// Paper-space layouts: the VIEWPORT entities of the pre-pass become the paper context (the
// sheet, id 1) and one masked, clipped group per further viewport; in the entity pass each
// viewport leaves its frame on the sheet.
#include "acd_bodies.h"
#include "acd_layouts.h"
#include "acd_simple.h"
#include "acd_splines.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_dwg_readers.h"
#include "dxf/dxf_reader.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

#include <math.h>
#include <string.h>

namespace {

// Tells the pre-pass, which collects viewport contexts, from the entity pass, which draws frames.
// Each getter is tested for null before its call, so a reader that is not loaded counts as "not in
// the pre-pass". The DXF flag is asked for both kinds; kind 24 asks the R12 reader and kind 34 the
// later ones.
bool prepass(uint16_t kind) {
    const AcdDwgReaders& r = acd::DwgReaders();
    if (kind == 24) return (r.dwg12_GetViewportFlag && r.dwg12_GetViewportFlag()) || dxf_IsViewportPrepass();
    if (kind == 34)
        return (r.dwg13_GetViewportFlag && r.dwg13_GetViewportFlag()) || dxf_IsViewportPrepass() ||
               (r.dwg15_GetViewportFlag && r.dwg15_GetViewportFlag()) ||
               (r.dwg2004_GetViewportFlag && r.dwg2004_GetViewportFlag());
    return false;
}

// The factor multiplies every scale, so zero, NaN and infinity read as 1.0 instead of collapsing
// or poisoning the transform.
double scaleFactorOf(const AcdViewportBody& b) { return b.scaleFactor != 0 && isfinite(b.scaleFactor) ? b.scaleFactor : 1.0; }

// Gives NULL when the allocation fails; the callers decide what a missing group means for their
// context.
EEL_OBJECT* newGroup(uint32_t flags) {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (g) {
        EEL_SetGroupFlags(g, flags);
        g->attribute = 0xFFFF;
    }
    return g;
}

// The context's line styles: the model context's line types, scaled through `scaling`.
void buildStyles(AcdViewContext* c, AcdViewContext* scaling) {
    AcdDriverState& s = acd::State();
    AcdViewContext* m = s.modelContext;
    // Without a model context, or with either style array missing, the context keeps the styles it
    // has.
    if (!m || !m->lineStyles || !c->lineStyles) return;
    // The smaller count bounds the copy, so neither array is overrun when the two contexts hold
    // different numbers of styles.
    const int32_t n = c->lineStyleCount < m->lineStyleCount ? c->lineStyleCount : m->lineStyleCount;
    for (int32_t i = 0; i < n; ++i) c->lineStyles[i].linetype = m->lineStyles[i].linetype;
    // Runs after the line types are copied. The dash scale comes from `scaling`, which may be
    // another context than the one that receives the styles.
    acd_BuildDashTable(m->lineStyles, c->lineStyles, scaling, &s);
}

// acd_HandlesEqual gives 0 for a match. The sheet is tested before the list, so it wins if a
// viewport carries the same handle.
AcdViewContext* findByHandle(Handle handle) {
    AcdDriverState& s = acd::State();
    if (s.paperContext && acd_HandlesEqual(s.paperContext->viewportHeader.handle, handle) == 0) return s.paperContext;
    for (AcdViewContext* c = s.viewportContexts; c; c = c->next)
        if (acd_HandlesEqual(c->viewportHeader.handle, handle) == 0) return c;
    return nullptr;
}

// Works out the sheet's map factor, its transform and the list its elements go to. It has to run
// before any placeViewport, which multiplies by this transform and appends to this list.
void placePaper(AcdViewContext* p) {
    AcdDriverState& s = acd::State();
    // A count above zero is what lets acd_ConvertViewport draw frames in the entity pass.
    ++s.contextCount;
    const AcdViewportBody& b = p->viewportBody;
    // The sheet's lower left corner: a centre of (6, 4.5) with width 12 and height 9 gives (0, 0).
    const double corner[3] = {b.centre[0] - b.width / 2, b.centre[1] - b.height / 2, b.centre[2]};
    EflImportInfo& m = s.importMap;
    double sx, sy, ox, oy;
    if (s.mapFactorFree == 1) {
        // With a free map factor the sheet's own rectangle becomes the import extent, from which
        // EFL_SetMapFactor derives scale and offset. The extent must therefore be filled in first.
        m.xMin = corner[0], m.yMin = corner[1], m.xMax = corner[0] + b.width, m.yMax = corner[1] + b.height;
        acd_UseClippingRectangle();
        EFL_SetMapFactor(s.targetLayer, &m, ACD_FMT_R12);
        const CFG_FileSettings* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        if (s.overlayPending && f && f->dxfInputAutoScale != 0) {
            // Offset and scale shrink by the same quarter, so the placed sheet keeps its
            // proportions about the map origin.
            m.xOffset /= 4, m.yOffset /= 4;
            m.xScale *= 0.25, m.yScale *= 0.25;
        }
        sx = m.xScale, sy = m.yScale, ox = m.xOffset, oy = m.yOffset;
    } else {
        // A fixed map factor is stated at the import resolution and is converted to the map's. At
        // import resolution 600 and map resolution 1200, scale and offset both double. A
        // resolution that is not positive is replaced by the map's, which makes the ratio 1;
        // without a map 1200 stands in.
        const MPL_Map* map = acd::TargetMap();
        const double xres = map ? MPL_GetXres(map) : 1200, yres = map ? MPL_GetYres(map) : 1200;
        const double rx = m.xResolution > 0 ? m.xResolution : xres, ry = m.yResolution > 0 ? m.yResolution : yres;
        sx = m.xScale * xres / rx, ox = m.xOffset * xres / rx;
        sy = m.yScale * yres / ry, oy = m.yOffset * yres / ry;
    }
    const double f = scaleFactorOf(b);
    // For the sheet this field holds the map offset, not the centre of the viewport body; the
    // third component is the mean of the other two.
    p->paperCentre[0] = ox, p->paperCentre[1] = oy, p->paperCentre[2] = (ox + oy) / 2;
    p->scale[0] = sx * f, p->scale[1] = sy * f, p->scale[2] = (sx + sy) / 2 * f;
    memcpy(p->modelPoint, corner, sizeof corner);
    double offset[3];
    // Cancels the scaled corner so that it lands on the map offset. With corner 2, scale 100 and
    // map offset 50 this gives -150, and 2 * 100 - 150 is 50 again.
    for (int k = 0; k < 3; ++k) offset[k] = p->paperCentre[k] - corner[k] * p->scale[k];
    acd_BuildViewportTransform(&p->transform, offset, b.target, b.direction, b.twist, p->scale[0], p->scale[1],
                               p->scale[2]);
    double shear = 0, dx = 1, dy = 1, rot = 0;
    // The scale factors are read back from the finished matrix, so that sx and sy agree with what
    // the transform does after view direction and twist are in it.
    acd_DecomposeTransform(&p->transform, &shear, &dx, &dy, &rot);
    p->transform.sx = dx, p->transform.sy = dy;
    AcdViewContext* model = s.modelContext;
    // The sheet draws into the model context's list when there is one, else into the driver's
    // target list.
    EEL_OBJECT* list = model ? model->targetList : s.targetList;
    if (p->viewportHeader.eedList) {
        // Extended data needs an object to hang on, so a sheet that carries some gets a group of
        // its own. A sheet without any draws straight into the list.
        EEL_OBJECT* g = newGroup(EEL_GSET_UNB | EEL_GSET_MOV | EEL_GSET_SCL);
        if (g) {
            p->targetList = g;
            EEL_OBJECT* wrapped = acd_AttachEed(g, p->viewportHeader.eedList);
            if (!wrapped || acd_AppendElement(list, wrapped, acd::TargetMap()) != 0) {
                // The group stays the target, outside the page; it is freed with the context.
                if (wrapped && wrapped != g) EEL_DestroyObject(wrapped);
            }
        }
    } else {
        p->targetList = list;
        if (list) list->attribute = 0xFFFF;
    }
    acd_DrawClipFrame();
    // The sheet scales its dashes by itself. Viewports may later borrow the sheet as their scaling
    // context.
    buildStyles(p, p);
}

// The boundary entity of an R2000 or R2004 viewport with a clip handle, made into its
// element; NULL otherwise.
EEL_OBJECT* boundaryOf(const AcdViewContext* c, const AcdViewContext* paper, int32_t clip) {
    const AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    const Handle& h = c->viewportBody.clipHandle;
    // Only version codes 7 and 8 are looked up here, and a handle with both halves zero means that
    // no clip entity is set. Callers take NULL as the sign to use the plain rectangle.
    if ((version != 7 && version != 8) || (h.high == 0 && h.low == 0)) return nullptr;
    const AcdDwgReaders& r = acd::DwgReaders();
    void* found = version == 7 ? r.dwg15_FindBlock(&h) : r.dwg2004_FindBlock(&h);
    // A lookup that finds nothing passes NULL on, and acd_BuildViewportBoundary answers that with
    // NULL.
    return acd_BuildViewportBoundary(static_cast<const AcdStoredEntity*>(found), paper, clip);
}

// Clamps before the cast, because converting an out-of-range double to int32_t is undefined. 3e9
// becomes INT32_MAX, while -2.7 is in range and truncates to -2.
int32_t wholeOf(double v) { return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v); }

// A polygon of the mapped points, with the driver's polygon defaults.
EEL_OBJECT* pointPolygon(int32_t type, const double (*pts)[3], int32_t n, bool flat, const AcdViewContext* paper) {
    if (n < 1) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(type);
    auto* out = e ? static_cast<EEL_POINT*>(RMM_CallocName(size_t(n), sizeof(EEL_POINT), VX_HERE)) : nullptr;
    // Covers both failures at once: `out` is also null when the element itself could not be
    // allocated.
    if (!out) {
        if (e) EEL_DestroyObject(e);
        return nullptr;
    }
    // The points are sheet coordinates, so the paper transform maps them. `flat` drops the
    // elevation for outlines that carry none.
    for (int32_t i = 0; i < n; ++i) out[i] = acd_PointToWork(paper, pts[i][0], pts[i][1], flat ? 0.0 : pts[i][2]);
    EEL_POLYGON& g = e->u.polygon;
    // From here the point array goes with the element; later clean-up destroys the element and
    // does not free the points separately.
    g.points = out;
    g.pointCount = uint32_t(n);
    g.area.areaFlags &= ~0xFu;
    g.fillRule &= ~1u;
    // Clears bits 1 to 3 and sets bit 0, leaving the rest alone: 0xF4 becomes 0xF1.
    g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
    g.area.width.unit = 0;
    g.area.width.value = 0;
    return e;
}

// Builds the viewport's transform, its masked group and the clip that opens the group. The sheet
// must already be placed. When the group cannot be built or attached, the target list is null and
// the status 0, so the context takes no elements.
void placeViewport(AcdViewContext* c, AcdViewContext* paper) {
    AcdDriverState& s = acd::State();
    ++s.contextCount;
    const AcdViewportBody& b = c->viewportBody;
    memcpy(c->paperCentre, b.centre, sizeof c->paperCentre);
    // Paper height over view height: a viewport 5 high that shows 20 drawing units gets 0.25
    // before the extra factor. A view height of zero or a non-finite one gives scale 0 instead of
    // a division by it.
    const double scale = b.viewHeight != 0.0 && isfinite(b.viewHeight) ? b.height / b.viewHeight * scaleFactorOf(b) : 0;
    c->scale[0] = c->scale[1] = c->scale[2] = scale;
    // Moves the view centre onto the viewport's centre on the sheet. With centre 10, view centre
    // 100 and scale 0.25 the offset is -15, and 100 * 0.25 - 15 is 10.
    const double offset[3] = {b.centre[0] - b.viewCentre[0] * scale, b.centre[1] - b.viewCentre[1] * scale, b.centre[2]};
    AcdTransform view;
    acd_IdentityTransform(&view);
    acd_BuildViewportTransform(&view, offset, b.target, b.direction, b.twist, scale, scale, scale);
    // Chains the two steps, model to sheet and sheet to map, into one matrix, so entities need a
    // single transform.
    acd_MultiplyTransform(&paper->transform, &view, &c->transform);
    double shear = 0, dx = 1, dy = 1, rot = 0;
    acd_DecomposeTransform(&c->transform, &shear, &dx, &dy, &rot);
    c->transform.sx = dx, c->transform.sy = dy;
    EEL_OBJECT* g = newGroup(EEL_GSET_MSK);
    c->targetList = g;
    if (!g) {
        c->viewportBody.status = 0;
        return;
    }
    // The clip entity's shape is preferred; when there is none or it cannot be built, the
    // viewport's rectangle takes its place.
    EEL_OBJECT* clip = boundaryOf(c, paper, 1);
    if (!clip) {
        clip = EEL_AllocObject(89);
        auto* pts = clip ? static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), VX_HERE)) : nullptr;
        if (!clip || !pts) {
            if (clip) EEL_DestroyObject(clip);
            RMM_Free(pts);
            c->targetList = nullptr;
            c->viewportBody.status = 0;
            EEL_DestroyObject(g);
            return;
        }
        // Corners are computed on the sheet and then mapped: centre (5, 4) with width 4 and height
        // 2 gives (3, 3), (7, 3), (7, 5) and (3, 5), in that order round the rectangle.
        const double x0 = b.centre[0] - b.width / 2, y0 = b.centre[1] - b.height / 2, z = b.centre[2];
        pts[0] = acd_PointToWork(paper, x0, y0, z);
        pts[1] = acd_PointToWork(paper, x0 + b.width, y0, z);
        pts[2] = acd_PointToWork(paper, x0 + b.width, y0 + b.height, z);
        pts[3] = acd_PointToWork(paper, x0, y0 + b.height, z);
        EEL_POLYGON& p = clip->u.polygon;
        p.points = pts;
        p.pointCount = 4;
        p.area.width.unit = 0;
        p.area.width.value = 0;
        p.clipMode = 1;
    }
    EEL_POLYGON& p = clip->u.polygon;
    EGF_CalcPolygonMer(clip, acd::TargetMap());
    clip->attribute = 0xFFFF;
    // A copy taken before the clip is handed to the group. Both the group's extent and the
    // context's clip rectangle are filled from it later.
    const EEL_MER mer = p.mer;
    // A clip that was not appended is not part of the group, so the two are destroyed one by one.
    if (acd_AppendElement(g, clip, acd::TargetMap()) != 0) {
        EEL_DestroyObject(clip);
        c->targetList = nullptr;
        c->viewportBody.status = 0;
        EEL_DestroyObject(g);
        return;
    }
    // The group takes the extent of its clip, not of its later contents, which may reach beyond
    // the mask.
    g->u.group.mer = mer;
    // The group goes on the sheet once its clip gives it an extent.
    bool attached = false;
    if (c->viewportHeader.eedList) {
        EEL_OBJECT* wrapped = acd_AttachEed(g, c->viewportHeader.eedList);
        attached = wrapped && acd_AppendElement(paper->targetList, wrapped, acd::TargetMap()) == 0;
    } else {
        attached = acd_AppendElement(paper->targetList, g, acd::TargetMap()) == 0;
    }
    if (!attached) {
        // Nothing is drawn into a group outside the page.
        c->targetList = nullptr;
        c->viewportBody.status = 0;
        if (!c->viewportHeader.eedList) EEL_DestroyObject(g);
        return;
    }

    c->clipRect = static_cast<EEL_MER*>(acd_Alloc(1, sizeof(EEL_MER)));
    // The context gets its own copy. If the allocation fails the pointer stays null and the
    // viewport is still placed.
    if (c->clipRect) *c->clipRect = mer;
    const int16_t psLtScale = s.headerVars ? s.headerVars->psLtScale : 0;
    // With psLtScale set, the sheet scales the dashes, so a pattern looks the same in viewports of
    // different scale. Otherwise each viewport scales its own; a drawing without header variables
    // counts as unset.
    buildStyles(c, psLtScale != 0 ? paper : c);
}

// Draws the viewport's outline on the sheet, as the clip entity's shape if there is one, else as a
// rectangle. Without a placed sheet nothing is drawn.
void drawFrame(AcdEntityHeader* h, const AcdViewportBody* b) {
    AcdDriverState& s = acd::State();
    AcdViewContext* paper = s.paperContext;
    if (!paper || !paper->targetList) return;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    // A throwaway context: boundaryOf reads nothing but the clip handle from it. The clip argument
    // 0 asks for an ordinary outline instead of a mask.
    AcdViewContext probe{};
    probe.viewportBody = *b;
    if (EEL_OBJECT* boundary = boundaryOf(&probe, paper, 0)) {
        EGF_CalcPolygonMer(boundary, acd::TargetMap());
        acd_PutElement(paper->targetList, boundary, layer, s.currentInsert);
        // The element remains this function's to destroy after acd_PutElement, here and on the
        // rectangle path.
        EEL_DestroyObject(boundary);
        return;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    auto* pts = e ? static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), VX_HERE)) : nullptr;
    if (!e || !pts) {
        if (e) EEL_DestroyObject(e);
        RMM_Free(pts);
        return;
    }
    const double x0 = b->centre[0] - b->width / 2, x1 = b->centre[0] + b->width / 2;
    const double y0 = b->centre[1] - b->height / 2, y1 = b->centre[1] + b->height / 2, z = b->centre[2];
    pts[0] = acd_PointToWork(paper, x0, y0, z);
    pts[1] = acd_PointToWork(paper, x0, y1, z);
    pts[2] = acd_PointToWork(paper, x1, y1, z);
    pts[3] = acd_PointToWork(paper, x1, y0, z);
    EEL_POLYGON& g = e->u.polygon;
    g.points = pts;
    g.pointCount = 4;
    g.area.areaFlags &= ~0xFu;
    g.fillRule &= ~1u;
    g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
    // The style is looked up in the sheet's context, because the frame lies on the sheet and not
    // in the view it surrounds.
    g.area.lineStyle = acd::StyleFor(h->linetypeIndex, layer, paper);
    g.area.lineColour = g.area.fillColour = acd::ColourOf(nullptr, h, layer);
    g.penNumber = acd::ColourNumberOf(h, layer);
    g.dashScale = h->linetypeScale;
    g.area.width.unit = 0;
    g.area.width.value = 0;
    EGF_CalcPolygonMer(e, acd::TargetMap());
    acd_PutElement(paper->targetList, e, layer, s.currentInsert);
    EEL_DestroyObject(e);
}

} // namespace

extern "C" {

// Folds a repeated viewport record into the context that has its handle. Returning 1 means `fresh`
// has been freed; 0 means no context matched and `fresh` is still the caller's to link in.
int32_t acd_MergeViewportContext(const AcdEntityHeader* h, AcdViewContext* fresh) {
    AcdViewContext* into = findByHandle(h->handle);
    if (!into) return 0;
    const AcdDwgReaders& r = acd::DwgReaders();
    // Only under the R13 reader does the later record replace the earlier one. In other cases the
    // first stays and the new one is dropped.
    if (r.dwg13_GetViewportFlag && r.dwg13_GetViewportFlag()) {
        acd_FreeEed(into->viewportHeader.eedList);
        // The list is detached before the header is copied, so that freeing `fresh` at the end
        // does not take it away from the surviving context.
        EedList* eed = fresh->viewportHeader.eedList;
        fresh->viewportHeader.eedList = nullptr;
        // The id survives the copy, so a merge cannot turn the sheet into an ordinary viewport or
        // the reverse.
        const int16_t id = into->viewportBody.id;
        // The old frozen list is remembered because the body assignment overwrites the only
        // pointer to it.
        int16_t* frozen = into->viewportBody.frozenLayers;
        into->viewportHeader = fresh->viewportHeader;
        into->viewportHeader.eedList = eed;
        acd_Free(frozen);
        into->viewportBody = fresh->viewportBody;
        into->viewportBody.id = id;
        // The merged context owns this array now; clearing the pointer keeps acd_FreeViewContext
        // from releasing it.
        fresh->viewportBody.frozenLayers = nullptr;
        fresh->viewportBody.frozenCount = 0;
    }
    acd_FreeViewContext(fresh);
    return 1;
}

// Replaces record and body by what the pre-pass stored under the same handle. Returns 1 when there
// is nothing to draw: no context has the handle, or the sheet was handled before. That second test
// applies to the sheet alone.
int32_t acd_RestoreViewportEntity(AcdEntityHeader* h, AcdViewportBody* b) {
    AcdDriverState& s = acd::State();
    AcdViewContext* c = findByHandle(h->handle);
    if (!c) return 1;
    if (c == s.paperContext && c->frameDrawn == 1) return 1;
    // The record and body stay the reader's: the copies replace what they show, not what they own.
    int16_t* frozen = b->frozenLayers;
    const int32_t frozenCount = b->frozenCount;
    *b = c->viewportBody;
    b->frozenLayers = frozen;
    b->frozenCount = frozenCount;
    EedList* own = h->eedList;
    *h = c->viewportHeader;
    h->eedList = own;
    c->frameDrawn = 1;
    return 0;
}

// Runs once per VIEWPORT in each pass. In the pre-pass it only collects contexts; in the entity
// pass it draws the frame. Viewports met inside a nested or expanding block are ignored in both.
int32_t acd_ConvertViewport(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    (void)space;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdViewportBody*>(body);
    if (!b || (h->kind != 24 && h->kind != 34) || s.nested || s.expanding) return 0;
    if (prepass(h->kind)) {
        AcdViewContext* c = acd_NewViewContext(h, b);
        if (!c) return 0;
        double* d = c->viewportBody.direction;
        // Comes before the plan test, which compares with exactly 1.0: a direction of (0, 0, 5)
        // counts as plan view only once it has unit length. Looking from below, (0, 0, -1), does
        // not count.
        acd_NormalizeVector(d);
        c->planView = fabs(d[0]) < 1e-10 && fabs(d[1]) < 1e-10 && d[2] == 1.0 ? 1 : 0;
        if (c->viewportBody.id == 1) {
            if (s.paperContext && s.paperContext != c) {
                // A later sheet replaces the earlier; the same handle again is the same sheet.
                acd_FreeViewContext(s.paperContext);
            }
            s.paperContext = c;
            return 0;
        }
        // Only kind 34 is matched by handle; each kind 24 record becomes a context of its own.
        if (h->kind == 34 && acd_MergeViewportContext(h, c) == 1) return 0;
        // New contexts go to the tail, so viewports are later placed in the order in which they
        // were read.
        AcdViewContext** tail = &s.viewportContexts;
        while (*tail) tail = &(*tail)->next;
        *tail = c;
        return 0;
    }
    if (s.readMode != 0 || s.contextCount == 0) return 0;
    // The stored data is restored into copies, so the reader's own record and body are not altered
    // by drawing.
    AcdViewportBody shown = *b;
    AcdEntityHeader record = *h;
    if (h->kind == 34 && acd_RestoreViewportEntity(&record, &shown) == 1) return 0;
    // Tested after the restore, since visibility and id may come from the stored context. The
    // sheet itself gets no frame.
    if (record.invisible != 0 || shown.id == 1) return 0;
    if (pair) pair[0] = record.colour;
    drawFrame(&record, &shown);
    return 0;
}

// Turns the collected contexts into placed ones between the two passes, sheet first. layoutsReady
// is set on every return, including those that place nothing.
int32_t acd_ConvertLayoutViewports(void) {
    AcdDriverState& s = acd::State();
    if (s.nested || s.expanding) {
        s.layoutsReady = 1;
        return 0;
    }
    if (!s.viewportContexts) {
        // A sheet without viewports shows no model space: the page stays the model context.
        acd_FreeViewContext(s.paperContext);
        s.paperContext = nullptr;
        s.layoutsReady = 1;
        return 0;
    }
    if (s.paperContext) placePaper(s.paperContext);
    // Holds the address of the link instead of the node, so a context can be unlinked without a
    // pointer to its predecessor. After a removal it stays put, because it already points at the
    // next one.
    AcdViewContext** link = &s.viewportContexts;
    while (*link) {
        AcdViewContext* c = *link;
        if (!s.paperContext) {
            // A viewport shows model space on a sheet; without the sheet it has nowhere to go.
            *link = c->next;
            acd_FreeViewContext(c);
            continue;
        }
        placeViewport(c, s.paperContext);
        link = &c->next;
    }
    s.layoutsReady = 1;
    return 0;
}

// The entity's outline ends as a polygon whatever its kind. With `clip` nonzero the element takes
// a clip type or the mask flag. A NULL result is ordinary and covers unsupported kinds, empty data
// and failed allocations.
EEL_OBJECT* acd_BuildViewportBoundary(const AcdStoredEntity* entity, const AcdViewContext* paper, int32_t clip) {
    if (!entity || !entity->body || !paper) return nullptr;
    AcdDriverState& s = acd::State();
    const AcdEntityHeader& h = entity->header;
    EEL_OBJECT* e = nullptr;
    switch (h.kind) {
    case 18:
    case 35: {
        double centre[3], rx, ry, rot, a0, a1;
        if (h.kind == 18) {
            const auto* c = static_cast<const AcdCircleBody*>(entity->body);
            memcpy(centre, c->centre, sizeof centre);
            // A circle is treated as an ellipse with equal radii and a full turn, so both kinds
            // share the steps below.
            rx = ry = c->radius, rot = 0, a0 = 0, a1 = 6.2831853068;
        } else {
            const auto* el = static_cast<const AcdEllipseBody*>(entity->body);
            memcpy(centre, el->centre, sizeof centre);
            const double* m = el->majorAxis;
            // The major axis is a vector from the centre: (3, 4, 0) with ratio 0.5 gives radii 5
            // and 2.5.
            rx = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), ry = rx * el->ratio;
            // An extrusion of exactly (0, 0, -1) mirrors x. An axis of (1, 1) then has a rotation
            // of 135 degrees instead of 45.
            const bool flipped = h.extrusion[0] == 0 && h.extrusion[1] == 0 && h.extrusion[2] == -1;
            rot = atan2(m[1], flipped ? -m[0] : m[0]), a0 = el->startParam, a1 = el->endParam;
        }
        EEL_OBJECT* ellipse = EEL_AllocObject(clip ? 91 : EEL_TYPE_ELLIPSE);
        if (!ellipse) return nullptr;
        // Changes radii, rotation and angles in place to the units of the element, so it must
        // precede the conversions to whole numbers.
        acd_TransformArc(&rx, &ry, &rot, &a0, &a1, paper);
        const MPL_Point at = acd_PointToWork(paper, centre[0], centre[1], centre[2]);
        EEL_ELLIPSE& g = ellipse->u.ellipse;
        g.centre = at;
        // The corner is the centre plus the radii. The sum is formed in double and clamped
        // afterwards, so a large ellipse far from the origin cannot overflow an integer.
        g.corner = MPL_Point{wholeOf(double(at.x) + wholeOf(rx)), wholeOf(double(at.y) + wholeOf(ry))};
        g.rotation = wholeOf(rot);
        g.startAngle = h.kind == 18 ? 0 : wholeOf(a0);
        // A circle is given the exact full turn instead of its transformed angles, so rounding
        // cannot leave a gap in the outline.
        g.endAngle = h.kind == 18 ? 360000000 : wholeOf(a1);
        e = EEL_XlatEllipseToPolygon(ellipse);
        EEL_DestroyObject(ellipse);
        if (e && clip) e->flags = (e->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
        break;
    }
    case 36: {
        const auto* sp = static_cast<const AcdSplineBody*>(entity->body);
        // The driver's shared work buffer receives the sampled curve; its contents are overwritten
        // and without it no boundary is made.
        auto* buffer = reinterpret_cast<double(*)[3]>(s.workBuffer);
        if (!buffer) return nullptr;
        // Passed in as the room available and read back as the number of points written.
        int32_t n = ACD_CURVE_CAPACITY;
        int32_t r = -1;
        // Knots and control points define the curve exactly and are preferred; fit points serve
        // only when those are incomplete. With neither, r stays -1 and no boundary results.
        if (sp->knotCount > 0 && sp->controlCount > 0 && sp->knots && sp->controlPoints)
            r = acd_SampleNurbsCurve(sp->degree, sp->controlCount, sp->controlPoints, sp->weights, sp->knots, buffer, &n);
        else if (sp->fitCount > 0 && sp->fitPoints)
            r = acd_FitCubicSpline(sp->fitCount, sp->fitPoints, &n, buffer, sp->startTangent, sp->endTangent);
        if (r != 0 || n <= 0 || n > ACD_CURVE_CAPACITY) return nullptr;
        e = pointPolygon(clip ? 92 : EEL_TYPE_POLYGON, buffer, n, false, paper);
        break;
    }
    case 77: {
        const auto* lw = static_cast<const AcdLwPolylineBody*>(entity->body);
        // The count is held to the buffer's capacity before the loop writes into it.
        if (!lw->vertices || lw->count <= 0 || lw->count > ACD_CURVE_CAPACITY || !s.workBuffer) return nullptr;
        auto* buffer = reinterpret_cast<double(*)[3]>(s.workBuffer);
        for (int32_t i = 0; i < lw->count; ++i)
            buffer[i][0] = lw->vertices[i].x, buffer[i][1] = lw->vertices[i].y, buffer[i][2] = 0;
        e = pointPolygon(clip ? 92 : EEL_TYPE_POLYGON, buffer, lw->count, true, paper);
        break;
    }
    default: return nullptr;
    }
    if (!e) return nullptr;
    const AcdLayerSlot* layer = acd::LayerOf(&h);
    EEL_POLYGON& g = e->u.polygon;
    // Colours, pen and dash scale come from the boundary entity and its layer, not from the
    // viewport that refers to it.
    g.area.lineColour = g.area.fillColour = acd::ColourOf(nullptr, &h, layer);
    g.penNumber = acd::ColourNumberOf(&h, layer);
    g.dashScale = h.linetypeScale;
    g.area.lineStyle = 0;
    EGF_CalcPolygonMer(e, acd::TargetMap());
    return e;
}

} // extern "C"

namespace acd {
void InstallLayoutConverters(AcdConverter* table) { table[ACD_CV_VIEWPORT] = acd_ConvertViewport; }
} // namespace acd
