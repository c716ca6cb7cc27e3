// The group tools (select by click and band, move and scale by the selection and its
// handles, rotate about a centre that can be dragged), the group commands on the selection,
// the selection status, and the edit utilities the tools share: capture, invalidation and
// the idle preview of a floating element.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "edt_draw.h"
#include "edt_entries.h"
#include "edt_group.h"
#include "edt_symbol.h"
#include "edt_undo.h"
#include "os/gdi.h"
#include "vx/api_notify.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_bmap.h"
#include "vx/stubs.h"

namespace gdi = os::gdi;
namespace win = os::window;

namespace vx::edt {
namespace {

// Changes the selected elements of a layer by mouse and by command. GroupMessage toggles a tool,
// passes a command to Command_ or hands a mouse message to the procedure of the current group
// tool. A drag keeps its state in c.area and g_drag from press to release; its outline is
// inverted, so it is drawn once more, with that state unchanged, before anything moves. The
// selection highlights likewise go off before a change and on after it. The idle functions keep a
// floating element from IdleBegin until IdleEnd destroys it, and the exported handlers highlight
// and activate hotspots.
constexpr uint32_t kRed = 0x0000FF;
constexpr int32_t kBusyCursor = 194;

// Only one drag runs at a time (it captures the mouse), so these live for the process.
struct GroupDrag {
    // Set by move messages, one for each tool. A press hit-tests here and not at its own
    // coordinates, so it relies on a move having come before it.
    MPL_Point lastSelect{}, lastMove{}, lastRotate{};  // window pixels
    EEL_OBJECT* hit = nullptr;                          // the element the last select click toggled
    int32_t grab[4] = {};                               // cursor minus x1, y1, x2, y2
} g_drag;

const MPL_Map* MapOf(Ctx& c, OBJ_Object* layer) { return LayerMap(c.docwin, layer ? layer : FirstLayer(c.page)); }
OBJ_Object* ViewOf(Ctx& c, OBJ_Object* layer) {
    OBJ_Object* v = LayerView(c.docwin, layer);
    // Falls back to the layer itself when the window has no view of it.
    return v ? v : layer;
}
bool Measuring(const Ctx& c) { return c.area && c.area->measurementMode != 0; }
void MarkChanged(Ctx& c, OBJ_Object* layer) {
    // Measuring leaves the elements alone, so the layer must not be marked as changed.
    if (Measuring(c)) return;
    if (EEL_EDTDESC* d = EditData(layer)) d->open1 = 1;
}

bool SelectionMer(OBJ_Object* layer, EEL_MER* mer) {
    // A selection can exist and still have no extent; this then returns false, so callers need no
    // test of their own for the empty mark.
    return layer && EEL_GetSelectedObjectsMer(layer, mer) && mer->x1 != EEL_MER_EMPTY;
}

// The inverting frame of one outline: drawing it twice gives the window back.
class Outline {
public:
    Outline(COM_GUI* gui, uint32_t style) : dc_(gui) {
        if (!dc_.dc()) return;
        pen_ = gdi::CreatePen(style, 1, kRed);
        oldPen_ = gdi::SelectObject(dc_.dc(), pen_ ? pen_ : gdi::GetStockObject(gdi::BLACK_PEN));
        oldBrush_ = gdi::SelectObject(dc_.dc(), gdi::GetStockObject(gdi::NULL_BRUSH));
        oldRop_ = gdi::SetROP2(dc_.dc(), gdi::R2_NOTXORPEN);
    }
    ~Outline() {
        if (!dc_.dc()) return;
        // The old objects go back before the pen is deleted, since GDI does not delete a pen still
        // selected into a device context. dc_ is destroyed after this body, so it is still usable
        // here.
        gdi::SetROP2(dc_.dc(), oldRop_ ? oldRop_ : gdi::R2_COPYPEN);
        gdi::SelectObject(dc_.dc(), oldBrush_);
        gdi::SelectObject(dc_.dc(), oldPen_);
        if (pen_) gdi::DeleteObject(pen_);
    }
    void Closed(const win::Point* p, int n) {
        if (!dc_.dc() || n < 2) return;
        win::Point pts[5];
        // n may be 4 at most: pts has one further slot for the repeated first point that closes
        // the line.
        for (int i = 0; i < n && i < 4; ++i) pts[i] = p[i];
        pts[n] = p[0];
        gdi::Polyline(dc_.dc(), reinterpret_cast<const gdi::Point*>(pts), n + 1);
    }
    void Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        const win::Point p[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        Closed(p, 4);
    }

private:
    WindowDc dc_;
    VXHANDLE pen_ = 0, oldPen_ = 0, oldBrush_ = 0;
    int oldRop_ = 0;
};

int32_t Clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); }

MPL_Point WinOf(const MPL_Map* map, int32_t x, int32_t y) { return ToWindow(map, MPL_Point{x, y}); }

// S(v): a point snapped to the grid on one axis.
int32_t SnapAxis(Ctx& c, const MPL_Map* map, int64_t v, bool yAxis) {
    const int32_t s = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    // SnapToGrid takes a whole point, so the axis not asked for is filled with the current point
    // and dropped from the result.
    MPL_Point p = yAxis ? MPL_Point{c.area->currentPoint[0], s} : MPL_Point{s, c.area->currentPoint[1]};
    SnapToGrid(&p, map, c.view);
    return yAxis ? p.y : p.x;
}
int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// ---- outlines ----

[[gnu::used]] void edt_DrawSelectBand(Ctx& c) {
    // The first pair is where the band began and the second where it is now, in window pixels; the
    // drag may go in any direction, hence min and max.
    const int32_t* b = c.area->points;
    if (!b) return;
    Outline o(c.gui, gdi::PS_DASHDOT);
    o.Rect(std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3]));
}

MPL_Rect StartRect(const Ctx& c) {
    // groupStart holds x1, x2, y1, y2, which is also the member order of MPL_Rect. While rotating
    // it holds the start angle first, so this must not be used then.
    const int32_t* s = c.area->groupStart;
    return MPL_Rect{s[0], s[1], s[2], s[3]};
}

[[gnu::used]] void edt_DrawMovePreview(Ctx& c, OBJ_Object* layer) {
    const MPL_Map* map = MapOf(c, layer);
    if (!map) return;
    const int32_t* d = c.area->dragPoints;
    // The shift is taken in 64 bits and the sums are limited by Sat, so a box near the end of the
    // range stops there instead of wrapping round.
    const int64_t dx = int64_t(d[2]) - d[0], dy = int64_t(d[3]) - d[1];
    const MPL_Rect r = StartRect(c);
    const MPL_Point a = WinOf(map, Sat(r.x1 + dx), Sat(r.y1 + dy)), b = WinOf(map, Sat(r.x2 + dx), Sat(r.y2 + dy));
    Outline o(c.gui, gdi::PS_DOT);
    o.Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

[[gnu::used]] void edt_DrawScalePreview(Ctx& c, OBJ_Object* layer) {
    const MPL_Map* map = MapOf(c, layer);
    if (!map) return;
    const int32_t* d = c.area->dragPoints;
    const MPL_Rect r = StartRect(c);
    const MPL_Point a = WinOf(map, r.x1, r.y1), b = WinOf(map, r.x2, r.y2);
    const MPL_Point s = WinOf(map, d[0], d[1]), e = WinOf(map, d[2], d[3]);
    int32_t x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x), y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
    const int32_t ddx = e.x - s.x, ddy = e.y - s.y;
    // The handle bits name window sides: 1 left, 2 right, 4 top, 8 bottom, and a corner is the sum
    // of two. A box from 100 to 200 dragged by handle 2 through 30 pixels is shown from 100 to
    // 230.
    const int32_t h = c.area->toolScratch[3];
    if (h & 1) x1 = Clamp16(int64_t(x1) + ddx);
    if (h & 2) x2 = Clamp16(int64_t(x2) + ddx);
    if (h & 4) y1 = Clamp16(int64_t(y1) + ddy);
    if (h & 8) y2 = Clamp16(int64_t(y2) + ddy);
    Outline o(c.gui, gdi::PS_DOT);
    o.Rect(x1, y1, x2, y2);
}

int32_t RotationAngle(Ctx& c, OBJ_Object* layer) {
    const MPL_Map* map = MapOf(c, layer);
    const EEL_POINT centre{c.area->dragPoints[0], c.area->dragPoints[1]};
    // dragPoints mixes units during a rotation: the centre is in work units, the cursor in window
    // pixels.
    const EEL_POINT p = ToXwork(map, c.area->dragPoints[2], c.area->dragPoints[3]);
    // Start angle minus present angle, in tenths of a degree: a start of 300 and a cursor now at
    // 250 give 50, which ortho turns into 0.
    int32_t a = Sat(int64_t(c.area->groupStart[0]) - EEL_GetAngleFromPoints(&centre, &p));
    if (c.view && c.view->more[EDT_DSP_SNAP_ORTHO]) a = SnapRightAngle(a);
    return a;
}

[[gnu::used]] void edt_DrawRotatePreview(Ctx& c, OBJ_Object* layer) {
    const MPL_Map* map = MapOf(c, layer);
    if (!map) return;
    const int32_t a = RotationAngle(c, layer);
    const EEL_POINT centre{c.area->dragPoints[0], c.area->dragPoints[1]};
    const int32_t* s = c.area->groupStart + 1;  // x1, x2, y1, y2 after the start angle
    // The corners run round the box, not row by row; otherwise the closed line would cross itself.
    EEL_POINT q[4] = {{s[0], s[2]}, {s[0], s[3]}, {s[1], s[3]}, {s[1], s[2]}};
    win::Point w[4];
    for (int i = 0; i < 4; ++i) {
        EEL_RotatePointByAngle(a, &centre, &q[i]);
        const MPL_Point p = ToWindow(map, q[i]);
        w[i] = {p.x, p.y};
    }
    Outline o(c.gui, gdi::PS_DOT);
    o.Closed(w, 4);
}

void DrawCentreMark(Ctx& c, OBJ_Object* layer) {
    const MPL_Map* map = MapOf(c, layer);
    if (!map) return;
    MPL_Point centre{c.area->dragPoints[0], c.area->dragPoints[1]}, dc{};
    MPL_PT_XWORKtoDISP(&centre, &dc, map);
    EGF_DrawCenterControl(c.gui, &dc);
}

// ---- select ----

void StoreLast(Ctx& c, const MPL_Map* map, const int32_t* m, MPL_Point* last) {
    *last = {m[3], m[4]};
    // Stores the position unsnapped; a step that wants the grid snaps it afterwards.
    const MPL_Point p = ToXwork(map, m[3], m[4]);
    c.area->currentPoint[0] = p.x;
    c.area->currentPoint[1] = p.y;
}

void StatusCursor(Ctx& c, const MPL_Point& last) { COM_StatusCursor(c.gui, last.x, last.y); }

void Notify(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) { API_NotifySelectObject(c.docwin, layer, e); }

// A press toggles the element under the cursor at once and also starts a band. If the band grows
// beyond a few pixels, the release undoes that toggle and lets the frame decide. m holds the
// message id in m[0], the key bits in m[2] and the window position in m[3] and m[4]; 0 means
// handled.
[[gnu::used]] int32_t edt_GroupSelectProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map) {
    EDT_BuildArea* a = c.area;
    OBJ_Object* view = ViewOf(c, layer);
    switch (m[0]) {
    case EDT_LEFT_DOWN: {
        // A pointer left from an earlier press would be toggled again at release, and may refer to
        // an element long gone.
        g_drag.hit = nullptr;
        EEL_OBJECT* e = nullptr;
        MPL_Point disp{}, w = g_drag.lastSelect;
        MPL_PT_WINtoDISP(&w, &disp);
        if (m[2] & 16) {
            if (HitSelected(c, layer, disp, &e) && e) {
                iEDT_highlightSelectedObjectsFrame(c.gui, layer);
                EEL_DeselectObject(view, e);
            }
        } else if (HitUnselected(c, layer, disp, &e) && e) {
            iEDT_highlightSelectedObjectsFrame(c.gui, layer);
            EEL_SelectObject(view, e);
            Notify(c, layer, e);
        }
        if (e) {
            g_drag.hit = e;
            iEDT_highlightObject(c.gui, layer, e);
            iEDT_highlightSelectedObjectsFrame(c.gui, layer);
            COM_UI_Refresh(c.docwin);
            edt_ShowSelectionStatus(layer);
        }
        CaptureMouse(c);
        COM_EnableRefWnd(c.gui, 0);
        a->groupDrag[0] = 1;
        // Without a point buffer no band is drawn, and the release works with its own position as
        // an empty frame.
        if (a->points) {
            a->points[0] = a->points[2] = m[3];
            a->points[1] = a->points[3] = m[4];
            edt_DrawSelectBand(c);
        }
        return 0;
    }
    case EDT_MOVE:
    case EDT_LEFT_MOVE:
        StoreLast(c, map, m, &g_drag.lastSelect);
        if (m[0] == EDT_LEFT_MOVE && a->groupDrag[0] && a->points) {
            edt_DrawSelectBand(c);
            a->points[2] = m[3];
            a->points[3] = m[4];
            edt_DrawSelectBand(c);
        }
        StatusCursor(c, g_drag.lastSelect);
        return 0;
    case EDT_LEFT_UP: {
        if (!a->groupDrag[0]) return 1;
        const int32_t previous = SetCursor(c, layer, kBusyCursor);
        int32_t b[4] = {m[3], m[4], m[3], m[4]};
        if (a->points) {
            edt_DrawSelectBand(c);
            // The frame is the band as last drawn, so what is selected matches what was seen; the
            // release position is not added.
            memcpy(b, a->points, sizeof b);
        }
        MPL_Point p0 = ToXwork(map, b[0], b[1]), p1 = ToXwork(map, b[2], b[3]);
        const EEL_MER frame{std::min(p0.x, p1.x), std::max(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.y, p1.y)};
        // Highlights depend on the selection, so they go off before it changes and come back when
        // both the toggle and the frame are done.
        DrawGroupHighlights(c, layer);
        // More than 5 pixels on either axis makes it a drag. From (100, 100) to (104, 103) the
        // click stands; to (106, 100) the element the press selected is deselected again before
        // the frame is applied.
        if (g_drag.hit && (std::abs(b[2] - b[0]) > 5 || std::abs(b[3] - b[1]) > 5)) {
            if (EEL_FLAG_SEL(g_drag.hit->flags)) EEL_DeselectObject(view, g_drag.hit);
            else {
                EEL_SelectObject(view, g_drag.hit);
                Notify(c, layer, g_drag.hit);
            }
        }
        // With bit 16 in the key bits, the frame takes elements out of the selection rather than
        // adding them.
        if (m[2] & 16) EEL_DeselectByFrame(view, &frame);
        else EEL_SelectByFrame(view, &frame);
        DrawGroupHighlights(c, layer);
        COM_UI_Refresh(c.docwin);
        edt_ShowSelectionStatus(layer);
        a->groupDrag[0] = 0;
        ReleaseMouse(c);
        COM_EnableRefWnd(c.gui, 1);
        SetCursor(c, layer, previous);
        return 0;
    }
    default: return 1;
    }
}

// ---- move and scale ----

// Handle bits to the sides that follow the cursor while dragging, by the map's rotation code.
constexpr uint8_t kDragSides[8][4] = {{1, 2, 8, 4}, {8, 4, 2, 1}, {2, 1, 4, 8}, {4, 8, 1, 2},
                                      {2, 1, 8, 4}, {4, 8, 2, 1}, {1, 2, 4, 8}, {8, 4, 1, 2}};
// ScaleFactors reads the resulting bits as 1 for x1, 2 for x2, 4 for y1 and 8 for y2, in work
// units. The row is the map's rotation code, the column the handle's bit number.
constexpr uint8_t kScaleSides[8][4] = {{1, 2, 4, 8}, {4, 8, 2, 1}, {2, 1, 8, 4}, {8, 4, 1, 2},
                                       {2, 1, 4, 8}, {4, 8, 1, 2}, {1, 2, 8, 4}, {8, 4, 2, 1}};

int32_t Sides(const uint8_t (&table)[8][4], int32_t rotation, int32_t handle) {
    // Handle 5, bits 0 and 2, gives 1 | 4 = 5 from the first row of kScaleSides and 4 | 2 = 6 from
    // the second. The centre handle, 16, has no column and gives 0; the mask keeps the row within
    // the table.
    const auto& row = table[rotation & 7];
    int32_t out = 0;
    for (int i = 0; i < 4; ++i)
        if (handle & (1 << i)) out |= row[i];
    return out;
}

bool InsideSelection(Ctx&, OBJ_Object* layer, const MPL_Map* map, const MPL_Point& last) {
    EEL_MER mer{};
    if (!SelectionMer(layer, &mer)) return false;
    // The test is made in window pixels with the edges included, so even a selection of no width
    // can be hit.
    const MPL_Point a = WinOf(map, mer.x1, mer.y1), b = WinOf(map, mer.x2, mer.y2);
    return std::min(a.x, b.x) <= last.x && last.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= last.y &&
           last.y <= std::max(a.y, b.y);
}

// Returns 0 for no handle, 1, 2, 4 or 8 for a side, a sum of two for a corner and 16 for the
// rotation centre.
int32_t HandleAt(Ctx& c, OBJ_Object* layer, const MPL_Point& last) {
    MPL_Point w = last, disp{};
    MPL_PT_WINtoDISP(&w, &disp);
    return HitGroupHandle(c, layer, disp);
}

void BeginDrag(Ctx& c, const EEL_MER& mer) {
    CaptureMouse(c);
    COM_EnableRefWnd(c.gui, 0);
    int32_t* s = c.area->groupStart;
    // Order x1, x2, y1, y2, as StartRect reads it. Both drag points begin at the same place, so
    // the first preview shows no shift.
    s[0] = mer.x1, s[1] = mer.x2, s[2] = mer.y1, s[3] = mer.y2;
    int32_t* d = c.area->dragPoints;
    d[0] = d[2] = c.area->currentPoint[0];
    d[1] = d[3] = c.area->currentPoint[1];
}

int32_t MoveCursor(int32_t handle) {
    // Opposite handles share a cursor: 5 and 10 are two corners of one diagonal, 6 and 9 those of
    // the other.
    switch (handle) {
    case 1: case 2: return 196;
    case 4: case 8: return 197;
    case 5: case 10: return 198;
    case 6: case 9: return 199;
    default: return 195;
    }
}

// Callers set highlightsSuppressed before the change. The window is painted here while the
// highlights are still held back, and then they are drawn; put on while a repaint is pending, they
// would be painted over.
void FinishChange(Ctx& c, OBJ_Object* layer) {
    VIW_SetProperty(c.docwin, 108, 1);
    edt_UpdateWindow(c);
    c.area->highlightsSuppressed = 0;
    DrawGroupHighlights(c, layer);
    MarkChanged(c, layer);
}

[[gnu::used]] int32_t edt_GroupMoveProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map) {
    EDT_BuildArea* a = c.area;
    const int32_t cx = a->currentPoint[0], cy = a->currentPoint[1];
    switch (m[0]) {
    case EDT_LEFT_DOWN: {
        EEL_MER mer{};
        if (!EEL_ObjectsSelected(layer) || !SelectionMer(layer, &mer)) return 1;
        const MPL_Point last = g_drag.lastMove;
        // Tested before the handles, so a spot that is both inside the box and on a handle starts
        // a move.
        if (InsideSelection(c, layer, map, last)) {
            // Off for the length of the drag; both paths through the release put them back.
            DrawGroupHighlights(c, layer);
            BeginDrag(c, mer);
            g_drag.grab[0] = Sat(int64_t(cx) - mer.x1);
            g_drag.grab[1] = Sat(int64_t(cy) - mer.y1);
            edt_DrawMovePreview(c, layer);
            a->groupDrag[1] = 1;
            return 0;
        }
        const int32_t h = HandleAt(c, layer, last);
        a->toolScratch[3] = h;
        if (!h) return 1;
        DrawGroupHighlights(c, layer);
        BeginDrag(c, mer);
        g_drag.grab[0] = Sat(int64_t(cx) - mer.x1);
        g_drag.grab[1] = Sat(int64_t(cy) - mer.y1);
        // Scaling may drag either edge of an axis, so the distance to the far corner is kept as
        // well.
        g_drag.grab[2] = Sat(int64_t(cx) - mer.x2);
        g_drag.grab[3] = Sat(int64_t(cy) - mer.y2);
        edt_DrawScalePreview(c, layer);
        a->groupDrag[2] = 1;
        return 0;
    }
    case EDT_MOVE: {
        StoreLast(c, map, m, &g_drag.lastMove);
        MPL_Point p{a->currentPoint[0], a->currentPoint[1]};
        SnapToGrid(&p, map, c.view);
        a->currentPoint[0] = p.x, a->currentPoint[1] = p.y;
        int32_t cursor = 195;
        if (EEL_ObjectsSelected(layer))
            cursor = InsideSelection(c, layer, map, g_drag.lastMove) ? 103 : MoveCursor(HandleAt(c, layer, g_drag.lastMove));
        SetCursor(c, layer, cursor);
        StatusCursor(c, g_drag.lastMove);
        return 0;
    }
    case EDT_LEFT_MOVE: {
        StoreLast(c, map, m, &g_drag.lastMove);
        const int64_t x = a->currentPoint[0], y = a->currentPoint[1];
        const int32_t* g = g_drag.grab;
        int32_t* d = a->dragPoints;
        if (a->groupDrag[1]) {
            edt_DrawMovePreview(c, layer);
            // What is snapped is the edge x1, not the cursor, and it is snapped one work unit
            // (4096) further on. With a grab of 1000, x at 21000 and a grid of 8192, 24096 goes to
            // 24576, so d[2] is 21480 and the edge lands on 20480, one unit before the grid line.
            d[2] = Sat(g[0] + int64_t(SnapAxis(c, map, x - g[0] + 4096, false)) - 4096);
            d[3] = Sat(g[1] + int64_t(SnapAxis(c, map, y - g[1] + 4096, true)) - 4096);
            edt_DrawMovePreview(c, layer);
        } else if (a->groupDrag[2]) {
            edt_DrawScalePreview(c, layer);
            const int32_t sides = Sides(kDragSides, map->rotation, a->toolScratch[3]);
            // An axis the handle does not drag keeps its start value, so its shift stays 0.
            if (sides & 1) d[2] = Sat(g[0] + int64_t(SnapAxis(c, map, x - g[0] + 4096, false)) - 4096);
            // For the far edge the unit is taken off before snapping and added after, so x2 lands
            // one unit past the grid line, mirroring x1.
            if (sides & 2) d[2] = Sat(g[2] + int64_t(SnapAxis(c, map, x - g[2] - 4096, false)) + 4096);
            if (sides & 4) d[3] = Sat(g[1] + int64_t(SnapAxis(c, map, y - g[1] + 4096, true)) - 4096);
            if (sides & 8) d[3] = Sat(g[3] + int64_t(SnapAxis(c, map, y - g[3] - 4096, true)) + 4096);
            edt_DrawScalePreview(c, layer);
        }
        StatusCursor(c, g_drag.lastMove);
        return 0;
    }
    case EDT_LEFT_UP: {
        const bool move = a->groupDrag[1] != 0, scale = a->groupDrag[2] != 0;
        if (!move && !scale) return 1;
        SetCursor(c, layer, kBusyCursor);
        // Taken off while dragPoints, groupStart and the handle still hold what was last drawn.
        if (move) edt_DrawMovePreview(c, layer);
        else edt_DrawScalePreview(c, layer);
        a->groupDrag[1] = a->groupDrag[2] = 0;
        const int32_t* d = a->dragPoints;
        const int32_t dx = Sat(int64_t(d[2]) - d[0]), dy = Sat(int64_t(d[3]) - d[1]);
        if (!Measuring(c)) {
            // Set before anything is changed; FinishChange lifts it after the repaint.
            a->highlightsSuppressed = 1;
            FlushUndoRedo(layer);
            if (move) edt_MoveSelection(c, layer, dx, dy);
            else edt_ScaleSelection(c, layer, dx, dy, a->toolScratch[3]);
            ReleaseMouse(c);
            FinishChange(c, layer);
        } else {
            ReleaseMouse(c);
            DrawGroupHighlights(c, layer);
        }
        COM_EnableRefWnd(c.gui, 1);
        COM_UI_Refresh(c.docwin);
        return 0;
    }
    default: return 1;
    }
}

// ---- rotate ----

[[gnu::used]] int32_t edt_GroupRotateProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map) {
    EDT_BuildArea* a = c.area;
    switch (m[0]) {
    case EDT_LEFT_DOWN: {
        EEL_MER mer{};
        if (!EEL_ObjectsSelected(layer) || !SelectionMer(layer, &mer)) return 1;
        const MPL_Point last = g_drag.lastRotate;
        const int32_t h = HandleAt(c, layer, last);
        a->toolScratch[3] = h;
        if (h == 16) {
            COM_EnableRefWnd(c.gui, 0);
            CaptureMouse(c);
            a->groupDrag[3] = 1;
            DrawCentreMark(c, layer);
        } else if (h == 5 || h == 6 || h == 9 || h == 10) {
            a->groupDrag[3] = 1;
            DrawGroupHighlights(c, layer);
            CaptureMouse(c);
            COM_EnableRefWnd(c.gui, 0);
            // groupStart[0] is kept for the start angle, so the box moves up by one place.
            int32_t* s = a->groupStart + 1;
            s[0] = mer.x1, s[1] = mer.x2, s[2] = mer.y1, s[3] = mer.y2;
            a->dragPoints[2] = last.x;
            a->dragPoints[3] = last.y;
            const EEL_POINT centre{a->dragPoints[0], a->dragPoints[1]};
            const EEL_POINT p = ToXwork(map, last.x, last.y);
            // The centre must already be in dragPoints, from PlaceRotationCentre or an earlier
            // drag of the mark. Taking the angle before the first preview makes that preview start
            // at zero.
            a->groupStart[0] = EEL_GetAngleFromPoints(&centre, &p);
            edt_DrawRotatePreview(c, layer);
        }
        return 1;
    }
    case EDT_MOVE: {
        StoreLast(c, map, m, &g_drag.lastRotate);
        int32_t cursor = 195;
        if (EEL_ObjectsSelected(layer)) {
            const int32_t h = HandleAt(c, layer, g_drag.lastRotate);
            cursor = h == 16 ? 120 : (h == 5 || h == 6 || h == 9 || h == 10) ? 111 : 195;
        }
        SetCursor(c, layer, cursor);
        StatusCursor(c, g_drag.lastRotate);
        return 0;
    }
    case EDT_LEFT_MOVE:
        StoreLast(c, map, m, &g_drag.lastRotate);
        if (a->groupDrag[3]) {
            if (a->toolScratch[3] == 16) {
                // The centre is taken in work units and unsnapped. The mark is drawn again at
                // release, not at each step.
                a->dragPoints[0] = a->currentPoint[0];
                a->dragPoints[1] = a->currentPoint[1];
            } else {
                edt_DrawRotatePreview(c, layer);
                a->dragPoints[2] = g_drag.lastRotate.x;
                a->dragPoints[3] = g_drag.lastRotate.y;
                edt_DrawRotatePreview(c, layer);
            }
        }
        StatusCursor(c, g_drag.lastRotate);
        return 0;
    case EDT_LEFT_UP: {
        if (!a->groupDrag[3]) return 1;
        ReleaseMouse(c);
        a->groupDrag[3] = 0;
        if (a->toolScratch[3] == 16) {
            DrawCentreMark(c, layer);
            COM_EnableRefWnd(c.gui, 1);
            return 0;
        }
        edt_DrawRotatePreview(c, layer);
        if (!Measuring(c)) {
            // Read after the preview is off but from the same dragPoints, so the elements turn by
            // the angle last shown.
            const int32_t angle = RotationAngle(c, layer);
            a->highlightsSuppressed = 1;
            SetCursor(c, layer, kBusyCursor);
            FlushUndoRedo(layer);
            edt_RotateSelection(c, layer, EEL_POINT{a->dragPoints[0], a->dragPoints[1]}, angle);
            FinishChange(c, layer);
        } else {
            DrawGroupHighlights(c, layer);
        }
        COM_EnableRefWnd(c.gui, 1);
        COM_UI_Refresh(c.docwin);
        return 0;
    }
    default: return 1;
    }
}

// ---- group commands ----

// The frame of the command's pattern: status, busy cursor, highlights off and on again
// around the change, the selection status, the previous cursor.
class Command {
public:
    // The destructor does the second half, so an early return in a command, as when nothing is
    // selected, still restores highlights, status and cursor. Pass highlights as false when the
    // command handles them itself.
    Command(Ctx& c, OBJ_Object* layer, int32_t message, bool highlights = true)
        : c_(c), layer_(layer), highlights_(highlights) {
        COM_StatusMsg(message);
        previous_ = SetCursor(c, layer, kBusyCursor);
        if (highlights_) DrawGroupHighlights(c, layer);
    }
    ~Command() {
        if (highlights_) DrawGroupHighlights(c_, layer_);
        COM_UI_Refresh(c_.docwin);
        edt_ShowSelectionStatus(layer_);
        SetCursor(c_, layer_, previous_);
    }

private:
    Ctx& c_;
    OBJ_Object* layer_;
    bool highlights_;
    int32_t previous_ = 0;
};

// The extent has to be taken before the change, since deleted elements no longer count in the
// selection's extent.
void InvalidateFrame(Ctx& c, OBJ_Object* layer, const EEL_MER& mer) {
    edt_InvalidateRect(c, &mer, MapOf(c, layer));
    VIW_SetProperty(c.docwin, 108, 1);
}

// The selected hotspots reported gone, while they can still be found.
[[gnu::used]] void edt_NotifyHotspotsDeleted(Ctx& c, OBJ_Object* layer) {
    EEL_CRITERION hot[] = {{10, 0, {0}, 0}, {0, 0, {0}, 0}};
    // The matches come as a list ended by null, which is freed here after the notices; without a
    // list there is nothing to report.
    if (EEL_OBJECT** found = EEL_FindObjectByCriteria(ViewOf(c, layer), hot, nullptr, EEL_FILTER_LIVE_SELECTED)) {
        const MPL_Map* map = MapOf(c, layer);
        for (EEL_OBJECT** g = found; *g; ++g) {
            EEL_POINT centre{};
            EEL_GetObjectCenter(*g, &centre, map);
            EEL_OBJECT* h = HotspotOf(*g);
            const VN_HotspotData data = edt_HotspotData(h);
            API_NotifyHotspotDeleted(c.docwin, layer, &centre, (*g)->u.group.name, &data);
        }
        RMM_Free(found);
    }
}

void GroupDelete(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 833);
    EEL_MER mer{};
    if (!SelectionMer(layer, &mer)) return;
    edt_NotifyHotspotsDeleted(c, layer);
    EEL_DeleteSelectedObjects(ViewOf(c, layer));
    InvalidateFrame(c, layer, mer);
    if (!Measuring(c)) {
        // The whole group extent is worked out anew because a deletion can shrink it, which
        // widening could not show.
        if (EEL_EDTDESC* d = EditData(layer)) EEL_CalcGroupMer(MapOf(c, layer), d->root);
        MarkChanged(c, layer);
    }
    // An emptied layer has nothing left to select, so the tool is dropped; otherwise the select
    // tool takes over from move or rotate.
    if (EEL_ObjectsPresent(layer)) {
        if (VIW_GetCurrentGroupTool(c.docwin) != EDT_GROUP_SELECT) EDT_SelectTool(c.gui, layer, EDT_GROUP_SELECT);
    } else {
        EDT_DeselectTool(c.gui, layer);
    }
}

void Reorder(Ctx& c, OBJ_Object* layer, bool front) {
    Command cmd(c, layer, 856);
    EEL_MER mer{};
    if (!SelectionMer(layer, &mer)) return;
    if (front) EEL_MoveSelectedObjectsToFront(ViewOf(c, layer));
    else EEL_MoveSelectedObjectsToBack(ViewOf(c, layer));
    InvalidateFrame(c, layer, mer);
    MarkChanged(c, layer);
}

// The element's text edited; an element left empty is deleted through an undo item of its
// own, so the item that added it never points at freed memory.
void ChangeText(Ctx& c, OBJ_Object* layer, bool hotspot) {
    if (Measuring(c)) return;
    COM_StatusMsg(829);
    EEL_CRITERION crit[] = {{hotspot ? 1u : 15u, 0, {hotspot ? 96 : 0xC000}, 0}, {0, 0, {0}, 0}};
    EEL_OBJECT** found = EEL_FindObjectByCriteria(ViewOf(c, layer), crit, nullptr, EEL_FILTER_LIVE_SELECTED);
    // One element is edited even if more match. The list itself is freed on each way out, its
    // elements are not.
    EEL_OBJECT* e = found ? found[0] : nullptr;
    if (!e) {
        if (found) RMM_Free(found);
        return;
    }
    const MPL_Map* map = MapOf(c, layer);
    OBJ_Object* view = ViewOf(c, layer);
    DrawGroupHighlights(c, layer);
    EEL_MER before{};
    // Kept because a shorter text leaves a smaller extent, and the old area needs repainting too.
    EEL_GetObjectMer(e, &before, map);
    int32_t r = 0;
    const char* text = nullptr;
    if (e->type == 10) {
        r = TextDialog(c, e);
        // Read after the dialog has returned, as the text pointer may have been replaced.
        text = e->u.text.text;
    } else if (e->type == 96) {
        r = hot_AcquireHotspotData(c, e);
        text = static_cast<const char*>(e->u.hotspot.data);
    } else {
        r = hot_EditAnnotationText(c, e);
        text = e->u.annotation.text;
    }
    // Results with bit 0 set go on: 1 or 3 does, while 0, 2 and 4 do not.
    if (r != 4 && (r & 1)) {
        const bool empty = !text || !*text;
        if (empty && hotspot) {
            // GroupDelete takes the highlights off and puts them back through its own Command, but
            // here they are off already. One call before and one after keep the count even, so
            // that the closing call at the end still turns them on.
            DrawGroupHighlights(c, layer);
            GroupDelete(c, layer);
            COM_UI_Refresh(c.docwin);
            DrawGroupHighlights(c, layer);
        } else if (empty) {
            EEL_AddUndoItem(view, EEL_UNDO_DELETE, e, nullptr);
            EEL_DeleteObject(e);
        } else {
            EEL_SetObjectFlags(e, 0x2020);
        }
        // Both branches for empty text delete e, so from here it is used only if it still has
        // text.
        if (!empty) EEL_CalcObjectMer(map, e);
        if (EEL_EDTDESC* d = EditData(layer)) EEL_CalcGroupMer(map, d->root);
        edt_InvalidateRect(c, &before, map);
        if (!empty) edt_InvalidateObject(c, layer, e);
        VIW_SetProperty(c.docwin, 108, 1);
        MarkChanged(c, layer);
    }
    DrawGroupHighlights(c, layer);
    iEDT_SetStatusMsg(c.gui);
    RMM_Free(found);
}

// The group commands, one each.
[[gnu::used]] void edt_GroupSelectAll(Ctx& c, OBJ_Object* layer) {
    if (!VIW_GetCurrentGroupTool(c.docwin)) EDT_SelectTool(c.gui, layer, EDT_GROUP_SELECT);
    Command cmd(c, layer, 865);
    EEL_SelectAll(ViewOf(c, layer));
}
[[gnu::used]] void edt_GroupDeselectAll(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 834, false);
    // One call takes the highlights off while the elements are still selected; afterwards there is
    // nothing left to highlight, so Command is told not to draw them.
    DrawGroupHighlights(c, layer);
    EEL_DeselectAll(ViewOf(c, layer));
    if (VIW_GetCurrentGroupTool(c.docwin) == EDT_GROUP_SELECT) COM_UI_Refresh(c.docwin);
    else EDT_SelectTool(c.gui, layer, EDT_GROUP_SELECT);
}
[[gnu::used]] void edt_GroupDelete(Ctx& c, OBJ_Object* layer) { GroupDelete(c, layer); }
[[gnu::used]] void edt_GroupBind(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 826);
    EEL_BindSelectedObjects(ViewOf(c, layer), 7, "**INTERNAL**");
    MarkChanged(c, layer);
}
[[gnu::used]] void edt_GroupUnbind(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 868);
    EEL_UnbindSelectedObjects(ViewOf(c, layer));
    MarkChanged(c, layer);
}
[[gnu::used]] void edt_GroupUnbindAll(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 868);
    EEL_UnbindAllObjects(ViewOf(c, layer));
    MarkChanged(c, layer);
}
[[gnu::used]] void edt_GroupToFront(Ctx& c, OBJ_Object* layer) { Reorder(c, layer, true); }
[[gnu::used]] void edt_GroupToBack(Ctx& c, OBJ_Object* layer) { Reorder(c, layer, false); }
[[gnu::used]] void edt_GroupChangeAttributes(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 828);
    edt_FlushUndoRedo(layer);
    if (CDL_Options(0, c.gui, 4, 1) == 1) {
        MarkChanged(c, layer);
        VIW_SetProperty(c.docwin, 108, 1);
    }
    iEDT_SetStatusMsg(c.gui);
}
[[gnu::used]] void edt_GroupAttachHotspot(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 825);
    hot_BindSelection(c, layer);
    COM_UI_Refresh(nullptr);
    edt_SetCursor(c, layer, 195);
}
[[gnu::used]] void edt_GroupSaveSymbol(Ctx& c, OBJ_Object* layer) {
    Command cmd(c, layer, 863, false);
    if (edt_SaveSymbol(c, layer) != 0) MSG_DispError(-1, -1, 876, 0, 0);
    COM_UpdateSymbolWnd();
    iEDT_SetStatusMsg(c.gui);
}
[[gnu::used]] void edt_GroupChangeText(Ctx& c, OBJ_Object* layer) { ChangeText(c, layer, false); }
[[gnu::used]] void edt_GroupChangeHotspot(Ctx& c, OBJ_Object* layer) { ChangeText(c, layer, true); }

int32_t Command_(Ctx& c, OBJ_Object* layer, int32_t id) {
    switch (id) {
    case EDT_GROUP_SELALL: edt_GroupSelectAll(c, layer); return 0;
    case EDT_GROUP_DESELALL: edt_GroupDeselectAll(c, layer); return 0;
    case EDT_GROUP_DELETE: edt_GroupDelete(c, layer); return 0;
    case EDT_GROUP_BIND: edt_GroupBind(c, layer); return 0;
    case EDT_GROUP_UNBIND: edt_GroupUnbind(c, layer); return 0;
    case EDT_GROUP_UNBIND_ALL: edt_GroupUnbindAll(c, layer); return 0;
    case EDT_GROUP_TOFRONT: edt_GroupToFront(c, layer); return 0;
    case EDT_GROUP_TOBACK: edt_GroupToBack(c, layer); return 0;
    case EDT_GROUP_CHANGEATTRIB: edt_GroupChangeAttributes(c, layer); return 0;
    case EDT_GROUP_ATTACHHOTSPOT: edt_GroupAttachHotspot(c, layer); return 0;
    case EDT_GROUP_SVSYM: edt_GroupSaveSymbol(c, layer); return 0;
    case EDT_GROUP_CHANGETEXT: edt_GroupChangeText(c, layer); return 0;
    case EDT_GROUP_CHANGEHOTSPOT: edt_GroupChangeHotspot(c, layer); return 0;
    default: return 1;
    }
}

} // namespace

int32_t SnapRightAngle(int32_t a) {
    // Halves go down: 450 gives 0, 451 gives 900, and 1360, with a rest of 460, gives 1800. The
    // sum is taken in 64 bits for angles near the limit.
    const int32_t r = a % 900;
    return r > 450 ? Sat(int64_t(a) + 900 - r) : a - r;
}

int32_t KindName(uint64_t k) {
    struct Name {
        uint64_t bit;
        int32_t id;
    };
    constexpr uint64_t H = 1ull << 32;
    static constexpr Name kNames[] = {
        {0x1, 1059},      {0x2, 960},       {0x200, 965},     {0x100, 1032},     {0x20000, 1029},   {0x80000, 1080},
        {0x4, 961},       {0x4000, 1081},   {0x8000, 959},    {0x10000, 1049},   {0x8, 1072},       {0x400, 1071},
        {0x2000, 1068},   {0x40000, 1044},  {0x400000, 1049}, {0x100000, 1039},  {0x80, 970},       {0x40, 1048},
        {0x20, 1035},     {0x1000, 1047},   {0x800, 1034},    {0x10, 1076},      {0x2000000, 1078}, {0x10000000, 973},
        {0x800000, 973},  {0x8000000, 973}, {0x4000000, 973}, {0x8 * H, 1044},   {0x80 * H, 1044},  {0x40 * H, 1044},
        {0x20 * H, 1059}, {0x20000000, 1044}, {0x40000000, 1044}, {0x80000000, 1044}, {0x1 * H, 1044},
        {0x2 * H, 1044},  {0x4 * H, 1044},  {0x10 * H, 1044},
    };
    int32_t id = 0;
    // The loop does not stop at a match, so the last matching entry wins and the table order is
    // the priority: bits 0x1 and 0x2 together give 960. No match gives 0.
    for (const Name& n : kNames)
        if (k & n.bit) id = n.id;
    return id;
}

void SelectionStatus(OBJ_Object* layer, int32_t* message, int32_t* name, int32_t* count) {
    const int32_t n = layer ? EEL_CountSelectedObjects(layer) : 0;
    *count = n;
    *name = 0;
    // Only a single element has its kind named; none, or several, are reported by number.
    if (n != 1) {
        *message = 841;
        return;
    }
    *message = 857;
    *name = KindName(EEL_EvaluateSelectedObjects(layer, 0));
}

void ShowSelectionStatus(OBJ_Object* layer) {
    int32_t message = 0, name = 0, count = 0;
    SelectionStatus(layer, &message, &name, &count);
    if (message == 841) {
        char text[16];
        snprintf(text, sizeof text, "%ld", long(count));
        // Puts the number under id 61440, which the list below then names like any other message,
        // so this has to come first.
        MSG_ReplaceString(61440, text);
        const int32_t list[3] = {841, 61440, 0};
        COM_StatusMsgCat(list);
    } else {
        // The list ends at 0, so a kind without a name leaves message 857 alone.
        const int32_t list[3] = {857, name, 0};
        COM_StatusMsgCat(list);
    }
}

void ScaleFactors(const EEL_MER& mer, int32_t rotation, int32_t dx, int32_t dy, int32_t handle, double* sx,
                  double* sy, EEL_POINT* anchor) {
    const double w = std::fabs(double(mer.x2) - mer.x1), h = std::fabs(double(mer.y2) - mer.y1);
    *sx = *sy = 1.0;
    *anchor = {mer.x1, mer.y1};
    const int32_t sides = Sides(kScaleSides, rotation, handle);
    // Never thinner than one work unit; a drag past the far side mirrors.
    auto floor1 = [](double f, double size) {
        // A width of 8192 with a wanted factor of 0.25 would leave 2048, under one unit, so the
        // factor becomes 4096 / 8192 = 0.5. A negative factor keeps its sign and so its mirroring.
        if (std::trunc(std::fabs(f) * size) < 4096.0) return f < 0 ? -4096.0 / size : 4096.0 / size;
        return f;
    };
    // An axis of no extent cannot be scaled: its factor stays 1.0.
    if (w > 0) {
        // The side opposite the dragged one is the anchor and stays put. With a width of 40960,
        // moving x1 by 10240 gives 0.75 about x2, and moving x2 by the same gives 1.25 about x1.
        if (sides & 1) *sx = floor1((w - dx) / w, w), anchor->x = mer.x2;
        if (sides & 2) *sx = floor1((w + dx) / w, w), anchor->x = mer.x1;
    }
    if (h > 0) {
        if (sides & 8) *sy = floor1((h + dy) / h, h), anchor->y = mer.y1;
        if (sides & 4) *sy = floor1((h - dy) / h, h), anchor->y = mer.y2;
    }
}

// Repaints both the area left and the area reached; one alone would leave old pixels or a missing
// part. ScaleSelection and RotateSelection do the same.
void MoveSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy) {
    EEL_MER before{}, after{};
    SelectionMer(layer, &before);
    EEL_MoveSelectedObjects(ViewOf(c, layer), dx, dy);
    SelectionMer(layer, &after);
    edt_InvalidateRect(c, &before, MapOf(c, layer));
    edt_InvalidateRect(c, &after, MapOf(c, layer));
}

void ScaleSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy, int32_t handle) {
    const MPL_Map* map = MapOf(c, layer);
    EEL_MER before{}, after{};
    // The factors are ratios to the extent before the change, so without one there is nothing to
    // scale by.
    if (!map || !SelectionMer(layer, &before)) return;
    double sx = 1.0, sy = 1.0;
    EEL_POINT anchor{};
    ScaleFactors(before, map->rotation, dx, dy, handle, &sx, &sy, &anchor);
    EEL_ScaleSelectedObjects(ViewOf(c, layer), &anchor, sx, sy);
    SelectionMer(layer, &after);
    edt_InvalidateRect(c, &before, map);
    edt_InvalidateRect(c, &after, map);
}

void RotateSelection(Ctx& c, OBJ_Object* layer, const EEL_POINT& centre, int32_t angle) {
    EEL_MER before{}, after{};
    SelectionMer(layer, &before);
    EEL_RotateSelectedObjects(ViewOf(c, layer), &centre, angle, 1);
    SelectionMer(layer, &after);
    edt_InvalidateRect(c, &before, MapOf(c, layer));
    edt_InvalidateRect(c, &after, MapOf(c, layer));
}

void PlaceRotationCentre(Ctx& c, OBJ_Object* layer) {
    EEL_MER mer{};
    if (!c.area || !SelectionMer(layer, &mer)) return;
    // Half the width is added to x1, in 64 bits as x2 - x1 may not fit 32. From 100 to 301 the
    // centre is 200.
    c.area->dragPoints[0] = int32_t((int64_t(mer.x2) - mer.x1) / 2 + mer.x1);
    c.area->dragPoints[1] = int32_t((int64_t(mer.y2) - mer.y1) / 2 + mer.y1);
    c.area->groupStart[0] = 0;
}

int32_t GroupMessage(Ctx& c, OBJ_Object* layer, const int32_t* m) {
    const int32_t id = m[0];
    if (id == EDT_GROUP_SELECT || id == EDT_GROUP_MOVE || id == EDT_GROUP_ROTATE) {
        // Asking for the tool already in use turns it off.
        if (VIW_GetCurrentTool(c.docwin) != id) EDT_SelectTool(c.gui, layer, id);
        else EDT_DeselectTool(c.gui, layer);
        return 1;
    }
    // The result of Command_ is dropped: an id in this range counts as handled even if it matches
    // no command.
    if (id >= 1284 && id <= 1310) return layer && c.area ? (Command_(c, layer, id), 0) : 1;
    // Measuring, the tools are given no layer: the outlines follow the window's edit layer.
    if (!layer) layer = c.edit ? c.edit : FirstLayer(c.page);
    if (!c.area || !layer) return 1;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!map) return 1;
    switch (id) {
    case EDT_LEFT_DOWN: case EDT_LEFT_UP: case EDT_MOVE: case EDT_LEFT_MOVE: break;
    case EDT_RIGHT_DOWN: case EDT_RIGHT_UP: case EDT_RIGHT_MOVE: return 1;
    default: return 1;
    }
    switch (VIW_GetCurrentGroupTool(c.docwin)) {
    case EDT_GROUP_SELECT: return edt_GroupSelectProc(c, layer, m, map);
    case EDT_GROUP_MOVE: return edt_GroupMoveProc(c, layer, m, map);
    case EDT_GROUP_ROTATE: return edt_GroupRotateProc(c, layer, m, map);
    default: return 1;
    }
}

// ---- edit utilities ----

void InvalidateXwork(Ctx& c, const EEL_MER* rect, const MPL_Map* map) {
    if (!c.gui || !c.gui->hwnd) return;
    // Without a usable rectangle the whole window is repainted, which costs more but misses
    // nothing.
    if (!rect || !map || rect->x1 == EEL_MER_EMPTY) {
        win::InvalidateRect(c.gui->hwnd, nullptr, false);
        return;
    }
    const MPL_Point a = ToWindow(map, MPL_Point{rect->x1, rect->y1}), b = ToWindow(map, MPL_Point{rect->x2, rect->y2});
    // The window rectangle excludes its right and bottom edges, so 1 is added to keep the last
    // pixels in.
    const win::Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
    win::InvalidateRect(c.gui->hwnd, &r, false);
}

void InvalidateElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) {
    const MPL_Map* map = MapOf(c, layer);
    EEL_MER mer{};
    if (e && map && EEL_GetObjectMer(e, &mer, map) == 0) edt_InvalidateRect(c, &mer, map);
}

void UpdateWindowNow(Ctx& c) {
    if (c.gui && c.gui->hwnd) win::UpdateWindow(c.gui->hwnd);
}

namespace {
int32_t LagTime() {
    const auto* p = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    // A lag time of 0 turns the floating preview off: IdleBegin and IdleTick then return at once.
    return p ? p->idleSketchLagTime : 0;
}
// The floating preview's words: shown, display frame (left, right, top, bottom), element,
// offset already moved (x, y).
enum { F_SHOWN, F_LEFT, F_RIGHT, F_TOP, F_BOTTOM, F_ELEMENT, F_DX, F_DY };

[[gnu::used]] void edt_StartIdleTimer(Ctx& c) {
    // Setting a timer id that is already running starts it afresh, so calls in quick succession
    // keep putting the tick off.
    if (c.gui && c.gui->hwnd) win::SetTimer(c.gui->hwnd, kIdleTimer, uint32_t(LagTime()));
}
[[gnu::used]] void edt_StopIdleTimer(Ctx& c) {
    if (c.gui && c.gui->hwnd) win::KillTimer(c.gui->hwnd, kIdleTimer);
}
// A rectangle of display pixels (left, top, right, bottom), its right and bottom edges in.
[[gnu::used]] void edt_InvalidateDispRect(Ctx& c, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!c.gui || !c.gui->hwnd) return;
    const win::Rect r{left, top, right + 1, bottom + 1};
    win::InvalidateRect(c.gui->hwnd, &r, false);
}
} // namespace

void IdleBegin(Ctx& c, EEL_OBJECT* element) {
    // On this return the element is not taken over and stays with the caller. Otherwise IdleEnd
    // will destroy it.
    if (!c.area || LagTime() == 0) return;
    VXLPARAM* f = c.area->floatingPreview;
    // Overwrites the pointer held before, so an earlier preview must have been closed with
    // IdleEnd.
    f[F_ELEMENT] = VXLPARAM(element);
    f[F_DX] = f[F_DY] = 0;
    f[F_SHOWN] = 0;
    edt_StartIdleTimer(c);
}

int32_t IdleTick(Ctx& c) {
    if (!c.area || LagTime() == 0) return 1;
    VXLPARAM* f = c.area->floatingPreview;
    const bool shown = f[F_SHOWN] != 0;
    // Wipes the preview by repainting its last frame at once, before the timer starts again. The
    // function returns 0 when a preview was shown, else 1.
    if (shown && c.gui && c.gui->hwnd) {
        edt_InvalidateDispRect(c, int32_t(f[F_LEFT]), int32_t(f[F_TOP]), int32_t(f[F_RIGHT]), int32_t(f[F_BOTTOM]));
        win::UpdateWindow(c.gui->hwnd);
        f[F_SHOWN] = 0;
    }
    edt_StartIdleTimer(c);
    return shown ? 0 : 1;
}

void IdleDraw(Ctx& c, OBJ_Object* layer) {
    if (!c.area) return;
    VXLPARAM* f = c.area->floatingPreview;
    // Stopped first, so the preview is drawn once for a rest of the pointer and not over and over.
    edt_StopIdleTimer(c);
    auto* e = reinterpret_cast<EEL_OBJECT*>(f[F_ELEMENT]);
    const MPL_Map* map = MapOf(c, layer);
    if (!e || !map) return;
    // The element itself, as the layer draws it, in the page's palette: an outline sketch
    // would show nothing of a pasted raster or a symbol's group.
    if (c.gui && c.view && layer) {
        WindowDc hold(c.gui);
        if (hold.dc()) {
            // A copy of the window record takes the borrowed context, so the shared one keeps its
            // own dc.
            COM_GUI g = *c.gui;
            g.dc = hold.dc();
            const auto* colours = c.page ? reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(c.docwin, c.page, DOC_VIEW_PALETTE)) : nullptr;
            const VXHANDLE palette = colours ? SEL_GetPaletteWIN(colours) : 0;
            const VXHANDLE kept = palette ? gdi::SelectPalette(g.dc, palette, false) : 0;
            if (palette) gdi::RealizePalette(g.dc);
            EEL_DrwObject(&g, c.docwin, layer, e, c.view);
            if (palette) {
                // The former palette goes back before this one is deleted, as a palette still
                // selected must not be.
                gdi::SelectPalette(g.dc, kept, false);
                gdi::DeleteObject(palette);
            }
        }
    }
    MPL_Rect r{};
    if (EEL_GetObjectMerInDSP(e, &r, map) != -1) {
        f[F_LEFT] = r.x1, f[F_RIGHT] = r.x2, f[F_TOP] = r.y1, f[F_BOTTOM] = r.y2;
    }
    // A preview is not placed: the placed notice waits for the element that is stored.
    f[F_SHOWN] = 1;
}

EEL_OBJECT* IdleElement(const Ctx& c) {
    return c.area ? reinterpret_cast<EEL_OBJECT*>(c.area->floatingPreview[F_ELEMENT]) : nullptr;
}

void IdleMoveTo(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy) {
    EEL_OBJECT* e = IdleElement(c);
    if (!e) return;
    VXLPARAM* f = c.area->floatingPreview;
    // dx and dy are the full offset from where the element began, so just the difference is
    // applied: 300 moved and 500 wanted moves it by 200.
    const int32_t mx = Sat(int64_t(dx) - int32_t(f[F_DX])), my = Sat(int64_t(dy) - int32_t(f[F_DY]));
    if (mx || my) MoveWithMasks(ViewOf(c, layer), e, mx, my);
    f[F_DX] = dx, f[F_DY] = dy;
}

// Moves an element and then, one by one, the group members that are masked, not visible and not
// deleted. It relies on EEL_MoveObject passing those by; otherwise they would move twice.
void MoveWithMasks(OBJ_Object* layer, EEL_OBJECT* e, int32_t dx, int32_t dy) {
    if (!e) return;
    EEL_MoveObject(layer, e, dx, dy);
    std::vector<EEL_OBJECT*> groups;
    if (e->type == EEL_TYPE_GROUP) groups.push_back(e);
    // Nested visible groups wait on a list instead of recursion, so their depth costs no stack.
    while (!groups.empty()) {
        EEL_OBJECT* g = groups.back();
        groups.pop_back();
        for (EEL_OBJECT* m = g->u.group.first; m; m = m->next) {
            if (!EEL_FLAG_VIS(m->flags) && EEL_FLAG_MSK(m->flags) && !EEL_FLAG_DEL(m->flags))
                EEL_MoveObject(layer, m, dx, dy);
            else if (m->type == EEL_TYPE_GROUP && EEL_FLAG_VIS(m->flags))
                groups.push_back(m);
        }
    }
}

void IdleEnd(Ctx& c) {
    if (!c.area) return;
    VXLPARAM* f = c.area->floatingPreview;
    edt_StopIdleTimer(c);
    f[F_SHOWN] = 0;
    // Pointers handed out by IdleElement are dead after this. Clearing the word below keeps a
    // second call from destroying the element again.
    if (auto* e = reinterpret_cast<EEL_OBJECT*>(f[F_ELEMENT])) EEL_DestroyObject(e);
    f[F_ELEMENT] = 0;
}

void edt_IdleBegin(Ctx& c, EEL_OBJECT* element) { IdleBegin(c, element); }
int32_t edt_IdleTick(Ctx& c) { return IdleTick(c); }
void edt_IdleDraw(Ctx& c, OBJ_Object* layer) { IdleDraw(c, layer); }
void edt_IdleEnd(Ctx& c) { IdleEnd(c); }
void edt_InvalidateRect(Ctx& c, const EEL_MER* rect, const MPL_Map* map) { InvalidateXwork(c, rect, map); }
void edt_InvalidateObject(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) { InvalidateElement(c, layer, e); }
void edt_UpdateWindow(Ctx& c) { UpdateWindowNow(c); }
void edt_MoveSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy) { MoveSelection(c, layer, dx, dy); }
void edt_ScaleSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy, int32_t handle) {
    ScaleSelection(c, layer, dx, dy, handle);
}
void edt_RotateSelection(Ctx& c, OBJ_Object* layer, const EEL_POINT& centre, int32_t angle) {
    RotateSelection(c, layer, centre, angle);
}
void edt_PlaceRotationCentre(Ctx& c, OBJ_Object* layer) { PlaceRotationCentre(c, layer); }
void edt_ShowSelectionStatus(OBJ_Object* layer) { ShowSelectionStatus(layer); }

} // namespace vx::edt

using namespace vx::edt;

// ---- the view-mode handler ----

namespace {

vx::views::DocwinRecord* Record(OBJ_Object* docwin) {
    auto* gui = docwin ? reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, 102)) : nullptr;
    auto* d = gui ? static_cast<vx::views::DocwinRecord*>(COM_GetDocWinDesc(gui)) : nullptr;
    // The magic number is checked before the record is used, so any other description of the
    // window gives null.
    return d && d->magic == vx::views::kDocwinMagic ? d : nullptr;
}

int32_t Spot(void* wanted, EEL_OBJECT* e, VXLPARAM, EEL_ENUMCTX*) {
    auto* w = static_cast<std::pair<const EEL_OBJECT*, bool>*>(wanted);
    // Compares addresses alone, so the wanted pointer is not read even if its element is gone.
    if (e == w->first) w->second = true;
    return 0;
}

// The highlighted group the record holds, while it is still an element of its layer on the
// page: deleted and its undo flushed, or the layer gone, it is forgotten unread.
EEL_OBJECT* HeldHotspot(Ctx& c, vx::views::DocwinRecord* d) {
    std::pair<const EEL_OBJECT*, bool> wanted{reinterpret_cast<EEL_OBJECT*>(d->hotspot), false};
    bool onPage = false;
    for (OBJ_Object* layer = c.page ? OBJ_GetFirstChildTrace(c.page, VX_HERE) : nullptr; layer && !onPage;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE))
        onPage = layer == d->hotspotLayer;
    // The layer pointer may be stale too, so it is first looked for among the page's children, and
    // EditData is called on it only after a match.
    const EEL_EDTDESC* e = wanted.first && onPage ? EditData(d->hotspotLayer) : nullptr;
    if (e && e->root) EEL_EnumerateObject(&wanted, e->root, EEL_FILTER_ALL, Spot, 0);
    if (wanted.second) return reinterpret_cast<EEL_OBJECT*>(d->hotspot);
    d->hotspot = nullptr;
    d->hotspotLayer = nullptr;
    return nullptr;
}

[[gnu::used]] void vvm_HighlightHotspotAt(Ctx& c, vx::views::DocwinRecord* d, int32_t x, int32_t y) {
    OBJ_Object* bestLayer = nullptr;
    EEL_OBJECT* best = nullptr;
    int32_t bestDistance = INT32_MAX;
    for (OBJ_Object* layer = c.page ? OBJ_GetFirstChildTrace(c.page, VX_HERE) : nullptr; layer && bestDistance != 0;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE)) {
        // Children of the page that are not layers are passed over. Among the layers the nearest
        // group wins, and on a tie the earlier one stays: distances 7, 3 and 3 give the second.
        if ( OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) continue;
        if (ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == 1 || !ISL_GetViewProperty(c.docwin, layer, DOC_VIEW_VISIBLE)) continue;
        const MPL_Map* map = LayerMap(c.docwin, layer);
        if (!map) continue;
        MPL_Point w{x, y}, disp{};
        MPL_PT_WINtoDISP(&w, &disp);
        EEL_OBJECT* g = nullptr;
        const int32_t dist = edt_FindHotspotGroup(c, layer, disp, &g, d->hotspotRange);
        if (!g || dist < 0) continue;
        if (dist == 0 || dist < bestDistance) {
            best = g, bestLayer = layer, bestDistance = dist;
        }
    }
    // Checked again each time, since the group may have been deleted after it was highlighted.
    EEL_OBJECT* current = HeldHotspot(c, d);
    if (current && current == best) return;
    if (current) hot_HighlightHotspot(c, d->hotspotLayer, current, 0);
    d->hotspot = nullptr;
    d->hotspotLayer = nullptr;
    if (best) {
        hot_HighlightHotspot(c, bestLayer, best, 1);
        d->hotspot = reinterpret_cast<OBJ_Object*>(best);
        d->hotspotLayer = bestLayer;
    }
}

} // namespace

VX_EXPORT int32_t iVVM_ToolCommand(OBJ_Object* docwin, OBJ_Object* page, int32_t id) {
    Ctx c;
    if (!ResolveDocwin(docwin, &c)) return 1;
    if (page) c.page = page;
    if (id == EDT_FILE_OCR_PAGE) {
        PrepareOcrRegion(docwin, c.page, reinterpret_cast<void*>(ISL_GetViewProperty(docwin, c.page, DOC_VIEW_WORK_RECT)));
        return 0;
    }
    if ((id != EDT_VIEW_MIN_ANNOTNS && id != EDT_VIEW_MAX_ANNOTNS) || !Feature(126) || !c.page) return 1;
    bool any = false;
    for (OBJ_Object* layer = OBJ_GetFirstChildTrace(c.page, VX_HERE); layer;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE)) {
        if ( OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER || !EditData(layer)) continue;
        if (EEL_OverrideAnnotationStates(LayerView(docwin, layer), id == EDT_VIEW_MIN_ANNOTNS ? 1 : 0) > 0) {
            RecomputeComponentLocation(c, layer);
            any = true;
        }
    }
    if (!any) return 1;
    if (c.gui && c.gui->hwnd) win::InvalidateRect(c.gui->hwnd, nullptr, false);
    return 0;
}

VX_EXPORT int32_t iVVM_MouseMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    Ctx c;
    auto* d = Record(docwin);
    if (d && ResolveDocwin(docwin, &c)) vvm_HighlightHotspotAt(c, d, x, y);
    return 0;
}

VX_EXPORT int32_t iVVM_LeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    Ctx c;
    auto* d = Record(docwin);
    if (!d || !ResolveDocwin(docwin, &c)) return 0;
    d->hotspot = nullptr;
    d->hotspotLayer = nullptr;
    if (d->hotspotRange) vvm_HighlightHotspotAt(c, d, x, y);
    d->modeBits |= VIW_MODE_VIEW_DRAG;
    return 0;
}

VX_EXPORT int32_t iVVM_LeftMouseUp(OBJ_Object* docwin, int32_t, int32_t) {
    Ctx c;
    auto* d = Record(docwin);
    if (!d || !ResolveDocwin(docwin, &c)) return 0;
    // The group is looked up again, as it may have gone between press and release.
    if (EEL_OBJECT* g = HeldHotspot(c, d)) {
        // Copied out because the record is cleared before the activation, so that it no longer
        // holds the group while EDT_ActivateHotspot runs.
        OBJ_Object* layer = d->hotspotLayer;
        hot_HighlightHotspot(c, layer, g, 0);
        d->hotspot = nullptr;
        d->hotspotLayer = nullptr;
        EDT_ActivateHotspot(c.docwin, layer, g);
    }
    // Cleared whether or not a hotspot was hit, since each press that finds a record sets it.
    d->modeBits &= ~uint32_t(VIW_MODE_VIEW_DRAG);
    return 0;
}
