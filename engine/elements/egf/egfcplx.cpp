// Complex lines: a polyline whose line style's pieces are slots for its own members, its
// appearance taken from its style in the document's complex line style list.
#include "eelint.h"

#include "vx/cfg.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "vx/alloc_guard.h"

namespace {

constexpr int32_t kUnitPixels = 14;

} // namespace

int32_t EGF_DrwComplexLine(COM_GUI* gui, EEL_OBJECT* e, const EGF_LINESTYLE* style, CFG_DashRecord* table, void*,
                           VXLPARAM, const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d, const EEL_MER*,
                           int32_t) try {
    if (!gui || !e || !style || EGF_GetObjectClass(e) != EEL_CLASS_COMPLEX) return 0;
    const EEL_COMPLEX& x = e->u.complex;
    if (!x.points || x.pointCount == 0) return 0;
    uint32_t colour = EGF_ResolveColour(style->line.colour, cad);
    uint32_t options = (d && d->overrideSwitch && d->overrideColour != 0x8000000) || (cad && cad->colour != 0x8000000) ||
                       EGF_DspWord(d, EGF_DSP_COLOUR_LOCK);
    const CFG_DashRecord* record = EGF_SelectDashPattern(table, style->line.lineStyle);
    const EEL_MEAS& wm = style->line.width;
    int32_t wx = 1, wd = 1;
    // The width is kept in two scales, wx in 1/4096 pixel and wd in whole pixels, both rounded up
    // here: 1.5 pixels give 6144 and 2. With another unit and no map both stay 1.
    if (wm.unit == kUnitPixels) {
        wx = eel::Trunc(std::ceil(wm.value * 4096.0));
        wd = eel::Trunc(std::ceil(wm.value));
    } else if (map) {
        wx = EGF_GetPixelMeas(&wm, map);
        wd = MPL_SC_XWORKtoDISP(wx, map);
    }
    if (wd < 1 || EGF_DspWord(d, EGF_DSP_THIN_PEN)) wx = wd = 1;
    // Applied after the thin-pen switch, so a configured minimum can widen a line that was just
    // set to 1.
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (minimum > 0 && map) {
        int32_t work = MPL_ORD_PAGEtoWORK(minimum, map);
        wx = std::max(wx, MPL_ORD_WORKtoXWORK(work));
        wd = std::max(wd, MPL_SC_WORKtoDISP(work, map));
    }
    // A mask entry is looked up by the resolved colour. Types 1 and 2 replace the width after the
    // minimum has been applied, so theirs is final; type 1 may change the colour too. The width is
    // passed divided by 4096: 8192 goes in as 2.0.
    if (OBJ_Object* masks = EGF_GetDisplayMaskTable(d)) {
        uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
        int32_t type = CFG_GetMaskType(masks, r, g, b);
        if ((type == 1 || type == 2) && map) {
            double w = CFG_GetMaskWidth(masks, r, g, b, wx * 0.000244140625, double(MPL_GetXres(map)));
            wx = eel::Trunc(w * 4096.0);
            wd = MPL_SC_XWORKtoDISP(wx, map);
        }
        uint8_t nr = r, ng = g, nb = b;
        if (type == 1 && CFG_GetMaskRGB(masks, r, g, b, &nr, &ng, &nb) == 0)
            colour = uint32_t(nr) | uint32_t(ng) << 8 | uint32_t(nb) << 16;
    }
    // A copy, because the points may be turned into display coordinates in place and the element
    // must keep its own.
    std::vector<MPL_Point> pts(x.pointCount);
    for (uint32_t i = 0; i < x.pointCount; ++i) pts[i] = MPL_Point{x.points[i].x, x.points[i].y};
    // This choice must hold throughout: display points go with wd and mode 2, the others with wx
    // and mode 3. A mix would measure dashes and width in different scales.
    bool pixels = (table && table->unit == kUnitPixels) || wm.unit == kUnitPixels;
    if (pixels && map)
        for (MPL_Point& p : pts) {
            MPL_Point q = p;
            MPL_PT_XWORKtoDISP(&p, &q, map);
            p = q;
        }
    double length = 0;
    // Each segment is cut to a whole number before adding: two segments of 3.6 make 6, not 7.
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        length += std::trunc(std::hypot(double(pts[i + 1].x) - pts[i].x, double(pts[i + 1].y) - pts[i].y));
    DashState* saved = EGF_PushDashPattern(style->line.lineStyle, eel::Trunc(length), table, map, d, pixels ? 2 : 3,
                                           style->dashScale);
    uint32_t flags = style->line.lineFlags;
    EGF_DrawComplexLineBody(gui, e, pts.data(), uint32_t(pts.size()), pixels ? wd : wx, colour, flags & 7,
                            (flags >> 3) & 0xFF, (flags >> 11) & 0xFF, map, d,
                            style->penNumber == 0xFFFF ? -1 : int32_t(style->penNumber), options, record);
    EGF_PopDashPattern(saved);
    return 0;
} VX_ON_ALLOC_FAILURE(0)
