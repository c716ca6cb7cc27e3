// The merge stage: a page as a document window shows it, drawn band by band (and strip by
// strip across wide pages) by the page renderer into an off-screen bitmap, and sent down
// the pipeline as lines: packed bits turned into run tables, 8-bit grey, 8-bit palette
// indices, or 24-bit planes. On screens deeper than 8 bits the palette merge draws at 24
// bits and reduces to the page's palette; on shallower ones, and for colour on an 8-bit
// screen, it draws through that palette. The grey merge takes each pixel's luma.
#include "rndr_internal.h"

#include <algorithm>
#include <cmath>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/sysinfo.h"
#include "vx/later.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/trl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace vx::render;
namespace bmp = os::bitmap;

constexpr int32_t kRoutine = 5119;
constexpr MSGID kMsgWidthLimit = 2466, kMsgHeightLimit = 2465;
constexpr MSGID kMsgChildFailed = 34197, kMsgPipelineFailed = 34149;
constexpr int32_t kBilevelLimit = 500000, kDeepLimit = 64000;
// A band never takes more than this, whatever the machine's memory.
constexpr uint64_t kBandCap = 64ull << 20;

struct MergeState {
    int32_t forcedBandLines = 0;   // tests: band lines chosen by hand
    int32_t lastBandLines = 0, lastStrips = 0, lastStripWidth = 0;
};
MergeState g_merge;

struct MergeContext {
    OBJ_Object* docwin;
    OBJ_Object* page;
    OBJ_Object* util;          // the view the bands are drawn through
    int32_t depth;             // 0 to 3
    int32_t bits;              // of the band bitmap: 1, 8 or 24
    SEL_CLOR* palette;         // of 8-bit bands: the page's table
    int32_t white;             // its index nearest white
    bool lowNibble;            // at most 16 colours: each index keeps its low 4 bits
    int32_t width, lines;      // of the page
    int32_t header, footer;    // lines before and after the page
    OBJ_Object* text;          // the formatted-text layer that draws them
    int32_t sentHeader, sentFooter;
    int32_t delivered;         // page lines sent
    int32_t strips, stripWidth, bandLines;
    int32_t outBytes;          // of one output message
    SEL_BMAP* band;            // one strip of one band
    uint8_t* rows;             // the band's lines across every strip, top-down
    uint32_t rowBytes;         // of `rows`
    VXHANDLE dc, device, oldBitmap;
    int32_t movedX, movedY;    // where the view's display window is
    int32_t pageTop;           // movedY at the page's first line
    void* bandRecord;
    bool needsDevice;
};

int32_t PhysicalLimit(int32_t depth) { return depth == 0 ? kBilevelLimit : kDeepLimit; }

// Asks the user whether an oversized page may be cut; false when not confirmed.
bool Confirm(MSGID id, int32_t value, int32_t limit) {
    return MSG_DispInfo(id, MSG_BOX_WARNING | MSG_BOX_OKCANCEL | MSG_BOX_DEFBUTTON2, value, limit) == MSG_RESULT_OK;
}

void MoveView(MergeContext* c, int32_t dx, int32_t dy) {
    VdsOn(c->util, 5, c->page, dx, dy);
    c->movedX += dx;
    c->movedY += dy;
}

// Strips across from the tile width setting.
void Strips(MergeContext* c, int32_t tile) {
    const bool nt = SEL_OS_GetPlatform() >= 4;
    const int32_t widest = nt ? 20000 : 1024;
    int32_t w;
    if (tile >= widest + 1) w = widest;
    else if (tile < 64) w = c->width > widest ? widest : c->width;
    else w = tile;
    w = std::max(w, 1);
    int32_t strips = int32_t((int64_t(c->width) + w - 1) / w);
    if (strips > 1 && c->width >= 1025) w = int32_t((int64_t(c->width) + strips - 1) / strips);
    const int32_t unit = c->bits == 1 ? 32 : 4;
    w = (w + unit - 1) / unit * unit;
    c->stripWidth = w;
    c->strips = std::max(1, int32_t((int64_t(c->width) + w - 1) / w));
}

int32_t RoundBand(int64_t band, int32_t lines, int32_t tile) {
    if (tile >= 64 && band >= tile) band = tile;
    if (band <= 10) band = 10;
    if (band > 8 && band < int64_t(lines) + 7) band = (band + 7) / 8 * 8;
    return int32_t(std::min<int64_t>(band, INT32_MAX / 2));
}

SEL_BMAP* AllocBand(MergeContext* c, int32_t lines) {
    SEL_BMAP* b = SEL_BMAP_Alloc(c->stripWidth, lines, c->bits == 1 ? 16 : 32, c->bits == 1 ? 1 : 0, 0,
                                 c->bits == 1 ? 2 : c->bits == 8 ? 256 : (1 << 24));
    if (b && c->bits != 1) b->rowOrder = SEL_BMAP_ROWS_BOTTOM_UP;
    if (b && c->bits == 8 && b->colours && b->colours->entries) {
        memcpy(b->colours->entries, c->palette->entries, sizeof(SEL_CLOR_Entry) * 256);
        b->colours->coloursUsed = c->palette->coloursUsed;
        b->colours->greyKind = c->palette->greyKind;
    }
    return b;
}

bool BandLines(MergeContext* c, int32_t tile, bool watermark) {
    const int64_t W = int64_t(c->bits) * (c->strips + 2) + (watermark ? 16 : 0);
    const int64_t perLine = std::max<int64_t>(1, int64_t(c->stripWidth) * W / 8);
    const bool nt = SEL_OS_GetPlatform() >= 4;
    int64_t band = 0;
    if (c->stripWidth > 100) {
        uint64_t mem = os::sysinfo::GlobalMemoryStatus().totalPhys;
        if (mem <= 0xFFFF0) mem = 0xFFFF0;
        if (!nt && mem >= 0xFFFFFF) mem = 0xFFFFFF;
        band = int64_t(mem / uint64_t(perLine));
        band = std::min<int64_t>(band, int64_t(c->lines) + 1);
        if ((!nt && band >= 769) || (nt && c->bits == 24 && band >= 2001)) band = 768;
        RNDR_Window* w = WindowOf(c->docwin);
        if (w && w->separateLayers) band /= std::max(1, OBJ_CountChildrenTrace(c->page, VX_HERE));
        // The band, its bitmap and its lines across every strip, stays within the cap however
        // much memory the machine has.
        const uint64_t bandRow = (uint64_t(c->stripWidth) * uint64_t(c->strips) * uint64_t(c->bits) + 31) / 32 * 4;
        band = std::min<int64_t>(band, int64_t(kBandCap / std::max<uint64_t>(bandRow, 1)));
        band = RoundBand(band, c->lines, tile);
        if (g_merge.forcedBandLines > 0) band = g_merge.forcedBandLines;
        c->bandLines = int32_t(band);
        c->band = AllocBand(c, c->bandLines);
    }
    if (!c->band) {
        band = (65520 / c->stripWidth) * 8 / W;
        band = std::min<int64_t>(std::min<int64_t>(band, int64_t(c->lines) + 1), 768);
        band = RoundBand(band, c->lines, tile);
        if (g_merge.forcedBandLines > 0) band = g_merge.forcedBandLines;
        c->bandLines = int32_t(band);
        c->band = AllocBand(c, c->bandLines);
    }
    return c->band != nullptr;
}

void FreeContext(MergeContext* c) {
    if (!c) return;
    if (c->dc) {
        if (c->oldBitmap) bmp::SelectObject(c->dc, c->oldBitmap);
        bmp::DeleteDC(c->dc);
    }
    if (c->device) bmp::DeleteObject(c->device);
    if (c->band) SEL_BMAP_Free(c->band);
    if (c->palette) SEL_CLOR_Free(c->palette);
    RMM_Free(c->rows);
    if (c->util) {
        DOC_DestroyViewDescriptors(c->util, 0);
        OBJ_DestroyObjectTrace(c->util, VX_HERE);
    }
    RMM_Free(c);
}

// Draws one band of every strip and joins the strips into `rows`.
bool DrawBand(MergeContext* c) {
    auto* info = static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(c->util, VX_HERE));
    SetUpdateRect(&info->display, MPL_Rect{0, c->stripWidth - 1, 0, c->bandLines - 1});
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = c->dc;
    const uint32_t bytesPer = uint32_t(c->bits / 8);
    for (int32_t s = 0; s < c->strips; ++s) {
        const int32_t r = RNDR_WinMergeDocwin(&g, c->util, c->page, c->band, 0, c->device, c->bandRecord);
        if (r != 0) {
            MSG_LogMsg(kRoutine, kMsgChildFailed, 0, 0);
            return false;
        }
        const int32_t x0 = s * c->stripWidth;
        const int32_t w = std::min(c->stripWidth, c->width - x0);
        const size_t offset = c->bits == 1 ? size_t(x0) / 8 : size_t(x0) * bytesPer;
        const size_t n = c->bits == 1 ? (size_t(w) + 7) / 8 : size_t(w) * bytesPer;
        for (int32_t y = 0; y < c->bandLines; ++y) {
            const int32_t row = c->band->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? c->bandLines - 1 - y : y;
            memcpy(c->rows + size_t(y) * c->rowBytes + offset, c->band->pixels + size_t(row) * c->band->rowBytes, n);
        }
        MoveView(c, c->stripWidth, 0);
    }
    MoveView(c, -c->strips * c->stripWidth, c->bandLines);
    return true;
}

// Lines of the header or footer: the formatted-text layer alone, drawn into the cleared
// band bitmap strip by strip, `top` lines below the page's first (negative above it).
bool DrawMargin(MergeContext* c, int32_t top) {
    auto* info = static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(c->util, VX_HERE));
    SetUpdateRect(&info->display, MPL_Rect{0, c->stripWidth - 1, 0, c->bandLines - 1});
    const int32_t down = c->pageTop + top - c->movedY;
    MoveView(c, 0, down);
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = c->dc;
    const uint32_t dibBits = c->bits == 1 ? 1 : uint32_t(c->bits);
    const uint32_t dibRow = bmp::DibRowBytes(c->stripWidth, dibBits);
    std::vector<uint8_t> strip(size_t(dibRow) * size_t(c->bandLines));
    std::vector<bmp::RGBQuad> colours(256);
    bool ok = dibRow != 0;
    for (int32_t s = 0; s < c->strips && ok; ++s) {
        os::Handle old = bmp::SelectObject(c->dc, c->device);
        // A one-bit merge draws light ink on black, as the page's bands do.
        os::gdi::PatBlt(c->dc, 0, 0, c->stripWidth, c->bandLines, c->bits == 1 ? os::gdi::BLACKNESS : os::gdi::WHITENESS);
        // The formatted-text layer is no layer of the page: it is laid out in the page's frame,
        // its header above the page's top and its footer below its bottom, so it draws through
        // the map of the page's first layer where the view is now.
        if (OBJ_Object* first = OBJ_GetFirstChildTrace(c->page, VX_HERE))
            if (MPL_Map* m = LayerMap(c->util, first)) ISL_SetViewProperty(c->util, c->text, DOC_VIEW_MAP_COPY, VXLPARAM(m));
        vx::later::Get().elements.drawLayer(&g, c->util, c->text, &info->display);
        bmp::SelectObject(c->dc, old);
        bmp::BitmapInfoHeader h{};
        h.width = c->stripWidth;
        h.height = -c->bandLines;
        h.bitCount = uint16_t(dibBits);
        ok = bmp::GetDIBits(c->dc, c->device, 0, uint32_t(c->bandLines), strip.data(), &h, colours.data(), 0) != 0;
        const int32_t x0 = s * c->stripWidth;
        const int32_t w = std::min(c->stripWidth, c->width - x0);
        const size_t offset = c->bits == 1 ? size_t(x0) / 8 : size_t(x0) * size_t(c->bits / 8);
        const size_t n = c->bits == 1 ? (size_t(w) + 7) / 8 : size_t(w) * size_t(c->bits / 8);
        for (int32_t y = 0; ok && y < c->bandLines; ++y)
            memcpy(c->rows + size_t(y) * c->rowBytes + offset, strip.data() + size_t(y) * dibRow, n);
        MoveView(c, c->stripWidth, 0);
    }
    MoveView(c, -c->strips * c->stripWidth, -down);
    return ok;
}

int32_t SendLine(PipeLine* p, MergeContext* c, const uint8_t* row) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (c->depth == 3 && c->bits == 24) {
        // Planes go as three messages, red, green and blue, as every planes stage reads them.
        Msg* planes[3] = {out, ICL_GetNextOutMsg(p), ICL_GetNextOutMsg(p)};
        if (!planes[1] || !planes[1]->data || !planes[2] || !planes[2]->data) return -1;
        for (int k = 0; k < 3; ++k) {
            if (!row) memset(planes[k]->data, 0xFF, size_t(c->width));
            else
                for (int32_t x = 0; x < c->width; ++x) planes[k]->data[x] = row[size_t(x) * 3 + size_t(2 - k)];
            planes[k]->length = uint32_t(c->width);
        }
        return ICL_SendMsg(p, ICL_MSG_DATA);
    }
    if (c->bits == 8) {
        // Indices the table does not hold (an empty page is all 0xFF) show as white.
        const int32_t used = c->palette->coloursUsed;
        for (int32_t x = 0; x < c->width; ++x) {
            int32_t v = row ? row[x] : c->white;
            if (c->lowNibble) v &= 0x0F;
            out->data[x] = uint8_t(v < used ? v : c->white);
        }
    } else if (!row) {
        memset(out->data, c->depth == 0 ? 0 : 0xFF, size_t(c->outBytes));
    } else if (c->depth == 0) {
        memcpy(out->data, row, size_t(c->outBytes));
    } else if (c->depth == 1) {
        for (int32_t x = 0; x < c->width; ++x) {
            const uint8_t* px = row + size_t(x) * 3;   // blue, green, red
            out->data[x] = uint8_t(0.587 * px[1] + 0.299 * px[2] + 0.114 * px[0]);
        }
    }
    out->length = uint32_t(c->outBytes);
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// The header or footer lines not sent yet; the first of them `first` lines below the page's top.
int32_t SendMargin(PipeLine* p, MergeContext* c, int32_t* sent, int32_t total, int32_t first) {
    while (*sent < total) {
        const int32_t n = std::min(c->bandLines, total - *sent);
        if (!DrawMargin(c, first + *sent)) {
            MSG_LogMsg(kRoutine, kMsgChildFailed, 0, 0);
            return ICL_BRANCH_DONE;
        }
        for (int32_t y = 0; y < n; ++y)
            if (int32_t r = SendLine(p, c, c->rows + size_t(y) * c->rowBytes)) return r;
        *sent += n;
    }
    return 0;
}

int32_t MergeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<MergeContext*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        // The header's lines come first, band by band.
        if (int32_t r = SendMargin(p, c, &c->sentHeader, c->header, -c->header)) return r;
        if (c->delivered >= c->lines) return ICL_END;
        if (!DrawBand(c)) return ICL_BRANCH_DONE;
        const int32_t n = std::min(c->bandLines, c->lines - c->delivered);
        for (int32_t y = 0; y < n; ++y)
            if (int32_t r = SendLine(p, c, c->rows + size_t(y) * c->rowBytes)) return r;
        c->delivered += n;
        return c->delivered >= c->lines ? ICL_END : 0;
    }
    case ICL_MSG_END:
        if (int32_t r = SendMargin(p, c, &c->sentFooter, c->footer, c->lines)) return r;
        return ICL_SendMsg(p, message);
    case ICL_MSG_CLOSE:
        FreeContext(c);
        return ICL_SendMsg(p, message);
    default:
        return ICL_SendMsg(p, message);
    }
}

// The page on the window's display: its origin and size in display pixels.
bool PageGeometry(OBJ_Object* docwin, OBJ_Object* page, MPL_Rect* out) {
    MPL_Rect extents{};
    if (!PageExtents(page, &extents)) return false;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        MPL_Map* map = LayerMap(docwin, l);
        if (!map) continue;
        // The extents are page units, which may be finer than work units: a work unit the
        // far edge reaches into counts whole.
        MPL_FRect pf{double(extents.x1), double(extents.x2), double(extents.y1), double(extents.y2)}, wf{};
        MPL_PAGEtoWORKF(&pf, &wf, map);
        auto edge = [](double a, double b, bool low) {
            return int32_t(low ? std::floor(std::min(a, b) + 1e-6) : std::ceil(std::max(a, b) - 1e-6));
        };
        MPL_Rect work{edge(wf.x1, wf.x2, true), edge(wf.x1, wf.x2, false), edge(wf.y1, wf.y2, true),
                      edge(wf.y1, wf.y2, false)};
        *out = PixelsOnDisplay(work, map);
        return true;
    }
    return false;
}

} // namespace

namespace vx::render {

void SetMergeBandLinesForTest(int32_t lines) { g_merge.forcedBandLines = lines; }
void LastMergeLayout(int32_t* strips, int32_t* stripWidth, int32_t* bandLines) {
    *strips = g_merge.lastStrips;
    *stripWidth = g_merge.lastStripWidth;
    *bandLines = g_merge.lastBandLines;
}

} // namespace vx::render

namespace {

SEL_CLOR* CallerCopy(const SEL_CLOR* table);

// The table of an 8-bit band: the 16 standard colours with every visible layer's own
// combined in; the deepest of those layers decides how many it holds. Inverted when the
// view shows the page negative.
SEL_CLOR* BandPalette(OBJ_Object* docwin, OBJ_Object* page, const SEL_DSP* view) {
    SEL_CLOR* table = SEL_CLOR_Alloc(256);
    if (!table) return nullptr;
    SEL_CLOR_SetDefault(table, SEL_CLOR_DEFAULT_STANDARD16);
    int32_t deepest = 4;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!ISL_GetViewProperty(docwin, l, DOC_VIEW_VISIBLE)) continue;
        const SEL_CLOR* pal = LayerColours(docwin, l);
        if (!pal || !pal->entries || pal->bits > 8 || pal->coloursUsed > 256) continue;
        int32_t bits = 1;
        while (bits < 8 && (1 << bits) < pal->coloursUsed) ++bits;
        deepest = std::max(deepest, bits);
        if (SEL_CLOR* next = SEL_CLOR_Combine(table, pal, 256)) {
            SEL_CLOR_Free(table);
            table = next;
        }
    }
    table->coloursUsed = std::min(table->coloursUsed, 1 << deepest);
    table->bits = table->allocBits = 8;
    if (view && view->invert)
        for (int32_t i = 0; i < table->coloursUsed; ++i) {
            SEL_CLOR_Entry& e = table->entries[i];
            e.red = uint8_t(255 - e.red), e.green = uint8_t(255 - e.green), e.blue = uint8_t(255 - e.blue);
        }
    return table;
}

int32_t NearestWhite(const SEL_CLOR* table) {
    int32_t best = 0, bestD = INT32_MAX;
    for (int32_t i = 0; i < table->coloursUsed; ++i) {
        const SEL_CLOR_Entry& e = table->entries[i];
        const int32_t d = (255 - e.red) * (255 - e.red) + (255 - e.green) * (255 - e.green) + (255 - e.blue) * (255 - e.blue);
        if (d < bestD) best = i, bestD = d;
    }
    return best;
}

// The band source at depth 0 (run tables), 1 (grey by luma), 2 (palette indices) or 3
// (planes; drawn through the page's palette on an 8-bit screen).
int32_t OpenBands(OBJ_Object* docwin, PipeLine* pipeline, OBJ_Object* page, SEL_DSP* view, int32_t* lines,
                  int32_t* width, int32_t* form, int32_t depth, SEL_CLOR** colours, void* band, int32_t screenBits) {
    MPL_Rect geometry{};
    if (!PageGeometry(docwin, page, &geometry)) return -1;
    auto* c = static_cast<MergeContext*>(RMM_CallocName(1, sizeof(MergeContext), VX_HERE));
    if (!c) return -1;
    c->docwin = docwin;
    c->page = page;
    c->depth = depth;
    c->bits = depth == 0 ? 1 : (depth == 2 || (depth == 3 && screenBits == 8)) ? 8 : 24;
    c->bandRecord = band;
    if (c->bits == 8) {
        c->palette = BandPalette(docwin, page, view);
        if (!c->palette) return FreeContext(c), -1;
        c->white = NearestWhite(c->palette);
        c->lowNibble = c->palette->coloursUsed <= 16;
    }
    c->width = geometry.x2 - geometry.x1 + 1;
    c->lines = geometry.y2 - geometry.y1 + 1;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (c->width <= 0) c->width = int32_t(8.5 * 200);
    if (c->lines <= 0) c->lines = 11 * 200;
    const int32_t limit = PhysicalLimit(depth);
    if (c->width > limit) {
        if (!Confirm(kMsgWidthLimit, c->width, limit)) return FreeContext(c), -1;
        c->width = limit;
    }
    if (c->lines > limit) {
        if (!Confirm(kMsgHeightLimit, c->lines, limit)) return FreeContext(c), -1;
        c->lines = limit;
    }
    // Header and footer of a formatted-text layer shown in the window.
    if (OBJ_Object* text = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_UTIL_LAYER))) {
        if (ISL_GetViewProperty(docwin, text, DOC_VIEW_VISIBLE)) {
            c->text = text;
            c->header = int32_t(ETX_FmtPageQueryHeaderSize(text) * 0.8333333333333334);
            c->footer = int32_t(ETX_FmtPageQueryFooterSize(text) * 0.8333333333333334);
            c->header = std::clamp(c->header, 0, limit);
            c->footer = std::clamp(c->footer, 0, limit);
        }
    }
    const int32_t tile = sys ? sys->mergeTileWidth : 8192;
    Strips(c, tile);
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    const bool watermark = ISL_GetProperty(page, DOC_PROP_WATERMARK) && wm && wm->hasMessages;
    if (!BandLines(c, tile, watermark)) return FreeContext(c), -1;
    if (sys && sys->logErrors >= 4) {
        char line[96];
        snprintf(line, sizeof line, "\r\nMerge tile width %ld, length %ld.", long(c->stripWidth), long(c->bandLines));
        MSG_WriteLogLine(line);
    }
    g_merge.lastStrips = c->strips;
    g_merge.lastStripWidth = c->stripWidth;
    g_merge.lastBandLines = c->bandLines;
    // The view the bands are drawn through: the window's maps, the page's origin at 0,0.
    c->util = ISL_UtilInfoAlloc();
    auto* info = c->util ? static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(c->util, VX_HERE)) : nullptr;
    if (!info) return FreeContext(c), -1;
    info->window = docwin;
    info->page = page;
    info->display = *view;
    info->display.invert = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (MPL_Map* m = LayerMap(docwin, l)) ISL_SetViewProperty(c->util, l, DOC_VIEW_MAP_COPY, VXLPARAM(m));
        ISL_SetViewProperty(c->util, l, DOC_VIEW_VISIBLE, ISL_GetViewProperty(docwin, l, DOC_VIEW_VISIBLE));
        ISL_SetViewProperty(c->util, l, DOC_VIEW_COLOUR, ISL_GetViewProperty(docwin, l, DOC_VIEW_COLOUR));
        if (auto* pal = LayerColours(docwin, l)) ISL_SetViewProperty(c->util, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
    }
    if (c->text) ISL_SetViewProperty(c->util, c->text, DOC_VIEW_VISIBLE, 1);
    VdsOn(c->util, 4, page, c->stripWidth, c->bandLines);
    MoveView(c, geometry.x1, geometry.y1);
    c->pageTop = c->movedY;
    c->rowBytes = c->bits == 1 ? uint32_t((int64_t(c->strips) * c->stripWidth + 7) / 8)
                               : uint32_t(int64_t(c->strips) * c->stripWidth * (c->bits / 8));
    c->rows = static_cast<uint8_t*>(RMM_CallocName(size_t(c->rowBytes) * size_t(c->bandLines) + 4, 1, VX_HERE));
    c->dc = bmp::CreateCompatibleDC(0);
    if (!c->rows || !c->dc) return FreeContext(c), -1;
    // A device bitmap for anything but one bilevel raster layer.
    if (c->bits == 1) {
        c->device = bmp::CreateBitmap(c->stripWidth, c->bandLines, 1, 1, nullptr);
    } else {
        bmp::BitmapInfoHeader h{};
        h.width = c->stripWidth;
        h.height = c->bandLines;
        h.bitCount = uint16_t(c->bits);
        void* bits = nullptr;
        bmp::RGBQuad table[256] = {};
        if (c->bits == 8) {
            h.clrUsed = uint32_t(c->palette->coloursUsed);
            for (int32_t i = 0; i < c->palette->coloursUsed; ++i)
                table[i] = bmp::RGBQuad{c->palette->entries[i].blue, c->palette->entries[i].green,
                                        c->palette->entries[i].red, 0};
        }
        c->device = bmp::CreateDIBSection(c->dc, &h, c->bits == 8 ? table : nullptr, 0, &bits);
        if (!c->device) MSG_LogMsg(kRoutine, 1273, 0, 0);
    }
    if (!c->device) return FreeContext(c), -1;
    c->outBytes = depth == 0 ? (c->width + 7) / 8 : c->width;   // of each plane at depth 3
    const int32_t total = c->header + c->lines + c->footer;
    const int32_t sourceForm = depth == 0 ? TRL_MSB : (depth == 3 && c->bits == 24) ? TRL_PLANES : TRL_8BIT;
    if (ICL_AddTransToPipe(pipeline, MergeProc, c, c->outBytes + 8, ICL_KIND_SOURCE, sourceForm) != 0)
        return FreeContext(c), -1;
    int32_t r = 0;
    if (depth == 0) r = TRL_OpenMSBtoTBL(pipeline, c->width);
    // The source owns the table until the pipeline closes, after the last line is turned.
    if (depth == 3 && c->bits == 8) r = TRL_Open8Bit2RGB(pipeline, c->width, c->palette->entries, 256);
    if (r != 0) return r;
    SEL_CLOR* table = nullptr;
    if (depth == 0) {
        table = SEL_CLOR_Alloc(2);
    } else if (depth == 2) {
        table = CallerCopy(c->palette);
    } else if (depth == 1) {
        table = SEL_CLOR_Alloc(256);
        if (table) {
            table->coloursUsed = 256;
            SEL_CLOR_SetContinuosColours(table, 0, 0xFFFFFF, 1);
            table->greyKind = 1;
        }
    } else {
        table = SEL_CLOR_Alloc(1 << 24);
    }
    if (table && depth == 0) {
        table->entries[0] = SEL_CLOR_Entry{255, 255, 255, 0};
        table->entries[1] = SEL_CLOR_Entry{0, 0, 0, 0};
        table->coloursUsed = 2;
    }
    if (colours) *colours = table;
    else if (table) SEL_CLOR_Free(table);
    if (lines) *lines = total;
    if (width) *width = c->width;
    if (form) *form = depth == 0 ? TRL_TBL : (depth == 3 ? TRL_PLANES : TRL_8BIT);
    return 0;
}

// A stage that only forwards lines and keeps what the lines refer to: the palette the
// reduction indexes and the store a deep page was drawn into.
struct PassContext {
    SEL_CLOR* table;
    OBJ_Object* store;
};

void FreePass(PassContext* c) {
    if (!c) return;
    if (c->table) SEL_CLOR_Free(c->table);
    if (c->store) OBJ_DestroyObjectTrace(c->store, VX_HERE);
    RMM_Free(c);
}

int32_t PassProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PassContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        const int32_t r = ICL_SendMsg(p, message);
        FreePass(c);
        return r;
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = in->data;
        out->length = in->length;
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// The caller's copy of a palette, without the reduction's lookup table.
SEL_CLOR* CallerCopy(const SEL_CLOR* table) {
    SEL_CLOR* d = SEL_CLOR_Duplicate(table);
    if (d) {
        RMM_Free(d->lookup);
        d->lookup = nullptr;
        d->lookupKind = 0;
        d->bits = 8;
    }
    return d;
}

// The page's palette: the 16 standard colours with every visible layer's own palette
// combined in, or the first such palette alone when it is grey. `deep` tells whether a
// visible layer has more than 8 bits.
SEL_CLOR* PagePalette(OBJ_Object* docwin, OBJ_Object* page, bool* deep) {
    *deep = false;
    SEL_CLOR* table = SEL_CLOR_Alloc(256);
    if (!table) return nullptr;
    SEL_CLOR_SetDefault(table, SEL_CLOR_DEFAULT_STANDARD16);
    bool first = true;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!ISL_GetViewProperty(docwin, l, DOC_VIEW_VISIBLE)) continue;
        const SEL_CLOR* pal = LayerColours(docwin, l);
        // A bilevel layer's map may hold no entries: its black and white are in the table
        // already, and an empty copy would leave the page no colours at all.
        if (!pal || pal->coloursUsed <= 0) continue;
        if (pal->bits > 8 || pal->coloursUsed > 256) {
            *deep = true;
            continue;
        }
        SEL_CLOR* next = nullptr;
        if (first) {
            // The grey test marks the table it looks at; a copy keeps the layer's as it is.
            next = CallerCopy(pal);
            if (next && next->greyKind != 1 && next->greyKind != 2 && !SEL_CLOR_Test_Greyscale(next)) {
                SEL_CLOR_Free(next);
                next = nullptr;
            }
        }
        if (!next) next = SEL_CLOR_Combine(table, pal, 256);
        first = false;
        if (!next) continue;   // the table stays as it was
        SEL_CLOR_Free(table);
        table = next;
    }
    table->bits = 8;
    table->allocBits = 8;
    // The page's own palette, whatever default it began as: reduced through the finer
    // 15-bit cells, so a grey ramp keeps 32 levels rather than 16.
    table->defaultPalette = 0;
    return table;
}

// A page with a layer deeper than 8 bits: drawn at 24 bits through a pipeline of its own
// into a temporary store while its popularity palette is taken, then read back.
int32_t OpenDeepPage(OBJ_Object* docwin, PipeLine* pipeline, OBJ_Object* page, SEL_CLOR* table, void* band,
                     int32_t* lines, int32_t* width, OBJ_Object** store) {
    PipeLine* own = ICL_OpenPipeLine();
    if (!own) return -1;
    int32_t n = 0, w = 0, f = 0;
    SEL_DSP* view = PageDisplayOf(docwin, page);
    int32_t r = OpenBands(docwin, own, page, view, &n, &w, &f, 3, nullptr, band, 32);
    if (r == 0) r = TRL_Open24BitToPal(own, table);
    if (r == 0) r = TRL_OpenRSLWrite(own, n, w, n, w, store);
    if (r != 0) {
        MSG_LogMsg(kRoutine, kMsgPipelineFailed, 0, 0);
        ICL_ClosePipeLine(own);
        return -1;
    }
    r = ICL_PoolCopy(own);
    ICL_ClosePipeLine(own);
    if (r != 0 || !*store) return -1;
    int32_t readForm = 0, readLines = 0, readPixels = 0;
    RSL_Rect rect{0, w - 1, 0, n - 1};
    if (TRL_OpenRSLRead(pipeline, &readForm, &rect, &readLines, &readPixels, 0, *store, nullptr) != 0) return -1;
    *lines = readLines > 0 ? readLines : n;
    *width = readPixels > 0 ? readPixels : w;
    return 0;
}

// Palette merges on a screen deeper than 8 bits: 24-bit lines reduced to the page's palette.
int32_t OpenReduced(OBJ_Object* docwin, PipeLine* pipeline, OBJ_Object* page, SEL_DSP* view, int32_t* lines,
                    int32_t* width, int32_t* form, SEL_CLOR** colours, void* band) {
    auto* pass = static_cast<PassContext*>(RMM_CallocName(1, sizeof(PassContext), VX_HERE));
    if (!pass) return -1;
    bool deep = false;
    pass->table = PagePalette(docwin, page, &deep);
    if (!pass->table) return FreePass(pass), -1;
    int32_t n = 0, w = 0, f = 0;
    int32_t r = 0;
    if (deep) {
        r = OpenDeepPage(docwin, pipeline, page, pass->table, band, &n, &w, &pass->store);
    } else {
        r = OpenBands(docwin, pipeline, page, view, &n, &w, &f, 3, nullptr, band, 32);
    }
    if (r != 0) return FreePass(pass), r;
    if (TRL_Open24BitTo8Bit(pipeline, w, pass->table, 0) != 0) {
        // The store's reader is in the pipeline already: the pass stage frees the store
        // after it, when the caller closes the pipeline.
        if (ICL_AddTransToPipe(pipeline, PassProc, pass, 0, ICL_KIND_INPLACE, TRL_8BIT) != 0) FreePass(pass);
        return -1;
    }
    SEL_CLOR* out = CallerCopy(pass->table);
    if (ICL_AddTransToPipe(pipeline, PassProc, pass, 0, ICL_KIND_INPLACE, TRL_8BIT) != 0) {
        if (out) SEL_CLOR_Free(out);
        // The store's reader still holds the store open and closes it with the pipeline.
        pass->store = nullptr;
        return FreePass(pass), -1;
    }
    if (colours) *colours = out;
    else if (out) SEL_CLOR_Free(out);
    if (lines) *lines = n;
    if (width) *width = w;
    if (form) *form = TRL_8BIT;
    return 0;
}

} // namespace

extern "C" VX_EXPORT int32_t TRL_OpenMerge(OBJ_Object* docwin, PipeLine* pipeline, OBJ_Object* layerOrPage,
                                           int32_t* lines, int32_t* width, int32_t* form, int32_t depth,
                                           SEL_CLOR** colours, void* band) {
    if (!docwin || !pipeline || !layerOrPage || depth < 0 || depth > 3) return -1;
    OBJ_Object* page = OBJ_GetTypeTrace(layerOrPage, VX_HERE) == OBJ_TYPE_PAGE
                           ? layerOrPage
                           : OBJ_GetParentTrace(layerOrPage, VX_HERE);
    SEL_DSP* view = PageDisplayOf(docwin, page);
    if (!page || !view) return -1;
    bmp::HDC screen = bmp::GetDC(0);
    const int32_t screenBits = bmp::GetDeviceCaps(screen, bmp::BITSPIXEL) * bmp::GetDeviceCaps(screen, bmp::PLANES);
    bmp::ReleaseDC(0, screen);
    if (screenBits < 2) return -1;
    // Grey merges take the luma of the drawn colours: the reduction's colour cells would
    // cost a grey page up to seven levels.
    if (depth == 2 && screenBits > 8)
        return OpenReduced(docwin, pipeline, page, view, lines, width, form, colours, band);
    return OpenBands(docwin, pipeline, page, view, lines, width, form, depth, colours, band, screenBits);
}
