// Elements made from plain parameters for the engine API, and their append to and removal
// from an edit layer with undo. Attribute blocks are copied field by field into the
// element bodies, never as memory images.
#include "vx/isl_edit_data.h"
#include "vx/later.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace {

// Builds single drawing elements from coordinates and optional attribute blocks, then adds them to
// an edit layer or takes them off it. Each create function follows one path: Make checks the
// tool's permission and allocates, the body is filled in, and Finish computes the extent. A
// created element belongs to no layer until ISL_AppendVectorObject stores it. Append and remove
// check permission again, this time against the layer and its parent, and both record an undo
// item. Element work goes through the function table that Eel returns.
constexpr int32_t kPropLayerExtent = 125;
constexpr int32_t kPropViewMap = 24;
constexpr uint32_t kTypeEllipse = 6;
constexpr uint32_t kTypeIcon = 24;

const vx::later::Elements& Eel() { return vx::later::Get().elements; }

// The element for the tool, or NULL when the tool is refused or memory is short.
EEL_OBJECT* Make(int32_t tool, uint32_t type) {
    // Permission comes before allocation, so a refused tool leaves nothing to free.
    if (!EDT_CheckPermsByTool(nullptr, nullptr, nullptr, tool, 1)) return nullptr;
    return Eel().allocObject(type);
}

// Runs last in each create function, because the extent follows from the points, text and
// attributes already in the element.
EEL_OBJECT* Finish(EEL_OBJECT* e) {
    Eel().calcObjectMer(nullptr, e);
    return e;
}

void CopyLine(EEL_LineParms& to, const EEL_LineParms& from) {
    to.width = from.width;
    to.colour = from.colour;
    to.lineStyle = from.lineStyle;
    to.lineFlags = from.lineFlags;
}

void CopyArea(EEL_AreaParms& to, const EEL_AreaParms& from) {
    to.width = from.width;
    to.lineColour = from.lineColour;
    to.fillColour = from.fillColour;
    to.lineStyle = from.lineStyle;
    to.areaFlags = from.areaFlags;
}

// Copies the text attributes by value; the font name is the one array among them and needs its own
// handling.
void CopyText(EEL_TextParms& to, const EEL_TextParms& from) {
    to.colour = from.colour;
    to.faceFlags = from.faceFlags;
    // A name filling its field without a terminator is cut to the field.
    size_t n = strnlen(from.fontName, sizeof from.fontName - 1);
    memcpy(to.fontName, from.fontName, n);
    to.fontName[n] = 0;
    to.height = from.height;
    to.width = from.width;
    to.angle = from.angle;
    to.textFlags = from.textFlags;
    to.open1 = from.open1;
    to.open2 = from.open2;
    to.colour2 = from.colour2;
    to.charAngle = from.charAngle;
    to.slant = from.slant;
    to.charset = from.charset;
    to.extra1 = from.extra1;
    to.extra2 = from.extra2;
    to.outlineWidth = from.outlineWidth;
    to.penNumber = from.penNumber;
    to.open3 = from.open3;
    to.dashScale = from.dashScale;
    to.charAttributes = from.charAttributes;
    to.open4 = from.open4;
}

// Corners (x1, y1), (x1, y2), (x2, y2), (x2, y1); false when the points cannot be had.
bool BoxPoints(EEL_OBJECT* e, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The new points are allocated before the old ones are freed, so on failure the element still
    // has what it had and can be destroyed normally.
    auto* p = static_cast<EEL_POINT*>(RMM_Alloc(4, sizeof(EEL_POINT)));
    if (!p) return false;
    p[0] = {x1, y1};
    p[1] = {x1, y2};
    p[2] = {x2, y2};
    p[3] = {x2, y1};
    // The element may already have a point array; without this free, replacing the pointer would
    // lose that block.
    if (e->u.polygon.points) RMM_Free(e->u.polygon.points);
    e->u.polygon.points = p;
    e->u.polygon.pointCount = 4;
    return true;
}

// A missing layer or element counts as not permitted, so append and remove need no null checks of
// their own for either.
bool Permitted(OBJ_Object* layer, EEL_OBJECT* e) {
    if (!layer || !e) return false;
    auto* page = OBJ_GetParentTrace(layer, VX_HERE);
    // The tools' check takes the window first; no window is named here.
    return EDT_CheckPermsByObject(nullptr, page, layer, int32_t(e->type), 1) != 0;
}

EEL_EDTDESC* EditData(OBJ_Object* layer) { return vx::isl::LayerEditData(layer); }

} // namespace

EEL_OBJECT* ISL_CreateLineObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ISL_LineAttributes* a) {
    EEL_OBJECT* e = Make(ISL_TOOL_LINE, EEL_TYPE_LINE);
    if (!e) return nullptr;
    e->u.line.start = {x1, y1};
    e->u.line.end = {x2, y2};
    // Without an attribute block the element keeps the values it had from allocation; the other
    // create functions that take one do the same.
    if (a) {
        CopyLine(e->u.line.line, a->line);
        e->u.line.penNumber = a->penNumber;
        e->u.line.dashScale = a->dashScale;
    }
    return Finish(e);
}

EEL_OBJECT* ISL_CreateBoxObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ISL_AreaAttributes* a) {
    EEL_OBJECT* e = Make(ISL_TOOL_BOX, EEL_TYPE_BOX);
    if (!e) return nullptr;
    if (!BoxPoints(e, x1, y1, x2, y2)) {
        // The element was allocated by Make and no caller has seen it yet, so it has to be
        // destroyed here.
        Eel().destroyObject(e);
        return nullptr;
    }
    if (a) {
        EEL_POLYGON& p = e->u.polygon;
        CopyArea(p.area, a->area);
        p.fillRule = a->fillRule;
        p.curveFlags = a->curveFlags;
        p.hatchStyle = a->hatchStyle;
        p.open2 = a->open1;
        p.rop = a->rop;
        p.penNumber = a->penNumber;
        p.dashScale = a->dashScale;
        p.open3 = a->open2;
        p.extraPointMode = a->open3;
    }
    return Finish(e);
}

EEL_OBJECT* ISL_CreateEllipseObject(int32_t x, int32_t y, int32_t rx, int32_t ry, const ISL_EllipseAttributes* a) {
    EEL_OBJECT* e = Make(ISL_TOOL_ELLIPSE, kTypeEllipse);
    if (!e) return nullptr;
    e->u.ellipse.centre = {x, y};
    e->u.ellipse.corner = {rx, ry};
    if (a) {
        EEL_ELLIPSE& l = e->u.ellipse;
        CopyArea(l.area, a->area);
        l.hatchStyle = a->hatchStyle;
        l.penNumber = a->penNumber;
        l.dashScale = a->dashScale;
        l.rotation = a->rotation;
        l.extraPointMode = a->extraPointMode;
    }
    return Finish(e);
}

EEL_OBJECT* ISL_CreateIconObject(int32_t x, int32_t y, const int32_t* icon) {
    EEL_OBJECT* e = Make(ISL_TOOL_ICON, kTypeIcon);
    if (!e) return nullptr;
    e->u.icon.anchor = {x, y};
    // Only the low 16 bits are kept, so 65537 is stored as 1. A null pointer leaves the icon value
    // as allocated.
    if (icon) e->u.icon.iconValue = uint16_t(*icon);
    return Finish(e);
}

EEL_OBJECT* ISL_CreateTextObject(int32_t x, int32_t y, const char* text, const ISL_TextAttributes* a) {
    EEL_OBJECT* e = Make(ISL_TOOL_TEXT, EEL_TYPE_TEXT);
    if (!e) return nullptr;
    e->u.text.anchor = {x, y};
    if (a) CopyText(e->u.text.parms, a->parms);
    if (text) {
        // The element gets its own copy of the string, terminator included, so the caller may
        // release or change text afterwards. A null text leaves the element's text pointer
        // untouched, whereas an empty string gives it a one-byte copy.
        size_t n = strlen(text);
        auto* copy = static_cast<char*>(RMM_Alloc(n + 1, 1));
        if (!copy) {
            Eel().destroyObject(e);
            return nullptr;
        }
        memcpy(copy, text, n + 1);
        e->u.text.text = copy;
    }
    return Finish(e);
}

// An erase area is a four-point polygon whose look is fixed here instead of being taken from an
// attribute block.
EEL_OBJECT* ISL_CreateEraseAreaObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    EEL_OBJECT* e = Make(ISL_TOOL_ERASEAREA, EEL_TYPE_POLYGON);
    if (!e) return nullptr;
    if (!BoxPoints(e, x1, y1, x2, y2)) {
        Eel().destroyObject(e);
        return nullptr;
    }
    EEL_POLYGON& p = e->u.polygon;
    // Replaces the low 12 bits with 2 and keeps the rest: 0x1234A becomes 0x12002. The curve flags
    // below are treated likewise in their low four bits, which become 1.
    p.area.areaFlags = (p.area.areaFlags & ~0xFFFu) | 2u;
    p.fillRule &= ~1u;
    p.penNumber = 0;
    p.hatchStyle = 0;
    p.curveFlags = (p.curveFlags & ~0xFu) | 1u;
    return Finish(e);
}

// Returns 1 when the element was stored and 0 when it was not. The layer needs edit data with a
// root group, as that group is what the element is put into.
int32_t ISL_AppendVectorObject(OBJ_Object* layer, EEL_OBJECT* element) {
    if (!Permitted(layer, element)) return 0;
    EEL_EDTDESC* d = EditData(layer);
    if (!d || !d->root) return 0;
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kPropViewMap));
    const auto& eel = Eel();
    // Nothing on the layer has been marked or recorded yet, so a failed store can simply return.
    if (eel.storeObject(d->root, element, map) != 0) return 0;
    // The extent property is refreshed only when the view has a map, since the conversion to page
    // units needs one. The root group's rectangle is read after the store, and passes through work
    // units on its way to page units.
    if (map) {
        MPL_Rect work{}, page{};
        MPL_XWORKtoWORK(&d->root->u.group.mer, &work);
        MPL_WORKtoPAGE(&work, &page, map);
        // The order is both x values first, then both y values, and not corner by corner.
        int32_t extent[4] = {page.x1, page.x2, page.y1, page.y2};
        ISL_SetProperty(layer, kPropLayerExtent, VXLPARAM(extent));
    }
    // Clears bits 10 and 11 and then sets EEL_FLAGS_STA. This happens before the undo item is
    // added, so the element is recorded with its final flags.
    element->flags = (element->flags & ~(3u << 10)) | EEL_FLAGS_STA;
    d->textReplaced = 1;
    eel.addUndoItem(layer, EEL_UNDO_ADD, element, nullptr);
    return 1;
}

int32_t ISL_RemoveVectorObject(OBJ_Object* layer, EEL_OBJECT* element) {
    if (!Permitted(layer, element)) return 0;
    const auto& eel = Eel();
    // The undo item is added before the deletion, while the element is still intact and in its
    // place; after deleteObject the pointer should not be relied on.
    eel.addUndoItem(layer, EEL_UNDO_DELETE, element, nullptr);
    eel.deleteObject(element);
    // Edit data is optional at this point: without it the removal still counts as done and only
    // the mark is skipped.
    if (EEL_EDTDESC* d = EditData(layer)) d->textReplaced = 1;
    return 1;
}
