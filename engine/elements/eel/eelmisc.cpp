// Hit tests, element strings, edit permissions by tool and layer kind, and the copies that
// honour them.
#include "eelint.h"

#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <cstring>

namespace {

// Columns 0 to 5 are chosen by layer kind through KindColumn. EEL_CheckPermsByIndex reads the
// rest: 6 answers mode 2, 7 refuses mode 1 when there is no layer data, 8 permits use while a
// drawing is in progress, and 9 skips the 3D question.
struct PermRow {
    uint8_t col[10];
};

// The macro drops its first argument, so a row's place in the include decides its index, not the
// number written in it. The bound 55 in both lookups follows from this size.
constexpr PermRow kPerms[56] = {
#define EEL_PERM_ROW(i, a, b, c, d, e, f, g, h, j, k) {{a, b, c, d, e, f, g, h, j, k}},
#include "eelperms.inc"
#undef EEL_PERM_ROW
};

// Column of a layer kind for placing elements.
int32_t KindColumn(int32_t kind) {
    switch (kind) {
    case 3: return 0;
    case 4: return 1;
    case 6: return 2;
    case 7: return 3;
    case 8:
    case 12: return 4;
    // EEL_GetPermByLayerKind reads this column like the others, but mode 1 of
    // EEL_CheckPermsByIndex refuses a layer that lands here.
    default: return 5;
    }
}

// A missing window or build area counts as no drawing, so column 8 then refuses nothing.
bool DrawingInProgress(OBJ_Object* window) {
    if (!window) return false;
    auto* area = reinterpret_cast<const uint32_t*>(ISL_GetProperty(window, ISL_WINPROP_BUILD_AREA));
    return area && area[149] != 0;
}

// Pages carry no 3D data until the page revision services attach it; then this asks them.
bool PageHas3D(OBJ_Object*) { return false; }

// Which element kinds a copy onto the layer kind may keep, judged per element.
bool Allowed(const EEL_OBJECT* e, int32_t kind) {
    // Types without a row map to 99, which the lookup answers with 0, so they are refused here.
    return EEL_GetPermByLayerKind(EEL_OBJTYPEtoPermsIndex(e->type), kind) != 0;
}

struct CopyCtx {
    const MPL_Map* from;
    const MPL_Map* to;
    bool convert;
};

void ConvPoint(EEL_POINT* p, const CopyCtx& c) {
    if (p) MPL_PT_XWORKtoPAGEtoXWORK(p, c.from, c.to);
}

void ConvPoints(EEL_POINT* p, size_t n, const CopyCtx& c) {
    for (size_t i = 0; p && i < n; i++) ConvPoint(&p[i], c);
}

// A measure of unit 0 (extended work units) through page units into the target map's.
void ConvMeas(EEL_MEAS* m, const CopyCtx& c) {
    // Measures in other units are left unchanged.
    if (m->unit != 0) return;
    double w, p, w2, x;
    MPL_DBL_XWORKtoWORK(&m->value, &w);
    MPL_DBL_WORKtoPAGE(&w, &p, c.from);
    MPL_DBL_PAGEtoWORK(&p, &w2, c.to);
    MPL_DBL_WORKtoXWORK(&w2, &x);
    m->value = x;
}

// Rewrites e in place, so it must be given the copy and not the source. Classes without a case
// keep their coordinates.
void Convert(EEL_OBJECT* e, const CopyCtx& c) {
    auto& u = e->u;
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_ARC:
        ConvPoint(&u.arc.centre, c);
        ConvPoint(&u.arc.radius, c);
        ConvPoints(u.arc.extraPoints, u.arc.extraPointCount, c);
        ConvMeas(&u.arc.line.width, c);
        break;
    case EEL_CLASS_LINE:
        ConvPoint(&u.line.start, c);
        ConvPoint(&u.line.end, c);
        ConvPoints(u.line.extraPoints, u.line.extraPointCount, c);
        ConvMeas(&u.line.line.width, c);
        break;
    case EEL_CLASS_ELLIPSE:
        ConvPoint(&u.ellipse.centre, c);
        ConvPoint(&u.ellipse.corner, c);
        ConvPoints(u.ellipse.extraPoints, u.ellipse.extraPointCount, c);
        ConvMeas(&u.ellipse.area.width, c);
        break;
    case EEL_CLASS_ARROW:
        ConvPoint(&u.arrow.tail, c);
        ConvPoint(&u.arrow.tip, c);
        ConvPoints(u.arrow.tipWings, 2, c);
        ConvPoints(u.arrow.tailWings, 2, c);
        ConvMeas(&u.arrow.width, c);
        ConvMeas(&u.arrow.headSize, c);
        break;
    case EEL_CLASS_POLYLINE:
        ConvPoints(u.polyline.points, u.polyline.pointCount, c);
        ConvPoints(u.polyline.extraPoints, u.polyline.extraPointCount, c);
        ConvMeas(&u.polyline.line.width, c);
        break;
    case EEL_CLASS_POLYGON:
        ConvPoints(u.polygon.points, u.polygon.pointCount, c);
        ConvPoints(u.polygon.extraPoints, u.polygon.extraPointCount, c);
        ConvMeas(&u.polygon.area.width, c);
        break;
    case EEL_CLASS_TEXT:
        ConvPoint(&u.text.anchor, c);
        ConvMeas(&u.text.parms.height, c);
        ConvMeas(&u.text.parms.width, c);
        break;
    case EEL_CLASS_ANNOTATION:
        ConvPoint(&u.annotation.anchor, c);
        ConvMeas(&u.annotation.parms.height, c);
        ConvMeas(&u.annotation.parms.width, c);
        break;
    case EEL_CLASS_PASTE: MPL_XWORKtoPAGEtoXWORK(&u.paste.rect, c.from, c.to); break;
    case EEL_CLASS_ICON: ConvPoint(&u.icon.anchor, c); break;
    case EEL_CLASS_FTEXT: {
        ConvPoint(&u.ftext.position, c);
        EEL_MEAS sx{0, 0, u.ftext.xScale}, sy{0, 0, u.ftext.yScale};
        // Scales follow the ratio of the two maps' extended units per page unit.
        EEL_MEAS one{0, 0, 1.0};
        // Sending 1.0 through the conversion yields the factor between the maps. If it comes back
        // as 2.0, a scale of 0.5 becomes 1.0; if it comes back as zero, the scales stay as they
        // were.
        ConvMeas(&one, c);
        if (one.value != 0.0) {
            u.ftext.xScale = float(sx.value * one.value);
            u.ftext.yScale = float(sy.value * one.value);
        }
        break;
    }
    case EEL_CLASS_DIAMOND:
        ConvPoints(u.diamond.corners, 4, c);
        ConvMeas(&u.diamond.area.width, c);
        break;
    case EEL_CLASS_CROSSOUT:
        ConvPoints(u.crossout.stroke1, 2, c);
        ConvPoints(u.crossout.stroke2, 2, c);
        ConvMeas(&u.crossout.line.width, c);
        break;
    default: break;
    }
}

void Grey(uint32_t& colour) {
    if (colour == 0) colour = 0xC0C0C0;
}

// Fill values 1 and 2 in the low four bits become 3 and the higher bits survive: 0x12 turns into
// 0x13, while 0x10 is left alone.
void Solid(uint32_t& flags) {
    uint32_t fill = flags & 0xF;
    if (fill == 1 || fill == 2) flags = (flags & ~0xFu) | 3;
}

// Layer kinds 4, 6 and 7 show no black areas, hatches or line widths.
void Adapt(EEL_OBJECT* e, int32_t kind) {
    if (kind != 4 && kind != 6 && kind != 7) return;
    auto& u = e->u;
    // The filled classes just pick their area in the switch; colours, fill and width are then
    // changed in one place below it.
    EEL_AreaParms* area = nullptr;
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_ELLIPSE: area = &u.ellipse.area; break;
    case EEL_CLASS_POLYGON: area = &u.polygon.area; break;
    case EEL_CLASS_DIAMOND: area = &u.diamond.area; break;
    case EEL_CLASS_LINE: u.line.line.width.value = 0; break;
    case EEL_CLASS_ARC: u.arc.line.width.value = 0; break;
    case EEL_CLASS_POLYLINE: u.polyline.line.width.value = 0; break;
    case EEL_CLASS_CROSSOUT: u.crossout.line.width.value = 0; break;
    case EEL_CLASS_ARROW:
        u.arrow.width.value = 0;
        u.arrow.arrowFlags &= ~(3u << 13);
        break;
    case EEL_CLASS_PASTE: u.paste.rop = (u.paste.rop & ~7u) | 1; break;
    default: break;
    }
    if (area) {
        Grey(area->lineColour);
        Grey(area->fillColour);
        Solid(area->areaFlags);
        area->width.value = 0;
    }
}

// Applies to the converting copy alone. An element of a class outside this list is left out
// without setting refused.
bool FromElemClass(int32_t cls) {
    return cls == 1 || (cls >= 4 && cls <= 12) || cls == 24 || cls == 26 || cls == 29 ||
           cls == 30 || cls == 96;
}

// Copies a tree recursively and hands the result to the caller. A null conv means a plain copy.
// The refused flag is set but not cleared here, so one refused member at any depth is reported
// even when the rest of its group comes back.
EEL_OBJECT* PermCopy(EEL_OBJECT* e, int32_t kind, int32_t* refused, const CopyCtx* conv) {
    if (!e) return nullptr;
    int32_t cls = EGF_GetObjectClass(e);
    if (conv && !FromElemClass(cls)) return nullptr;
    if (!Allowed(e, kind)) {
        *refused = 1;
        return nullptr;
    }
    if (cls != EEL_CLASS_GROUP) {
        EEL_OBJECT* c = EEL_CopyObject(e);
        if (c && conv) {
            // Only the copy loses its CAD layer; the source keeps it.
            c->attribute = 0xFFFF;
            Convert(c, *conv);
            Adapt(c, kind);
        }
        return c;
    }
    uint64_t inside = EEL_EvaluateObject(e, 0);
    // Row 48 is the one for type 12. A group holding such content is refused whole when that row
    // forbids it, rather than losing the one member.
    if ((inside & (EEL_KIND_PASTE)) && !EEL_GetPermByLayerKind(48, kind)) {
        *refused = 1;
        return nullptr;
    }
    int32_t memberKind = kind;
    // Members of such a group are judged as if for layer kind 8. For a target of kind 6, the group
    // itself is checked in column 2 and its members in column 4, and Adapt leaves the members
    // unchanged because 8 is not among its kinds.
    if ((inside & EEL_KIND_HOTSPOT) && EEL_GetPermByLayerKind(14, kind)) memberKind = 8;
    EEL_OBJECT* g = EEL_AllocObject(e->type);
    if (!g) return nullptr;
    g->flags = e->flags;
    g->attribute = conv ? 0xFFFF : e->attribute;
    g->u.group.mer = e->u.group.mer;
    g->u.group.groupFlags = e->u.group.groupFlags;
    if (e->u.group.name) {
        size_t n = strlen(e->u.group.name);
        g->u.group.name = static_cast<char*>(RMM_CallocName(1, n + 1, VX_HERE));
        // Copies n bytes into n + 1, so the terminator relies on RMM_CallocName returning zeroed
        // memory.
        if (g->u.group.name) memcpy(g->u.group.name, e->u.group.name, n);
    }
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(e, &cursor, EEL_FILTER_OWN_ALL)) {
        EEL_OBJECT* m = PermCopy(cursor, memberKind, refused, conv);
        if (m) EEL_AppendObject(g, m);
    }
    // A group that kept no member is dropped, so callers do not receive an empty one. A source
    // group that was already empty also gives null, with refused untouched.
    if (!g->u.group.first) {
        EEL_DestroyObject(g);
        return nullptr;
    }
    return g;
}

struct AnnotationView {
    uint32_t value;
    int32_t changed;
};

int32_t AnnotationProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* v = reinterpret_cast<AnnotationView*>(user);
    if (!e || e->type != 11 || e->u.annotation.customIcon != 0) return 0;
    uint32_t& f = e->u.annotation.parms.textFlags;
    // Bits 17 and 18 take the low two bits of the requested value. With value 2, flags of 0x20000
    // become 0x40000 and the change is recorded; a second pass finds them equal and records
    // nothing.
    uint32_t next = (f & ~(3u << 17)) | ((v->value & 3u) << 17);
    if (next != f) v->changed = 1;
    f = next;
    return 0;
}

} // namespace

// Returns 1 when at least one annotation changed, and 0 when none did or there is no tree. The
// root is touched before the walk, whatever the outcome.
int32_t EEL_OverrideAnnotationStates(OBJ_Object* object, uint32_t view) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(object));
    if (!d || !d->root) return 0;
    eel::TouchRoot(d->root);
    // The formatted-text library's own element lists join when that library is loaded.
    AnnotationView v{view, 0};
    EEL_EnumerateObject(object, d->root, 0x793C, AnnotationProc, VXLPARAM(&v));
    return v.changed;
}

int32_t EEL_SaveDefaults(const CFG_ToolSettings* defaults, uint32_t write) {
    return CFG_SetDefaults(CFG_TOOL, defaults, write) == 0 ? 0 : -1;
}

// Several types may share a row, as 6 and 14 share 49, and whole ranges do so below: type 74 gives
// 16. The result 99 lies past the table, and both lookups refuse it.
int32_t EEL_OBJTYPEtoPermsIndex(OBJTYPE type) {
    switch (type) {
    case 5: return 0;
    case 4: return 1;
    case 17: return 5;
    case 8: return 6;
    case 7: return 8;
    case 10: return 9;
    case 13: return 10;
    case 11: return 11;
    case 2: return 13;
    case 18: return 15;
    case 19: return 18;
    case 26: return 35;
    case 69: return 40;
    case 24: return 43;
    case 1: return 44;
    case 12: return 48;
    case 6:
    case 14: return 49;
    case 3:
    case 9: return 50;
    default: break;
    }
    if (type >= 96 && type <= 102) return 14;
    if (type >= 72 && type <= 76) return 16;
    if (type >= 80 && type <= 84) return 19;
    if (type >= 65 && type <= 68) return 39;
    return 99;
}

// Returns the table byte as it stands, so callers should test it against zero rather than against
// 1.
int32_t EEL_GetPermByLayerKind(int32_t index, int32_t kind) {
    if (index < 0 || index > 55) return 0;
    return kPerms[index].col[KindColumn(kind)];
}

int32_t EEL_CheckPermsByIndex(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer,
                              int32_t index, int32_t mode) {
    // Indexes without a row (such as 99) name no permission: refused, nothing read.
    if (index < 0 || index > 55) return 0;
    const uint8_t* c = kPerms[index].col;
    bool drawing = DrawingInProgress(window);
    // Mode 2 is settled here from columns 6 and 8; layer and page play no part in it. Mode 1 adds
    // the layer test and then falls through to the common checks, which are all that other modes
    // get.
    if (mode == 2) return c[6] && (c[8] || !drawing) ? 1 : 0;
    if (mode == 1) {
        if (eel::LayerData(layer)) {
            int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
            // Kind 11 borrows column 0 in this check alone; EEL_GetPermByLayerKind would read
            // column 5 for it.
            int32_t col = kind == 11 ? 0 : KindColumn(kind);
            if (col == 5 || !c[col]) return 0;
        } else if (c[7] || !c[5]) {
            return 0;
        }
    }
    if (!c[8] && drawing) return 0;
    if (c[9] || !window || !page) return 1;
    if (!PageHas3D(page)) return 1;
    return ISL_GetViewProperty(window, page, DOC_VIEW_3D_MODE) != 1 ? 1 : 0;
}

int32_t EEL_PtOnObject(EEL_OBJECT* e, const EEL_POINT* point, const MPL_Map* map) {
    if (!e || !point) return 0;
    EEL_OBJECT* owner = e;
    // These two types are hit through their container's rectangle, so one without a parent is
    // never hit. The test is on the enclosing rectangle, not the shape: an empty corner beside an
    // ellipse counts.
    if (e->type == 96 || e->type == 28) owner = EEL_GetParent(e);
    EEL_MER m;
    if (!owner || EEL_GetObjectMer(owner, &m, map) != 0) return 0;
    return MPL_PtInRect(point, &m) ? 1 : 0;
}

int32_t EEL_ObjectInRect(EEL_OBJECT* e, const EEL_MER* rect, const MPL_Map* map) {
    EEL_MER m;
    if (!e || !rect || EEL_GetObjectMer(e, &m, map) != 0) return 0;
    return MPL_RectInRect(&m, rect) ? 1 : 0;
}

// Stores its own copy of text; null just clears the string. The old string is released before text
// is read, so text must not point into it.
int32_t EEL_SetText(OBJ_Object* object, EEL_OBJECT* e, const char* text) {
    if (!e || (e->type != 10 && e->type != 11)) return -1;
    eel::TouchObject(object, e);
    char*& slot = e->type == 10 ? e->u.text.text : e->u.annotation.text;
    if (slot) RMM_Free(slot);
    slot = nullptr;
    if (text) {
        size_t n = strlen(text);
        slot = static_cast<char*>(RMM_AllocName(1, n + 1, VX_HERE));
        if (slot) memcpy(slot, text, n + 1);
    }
    OBJ_Object* layer = eel::LayerOf(object);
    if (EEL_EDTDESC* d = eel::LayerData(layer)) d->textReplaced = 1;
    EEL_SetObjectFlags(e, 0x2020);
    const MPL_Map* map = eel::LayerMap(object, layer);
    // The element's rectangle has to be refreshed before the parent group takes it in below. That
    // step only widens the immediate group, so a shorter text does not shrink it.
    EEL_CalcObjectMer(map, e);
    EEL_OBJECT* parent = EEL_GetParent(e);
    EEL_MER m;
    if (object && parent && EGF_GetObjectClass(parent) == EEL_CLASS_GROUP &&
        EEL_GetObjectMer(e, &m, map) == 0)
        EEL_ExpandMer(&parent->u.group.mer, &m);
    return 0;
}

EEL_OBJECT* EEL_CopyObjectWithPerms(EEL_OBJECT* e, int32_t kind, int32_t* refused) {
    int32_t scratch = 0;
    // A caller may pass null for refused; the local then takes its place, because PermCopy writes
    // through the pointer unchecked.
    if (!refused) refused = &scratch;
    *refused = 0;
    return PermCopy(e, kind, refused, nullptr);
}

EEL_OBJECT* EEL_CopyObjectFromElemWithPerms(EEL_OBJECT* e, const MPL_Map* from,
                                            const MPL_Map* to, int32_t kind, int32_t* refused) {
    int32_t scratch = 0;
    if (!refused) refused = &scratch;
    *refused = 0;
    // The context lives on the stack and borrows both maps, which need to last just for this call.
    CopyCtx c{from, to, true};
    return PermCopy(e, kind, refused, &c);
}
