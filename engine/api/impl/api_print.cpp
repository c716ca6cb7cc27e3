// Printing and faxing a document window through the print plug-in, pages per sheet, and
// turning what a window shows into a new raster page (merge and rasterize).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vx/viw.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"
#include "impl/api_print_options.h"
#include "impl/api_units.h"

namespace vx::api {

namespace {

struct Pair {
    int32_t client, engine;
};
constexpr Pair kModes[] = {{1, 64}, {2, 32}, {4, 36}, {8, 128}, {16, 256}, {32, 512}, {64, 1024}};
constexpr Pair kResolutions[] = {{1, 1}, {2, 2}};
constexpr Pair kScales[] = {{1, 1}, {2, 2}, {3, 4}, {4, 16}, {5, 8}, {6, 32}, {7, 64}};
constexpr Pair kOrientations[] = {{1, 4}, {2, 1}, {3, 2}, {4, 8}, {5, 16}};
constexpr Pair kTypes[] = {{0, 0}, {1, 1}};
constexpr Pair kRanges[] = {{1, 1}, {2, 2}, {3, 3}};

template <size_t N> int32_t ToEngine(const Pair (&t)[N], int32_t v) {
    for (const Pair& p : t)
        if (p.client == v) return p.engine;
    return -1;
}
template <size_t N> int32_t ToClient(const Pair (&t)[N], int32_t v) {
    for (const Pair& p : t)
        if (p.engine == v) return p.client;
    return -1;
}

} // namespace

int32_t PrintPageRange(int32_t v) { return ToEngine(kRanges, v); }
int32_t PrintMode(int32_t v) { return ToEngine(kModes, v); }
int32_t FaxResolution(int32_t v) { return ToEngine(kResolutions, v); }
int32_t PrintScale(int32_t v) { return ToEngine(kScales, v); }
int32_t PrintOrientation(int32_t v) { return ToEngine(kOrientations, v); }
int32_t PrintType(int32_t v) { return ToEngine(kTypes, v); }
int32_t PrintScaleToClient(int32_t v) { return ToClient(kScales, v); }
int32_t PrintOrientationToClient(int32_t v) { return ToClient(kOrientations, v); }

} // namespace vx::api

namespace {

using namespace vx::api;

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kViewPageRect = 39;
[[maybe_unused]] constexpr int32_t kPrintToFileNameChars = 513;

// The pages printed on one sheet: the print settings record has no word for it, so the
// library keeps it for the process (never written to the settings file).
int32_t g_pagesPerSheet = 1;

OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kCurrentPage)) : nullptr;
}
bool Switch(int32_t v) { return v == 0 || v == 1 || v == -1; }
bool PrintRestricted(OBJ_Object* page) {
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    return root && ISL_GetProperty(root, DOC_PROP_PRINT_DISABLED) == 1;
}
int32_t PageCount(OBJ_Object* page) { return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_COUNT, 0, 0)) : 0; }

// The merge type's content or scope in the rasterize record: 0 and 8 every page.
bool SetMergeType(CSL_RasterizeRecord* r, int32_t type) {
    switch (type) {
    case 1: r->content = 0x40; break;
    case 2: r->content = 0x20; break;
    case 3: r->scope = 4; break;
    case 4: r->content = 0x200; break;
    case 5: r->content = 0x400; break;
    case 6: r->content = 0x80; break;
    case 7: r->content = 0x100; break;
    case 0:
    case 8: r->scope = 2; break;
    default: return false;
    }
    return true;
}
bool ResolutionOk(int32_t x, int32_t y) {
    return (x == 0 && y == 0) || (x >= 10 && x <= 4000 && y >= 10 && y <= 4000);
}
void SetResolution(CSL_RasterizeRecord* r, int32_t x, int32_t y) {
    if (x == 0) {
        r->explicitResolution = 0;
        return;
    }
    r->explicitResolution = 1;
    r->spare1 = 1;
    r->xres = x, r->yres = y;
}

using RasterizeStep = int32_t (*)(OBJ_Object*, OBJ_Object*, CSL_RasterizeRecord*, OBJ_Object**);
RasterizeStep g_rasterize = CSL_Rasterize;

// The standard page size list's entry `n` (from 1), or none.
const CFG_PageSizeEntry* PageSize(int32_t n) {
    const auto* sizes = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    if (!sizes || !sizes->list || n < 1) return nullptr;
    uint16_t count = 0;
    memcpy(&count, reinterpret_cast<const uint8_t*>(sizes->list) - 2, sizeof count);
    return n <= count ? &sizes->list[n - 1] : nullptr;
}

} // namespace

void API_SetRasterizeStepForTests(int32_t (*step)(OBJ_Object*, OBJ_Object*, CSL_RasterizeRecord*, OBJ_Object**)) {
    g_rasterize = step ? step : CSL_Rasterize;
}

int32_t IMPL_GetPagesPerSheet(int32_t* pNumPages) {
    VN_IMPL_FRAME("GetPagesPerSheet", "pNumPages=%#lX", long(uintptr_t(pNumPages)));
    const int32_t n = g_pagesPerSheet;
    if (call.Check(pNumPages && (n == 1 || n == 2 || n == 4), VN_ERR_FAILURE).Failed()) return call.Result();
    call.Out(pNumPages, n, "*pNumPages=%d");
    return call.Finish(0);
}

int32_t IMPL_SetPagesPerSheet(int32_t numPages) {
    VN_IMPL_FRAME("SetPagesPerSheet", "numPages=%d", int(numPages));
    if (call.Check(numPages == 1 || numPages == 2 || numPages == 4, VN_ERR_INVALID_PARAMETERS).Failed())
        return call.Result();
    g_pagesPerSheet = numPages;
    return call.Finish(0);
}

int32_t IMPL_FaxDocumentWindow(uint32_t docwinID, const char* phoneNumber, int32_t pageRange, int32_t firstPage,
                               int32_t lastPage, int32_t mode, int32_t resolution, int32_t bTile, int32_t scale,
                               int32_t orientation, int32_t bBanner, int32_t bWatermark, const char* jobName) {
    VN_IMPL_FRAME("FaxDocumentWindow",
                  "docwinID=%ld, phoneNumber=%s, pageRange=%d, firstPage=%d, lastPage=%d, mode=%d, resolution=%d, "
                  "bTile=%d, scale=%d, orientation=%d, bBanner=%d, bWatermark=%d, jobName=%s",
                  long(docwinID), phoneNumber ? phoneNumber : "", int(pageRange), int(firstPage), int(lastPage),
                  int(mode), int(resolution), int(bTile), int(scale), int(orientation), int(bBanner), int(bWatermark),
                  jobName ? jobName : "");
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    call.Check(phoneNumber != nullptr, VN_ERR_INVALID_PARAMETERS);
    call.Check(PrintPageRange(pageRange) != -1, VN_ERR_INVALID_PARAMETERS);
    if (pageRange == 2)
        call.Check(firstPage >= 0 && lastPage >= firstPage && lastPage <= PageCount(CurrentPage(docwin)),
                   VN_ERR_INVALID_PARAMETERS);
    const int32_t m = PrintMode(mode), r = FaxResolution(resolution), s = PrintScale(scale),
                  o = PrintOrientation(orientation);
    call.Check(m != -1 && r != -1 && s != -1 && o != -1, VN_ERR_INVALID_PARAMETERS);
    call.Check(Switch(bTile) && Switch(bBanner) && Switch(bWatermark), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, kGuiRecord));
    if (!gui) return call.Finish(VN_ERR_FAILURE);
    const int32_t sent = PRN_APIFax(gui, docwin, phoneNumber, pageRange, firstPage, lastPage, m, r, bTile, s, o,
                                    bBanner, bWatermark, jobName);
    API_TraceReturnValues(call.Label(), VX_HERE, "jobName=%s", jobName ? jobName : "");
    return call.Finish(int16_t(sent) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_PrintAreaDocumentWindow(uint32_t docwinID, int32_t unitType, int32_t x1, int32_t y1, int32_t x2,
                                     int32_t y2, int32_t printBanner) {
    VN_IMPL_FRAME("PrintAreaDocumentWindow",
                  "docwinID=%ld, unitType=%d, x1=%ld, y1=%ld, x2=%ld, y2=%ld, printBanner=%d", long(docwinID),
                  int(unitType), long(x1), long(y1), long(x2), long(y2), int(printBanner));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = CurrentPage(docwin);
    if (PrintRestricted(page)) return call.Finish(VN_ERR_NOT_ALLOWED);
    if (!page) return call.Finish(VN_ERR_INVALID_OBJECT);
    const auto* shown = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, kViewPageRect));
    if (!shown || shown->x1 == shown->x2 || shown->y1 == shown->y2) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    const MPL_Rect extent{shown->x1, shown->x2 + 1, shown->y1, shown->y2 + 1};
    int32_t a[2] = {}, b[2] = {};
    if (IUTL_ProportionalToXWork(&extent, unitType, x1, y1, a) != 0 ||
        IUTL_ProportionalToXWork(&extent, unitType, x2, y2, b) != 0)
        return call.Finish(VN_ERR_INVALID_PARAMETERS);
    return call.Finish(PRN_PrintArea(docwin, page, a[0], b[0], a[1], b[1], printBanner) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_PrintDocumentWindow(uint32_t docwinID, int32_t apiPrnType, int32_t bUseDlg, int32_t pageRange,
                                 int32_t firstPage, int32_t lastPage, int32_t numCopies, int32_t mode, int32_t bTile,
                                 int32_t scaleMode, int32_t orientation, int32_t bBanner) {
    VN_IMPL_FRAME("PrintDocumentWindow",
                  "docwinID=%ld, apiPrnType=%d, bUseDlg=%d, pageRange=%d, firstPage=%d, lastPage=%d, numCopies=%d, "
                  "mode=%d, bTile=%d, scaleMode=%d, orientation=%d, bBanner=%d",
                  long(docwinID), int(apiPrnType), int(bUseDlg), int(pageRange), int(firstPage), int(lastPage),
                  int(numCopies), int(mode), int(bTile), int(scaleMode), int(orientation), int(bBanner));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    if (bUseDlg) {
        PRN_Print(docwin, 0);
        return call.Finish(0);
    }
    OBJ_Object* page = CurrentPage(docwin);
    if (PrintRestricted(page)) return call.Finish(VN_ERR_NOT_ALLOWED);
    const auto* print = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (print && print->printToFile == 1 && API_CheckFileName(print->printToFileName, 0) != 0)
        return call.Finish(-382);
    const int32_t type = PrintType(apiPrnType), m = PrintMode(mode);
    const int32_t s = scaleMode == -1 ? -1 : PrintScale(scaleMode);
    const int32_t o = orientation == -1 ? -1 : PrintOrientation(orientation);
    call.Check(type != -1 && m != -1, VN_ERR_INVALID_PARAMETERS);
    call.Check((scaleMode == -1 || s != -1) && (orientation == -1 || o != -1), VN_ERR_INVALID_PARAMETERS);
    call.Check(PrintPageRange(pageRange) != -1, VN_ERR_INVALID_PARAMETERS);
    if (pageRange == 2) {
        OBJ_Object* first = page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_FIRST_PAGE, 0, 0)) : nullptr;
        call.Check(firstPage >= 0 && lastPage >= firstPage && lastPage <= PageCount(first ? first : page),
                   VN_ERR_INVALID_PARAMETERS);
    }
    call.Check(numCopies >= 1 && Switch(bTile) && Switch(bBanner), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t r = PRN_APIPrint(docwin, type, pageRange, firstPage, lastPage, numCopies, m, bTile, s, o, bBanner);
    return call.Finish(r != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_Merge(uint32_t docwinID, int32_t mergeType, int32_t xResolution, int32_t yResolution, int32_t bColor,
                   int32_t bDither, int32_t lighten, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("Merge",
                  "docwinID=%ld, mergeType=%d, xResolution=%d, yResolution=%d, bColor=%d, bDither=%d, lighten=%d, "
                  "pNewPage=%#lX",
                  long(docwinID), int(mergeType), int(xResolution), int(yResolution), int(bColor), int(bDither),
                  int(lighten), long(uintptr_t(pNewPage)));
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = CurrentPage(docwin);
    if (mergeType == 0) {
        auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, kGuiRecord));
        return call.Finish(IMPL_ConvertResultToAPI(CSU_UtilRasterize(docwin, page, gui ? gui->hwnd : 0, pNewPage)));
    }
    const int32_t type = mergeType & 15, size = mergeType / 16;
    call.Check(type <= 8 && ResolutionOk(xResolution, yResolution), VN_ERR_INVALID_PARAMETERS);
    call.Check(Switch(bColor) && Switch(bDither), VN_ERR_INVALID_PARAMETERS);
    call.Check(lighten == 32767 || (lighten >= -100 && lighten <= 100), VN_ERR_INVALID_PARAMETERS);
    const CFG_PageSizeEntry* paper = size > 0 ? PageSize(size) : nullptr;
    call.Check(size == 0 || paper != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    CSL_RasterizeRecord* r = nullptr;
    if (CSL_RasterizeSetup(docwin, page, &r, 0) != 0 || !r) {
        if (r) RMM_Free(r);
        return call.Finish(VN_ERR_FAILURE);
    }
    SetMergeType(r, type);
    r->colourMode = bColor ? 4 : bDither ? 2 : 1;
    SetResolution(r, xResolution, yResolution);
    if (lighten != 32767) r->conversionMode = lighten;
    if (paper) {
        r->target.unit = paper->unit;
        r->target.width = paper->width;
        r->target.height = paper->height;
        r->sizeMode = 254;
    }
    const int32_t made = g_rasterize(docwin, page, r, pNewPage);
    RMM_Free(r);
    return call.Finish(IMPL_ConvertResultToAPI(made));
}

int32_t IMPL_Rasterize(uint32_t docwinID, uint32_t pageID, int32_t mergeType, int32_t colorDepth,
                       int32_t ditherOrBrightness, int32_t threshold, int32_t xResolution, int32_t yResolution,
                       int32_t orientation, double imageSizeX, double imageSizeY, int32_t imageUnits,
                       OBJ_Object** pNewPage, int32_t version) {
    VN_IMPL_FRAME("Rasterize",
                  "docwinID=%ld, pageID=%ld, mergeType=%d, colorDepth=%d, ditherOrBrightness=%d, threshold=%d, "
                  "xResolution=%d, yResolution=%d, orientation=%d, imageSizeX=%f, imageSizeY=%f, imageUnits=%d, "
                  "pNewPage=%#lX",
                  long(docwinID), long(pageID), int(mergeType), int(colorDepth), int(ditherOrBrightness),
                  int(threshold), int(xResolution), int(yResolution), int(orientation), imageSizeX, imageSizeY,
                  int(imageUnits), long(uintptr_t(pNewPage)));
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    const bool allPages = pageID == uint32_t(-1);
    OBJ_Object* page = API_PageFromIDs(docwinID, allPages ? 0 : pageID);
    if (!page) page = CurrentPage(docwin);
    if (mergeType == 0) {
        auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, kGuiRecord));
        return call.Finish(IMPL_ConvertResultToAPI(CSU_UtilRasterize(docwin, page, gui ? gui->hwnd : 0, pNewPage)));
    }
    CSL_RasterizeRecord* r = nullptr;
    if (CSL_RasterizeSetup(docwin, page, &r, 0) != 0 || !r) {
        if (r) RMM_Free(r);
        return call.Finish(VN_ERR_FAILURE);
    }
    const int32_t type = mergeType & 15;
    call.Check(type >= 1 && SetMergeType(r, type), VN_ERR_INVALID_PARAMETERS);
    if (allPages && type != 8) r->scope = 2;
    call.Check(colorDepth >= 1 && colorDepth <= 7, VN_ERR_INVALID_PARAMETERS);
    if (!call.Failed()) r->colourMode = colorDepth;
    if (version == 1) {
        call.Check(ditherOrBrightness == 0 || ditherOrBrightness == 1, VN_ERR_INVALID_PARAMETERS);
        if (colorDepth == 1 || colorDepth == 2)
            call.Check(threshold >= -100 && threshold <= 100, VN_ERR_INVALID_PARAMETERS);
        if (!call.Failed() && colorDepth == 1) r->conversionLevel = 255 - (threshold + 100) * 255 / 200;
        if (!call.Failed() && colorDepth == 2) r->conversionMode = threshold + 50;
    } else {
        if (colorDepth == 1) call.Check(threshold >= 0 && threshold <= 255, VN_ERR_INVALID_PARAMETERS);
        if (!call.Failed() && colorDepth == 1) r->conversionLevel = threshold;
        if (colorDepth == 2 || colorDepth == 6 || colorDepth == 7)
            call.Check(ditherOrBrightness >= -50 && ditherOrBrightness <= 150, VN_ERR_INVALID_PARAMETERS);
        if (!call.Failed() && (colorDepth == 2 || colorDepth == 6 || colorDepth == 7))
            r->conversionMode = ditherOrBrightness;
    }
    call.Check(ResolutionOk(xResolution, yResolution), VN_ERR_INVALID_PARAMETERS);
    if (!call.Failed()) SetResolution(r, xResolution, yResolution);
    call.Check(orientation >= 0 && orientation <= 6, VN_ERR_INVALID_PARAMETERS);
    if (!call.Failed()) r->orientation = orientation;
    if (imageSizeX == 0) {
        call.Check(imageSizeY == 0, VN_ERR_INVALID_PARAMETERS);
        if (!call.Failed()) r->sizeMode = 255;
    } else {
        const int32_t unit = IMPL_ConvertUnitsFromAPI(imageUnits, 59);
        call.Check(std::isfinite(imageSizeX) && std::isfinite(imageSizeY) && imageSizeY != 0 && unit != -1,
                   VN_ERR_INVALID_PARAMETERS);
        if (!call.Failed()) {
            r->target.width = imageSizeX, r->target.height = imageSizeY;
            r->target.unit = unit;
            r->sizeMode = 254;
        }
    }
    if (call.Failed()) {
        RMM_Free(r);
        return call.Result();
    }
    const int32_t made = g_rasterize(docwin, page, r, pNewPage);
    RMM_Free(r);
    return call.Finish(IMPL_ConvertResultToAPI(made));
}
