// Selection of a layer's elements, its CAD layer table, element colours and the pen census.
#include "eelint.h"

#include "vx/isl.h"
#include "vx/sel_clor.h"

#include <cstring>

namespace {

// The colour reaches ColourProc through this variable, because the walk's user value is passed as
// 0. One colouring walk must therefore finish before another begins.
struct EelCadState {
    uint32_t colour = 0;   // the colour EEL_SetObjectColour applies
} g_eelcad;

// Lives on the caller's stack for one walk. A null frame means no box test, and the map is read
// only for that test, so both may be null together.
struct Request {
    const EEL_MER* frame;
    bool select;
    const MPL_Map* map;
};

int32_t SelectProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* r = reinterpret_cast<Request*>(user);
    if (!e) return 0;
    if (r->frame) {
        EEL_MER m;
        // An element whose box cannot be obtained keeps its flags as they are, for selecting and
        // for deselecting alike.
        if (EEL_GetObjectMer(e, &m, r->map) != 0 || !MPL_RectInRect(&m, r->frame)) return 0;
    }
    // The state is a two-bit field at bits 2 and 3, and the other flags are kept: 0x0D becomes
    // 0x05 when selected and 0x01 when deselected.
    e->flags = (e->flags & ~(3u << 2)) | (r->select ? 1u << 2 : 0u);
    return 0;
}

void FlushLists(OBJ_Object* layer) {
    EEL_EDTDESC* d = eel::LayerData(layer);
    eel::FlushBoth(d);
}

void SelectLayer(OBJ_Object* object, const EEL_MER* frame, bool select) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d || !d->root) return;
    Request r{frame, select, eel::LayerMap(object, layer)};
    // SelectOne uses the same pair of filters, so a change here belongs there too.
    EEL_EnumerateObject(object, d->root, select ? 0x7138 : 0x7134, SelectProc, VXLPARAM(&r));
    FlushLists(layer);
}

// Works without a layer: with a null object the flags still change and only the flush is left out.
void SelectOne(OBJ_Object* object, EEL_OBJECT* e, bool select) {
    if (!e) return;
    Request r{nullptr, select, nullptr};
    EEL_EnumerateObject(nullptr, e, select ? 0x7138 : 0x7134, SelectProc, VXLPARAM(&r));
    if (object) FlushLists(eel::LayerOf(object));
}

// The type is tested before the private data is cast. For any other object the getter then answers
// 0 and the setter -1.
EEL_CADLAYER* Record(OBJ_Object* cad) {
    if (!cad || OBJ_GetTypeTrace(cad, VX_HERE) != OBJ_TYPE_CADLAYER) return nullptr;
    return static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(cad, VX_HERE));
}

int32_t ColourProc(void*, EEL_OBJECT* e, VXLPARAM, EEL_ENUMCTX*) {
    if (!e) return 0;
    uint32_t c = g_eelcad.colour;
    switch (e->type) {
    case 3: case 6: case 9: case 14: case 65: case 66: case 67: case 68:
    case 97: case 98: case 99: case 100:
        // The types in this case do not share one layout, so the class decides which union member
        // is written; the wrong one would overwrite unrelated data.
        if (EGF_GetObjectClass(e) == EEL_CLASS_ELLIPSE) {
            e->u.ellipse.area.lineColour = e->u.ellipse.area.fillColour = c;
        } else {
            e->u.polygon.area.lineColour = e->u.polygon.area.fillColour = c;
        }
        break;
    case 4: e->u.arc.line.colour = c; break;
    case 5: e->u.line.line.colour = c; break;
    case 7: e->u.arrow.colour = c; break;
    case 8: e->u.polyline.line.colour = c; break;
    case 10: e->u.text.parms.colour = c; break;
    case 11: e->u.annotation.parms.colour = c; break;
    case 28: e->u.extended.textColour = c; break;
    default: break;
    }
    return 0;
}

// Adds to the counters and never clears them, so the caller provides 256 entries already set to
// zero or to a running total.
int32_t PenProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    auto* pens = reinterpret_cast<uint32_t*>(user);
    int32_t pen = -1;
    switch (EGF_GetObjectClass(e)) {
    // Reading through int16_t turns a stored 0xFFFF into -1, which the range test below leaves
    // uncounted.
    case EEL_CLASS_ARC: pen = int16_t(e->u.arc.penNumber); break;
    case EEL_CLASS_ELLIPSE: pen = int16_t(e->u.ellipse.penNumber); break;
    case EEL_CLASS_LINE: pen = int16_t(e->u.line.penNumber); break;
    case EEL_CLASS_ARROW: pen = int16_t(e->u.arrow.penNumber); break;
    case EEL_CLASS_POLYLINE: pen = int16_t(e->u.polyline.penNumber); break;
    case EEL_CLASS_POLYGON: pen = int16_t(e->u.polygon.penNumber); break;
    case EEL_CLASS_TEXT: pen = int16_t(e->u.text.parms.penNumber); break;
    default: break;
    }
    if (pen >= 0 && pen <= 255) pens[pen]++;
    return 0;
}

} // namespace

void EEL_SelectAll(OBJ_Object* l) { SelectLayer(l, nullptr, true); }
void EEL_DeselectAll(OBJ_Object* l) { SelectLayer(l, nullptr, false); }
void EEL_SelectByFrame(OBJ_Object* l, const EEL_MER* frame) {
    // A null frame must stop here, because SelectLayer takes null to mean the whole layer.
    if (frame) SelectLayer(l, frame, true);
}
void EEL_DeselectByFrame(OBJ_Object* l, const EEL_MER* frame) {
    if (frame) SelectLayer(l, frame, false);
}

void EEL_SelectObject(OBJ_Object* l, EEL_OBJECT* e) {
    // Selecting needs a layer with edit data.
    if (!eel::LayerData(eel::LayerOf(l))) return;
    SelectOne(l, e, true);
}

void EEL_DeselectObject(OBJ_Object* l, EEL_OBJECT* e) { SelectOne(l, e, false); }

OBJ_Object* EEL_GetCadLayers(OBJ_Object* l) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(l));
    if (!d || !d->cadLayers || d->cadLayerCount == 0) return nullptr;
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    if (!list) return nullptr;
    // Advances only after a successful insert, so the list has no gaps: slots A, null, B give A at
    // 0 and B at 1.
    int32_t at = 0;
    for (uint32_t i = 0; i < d->cadLayerCount; i++)
        if (d->cadLayers[i] && OBJ_ListInsertObjectTrace(list, at, d->cadLayers[i], VX_HERE) == 0) at++;
    return list;
}

VXLPARAM EEL_GetCadLayerProp(OBJ_Object* cad, int32_t id) {
    EEL_CADLAYER* r = Record(cad);
    if (!r) return 0;
    switch (id) {
    case 8: return r->colour;
    case 11: return r->visible;
    case 50: return r->property50;
    case 51: return r->property51;
    // This is the address of the record's own field, not a copy: it lasts as long as the record
    // and shows later renames.
    case 100: return VXLPARAM(r->name);
    default: return 0;
    }
}

int32_t EEL_SetCadLayerProp(OBJ_Object* cad, int32_t id, VXLPARAM value) {
    EEL_CADLAYER* r = Record(cad);
    if (!r) return -1;
    switch (id) {
    case 8: r->colour = uint32_t(value); return 0;
    case 11: r->visible = uint32_t(value); return 0;
    case 50: r->property50 = uint32_t(value); return 0;
    case 51: r->property51 = uint32_t(value); return 0;
    case 100: {
        // Names are cut to what the field holds with its terminator.
        memset(r->name, 0, sizeof r->name);
        // A null value just clears the name. The value must not be the pointer the getter gave for
        // this record, since the field is zeroed before the copy.
        if (const char* s = reinterpret_cast<const char*>(value))
            strncpy(r->name, s, sizeof r->name - 1);
        return 0;
    }
    default: return -1;
    }
}

int32_t EEL_SetObjectColour(OBJ_Object*, EEL_OBJECT* e, uint32_t colour) {
    // Must be stored before the walk starts, since ColourProc reads it for each element.
    g_eelcad.colour = colour;
    if (e) EEL_EnumerateObject(nullptr, e, 0x793F, ColourProc, 0);
    return 0;
}

int32_t EEL_EnumeratePens(OBJ_Object* l, uint32_t* pens) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(l));
    if (!d || !d->root || !pens) return -1;
    EEL_EnumerateObject(l, d->root, 0x790C, PenProc, VXLPARAM(pens));
    return 0;
}

int32_t EEL_CountLayerColours(OBJ_Object* view, OBJ_Object* layer) {
    auto* map = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(view, layer, DOC_VIEW_PALETTE));
    return map ? map->coloursUsed : 0;
}
