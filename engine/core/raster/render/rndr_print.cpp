// One page onto a printer: the band count that keeps the render bitmaps within the band
// buffer and memory, several pages to a sheet, the overlay margins, the user's Cancel, and
// each band rendered through the band renderer. A band that fails does not stop the page,
// but the page then answers -1.
#include "rndr_print.h"

#include "os/gdi.h"
#include "os/print.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/sel_clor.h"
#include "vx/hel.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Module state: the abort flag the printing library's abort procedure reads, the band
// renderer and the memory figure tests may fix.
struct PrintModule {
    int32_t abort = 0;
    RNDR_BandRenderer renderer = vx::rndr::RenderBand;
    int64_t physicalKb = 0;
} g_print;

int64_t PhysicalKb() {
    if (g_print.physicalKb > 0) return g_print.physicalKb;
    FILE* f = fopen("/proc/meminfo", "r");
    long long kb = 0;
    if (f) {
        char line[128];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "MemTotal: %lld kB", &kb) == 1) break;
        fclose(f);
    }
    return kb > 0 ? kb : 0;
}

const CFG_PrintSettings* Print() {
    return static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
}

int64_t RowBytes(int64_t width, int64_t bits, int64_t alignBits) {
    const int64_t bytes = (width * bits + 7) / 8;
    const int64_t unit = alignBits / 8;
    return (bytes + unit - 1) / unit * unit;
}

struct Rect {
    int32_t x1, x2, y1, y2; // inclusive
};

Rect UpdateOf(const SEL_DSP* d) { return {d->more[4], d->more[6], d->more[5], d->more[7]}; }
void SetUpdate(SEL_DSP* d, const Rect& r) {
    d->more[4] = r.x1, d->more[5] = r.y1, d->more[6] = r.x2, d->more[7] = r.y2;
}

SEL_CLOR* ColoursOf(OBJ_Object* state, OBJ_Object* layer) {
    auto* c = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(state, layer, DOC_VIEW_PALETTE));
    return c ? c : reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
}

bool IsRasterLayer(OBJ_Object* layer) {
    const VXLPARAM kind = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND);
    return kind == 1 || kind == 10;
}

// The print depth: raised to a layer's colour bits when it prints in its own colours.
int32_t PrintDepth(OBJ_Object* state, OBJ_Object* page) {
    int32_t depth = 1;
    int guard = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l && guard < 100000;
         l = OBJ_GetNextSiblingTrace(l, VX_HERE), ++guard) {
        const uint32_t colour = uint32_t(ISL_GetViewProperty(state, l, DOC_VIEW_COLOUR));
        if (colour != 0 && colour != 0x00FFFFFF && colour != 0x08000000 && colour != 0x08100000) return 8;
        if (SEL_CLOR* c = ColoursOf(state, l)) depth = std::max(depth, c->bits);
    }
    return depth;
}

// The band figures of a page: the raster layer whose rows take most memory, or the
// printable area when it is smaller.
RNDR_BandInput Gather(OBJ_Object* state, OBJ_Object* page, const Rect& area, int32_t depth, int32_t direction,
                      const CFG_PrintSettings* pr) {
    RNDR_BandInput in{};
    const int64_t areaW = int64_t(area.x2) - area.x1 + 1, areaH = int64_t(area.y2) - area.y1 + 1;
    int64_t align = 16, width = areaW, lines = areaH, bits = depth, best = -1;
    bool chosen = false;
    int guard = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l && guard < 100000;
         l = OBJ_GetNextSiblingTrace(l, VX_HERE), ++guard) {
        if (!IsRasterLayer(l)) continue;
        SEL_CLOR* c = ColoursOf(state, l);
        if (!c) continue;
        const int64_t a = (c->coloursUsed > 2 || (pr && pr->alternateStretchMode == 1)) ? 32 : 16;
        align = a;
        Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_HEADER)));
        const int64_t w = h ? h->width : areaW, len = h ? h->length : areaH;
        const int64_t rb = RowBytes(w, c->bits, a);
        if (!h || rb * len > best) {
            best = rb * len;
            width = w, lines = len, bits = c->bits;
            chosen = true;
        }
    }
    int64_t f = RowBytes(width, bits, align);
    if (chosen) {
        const int64_t areaF = RowBytes(areaW, bits, align);
        if (areaF * areaH < f * lines) {
            width = areaW, lines = areaH, f = areaF;
        }
    } else {
        width = areaW, lines = areaH, f = RowBytes(areaW, depth, align);
    }
    in.lines = lines;
    in.rowBytes = f;
    in.outRowBytes = RowBytes(width, depth, align);
    in.extent = direction == 0 ? area.y2 - area.y1 : area.x2 - area.x1;
    return in;
}

int32_t SheetSize(const CFG_PrintSettings* pr) {
    return pr && (pr->printMode == 2 || pr->printMode == 4) ? pr->printMode : 0;
}

// Restores the floating-point environment the caller had, exceptions masked meanwhile.
struct MaskedFloat {
    std::fenv_t saved;
    MaskedFloat() { std::feholdexcept(&saved); }
    ~MaskedFloat() { std::fesetenv(&saved); }
};

} // namespace

namespace vx::rndr {

int32_t BufferKb(int32_t rasterCaps) {
    const CFG_PrintSettings* pr = Print();
    if (pr && pr->useSmallBuffer) return 64;
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    int32_t kb = 32;
    if (s) {
        kb = s->printBufferSize == 0 ? 16384 : std::max(16, s->printBufferSize);
    }
    if ((rasterCaps & os::gdi::RC_BITBLT) && !(rasterCaps & os::gdi::RC_BITMAP64) && kb > 64) kb = 64;
    return kb;
}

RNDR_Bands BandsFor(const RNDR_BandInput& in) {
    RNDR_Bands b{};
    const int64_t f = in.watermark ? in.rowBytes * 3 : in.rowBytes;
    b.total = std::max<int64_t>(0, in.lines) * (f + in.outRowBytes);
    const int64_t buffer = int64_t(std::max(1, in.bufferKb)) * 1024;
    int64_t n = std::max<int64_t>(1, (b.total + buffer - 1) / buffer);
    const int64_t m = std::max<int64_t>(500000, in.physicalKb / 3);
    if (b.total / n > m) n = (b.total + m - 1) / m;
    if (in.lines > 0) n = std::min(n, in.lines);
    n = std::max<int64_t>(n, in.minimumBands);
    b.count = int32_t(std::clamp<int64_t>(n, 1, 32767));
    b.thickness = (in.extent / b.count + 7) / 8 * 8;
    if (b.thickness == 0) b.thickness = 8;
    return b;
}

void SetBandRenderer(RNDR_BandRenderer renderer) { g_print.renderer = renderer ? renderer : RenderBand; }
void SetPhysicalKb(int64_t kb) { g_print.physicalKb = kb; }

RNDR_PrintStateData* PrintStateData(OBJ_Object* state) {
    if (!state || OBJ_GetTypeTrace(state, VX_HERE) != OBJ_TYPE_PRINTSTATE) return nullptr;
    return static_cast<RNDR_PrintStateData*>(OBJ_PrivateDataTrace(state, VX_HERE));
}

} // namespace vx::rndr

extern "C" {

VX_EXPORT int32_t RNDR_GetPrintUserAbort(void) { return g_print.abort; }

VX_EXPORT int32_t RNDR_PrintPage(const COM_GUI* printer, OBJ_Object* state, OBJ_Object* page, int32_t direction,
                                 void* parentProgress) {
    if (!printer || !state || !page) return -1;
    RNDR_PrintStateData* ps = vx::rndr::PrintStateData(state);
    if (!ps || !ps->display) return -1;
    MaskedFloat masked;
    SEL_DSP* d = ps->display;
    const CFG_PrintSettings* pr = Print();
    VXHANDLE dc = printer->dc;
    const int32_t caps = os::gdi::GetDeviceCaps(dc, os::bitmap::RASTERCAPS);

    // The displayed area is the page's extents while the page prints.
    int32_t keptArea[4];
    memcpy(keptArea, d->displayRect, sizeof keptArea);
    memcpy(d->displayRect, d->pageRect, sizeof keptArea);
    const Rect area = UpdateOf(d); // P: the printable area as it stood before the bands

    const int32_t sheet = SheetSize(pr);
    const int32_t position = sheet ? ps->sheetPositionMulti : ps->sheetPosition;
    bool started;
    if (sheet && (position - 1) % sheet != 0) {
        started = true; // continues the current sheet
    } else if (ps->startPage) {
        started = ps->startPage(state) == 0;
    } else {
        started = os::print::StartPage(dc) > 0;
    }
    // A start-page hook may draw the sheet elsewhere (the print preview's metafile): what it
    // left in the record is where this page goes.
    dc = printer->dc;

    const int32_t depth = pr && pr->bilevel ? 1 : PrintDepth(state, page);
    RNDR_BandInput in = Gather(state, page, area, depth, direction, pr);
    in.bufferKb = vx::rndr::BufferKb(caps);
    in.physicalKb = PhysicalKb();
    in.minimumBands = pr ? pr->numberOfBands : 0;
    {
        const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        bool hasWatermark = false;
        int guard = 0;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l && guard < 100000;
             l = OBJ_GetNextSiblingTrace(l, VX_HERE), ++guard)
            hasWatermark = hasWatermark || ISL_GetProperty(l, DOC_PROP_WATERMARK) != 0;
        in.watermark = hasWatermark && wm && wm->print;
    }
    const RNDR_Bands bands = vx::rndr::BandsFor(in);

    bool failed = false, aborted = false;
    const int32_t start = direction == 0 ? area.y1 : area.x1, end = direction == 0 ? area.y2 : area.x2;
    SEL_UPDATE_Level* level = nullptr;
    if (started) {
        const int64_t span = int64_t(end) - start + 1;
        const int32_t steps = int32_t(std::max<int64_t>(1, (span + bands.thickness - 1) / bands.thickness));
        level = parentProgress ? SEL_UPDATE_StartLevel(parentProgress, steps, 1) : nullptr;
        int32_t at = start;
        for (int32_t i = 0; i < bands.count && at <= end; ++i) {
            const int32_t last = int32_t(std::min<int64_t>(int64_t(at) + bands.thickness - 1, end));
            Rect band = direction == 0 ? Rect{area.x1, area.x2, at, last} : Rect{at, last, area.y1, area.y2};
            at = last + 1;
            if (!sheet && ps->banner) {
                const int32_t w = area.x2 - area.x1, h = area.y2 - area.y1;
                if (band.x1 <= 1) band.x1 += ps->marginLeft;
                if (band.y1 <= 1) band.y1 += ps->marginTop;
                if (band.x2 >= w - 2) band.x2 -= ps->marginRight;
                if (band.y2 >= h - 2) band.y2 -= ps->marginBottom;
                band.x2 = std::max(band.x2, band.x1);
                band.y2 = std::max(band.y2, band.y1);
            }
            SetUpdate(d, band);
            const RNDR_BandContext context{level, &g_print.abort, {area.x1, area.y1, area.x2, area.y2}};
            if (g_print.renderer(printer, state, ps, page, depth, &context) != 0) failed = true;
            g_print.abort = level ? SEL_UPDATE_Hit(level) : 0;
            if (g_print.abort != 0) {
                aborted = true;
                break;
            }
        }
        if (sheet && !aborted) {
            // The frame of the page's cell, one pixel inside, clockwise.
            os::gdi::MoveToEx(dc, area.x1 + 1, area.y1 + 1, nullptr);
            os::gdi::LineTo(dc, area.x2 - 1, area.y1 + 1);
            os::gdi::LineTo(dc, area.x2 - 1, area.y2 - 1);
            os::gdi::LineTo(dc, area.x1 + 1, area.y2 - 1);
            os::gdi::LineTo(dc, area.x1 + 1, area.y1 + 1);
        }
        if (level) SEL_UPDATE_End(level);
    }
    // The sheet ends after its last cell, or after the document's last page.
    const bool sheetGoesOn = sheet && (position - 1) % sheet != sheet - 1 && ps->pagePosition != ps->documentPages;
    if (!sheetGoesOn) {
        if (ps->endPage) ps->endPage(state);
        else os::print::EndPage(dc);
    }
    memcpy(d->displayRect, keptArea, sizeof keptArea);
    // A Cancel is the abort flag's to tell; a band that failed is the page's.
    return failed ? -1 : 0;
}

} // extern "C"
