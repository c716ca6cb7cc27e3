// The context menu's region commands: cut or copy what lies in a dragged rectangle, and
// select or deselect the edit layer's elements inside it.
#include <algorithm>

#include "edt_cutcopy.h"
#include "edt_region.h"
#include "edt_tools.h"

#include "os/window.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace vx::edt {

namespace {

// The window rectangle in the layer's extended work coordinates.
bool ToXworkRect(const MPL_WinRect* rect, const MPL_Map* map, MPL_Rect* out) {
    if (!rect || !map) return false;
    MPL_Rect disp{};
    if (MPL_WINtoDISP(rect, &disp) != 0 || MPL_DISPtoXWORK(&disp, out, map) != 0) return false;
    if (out->x1 > out->x2) std::swap(out->x1, out->x2);
    if (out->y1 > out->y2) std::swap(out->y1, out->y2);
    return true;
}

int32_t CutCopyRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect, int32_t command) {
    Ctx c;
    if (!ResolveDocwin(docwin, &c) || !c.area || !rect) return -1;
    if (page) c.page = page;
    OBJ_Object* layer = c.edit;
    const MPL_Map* map = LayerMap(docwin, layer ? layer : FirstLayer(c.page));
    MPL_Rect x{};
    if (!map || !ToXworkRect(rect, map, &x)) return -1;
    // A rectangle with no pixels inside holds nothing to cut.
    if (rect->right <= rect->left || rect->bottom <= rect->top) {
        COM_EnableRefWnd(c.gui, 1);
        return 0;
    }
    EEL_OBJECT* box = EEL_AllocObject(65);
    if (!box) return -1;
    EEL_POINT pts[4] = {{x.x1, x.y1}, {x.x2, x.y1}, {x.x2, x.y2}, {x.x1, x.y2}};
    box->u.polygon.points = pts;
    box->u.polygon.pointCount = 4;
    box->attribute = 0xFFFF;
    EGF_CalcPolygonMer(box, map);
    // Below one work unit either way the region is a slip of the hand.
    if (int64_t(x.x2) - x.x1 > 4095 && int64_t(x.y2) - x.y1 > 4095) {
        EEL_OBJECT* added = CutCopyArea(c, layer, box, command);
        if (command == EDT_EDIT_CUT && added && layer) {
            EEL_AddUndoItem(LayerView(docwin, layer), EEL_UNDO_ADD, added, nullptr);
            RefreshAfterEdit(c, layer);
        }
        COM_UI_Refresh(docwin);
    }
    COM_EnableRefWnd(c.gui, 1);
    // The points are ours, not the element's.
    box->u.polygon.points = nullptr;
    box->u.polygon.pointCount = 0;
    EEL_FreeObject(box);
    return 0;
}

int32_t SelectRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect, bool select) {
    Ctx c;
    if (!ResolveDocwin(docwin, &c) || !rect) return -1;
    if (page) c.page = page;
    if (!c.edit) return -1;
    MPL_Rect x{};
    if (!ToXworkRect(rect, LayerMap(docwin, c.edit), &x)) return -1;
    OBJ_Object* view = LayerView(docwin, c.edit);
    DrawGroupHighlights(c, c.edit);
    if (select) EEL_SelectByFrame(view, &x);
    else EEL_DeselectByFrame(view, &x);
    DrawGroupHighlights(c, c.edit);
    COM_UI_Refresh(docwin);
    os::window::ReleaseCapture();
    COM_EnableRefWnd(c.gui, 1);
    return 0;
}

} // namespace

} // namespace vx::edt

int32_t iEDT_CutRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect) {
    return vx::edt::CutCopyRegion(docwin, page, rect, EDT_EDIT_CUT);
}
int32_t iEDT_CopyRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect) {
    return vx::edt::CutCopyRegion(docwin, page, rect, EDT_EDIT_COPY);
}
int32_t iEDT_SelectObjectsInRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect) {
    return vx::edt::SelectRegion(docwin, page, rect, true);
}
int32_t iEDT_DeselectObjectsInRegion(OBJ_Object* docwin, OBJ_Object* page, const MPL_WinRect* rect) {
    return vx::edt::SelectRegion(docwin, page, rect, false);
}
