// Clipping a cut, copy or erase area to the page: an area wholly outside is refused, one
// partly outside has its points clamped to the page's edges (right and bottom one past).
#include <algorithm>
#include <vector>

#include "edt_entries.h"
#include "edt_poly.h"
#include "edt_tools.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"

namespace vx::edt {

// Gives the page's extent in display coordinates, or false when it is empty. The rectangle starts
// out reversed, so an extent that was never filled in also counts as empty. The converted corners
// are put in order again at the end, since the map may flip an axis.
bool PageInDisplay(Ctx& c, const MPL_Map* map, MPL_Rect* out) {
    MPL_Rect page{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    DOC_Get(c.page, DOC_GET_EXTENT, 0, VXLPARAM(&page));
    if (page.x1 > page.x2 || page.y1 > page.y2) return false;
    MPL_Point corners[2] = {{page.x1, page.y1}, {page.x2, page.y2}}, disp[2];
    for (int i = 0; i < 2; ++i) {
        MPL_Point w{};
        MPL_PT_PAGEtoWORK(&corners[i], &w, map);
        // Work units become the finer units by a factor of 4096; the product is formed in 64 bits.
        const MPL_Point x{int32_t(int64_t(w.x) * 4096), int32_t(int64_t(w.y) * 4096)};
        MPL_PT_XWORKtoDISP(&x, &disp[i], map);
    }
    *out = MPL_Rect{std::min(disp[0].x, disp[1].x), std::max(disp[0].x, disp[1].x), std::min(disp[0].y, disp[1].y),
                    std::max(disp[0].y, disp[1].y)};
    return true;
}

// Returns 0 when the area may be used and -1 when it is refused. The points change only when the
// area straddles the page's edge.
int32_t ClipAreaToPage(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area) {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Tested before anything else: where edits outside the image are allowed, the area isn't
    // looked at.
    if (sys && sys->allowEditsOutsideImage == 1) return 0;
    const MPL_Map* map = LayerMap(c.docwin, layer ? layer : FirstLayer(c.page));
    if (!area || !map || !c.page) return -1;
    if (area->type != 3 && area->type != 9 && area->type != 65 && area->type != 68) return -1;
    EEL_POLYGON& p = area->u.polygon;
    if (!p.points || p.pointCount == 0) return -1;
    MPL_Rect page{};
    if (!PageInDisplay(c, map, &page)) return -1;
    std::vector<MPL_Point> disp(p.pointCount);
    MPL_Rect extent{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (uint32_t i = 0; i < p.pointCount; ++i) {
        MPL_PT_XWORKtoDISP(&p.points[i], &disp[i], map);
        extent.x1 = std::min(extent.x1, disp[i].x), extent.x2 = std::max(extent.x2, disp[i].x);
        extent.y1 = std::min(extent.y1, disp[i].y), extent.y2 = std::max(extent.y2, disp[i].y);
    }
    // The page's edges belong to it. For a page from 0 to 999, an area from 1000 to 1200 is
    // refused and one from 999 to 1200 goes on to be clamped.
    if (extent.x2 < page.x1 || extent.x1 > page.x2 || extent.y2 < page.y1 || extent.y1 > page.y2) return -1;
    // An area wholly inside returns here, so its points aren't rounded by a trip through display
    // coordinates.
    if (extent.x1 >= page.x1 && extent.x2 <= page.x2 && extent.y1 >= page.y1 && extent.y2 <= page.y2) return 0;
    for (uint32_t i = 0; i < p.pointCount; ++i) {
        MPL_Point d = disp[i];
        // With the page at 0 to 999, -20 becomes 0 and 1200 becomes 1000, one past the last column
        // so that column stays within the area.
        if (d.x < page.x1) d.x = page.x1;
        else if (d.x > page.x2) d.x = page.x2 + 1;
        if (d.y < page.y1) d.y = page.y1;
        else if (d.y > page.y2) d.y = page.y2 + 1;
        MPL_PT_DISPtoXWORK(&d, &p.points[i], map);
    }
    // The points have moved, so the stored bounding rectangle has to be found again.
    EGF_CalcPolygonMer(area, map);
    return 0;
}

int32_t rast_ClipAreaToPage(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area) { return ClipAreaToPage(c, layer, area); }

} // namespace vx::edt
