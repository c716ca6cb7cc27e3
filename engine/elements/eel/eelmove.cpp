// Moving elements by a displacement, the frame shared by every transform walk, and the
// drawing order of the selection.
#include "eelint.h"

#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace eel {

XformEnv TransformEnv(OBJ_Object* object) {
    XformEnv env;
    OBJ_Object* layer = LayerOf(object);
    if (!layer) return env;
    env.map = LayerMap(object, layer);
    if (OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE))
        env.view = reinterpret_cast<const EEL_VIEWREC*>(ISL_GetViewProperty(object, page, DOC_VIEW_DISPLAY_PARAMS));
    if (OBJ_Object* root = OBJ_GetRootTrace(layer, VX_HERE))
        env.styles = reinterpret_cast<void*>(ISL_GetProperty(root, DOC_PROP_STYLES));
    return env;
}

void RefreshMer(EEL_OBJECT* e, const XformEnv& env) {
    const MPL_Map* map = env.map;
    switch (ClassOf(e)) {
    case EEL_CLASS_POLYLINE: EGF_CalcPolylineMer(e, map); break;
    case EEL_CLASS_POLYGON: EGF_CalcPolygonMer(e, map); break;
    case EEL_CLASS_TEXT: CalcTextMerUnderMap(e, map, false); break;
    case EEL_CLASS_ANNOTATION: EGF_CalcAnnotnMer(e, map); break;
    case EEL_CLASS_ICON: EGF_CalcIconMer(e, map); break;
    case EEL_CLASS_CLOUD: EGF_CalcCloudMer(e, map); break;
    case EEL_CLASS_DIAMOND: EGF_CalcDiamondMer(e, map); break;
    case EEL_CLASS_REGION: EGF_CalcRegionMer(e, map); break;
    case EEL_CLASS_HIGHLIGHT: {
        EEL_MER scratch;
        EGF_CalcHighlightMer(&scratch, e, map);
        break;
    }
    case EEL_CLASS_PATH: {
        EEL_MER scratch;
        EEL_CalcPathMer(&scratch, e, map);
        break;
    }
    case EEL_CLASS_INFINITE: {
        // Infinite lines name their style in the complex-line list of the style set.
        auto* set = static_cast<DOC_StyleRecord*>(env.styles);
        EEL_CalcInfiniteMer(nullptr, e, map, env.view, set ? set->lists[5] : nullptr);
        break;
    }
    case EEL_CLASS_FTEXT:
        if (e->u.ftext.textObject)
            ETX_ObjGetMer(e->u.ftext.textObject, &e->u.ftext.position, &e->u.ftext.mer, map);
        break;
    default: break;   // computed when asked
    }
}

void WidenParent(EEL_OBJECT* e, EEL_ENUMCTX* ctx, const MPL_Map* map) {
    EEL_OBJECT* g = ctx ? ctx->container : nullptr;
    if (!g || ClassOf(g) != EEL_CLASS_GROUP) return;
    if (ClassOf(e) == EEL_CLASS_HIGHLIGHT) return;
    EEL_MER m;
    // EEL_ExpandMer's union: an empty rectangle adds nothing.
    if (ObjectMer(e, &m, map) == 0 && !IsEmptyMer(m)) TakeIn(g->u.group.mer, m);
}

void GroupVisit(EEL_OBJECT* g, EEL_ENUMCTX* ctx, const MPL_Map* map) {
    // A group met as a path's member is no walked group: it has nothing to rebuild.
    if (!ctx) return;
    if (ctx->beforeCall) {
        EEL_InitMer(&g->u.group.mer);
        return;
    }
    EEL_OBJECT* parent = ctx->container;
    // A mask group grows only by its mask.
    if (parent && ClassOf(parent) == EEL_CLASS_GROUP &&
        EEL_GROUP_MSK(parent->u.group.groupFlags) && !EEL_FLAG_MSK(g->flags))
        return;
    WidenParent(g, ctx, map);
}

int32_t PolylineWings(EEL_OBJECT* e, EEL_POINT** wings) {
    uint32_t f = e->u.polyline.polylineFlags;
    int32_t n = 0;
    uint32_t endStyle = (f >> 9) & 7, startStyle = (f >> 6) & 7;
    if (endStyle >= 1 && endStyle <= 4) wings[n++] = e->u.polyline.endWings;
    if (((f >> 4) & 3) && startStyle >= 1 && startStyle <= 4) wings[n++] = e->u.polyline.startWings;
    return n;
}

void TransformSelection(OBJ_Object* object, EEL_ENUMPROC cb, VXLPARAM request) {
    OBJ_Object* layer = LayerOf(object);
    EEL_EDTDESC* d = LayerData(layer);
    if (!d || !d->root) return;
    EEL_EnumerateObject(object, d->root, 0x79B4, cb, request);
    EEL_CalcGroupMer(LayerMap(object, layer), d->root);
    FlushBoth(d);
}

} // namespace eel

namespace {

struct MoveRequest {
    int32_t dx, dy;
    eel::XformEnv env;
};

void MoveRect(EEL_MER& r, int32_t dx, int32_t dy) {
    r.x1 = eel::Shift(r.x1, dx), r.x2 = eel::Shift(r.x2, dx);
    r.y1 = eel::Shift(r.y1, dy), r.y2 = eel::Shift(r.y2, dy);
}

void MoveOne(EEL_OBJECT* e, const MoveRequest& r, EEL_ENUMCTX* ctx) {
    auto& u = e->u;
    auto by = [&](EEL_POINT& p) { p.x = eel::Shift(p.x, r.dx), p.y = eel::Shift(p.y, r.dy); };
    switch (eel::ClassOf(e)) {
    case EEL_CLASS_GROUP: eel::GroupVisit(e, ctx, r.env.map); return;
    case EEL_CLASS_PASTE: MoveRect(u.paste.rect, r.dx, r.dy); break;
    case EEL_CLASS_METAFILE: MoveRect(u.metafile.placement, r.dx, r.dy); break;
    case EEL_CLASS_FTEXT:
        if (!u.ftext.fixedPosition) by(u.ftext.position);
        // With no layer there is no map to measure with: the text's rectangle is the one it was
        // measured with, at its maker's scale, moved with it. Measured again without a map it
        // came out at another resolution than the one the rest of the tree was made at.
        if (!r.env.map) {
            if (!u.ftext.fixedPosition && !eel::IsEmptyMer(u.ftext.mer)) MoveRect(u.ftext.mer, r.dx, r.dy);
            eel::WidenParent(e, ctx, nullptr);
            return;
        }
        break;
    case EEL_CLASS_PATH: {
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(e, &cursor, EEL_FILTER_OWN_ALL)) {
            MoveOne(cursor, r, nullptr);
            eel::MarkTransformed(cursor);
        }
        eel::EachOf(u.path.points, u.path.pointCount, by);
        break;
    }
    case EEL_CLASS_ARC: case EEL_CLASS_LINE: case EEL_CLASS_ELLIPSE: case EEL_CLASS_ARROW:
    case EEL_CLASS_POLYLINE: case EEL_CLASS_POLYGON: case EEL_CLASS_TEXT:
    case EEL_CLASS_ANNOTATION: case EEL_CLASS_VIEWPORT: case EEL_CLASS_ICON:
    case EEL_CLASS_CLOUD: case EEL_CLASS_DIAMOND: case EEL_CLASS_CROSSOUT:
    case EEL_CLASS_HIGHLIGHT: case EEL_CLASS_REGION: case EEL_CLASS_INFINITE:
        eel::EachPoint(e, by);
        break;
    default: return;
    }
    eel::RefreshMer(e, r.env);
    eel::WidenParent(e, ctx, r.env.map);
}

int32_t Reorder(OBJ_Object* object, bool front) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d || !d->root) return 0;
    EEL_CRITERION none[1] = {};
    EEL_OBJECT** found = EEL_FindObjectByCriteria(object, none, nullptr, front ? 0x7234 : 0x7634);
    if (!found) return 0;
    // The walk hands over the root itself first.
    size_t n = 0;
    for (EEL_OBJECT** p = found; *p; p++)
        if (*p != d->root && EEL_FLAG_SEL((*p)->flags)) found[n++] = *p;
    found[n] = nullptr;
    if (!n) {
        RMM_Free(found);
        return 0;
    }
    EEL_AddUndoItem(object, EEL_UNDO_OPEN, nullptr, nullptr);
    for (EEL_OBJECT** p = found; *p; p++) {
        EEL_OBJECT* e = *p;
        auto* pos = static_cast<EEL_UNDOPOS*>(RMM_CallocName(1, sizeof(EEL_UNDOPOS), VX_HERE));
        // Without a record the element could not be put back: it stays where it is.
        if (!pos) continue;
        pos->oldContainer = EEL_GetParent(e);
        pos->oldIndex = EEL_GetObjectIndex(e);
        EEL_RemoveObject(d->root, e);
        if (front) EEL_AppendObject(d->root, e);
        else EEL_InsertObject(d->root, e, 0);
        pos->newContainer = EEL_GetParent(e);
        pos->newIndex = EEL_GetObjectIndex(e);
        EEL_AddUndoItem(object, EEL_UNDO_REORDER, e, pos);
    }
    EEL_AddUndoItem(object, EEL_UNDO_CLOSE, nullptr, nullptr);
    RMM_Free(found);
    return 0;
}

} // namespace

namespace {
// The move of one walked element; the walk's closing call (no element) does nothing.
struct MoveStep {
    const MoveRequest* r;
    int32_t operator()(void*, EEL_OBJECT* e, EEL_ENUMCTX* ctx) const {
        if (!e) return 0;
        MoveOne(e, *r, ctx);
        eel::MarkTransformed(e);
        return 0;
    }
};

int32_t MoveUntouched(void* layer, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    return MoveStep{reinterpret_cast<const MoveRequest*>(user)}(layer, e, ctx);
}
} // namespace

int32_t EEL_Callback_MoveObject(void* layer, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    eel::Touch(e);
    return MoveUntouched(layer, e, user, ctx);
}

void EEL_MoveObject(OBJ_Object* layer, EEL_OBJECT* e, int32_t dx, int32_t dy) {
    if (!e) return;
    // What is moved lies under `e`, in its tree: touching `e` once stands for all of it, where
    // touching each element walked its way up again (a layout moves every line a few times).
    // Without a layer, touching the object is touching `e`.
    eel::TouchObject(layer, e);
    if (layer) eel::Touch(e);
    MoveRequest r{dx, dy, eel::TransformEnv(layer)};
    // The public walk with the step seen into: a layout moves every element twice, and the call
    // per element cost about as much as moving it.
    MoveStep step{&r};
    eel::WalkTree(layer, e, EEL_FILTER_LIVE_AROUND, step);
}

void EEL_MoveSelectedObjects(OBJ_Object* layer, int32_t dx, int32_t dy) {
    eel::TouchObject(layer);
    MoveRequest r{dx, dy, eel::TransformEnv(layer)};
    eel::TransformSelection(layer, EEL_Callback_MoveObject, VXLPARAM(&r));
}

int32_t EEL_MoveSelectedObjectsToFront(OBJ_Object* layer) { return eel::TouchObject(layer), Reorder(layer, true); }

int32_t EEL_MoveSelectedObjectsToBack(OBJ_Object* layer) { return eel::TouchObject(layer), Reorder(layer, false); }
