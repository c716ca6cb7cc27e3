// Raster operations on a window's current page: resolution, turns, mirror and negative,
// crops, deskew, despeckle, a region for character recognition and a small preview file.
// Operations that make the next revision hand its page back; the caller shows it.
#include <cmath>
#include <cstdint>

#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"

#include "impl/api_frame.h"
#include "impl/api_units.h"

namespace {

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kActiveRaster = 19;
constexpr int32_t kViewMap = 24;
constexpr int32_t kViewColours = 23;
constexpr int32_t kViewPageRect = 39;
constexpr int32_t kTypePage = 68;
constexpr int32_t kTypeDocwin = 384;
constexpr int32_t kRasterCommand = 1366;
constexpr int32_t kCoreMirror = 4;   // the core's mirror bit of a turn

// Null in gives null out, so a window lookup and this call can be chained and checked once
// afterwards.
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kCurrentPage)) : nullptr;
}
// Several core operations are reached only when the window has this record, and the null test lets
// callers ask about a window that was not found.
bool HasGui(OBJ_Object* docwin) { return docwin && VIW_GetProperty(docwin, kGuiRecord) != 0; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }

// The active raster belongs to the pair of window and page, so two windows on one page may give
// different answers. Callers handle a null result.
OBJ_Object* ActiveRaster(OBJ_Object* docwin, OBJ_Object* page) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, kActiveRaster));
}
// The map is also read per window. A null layer skips the query, which lets callers test layer and
// map together.
MPL_Map* MapOf(OBJ_Object* docwin, OBJ_Object* layer) {
    return layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, kViewMap)) : nullptr;
}
OBJ_Object* FirstRasterLayer(OBJ_Object* page) {
    // Walks the page's direct children in sibling order and stops at the first raster. It gives
    // null for a null page or one without raster layers.
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return l;
    return nullptr;
}
const Header* HeaderOf(OBJ_Object* layer) {
    return layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
}

// The first document window among the views of a page.
OBJ_Object* FirstDocwinOf(OBJ_Object* page) {
    // The view list is released before returning, on the found and the not-found path alike. The
    // window returned is used after the list is gone.
    OBJ_Object* views = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0));
    if (!views) return nullptr;
    OBJ_Object* found = nullptr;
    const int32_t n = OBJ_ListGetCountTrace(views, VX_HERE);
    for (int32_t i = 0; i < n && !found; i++) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        if (TypeOf(v) == kTypeDocwin) found = v;
    }
    OBJ_DestroyObjectTrace(views, VX_HERE);
    return found;
}

// The window and page of a deskew question: 0 the active window, a window its page, any
// other object the page in its first document window.
int32_t DeskewTarget(uint32_t objectID, OBJ_Object** docwin, OBJ_Object** page) {
    OBJ_Object* o = nullptr;
    if (objectID == 0) {
        o = COM_GetActiveDocwin();
        if (!o) return VN_ERR_INVALID_DOCWIN;
    } else {
        // The ID is first looked up as an object and only then as a page ID, so a direct object
        // wins if both would match.
        o = OBJ_GetObjectFromIDTrace(objectID, VX_HERE);
        if (!o) o = API_PageFromID(objectID);
        if (!o) return VN_ERR_INVALID_OBJECT;
    }
    if (TypeOf(o) == kTypeDocwin) {
        *docwin = o;
        *page = CurrentPage(o);
    } else {
        *page = o;
        *docwin = FirstDocwinOf(o);
        if (!*docwin) return VN_ERR_INVALID_OBJECT;
    }
    // A window without a current page fails here, because a null page has type -1. The page must
    // also have a descriptor for this very window, since the deskew questions are asked for the
    // pair.
    if (TypeOf(*page) != kTypePage || !DOC_Get(*page, DOC_GET_DESCRIPTOR, VXLPARAM(*docwin), 0))
        return VN_ERR_INVALID_OBJECT;
    return 0;
}

// Whatever nonzero code the core gives becomes the one general failure code.
int32_t Mapped(int32_t core) { return core != 0 ? VN_ERR_FAILURE : 0; }

} // namespace

int32_t IMPL_ChangeRaster(uint32_t docwinID, uint32_t pageID, int16_t xResolution, int16_t yResolution,
                          int16_t rotation, int16_t mirror, int16_t negative, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("ChangeRaster",
                  "docwinID=%ld, pageID=%ld, xResolution=%d, yResolution=%d, rotation=%d, mirror=%d, negative=%d, "
                  "pNewPage=%#lX",
                  long(docwinID), long(pageID), int(xResolution), int(yResolution), int(rotation), int(mirror),
                  int(negative), long(uintptr_t(pNewPage)));
    // Cleared before the first check, so a rejected call leaves the caller with null and not an
    // old pointer.
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    // The page is looked up only once the window is known to be valid.
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(CurrentPage(docwin), VN_ERR_INVALID_DOCWIN);
    // Both limits are included: 10 and 4000 pass, 9 and 4001 are refused. The two axes may differ.
    call.Check(xResolution >= 10 && xResolution <= 4000 && yResolution >= 10 && yResolution <= 4000,
               VN_ERR_INVALID_PARAMETERS);
    // The rotation is a step from 0 to 3 and is handed to the core unchanged. Mirror and negative
    // need no range check, as any nonzero value switches them on.
    call.Check(rotation >= 0 && rotation <= 3, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // The core takes its mirror bit, not a switch.
    return call.Finish(Mapped(CSL_RasterUtil(kRasterCommand, page, docwin, xResolution, yResolution, rotation,
                                             mirror ? kCoreMirror : 0, negative ? 1 : 0, pNewPage)));
}

int32_t IMPL_CreatePreviewFile(uint32_t docwinID, int16_t xPels, int16_t yPels, int32_t bColor, int32_t bAsDisplayed,
                               int16_t apiFormatID, const char* szFilename) {
    VN_IMPL_FRAME("CreatePreviewFile",
                  "docwinID=%ld, xPels=%d, yPels=%d, bColor=%d, bAsDisplayed=%d, apiFormatID=%d, szFilename=%#lX",
                  long(docwinID), int(xPels), int(yPels), int(bColor), int(bAsDisplayed), int(apiFormatID),
                  long(uintptr_t(szFilename)));
    OBJ_Object* docwin = nullptr;
    // The ID may name a page or a window. An ID of 0 skips the page lookup and is left to the
    // window lookup below.
    OBJ_Object* page = docwinID ? API_PageFromID(docwinID) : nullptr;
    if (page && TypeOf(page) == kTypePage) {
        // For a page ID the preview is made through the first document window that shows the page;
        // a page shown in none is refused.
        docwin = FirstDocwinOf(page);
        call.Check(docwin != nullptr, VN_ERR_INVALID_DOCWIN);
    } else {
        docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
        page = CurrentPage(docwin);
        // The page is checked only when the window was found, so a bad window is not also reported
        // as a missing page.
        if (!call.Failed()) call.Check(page != nullptr, VN_ERR_INVALID_PAGE);
    }
    if (call.Failed()) return call.Result();
    // Deleted layers stay behind the live ones: a page whose first layer is deleted has none.
    if (!reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0)))
        return call.Finish(VN_ERR_INVALID_PAGE);
    // The active raster is preferred, then the first raster layer of the page. Both may be
    // missing, and the preview is then made with default resolution and colours.
    OBJ_Object* raster = ActiveRaster(docwin, page);
    if (!raster) raster = FirstRasterLayer(page);
    call.Check(xPels >= 1 && xPels <= 320 && yPels >= 1 && yPels <= 320, VN_ERR_INVALID_PARAMETERS);
    // The value -1 is accepted as well as 1, and both count as true further down.
    call.Check(bColor >= -1 && bColor <= 1 && bAsDisplayed >= -1 && bAsDisplayed <= 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t format = API_FFConvertFromAPI(apiFormatID);
    // Format 0x101 is excluded before its attributes are asked for. A colour preview needs a
    // format with attribute 1, while a preview without colour takes any other format that
    // converts.
    const bool holdsColour = format != -1 && format != 0x101 && HEL_TestAttrib(format, 1) != 0;
    if (format == -1 || format == 0x101 || (bColor && !holdsColour)) return call.Finish(VN_ERR_INVALID_FORMAT);
    if (!szFilename || FLR_CheckValidFilename(szFilename, 1, 0) != 1) return call.Finish(VN_ERR_INVALID_FILENAME);
    call.Info("szFilename=%s", szFilename);
    // From here on the info object belongs to this function, and the paths below release it before
    // they return. The first failure path also covers an object that came without its private
    // data.
    OBJ_Object* info = ISL_UtilInfoAlloc();
    auto* u = info ? static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(info, VX_HERE)) : nullptr;
    if (!u) {
        if (info) ISL_UtilInfoFree(info);
        return call.Finish(VN_ERR_MEMORY);
    }
    u->window = docwin;
    u->page = page;
    u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0));
    u->xscale = u->yscale = 1.0;
    u->outWidth = xPels;
    u->outHeight = yPels;
    auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, kGuiRecord));
    // A window without this record cannot supply the handle that the info needs, so the call ends
    // as not allowed.
    if (!gui) {
        ISL_UtilInfoFree(info);
        return call.Finish(VN_ERR_NOT_ALLOWED);
    }
    u->gui.hwnd = gui->hwnd;
    if (const Header* h = HeaderOf(raster)) {
        // Fractions are dropped, so a header resolution of 203.2 is passed as 203.
        u->xres = int32_t(h->xres), u->yres = int32_t(h->yres);
    } else {
        auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        // Without a raster header both axes take the configured system value, or 200 if there are
        // no settings.
        u->xres = u->yres = sys ? sys->dpi : 200;
    }
    // Two colours unless colour is asked for. Then the raster's palette size is used, but fewer
    // than 8 is raised to 256: a map of 4 gives 256, a map of 16 stays 16, and a missing map or
    // raster gives 256.
    int32_t colours = 2;
    if (bColor) {
        colours = 256;
        if (raster) {
            auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(docwin, raster, kViewColours));
            colours = map ? map->coloursUsed : 256;
        }
        if (holdsColour && colours < 8) colours = 256;
    }
    u->colours = colours;
    call.Info("numcolours=%d", int(colours));
    // The result is kept so that the info object can be released first, whether or not the file
    // was written.
    const int32_t r = ISL_CreatePreviewFile(info, bAsDisplayed ? 36 : 64, format, szFilename);
    ISL_UtilInfoFree(info);
    return call.Finish(Mapped(r));
}

int32_t IMPL_CropLayer(uint32_t docwinID, uint32_t layer, int16_t coordSystem, int16_t predefinedSize, int32_t x1,
                       int32_t y1, int32_t x2, int32_t y2, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("CropLayer",
                  "docwinID=%ld, layer=%ld, coordSystem=%d, predefinedSize=%d, x1=%ld, y1=%ld, x2=%ld, y2=%ld, "
                  "pNewPage=%#lX",
                  long(docwinID), long(layer), int(coordSystem), int(predefinedSize), long(x1), long(y1), long(x2),
                  long(y2), long(uintptr_t(pNewPage)));
    // The core gets a place for the new page even if the caller wants none. A page that lands in
    // this local pointer is released at the end, since nobody else would hold it.
    OBJ_Object* scratch = nullptr;
    if (!pNewPage) pNewPage = &scratch;
    *pNewPage = nullptr;
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(CurrentPage(docwin), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    int32_t r = 0;
    // Sizes 1 and 2 let the core find the crop itself, so the four coordinates are ignored.
    if (predefinedSize == 1 || predefinedSize == 2) {
        if (!HasGui(docwin)) return call.Finish(VN_ERR_INVALID_DOCWIN);
        r = predefinedSize == 1 ? CSL_UtilCropMinimal(page, docwin, pNewPage)
                                : CSL_UtilCropAutoStandardSize(page, docwin, pNewPage);
    } else if (predefinedSize != 0) {
        return call.Finish(VN_ERR_FAILURE);
    } else {
        OBJ_Object* raster = ActiveRaster(docwin, page);
        MPL_Map* map = MapOf(docwin, raster);
        // A crop by coordinates needs the page's descriptor in this window, an active raster and
        // its map. Without the map the corners could not be turned into page coordinates.
        if (!DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) || !raster || !map)
            return call.Finish(VN_ERR_FAILURE);
        // The rectangle lists both x values before both y values, unlike the parameters. Corners
        // (100,200) and (300,400) become {100, 300, 200, 400}. The array for the core below keeps
        // that order.
        const MPL_Rect work{x1, x2, y1, y2};
        MPL_Rect onPage{};
        MPL_WORKtoPAGE(&work, &onPage, map);
        const int32_t rect[4] = {onPage.x1, onPage.x2, onPage.y1, onPage.y2};
        r = CSL_UtilCrop(page, docwin, rect, pNewPage);
    }
    // Only set when the caller passed no pointer and the core made a page. The early returns above
    // need no release, as no page has been made by then.
    if (scratch) OBJ_DestroyObjectTrace(scratch, VX_HERE);
    return call.Finish(Mapped(r));
}

int32_t IMPL_GetDeskewLimits(uint32_t objectID, double* pMaxAngle) {
    VN_IMPL_FRAME("GetDeskewLimits", "objectID=%ld, pMaxAngle=%#lX", long(objectID), long(uintptr_t(pMaxAngle)));
    OBJ_Object *docwin = nullptr, *page = nullptr;
    if (call.Check(DeskewTarget(objectID, &docwin, &page) == 0, DeskewTarget(objectID, &docwin, &page)).Failed())
        return call.Result();
    double largest = 0;
    // The limit depends on both window and page, which is why the object ID is first resolved to
    // the pair.
    if (ISL_PageDeskewMaxAngle(docwin, page, &largest) != 0) return call.Finish(VN_ERR_FAILURE);
    call.Out(pMaxAngle, largest, "*pMaxAngle=%f");
    return call.Finish(0);
}

int32_t IMPL_GuessDeskewAngle(uint32_t objectID, double* pSkewAngle) {
    VN_IMPL_FRAME("GuessDeskewAngle", "objectID=%ld, pSkewAngle=%#lX", long(objectID), long(uintptr_t(pSkewAngle)));
    OBJ_Object *docwin = nullptr, *page = nullptr;
    const int32_t target = DeskewTarget(objectID, &docwin, &page);
    if (call.Check(target == 0, target).Failed()) return call.Result();
    double largest = 0, angle = 0;
    // The largest angle is fetched first because the guess below takes it as its limit.
    if (ISL_PageDeskewMaxAngle(docwin, page, &largest) != 0) return call.Finish(VN_ERR_FAILURE);
    OBJ_Object* raster = ActiveRaster(docwin, page);
    MPL_Map* map = MapOf(docwin, raster);
    if (!raster || !map) return call.Finish(VN_ERR_FAILURE);
    // Work units per page unit times the page resolution gives the work resolution of an axis. The
    // guess needs only their ratio: 200 across and 100 down gives 100 / 200 = 0.5.
    const double xres = map->workPerPageX * map->pageRes, yres = map->workPerPageY * map->pageRes;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // It also keeps the division below from having a zero divisor.
    if (!(xres > 0) || !(yres > 0)) return call.Finish(VN_ERR_FAILURE);
    if (ISL_PageDeskewGuess(&angle, largest, raster, yres / xres) != 0) return call.Finish(VN_ERR_FAILURE);
    call.Out(pSkewAngle, angle, "*pSkewAngle=%f");
    return call.Finish(0);
}

int32_t IMPL_Deskew(uint32_t docwinID, double angle, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("Deskew", "docwinID=%ld, angle=%f, pNewPage=%#lX", long(docwinID), angle, long(uintptr_t(pNewPage)));
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    OBJ_Object* page = CurrentPage(docwin);
    // One check covers an unknown window, a window without its GUI record and a missing page,
    // because both lookups above tolerate null.
    if (call.Check(HasGui(docwin) && page, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    call.Check(std::isfinite(angle), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // An angle of 0 asks for automatic deskew. The page is measured and turned the opposite way: a
    // skew of 1.5 gives an angle of -1.5. A measured skew of 0 leaves nothing to turn and ends as
    // a failure.
    if (angle == 0.0) {
        double measured = 0;
        // The ID is taken from the window already found, not from the parameter, so the measured
        // window is the one that gets turned.
        if (IMPL_GuessDeskewAngle(OBJ_GetObjectIDTrace(docwin, VX_HERE), &measured) != 0 || measured == 0.0)
            return call.Finish(VN_ERR_FAILURE);
        angle = -measured;
    }
    return call.Finish(Mapped(CSL_UtilDeskew(page, docwin, angle, pNewPage)));
}

int32_t IMPL_Despeckle(uint32_t docwinID, int16_t speckleSize, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("Despeckle", "docwinID=%ld, speckleSize=%d, pNewPage=%#lX", long(docwinID), int(speckleSize),
                  long(uintptr_t(pNewPage)));
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    OBJ_Object* page = CurrentPage(docwin);
    if (call.Check(HasGui(docwin) && page, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    // Size -1 selects a different core routine, which takes window and page in the opposite order.
    // Other sizes serve as both black size and black box: 3 gives 3, 3 with white sizes and mode
    // at 0.
    const int32_t r = speckleSize == -1 ? CSU_UtilDespeckle(docwin, page, pNewPage)
                                        : CSL_UtilDespeckle(page, docwin, speckleSize, speckleSize, 0, 0, 0, pNewPage);
    return call.Finish(Mapped(r));
}

int32_t IMPL_DespeckleEx(uint32_t objectID, int16_t blkSpeckleSize, int16_t blkBoundBox, int16_t whtSpeckleSize,
                         int16_t whtBoundBox, int16_t mode, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("DespeckleEx",
                  "objectID=%ld, blkSpeckleSize=%d, blkBoundBox=%d, whtSpeckleSize=%d, whtBoundBox=%d, mode=%d, "
                  "pNewPage=%#lX",
                  long(objectID), int(blkSpeckleSize), int(blkBoundBox), int(whtSpeckleSize), int(whtBoundBox),
                  int(mode), long(uintptr_t(pNewPage)));
    if (pNewPage) *pNewPage = nullptr;
    OBJ_Object* docwin = API_DocwinFromID(objectID);
    OBJ_Object* page = CurrentPage(docwin);
    call.Check(HasGui(docwin) && page, VN_ERR_INVALID_OBJECT);
    // Only the mode is checked here; the four sizes go to the core as they came.
    call.Check(mode >= 0 && mode <= 3, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // The core reads its four sizes as black size, black box, white size, white box.
    return call.Finish(Mapped(CSL_UtilDespeckle(page, docwin, blkSpeckleSize, blkBoundBox, whtSpeckleSize,
                                                whtBoundBox, mode, pNewPage)));
}

int32_t IMPL_OCRRegion(uint32_t docwinID, const char* fileName, int16_t formatID, int16_t unitType, int32_t x1,
                       int32_t y1, int32_t x2, int32_t y2) {
    VN_IMPL_FRAME("OCRRegion", "docwinID=%ld, fileName=%#lX, formatID=%d, unitType=%d, x1=%ld, y1=%ld, x2=%ld, y2=%ld",
                  long(docwinID), long(uintptr_t(fileName)), int(formatID), int(unitType), long(x1), long(y1),
                  long(x2), long(y2));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(CurrentPage(docwin), VN_ERR_INVALID_DOCWIN);
    // An empty name is refused like a null one. This check stands before the trace below, which
    // prints the name as a string.
    call.Check(fileName && *fileName, VN_ERR_INVALID_FILENAME);
    if (call.Failed()) return call.Result();
    call.Info("fileName=%s", fileName);
    int32_t format = 0;
    if (formatID == 0) {
        auto* files = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        // The configured format is used as it is, without conversion, while a format from the
        // caller is an API code and must be converted. A missing or non-positive setting is a
        // failure.
        format = files ? files->ocrRegionRasterFormat : 0;
        if (format <= 0) return call.Finish(VN_ERR_FAILURE);
    } else {
        format = API_FFConvertFromAPI(formatID);
        if (format == -1) return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    const auto* rect39 = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, kViewPageRect));
    if (!rect39) return call.Finish(VN_ERR_FAILURE);
    // The view keeps its last unit inside; the region's far edge lies past it.
    MPL_Rect region{rect39->x1, rect39->x2 + 1, rect39->y1, rect39->y2 + 1};
    // The coordinates are scaled against the whole page. This copy keeps that extent separate from
    // the region, which is overwritten below.
    const MPL_Rect bounds = region;
    const MPL_Rect* extent = &bounds;
    // Four zeros select the whole page. One nonzero coordinate is enough to make all four count.
    if (x1 || y1 || x2 || y2) {
        int32_t a[2] = {}, b[2] = {};
        // Each corner is converted on its own into an x, y pair, and a failure of either rejects
        // the call.
        if (IUTL_ProportionalToXWork(extent, unitType, x1, y1, a) != 0 ||
            IUTL_ProportionalToXWork(extent, unitType, x2, y2, b) != 0)
            return call.Finish(VN_ERR_INVALID_PARAMETERS);
        region = MPL_Rect{a[0], b[0], a[1], b[1]};
        // The caller may name any two opposite corners. Converted corners (500,700) and (100,200)
        // come out as x from 100 to 500 and y from 200 to 700.
        IUTL_OrderRectInt(&region.x1, &region.y1, &region.x2, &region.y2, 0);
    }
    const int32_t rect[4] = {region.x1, region.x2, region.y1, region.y2};
    return call.Finish(Mapped(ISL_PrepareRegionForOCR(docwin, page, rect, format, fileName)));
}

uint32_t IMPL_CreateNewDocwinForNewDocument(uint32_t docwinID, OBJ_Object* newPage) {
    VN_IMPL_FRAME("CreateNewDocwinForNewDocument", "docwinID=%ld, newPage=%#lX", long(docwinID),
                  long(uintptr_t(newPage)));
    // If there is no new page, or setting 26 is not 0, the ID that came in is returned. The page
    // is then left alone and remains with the caller.
    uint32_t result = docwinID;
    if (newPage && CFG_UIconfigured(26) == 0) {
        // The mark lives until the end of this block and so spans the window creation and the
        // releases after it.
        vx::api::CreatingMark mark;
        OBJ_Object* list = VIW_NewDocumentWindows(newPage, 1);
        OBJ_Object* made = list && OBJ_ListGetCountTrace(list, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE)
                                                                            : nullptr;
        // If no window was made the result is 0, not the old ID, so the caller can tell this from
        // the case where nothing was tried.
        result = made ? OBJ_GetObjectIDTrace(made, VX_HERE) : 0;
        if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
        // Once windows have been requested, the caller's page pointer is given up here, even if no
        // window came of it. The caller must not use it afterwards.
        OBJ_DestroyObjectTrace(newPage, VX_HERE);
    }
    // The function returns a window ID and not a result code, so it traces the value itself and
    // does not end through Finish as the others do.
    API_TraceReturnValues(call.Label(), VX_HERE, "newDocwinID=%ld", long(result));
    return result;
}
