// Rasterizing what a window shows: the options record prepared from the page and the
// Session settings, and the merge that renders page by page through the page utility,
// with the banner's space measured on a trial layer, into the old window or a revision.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "vx/isl_edit_data.h"
#include "document/isl/isl_pageutil.h"
#include "vx/alloc_guard.h"
#include "views/csl/csl_merge_commands.h"
#include "views/csl/csl_raster_util.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/services.h"
#include "vx/fmt.h"

using vx::pageutil::InfoOf;
using vx::pageutil::ToInt;

namespace vx::views {
namespace {

// CSL_RasterizeSetup turns a page, its raster layers and the Session settings into a record, and
// CSL_Merge turns that record into a Plan of colours and banner space. Each page then gets its own
// Work: FillWork must succeed before MakeBanner and ISL_PageUtilApply use it, and ReleaseBanner
// runs before the Work is freed. MergeOne serves a single page and MergePages a range of two or
// more; both read the Plan, whose turned flag FillWork rewrites for each page. The merge answers 0
// when done or when there is nothing to do, -1 on failure and -2 when the page utility or the
// progress box stops it.
constexpr int32_t kRasterize = 1364;
constexpr int32_t kRepaint = 1034;
constexpr int32_t kNoRasterize = 7005;
constexpr int32_t kOwnSize = 255;
constexpr int32_t kSpecialFormat = FMT_PDF;
constexpr uint16_t kMsgProgress = 302;

// MergePages calls pageDone with the zero-based index after each finished page; MergeOne does not
// call it.
PageMergeServices g_hooks{};

bool IsDocwin(OBJ_Object* w) { return w && OBJ_GetTypeTrace(w, VX_HERE) == OBJ_TYPE_DOCWIN; }
int32_t Kind(OBJ_Object* l) { return int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)); }
bool IsRasterKind(int32_t k) { return k == 1 || k == 10; }
const Header* HeaderOf(OBJ_Object* layer) {
    return HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
}
const SEL_CLOR* PaletteOf(OBJ_Object* window, OBJ_Object* layer) {
    return reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(window, layer, DOC_VIEW_PALETTE));
}
MPL_Rect ExtentOf(OBJ_Object* o) {
    // Starts inverted, so a query that writes nothing leaves a rectangle whose Span is 0, and the
    // sizes worked out from it come to nothing.
    MPL_Rect r{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    DOC_Get(o, DOC_GET_EXTENT, 0, VXLPARAM(&r));
    return r;
}
// Extents counted inclusively; 0 for an empty or inverted one.
double Span(int32_t a, int32_t b) { return b >= a ? double(b) - double(a) + 1.0 : 0.0; }
// The handlers' query: feasible, and neither withheld nor disabled by a client (the
// feasibility query alone would let a client's withheld rasterize through).
bool Enabled(OBJ_Object* window, OBJ_Object* page) {
    // Only bit 0 of the answer counts. CSL_Merge skips this gate for colour mode 8, and
    // CSL_RasterizeSetup skips it when the caller passes options.
    return (CSL_CheckCommandEnabling(window, page, kRasterize, 0x33) & 1) != 0;
}
// The map's stored resolution pair of the special format, when the caller gave no options.
bool StoredPair(OBJ_Object* page, const MPL_Map* map, VXLPARAM options, double* x, double* y) {
    if (options || !map || uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)) != uint32_t(kSpecialFormat)) return false;
    // Both values must be positive before either output is written. Callers therefore load x and y
    // with the map's own resolution first and ignore the answer: on false their values simply
    // stand.
    if (map->sourceXRes <= 0 || map->sourceYRes <= 0) return false;
    *x = map->sourceXRes, *y = map->sourceYRes;
    return true;
}

// Inches from a measure of the given unit.
double Inches(double v, int32_t unit) {
    // An unlisted unit is taken as inches already. With unit 3, 254 gives 10; with unit 4, 36
    // gives 0.5.
    switch (unit) {
    case 2: return v / 2.54;
    case 3: return v / 25.4;
    case 4: return v / 72.0;
    default: return v;
    }
}

// The page utility record of one merge, released on every way out with what it made.
struct Work {
    // Must stay declared above u, since members are initialised in declaration order and u is
    // looked up from o.
    OBJ_Object* o = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = InfoOf(o);
    ~Work() {
        if (o) ISL_UtilInfoFree(o);
    }
    // Needed because the deleted copy constructor below suppresses the implicit default one; a
    // copy would free the same record twice.
    Work() = default;
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
};

// What one merge has worked out for every page.
struct Plan {
    // CSL_Merge fills window and rec by position, so these two stay first and in this order; the
    // rest rely on their defaults.
    OBJ_Object* window;
    CSL_RasterizeRecord* rec;
    // A count of colours, with 257 standing for more than a 256-entry palette can hold, as for
    // 24-bit sources.
    int32_t colours = 2;
    bool convert = false, grey = false;
    // Set by FillWork for the current page and read by FitScale, so it says nothing about the
    // other pages of a range.
    bool turned = false;
    bool banner = false;
    // Both stay 0 while the banner is being measured, and from then on hold for the whole merge.
    int32_t bannerTop = 0, bannerMargin = 0;
    // Made by MeasureBanner, which can leave it set even when it answers false; CSL_Merge frees it
    // on both outcomes.
    PrintState* printInfo = nullptr;
};

// The colours of the page's raster layers in the window.
int32_t PageColours(OBJ_Object* window, OBJ_Object* page, bool* grey) {
    int32_t colours = 2;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!IsRasterKind(Kind(l))) continue;
        const SEL_CLOR* p = PaletteOf(window, l);
        if (!p) continue;
        const int32_t bits = SEL_CLOR_GetNumBits(p);
        // The deepest layer decides: layers of 1 and 8 bits give 256. A depth outside 1 to 24 is
        // passed over, and a page without raster palettes stays at 2.
        if (bits >= 1 && bits <= 24) colours = std::max(colours, int32_t(1) << std::min(bits, 24));
        // Only ever raised, so the caller must start it at false; one grey palette among the
        // layers is enough.
        if (grey && p->greyKind) *grey = true;
    }
    return colours;
}

// The colour count and switches of the record's colour mode.
void ChooseColours(Plan& p, OBJ_Object* page, bool keepBilevel) {
    bool greyMaps = false;
    int32_t c = PageColours(p.window, page, &greyMaps);
    int32_t mode = p.rec->colourMode;
    p.convert = false;
    p.grey = false;
    // Mode 8 takes its colours from the record's source palette. Kind 0 uses the given depth, so 4
    // bits give 16 colours and 24 bits give 257. Kinds 2 and 3 go on to the switch as modes 6 and
    // 7; the others end here with 2 colours.
    if (mode == 8) {
        const int32_t kind = p.rec->sourcePaletteKind;
        if (kind == 0) {
            const int32_t bits = std::clamp(p.rec->sourceBits, 1, 24);
            p.colours = bits >= 24 ? 257 : int32_t(1) << bits;
            return;
        }
        p.colours = 2;
        // Set before kinds 2 and 3 reach the switch, because cases 6 and 7 leave convert alone
        // when c is above 2. Kind 2 on a 256-colour page thus ends with 256 colours and convert
        // on, where plain mode 6 has it off.
        if (kind == 4 || ((kind == 2 || kind == 3) && c > 2)) p.convert = true;
        if (kind != 2 && kind != 3) return;
        mode = kind == 2 ? 6 : 7;
    }
    switch (mode) {
    case 1: p.colours = 2; break;
    case 2: p.colours = 2, p.convert = true; break;
    case 3: p.colours = 256, p.grey = true; break;
    case 4: p.colours = 256; break;
    case 5: p.colours = 257; break;
    case 6:
    case 7:
        if (c > 2) p.colours = c;
        else p.colours = 2, p.convert = true;
        break;
    default:
        // Mode 0 and unlisted modes follow the page: 16 colours stay 16, anything above 256
        // becomes 257, and a two-colour page is converted unless the caller asked to keep it
        // bilevel.
        p.colours = c > 256 ? 257 : c;
        if (c <= 2) {
            p.colours = 2;
            p.convert = !keepBilevel;
        }
        p.grey = greyMaps && DOC_Validate(page, 18, 10, 0) != 0;
        break;
    }
}

// The output size of a page in pixels, 0 by 0 when it would be empty.
void OutputSize(const CSL_RasterizeRecord* rec, OBJ_Object* page, int32_t xres, int32_t yres, int32_t* w,
                int32_t* h) {
    double width = 0, height = 0;
    // With a set target, 8.5 inches at 200 dots per inch give 1700.5 before ToInt. With the page's
    // own size, a span of 10200 units at 1200 to the inch gives the same. A result below one pixel
    // or not finite becomes 0, which FillWork refuses.
    if (rec->sizeMode != kOwnSize) {
        width = Inches(rec->target.width, rec->target.unit) * xres + 0.5;
        height = Inches(rec->target.height, rec->target.unit) * yres + 0.5;
    } else {
        const MPL_Rect e = ExtentOf(page);
        // A page of whole pixels at a resolution that does not divide the page unit has an
        // extent of whole units just short of its pixels: the nearest count is the page's.
        width = Span(e.x1, e.x2) * xres / 1200.0 + 0.5;
        height = Span(e.y1, e.y2) * yres / 1200.0 + 0.5;
    }
    *w = std::isfinite(width) && width >= 1 ? ToInt(width) : 0;
    *h = std::isfinite(height) && height >= 1 ? ToInt(height) : 0;
}

// Codes 2 and 4 turn unconditionally. Code 5 turns a wide output to stand upright and code 6 a
// tall one to lie flat, so 2200 by 1700 becomes 1700 by 2200 under code 5. A square is left alone
// by 5 and 6.
bool TurnOutput(int32_t orientation, int32_t w, int32_t h) {
    return orientation == 2 || orientation == 4 || (orientation == 5 && w > h) || (orientation == 6 && h > w);
}

// The scale that fits what is rasterized into the output, the margin in pixels.
double FitScale(const Plan& p, OBJ_Object* page, const ISL_UtilInfo* u, int32_t margin) {
    MPL_Rect src = ExtentOf(page);
    // With this scope bit the visible rectangle is fitted instead of the whole page; without a
    // stored rectangle the page's extent still serves.
    if (p.rec->scope & 4)
        if (const auto* v = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(p.window, page, DOC_VIEW_PAGE_RECT))) src = *v;
    double ew = Span(src.x1, src.x2), eh = Span(src.y1, src.y2);
    // The output sides were already swapped, so the source sides must be swapped too before they
    // are compared.
    if (p.turned) std::swap(ew, eh);
    // 0 is the failure answer, and FillWork rejects it; the test also keeps the divisions below
    // from a zero divisor.
    if (!(ew > 0) || !(eh > 0) || u->xres <= 0 || u->yres <= 0) return 0;
    OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
    const bool rasterFirst = first && IsRasterKind(Kind(first));
    double w = u->outWidth, h = u->outHeight;
    // The margin is left off when the first layer is a raster or either side is under 50 pixels.
    // Otherwise 850 pixels with a margin of 1 count as 849.
    if (!rasterFirst && u->outWidth >= 50 && u->outHeight >= 50) w -= margin, h -= margin;
    // Output pixels become page units before the division: 850 pixels at 100 per inch are 10200
    // units, so a source of 10200 gives 1.0. The smaller ratio wins, so that both sides fit.
    return std::min((w * 1200.0 / u->xres) / ew, (h * 1200.0 / u->yres) / eh);
}

// The page's resolution when the record gives none: its governing map's.
void PageResolution(const CSL_RasterizeRecord* rec, OBJ_Object* window, OBJ_Object* page, int32_t* x, int32_t* y) {
    if (rec->explicitResolution) {
        *x = ToInt(rec->xres), *y = ToInt(rec->yres);
        return;
    }
    OBJ_Object* layer = csl_GetMergeLayer(window, page);
    const MPL_Map* map = layer ? vx::pageutil::MapIn(window, layer) : nullptr;
    // Without a map both stay 0, and FillWork then refuses the page.
    double xr = map ? vx::pageutil::MapXRes(map) : 0, yr = map ? vx::pageutil::MapYRes(map) : 0;
    StoredPair(page, map, rec->options, &xr, &yr);
    *x = ToInt(xr + 0.5), *y = ToInt(yr + 0.5);
}

// The page utility record of one page, filled from the plan.
bool FillWork(const Plan& p, Work& w, OBJ_Object* page, int32_t margin) {
    ISL_UtilInfo* u = w.u;
    if (!u) return false;
    u->window = p.window;
    u->page = page;
    u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(p.window), 0));
    // Scope and content share one byte: the setup's defaults of 1 and 32 give 33.
    u->rasterizeMode = (p.rec->scope | p.rec->content) & 0xFF;
    if (const auto* g = reinterpret_cast<const COM_GUI*>(VIW_GetProperty(p.window, 102))) u->gui = *g;
    u->operation = 1;
    // The resolution has to be known before OutputSize and FitScale, which both work from it.
    PageResolution(p.rec, p.window, page, &u->xres, &u->yres);
    if (u->xres <= 0 || u->yres <= 0) return false;
    u->render1 = p.convert ? 1 : 0;
    u->render2 = p.rec->conversionMode;
    // A level of 0 counts as not given and becomes 128.
    u->render3 = p.rec->conversionLevel ? p.rec->conversionLevel : 128;
    u->colours = p.colours;
    u->scaleToGrey = p.grey ? 1 : 0;
    u->outputKind = p.rec->colourMode;
    int32_t wpx = 0, hpx = 0;
    OutputSize(p.rec, page, u->xres, u->yres, &wpx, &hpx);
    if (wpx <= 0 || hpx <= 0) return false;
    const bool turn = TurnOutput(p.rec->orientation, wpx, hpx);
    if (turn) std::swap(wpx, hpx);
    u->outWidth = wpx;
    // Taken off after the turn, so the banner's space comes out of the final height whichever way
    // the page lies.
    u->outHeight = hpx - p.bannerMargin;
    if (u->outHeight <= 0) return false;
    Plan& q = const_cast<Plan&>(p);
    // Stored before the call below because FitScale takes the turn from the plan, not as an
    // argument.
    q.turned = turn;
    const double s = FitScale(p, page, u, margin);
    if (!(s > 0) || !std::isfinite(s)) return false;
    u->xscale = u->yscale = s;
    return true;
}

// The banner of one page, made for the utility record and held there for the merge to draw
// (NULL without one).
void* MakeBanner(Plan& p, Work& w, int32_t number, int32_t count) {
    ISL_UtilInfo* u = w.u;
    // Without a banner this answers null, which the merges can hand to ReleaseBanner as it is.
    if (!p.banner || !p.printInfo || !u) return nullptr;
    auto* layer = static_cast<OBJ_Object*>(PRN_CreateBannerLayer(u, p.printInfo, number, count, 1, 1, 0, p.bannerTop,
                                                                 p.bannerMargin, double(u->xres), double(u->yres)));
    if (layer) {
        u->banner = layer;
        ISL_SetViewProperty(w.o, layer, DOC_VIEW_VISIBLE, 1);
    }
    return layer;
}
void ReleaseBanner(Work& w, void*& layer) {
    // The record lets go of the layer before it is destroyed, so that freeing the Work later does
    // not meet a dead pointer. The caller's own pointer is cleared through the reference.
    if (w.u && w.u->banner == layer) w.u->banner = nullptr;
    if (layer) OBJ_DestroyObjectTrace(static_cast<OBJ_Object*>(layer), VX_HERE);
    layer = nullptr;
}

// Measures the banner's space on a trial layer; false when there is no formatted-text banner.
bool MeasureBanner(Plan& p, OBJ_Object* page, ISL_UtilInfo* u) {
    p.printInfo = NewBannerState(p.window);
    if (!p.printInfo) return false;
    // Built only to be measured and destroyed below on both outcomes; the real banners are made
    // for each page by MakeBanner.
    void* trial = PRN_CreateBannerLayer(u, p.printInfo, 1, 1, 1, 1, 0, 612, 792, double(u->xres), double(u->yres));
    bool ok = false;
    if (trial) {
        auto* layer = static_cast<OBJ_Object*>(trial);
        if (EEL_OBJECT* first = BannerText(layer)) {
            const int32_t header = ETX_FmtPageQueryHeaderSize(first), footer = ETX_FmtPageQueryFooterSize(first);
            const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(p.window, page, DOC_VIEW_DISPLAY_PARAMS));
            const MPL_Rect e = ExtentOf(page);
            const double ew = dsp ? double(dsp->pageRect[1]) - dsp->pageRect[0] : double(e.x2) - e.x1;
            // A width of 1200 page units is one inch, giving 1 - (-72) = 73.
            p.bannerTop = 1 - ToInt(ew * (1.0 / 1200.0) * -72.0);
            // A twentieth of header and footer together: 400 and 320 give 36.
            p.bannerMargin = ToInt((double(header) + double(footer)) * 0.05);
            ok = true;
        }
        OBJ_DestroyObjectTrace(layer, VX_HERE);
    }
    return ok;
}

// The pages of the range a multi-page merge runs over, in order.
std::vector<OBJ_Object*> RangePages(OBJ_Object* page) {
    std::vector<OBJ_Object*> pages;
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(root ? root : page, DOC_GET_PAGE_LIST, 0, 0));
    // An empty answer makes CSL_Merge fall back to MergeOne, and RootPageCount answer 0.
    if (!list) return pages;
    const int32_t n = OBJ_ListGetCountTrace(list, VX_HERE);
    for (int32_t i = 0; i < n; i++) pages.push_back(OBJ_ListGetObjectTrace(list, i, VX_HERE));
    // Only the list is this function's to destroy; the pages are handed on as plain pointers
    // without a reference taken.
    OBJ_DestroyObjectTrace(list, VX_HERE);
    return pages;
}

// Every page of the range, one by one: into the old window or into one new document.
int32_t MergePages(Plan& p, OBJ_Object* page, const std::vector<OBJ_Object*>& pages, OBJ_Object** out) {
    // This switch and the record's save flag pick the target: the old window, the page's own
    // target, or, with neither, a new document collecting the pages.
    const bool inPlace = CFG_UIconfigured(26) != 0;
    OBJ_Object* doc = nullptr;
    if (!inPlace && !p.rec->save) {
        OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
        doc = DOC_CreateNewDocument(reinterpret_cast<const char*>(ISL_GetProperty(root ? root : page, DOC_PROP_NAME)));
        if (!doc) return -1;
        DOC_Set(doc, DOC_SET_NEW, 0, 0);
    }
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(kMsgProgress, " ", 1, 1, 0);
    SEL_UPDATE_Level* level = box ? SEL_UPDATE_StartLevel(box, int32_t(pages.size()), 0) : nullptr;
    int32_t result = 0;
    // The page inserted last; each new page goes in behind it, which keeps the range's order.
    OBJ_Object* after = nullptr;
    const int32_t count = int32_t(pages.size());
    for (int32_t i = 0; i < count; i++) {
        OBJ_Object* current = CSL_PageGoto(p.window, i == 0 ? -1 : -3);
        // When the window gives no page, the one at the same place in the range is used.
        if (!current) current = pages[size_t(i)];
        // The plan's colours were chosen from the page the merge was called with, so in mode 0
        // they are counted again for each page.
        if (p.rec->colourMode == 0) {
            bool g = false;
            p.colours = PageColours(p.window, current, &g);
            p.convert = p.colours < 3;
        }
        VIW_DisplayComponent(p.window);
        Work w;
        // Failures inside the loop break rather than return, so that the progress box is ended and
        // an unfinished document destroyed below.
        if (!FillWork(p, w, current, 2)) {
            result = -1;
            break;
        }
        void* banner = MakeBanner(p, w, int32_t(DOC_Get(current, DOC_GET_PAGE_NUMBER, 0, 0)), count);
        const int32_t r = ISL_PageUtilApply(w.o, p.rec);
        if (inPlace || p.rec->save) {
            if (r == 0 && !p.rec->save) ISL_DisplayNewRaster(w.o);
            ReleaseBanner(w, banner);
            if (r == -2) {
                result = -2;
                break;
            }
            if (r != 0) {
                result = -1;
                break;
            }
        } else {
            OBJ_Object* made = nullptr;
            // A page with nothing to rasterize becomes a blank one, so the new document does not
            // lose its place in the sequence.
            if (r == kNoRasterize) {
                made = DOC_CreateNewPage();
            } else if (r == 0 && ISL_DocCreateNextRev(w.u) == 0) {
                made = w.u->resultPage;
                // Taken out of the record so that freeing the Work does not release the page now
                // meant for the new document.
                w.u->resultPage = nullptr;
            }
            ReleaseBanner(w, banner);
            if (r == -2) {
                result = -2;
                break;
            }
            // Until the insertion succeeds the page belongs to this loop, which must destroy it on
            // failure.
            if (!made || OBJ_InsertObjectTrace(doc, after, made, VX_HERE) != 0) {
                if (made) OBJ_DestroyObjectTrace(made, VX_HERE);
                result = -1;
                break;
            }
            after = made;
        }
        if (g_hooks.pageDone) g_hooks.pageDone(i);
        // A stop is noticed only between pages. In the old window, pages already replaced stay
        // replaced, as nothing here takes them back.
        if (level && SEL_UPDATE_Hit(level) != 0) {
            result = -2;
            break;
        }
    }
    if (level) SEL_UPDATE_End(level);
    if (box) SEL_UPDATE_End(box);
    if (doc) {
        // The document is handed over only if the pages all succeeded, the workspace took it and
        // the caller gave an out pointer; otherwise it is destroyed here. The order matters: a
        // failed run is never offered to the workspace.
        if (result == 0 && CFG_AddToWorkspace(doc) == 0 && out) *out = doc;
        else OBJ_DestroyObjectTrace(doc, VX_HERE);
    }
    return result;
}

// One page: its raster shown in the old window or made the next revision.
int32_t MergeOne(Plan& p, OBJ_Object* page, OBJ_Object** out) {
    Work w;
    if (!FillWork(p, w, page, 1)) return -1;
    void* banner = MakeBanner(p, w, int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)), RootPageCount(page));
    const int32_t r = ISL_PageUtilApply(w.o, p.rec);
    // Released before the result is looked at, so each return below is already rid of the banner.
    ReleaseBanner(w, banner);
    if (r == -2) return -2;
    if (r != 0) return -1;
    // Written straight to the page's target: no raster to show.
    if (p.rec->save) return 0;
    // The view's centre at the same relative place on the new raster, its half size scaled.
    const MPL_Rect a = ExtentOf(page);
    MPL_Rect v = a;
    if (const auto* vis = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(p.window, page, DOC_VIEW_PAGE_RECT))) v = *vis;
    // Without a result layer the old extent stands in, which leaves the view's centre where it
    // was.
    const MPL_Rect b = w.u->resultLayer ? ExtentOf(w.u->resultLayer) : a;
    const double s = w.u->xscale > 0 ? w.u->xscale : 1.0;
    auto place = [](int32_t v1, int32_t v2, int32_t a1, int32_t a2, int32_t b1, int32_t b2, double s, int32_t* o1,
                    int32_t* o2) {
        const double span = double(a2) - a1;
        // The centre as a fraction of the old extent: a view of 200 to 400 on 0 to 1000 gives 0.3.
        // On a new extent of 0 to 2000 at scale 1 that becomes 600, and the view 500 to 700. An
        // extent without width uses the middle.
        const double f = span != 0 ? ((double(v1) + v2) / 2 - a1) / span : 0.5;
        const double c = b1 + f * (double(b2) - b1), half = (double(v2) - v1) / 2 / s;
        *o1 = ToInt(c - half), *o2 = ToInt(c + half);
    };
    MPL_Rect moved{};
    place(v.x1, v.x2, a.x1, a.x2, b.x1, b.x2, s, &moved.x1, &moved.x2);
    place(v.y1, v.y2, a.y1, a.y2, b.y1, b.y2, s, &moved.y1, &moved.y2);
    // Mode 8 goes on to the revision below even when the old window is configured as the target.
    if (CFG_UIconfigured(26) && p.rec->colourMode != 8) {
        if (ISL_DisplayNewRasterInOldWindow(w.o) != 0) return -1;
        // The page is asked for again after the raster is shown, and the moved rectangle is set
        // before the centring that follows it.
        if (auto* shown = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(p.window, ISL_WINPROP_PAGE))) {
            ISL_SetViewProperty(p.window, shown, DOC_VIEW_PAGE_RECT, VXLPARAM(&moved));
            VDS_Func(p.window, VDS_CENTRE, shown, 0);
        }
        VIW_UpdateWindow(p.window, kRepaint);
        return 0;
    }
    if (ISL_DocCreateNextRev(w.u) != 0 || !w.u->resultPage) return -1;
    OBJ_Object* next = w.u->resultPage;
    ISL_SetViewProperty(nullptr, next, DOC_VIEW_SCALE_MODE, ISL_GetViewProperty(p.window, page, DOC_VIEW_SCALE_MODE));
    ISL_SetViewProperty(nullptr, next, DOC_VIEW_PAGE_RECT, VXLPARAM(&moved));
    // On this failure the page is still in the record, so the Work releases it.
    if (p.rec->colourMode != 8 && CFG_AddToWorkspace(next) != 0) return -1;
    OBJ_AddReferenceTrace(next, VX_HERE);
    // From here the page no longer belongs to the record; it goes to the caller, or is destroyed
    // when no out pointer was given.
    w.u->resultPage = nullptr;
    if (out) *out = next;
    else OBJ_DestroyObjectTrace(next, VX_HERE);
    return 0;
}

} // namespace

void SetPageMergeServices(const PageMergeServices& given, PageMergeServices* previous) {
    MergeServices(g_hooks, given, PageMergeServices{}, previous);
}

int32_t RootPageCount(OBJ_Object* page) { return int32_t(RangePages(page).size()); }

PrintState* NewBannerState(OBJ_Object* window) {
    const void* print = CFG_GetDefaults(CFG_PRINT, 1);
    if (!print) return nullptr;
    auto* s = static_cast<PrintState*>(RMM_Calloc(1, sizeof(PrintState)));
    if (!s) return nullptr;
    PRN_GetPrintInfo(s, static_cast<const CFG_PrintSettings*>(print));
    // The print plug-in makes the banner for this window, and only while the switch is on,
    // whatever the Print settings say about printed banners.
    s->window = window;
    // Has to follow PRN_GetPrintInfo, which fills the state from the Print settings.
    s->banner = 1;
    return s;
}

void FreeBannerState(PrintState* state) {
    if (!state) return;
    // Goes first, since it needs the state that the next line frees.
    PRN_DeleteBannerInfo(state);
    RMM_Free(state);
}

EEL_OBJECT* BannerText(OBJ_Object* layer) {
    // The layer's edit data holds the element tree; the banner text is its root's first.
    const EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    EEL_OBJECT* first = d && d->root ? d->root->u.group.first : nullptr;
    // Any other kind of first element counts as no banner text, and MeasureBanner then answers
    // false.
    return first && first->type == EEL_CLASS_FTEXT ? first : nullptr;
}

int32_t MergeShownDocument(OBJ_Object* window, OBJ_Object* view, OBJ_Object** merged) try {
    if (merged) *merged = nullptr;
    if (!merged || !IsDocwin(window)) return -1;
    (void)view;
    auto* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE));
    if (!page) return -1;
    // Noted before the window is moved, so that the reader's page can be restored at the end.
    const int32_t noted = int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0));
    OBJ_Object* last = CSL_PageGoto(window, -4);
    CSL_RasterizeRecord* rec = nullptr;
    // Options of 0 keep the enabling gate in force, so a disabled command ends here with -1.
    if (!last || CSL_RasterizeSetup(window, last, &rec, 0) != 0 || !rec) return -1;
    // Every page whole, at its own size and resolution.
    rec->scope = 2;
    rec->sizeMode = kOwnSize;
    rec->explicitResolution = 0;
    OBJ_Object* doc = nullptr;
    const int32_t r = CSL_Merge(window, last, rec, &doc, 0, 0);
    // The record is the caller's to free and is not needed past the merge, so it goes before the
    // result is examined.
    RMM_Free(rec);
    if (r != 0) {
        if (doc) OBJ_DestroyObjectTrace(doc, VX_HERE);
        return r;
    }
    if (doc) {
        OBJ_Object* first = OBJ_GetFirstChildTrace(doc, VX_HERE);
        if (!first || VIW_BindDocToDocwin(window, first) != 0) {
            OBJ_DestroyObjectTrace(doc, VX_HERE);
            return -1;
        }
        // The window holds the document it shows and lets it go when it closes; the caller
        // keeps the reference the merge made, as it gets one for a document merged in place.
        OBJ_AddReferenceTrace(doc, VX_HERE);
    } else {
        auto* shown = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE));
        doc = shown ? OBJ_GetRootTrace(shown, VX_HERE) : nullptr;
        if (!doc) return -1;
        OBJ_AddReferenceTrace(doc, VX_HERE);
    }
    // A page number that is not positive falls back to page 1.
    if (!CSL_PageGoto(window, noted > 0 ? noted : 1)) {
        OBJ_DestroyObjectTrace(doc, VX_HERE);
        return -1;
    }
    *merged = doc;
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

} // namespace vx::views

using namespace vx::views;

// The layer whose map governs the page's resolution: the active raster layer first, then the
// active edit layer, then the first child. Null without a page or without layers.
OBJ_Object* csl_GetMergeLayer(OBJ_Object* window, OBJ_Object* page) {
    if (!page) return nullptr;
    if (auto* l = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_RASTER_LAYER))) return l;
    if (auto* l = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER))) return l;
    return OBJ_GetFirstChildTrace(page, VX_HERE);
}

// Fills a zeroed record that the caller must release with RMM_Free. The order of the steps is the
// order of precedence: page and layers first, Session settings over them, and the fixed values for
// 3D pages last.
int32_t CSL_RasterizeSetup(OBJ_Object* window, OBJ_Object* page, CSL_RasterizeRecord** out, VXLPARAM options) try {
    if (out) *out = nullptr;
    if (!out || !IsDocwin(window) || !page) return -1;
    if (options == 0 && !Enabled(window, page)) return -1;
    auto* r = static_cast<CSL_RasterizeRecord*>(RMM_Calloc(1, sizeof(CSL_RasterizeRecord)));
    if (!r) return -1;
    *out = r;
    r->scope = 1;
    r->content = 32;
    r->pageRangeMask = COM_BuildPageRangeMask(window, page);
    r->layersMask = COM_BuildLayersMask(window, page);
    // Holds until the loop below meets a raster layer.
    r->noRaster = 1;
    r->orientation = 0;
    r->spare1 = r->spare2 = r->spare3 = 1;
    r->visibleFlag = 1;
    r->options = options;
    OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
    r->map = first ? vx::pageutil::MapIn(window, first) : nullptr;
    const MPL_Rect e = ExtentOf(page);
    r->pageWidth = Span(e.x1, e.x2) / 1200.0;
    r->pageHeight = Span(e.y1, e.y2) / 1200.0;
    if (const auto* v = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_PAGE_RECT))) {
        r->visibleWidth = Span(v->x1, v->x2) / 1200.0;
        r->visibleHeight = Span(v->y1, v->y2) / 1200.0;
        // An odd rotation code is a quarter turn, so width and height change places as seen in the
        // window.
        if (ISL_GetViewProperty(window, page, DOC_VIEW_ROTATION) & 1) std::swap(r->visibleWidth, r->visibleHeight);
    }
    r->colourMode = 1;
    r->resolutionSource = 255;
    int64_t largest = -1;
    int32_t depth = 0;
    bool allGrey = true, any8 = false;
    for (OBJ_Object* l = first; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!IsRasterKind(Kind(l))) continue;
        const Header* h = HeaderOf(l);
        if (h) {
            // Widened before multiplying: 50000 by 50000 is 2500000000, more than 32 bits signed
            // can hold.
            const int64_t px = int64_t(h->width) * h->length;
            // The layer with the most pixels gives the resolution; among equals the first one
            // keeps it.
            if (px > largest) largest = px, r->foundXres = h->xres, r->foundYres = h->yres;
        }
        r->noRaster = 0;
        if (const SEL_CLOR* p = PaletteOf(window, l)) {
            const int32_t bits = SEL_CLOR_GetNumBits(p);
            depth = std::max(depth, bits);
            if (bits == 8) any8 = true, allGrey = allGrey && p->greyKind != 0;
        }
    }
    // No raster header was found, so the first layer's map supplies the resolution, or the stored
    // pair where StoredPair has one.
    if (largest < 0 && r->map) {
        r->foundXres = vx::pageutil::MapXRes(r->map);
        r->foundYres = vx::pageutil::MapYRes(r->map);
        StoredPair(page, r->map, options, &r->foundXres, &r->foundYres);
    }
    r->resolutionSource = 1;
    // 24 bits or more give mode 5. A greatest depth of 8 gives 3 if the 8-bit palettes are all
    // grey, else 4. Any other depth, 4 for instance, gives 1.
    r->colourMode = depth >= 24 ? 5 : depth == 8 && any8 ? (allGrey ? 3 : 4) : 1;
    if (const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0))) {
        r->conversionLevel = s->rasterizeBilevelThreshold;
        r->conversionMode = s->rasterizeDitherBrightness;
        r->explicitResolution = s->mergeToRasterDpi == 0 ? 1 : 0;
        r->xres = r->yres = s->mergeDpi;
        r->sizeMode = s->rasterizePageSize.id;
        r->target.unit = s->rasterizePageSize.unit;
        r->target.width = s->rasterizePageSize.width;
        r->target.height = s->rasterizePageSize.height;
    } else {
        // The other settings keep their zeros, so the resolution comes from the governing map and
        // the level becomes 128 in FillWork.
        r->sizeMode = kOwnSize;
    }
    r->storeAsDefaults = 1;
    // Comes after the Session settings because it overrides them.
    if (ISL_Is3D(page)) {
        r->scope = 4;
        r->pageRangeMask = 4;
        r->colourMode = 5;
        r->sizeMode = 3;
        r->explicitResolution = 1;
        r->xres = r->yres = 100;
        r->storeAsDefaults = 0;
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_Rasterize(OBJ_Object* window, OBJ_Object* page, CSL_RasterizeRecord* record, OBJ_Object** out) try {
    // The watermark is not burnt into a plain rasterize; the setting comes back after it.
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    const int32_t saved = wm ? wm->merge : 0;
    if (wm) wm->merge = 0;
    const int32_t r = CSL_Merge(window, page, record, out, 0, 0);
    if (wm) wm->merge = saved;
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_Merge(OBJ_Object* window, OBJ_Object* page, CSL_RasterizeRecord* record, OBJ_Object** out,
                  int32_t banner, int32_t keepBilevel) try {
    if (out) *out = nullptr;
    if (!record || !page) return -1;
    OBJ_Object* governing = csl_GetMergeLayer(window, page);
    MPL_Map* map = governing ? vx::pageutil::MapIn(window, governing) : nullptr;
    // Nothing to rasterize is not an error: 0 with out left null, so callers must look at out as
    // well.
    if (!map) return 0;
    if (!record->map) record->map = map;
    if (!IsDocwin(window)) return 0;
    if (record->colourMode != 8 && !Enabled(window, page)) return 0;
    BusyCursor busy(false);
    Plan p{window, record};
    p.banner = banner != 0;
    ChooseColours(p, page, keepBilevel != 0);
    std::vector<OBJ_Object*> pages;
    if (record->scope & 2) pages = RangePages(page);
    int32_t result = 0;
    if (p.banner) {
        // Lives in its own block so that the trial record is freed before the real merge starts.
        // It supplies the resolution the measuring needs.
        Work trial;
        if (!FillWork(p, trial, page, 1)) return -1;
        if (!MeasureBanner(p, page, trial.u)) {
            // Frees the state MeasureBanner may have made before failing; null is accepted.
            FreeBannerState(p.printInfo);
            return 0;
        }
    }
    // A range of one page, or one that could not be listed, is merged as a single page.
    if (pages.size() >= 2) result = MergePages(p, page, pages, out);
    else result = MergeOne(p, page, out);
    FreeBannerState(p.printInfo);
    return result;
} VX_ON_ALLOC_FAILURE(-1)
