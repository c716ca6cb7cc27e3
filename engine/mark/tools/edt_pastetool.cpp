// The paste tool: a press picks the clipboard layer up and merges its colours into the edit
// layer's table; a rubber band of the pasted size follows the pointer, and once the pointer
// rests a preview of the content stands in it. The release drops one copy into the edit
// layer, its corner at the pointer, with one undo item and one placed notice. Escape during
// the drag keeps the clipboard layer, so the next press starts again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "edt_clipread.h"
#include "edt_entries.h"
#include "edt_group.h"
#include "edt_poly.h"
#include "edt_tools.h"

#include "os/gdi.h"
#include "os/window.h"
#include "vx/sel_clor.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

namespace win = os::window;

// The paste track in the point buffer: pointer x, y, then the pasted rectangle's corners.
enum { kPointerX, kPointerY, kCornerX1, kCornerY1, kCornerX2, kCornerY2 };

MPL_Point Current(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, LayerMap(c.docwin, layer), c.view);
    return p;
}

void EndDrag(Ctx& c) {
    c.area->gesture = 0;
    win::ReleaseCapture();
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// The rubber band: the pasted rectangle's size with its first corner at the pointer.
void DrawBand(Ctx& c, OBJ_Object* layer) {
    const int32_t* t = c.area->points;
    const int64_t w = int64_t(t[kCornerX2]) - t[kCornerX1], h = int64_t(t[kCornerY2]) - t[kCornerY1];
    auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    InvertFrame(c.gui, LayerMap(c.docwin, layer), MPL_Point{t[kPointerX], t[kPointerY]},
                MPL_Point{sat(t[kPointerX] + w), sat(t[kPointerY] + h)});
}

// The colours of the clipboard layer's paste elements, and the layer's own table.
void PasteColours(const ClipLayer& cl, std::vector<uint32_t>* out) {
    EEL_EDTDESC* d = EditData(cl.layer);
    std::vector<EEL_OBJECT*> pending;
    if (d && d->root) pending.push_back(d->root);
    while (!pending.empty()) {
        EEL_OBJECT* e = pending.back();
        pending.pop_back();
        if (e->type == EEL_TYPE_GROUP) {
            for (EEL_OBJECT* m = e->u.group.first; m; m = m->next) pending.push_back(m);
        } else if (e->type == EEL_TYPE_PASTE && e->u.paste.colourTable) {
            const auto* t = static_cast<const SEL_CLOR*>(e->u.paste.colourTable);
            for (int32_t i = 0; t->entries && i < std::clamp(t->coloursUsed, 0, 256); ++i)
                out->push_back(uint32_t(t->entries[i].blue) | uint32_t(t->entries[i].green) << 8 |
                               uint32_t(t->entries[i].red) << 16);
        }
    }
}

// The edit layer's own table with every colour of the content it lacks; the window's view
// of the layer is made from it again once it is marked changed.
void MergeColours(Ctx&, OBJ_Object* layer, const ClipLayer& cl) {
    auto* table = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    if (!table) return;
    std::vector<uint32_t> colours;
    PasteColours(cl, &colours);
    bool added = false;
    for (uint32_t colour : colours)
        if (!SEL_CLOR_IsColourPresent(table, colour) && SEL_CLOR_AddUniqueColour(table, colour) == 0) added = true;
    if (added) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(table));  // the same table, marked changed
}

// The clipboard layer's group copied for the target layer; error 818 when the layer's
// rights left some of it out.
EEL_OBJECT* CopyForLayer(Ctx& c, OBJ_Object* layer, const ClipLayer& cl) {
    EEL_EDTDESC* d = EditData(cl.layer);
    const MPL_Map* to = LayerMap(c.docwin, layer);
    EEL_OBJECT* group = d && d->root ? d->root->u.group.first : nullptr;
    // Copied elements come as they were: several together as one group.
    if (group && group->next && IsElementKind(cl.kind)) group = d->root;
    MPL_Map* from = ClipLayerMap(cl);
    int32_t refused = 0;
    EEL_OBJECT* copy = group && from && to ? EEL_CopyObjectFromElemWithPerms(
                                                 group, from, to, int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)),
                                                 &refused)
                                           : nullptr;
    if (from) MPL_FreeMap(from);
    if (refused) MSG_DispWarning(-1, -1, 818, 0, 0);
    if (copy && copy->type == EEL_TYPE_GROUP) copy->u.group.groupFlags &= ~(3u << 10);  // no master
    return copy;
}

// The pasted rectangle's first corner in a copy: its paste element's, else the copy's extent.
EEL_POINT PasteCorner(EEL_OBJECT* copy, const EEL_MER& extent) {
    for (EEL_OBJECT* e = copy->type == EEL_TYPE_GROUP ? copy->u.group.first : copy; e;
         e = copy->type == EEL_TYPE_GROUP ? e->next : nullptr)
        if (e->type == EEL_TYPE_PASTE) return EEL_POINT{e->u.paste.rect.x1, e->u.paste.rect.y1};
    return EEL_POINT{extent.x1, extent.y1};
}

// Where the preview was taken from: its paste element's first corner in the edit layer.
EEL_POINT PreviewCorner(Ctx& c, OBJ_Object* layer, EEL_OBJECT* copy) {
    EEL_MER at{};
    EEL_GetObjectMer(copy, &at, LayerMap(c.docwin, layer));
    return PasteCorner(copy, at);
}

[[gnu::used]] void rast_LeftDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    ClipLayer cl;
    if (click != 1 || !c.area || c.area->gesture || !FindClipLayer(c.docwin, &cl)) return;
    const MPL_Point p = Current(c, layer);
    MergeColours(c, layer, cl);
    int32_t* t = c.area->points;
    t[kPointerX] = p.x, t[kPointerY] = p.y;
    t[kCornerX1] = cl.rect.x1, t[kCornerY1] = cl.rect.y1;
    t[kCornerX2] = cl.rect.x2, t[kCornerY2] = cl.rect.y2;
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    if (c.gui && c.gui->hwnd) win::SetCapture(c.gui->hwnd);
    DrawBand(c, layer);
    EEL_OBJECT* copy = CopyForLayer(c, layer, cl);
    if (!copy) {
        // Nothing the layer may hold: the paste ends here.
        DrawBand(c, layer);
        DestroyClipLayer(c.docwin);
        EndDrag(c);
        EDT_DeselectTool(c.gui, layer);
        return;
    }
    const EEL_POINT from = PreviewCorner(c, layer, copy);
    c.area->toolScratch[0] = from.x, c.area->toolScratch[1] = from.y;
    IdleBegin(c, copy);
    if (IdleElement(c) != copy) EEL_DestroyObject(copy);  // no preview without a lag time
}

[[gnu::used]] void rast_MouseMove(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area) return;
    const MPL_Point p = Current(c, layer);
    ClipLayer cl;
    if (c.area->gesture && FindClipLayer(c.docwin, &cl)) {
        DrawBand(c, layer);
        c.area->points[kPointerX] = p.x, c.area->points[kPointerY] = p.y;
        if (IdleElement(c)) IdleTick(c);
        DrawBand(c, layer);
    }
    COM_StatusCursor(c.gui, p.x, p.y);
}

// The pointer rested: the preview moves under it and is drawn, inside the band.
[[gnu::used]] void rast_Timer(Ctx& c, OBJ_Object* layer) {
    if (!c.area || !c.area->gesture || !IdleElement(c)) return;
    DrawBand(c, layer);
    const int32_t* t = c.area->points;
    IdleMoveTo(c, layer, int32_t(std::clamp<int64_t>(int64_t(t[kPointerX]) - c.area->toolScratch[0], INT32_MIN, INT32_MAX)),
               int32_t(std::clamp<int64_t>(int64_t(t[kPointerY]) - c.area->toolScratch[1], INT32_MIN, INT32_MAX)));
    IdleDraw(c, layer);
    DrawBand(c, layer);
}

// The clipboard layer's colours joined to the edit layer's table: a copy becomes the layer's
// own table and the result the window's view of it, whose palette is then made again.
void CombineColours(Ctx& c, OBJ_Object* layer, const ClipLayer& cl) {
    auto* table = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    SEL_CLOR* content = table ? SEL_CLOR_Alloc(256) : nullptr;
    if (!content) return;
    content->coloursUsed = 0;
    std::vector<uint32_t> colours;
    PasteColours(cl, &colours);
    for (uint32_t colour : colours)
        if (!SEL_CLOR_IsColourPresent(content, colour)) SEL_CLOR_AddUniqueColour(content, colour);
    SEL_CLOR* joined = content->coloursUsed ? SEL_CLOR_Combine(table, content, 256) : nullptr;
    SEL_CLOR_Free(content);
    SEL_CLOR* own = joined ? SEL_CLOR_Copy(joined) : nullptr;
    if (!own) {
        if (joined) SEL_CLOR_Free(joined);
        return;
    }
    own->changed = 1;
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(own));       // the layer owns it now
    ISL_SetViewProperty(c.docwin, layer, DOC_VIEW_PALETTE, VXLPARAM(joined));  // and the window's view this
    if (c.page) VIW_UpdateDocwinPalette(c.docwin, c.page, 0, 1);
}

[[gnu::used]] void rast_LeftUp(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    ClipLayer cl;
    if (click != 1 || !c.area || !c.area->gesture) return;
    DrawBand(c, layer);
    if (IdleElement(c)) IdleTick(c);  // a shown preview is taken off the window first
    IdleEnd(c);
    const bool have = FindClipLayer(c.docwin, &cl);
    if (have && !c.area->measurementMode) {
        const MPL_Point p = Current(c, layer);
        if (EEL_OBJECT* copy = CopyForLayer(c, layer, cl)) {
            // The copy stands where the clipboard layer's rectangle falls in this layer.
            const MPL_Map* map = LayerMap(c.docwin, layer);
            EEL_MER at{};
            EEL_GetObjectMer(copy, &at, map);
            const EEL_POINT corner = PasteCorner(copy, at);
            MoveWithMasks(layer, copy, p.x - corner.x, p.y - corner.y);
            if (copy->type == EEL_TYPE_GROUP) EEL_CalcGroupMer(map, copy);
            CombineColours(c, layer, cl);
            StoreElement(c, layer, copy);   // which announces it
            EEL_DestroyObject(copy);
        }
    }
    DestroyClipLayer(c.docwin);
    EndDrag(c);
}

[[gnu::used]] int32_t rast_Key(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    if (ch == 27 && c.area && c.area->gesture) {
        DrawBand(c, layer);
        if (IdleElement(c)) IdleTick(c);
        IdleEnd(c);
        EndDrag(c);
    }
    return 1;  // the core still sees the key
}

[[maybe_unused]] const bool kInstalled = (InstallPasteTool(), true);

} // namespace

void InvertFrame(COM_GUI* gui, const MPL_Map* map, const MPL_Point& from, const MPL_Point& to) {
    if (!map || !gui) return;
    const MPL_Point a = ToWindow(map, from), b = ToWindow(map, to);
    WindowDc dc(gui);
    if (!dc.dc()) return;
    namespace gdi = os::gdi;
    const VXHANDLE oldPen = gdi::SelectObject(dc.dc(), gdi::GetStockObject(gdi::BLACK_PEN));
    const VXHANDLE oldBrush = gdi::SelectObject(dc.dc(), gdi::GetStockObject(gdi::NULL_BRUSH));
    const int oldRop = gdi::SetROP2(dc.dc(), gdi::R2_NOTXORPEN);
    const int32_t x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x), y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
    const gdi::Point p[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    gdi::Polyline(dc.dc(), p, 5);
    gdi::SetROP2(dc.dc(), oldRop ? oldRop : gdi::R2_COPYPEN);
    gdi::SelectObject(dc.dc(), oldBrush);
    gdi::SelectObject(dc.dc(), oldPen);
}

void InstallPasteTool() {
    ToolSteps& s = State().steps[TOOL_PASTE];
    s.down = rast_LeftDown;
    s.up = rast_LeftUp;
    s.move = rast_MouseMove;
    s.key = rast_Key;
    s.timer = rast_Timer;
}

} // namespace vx::edt
