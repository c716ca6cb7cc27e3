// Deskew, despeckle and crop of a page's raster: the shared preparation (colours, source
// layer, rasterizing first, clip), the largest angle a page may be deskewed by, the measured
// skew, the automatic crop range and the standard paper size around a crop.
#include "isl_pageutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/sysinfo.h"
#include "vx/alloc_guard.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

using namespace vx::pageutil;

namespace {

// The values index kFeature in Prepare, so the order here and there must stay the same.
enum Op { kDeskew, kDespeckle, kCrop };

// Radians in one degree; kTwentieth below is a twentieth of it, the fine step of the angle search.
constexpr double kDegree = 0.01745329251888889;
constexpr double kTwentieth = 0.0008726646259444446;

const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }
// A missing or non-positive setting falls back to 200.
int32_t MergeDpi() {
    const CFG_SystemSettings* s = System();
    return s && s->mergeDpi > 0 ? s->mergeDpi : 200;
}

OBJ_Object* RasterData(OBJ_Object* layer) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
}
Header* HeaderOf(OBJ_Object* layer) {
    return HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
}

// What the preparation leaves for the raster operation.
struct Prepared {
    OBJ_Object* source = nullptr;
    MPL_Map* map = nullptr;
    OBJ_Object* temporary = nullptr;  // a rasterized copy of the page, destroyed at the end
    // In work units of map, and meaningful when hasClip is set.
    MPL_Rect clip{};
    bool hasClip = false;
    // Runs on each way out of an operation, exceptions included. When the page was rasterized,
    // source is this same temporary, so neither it nor map may be used after the Prepared is gone.
    ~Prepared() {
        if (temporary) OBJ_DestroyObjectTrace(temporary, VX_HERE);
    }
};

// Settles colours, resolution, source layer and clip before a raster operation. The source is
// either the window's active raster or a temporary layer holding the whole page as a raster. It
// writes to the utility record as it goes, so callers do their cheap checks first.
int32_t Prepare(OBJ_Object* o, Op op, Prepared& p) {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->pageView || !u->page) return -1;
    if (u->colours == 0) u->colours = 2;
    if (u->window && DOC_Get(u->page, DOC_GET_DESCRIPTOR, VXLPARAM(u->window), 0)) {
        if (OBJ_Object* raster = RasterLayerIn(u->window, u->page)) {
            const auto* pal = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(u->window, raster, DOC_VIEW_PALETTE));
            if (pal) {
                // A crop takes the number of colours in use, the other operations the full power
                // of two: an 8-bit palette with 200 used gives 200 for a crop and 256 for a
                // deskew. The clamp keeps the shift within 1 << 24.
                const int32_t n =
                    op == kCrop ? pal->coloursUsed : int32_t(1) << std::clamp(SEL_CLOR_GetNumBits(pal), 0, 24);
                // The palette can raise the caller's colour count but not lower it.
                u->colours = std::max(u->colours, n);
            }
        }
    }
    p.source = u->window ? RasterLayerIn(u->window, u->page) : nullptr;
    p.map = p.source ? MapIn(u->window, p.source) : nullptr;
    if (!p.source || !p.map) {
        // Without a usable raster the merge resolution serves, since the page may still be
        // rasterized below.
        u->xres = u->yres = MergeDpi();
    } else {
        u->xres = ToInt(MapXRes(p.map) + 0.5);
        u->yres = ToInt(MapYRes(p.map) + 0.5);
    }
    // -1 means no turn has been settled yet, and ISL_UtilKeepHeaderRotation accepts it with any
    // view rotation.
    u->resultRotation = -1;
    static const int32_t kFeature[] = {1036, 1037, 1038};
    // The test is for exactly 1: a -1 answer, for a layer kind the check does not handle, takes
    // the plain raster path.
    if (CFG_UIconfigured(kFeature[op]) && ISL_PageHasVectorContent(u->page, nullptr) == 1) {
        // ApplyPass hands this value to OwnView as the preparation flags.
        u->rasterizeMode = op == kCrop ? 32 : 64;
        if (op == kCrop) {
            MPL_Rect ext{};
            DOC_Get(u->page, DOC_GET_EXTENT, 0, VXLPARAM(&ext));
            // The rasterized page starts at 0,0, so the crop is made relative to the page extents:
            // with the extents starting at x 300, a crop of 500 to 900 becomes 200 to 600.
            // ISL_PageCrop must therefore read u->crop after this call.
            u->crop[0] -= ext.x1, u->crop[1] -= ext.x1, u->crop[2] -= ext.y1, u->crop[3] -= ext.y1;
            ISL_SetViewProperty(u->window, u->page, DOC_VIEW_WORK_RECT, VXLPARAM(u->crop));
        }
        const int32_t r = ISL_PageUtilApply(o, nullptr);
        // Ownership passes to p, and the field is cleared so that the operation's own result can
        // take its place.
        p.temporary = u->resultLayer;
        u->resultLayer = nullptr;
        u->rasterizeMode = 0;
        if (r != 0 || !p.temporary) return -1;
        p.source = p.temporary;
        // The map that ISL_UtilMakeResultLayer set for the null view.
        p.map = MapIn(nullptr, p.temporary);
        // ApplyPass may have left 0 here, which would affect the header turn of the final result.
        u->resultRotation = -1;
    } else {
        if (!p.source || !p.map) return -1;
        // Hidden in the object's own view, not the window's. Otherwise these layers would count as
        // shown beside the raster when ISL_UtilKeepHeaderRotation decides about the result.
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            const VXLPARAM kind = ISL_GetProperty(l, DOC_PROP_LAYER_KIND);
            if (kind != 1 && kind != 10 && ISL_GetViewProperty(o, l, DOC_VIEW_VISIBLE)) ISL_SetViewProperty(o, l, DOC_VIEW_VISIBLE, 0);
        }
    }
    const Header* h = HeaderOf(p.source);
    // When the two sizes in the header differ, the work is confined to width by length. A width of
    // 1700 against an imageWidth of 1728 clips to columns 0 to 1699, both ends included.
    if (h && p.map && (int64_t(h->imageLength) != h->length || int64_t(h->imageWidth) != h->width)) {
        MPL_Rect c{0, h->width - 1, 0, h->length - 1};
        MPL_COMPtoWORK(&c, &p.clip, p.map);
        p.hasClip = true;
    }
    return 0;
}

// A result raster made the object's layer; the operation's own colour map goes unless the
// source header owns it.
int32_t Finish(OBJ_Object* o, const Prepared& p, OBJ_Object* raster, SEL_CLOR* colours) {
    ISL_UtilInfo* u = InfoOf(o);
    if (!raster) {
        // Compared by pointer: the operation may hand back the header's own map, and freeing that
        // would leave the source layer with a dangling one.
        if (colours && (!HeaderOf(p.source) || colours != HeaderOf(p.source)->colours)) SEL_CLOR_Free(colours);
        return u->error != 0 ? -2 : -1;
    }
    // The result layer copies the colours, so the operation's map can be released after this. The
    // raster belongs to the layer on success and is destroyed here on failure.
    if (ISL_UtilMakeResultLayer(o, raster, colours) != 0) {
        OBJ_DestroyObjectTrace(raster, VX_HERE);
        return -1;
    }
    const Header* h = HeaderOf(p.source);
    if (colours && (!h || colours != h->colours)) SEL_CLOR_Free(colours);
    return 0;
}

// Borrowed from the header, so not the caller's to free.
SEL_CLOR* SourceColours(const Prepared& p) {
    const Header* h = HeaderOf(p.source);
    return h ? h->colours : nullptr;
}

// The header's colour map goes in by address and may come back as another; Finish tells the two
// apart by pointer.
int32_t Process(OBJ_Object* o, Prepared& p, double angle, MPL_Rect* clip) {
    ISL_UtilInfo* u = InfoOf(o);
    int32_t w = 0, l = 0;
    SEL_CLOR* colours = SourceColours(p);
    u->error = 0;
    auto* raster = static_cast<OBJ_Object*>(
        PIL_LayerProcess(&u->gui, p.source, p.map, angle, 0, clip, &w, &l, &colours, &u->error));
    return Finish(o, p, raster, colours);
}

} // namespace

// Finds how far the page can turn before reach gets to 1800 pixels, then limits the answer to 0 to
// 10 degrees.
VXSTATUS ISL_PageDeskewMaxAngle(OBJ_Object* window, OBJ_Object* page, double* angle) {
    if (!angle || !page || !window || !DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0)) return -1;
    *angle = 0;
    double width = 0, height = 0;
    if (CFG_UIconfigured(1036)) {
        if (DOC_CountUndeletedChildren(page) < 1) return -1;
        VDS_Func(window, VDS_WORK_RECT, page, 0);
        const auto* e = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(window, page, DOC_VIEW_WORK_RECT));
        if (!e) return -1;
        const double dpi = MergeDpi();
        // The edges are inclusive page units, 1200 to the inch: 0 to 10199 at 200 dpi gives 10200
        // * 200 / 1200 = 1700 pixels.
        width = (std::abs(double(e[1]) - e[0]) + 1) * dpi / 1200.0;
        height = (std::abs(double(e[3]) - e[2]) + 1) * dpi / 1200.0;
    } else {
        const Header* h = HeaderOf(RasterLayerIn(window, page));
        if (!h) return -1;
        width = h->width;
        height = h->length;
    }
    // Stands when no limit is found, and the final clamp turns it into 10.
    double degrees = 90;
    // 3240000 is 1800 squared, so a page whose diagonal is under 1800 pixels skips the search.
    if (width * width + height * height >= 3240000.0) {
        auto reach = [&](double a) { return std::sin(a) * width + (1 - std::cos(a)) * height; };
        // Whole degrees first. For 20000 by 10000 pixels, reach is about 1781 at 5 degrees and
        // over 1800 at 6, so the loop stops at 6.
        double a = 0;
        while (a < 1.57 && reach(a) < 1800) a += kDegree;
        if (a <= 1.57) {
            // Back to the last degree that fitted, then on in twentieths: 5.05 still fits and 5.10
            // does not.
            a -= kDegree;
            while (reach(a) < 1800) a += kTwentieth;
            const double memory = std::max<double>(double(os::sysinfo::GlobalMemoryStatus().totalPhys / 1024), 1000000.0);
            // The first step back is unconditional and returns to the last angle that fitted, 5.05
            // in the example. More follow while the turned page's extent exceeds the memory
            // figure, which is in kilobytes and at least 1000000.
            do a -= kTwentieth;
            while (a > 0 && memory < std::sin(a) * height + std::cos(a) * width);
            degrees = a / kDegree;
        }
    }
    *angle = std::clamp(degrees, 0.0, 10.0);
    return 0;
}

// Measures the skew of a layer's raster. The angle is set to 0 before the checks, so a failed call
// leaves a usable value.
VXSTATUS ISL_PageDeskewGuess(double* angle, double largest, OBJ_Object* layer, double aspect) {
    if (angle) *angle = 0;
    if (!angle || !layer || !Finite(largest) || !Finite(aspect)) return -1;
    OBJ_Object* raster = RasterData(layer);
    if (!raster || OBJ_GetTypeTrace(raster, VX_HERE) != 462) return -1;
    COM_GUI gui;
    COM_InitGUI(&gui);
    double measured = 0;
    int32_t cancel = 0;
    const int32_t r = PIL_GetDeskewAngle(&gui, raster, &measured, &cancel, 0);
    // A cancelled or failed measurement counts as no skew, but r is still what the caller gets
    // back.
    if (cancel || r != 0 || !Finite(measured)) measured = 0;
    // Corrects an angle measured on pixels that are not square: with aspect 2, a measured 5
    // degrees becomes atan(2 * tan 5), about 9.9.
    if (aspect != 1.0) measured = std::atan(aspect * std::tan(measured * kDegree)) / kDegree;
    // An angle beyond the limit is dropped rather than clamped, because a partial turn would still
    // leave the page skewed.
    if (!Finite(measured) || measured > largest || measured < -largest) {
        *angle = 0;
        return -1;
    }
    *angle = measured;
    return r;
}

VXSTATUS ISL_PageDeskew(OBJ_Object* o) try {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->pageView || !u->page || !Finite(u->angle)) return -1;
    double largest = 0;
    if (ISL_PageDeskewMaxAngle(u->window, u->page, &largest) != 0) return -1;
    // A small tolerance lets a slightly rounded angle through: against a limit of 5.05, 5.055
    // passes and 5.07 is refused. This comes before Prepare, which may rasterize the whole page.
    if (std::fabs(double(u->angle)) > largest + 0.01 + 1e-9) return -1;
    Prepared p;
    if (Prepare(o, kDeskew, p) != 0) return -1;
    // The raster process turns in the deskew angle's own sense (counter-clockwise positive).
    return Process(o, p, double(u->angle), p.hasClip ? &p.clip : nullptr);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PageDespeckle(OBJ_Object* o) try {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page || DOC_CountUndeletedChildren(u->page) < 1) return -1;
    Prepared p;
    if (Prepare(o, kDespeckle, p) != 0) return -1;
    // Finish chooses between -2 and -1 by this field, so an earlier operation's error must not
    // linger.
    u->error = 0;
    auto* raster = static_cast<OBJ_Object*>(PIL_LayerDespeckle(&u->gui, p.source, u->blkSpeckleSize, u->whtSpeckleSize,
                                                                u->blkBoundBox, u->whtBoundBox, u->despeckleMode,
                                                                p.hasClip ? &p.clip : nullptr, p.map, &u->error));
    // Null colours make ISL_UtilMakeResultLayer give the new header a fresh two-colour map.
    return Finish(o, p, raster, nullptr);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PageCrop(OBJ_Object* o) try {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page || DOC_CountUndeletedChildren(u->page) < 1) return -1;
    // An edge pair enclosing nothing is refused; a reversed pair passes this test.
    if (u->crop[0] == u->crop[1] || u->crop[2] == u->crop[3]) return -1;
    Prepared p;
    if (Prepare(o, kCrop, p) != 0) return -1;
    // Built after Prepare, which may have shifted the crop and chosen another map. The crop is in
    // page units and the raster process takes its clip in work units.
    MPL_Rect page{u->crop[0], u->crop[1], u->crop[2], u->crop[3]}, work{};
    MPL_PAGEtoWORK(&page, &work, p.map);
    return Process(o, p, 0.0, &work);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PageAutoCropRange(int32_t* rect, OBJ_Object* layer) {
    if (!rect || !layer) return -1;
    COM_GUI gui;
    COM_InitGUI(&gui);
    int32_t cancel = 0;
    // A cancelled search is reported as a failure even when the call itself returned 0.
    return PIL_GetAutoCropLayerRange(&gui, layer, rect, &cancel) == 0 && !cancel ? 0 : -1;
}

// Picks the paper size that holds the crop with the least spare area and centres it on the crop.
// rect is x1, x2, y1, y2 in pixels and is written just before success, so a failure leaves it
// unchanged.
VXSTATUS ISL_PageStandardCropSize(int32_t* rect, double xres, double yres) try {
    if (!rect || !Finite(xres) || !Finite(yres) || xres <= 0 || yres <= 0) return -1;
    if (rect[0] == rect[1] || rect[2] == rect[3]) return -1;
    const double w = std::fabs(double(rect[1]) - rect[0]) / xres, h = std::fabs(double(rect[3]) - rect[2]) / yres;
    const auto* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    int32_t units = locale ? locale->units : 1;
    // A locale value of 2 defers to the session's measure; without a session record the result is
    // 1.
    if (units == 2) {
        const auto* session = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        units = session && session->iMeasure == 0 ? 0 : 1;
    }
    const auto* sizes = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    const CFG_PageSizeEntry* list = sizes ? sizes->list : nullptr;
    const int32_t n = list ? LST_Count(list) : 0;
    struct Best {
        bool found = false;
        double w = 0, h = 0, spare = 0;
    } best;
    const double content = w * h;
    auto pass = [&](uint32_t groups) {
        for (int32_t i = 0; i < n; ++i) {
            const CFG_PageSizeEntry& e = list[i];
            if (e.removed || !(uint32_t(e.flags) & groups)) continue;
            MPL_Meas2 from{}, to{};
            from.unit = e.unit;
            from.x = e.width;
            from.y = e.height;
            to.unit = CFG_UNIT_INCH;
            MPL_XlatMEAS2toMEAS2(&from, &to, nullptr);
            if (!Finite(to.x) || !Finite(to.y)) continue;
            // A size fits if either orientation holds the crop; which way it lies is settled after
            // the search.
            const bool fits = (to.x >= w && to.y >= h) || (to.y >= w && to.x >= h);
            if (!fits) continue;
            const double spare = to.x * to.y - content;
            // The first fit is taken as it comes, later ones need a smaller positive spare. An 8
            // by 10 inch crop leaves 13.5 square inches on 8.5 by 11 and 39 on 8.5 by 14, so the
            // former stays.
            if (!best.found || (spare > 0 && spare < best.spare)) best = {true, to.x, to.y, spare};
        }
    };
    pass(0x10 | (units == 0 ? 0x04u : 0x01u));
    // The second group is tried when nothing fitted or the fit was not exact. It competes against
    // the same best, so it can improve on the first pass but not worsen it.
    if (!best.found || best.spare > 1e-9) pass(units == 0 ? 0x08u : 0x02u);
    if (!best.found) return -1;
    double bw = best.w, bh = best.h;
    // Lays the paper the way the crop lies: a 10 by 8 crop turns 8.5 by 11 into 11 by 8.5.
    if ((w > h) != (bw > bh)) std::swap(bw, bh);
    const int32_t pw = ToInt(bw * xres + 0.5), ph = ToInt(bh * yres + 0.5);
    const int32_t x1 = std::min(rect[0], rect[1]), x2 = std::max(rect[0], rect[1]);
    const int32_t y1 = std::min(rect[2], rect[3]), y2 = std::max(rect[2], rect[3]);
    // 64-bit, since the difference of two int32 edges can overflow 32 bits.
    const int64_t dx = int64_t(pw) - (int64_t(x2) - x1), dy = int64_t(ph) - (int64_t(y2) - y1);
    // Halves round down on both sides of zero: 5 gives 2 and -5 gives -3. For a crop of 100 to
    // 1700 at 200 dpi on 8.5 inch paper, pw is 1700, dx 100 and left 50, so the result runs from
    // 50 to 1750.
    const int64_t left = dx >= 0 ? dx / 2 : -((-dx + 1) / 2), top = dy >= 0 ? dy / 2 : -((-dy + 1) / 2);
    rect[0] = ToInt(double(x1 - left));
    // The far edge is taken from the rounded near one, so the width stays exactly pw.
    rect[1] = ToInt(double(rect[0]) + pw);
    rect[2] = ToInt(double(y1 - top));
    rect[3] = ToInt(double(rect[2]) + ph);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
