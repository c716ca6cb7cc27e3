// The pieces every drawing gesture shares (start, end, mouse capture, storing a new element
// with its undo item and placed notice, the measurement window), and the line, arc and
// arrow tools built on them.
#include <cmath>
#include <cstring>

#include <algorithm>
#include <initializer_list>

#include "edt_draw.h"
#include "edt_entries.h"
#include "os/window.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::edt {

// Runs the line, arc and arrow gestures and stores their elements. A press starts the gesture and
// fills c.area->element or, for an arc, the points in c.area; CommonMove erases the inverted
// outline, lets the tool change its moving point and draws it again; the closing step erases it
// and hands the element to StoreElement. MarkPlaced then gives the stored element its state,
// repaint, undo item and notice. EndGesture does not free the mouse, so each ending also calls
// ReleaseMouse. InstallDrawingTools enters the steps in the shared table.
void CaptureMouse(Ctx& c) {
    if (!c.gui || !c.gui->hwnd) return;
    win::SetCapture(c.gui->hwnd);
    win::Rect r{};
    if (!win::GetClientRect(c.gui->hwnd, &r)) return;
    win::Point a{r.left, r.top}, b{r.right, r.bottom};
    win::ClientToScreen(c.gui->hwnd, &a);
    win::ClientToScreen(c.gui->hwnd, &b);
    // Within the parent's client area too, where the window reaches past its top or left.
    if (VXHANDLE parent = win::GetParent(c.gui->hwnd)) {
        win::Rect pr{};
        if (win::GetClientRect(parent, &pr)) {
            win::Point pa{pr.left, pr.top};
            win::ClientToScreen(parent, &pa);
            // With the window's left edge at screen x 80 and the parent's client area starting at
            // 100, the cursor is held from 100 on.
            a.x = std::max(a.x, pa.x);
            a.y = std::max(a.y, pa.y);
        }
    }
    const win::Rect screen{a.x, a.y, b.x, b.y};
    win::ClipCursor(&screen);
}

// Passing null to ClipCursor lifts the limit set by CaptureMouse; leaving it out would keep the
// cursor shut in after the gesture.
void ReleaseMouse(Ctx&) {
    win::ClipCursor(nullptr);
    win::ReleaseCapture();
}

void StartGesture(Ctx& c) {
    c.area->gesture = 1;
    edt_CaptureMouse(c);
    COM_EnableRefWnd(c.gui, 0);
}

void EndGesture(Ctx& c) {
    c.area->gesture = 0;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// Does nothing while the measurement window is closed; without a layer the page's first one
// supplies the map.
void UpdateMeasurement(Ctx& c, OBJ_Object* layer) {
    if (!COM_GetMeasurementWnd()) return;
    meas_UpdateReadout(c.docwin, c.view, LayerMap(c.docwin, layer ? layer : FirstLayer(c.page)));
    COM_UpdateMeasurementWnd();
}

// The point is written only on success. A marker counts while its first word is set and the
// measurement window is open.
bool SnapActive(const Ctx& c, MPL_Point* out) {
    if (!c.area || !c.area->snapMarker[0] || !COM_GetMeasurementWnd()) return false;
    *out = {c.area->snapMarker[3], c.area->snapMarker[4]};
    return true;
}

void SetLineDefaults(EEL_OBJECT* e, const CFG_ToolStroke& s) {
    EEL_LineParms& l = e->u.line.line;
    l.width = EEL_MEAS{uint32_t(s.thickness.unit), 0, s.thickness.value};
    l.colour = s.colour;
    l.lineStyle = uint32_t(s.lineStyle);
    l.lineFlags = s.style;
}

void edt_CaptureMouse(Ctx& c) { CaptureMouse(c); }
void edt_ReleaseMouse(Ctx& c) { ReleaseMouse(c); }

namespace {

void Invalidate(Ctx& c, EEL_OBJECT* e, const MPL_Map* map) {
    MPL_Rect r{};
    if (!c.gui || !c.gui->hwnd || EEL_GetObjectMerInDSP(e, &r, map) == -1) {
        // An element whose extent cannot be found has the whole client area repainted instead.
        if (c.gui && c.gui->hwnd) win::InvalidateRect(c.gui->hwnd, nullptr, false);
        return;
    }
    // Two pixels of margin, plus one on the right and bottom because those edges are exclusive: 10
    // to 20 becomes 8 to 23.
    const win::Rect wr{r.x1 - 2, r.y1 - 2, r.x2 + 3, r.y2 + 3};
    win::InvalidateRect(c.gui->hwnd, &wr, false);
}

// Last step for an element already in the layer; d must not be null, which both callers check
// first. The sketch cursor is off during the invalidation, and the undo item and the notice
// follow, so they meet an element with its final flags.
void MarkPlaced(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e, const MPL_Map* map, EEL_EDTDESC* d) {
    e->flags = (e->flags & ~(3u << 10)) | (1u << 10);
    HideSketchCursor(c, layer);
    // The element library draws whole layers only: the window and its off-screen copy get
    // the new element from the repaint that the changed mark brings.
    Invalidate(c, e, map);
    ShowSketchCursor(c, layer);
    d->open1 = 1;
    EEL_AddUndoItem(layer, EEL_UNDO_ADD, e, nullptr);
    API_NotifyVectorObjectPlaced(c.docwin, layer, e);
}

} // namespace

// The put function chooses the kind of element and works on the layer's root group. The element
// passed in stays the caller's: ArcDown destroys its own after this call, stored or not. Returns
// null when measuring, without a layer or when nothing could be added.
EEL_OBJECT* StoreElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* element,
                         EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*)) {
    if (c.area->measurementMode || !layer) return nullptr;
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!d || !d->root || !map) return nullptr;
    EEL_OBJECT* copy = put(d->root, element, map);
    if (!copy) return nullptr;
    MarkPlaced(c, layer, copy, map, d);
    return copy;
}

// Takes ownership of e: it is linked into the root group itself, or destroyed when the layer
// cannot take it, so the caller may not free it or, after a failure, use it.
void PlaceElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) {
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!d || !d->root || !map) {
        EEL_DestroyObject(e);
        return;
    }
    EEL_AppendObject(d->root, e);
    MarkPlaced(c, layer, e, map, d);
    EEL_MER mer{};
    // Widens the root group's extent by the new element, without working through the others.
    if (EEL_GetObjectMer(e, &mer, map) == 0) EEL_ExpandMer(&d->root->u.group.mer, &mer);
}

namespace {

const MPL_Map* MapOf(Ctx& c, OBJ_Object* layer) { return LayerMap(c.docwin, layer ? layer : FirstLayer(c.page)); }
EEL_POINT* ArcPoints(Ctx& c) { return reinterpret_cast<EEL_POINT*>(c.area->points); }
// Clicks placed so far: 0 before the arc, 1 while the second point follows the pointer, 2 while
// the third does.
int32_t& ArcCounter(Ctx& c) { return c.area->toolScratch[0]; }

// Draws by inverting, so calls go in pairs and the element must be the same for both; a change in
// between leaves the old outline on the window.
void Rubber(Ctx& c, OBJ_Object* layer) { SketchElement(c.gui, layer, &c.area->element, c.view, MapOf(c, layer)); }

MPL_Point Current(Ctx& c) { return {c.area->currentPoint[0], c.area->currentPoint[1]}; }
void SetCurrent(Ctx& c, const MPL_Point& p) { c.area->currentPoint[0] = p.x, c.area->currentPoint[1] = p.y; }

// The snap point when one is active, else the current point.
MPL_Point Target(Ctx& c) {
    MPL_Point p{};
    return SnapActive(c, &p) ? p : Current(c);
}

void SnapCurrent(Ctx& c, OBJ_Object* layer) {
    MPL_Point p = Current(c);
    SnapToGrid(&p, MapOf(c, layer), c.view);
    SetCurrent(c, p);
}

void TrackIfOpen(Ctx& c, OBJ_Object* layer) {
    if (COM_GetMeasurementWnd() && !c.area->sketchCursorShown) snap_TrackMarker(c.gui, layer, c.view, 0);
}

// The move that every tool here shares: grid, ortho to the anchor, the sketch cursor and the
// status bar around the tool's own update of the moving point.
template <typename Update>
void CommonMove(Ctx& c, OBJ_Object* layer, const MPL_Point* anchor, Update update) {
    const MPL_Map* map = MapOf(c, layer);
    if (!map) return;
    SnapCurrent(c, layer);
    // Arc moves pass no anchor once the second point is set, so ortho then leaves the pointer
    // free.
    if (c.area->gesture && anchor) {
        MPL_Point p = Current(c);
        OrthoSnap(&p, *anchor, c.view);
        SetCurrent(c, p);
    }
    const MPL_Point w = ToWindow(map, Current(c));
    MoveSketchCursor(c, layer, w.x, w.y);
    TrackIfOpen(c, layer);
    if (c.area->gesture) {
        Rubber(c, layer);
        update();
        Rubber(c, layer);
    }
    MPL_Point disp{};
    const MPL_Point cur = Current(c);
    MPL_PT_XWORKtoDISP(&cur, &disp, map);
    COM_StatusCursor(c.gui, disp.x, disp.y);
    UpdateMeasurement(c, layer);
}

const CFG_ToolSettings* Defaults(OBJ_Object* layer) { return ToolDefaults(layer); }

void ApplyDefaults(Ctx& c, OBJ_Object* layer) {
    const CFG_ToolSettings* t = Defaults(layer);
    // Without settings the element keeps the attributes it already has.
    if (!t) return;
    EEL_OBJECT& e = c.area->element;
    switch (e.type) {
    case 5: SetLineDefaults(&e, t->line); break;
    case 4:
        e.u.arc.line = EEL_LineParms{EEL_MEAS{uint32_t(t->arc.thickness.unit), 0, t->arc.thickness.value},
                                     t->arc.colour, uint32_t(t->arc.lineStyle), t->arc.style};
        e.u.arc.arcFlags = t->arcWord;
        break;
    case 7:
        e.u.arrow.width = EEL_MEAS{uint32_t(t->arrowThickness.unit), 0, t->arrowThickness.value};
        e.u.arrow.headSize = EEL_MEAS{uint32_t(t->arrowHeadLength.unit), 0, t->arrowHeadLength.value};
        e.u.arrow.colour = t->arrowColour;
        e.u.arrow.lineStyle = uint32_t(t->arrowLineStyle);
        e.u.arrow.arrowFlags = t->arrowStyle;
        break;
    default: break;
    }
}

// Escape while a gesture is in progress; other characters do nothing.
int32_t Escape(Ctx& c, OBJ_Object* layer, int32_t ch) {
    if (ch != 27 || !c.area->gesture) return 1;
    ReleaseMouse(c);
    // The element still holds what was last drawn, so this call removes the outline.
    Rubber(c, layer);
    c.area->gesture = 0;
    ArcCounter(c) = 0;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
    UpdateMeasurement(c, layer);
    return 1;
}

// ---- line ---------------------------------------------------------------------------------

void LineDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || c.area->gesture) return;
    StartGesture(c);
    ApplyDefaults(c, layer);
    SnapCurrent(c, layer);
    TrackIfOpen(c, layer);
    EEL_LINE& l = c.area->element.u.line;
    l.start = l.end = Target(c);
    Rubber(c, layer);
    UpdateMeasurement(c, layer);
}

void LineMove(Ctx& c, OBJ_Object* layer, int32_t) {
    const MPL_Point anchor = c.area->element.u.line.start;
    CommonMove(c, layer, &anchor, [&] { c.area->element.u.line.end = Target(c); });
}

void LineUp(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area->gesture) return;
    ReleaseMouse(c);
    Rubber(c, layer);
    // Stores the end point of the last move; the release position is not read. While measuring,
    // nothing is stored and the readout below is the result.
    StoreElement(c, layer, &c.area->element, EEL_PutLine);
    EndGesture(c);
    if (COM_GetMeasurementWnd()) {
        snap_TrackMarker(c.gui, layer, c.view, 1);
        UpdateMeasurement(c, layer);
        COM_DoMeasurementCalibrate(c.docwin);
    }
}

// ---- arc ----------------------------------------------------------------------------------

void ArcDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    // An arc takes three separate clicks instead of a drag, so it has no release step and the
    // gesture stays open between clicks.
    if (click != 1) return;
    EEL_POINT* p = ArcPoints(c);
    if (!p) return;
    const MPL_Map* map = MapOf(c, layer);
    if (!c.area->gesture) {
        StartGesture(c);
        ArcCounter(c) = 0;
        ApplyDefaults(c, layer);
        SnapCurrent(c, layer);
        TrackIfOpen(c, layer);
        p[0] = p[1] = p[2] = Target(c);
        ArcCounter(c) = 1;
        Rubber(c, layer);
        UpdateMeasurement(c, layer);
        return;
    }
    SnapCurrent(c, layer);
    if (ArcCounter(c) == 1) {
        MPL_Point cur = Current(c);
        OrthoSnap(&cur, p[0], c.view);
        SetCurrent(c, cur);
        Rubber(c, layer);
        p[1] = p[2] = Target(c);
        ArcCounter(c) = 2;
        Rubber(c, layer);
        UpdateMeasurement(c, layer);
        return;
    }
    Rubber(c, layer);
    p[2] = Current(c);
    ReleaseMouse(c);
    // Measuring, or a missing map or layer, skips the storing alone; the counter and the gesture
    // are still closed below.
    if (!c.area->measurementMode && layer && map) {
        const CFG_ToolSettings* t = Defaults(layer);
        EEL_OBJECT* arc = EEL_AllocObject(4);
        if (arc) {
            if (t) {
                arc->u.arc.line = EEL_LineParms{EEL_MEAS{uint32_t(t->arc.thickness.unit), 0, t->arc.thickness.value},
                                                t->arc.colour, uint32_t(t->arc.lineStyle), t->arc.style};
                arc->u.arc.arcFlags = t->arcWord;
            }
            arc->u.arc.penNumber = c.area->element.u.arc.penNumber;
            arc->u.arc.dashScale = c.area->element.u.arc.dashScale;
            // Collinear is tested first, so EGF_CalcArc runs on points that have a circle through
            // them. Clicks at (0, 0), (10, 0) and (5, 0) have none and give a line from (0, 0) to
            // (10, 0).
            if (!Collinear(p[0], p[1], p[2]) && EGF_CalcArc(arc, &p[0], &p[1], &p[2]) == 0) {
                StoreElement(c, layer, arc, EEL_PutArc);
            } else if (EEL_OBJECT* line = EEL_AllocObject(5)) {
                // Collinear clicks: the line between the arc's two ends, same pen.
                line->u.line.start = p[0];
                line->u.line.end = p[1];
                line->u.line.line = arc->u.arc.line;
                line->u.line.penNumber = arc->u.arc.penNumber;
                line->u.line.dashScale = arc->u.arc.dashScale;
                StoreElement(c, layer, line, EEL_PutLine);
                EEL_DestroyObject(line);
            }
            // StoreElement left the ownership here, so the arc is freed in both cases, after the
            // line has read its attributes.
            EEL_DestroyObject(arc);
        }
    }
    ArcCounter(c) = 0;
    EndGesture(c);
    UpdateMeasurement(c, layer);
}

void ArcMove(Ctx& c, OBJ_Object* layer, int32_t) {
    EEL_POINT* p = ArcPoints(c);
    if (!p) return;
    const bool first = ArcCounter(c) == 1;
    const MPL_Point anchor = p[0];
    CommonMove(c, layer, first ? &anchor : nullptr, [&] {
        const MPL_Point t = Target(c);
        // While the second point moves, the third goes with it, so that it has a defined place
        // when the second click comes.
        if (ArcCounter(c) == 1) p[1] = p[2] = t;
        else if (ArcCounter(c) == 2) p[2] = t;
    });
}

// ---- arrow --------------------------------------------------------------------------------

void ArrowDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || c.area->gesture) return;
    StartGesture(c);
    ApplyDefaults(c, layer);
    SnapCurrent(c, layer);
    EEL_ARROW& a = c.area->element.u.arrow;
    // Arrows take the current point and not the snap marker, unlike the ends of a line.
    a.tail = a.tip = Current(c);
    Rubber(c, layer);
    UpdateMeasurement(c, layer);
}

void ArrowMove(Ctx& c, OBJ_Object* layer, int32_t) {
    const MPL_Point anchor = c.area->element.u.arrow.tail;
    CommonMove(c, layer, &anchor, [&] { c.area->element.u.arrow.tip = Current(c); });
}

void ArrowUp(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area->gesture) return;
    ReleaseMouse(c);
    Rubber(c, layer);
    // Runs on the final tail and tip and before StoreElement, so that the element handed over is
    // complete.
    if (const MPL_Map* map = MapOf(c, layer)) EGF_CalcArrow(&c.area->element, map);
    StoreElement(c, layer, &c.area->element, EEL_PutArrow);
    c.area->gesture = 0;
    if (COM_GetMeasurementWnd()) {
        snap_TrackMarker(c.gui, layer, c.view, 1);
        UpdateMeasurement(c, layer);
    }
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

int32_t AnyKey(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) { return Escape(c, layer, ch); }

void Measure(Ctx& c, OBJ_Object* layer, const int32_t*) {
    meas_UpdateReadout(c.docwin, c.view, LayerMap(c.docwin, layer));
}

int32_t ElementSnap(EEL_OBJECT* e, const MPL_Map* map, const MPL_Point& cursor, int32_t kinds, MPL_Point* out,
                    double* distance) {
    // Starts at the largest distance, so an element that offers no point does not look like the
    // nearest one.
    int32_t d = 2147483647;
    const int32_t k = snap_ElementPoint(nullptr, e->type, e, &cursor, out, &d, kinds, map);
    *distance = d;
    return k;
}

// The steps under the names the tools are known by.
[[gnu::used]] void line_LeftDown(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { LineDown(c, l, click, f); }
[[gnu::used]] void line_LeftUp(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { LineUp(c, l, click, f); }
[[gnu::used]] void line_MouseMove(Ctx& c, OBJ_Object* l, int32_t f) { LineMove(c, l, f); }
[[gnu::used]] int32_t line_Key(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return AnyKey(c, l, ch, f); }
[[gnu::used]] void arc_LeftDown(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { ArcDown(c, l, click, f); }
[[gnu::used]] void arc_MouseMove(Ctx& c, OBJ_Object* l, int32_t f) { ArcMove(c, l, f); }
[[gnu::used]] int32_t arc_Key(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return AnyKey(c, l, ch, f); }
[[gnu::used]] void arrow_LeftDown(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { ArrowDown(c, l, click, f); }
[[gnu::used]] void arrow_LeftUp(Ctx& c, OBJ_Object* l, int32_t click, int32_t f) { ArrowUp(c, l, click, f); }
[[gnu::used]] void arrow_MouseMove(Ctx& c, OBJ_Object* l, int32_t f) { ArrowMove(c, l, f); }
[[gnu::used]] int32_t arrow_Key(Ctx& c, OBJ_Object* l, int32_t ch, int32_t f) { return AnyKey(c, l, ch, f); }

void DimSteps(ToolSteps* s);

} // namespace

void InstallDrawingTools() {
    ToolsState& s = State();
    // ToolSteps is filled in the order down, up, move, key and a fifth step that these tools leave
    // null; the arc has no up step.
    s.steps[TOOL_LINE] = ToolSteps{line_LeftDown, line_LeftUp, line_MouseMove, line_Key, nullptr};
    s.steps[TOOL_ARC] = ToolSteps{arc_LeftDown, nullptr, arc_MouseMove, arc_Key, nullptr};
    s.steps[TOOL_ARROW] = ToolSteps{arrow_LeftDown, arrow_LeftUp, arrow_MouseMove, arrow_Key, nullptr};
    DimSteps(&s.steps[TOOL_DIMENSION]);
    s.measure = Measure;
    s.elementSnap = ElementSnap;
}

namespace {
void DimSteps(ToolSteps* s) { DimensionSteps(s); }
// The tools are in place before the first message reaches the module.
struct Installer {
    // Runs during static initialization, where the order against other source files is open;
    // State() must therefore be usable without earlier setup.
    Installer() { InstallDrawingTools(); }
} g_installer;
} // namespace

} // namespace vx::edt
