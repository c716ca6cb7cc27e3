// The road of a tool message: measure tool, measurement mode, the edit layer's tool or the
// raster-layer routine, then the view-mode hover and the annotation, hotspot and full edit
// layers; and the refresh after an edit.
#include <cmath>

#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_tools.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/stubs.h"

namespace vx::edt {
namespace {

// ToolProc and LayerProc turn these codes away before looking at any state. Of ToolProc's range
// 2025 to 2041 this leaves 2025, 2027, 2028, 2030, 2031, 2034 to 2037 and 2041.
bool Unsent(int32_t code) { return code == 2026 || code == 2029 || code == 2032 || code == 2033 || (code >= 2038 && code <= 2040); }

const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

// The views repaint the page; a window they cannot refresh is repainted by its next paint.
void Repaint(OBJ_Object* docwin, OBJ_Object* page) {
    if (CSL_ViewRefresh(docwin, page, 1) == 0) return;
    if (VXHANDLE w = VXHANDLE(VIW_GetProperty(docwin, 109))) os::window::InvalidateRect(w, nullptr, false);
}

} // namespace

// Takes the box of all elements from extended to plain work units and then to page units, and
// hands it to the map as the layer's placement. An empty box changes nothing.
void RecomputeComponentLocation(Ctx& c, OBJ_Object* layer) {
    EEL_EDTDESC* d = EditData(layer);
    MPL_Map* map = LayerMap(c.docwin, layer);
    if (!d || !d->root || !map) return;
    if (EEL_CountObjects(layer) == 0) {
        // Nothing left on the layer (its last element undone or deleted): it is unplaced
        // again, as before its first element, and the page's extent lets go of it.
        const int32_t unplaced[4] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(unplaced));
        return;
    }
    EEL_MER mer{};
    if (EEL_GetObjectMer(d->root, &mer, map) < 0 || mer.x1 == EEL_MER_EMPTY) return;
    MPL_Rect work{};
    MPL_XWORKtoWORK(&mer, &work);
    MPL_Point a{work.x1, work.y1}, b{work.x2, work.y2}, pa{}, pb{};
    MPL_PT_WORKtoPAGE(&a, &pa, map);
    MPL_PT_WORKtoPAGE(&b, &pb, map);
    // The map may turn or mirror the page, so the converted corners are sorted again.
    const int32_t left = std::min(pa.x, pb.x), right = std::max(pa.x, pb.x);
    const int32_t top = std::min(pa.y, pb.y), bottom = std::max(pa.y, pb.y);
    // Elements may span more than a signed width: the placement covers what it can.
    auto span = [](int32_t a, int32_t b) { return int32_t(std::min<int64_t>(int64_t(b) - a + 1, INT32_MAX)); };
    MPL_SetCOMPloc(left, top, span(left, right), span(top, bottom), map);
    // A layer that was not placed yet is placed by what it holds now, so that the page's
    // renders and merges take it in. Extents are page units, as the placement above.
    auto* extent = reinterpret_cast<const int32_t*>(ISL_GetProperty(layer, DOC_PROP_EXTENT));
    // Only an unplaced layer gets its extent here; one that already has an extent keeps it and
    // only the map's placement is updated.
    if (extent && extent[0] == INT32_MAX && extent[1] == INT32_MAX) {
        int32_t placed[4] = {left, right, top, bottom};
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(placed));
    }
}

void RefreshAfterEdit(Ctx& c, OBJ_Object* layer) {
    // Without leave to edit outside the image, an erase area box does not grow the page: the
    // extent of its layers is taken first and the layers are cut back to it at the end.
    const auto* system = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    MPL_Rect extent{};
    MPL_InitPageRect(&extent);
    // The extent is read last and only when the other conditions hold. If it cannot be read or is
    // not set, nothing is cut back at the end.
    const bool keepExtent = c.page && !(system && system->allowEditsOutsideImage) &&
                            CurrentTool(c) == EDT_TOOL_ERASEAREA && VIW_GetCurrentObject(c.docwin) == 3 &&
                            DOC_Get(c.page, DOC_GET_EXTENT, 0, VXLPARAM(&extent)) == 0 && MPL_PageRectSet(&extent);
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
    OLE_Advise(VIW_GetProperty(c.docwin, 109), 4);
    // The placement must be current before the repaint below, which draws the page from it.
    RecomputeComponentLocation(c, layer);
    ClearChanged(layer);
    VIW_SetWindowText(c.docwin);
    VIW_SetProperty(c.docwin, 108, 1);
    Repaint(c.docwin, c.page);
    if (keepExtent) DOC_Set(c.page, DOC_SET_CLIP_EXTENT, 0, VXLPARAM(&extent));
}

// An answer of 1 means the message was not used, and iEDT_Proc may then offer it to the page's
// other layers.
int32_t ToolProc(Ctx& c, OBJ_Object* layer, const int32_t* m) {
    const int32_t code = m[0];
    if (code < 2025 || code > 2041 || Unsent(code) || !c.area) return 1;
    // While the flag is set, the press is ignored and the flag kept; the release that follows
    // clears it. The whole click is lost, not just half of it.
    if (code == EDT_LEFT_DOWN && c.area->swallowLeftClick) return 1;
    if (code == EDT_LEFT_UP && c.area->swallowLeftClick) {
        c.area->swallowLeftClick = 0;
        return 1;
    }
    return edt_ObjectProc(c, layer, m);
}

// Serves layers that are not being edited. The layer may be null, and then only the region tools
// and tools 1241 and 1242 can get an answer other than 1.
int32_t LayerProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map) {
    const int32_t code = m[0];
    if (code < 2025 || code > 2037 || Unsent(code) || !c.area) return 1;
    const int32_t tool = CurrentTool(c);
    const bool region = tool == EDT_FILE_OCR_REGION || tool == EDT_EDIT_COPY;
    const CFG_ViewSettings* v = View();
    auto point = [&] {
        // Without a map the current point keeps its old value.
        if (map) c.area->currentPoint[0] = ToXwork(map, m[3], m[4]).x, c.area->currentPoint[1] = ToXwork(map, m[3], m[4]).y;
    };
    auto hover = [&]() -> int32_t {
        if (region) return edt_ObjectProc(c, nullptr, m);
        if (!layer) return 1;
        point();
        return edt_GenericHover(c, layer, c.view);
    };
    switch (code) {
    case EDT_LEFT_DOWN:
        if (c.area->swallowLeftClick) return 1;
        return region ? edt_ObjectProc(c, nullptr, m) : 1;
    case EDT_LEFT_UP:
        if (c.area->swallowLeftClick) {
            c.area->swallowLeftClick = 0;
            return 1;
        }
        // Tools 1241 and 1242 get only the release here, while the region tools get the press too.
        if (region || tool == 1241 || tool == 1242) return edt_ObjectProc(c, nullptr, m);
        if (!layer) return 1;
        point();
        // Click kind 1 is a single click and 9, further down, a double one. A setting decides
        // which of them activates an element, so that a double click does not activate it twice.
        if (v && v->singleClickActivation && !v->highlightHotspotRange) return edt_GenericClick(c, layer, c.view, 1);
        return 1;
    case EDT_RIGHT_DOWN:
    case EDT_RIGHT_UP:
    case EDT_CHARACTER:
    case EDT_RIGHT_MOVE: return hover();
    case EDT_DOUBLE_CLICK:
        if (tool == EDT_EDIT_COPY) return edt_ObjectProc(c, nullptr, m);
        if ((v && v->singleClickActivation) || !layer) return 1;
        point();
        return edt_GenericClick(c, layer, c.view, 9);
    case EDT_MOVE:
    case EDT_LEFT_MOVE: return hover();
    default: return 1;
    }
}

int32_t OfferToLayers(Ctx& c, const int32_t* m) {
    int32_t result = 1;
    int32_t count = 0;
    // The list is fetched only to count the layers and is destroyed at once. The layers themselves
    // are reached as children of the page, numbered from 1.
    if (auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(c.page, DOC_PROP_LAYER_LIST))) {
        count = OBJ_ListGetCountTrace(list, VX_HERE);
        OBJ_DestroyObjectTrace(list, VX_HERE);
    }
    for (int32_t i = 1; i <= count; i++) {
        OBJ_Object* layer = OBJ_GetNthChildTrace(c.page, i, VX_HERE);
        if (!layer) break;
        const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
        if (kind != 4 && kind != 6 && kind != 8 && kind != 12) continue;
        if (ISL_GetViewProperty(c.docwin, layer, DOC_VIEW_VISIBLE) != 1) continue;
        const int32_t r = edt_LayerProc(c, layer, m, LayerMap(c.docwin, layer));
        // Two bits are read apart: 2 asks for the layer to be placed again, and a clear bit 1
        // means the message was used. An answer of 2 does both, while 3 places the layer but
        // leaves the message unused. The loop goes on either way, so later layers see the message
        // too.
        if (r & 2) {
            RecomputeComponentLocation(c, layer);
            VIW_SetProperty(c.docwin, 108, 1);
        }
        if (!(r & 1)) result = 0;
    }
    // The cursor is set only when no layer used the move, so one chosen by a layer stays.
    if (result == 1 && m[0] == EDT_MOVE) {
        const int32_t tool = CurrentTool(c);
        if (!In3D(c)) {
            // Outside 3D, tools 1591 and 1592 keep the cursor they have.
            if (tool != 1591 && tool != 1592) edt_SetCursor(c, nullptr, 195);
        } else {
            switch (tool) {
            case 1590: edt_SetCursor(c, nullptr, 130); break;
            case 1591: edt_SetCursor(c, nullptr, 129); break;
            case 1592: edt_SetCursor(c, nullptr, 127); break;
            case 1597: edt_SetCursor(c, nullptr, 133); break;
            case 1593: case 1594: case 1596: case 1598: edt_SetCursor(c, nullptr, 195); break;
            default: break;
            }
        }
    }
    return result;
}

int32_t edt_ToolProc(Ctx& c, OBJ_Object* layer, const int32_t* m) { return ToolProc(c, layer, m); }
int32_t edt_LayerProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map) {
    return LayerProc(c, layer, m, map);
}
int32_t edt_OfferToLayers(Ctx& c, const int32_t* m) { return OfferToLayers(c, m); }

} // namespace vx::edt

using namespace vx::edt;

// Routes one message and answers 1 when nothing used it. Words 3 and 4 of the message are the
// window position.
VX_EXPORT int32_t iEDT_Proc(COM_GUI* gui, const int32_t* message) {
    Ctx c;
    if (!message || !Resolve(gui, &c) || !c.area) return 1;
    const int32_t code = message[0];
    // With the measurement window open and no tool chosen, every message but the right press goes
    // to the measure tool. The answer is 0 even when there is no map or no measure routine, so no
    // layer sees it.
    if (COM_GetMeasurementWnd() && CurrentTool(c) == 0 && code != EDT_RIGHT_DOWN) {
        OBJ_Object* layer = FirstLayer(c.page);
        if (const MPL_Map* map = LayerMap(c.docwin, layer)) {
            MPL_Point p = ToXwork(map, message[3], message[4]);
            edt_SnapToGrid(&p, map, c.view);
            c.area->currentPoint[0] = p.x, c.area->currentPoint[1] = p.y;
            if (State().measure) State().measure(c, layer, message);
        }
        return 0;
    }
    // No layer is passed, so a tool can draw its band and be measured but has nothing to store an
    // element in.
    if (c.area->measurementMode) return edt_ToolProc(c, nullptr, message);
    int32_t r = 1;
    if (c.edit) {
        r = edt_ToolProc(c, c.edit, message);
        // The refresh needs both an answer other than 1 and a layer marked as changed;
        // RefreshAfterEdit clears that mark.
        if (r != 1 && Changed(c.edit)) RefreshAfterEdit(c, c.edit);
    } else {
        // The first layer is used only for its map and for the placement afterwards. The layer
        // routine itself gets null, so this step finds no elements; they are reached through the
        // offer to all layers below.
        OBJ_Object* layer = ISL_GetProperty(c.page, DOC_PROP_LOAD_STATE) < 10 ? FirstLayer(c.page) : nullptr;
        r = edt_LayerProc(c, nullptr, message, LayerMap(c.docwin, layer));
        if (r != 1 && (r & 2) && layer) RecomputeComponentLocation(c, layer);
    }
    // Only these codes go on to the page's layers, and only while the message is still unused. The
    // hover of the view mode is told first.
    if (r == 1 && (code == 2025 || code == 2028 || code == 2031 || code == 2034 || code == 2036 || code == 2037)) {
        VVM_MouseMove(c.docwin, message[3], message[4]);
        r = edt_OfferToLayers(c, message);
    }
    return r;
}

// This entry and the next ignore their arguments and report the event as unused.
VX_EXPORT int32_t iEDT_MouseMove(OBJ_Object*, int32_t, int32_t) { return 1; }
VX_EXPORT int32_t iEDT_LeftMouseDown(OBJ_Object*, int32_t, int32_t) { return 1; }
