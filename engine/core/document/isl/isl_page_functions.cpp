// Page functions: title, number, 3D and object tests, a region written to a raster file, a
// quarter-turn display rotation, and a window rectangle kept on the desktop.
#include "isl_pageutil.h"

#include <algorithm>
#include <cstring>

#include "document/sdf/sdf_internal.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "raster/render/rndr_internal.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/pil.h"
#include "vx/sel_clor.h"

using namespace vx::pageutil;

namespace {

int32_t Kind(OBJ_Object* l) { return int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)); }
// A raster layer counts as content whatever it holds; other layers are asked for elements.
bool HasObjects(OBJ_Object* l) {
    return Kind(l) == DOC_LAYER_RASTER || vx::later::Get().elements.objectsPresent(l) != 0;
}

// Both x values come first, then both y values, the same order as the int32 rectangles of Place
// and ISL_CheckWinCoords.
struct Area {
    int32_t x1, x2, y1, y2;
};

// The desktop inset by 3 pixels on every side.
Area DesktopArea() {
    const os::window::Rect r = os::window::GetScreenRect();
    return {r.left + 3, r.right - 3, r.top + 3, r.bottom - 3};
}

// The client area of the frame's first child, inset by 3: the documents' area. A frame that
// is itself the document window (the view control's, which has no child) gives its own client
// area; the desktop only when there is no frame.
Area PlacementArea() {
    auto frame = os::window::HWND(MSG_GetFrameWnd());
    auto child = frame ? os::window::GetFirstChild(frame) : os::window::HWND(0);
    if (!child) child = frame;
    os::window::Rect c{};
    if (!child || !os::window::GetClientRect(child, &c)) return DesktopArea();
    // The client rectangle is relative to its window, so both corners are converted to screen
    // coordinates before the inset.
    os::window::Point tl{c.left, c.top}, br{c.right, c.bottom};
    os::window::ClientToScreen(child, &tl);
    os::window::ClientToScreen(child, &br);
    return {tl.x + 3, br.x - 3, tl.y + 3, br.y - 3};
}

// Codes 1 to 4 are the corners, 5 to 8 the middles of the top, bottom, left and right edges, 9 the
// centre. Any other code leaves r as it was.
void Place(int32_t* r, const Area& a, int32_t w, int32_t h, int32_t code) {
    const int32_t mx = a.x1 + (a.x2 - a.x1) / 2, my = a.y1 + (a.y2 - a.y1) / 2;
    // Halves are rounded up, so a centred odd size grows by one. Example: w = 101 in an area from
    // 3 to 1917 gives mx = 960 and hw = 51, thus 909 to 1011, 102 wide.
    const int32_t hw = (w + 1) / 2, hh = (h + 1) / 2;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    switch (code) {
    case 1: x1 = a.x1, x2 = a.x1 + w, y1 = a.y1, y2 = a.y1 + h; break;
    case 2: x1 = a.x2 - w, x2 = a.x2, y1 = a.y1, y2 = a.y1 + h; break;
    case 3: x1 = a.x1, x2 = a.x1 + w, y1 = a.y2 - h, y2 = a.y2; break;
    case 4: x1 = a.x2 - w, x2 = a.x2, y1 = a.y2 - h, y2 = a.y2; break;
    case 5: x1 = mx - hw, x2 = mx + hw, y1 = a.y1, y2 = a.y1 + h; break;
    case 6: x1 = mx - hw, x2 = mx + hw, y1 = a.y2 - h, y2 = a.y2; break;
    case 7: x1 = a.x1, x2 = a.x1 + w, y1 = my - hh, y2 = my + hh; break;
    case 8: x1 = a.x2 - w, x2 = a.x2, y1 = my - hh, y2 = my + hh; break;
    case 9: x1 = mx - hw, x2 = mx + hw, y1 = my - hh, y2 = my + hh; break;
    default: return;
    }
    r[0] = x1, r[1] = x2, r[2] = y1, r[3] = y2;
}

} // namespace

// The buffer needs 81 bytes. Without one the stored name itself is returned, which may be null;
// with one the result is always a string, empty when there is no name.
const char* ISL_GetPageTitle(OBJ_Object* object, char* buffer) {
    const auto* name = reinterpret_cast<const char*>(ISL_GetProperty(object, DOC_PROP_NAME));
    if (!buffer) return name;
    if (name) {
        strncpy(buffer, name, 80);
        // strncpy writes no terminator when the name has 80 characters or more.
        buffer[80] = 0;
    } else {
        buffer[0] = 0;
    }
    return buffer;
}

int32_t ISL_GetPageNumber(OBJ_Object* page) { return int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)); }

int32_t ISL_Is3D(OBJ_Object* page) {
    if (!page || !DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0)) return 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (ISL_GetProperty(l, DOC_PROP_3DMODEL)) return 1;
    return 0;
}

// The answer is in *flag; the return value is -1 only for null arguments.
VXSTATUS ISL_PageCheckForObjects(int32_t* flag, OBJ_Object* page) {
    if (!flag || !page) return -1;
    *flag = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        // The first layer that DOC_Validate rejects ends the walk, with the flag still 0 and the
        // return value 0.
        if (DOC_Validate(l, 8, 0, 0) != 0) break;
        if (HasObjects(l)) {
            *flag = 1;
            break;
        }
    }
    return 0;
}

int32_t ISL_DocCheckForObjects(OBJ_Object* object) {
    if (!object) return 0;
    // A layer is judged by itself; any other object is taken as the start of a chain of pages, and
    // the first page with content settles the answer.
    if (OBJ_GetTypeTrace(object, VX_HERE) == OBJ_TYPE_LAYER)
        return DOC_Validate(object, 8, 0, 0) == 0 && HasObjects(object) ? 1 : 0;
    for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_FIRST_PAGE, 0, 0)); p;
         p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_LOADED, 0, 0))) {
        int32_t flag = 0;
        if (ISL_PageCheckForObjects(&flag, p) == 0 && flag) return 1;
    }
    return 0;
}

VXSTATUS ISL_ObjectRotate(OBJ_Object* view, OBJ_Object* object, int32_t direction) {
    if (!view || !object) return -1;
    const int32_t type = OBJ_GetTypeTrace(object, VX_HERE);
    if (type <= 66) return -1;
    const int32_t q = int32_t(ISL_GetViewProperty(view, object, DOC_VIEW_ROTATION));
    if (q < 0 || q > 3) return -1;
    // The count is the map's rotation code, whose quarter turns go counter-clockwise as the
    // page is seen (like every angle of the system): a turn to the left adds one, a turn to
    // the right takes one away.
    int32_t n = 0;
    switch (direction) {
    case 1: n = (q + 1) % 4; break;
    // Adding 3 is one step back modulo 4 without going negative: from q = 0 it gives 3, where q -
    // 1 would give -1.
    case 2: n = (q + 3) % 4; break;
    case 3: n = (q + 2) % 4; break;
    default: return -1;
    }
    if (type == OBJ_TYPE_DOCUMENT || type == OBJ_TYPE_PAGE) {
        // The rotation is stored first, then DOC_SET_MAPS is sent for this view.
        ISL_SetViewProperty(view, object, DOC_VIEW_ROTATION, n);
        DOC_Set(object, DOC_SET_MAPS, VXLPARAM(view), 0);
        return 0;
    }
    if (type != OBJ_TYPE_LAYER) return -1;
    OBJ_Object* page = OBJ_GetParentTrace(object, VX_HERE);
    // The map's code holds the quarter turns in its two low bits and the page's mirroring as 4: n
    // = 3 on a mirrored page gives 7. The view property below gets n without the mirror bit.
    const int32_t code = n | (page && ISL_GetViewProperty(view, page, DOC_VIEW_MIRROR) ? 4 : 0);
    MPL_Map* map = MapIn(view, object);
    // Tested before anything is written, so a failure leaves map and view property in step.
    if (!map) return -1;
    map->rotation = code;
    map->compRotation = code;
    ISL_SetViewProperty(view, object, DOC_VIEW_ROTATION, n);
    return 0;
}

// r is x1, x2, y1, y2. c is least width, greatest width, least height, greatest height and
// placement code; its limits are corrected in place, so the caller sees the values used.
int32_t* ISL_CheckWinCoords(int32_t* r, int32_t* c) {
    if (!r || !c) return r;
    const Area desk = DesktopArea();
    const int32_t dw = desk.x2 - desk.x1, dh = desk.y2 - desk.y1;
    if (c[0] < 50 || c[0] == -1) c[0] = 50;
    // -1 stands for no limit. Example: a screen 1920 wide gives dw = 1914, so the greatest width
    // becomes 1908.
    if (c[1] == -1 || c[1] >= dw) c[1] = dw - 6;
    if (c[2] < 50 || c[2] == -1) c[2] = 50;
    if (c[3] == -1 || c[3] >= dh) c[3] = dh - 6;
    // Four zeros mean no position yet: the window gets its least size at the place c[4] names.
    if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) {
        Place(r, PlacementArea(), c[0], c[2], c[4]);
        return r;
    }
    // Taken in 64 bits because the difference of two int32 values can overflow; the absolute value
    // accepts swapped corners.
    int64_t w = std::abs(int64_t(r[1]) - r[0]), h = std::abs(int64_t(r[3]) - r[2]);
    // std::clamp needs its upper bound not below the lower, which std::max ensures when the
    // greatest width is less than the least.
    w = std::clamp<int64_t>(w, c[0], std::max(c[0], c[1]));
    h = std::clamp<int64_t>(h, c[2], std::max(c[2], c[3]));
    int32_t x1 = std::min(r[0], r[1]), y1 = std::min(r[2], r[3]);
    int32_t x2 = int32_t(std::min<int64_t>(int64_t(x1) + w, INT32_MAX));
    int32_t y2 = int32_t(std::min<int64_t>(int64_t(y1) + h, INT32_MAX));
    if (x1 < desk.x1) x1 = desk.x1, x2 = int32_t(x1 + w);
    // Moves the rectangle without changing its width: with a right limit of 1917, 1800 to 2100
    // becomes 1617 to 1917. Coming after the left test, it wins when the width exceeds the
    // desktop, and the left edge then lies outside.
    if (x2 > desk.x2) x2 = desk.x2, x1 = int32_t(x2 - w);
    if (y1 < desk.y1) y1 = desk.y1, y2 = int32_t(y1 + h);
    if (y2 > desk.y2) y2 = desk.y2, y1 = int32_t(y2 - h);
    r[0] = x1, r[1] = x2, r[2] = y1, r[3] = y2;
    return r;
}

VXSTATUS ISL_RegionToFile(OBJ_Object* window, OBJ_Object* page, const int32_t* rect, int32_t format,
                          OBJ_Object* storage) try {
    if (!page || !rect || !storage) return -1;
    if (rect[0] >= rect[1] || rect[2] >= rect[3]) return -1;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // 200 dpi serves when no positive setting exists. The raster layer's own resolution replaces
    // either one when the setting asks for it and the window has a map for that layer.
    int32_t dpi = sys && sys->mergeDpi > 0 ? sys->mergeDpi : 200;
    OBJ_Object* raster = window ? RasterLayerIn(window, page) : nullptr;
    if (sys && sys->mergeToRasterDpi && raster)
        if (const MPL_Map* m = MapIn(window, raster)) dpi = std::max(1, ToInt(MapYRes(m) + 0.5));
    OBJ_Object* header = HEL_AllocateHeader();
    OBJ_Object* view = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = InfoOf(view);
    int32_t result = -1;
    if (header && u) {
        u->window = window;
        u->page = page;
        u->xres = u->yres = dpi;
        u->colours = 2;
        if (window)
            if (auto* g = reinterpret_cast<const COM_GUI*>(ISL_GetProperty(window, ISL_WINPROP_GUI))) u->gui = *g;
        // The page's data must be loaded before rendering; a load error is returned as it is and
        // no region is rendered.
        result = DOC_LoadAllData(page);
        const MPL_Rect region{rect[0], rect[1], rect[2], rect[3]};
        SEL_CLOR* colours = nullptr;
        int32_t w = 0, l = 0;
        OBJ_Object* store = result == 0 ? RenderRegion(view, &region, &w, &l, &colours)
                                        : nullptr;
        // From here on -1 is the assumed outcome, and only a committed file turns it into 0.
        if (result == 0) result = -1;
        Header* hd = HEL_Data(header);
        if (store && hd) {
            hd->format = format & 0xFFFF;
            hd->xres = hd->yres = dpi;
            hd->length = l;
            hd->width = w;
            hd->imageLength = uint32_t(l);
            hd->imageWidth = uint32_t(w);
            hd->stripCount = 1;
            SEL_CLOR_Free(hd->colours);  // the fresh header's own two colours
            // The header gets its own copy because the rendered map is freed separately below.
            hd->colours = colours ? SEL_CLOR_Copy(colours) : SEL_CLOR_Alloc(2);
            vx::doc::SaveTarget out;
            if (out.begin(storage) == 0)
                if (OBJ_Object* file = out.open()) {
                    int32_t r = PIL_SaveRast(store, file, header, nullptr, format, 0, nullptr, nullptr, nullptr, 0, nullptr);
                    // The file is closed before the commit, and a failed close counts like a
                    // failed write: commit is then not called.
                    if (FLR_Close(file) != 0) r = -1;
                    if (r == 0 && out.commit() == 0) result = 0;
                }
        }
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        if (colours) SEL_CLOR_Free(colours);
    }
    // Reached on success and on failure alike, so each object is tested, as either allocation may
    // have given null.
    if (view) ISL_UtilInfoFree(view);
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    return result;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
