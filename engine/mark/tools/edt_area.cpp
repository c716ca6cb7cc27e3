// The box, ellipse and circle tools: one press, drag and release; the current tool decides
// whether the area is stored, cut or copied.
#include <algorithm>
#include <cstdlib>

#include "edt_draw.h"
#include "edt_entries.h"
#include "edt_group.h"
#include "edt_poly.h"
#include "edt_tools.h"

#include "os/window.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

namespace win = os::window;

EEL_POINT* Buffer(Ctx& c) { return reinterpret_cast<EEL_POINT*>(c.area->points); }

MPL_Point Current(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, LayerMap(c.docwin, layer), c.view);
    return p;
}

void Start(Ctx& c) {
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    if (c.gui && c.gui->hwnd) win::SetCapture(c.gui->hwnd);
}

void End(Ctx& c) {
    c.area->gesture = 0;
    win::ReleaseCapture();
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// Cut or copy of an area: the element a cut adds gets its undo item here.
void CutCopy(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area, int32_t tool) {
    auto* added = static_cast<EEL_OBJECT*>(EDT_CutCopyArea(c.gui, layer, area, tool, c.view));
    if (added) {
        EEL_AddUndoItem(LayerView(c.docwin, layer), EEL_UNDO_ADD, added, nullptr);
        if (EEL_EDTDESC* d = EditData(layer)) d->open1 = 1;
    }
}

// ---- box ----

// A shape tool's outline width, colours, line style and fill as its tool settings give them.
void ApplyShapeDefaults(const CFG_ToolShape& s, EEL_AreaParms& a, uint32_t& hatchStyle) {
    a.width = EEL_MEAS{uint32_t(s.thickness.unit), 0, s.thickness.value};
    a.lineColour = s.lineColour;
    a.fillColour = s.fillColour;
    a.lineStyle = uint32_t(s.lineStyle);
    a.areaFlags = (a.areaFlags & ~0xFu) | (s.fill & 0xFu);
    hatchStyle = uint32_t(s.hatchStyle);
}

void ApplyBoxDefaults(EEL_OBJECT* e, OBJ_Object* layer) {
    if (const CFG_ToolSettings* t = ToolDefaults(layer)) ApplyShapeDefaults(t->box, e->u.polygon.area, e->u.polygon.hatchStyle);
}

// The outline follows the two corners, points 0 and 1 of the buffer, while the box is dragged:
// drawn by inverting, so drawing it again takes it off and leaves the page's pixels as they were.
void BoxRubber(Ctx& c, OBJ_Object* layer) {
    EEL_OBJECT& e = c.area->element;
    e.u.polygon.points = Buffer(c);
    SketchElement(c.gui, layer, &e, c.view, LayerMap(c.docwin, layer));
}

MPL_Point BoxPoint(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{};
    return SnapActive(c, &p) ? p : Current(c, layer);
}

[[gnu::used]] void fill_BoxPress(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->points || c.area->gesture) return;
    StartGesture(c);
    EEL_POINT* pts = Buffer(c);
    c.area->element.u.polygon.points = pts;
    c.area->element.u.polygon.pointCount = 4;
    // A box is a closed figure: drawn wide, its fourth side goes back to the first corner.
    c.area->element.u.polygon.curveFlags = (c.area->element.u.polygon.curveFlags & ~3u) | 1u;
    if (CurrentTool(c) == EDT_TOOL_BOX) ApplyBoxDefaults(&c.area->element, layer);
    pts[0] = pts[1] = BoxPoint(c, layer);
    BoxRubber(c, layer);
    UpdateMeasurement(c, layer);
}

[[gnu::used]] void fill_BoxMove(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area || !c.area->points) return;
    const MPL_Point p = BoxPoint(c, layer);
    // The sketch cursor follows the pointer, as with every drawing tool.
    if (const MPL_Map* map = LayerMap(c.docwin, layer)) {
        const MPL_Point w = ToWindow(map, Current(c, layer));
        MoveSketchCursor(c, layer, w.x, w.y);
    }
    if (c.area->gesture) {
        BoxRubber(c, layer);
        Buffer(c)[1] = p;
        BoxRubber(c, layer);
    }
    UpdateMeasurement(c, layer);
}

[[gnu::used]] void fill_BoxRelease(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->gesture || !c.area->points) return;
    ReleaseMouse(c);
    BoxRubber(c, layer);
    EEL_OBJECT& e = c.area->element;
    EEL_POINT* pts = Buffer(c);
    const EEL_POINT a = pts[0], b = pts[1];
    pts[1] = EEL_POINT{b.x, a.y};
    pts[2] = b;
    pts[3] = EEL_POINT{a.x, b.y};
    e.u.polygon.points = pts;
    e.u.polygon.pointCount = 4;
    EGF_CalcPolygonMer(&e, LayerMap(c.docwin, layer));
    const int32_t tool = CurrentTool(c);
    const bool linked = c.area->measurementMode != 0;
    if (tool == EDT_FILE_OCR_REGION) {
        const MPL_Map* map = LayerMap(c.docwin, layer);
        MPL_Rect xr{a.x, b.x, a.y, b.y}, wr{};
        MPL_XWORKtoWORK(&xr, &wr);
        MPL_Point wa{wr.x1, wr.y1}, wb{wr.x2, wr.y2}, pa{}, pb{};
        MPL_PT_WORKtoPAGE(&wa, &pa, map);
        MPL_PT_WORKtoPAGE(&wb, &pb, map);
        int32_t region[4] = {std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::max(pa.x, pb.x), std::max(pa.y, pb.y)};
        PrepareOcrRegion(c.docwin, c.page, region);
        End(c);
        EDT_DeselectTool(c.gui, layer);
        return;
    }
    if (tool == EDT_EDIT_CUT || tool == EDT_EDIT_COPY) {
        // Below one work unit either way the box is taken for a slip of the hand.
        const int64_t w = std::llabs(int64_t(b.x) - a.x), h = std::llabs(int64_t(b.y) - a.y);
        const bool onPage = tool == EDT_EDIT_COPY || rast_ClipAreaToPage(c, layer, &e) == 0;
        if (onPage && !linked && w >= kMinAreaXwork && h >= kMinAreaXwork) {
            // What is taken is the page's, without the sketch cursor over it.
            HideSketchCursor(c, layer);
            CutCopy(c, layer, &e, tool);
            ShowSketchCursor(c, layer);
        }
    } else if (tool == EDT_TOOL_ERASEAREA) {
        if (!linked && rast_ClipAreaToPage(c, layer, &e) == 0) {
            MarkErased(&e);
            StoreElement(c, layer, &e);
        }
    } else if (tool == EDT_TOOL_HOTSPOT) {
        if (!linked) hot_CreateHotspot(c, layer, e.type);
    } else if (!linked && a.x != b.x && a.y != b.y) {
        // A box of no width or height is a click, not a drawing.
        StoreElement(c, layer, &e, EEL_PutPolygon);
    }
    End(c);
    UpdateMeasurement(c, layer);
}

// ---- ellipse and circle ----

[[gnu::used]] void fill_EllipsePress(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area) return;
    Start(c);
    // The erase, highlight and hotspot areas of this shape keep settings of their own.
    const int32_t tool = CurrentTool(c);
    if (const CFG_ToolSettings* t = ToolDefaults(layer); t && (tool == EDT_TOOL_ELIPS || tool == EDT_TOOL_CIRC))
        ApplyShapeDefaults(tool == EDT_TOOL_CIRC ? t->circle : t->ellipse, c.area->element.u.ellipse.area,
                           c.area->element.u.ellipse.hatchStyle);
    const MPL_Point p = Current(c, layer);
    c.area->element.u.ellipse.centre = p;
    c.area->element.u.ellipse.corner = p;
}

[[gnu::used]] void fill_EllipseMove(Ctx& c, OBJ_Object* layer, int32_t circle) {
    if (!c.area || !c.area->gesture) return;
    EEL_ELLIPSE& el = c.area->element.u.ellipse;
    const MPL_Point p = Current(c, layer);
    if (p.x == el.corner.x && p.y == el.corner.y) return;
    if (!circle) {
        el.corner = p;
        return;
    }
    const int64_t r = std::max(std::llabs(int64_t(p.x) - el.centre.x), std::llabs(int64_t(p.y) - el.centre.y));
    el.corner = EEL_POINT{int32_t(std::min<int64_t>(el.centre.x + r, INT32_MAX)),
                          int32_t(std::min<int64_t>(el.centre.y + r, INT32_MAX))};
}

[[gnu::used]] void fill_EllipseRelease(Ctx& c, OBJ_Object* layer, int32_t click, int32_t circle) {
    if (click != 1 || !c.area || !c.area->gesture) return;
    EEL_OBJECT& e = c.area->element;
    EEL_ELLIPSE& el = e.u.ellipse;
    int64_t dx = std::llabs(int64_t(el.corner.x) - el.centre.x), dy = std::llabs(int64_t(el.corner.y) - el.centre.y);
    if (circle) dx = dy = std::max(dx, dy);
    el.corner = EEL_POINT{int32_t(std::min<int64_t>(el.centre.x + dx, INT32_MAX)),
                          int32_t(std::min<int64_t>(el.centre.y + dy, INT32_MAX))};
    const int32_t tool = CurrentTool(c);
    const bool linked = c.area->measurementMode != 0;
    if (tool == EDT_EDIT_CUT || tool == EDT_EDIT_COPY) {
        if (!linked) CutCopy(c, layer, &e, tool);
    } else if (tool == EDT_TOOL_HOTSPOT) {
        if (!linked) hot_CreateHotspot(c, layer, e.type);
    } else if (!linked) {
        if (tool == EDT_TOOL_ERASEAREA) MarkErased(&e);
        StoreElement(c, layer, &e);
    }
    End(c);
}

int32_t AnyKey(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    if (ch != 27 || !c.area || !c.area->gesture) return 1;
    if (c.area->points && (c.area->element.type == 3 || c.area->element.type == 65 || c.area->element.type == 73 ||
                           c.area->element.type == 81 || c.area->element.type == 97 || c.area->element.type == 128))
        BoxRubber(c, layer);
    End(c);
    if (c.gui && c.gui->hwnd) win::InvalidateRect(c.gui->hwnd, nullptr, false);
    return 0;
}

[[gnu::used]] int32_t fill_BoxKey(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return AnyKey(c, l, ch, f); }
[[gnu::used]] int32_t fill_EllipseKey(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return AnyKey(c, l, ch, f); }

[[maybe_unused]] const bool kInstalled = (InstallAreaTools(), true);

} // namespace

void InstallAreaTools() {
    ToolSteps& box = State().steps[TOOL_BOX];
    box.down = fill_BoxPress;
    box.up = fill_BoxRelease;
    box.move = fill_BoxMove;
    box.key = fill_BoxKey;
    ToolSteps& round = State().steps[TOOL_ROUND];
    round.down = fill_EllipsePress;
    round.up = fill_EllipseRelease;
    round.move = fill_EllipseMove;
    round.key = fill_EllipseKey;
}

} // namespace vx::edt
