// Print and fax hand-off: the page merged bilevel as its window shows it, coded for the
// header's format (G4, PCX, G3, CCRF or the plain stream), a FileNet image, or a fax page
// one fax width wide, each written whole into the caller's open file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vx/isl_edit_data.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "pil_merge.h"
#include "pil_print.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/pil.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/rsl.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"
#include "stage_util.h"

namespace {

constexpr MSGID kNoTranslator = 34150;
constexpr MSGID kRunFailed = 34151;
constexpr int32_t kProgressText = 303;
constexpr int32_t kFaxWidth = 1728;

void Log(MSGID id, const char* label = nullptr) {
    MSG_LogMsg_Named(0, id, VXLPARAM(label), 0, "pilfprt", 0);
}

using vx::mark::Tell;

struct Pipe {
    PipeLine* p = nullptr;
    ~Pipe() {
        if (p) ICL_ClosePipeLine(p);
    }
};

struct Owned {
    OBJ_Object* o = nullptr;
    ~Owned() {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    }
};

OBJ_Object* PageOf(OBJ_Object* pageOrLayer) {
    if (pageOrLayer && OBJ_GetTypeTrace(pageOrLayer, VX_HERE) == OBJ_TYPE_LAYER)
        return OBJ_GetParentTrace(pageOrLayer, VX_HERE);
    return pageOrLayer;
}

// The base name of the file of the page's (or layer's) first child, for the progress text.
void ProgressName(OBJ_Object* pageOrLayer, char* name) {
    name[0] = 0;
    OBJ_Object* child = pageOrLayer ? OBJ_GetFirstChildTrace(pageOrLayer, VX_HERE) : nullptr;
    if (!child) child = pageOrLayer;
    auto* file = child ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(child, DOC_PROP_SOURCE)) : nullptr;
    if (file) FLR_GetBaseFilename(file, name);
}

MPL_Map* MapIn(OBJ_Object* window, OBJ_Object* layer) {
    return layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP)) : nullptr;
}

OBJ_Object* FirstLayer(OBJ_Object* pageOrLayer) {
    if (pageOrLayer && OBJ_GetTypeTrace(pageOrLayer, VX_HERE) == OBJ_TYPE_LAYER) return pageOrLayer;
    return pageOrLayer ? OBJ_GetFirstChildTrace(pageOrLayer, VX_HERE) : nullptr;
}

// 0 and the layer when the page prints straight from its one visible raster layer as it is
// stored; 1 when it has to be merged.
int32_t FindSinglePrintLayer(OBJ_Object* window, OBJ_Object* page, const SEL_DSP* d, OBJ_Object** layer) {
    *layer = nullptr;
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (wm && wm->print) return 1;
    OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
    if (MPL_GetRotation(MapIn(window, first)) != 0) return 1;
    if (!d || d->rotation != 0 || d->mirror != 0) return 1;
    if (ISL_GetProperty(window, ISL_WINPROP_UTIL_LAYER) != 0) return 1;
    OBJ_Object* found = nullptr;
    for (OBJ_Object* l = first; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (ISL_GetViewProperty(window, l, DOC_VIEW_VISIBLE) == 0) continue;
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return 1;
        if (found) return 1;
        found = l;
    }
    if (!found) return 1;
    *layer = found;
    return 0;
}

// The page as a bilevel run-table stream: resized straight from its one raster layer when
// it can be, else merged (dithered through a palette merge when the window dithers). The
// colour map becomes the stream's.
PipeLine* BuildPrintPipeline(OBJ_Object* window, OBJ_Object* pageOrLayer, int32_t* length, int32_t* width,
                             int32_t* imageLength, int32_t* imageWidth, SEL_CLOR** colours, bool merge) {
    OBJ_Object* page = PageOf(pageOrLayer);
    SEL_DSP* d = vx::mark::pil_MergeDisplay(window, page);
    if (!d) return nullptr;
    OBJ_Object* layer = nullptr;
    if (!merge && FindSinglePrintLayer(window, page, d, &layer) == 0) {
        auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
        MPL_Map* placing = MapIn(window, layer);
        const Header* lh = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
        SEL_CLOR* result = map ? SEL_CLOR_Copy(map) : nullptr;
        if (!result || !placing || !lh) {
            if (result) SEL_CLOR_Free(result);
            return nullptr;
        }
        OBJ_Object* chosen = nullptr;
        PipeLine* p = pil_Resize(result, layer, placing, d, &chosen, 1, 1);
        const Rast* r = chosen ? static_cast<const Rast*>(OBJ_PrivateDataTrace(chosen, VX_HERE)) : nullptr;
        if (!p || !r) {
            if (p) ICL_ClosePipeLine(p);
            SEL_CLOR_Free(result);
            return nullptr;
        }
        if (*colours) SEL_CLOR_Free(*colours);
        *colours = result;
        *length = r->length, *width = r->width;
        *imageLength = int32_t(lh->length), *imageWidth = int32_t(lh->width);
        return p;
    }
    if (*colours) SEL_CLOR_Free(*colours);
    *colours = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return nullptr;
    int32_t form = TRL_NONE, err = 0;
    const bool dither = vx::mark::pil_DitherFlag(d);
    err = TRL_OpenMerge(window, p, pageOrLayer, length, width, &form, dither ? 2 : 0, colours,
                        reinterpret_cast<void*>(1));
    if (err == 0 && dither) {
        err = TRL_OpenDiffuse(p, *width, *colours, nullptr, d->more[PIL_DSP_DIFFUSION]);
        if (*colours) SEL_CLOR_Free(*colours);
        *colours = SEL_CLOR_Alloc(2);
        if (!*colours) err = -1;
    }
    if (err != 0 || *length <= 0 || *width <= 0) {
        ICL_ClosePipeLine(p);
        return nullptr;
    }
    *imageLength = *length, *imageWidth = *width;
    return p;
}

// The second scale folded out of the record before the page is built (fax: only for a
// turned page), 0 when there is none; the print also places the first layer's map for it.
double FoldSecondScale(OBJ_Object* window, OBJ_Object* pageOrLayer, bool fax, bool* failed) {
    *failed = false;
    SEL_DSP* d = vx::mark::pil_MergeDisplay(window, PageOf(pageOrLayer));
    if (!d || d->aspect == 1.0) return 0;
    MPL_Map* map = MapIn(window, FirstLayer(pageOrLayer));
    if (fax && d->rotation == 0 && (MPL_GetRotation(map) & 1) == 0) return 0;
    if (!fax && !map) {
        *failed = true;
        return 0;
    }
    const double a = vx::mark::pil_FoldSecondScale(d);
    if (!fax && a != 0) vx::mark::pil_PlaceMapFromDisplay(d, map);
    return a;
}

// Scales the built page back by the folded second scale; both sizes become the scaled ones.
int32_t ScaleBack(PipeLine* p, OBJ_Object* window, OBJ_Object* pageOrLayer, double folded, int32_t* length,
                  int32_t* width) {
    const SEL_DSP* d = vx::mark::pil_MergeDisplay(window, PageOf(pageOrLayer));
    const MPL_Map* from = MapIn(window, FirstLayer(pageOrLayer));
    if (!d || !from) return -1;
    MPL_Rect source{}, target{};
    MPL_Map* m = vx::mark::pil_FoldedScaleMap(from, folded, width, length, &source, &target);
    if (!m) return -1;
    const int32_t r = TRL_OpenScaleTT(p, &source, &target, m, d->sample, d->negative);
    MPL_FreeMap(m);
    return r;
}

// The page's first pixel on the window's display, as the merge places it.
bool PageCorner(OBJ_Object* window, OBJ_Object* page, int32_t* x, int32_t* y) {
    auto* e = reinterpret_cast<int32_t*>(ISL_GetProperty(page, DOC_PROP_EXTENT));
    if (!e) return false;
    const MPL_FRect pf{double(e[0]), double(e[1]), double(e[2]), double(e[3])};
    RMM_Free(e);
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        MPL_Map* map = MapIn(window, l);
        if (!map) continue;
        MPL_FRect wf{};
        MPL_PAGEtoWORKF(&pf, &wf, map);
        const MPL_Rect w{int32_t(std::floor(std::min(wf.x1, wf.x2) + 1e-6)), int32_t(std::ceil(std::max(wf.x1, wf.x2) - 1e-6)),
                         int32_t(std::floor(std::min(wf.y1, wf.y2) + 1e-6)), int32_t(std::ceil(std::max(wf.y1, wf.y2) - 1e-6))};
        const MPL_Rect past{w.x1, w.x2 + 1, w.y1, w.y2 + 1};
        MPL_Rect n{}, f{};
        MPL_WORKtoDISP(&w, &n, map);
        MPL_WORKtoDISP(&past, &f, map);
        const int32_t nx = std::min(n.x1, n.x2), fx = std::min(f.x1, f.x2);
        const int32_t ny = std::min(n.y1, n.y2), fy = std::min(f.y1, f.y2);
        *x = fx < nx ? fx + 1 : nx;
        *y = fy < ny ? fy + 1 : ny;
        return true;
    }
    return false;
}

// A print state lays its fax page out on its view's display: the display from its origin is
// the fax page, and the page shows only inside the update rectangle (one tile of a page
// larger than a fax page, clear of the margins and the banner's bands). The cut out of the
// merged page and the place of its corner on the fax page; false for any other window.
bool PlacedOnDisplay(OBJ_Object* window, OBJ_Object* page, RSL_Rect* cut, int32_t* left, int32_t* top) {
    if (!window || OBJ_GetTypeTrace(window, VX_HERE) != OBJ_TYPE_PRINTSTATE) return false;
    const SEL_DSP* d = vx::mark::pil_MergeDisplay(window, page);
    int32_t gx = 0, gy = 0;
    if (!d || !PageCorner(window, page, &gx, &gy)) return false;
    const int32_t ux1 = d->more[PIL_DSP_UPDATE_LEFT], uy1 = d->more[PIL_DSP_UPDATE_TOP];
    const int32_t ux2 = d->more[PIL_DSP_UPDATE_RIGHT], uy2 = d->more[PIL_DSP_UPDATE_BOTTOM];
    if (ux1 < 0 || uy1 < 0 || ux2 < ux1 || uy2 < uy1) return false;
    *cut = RSL_Rect{ux1 - gx, ux2 - gx, uy1 - gy, uy2 - gy};
    *left = ux1, *top = uy1;
    return true;
}

// The banner a print state shows with its page (its formatted-text layer, property 30,
// whose first element is the formatted text) and its header and footer bands in lines at
// the given resolution; false without one.
struct BannerBands {
    OBJ_Object* layer = nullptr;
    int32_t header = 0, footer = 0;
};
bool BannerOf(OBJ_Object* window, double yres, BannerBands* b) {
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_UTIL_LAYER));
    EEL_EDTDESC* d = layer ? vx::isl::LayerEditData(layer) : nullptr;
    EEL_OBJECT* text = d && d->root ? d->root->u.group.first : nullptr;
    if (!text || text->type != EEL_CLASS_FTEXT || !(yres > 0)) return false;
    b->layer = layer;
    b->header = std::max(0, int32_t(int64_t(ETX_FmtPageQueryHeaderSize(text)) * int64_t(yres) / 1440));
    b->footer = std::max(0, int32_t(int64_t(ETX_FmtPageQueryFooterSize(text)) * int64_t(yres) / 1440));
    return true;
}

// The banner layer drawn alone over a white page of width x lines through the window's
// map of it: packed rows, 1 for ink; empty when it cannot be drawn.
std::vector<uint8_t> DrawBannerAlone(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer, int32_t width,
                                     int32_t lines) {
    namespace bmp = os::bitmap;
    std::vector<uint8_t> rows;
    const SEL_DSP* shown = vx::mark::pil_MergeDisplay(window, page);
    const uint32_t dibRow = bmp::DibRowBytes(width, 1);
    if (!shown || dibRow == 0 || lines <= 0) return rows;
    VXHANDLE dc = bmp::CreateCompatibleDC(0);
    VXHANDLE bitmap = dc ? bmp::CreateBitmap(width, lines, 1, 1, nullptr) : 0;
    if (bitmap) {
        const os::Handle old = bmp::SelectObject(dc, bitmap);
        os::gdi::PatBlt(dc, 0, 0, width, lines, os::gdi::WHITENESS);
        SEL_DSP dsp = *shown;
        dsp.displayWidth = width, dsp.displayHeight = lines;
        dsp.more[PIL_DSP_UPDATE_LEFT] = 0, dsp.more[PIL_DSP_UPDATE_TOP] = 0;
        dsp.more[PIL_DSP_UPDATE_RIGHT] = width - 1, dsp.more[PIL_DSP_UPDATE_BOTTOM] = lines - 1;
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = dc;
        EEL_DrwLayer(&g, window, layer, &dsp);
        bmp::SelectObject(dc, old);
        bmp::BitmapInfoHeader h{};
        h.width = width;
        h.height = -lines;
        h.bitCount = 1;
        std::vector<bmp::RGBQuad> colours(2);
        rows.resize(size_t(dibRow) * size_t(lines));
        if (bmp::GetDIBits(dc, bitmap, 0, uint32_t(lines), rows.data(), &h, colours.data(), 0) == 0) rows.clear();
        // drawn dark on white: the ink is the clear bits
        for (uint8_t& v : rows) v = uint8_t(~v);
        bmp::DeleteObject(bitmap);
    }
    if (dc) bmp::DeleteDC(dc);
    return rows;
}

// A stage on packed lines that lays the banner's ink into the lines of its bands: the
// first `header` lines and the last `footer` lines of `lines`.
struct BandInk {
    std::vector<uint8_t> rows;
    uint32_t rowBytes = 0;
    int32_t header = 0, footer = 0, lines = 0, at = 0;
};
int32_t BandInkProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<BandInk*>(context);
    if (message == ICL_MSG_CLOSE) {
        delete c;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return ICL_BRANCH_DONE;
        const uint32_t n = in->data ? in->length : 0;
        if (!out->data || out->owns == 0 || uint32_t(out->capacity) < n) {
            auto* d = static_cast<uint8_t*>(RMM_AllocName(std::max<uint32_t>(n, 1), 1, VX_HERE));
            if (!d) return ICL_BRANCH_DONE;
            if (out->owns) RMM_Free(out->data);
            out->data = d, out->capacity = int32_t(std::max<uint32_t>(n, 1)), out->owns = 1;
        }
        if (n) memcpy(out->data, in->data, n);
        out->length = n;
        const int32_t y = c->at++;
        if ((y < c->header || y >= c->lines - c->footer) && y >= 0 && y < c->lines) {
            const uint8_t* ink = c->rows.data() + size_t(y) * c->rowBytes;
            for (uint32_t k = 0; k < std::min(n, c->rowBytes); ++k) out->data[k] |= ink[k];
        }
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// The banner drawn at the fax page's own resolution into its bands, the page between them
// left as it is: run tables to packed lines and back around the stage.
int32_t OpenBandInk(PipeLine* p, OBJ_Object* window, OBJ_Object* page, const BannerBands& b, int32_t width,
                    int32_t lines) {
    if (b.header <= 0 && b.footer <= 0) return 0;
    auto* c = new (std::nothrow) BandInk;
    if (!c) return -1;
    c->rows = DrawBannerAlone(window, page, b.layer, width, lines);
    c->rowBytes = os::bitmap::DibRowBytes(width, 1);
    c->header = std::min(b.header, lines), c->footer = std::min(b.footer, lines), c->lines = lines;
    if (c->rows.empty()) {
        delete c;
        return -1;
    }
    if (TRL_OpenTBLtoMSB(p, width) != 0 || ICL_AddTransToPipe(p, BandInkProc, c, 0, ICL_KIND_FILTER, TRL_MSB) != 0) {
        delete c;
        return -1;
    }
    return TRL_OpenMSBtoTBL(p, width);
}

// A stage that passes only the lines of [first, last] of each of its ranges, dropping the rest.
struct KeepLines {
    int32_t ranges[3][2] = {};
    int32_t at = 0;
};
int32_t KeepLinesProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<KeepLines*>(context);
    if (message == ICL_MSG_CLOSE) {
        delete c;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    bool any = false;
    while (Msg* in = ICL_GetNextInMsg(p)) {
        const int32_t y = c->at++;
        bool keep = false;
        for (const auto& r : c->ranges) keep |= y >= r[0] && y <= r[1];
        if (!keep) continue;
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return ICL_BRANCH_DONE;
        out->owns = 0;
        out->data = in->data;
        out->length = in->length;
        any = true;
    }
    return any ? ICL_SendMsg(p, ICL_MSG_DATA) : 0;
}

// The lines a merge of a print state's page adds above and below the page for the banner
// it shows (the merge's own measure).
void MergeBands(OBJ_Object* window, int32_t* header, int32_t* footer) {
    *header = *footer = 0;
    auto* text = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_UTIL_LAYER));
    if (!text || !ISL_GetViewProperty(window, text, DOC_VIEW_VISIBLE)) return;
    *header = std::max(0, int32_t(ETX_FmtPageQueryHeaderSize(text) * 0.8333333333333334));
    *footer = std::max(0, int32_t(ETX_FmtPageQueryFooterSize(text) * 0.8333333333333334));
}

// A print state's merged page that its display does not show whole (an area of it) is cut
// to the display: the merge draws the whole page. The banner's lines above and below stay.
int32_t CutToDisplay(PipeLine* p, OBJ_Object* window, OBJ_Object* page, bool merged, int32_t* length, int32_t* width) {
    RSL_Rect cut{};
    int32_t left = 0, top = 0;
    // a page resized straight from its raster layer is the display's part already
    if (!merged || !PlacedOnDisplay(window, page, &cut, &left, &top)) return 0;
    int32_t header = 0, footer = 0;
    MergeBands(window, &header, &footer);
    const int32_t pageLines = *length - header - footer;
    if (pageLines <= 0) return 0;
    cut.firstPixel = std::max(cut.firstPixel, 0), cut.lastPixel = std::min(cut.lastPixel, *width - 1);
    cut.firstLine = std::max(cut.firstLine, 0), cut.lastLine = std::min(cut.lastLine, pageLines - 1);
    if (cut.firstPixel == 0 && cut.lastPixel == *width - 1 && cut.firstLine == 0 && cut.lastLine == pageLines - 1)
        return 0;
    if (cut.lastPixel < cut.firstPixel || cut.lastLine < cut.firstLine) return -1;
    RSL_Rect across{cut.firstPixel, cut.lastPixel, 0, *length - 1};
    int32_t lines = *length;
    if (TRL_OpenClip(p, &across, *length, *width, &lines, width) != 0) return -1;
    auto* k = new (std::nothrow) KeepLines;
    if (!k) return -1;
    k->ranges[0][0] = 0, k->ranges[0][1] = header - 1;
    k->ranges[1][0] = header + cut.firstLine, k->ranges[1][1] = header + cut.lastLine;
    k->ranges[2][0] = header + pageLines, k->ranges[2][1] = *length - 1;
    if (ICL_AddTransToPipe(p, KeepLinesProc, k, 0, ICL_KIND_FILTER, TRL_TBL) != 0) {
        delete k;
        return -1;
    }
    *length = header + (cut.lastLine - cut.firstLine + 1) + footer;
    return 0;
}

int32_t Progress(PipeLine* p, OBJ_Object* pageOrLayer, int32_t steps, int32_t* mark, void* parent) {
    char name[FLR_NAME_SIZE];
    ProgressName(pageOrLayer, name);
    return TRL_OpenUpdateBox(p, kProgressText, steps, 1, mark, name[0] ? name : nullptr, parent, 0);
}

int32_t Finish(int32_t* cancel, int32_t mark) {
    if (cancel) *cancel = mark;
    return mark == 1 ? -1 : 0;
}

} // namespace

int32_t iPIL_QuorelPrint(OBJ_Object* window, OBJ_Object* file, OBJ_Object* headerObj, OBJ_Object* pageOrLayer,
                         int32_t* cancel, void* parent) {
    Header* h = HEL_Data(headerObj);
    if (!h || !file || !pageOrLayer) return -1;
    uint32_t family = 0, sub = 0;
    FMT_GetRastSubFormats(FMT_FormatId(h->format), &family, &sub);
    if (sub != 4 && sub != 8 && sub != 15 && sub != 25 && sub != 45) return -1;
    int32_t length = 0, width = 0, imageLength = 0, imageWidth = 0, mark = 0;
    bool failed = false;
    const double folded = FoldSecondScale(window, pageOrLayer, false, &failed);
    if (failed) return -1;
    bool merge = folded != 0;
    if (!merge) {
        // A page not shown whole as stored is merged.
        const SEL_DSP* d = vx::mark::pil_MergeDisplay(window, PageOf(pageOrLayer));
        const MPL_Map* map = MapIn(window, FirstLayer(pageOrLayer));
        if (!d || !map) return -1;
        MPL_Rect mer{};
        MPL_GetMER(&mer, map);
        merge = mer.x1 != d->pageRect[0] || mer.x2 != d->pageRect[1] || mer.y1 != d->pageRect[2] ||
                mer.y2 != d->pageRect[3];
    }
    Pipe pipe;
    pipe.p = BuildPrintPipeline(window, pageOrLayer, &length, &width, &imageLength, &imageWidth, &h->colours, merge);
    if (!pipe.p) return -1;
    int32_t err = 0;
    if (folded != 0) {
        // The sizes of the page written are the scaled ones, image sizes included.
        err = ScaleBack(pipe.p, window, pageOrLayer, folded, &length, &width);
        imageLength = length, imageWidth = width;
    }
    if (err == 0) {
        const int32_t had = length;
        OBJ_Object* single = nullptr;
        const bool merged = merge || FindSinglePrintLayer(window, PageOf(pageOrLayer),
                                                          vx::mark::pil_MergeDisplay(window, PageOf(pageOrLayer)),
                                                          &single) != 0;
        err = CutToDisplay(pipe.p, window, PageOf(pageOrLayer), merged, &length, &width);
        if (length != had) imageLength = length, imageWidth = width;
    }
    if (err == 0) err = Progress(pipe.p, pageOrLayer, length, &mark, parent);
    if (err == 0 && cancel) *cancel = mark;
    h->length = length, h->width = width;
    h->imageLength = uint32_t(imageLength), h->imageWidth = uint32_t(imageWidth);
    switch (sub) {
    case 4:
        err |= TRL_OpenTBLtoGR4(pipe.p, imageLength, imageWidth, imageLength, imageWidth, 16);
        err |= TRL_OpenFlipBits(pipe.p, 0);
        break;
    case 8:
        // The PCX header's palette names 1 as black: negated lines would print inverted.
        err |= TRL_OpenTBLtoMSB(pipe.p, width);
        err |= TRL_OpenMSBtoPCX(pipe.p, width, 1);
        break;
    case 15:
        err |= TRL_OpenTBLtoGR3(pipe.p, imageLength, imageWidth, 1, 1, 1);
        break;
    case 25:
        err |= TRL_OpenTBLtoMSB(pipe.p, width);
        err |= TRL_OpenMSBtoCCRF(pipe.p, width);
        break;
    default:
        break;
    }
    err |= TRL_OpenWriteDisk(pipe.p, file);
    if (err != 0) {
        Log(kNoTranslator, "Quorel Print");
        return -1;
    }
    const int64_t position = Tell(file);
    Owned made;
    made.o = pil_CreateHeader(headerObj, int32_t(family));
    Header* fh = HEL_Data(made.o);
    if (!fh || position < 0) return -1;
    if (family == 768 || family == 5120) {
        HEL_TiffArea a{};
        memcpy(&a, fh->formatArea, sizeof a);
        a.prevNextPos = 0;
        a.base = position;
        a.dirOffset = 0;
        a.dataBegin = 0;
        memcpy(fh->formatArea, &a, sizeof a);
    }
    if (HEL_SetHeaderData(fh, int32_t(sub)) != 0) return -1;
    if (pil_SaveHeader(fh, file, position) != 0) return -1;
    const int64_t dataStart = fh->stripOffsets ? int64_t(fh->stripOffsets[0]) : Tell(file) - position;
    if (ICL_PoolCopy(pipe.p) != 0) {
        Log(kRunFailed);
        return -1;
    }
    if (pil_RewriteHeader(fh, file, position, dataStart, 0) != 0) return -1;
    return Finish(cancel, mark);
}

int32_t iPIL_FileNetPrint(OBJ_Object* window, OBJ_Object* file, OBJ_Object* headerObj, OBJ_Object* page,
                          int32_t* cancel, void* parent) {
    Header* h = HEL_Data(headerObj);
    if (!h || !file || !page) return -1;
    int32_t length = 0, width = 0, imageLength = 0, imageWidth = 0, mark = 0;
    Pipe pipe;
    pipe.p = BuildPrintPipeline(window, page, &length, &width, &imageLength, &imageWidth, &h->colours, false);
    if (!pipe.p) return -1;
    OBJ_Object* single = nullptr;
    const bool merged = FindSinglePrintLayer(window, page, vx::mark::pil_MergeDisplay(window, page), &single) != 0;
    if (CutToDisplay(pipe.p, window, page, merged, &length, &width) != 0) return -1;
    // Whole 16-pixel words (padded white, no column lost) and an even number of lines.
    RSL_Rect r{0, int32_t((int64_t(width) + 15) / 16 * 16) - 1, 0, (length & ~1) - 1};
    int32_t err = r.lastLine >= 0 ? TRL_OpenClip(pipe.p, &r, length, width, &length, &width) : -1;
    h->length = length, h->width = width;
    h->imageLength = uint32_t(length), h->imageWidth = uint32_t(width);
    if (err == 0) err = Progress(pipe.p, page, length, &mark, parent);
    if (err == 0 && cancel) *cancel = mark;
    err |= TRL_OpenTBLtoGR4(pipe.p, length, width, 64, 1024, 32);
    err |= TRL_OpenFileNetWrite(pipe.p, file, h, 64);
    if (err != 0) {
        Log(kNoTranslator, "FN Print");
        return -1;
    }
    if (ICL_PoolCopy(pipe.p) != 0) {
        Log(kRunFailed);
        return -1;
    }
    return Finish(cancel, mark);
}

int32_t iPIL_QuorelFax(OBJ_Object* window, OBJ_Object* file, OBJ_Object* headerObj, OBJ_Object* page,
                       int32_t* cancel, void* parent) {
    Header* h = HEL_Data(headerObj);
    if (!h || !file || !page) return -1;
    int32_t length = 0, width = 0, imageLength = 0, imageWidth = 0, mark = 0;
    // the layout is read before the second scale is folded out of the record
    RSL_Rect cut{};
    int32_t left = 0, top = 0;
    const bool placed = PlacedOnDisplay(window, page, &cut, &left, &top);
    // a state's maps carry its aspect already, turned or not
    bool failed = false;
    const double folded = placed ? 0 : FoldSecondScale(window, page, true, &failed);
    Pipe pipe;
    pipe.p = BuildPrintPipeline(window, page, &length, &width, &imageLength, &imageWidth, &h->colours, true);
    if (!pipe.p) return -1;
    int32_t err = folded != 0 ? ScaleBack(pipe.p, window, page, folded, &length, &width) : 0;
    if (err == 0) err = Progress(pipe.p, page, length, &mark, parent);
    if (err == 0 && cancel) *cancel = mark;
    const int32_t faxLength = int32_t(11 * int64_t(h->yres > 0 ? int32_t(h->yres) : 196));
    if (placed) {
        // the update rectangle's part of the page, then white around it to the fax page
        err |= TRL_OpenClip(pipe.p, &cut, length, width, &length, &width);
        RSL_Rect r{-left, kFaxWidth - 1 - left, -top, faxLength - 1 - top};
        err |= TRL_OpenClip(pipe.p, &r, length, width, &length, &width);
        // the merge adds no banner lines of its own here: the fax page keeps its bands,
        // and the banner is drawn into them at the fax page's resolution
        BannerBands bands;
        if (err == 0 && BannerOf(window, h->yres, &bands)) err |= OpenBandInk(pipe.p, window, page, bands, width, length);
    } else if (width != kFaxWidth) {
        // Any page not one fax line wide is cut (or padded) to it, and to eleven inches;
        // a page of fax width keeps its length.
        RSL_Rect r{0, kFaxWidth - 1, 0, faxLength - 1};
        err |= TRL_OpenClip(pipe.p, &r, length, width, &length, &width);
    }
    h->length = length, h->width = width;
    h->imageLength = uint32_t(length), h->imageWidth = uint32_t(width);
    err |= TRL_OpenTBLtoGR3(pipe.p, length, width, 1, 1, 1);
    err |= TRL_OpenWriteDisk(pipe.p, file);
    const int64_t position = Tell(file);
    if (position < 0 || HEL_WriteHeader(h, file) != 0) return -1;
    if (err != 0) {
        Log(kNoTranslator, "Quorel Fax");
        return -1;
    }
    if (ICL_PoolCopy(pipe.p) != 0) {
        Log(kRunFailed);
        return -1;
    }
    return Finish(cancel, mark);
}
