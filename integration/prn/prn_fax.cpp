// Faxing: each page rendered as a G3 fax file of 1728 pixels by eleven inches, listed in a
// fax job file for the fax program, which is started with the job path as its only argument.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "prn_module.h"

#include "os/journal.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::prn {

namespace {

constexpr int32_t kBrooktroutG3 = 4608 | 15;
constexpr size_t kPhoneMax = 58;
constexpr int32_t kFaxWidth = 1728;
constexpr int32_t kBannerWidth = 622;   // points: the fax line turned
constexpr int32_t kBannerLength = 792;  // points: eleven inches

CFG_FaxSettings* Fax() { return static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0)); }

OBJ_Object* PageOf(OBJ_Object* docwin) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE)); }

bool IsFolder(const char* path) { return path && path[0] && access(path, W_OK | X_OK) == 0; }

// The fax page's turn by the Fax settings' mode: 1 as laid out, 2 turned, 4 turned when the
// page is wider than tall, 8 turned when it is not.
int32_t FaxRotation(int32_t mode, bool wide) {
    switch (mode) {
    case 2: return 3;
    case 4: return wide ? 3 : 0;
    case 8: return wide ? 0 : 3;
    default: return 0;
    }
}

// The scale of the page on the fax page by the Fax settings' scale type.
double FaxScale(int32_t type, const MPL_Rect& ext, const MPL_Rect& area, int32_t rotation, double aspect,
                OBJ_Object* page) {
    double fit = 0;
    switch (type) {
    case 2: return 200.0 / 1200.0 / aspect;
    case 16: {
        OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
        auto* map = first ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, first, DOC_VIEW_MAP)) : nullptr;
        const int32_t xres = map ? MPL_GetXres(map) : 0;
        return xres > 0 ? xres / 1200.0 : 200.0 / 1200.0 / aspect;
    }
    case 32: {
        const MPL_Rect wr{area.x1, area.x2, 0, 0xFFFFF};
        MPL_CalcScale(&ext, &wr, rotation, aspect, &fit);
        return fit;
    }
    case 64: {
        const MPL_Rect hr{0, 0xFFFFF, area.y1, area.y2};
        MPL_CalcScale(&ext, &hr, rotation, aspect, &fit);
        return fit;
    }
    default:
        MPL_CalcScale(&ext, &area, rotation, aspect, &fit);
        return type == 4 ? fit / 2 : fit;
    }
}

int32_t FaxFile(OBJ_Object* stateObj, PrintState* s, OBJ_Object* page, JobFile& job, const std::string& folder,
                int32_t lines);

// The page on the fax pages at one turn: its scale, its size on the display and the tiles
// it is cut into, each the size of the fax page's content area.
struct FaxLayout {
    int32_t rotation = 0;
    double scale = 0;
    int32_t width = 0, height = 0;
    int32_t columns = 1, rows = 1;
    int32_t Tiles() const { return columns * rows; }
};

// The fax scale and aspect are the display's (the aspect stretches the fax line); a layer's
// map stretches the page's own x before it turns, so a turned page takes the inverse.
bool FaxView(OBJ_Object* stateObj, OBJ_Object* page, const MPL_Rect& ext, double scale, double aspect,
             int32_t rotation, int32_t* width, int32_t* height) {
    const bool turned = rotation & 1;
    return StateView(stateObj, page, ext, turned ? scale * aspect : scale, turned ? 1.0 / aspect : aspect, rotation,
                     width, height);
}

bool Layout(OBJ_Object* stateObj, OBJ_Object* page, const MPL_Rect& ext, const MPL_Rect& content, int32_t rotation,
            double aspect, int32_t scaleType, bool tile, FaxLayout* out) {
    out->rotation = rotation;
    out->scale = FaxScale(scaleType, ext, content, rotation, aspect, page);
    if (!(out->scale > 0) || !FaxView(stateObj, page, ext, out->scale, aspect, rotation, &out->width, &out->height))
        return false;
    const int32_t cw = content.x2 - content.x1 + 1, ch = content.y2 - content.y1 + 1;
    out->columns = tile ? std::max(1, (out->width + cw - 1) / cw) : 1;
    out->rows = tile ? std::max(1, (out->height + ch - 1) / ch) : 1;
    return true;
}

// Every layer of the state's view moved so that display pixel (dx, dy) of the page becomes
// the display's origin.
void MoveStateView(OBJ_Object* stateObj, OBJ_Object* page, int32_t dx, int32_t dy) {
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(stateObj, l, DOC_VIEW_MAP))) MPL_MoveDISPloc(dx, dy, map);
}

// One page as fax files, drawn through a print state's own view (the document window keeps
// its scale and turn): one fax page, or with tile set as many tiles as the page needs at its
// scale, row by row, each inside the Fax settings' margins.
int32_t FaxPage(OBJ_Object* docwin, OBJ_Object* page, JobFile& job, const std::string& folder, int32_t quality,
                bool banner, bool tile, int32_t counter, int32_t count) {
    if (!page || DOC_LoadAllData(page) != 0) return -1;
    const CFG_FaxSettings* f = Fax();
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    PrintState* s = nullptr;
    OBJ_Object* stateObj = NewState(&s);
    if (!stateObj) return -1;
    // one page a sheet for the fax, the user's choice back afterwards
    struct Done {
        OBJ_Object* o;
        PrintState* s;
        CFG_PrintSettings* print;
        int32_t kept;
        ~Done() {
            DestroyBannerLayer(s);
            iPRN_DeleteBannerInfo(s);
            DestroyState(o);
            if (print) print->printMode = kept;
        }
    } done{stateObj, s, print, print ? print->printMode : 1};
    s->window = docwin;
    s->page = page;
    s->windowGui.hwnd = VXHANDLE(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    if (print) print->printMode = 1;
    if (iPRN_GetPrintInfo(s, nullptr) != 1) {
        MSG_DispError_Named(0, 0, 2384, 0, 0, __FILE__, __LINE__);
        return -1;
    }
    const int32_t lines = quality == 2 ? 200 : 100;
    const int32_t faxLength = 11 * lines;
    const double aspect = 200.0 / lines;
    MPL_Rect area{0, kFaxWidth - 1, 0, faxLength - 1};
    // the banner's bands, measured on a banner of the fax width, and ten lines more each
    int32_t headerLines = 0, footerLines = 0;
    s->banner = banner ? 1 : 0;
    s->self = stateObj;
    if (banner) {
        if (BalanceBannerTexts(s) != 0) return -1;
        int32_t ht = 0, ft = 0;
        OBJ_Object* trial = CreateBannerLayer(stateObj, s, 1, 1, 1, 1, 1, kBannerWidth, kBannerLength, 200, lines, nullptr);
        const int32_t measured = trial ? MeasureBanner(trial, &ht, &ft) : -1;
        DestroyBannerLayer(s);
        if (measured != 0) return -1;
        headerLines = int32_t(int64_t(ht) * lines / 1440), footerLines = int32_t(int64_t(ft) * lines / 1440);
        area.y1 += headerLines + 10, area.y2 -= footerLines + 10;
        if (area.y2 <= area.y1) return -1;
    }
    // a tile keeps the larger of the left and right margins on either side, and the larger
    // of the top and bottom ones above and below
    MPL_Rect content = area;
    if (tile && f) {
        const int32_t mx = int32_t(std::max<int32_t>(0, std::max(f->left, f->right)) * 200 / 1200);
        const int32_t my = int32_t(std::max<int32_t>(0, std::max(f->top, f->bottom)) * int64_t(lines) / 1200);
        content = MPL_Rect{area.x1 + mx, area.x2 - mx, area.y1 + my, area.y2 - my};
        if (content.x2 <= content.x1 || content.y2 <= content.y1) return -1;
    }
    MPL_Rect ext{0, 0, 0, 0};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&ext));
    const bool wide = ext.x2 - ext.x1 > ext.y2 - ext.y1;
    const int32_t mode = f ? f->mode : 1, scaleType = f ? f->scaleType : 1;
    FaxLayout at;
    if (!Layout(stateObj, page, ext, content, FaxRotation(mode, wide), aspect, scaleType, tile, &at)) return -1;
    // laid out by the page's shape: the other turn is kept when it needs fewer tiles
    if (mode == 4 && at.Tiles() >= 2) {
        FaxLayout other;
        if (Layout(stateObj, page, ext, content, at.rotation == 3 ? 0 : 3, aspect, scaleType, tile, &other) &&
            other.Tiles() < at.Tiles())
            at = other;
    }
    const int32_t cw = content.x2 - content.x1 + 1, ch = content.y2 - content.y1 + 1;
    // actual size starts at the page's corner; any other scale centres the tiles on the page
    const int32_t x0 = scaleType == 2 ? 0 : std::min(0, (at.width - at.columns * cw) / 2);
    const int32_t y0 = scaleType == 2 ? 0 : std::min(0, (at.height - at.rows * ch) / 2);
    os::journal::Record("print", "fax page rotation=" + std::to_string(at.rotation) + " lines=" + std::to_string(lines) +
                                     (banner ? " header=" + std::to_string(headerLines) + " footer=" +
                                                   std::to_string(footerLines) + " page=" + std::to_string(counter) +
                                                   "/" + std::to_string(count)
                                             : std::string()));
    if (tile)
        os::journal::Record("print", "fax tiles columns=" + std::to_string(at.columns) + " rows=" +
                                         std::to_string(at.rows) + " scale=" + std::to_string(at.scale) + " size=" +
                                         std::to_string(at.width) + "x" + std::to_string(at.height) + " content=" +
                                         std::to_string(content.x1) + "," + std::to_string(content.y1) + "," +
                                         std::to_string(content.x2) + "," + std::to_string(content.y2));
    int32_t r = 0;
    for (int32_t row = 0; row < at.rows && r == 0; ++row)
        for (int32_t col = 0; col < at.columns && r == 0; ++col) {
            int32_t w = 0, h = 0;
            if (!FaxView(stateObj, page, ext, at.scale, aspect, at.rotation, &w, &h)) return -1;
            // the tile's corner on the content area's, the display the whole fax page
            const int32_t tx = x0 + col * cw, ty = y0 + row * ch;
            MoveStateView(stateObj, page, tx - content.x1, ty - content.y1);
            SEL_DSP* d = s->display;
            d->displayWidth = kFaxWidth, d->displayHeight = faxLength;
            d->more[4] = content.x1, d->more[5] = content.y1, d->more[6] = content.x2, d->more[7] = content.y2;
            d->renderWord1 = 16385;
            // a G3 page is bilevel: merged so, never through a grey merge first
            d->scaleToGrey = 0;
            d->colourMode = 0;
            if (banner) {
                // laid out as the fax page lies, one fax line wide and eleven inches long
                OBJ_Object* layer = CreateBannerLayer(stateObj, s, counter, count, row + 1, col + 1, 0, kBannerWidth,
                                                      kBannerLength, 200, lines, nullptr);
                if (!layer) return -1;
                // the fax page keeps its own bands: the merge adds none of its header and
                // footer lines around the page (they would push the page down the fax page);
                // the fax renderer draws the banner into the bands at the fax resolution
                ISL_SetViewProperty(stateObj, layer, DOC_VIEW_VISIBLE, 0);
            }
            if (tile)
                os::journal::Record("print", "fax tile row=" + std::to_string(row + 1) + " column=" +
                                                 std::to_string(col + 1) + " at=" + std::to_string(tx) + "," +
                                                 std::to_string(ty));
            r = FaxFile(stateObj, s, page, job, folder, lines);
        }
    return r;
}

// The state's view of the page rendered into a fax file in the job folder, listed in the job.
int32_t FaxFile(OBJ_Object* stateObj, PrintState* s, OBJ_Object* page, JobFile& job, const std::string& folder,
                int32_t lines) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    if (FLR_GetUniqueFname(&spec, "tmp") != 0) {
        MSG_WriteLogLine("1297: no unique file name could be made");
        return -1;
    }
    const std::string path = std::string(spec.folder) + "/" + spec.name;
    job.Page(path);
    if (!job.Line("FILE", path)) return -1;
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_CREATE, &file) != 0 || !file) {
        MSG_WriteLogLine(("1284: " + path).c_str());
        return -1;
    }
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = header ? HEL_Data(header) : nullptr;
    if (!h) {
        MSG_WriteLogLine("34041: Failed to allocate a header structure.");
        FLR_Close(file);
        return -1;
    }
    // the page raster's own header carried into the Brooktrout family (a Brooktrout page
    // keeps its header's own bytes), else a new one; either at the fax page's resolution
    const Header* own = nullptr;
    if (OBJ_Object* raster = FirstRaster(page))
        own = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(raster, DOC_PROP_RASTER_HEADER)));
    int32_t made = 0;
    if (own) {
        made = HEL_CopyHeader(const_cast<Header*>(own), h, kBrooktroutG3 & 0xFF00);
        if (made != 0) MSG_WriteLogLine("34043: Failed to copy the header structure.");
        h->format = kBrooktroutG3;
    } else {
        h->format = kBrooktroutG3;
        made = HEL_SetHeaderData(h, kBrooktroutG3 & 0xFF);
    }
    if (made != 0) {
        OBJ_DestroyObjectTrace(header, VX_HERE);
        FLR_Close(file);
        return -1;
    }
    h->xres = 200;
    h->yres = lines;
    h->rotation = 0;
    h->mirror = 0;
    int32_t cancel = 0;
    const int32_t r = PIL_QuorelFax(stateObj, file, header, page, &cancel, nullptr);
    DestroyBannerLayer(s);
    FLR_Close(file);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    if (cancel == 1) return kCancel;
    return r == 0 ? 0 : -1;
}

} // namespace

int32_t FaxRun(OBJ_Object* docwin, bool range, int32_t first, int32_t last, int32_t quality, bool banner, bool tile,
               std::string* jobPath) {
    CFG_FaxSettings* f = Fax();
    if (!f || !docwin) return -1;
    std::string folder = f->serverDir;
    if (!IsFolder(f->serverDir)) {
        if (MSG_DispWarning_Named(0, 0, 3101, VXLPARAM("Fax"), 0, __FILE__, __LINE__) == 4) return kCancel;
        const auto* files = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        folder = files && IsFolder(files->tempDir) ? files->tempDir : "/tmp";
    }
    JobFile job;
    if (!job.Open(folder) || !job.Line("PHONE", f->phone) || !job.Line("FORMAT", "Brooktrout GroupIII") ||
        !job.Line("QUALITY", quality == 1 ? "NORMAL" : "FINE")) {
        job.Discard();
        return -1;
    }
    int32_t r = 0;
    if (range) {
        for (int32_t n = first; n <= last && r == 0; ++n) {
            if (!CSL_PageGotoNoRefresh(docwin, n)) r = -1;
            else r = FaxPage(docwin, PageOf(docwin), job, folder, quality, banner, tile, n - first + 1, last - first + 1);
        }
    } else {
        r = FaxPage(docwin, PageOf(docwin), job, folder, quality, banner, tile, 1, 1);
    }
    std::string path;
    if (r == 0) path = job.Finish();
    if (r == 0 && path.empty()) r = -1;
    if (r == 0 && f->exec[0] && StartProgram(f->exec, {path}) != 0) r = -1;
    if (r != 0) {
        job.Discard();
        if (r != kCancel) MSG_DispError_Named(0, 0, 2383, 0, 0, __FILE__, __LINE__);
        return r;
    }
    if (jobPath) *jobPath = path;
    return 0;
}

} // namespace vx::prn

using namespace vx::prn;

VX_BEGIN_DECLS

// The fax run record the fax dialog fills.
typedef struct PRN_FaxRecord {
    int32_t selectionMask;
    OBJ_Object* page;
    int16_t firstPage, lastPage, pageCounter, pageCount;
    int32_t rangeOn, tile, quality, banner;
    OBJ_Object* leftover;
} PRN_FaxRecord;

VX_EXPORT int32_t iPRN_Fax(COM_GUI* gui, OBJ_Object* docwin) {
    Guard g("iPRN_Fax");
    if (g.refused() || !docwin) return -1;
    PRN_FaxRecord run{};
    run.page = PageOf(docwin);
    run.selectionMask = COM_BuildSelMask(docwin, run.page);
    const int32_t answer = DLG_FaxDialog(gui, &run);
    int32_t r = 0;
    if (answer != 0)
        r = FaxRun(docwin, run.rangeOn != 0, run.firstPage, run.lastPage, run.quality ? run.quality : 1, run.banner != 0,
                   run.tile != 0, nullptr);
    if (run.leftover) OBJ_DestroyObjectTrace(run.leftover, VX_HERE);
    return int16_t(r == kCancel ? 0 : r);
}

VX_EXPORT int32_t iPRN_APIFax(COM_GUI*, OBJ_Object* docwin, const char* phone, int32_t rangeKind, int32_t first,
                              int32_t last, int32_t, int32_t quality, int32_t tile, int32_t scaleType,
                              int32_t orientation, int32_t banner, int32_t watermark, char* jobPath) {
    Guard g("iPRN_APIFax");
    if (g.refused() || !docwin || !phone) return -1;
    // a number that could add lines to the fax program's job is refused like a long one
    if (strlen(phone) > kPhoneMax) return -1;
    for (const char* c = phone; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return -1;
    CFG_FaxSettings* f = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0));
    auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!f) return -1;
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    const bool document = root && root != page;
    const int32_t count = document ? int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0)) : 1;
    bool range = false;
    if (!document || rangeKind == 1) {
        range = false;
    } else if (rangeKind == 2) {
        if (first < 1 || last < first || last > count) return -1;
        range = true;
    } else if (rangeKind == 3) {
        range = count > 1, first = 1, last = std::max(1, count);
    } else {
        return -1;
    }
    snprintf(f->phone, sizeof f->phone, "%s", phone);
    f->resMode = quality;
    f->scaleType = scaleType;
    f->mode = orientation;
    const int32_t keptWatermark = w ? w->print : 0;
    if (w) w->print = watermark;
    std::string path;
    const int32_t r = FaxRun(docwin, range, first, last, quality, banner != 0, tile != 0, &path);
    if (w) w->print = keptWatermark;
    if (r == 0 && jobPath) {
        snprintf(jobPath, 260, "%s", path.c_str());
    }
    return int16_t(r == kCancel ? 0 : r);
}

VX_END_DECLS
