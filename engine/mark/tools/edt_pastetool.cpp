// The paste tool: a press picks the clipboard layer up, the pointer carries it, and the
// release drops one copy into the edit layer, its corner at the pointer, with one undo item.
// Escape during the drag keeps the clipboard layer, so the next press starts again.
#include <cstring>

#include "edt_clipread.h"
#include "edt_poly.h"
#include "edt_tools.h"

#include "os/window.h"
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

// The clipboard layer's group copied for the target layer; error 818 when the layer's
// rights left some of it out.
EEL_OBJECT* CopyForLayer(Ctx& c, OBJ_Object* layer, const ClipLayer& cl) {
    EEL_EDTDESC* d = EditData(cl.layer);
    const MPL_Map* to = LayerMap(c.docwin, layer);
    EEL_OBJECT* group = d && d->root ? d->root->u.group.first : nullptr;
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

void Down(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    ClipLayer cl;
    if (click != 1 || !c.area || c.area->gesture || !FindClipLayer(c.docwin, &cl)) return;
    const MPL_Point p = Current(c, layer);
    int32_t* t = c.area->points;
    t[kPointerX] = p.x, t[kPointerY] = p.y;
    t[kCornerX1] = cl.rect.x1, t[kCornerY1] = cl.rect.y1;
    t[kCornerX2] = cl.rect.x2, t[kCornerY2] = cl.rect.y2;
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    if (c.gui && c.gui->hwnd) win::SetCapture(c.gui->hwnd);
}

void Move(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area || !c.area->gesture) return;
    const MPL_Point p = Current(c, layer);
    c.area->points[kPointerX] = p.x, c.area->points[kPointerY] = p.y;
}

void Up(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    ClipLayer cl;
    if (click != 1 || !c.area || !c.area->gesture) return;
    const bool have = FindClipLayer(c.docwin, &cl);
    if (have && !c.area->measurementMode) {
        const MPL_Point p = Current(c, layer);
        if (EEL_OBJECT* copy = CopyForLayer(c, layer, cl)) {
            // The copy stands where the clipboard layer's rectangle falls in this layer.
            const MPL_Map* map = LayerMap(c.docwin, layer);
            EEL_MER at{};
            EEL_GetObjectMer(copy, &at, map);
            EEL_MoveObject(layer, copy, p.x - PasteCorner(copy, at).x, p.y - PasteCorner(copy, at).y);
            if (copy->type == EEL_TYPE_GROUP) EEL_CalcGroupMer(map, copy);
            StoreElement(c, layer, copy);
            EEL_DestroyObject(copy);
        }
    }
    DestroyClipLayer(c.docwin);
    EndDrag(c);
}

int32_t Key(Ctx& c, OBJ_Object*, int32_t ch, int32_t) {
    if (ch == 27 && c.area && c.area->gesture) EndDrag(c);
    return 1;  // the core still sees the key
}

[[maybe_unused]] const bool kInstalled = (InstallPasteTool(), true);

} // namespace

void InstallPasteTool() {
    ToolSteps& s = State().steps[TOOL_PASTE];
    s.down = Down;
    s.up = Up;
    s.move = Move;
    s.key = Key;
}

} // namespace vx::edt
