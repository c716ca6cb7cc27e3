// The icon tool: press, drag and release place one icon at the release point, aligned to
// a display pixel, with one undo item.
#include "edt_poly.h"
#include "edt_tools.h"

#include "os/window.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

namespace win = os::window;

MPL_Point Current(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, LayerMap(c.docwin, layer), c.view);
    return p;
}

[[gnu::used]] void icon_Press(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || c.area->gesture) return;
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    if (c.gui && c.gui->hwnd) win::SetCapture(c.gui->hwnd);
    c.area->element.u.icon.anchor = Current(c, layer);
}

[[gnu::used]] void icon_Move(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area || !c.area->gesture) return;
    c.area->element.u.icon.anchor = Current(c, layer);
}

[[gnu::used]] void icon_Release(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->gesture) return;
    win::ReleaseCapture();
    EEL_OBJECT& e = c.area->element;
    if (const MPL_Map* map = LayerMap(c.docwin, layer)) {
        MPL_Point d{};
        MPL_PT_XWORKtoDISP(&e.u.icon.anchor, &d, map);
        MPL_PT_DISPtoXWORK(&d, &e.u.icon.anchor, map);
        EGF_CalcIconMer(&e, map);
        // Under the hotspot tool the icon is a hotspot's area, never an element of its own.
        if (!c.area->measurementMode && CurrentTool(c) != EDT_TOOL_HOTSPOT) StoreElement(c, layer, &e);
    }
    c.area->gesture = 0;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

[[maybe_unused]] const bool kInstalled = (InstallIconTool(), true);

} // namespace

void InstallIconTool() {
    ToolSteps& s = State().steps[TOOL_ICON];
    s.down = icon_Press;
    s.up = icon_Release;
    s.move = icon_Move;
}

} // namespace vx::edt
