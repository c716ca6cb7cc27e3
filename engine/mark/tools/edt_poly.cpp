// The polyline and polygon tools: one click per vertex into the tool state's point buffer,
// ended by the right button or a double click, stored with one undo item.
#include <cstring>

#include "edt_entries.h"
#include "edt_group.h"
#include "edt_poly.h"
#include "edt_tools.h"

#include "os/window.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

namespace win = os::window;

bool IsPolyline(uint32_t kind) { return kind == 8; }

uint32_t& Count(EEL_OBJECT& e) { return IsPolyline(e.type) ? e.u.polyline.pointCount : e.u.polygon.pointCount; }

EEL_POINT* Buffer(Ctx& c) { return reinterpret_cast<EEL_POINT*>(c.area->points); }

MPL_Point Current(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, LayerMap(c.docwin, layer), c.view);
    return p;
}

void InvalidateFigure(Ctx& c, OBJ_Object* layer) {
    EEL_OBJECT& e = c.area->element;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    MPL_Rect r{};
    if (!c.gui || !c.gui->hwnd || !map || Count(e) == 0) return;
    if (EEL_GetObjectMerInDSP(&e, &r, map) == -1) return;
    win::Rect wr{r.x1 - 1, r.y1 - 1, r.x2 + 2, r.y2 + 2};
    win::InvalidateRect(c.gui->hwnd, &wr, false);
}

void EndGesture(Ctx& c) {
    Count(c.area->element) = 0;
    c.area->gesture = 0;
    win::ReleaseCapture();
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

void Finish(Ctx& c, OBJ_Object* layer, int32_t code) {
    EEL_OBJECT& e = c.area->element;
    const uint32_t n = Count(e);
    const uint32_t least = IsPolyline(e.type) ? 2 : 3;
    if (n >= least) {
        if (IsPolyline(e.type)) {
            e.u.polyline.points = Buffer(c);
            EGF_CalcPolylineMer(&e, LayerMap(c.docwin, layer));
        } else {
            e.u.polygon.points = Buffer(c);
            EGF_CalcPolygonMer(&e, LayerMap(c.docwin, layer));
        }
        const int32_t tool = CurrentTool(c);
        if (tool == EDT_EDIT_CUT || tool == EDT_EDIT_COPY) {
            if (!IsPolyline(e.type) && !c.area->measurementMode) EDT_CutCopyArea(c.gui, layer, &e, tool, c.view);
        } else if (tool == EDT_TOOL_HOTSPOT) {
            if (!IsPolyline(e.type) && !c.area->measurementMode) hot_CreateHotspot(c, layer, e.type);
        } else if (!c.area->measurementMode) {
            // An erased area is stored, as its box and ellipse are: only the link draws none.
            if (tool == EDT_TOOL_ERASEAREA) MarkErased(&e);
            StoreElement(c, layer, &e);
        }
    }
    InvalidateFigure(c, layer);
    EndGesture(c);
    if (code == 3) c.area->rightGesture = 1;
}

void Down(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (!c.area || !c.area->points) return;
    EEL_OBJECT& e = c.area->element;
    EEL_POINT* pts = Buffer(c);
    if (click == 3 || click == 9) {
        if (c.area->gesture) Finish(c, layer, click);
        return;
    }
    if (click != 1) return;
    const MPL_Point p = Current(c, layer);
    if (!c.area->gesture) {
        if (IsPolyline(e.type)) e.u.polyline.points = pts;
        else e.u.polygon.points = pts;
        pts[0] = pts[1] = p;
        Count(e) = 1;
        c.area->gesture = 1;
        COM_EnableRefWnd(c.gui, 0);
        if (c.gui && c.gui->hwnd) win::SetCapture(c.gui->hwnd);
        return;
    }
    uint32_t& n = Count(e);
    if (n >= kMaxFigurePoints) {
        MSG_LogMsg(-1, 33943, 0, 0);
        MSG_LogMsg(-1, 819, 0, 0);
        MSG_DispWarning(-1, -1, 820, 0, 0);
        Finish(c, layer, 3);
        return;
    }
    pts[n] = p;
    ++n;
    pts[n] = p;  // the moving point starts on the clicked one
}

void Move(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area || !c.area->gesture || !c.area->points) return;
    EEL_OBJECT& e = c.area->element;
    EEL_POINT* pts = Buffer(c);
    const uint32_t n = Count(e);
    if (n == 0) return;
    MPL_Point p = Current(c, layer);
    OrthoSnap(&p, pts[n - 1], c.view);
    pts[n] = p;
}

int32_t Key(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    if (ch != 27 || !c.area || !c.area->gesture) return 1;
    InvalidateFigure(c, layer);
    EndGesture(c);
    return 0;
}

// The steps of the two kinds under their own names; a right release does nothing, the
// right press has already finished the figure.
[[gnu::used]] void poly_PolylineClick(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { Down(c, l, click, f); }
[[gnu::used]] void poly_PolylineRightUp(Ctx&, OBJ_Object*, int32_t, int32_t) {}
[[gnu::used]] void poly_PolylineMove(Ctx& c, OBJ_Object* l, int32_t f) { Move(c, l, f); }
[[gnu::used]] int32_t poly_PolylineKey(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return Key(c, l, ch, f); }
[[gnu::used]] void poly_PolygonClick(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { Down(c, l, click, f); }
[[gnu::used]] void poly_PolygonRightUp(Ctx&, OBJ_Object*, int32_t, int32_t) {}
[[gnu::used]] void poly_PolygonMove(Ctx& c, OBJ_Object* l, int32_t f) { Move(c, l, f); }
[[gnu::used]] int32_t poly_PolygonKey(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return Key(c, l, ch, f); }

bool Polyline(const Ctx& c) { return c.area && IsPolyline(c.area->element.type); }
void ClickStep(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) {
    Polyline(c) ? poly_PolylineClick(c, l, click, f) : poly_PolygonClick(c, l, click, f);
}
void RightUpStep(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) {
    Polyline(c) ? poly_PolylineRightUp(c, l, click, f) : poly_PolygonRightUp(c, l, click, f);
}
void MoveStep(Ctx& c, OBJ_Object* l, int32_t f) { Polyline(c) ? poly_PolylineMove(c, l, f) : poly_PolygonMove(c, l, f); }
int32_t KeyStep(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) {
    return Polyline(c) ? poly_PolylineKey(c, l, ch, f) : poly_PolygonKey(c, l, ch, f);
}

[[maybe_unused]] const bool kInstalled = (InstallPolyTool(), true);

} // namespace

void MarkErased(EEL_OBJECT* e) {
    const int32_t cls = e ? EGF_GetObjectClass(e) : 0;
    EEL_AreaParms* a = cls == EEL_CLASS_POLYGON ? &e->u.polygon.area : cls == EEL_CLASS_ELLIPSE ? &e->u.ellipse.area : nullptr;
    if (!a) return;
    a->lineColour = a->fillColour = 0;
    a->areaFlags = (a->areaFlags & ~0xFu) | 2u;
}

EEL_OBJECT* StoreElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) {
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!d || !d->root || !map || !e) return nullptr;
    EEL_OBJECT* put = EEL_PutObject(d->root, e, map);
    if (!put) return nullptr;
    put->flags = (put->flags & ~(3u << 10)) | EEL_FLAGS_STA;  // new
    d->open1 = 1;
    EEL_AddUndoItem(LayerView(c.docwin, layer), EEL_UNDO_ADD, put, nullptr);
    if (c.gui && c.gui->hwnd) {
        MPL_Rect r{};
        if (EEL_GetObjectMerInDSP(put, &r, map) != -1) {
            win::Rect wr{r.x1 - 1, r.y1 - 1, r.x2 + 2, r.y2 + 2};
            win::InvalidateRect(c.gui->hwnd, &wr, false);
        }
    }
    API_NotifyVectorObjectPlaced(c.docwin, layer, put);
    return put;
}

void InstallPolyTool() {
    ToolSteps& s = State().steps[TOOL_POLY];
    s.down = ClickStep;
    s.up = RightUpStep;
    s.move = MoveStep;
    s.key = KeyStep;
}

} // namespace vx::edt
