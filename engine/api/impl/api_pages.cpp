// Questions about the object tree for the API: object types, parents, page counts, page ids
// and numbers, object rectangles, moving pages within their document, page calibration.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

#include "impl/api_frame.h"
#include "impl/api_units.h"

namespace {

constexpr int32_t kCurrentPage = 107;
constexpr int32_t kCalibration = 31;
constexpr uint32_t kFirstObjectId = 1024;
constexpr int32_t kCalibrationUnits = 2047;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
bool IsDocumentClass(OBJ_Object* o) { return o && OBJ_GetClassTrace(o, VX_HERE) == OBJ_CLASS_DOCUMENT; }
bool IsTreeType(int32_t t) { return t >= OBJ_TYPE_UNKNOWN && t <= OBJ_TYPE_PAGE; }
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
OBJ_Object* RootOf(OBJ_Object* o) { return o ? OBJ_GetRootTrace(o, VX_HERE) : nullptr; }
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }

// The calibration record of a page (core property 31): the core copies its whole 88 bytes.
struct Calibration {
    int32_t set;
    double scale;
    int32_t unit;
    uint8_t rest[64];
};
static_assert(sizeof(Calibration) == 88);

} // namespace

int32_t IMPL_GetObjectType(uint32_t objectID, int16_t* pType) {
    VN_IMPL_FRAME("GetObjectType", "objectID=%ld, pType=%#lX", long(objectID), Ptr(pType));
    int16_t type = 0;
    switch (TypeOf(ObjectOf(objectID))) {
    case OBJ_TYPE_DOCWIN: type = 1; break;
    case OBJ_TYPE_UNKNOWN: case OBJ_TYPE_PAGESET: case OBJ_TYPE_DOCUMENT: type = 2; break;
    case OBJ_TYPE_PAGE: type = 3; break;
    case OBJ_TYPE_LAYER: type = 4; break;
    default: break;
    }
    call.Out(pType, type, "*pType=%d");
    return 0;
}

int32_t IMPL_GetParentID(uint32_t objectID, uint32_t* pParentID) {
    VN_IMPL_FRAME("GetParentID", "objectID=%ld, pParentID=%#lX", long(objectID), Ptr(pParentID));
    OBJ_Object* o = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    call.Check(pParentID != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Out(pParentID, long(IdOf(OBJ_GetParentTrace(o, VX_HERE))), "*pParentID=%ld");
    return 0;
}

int32_t IMPL_GetNumberPages(uint32_t objectID, int16_t* pCount) {
    VN_IMPL_FRAME("GetNumberPages", "objectID=%ld, pCount=%#lX", long(objectID), Ptr(pCount));
    if (call.Check(pCount != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    *pCount = 0;
    OBJ_Object* o = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    if (TypeOf(o) == OBJ_TYPE_DOCWIN) o = RootOf(CurrentPage(o));
    else if (!IsDocumentClass(o)) o = nullptr;
    if (call.Need(o, VN_ERR_INVALID_DOCWIN) == nullptr) return call.Result();
    call.Out(pCount, int32_t(DOC_Get(o, DOC_GET_PAGE_COUNT, 0, 0)), "*pCount=%d");
    return 0;
}

int32_t IMPL_GetPageID(uint32_t objectID, int16_t pageNumber, uint32_t* pPageID) {
    VN_IMPL_FRAME("GetPageID", "objectID=%ld, pageNumber=%d, pPageID=%#lX", long(objectID), int(pageNumber),
                  Ptr(pPageID));
    if (call.Check(pPageID != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    *pPageID = 0;
    OBJ_Object* o = nullptr;
    if (objectID == 0) {
        o = call.Need(CurrentPage(API_DocwinFromID(0)), VN_ERR_INVALID_DOCWIN);
    } else {
        OBJ_Object* object = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
        const int32_t t = TypeOf(object);
        if (IsTreeType(t)) {
            o = object;
            call.Check(pageNumber != 0, VN_ERR_INVALID_DOCWIN);
        } else if (t == OBJ_TYPE_DOCWIN) {
            o = call.Need(CurrentPage(object), VN_ERR_INVALID_DOCWIN);
        } else {
            call.Check(object == nullptr, VN_ERR_INVALID_OBJECT);
        }
    }
    if (call.Failed()) return call.Result();
    if (pageNumber != 0) {
        o = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_PAGE_AT, VXLPARAM(uint16_t(pageNumber)), 0));
        if (!o) return call.Finish(VN_ERR_FAILURE);
    }
    call.Out(pPageID, long(IdOf(o)), "*pPageID=%ld");
    return 0;
}

int32_t IMPL_GetPageNumber(uint32_t pageID, int16_t* pNumber) {
    VN_IMPL_FRAME("GetPageNumber", "pageID=%ld, pNumber=%#lX", long(pageID), Ptr(pNumber));
    if (call.Check(pNumber != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    *pNumber = 0;
    OBJ_Object* page = nullptr;
    if (pageID == 0) {
        page = call.Need(CurrentPage(API_DocwinFromID(0)), VN_ERR_INVALID_DOCWIN);
    } else {
        OBJ_Object* o = call.Need(ObjectOf(pageID), VN_ERR_INVALID_OBJECT);
        const int32_t t = TypeOf(o);
        if (t == OBJ_TYPE_PAGE) page = o;
        else if (t == OBJ_TYPE_DOCWIN) page = call.Need(CurrentPage(o), VN_ERR_INVALID_DOCWIN);
        else call.Check(o == nullptr, VN_ERR_INVALID_OBJECT);
    }
    if (call.Failed()) return call.Result();
    call.Out(pNumber, ISL_GetPageNumber(page), "*pNumber=%d");
    return 0;
}

int32_t IMPL_GetObjectMER(double* x1, double* y1, double* x2, double* y2, uint32_t objectID, int32_t units) {
    VN_IMPL_FRAME("GetObjectMER", "x1=%#lX, y1=%#lX, x2=%#lX, y2=%#lX, objectID=%ld, units=%d", Ptr(x1), Ptr(y1),
                  Ptr(x2), Ptr(y2), long(objectID), int(units));
    call.Check(x1 && y1 && x2 && y2, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* o = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    if (TypeOf(o) == OBJ_TYPE_DOCWIN) o = CurrentPage(o);
    const int32_t t = TypeOf(o);
    call.Check(t == OBJ_TYPE_PAGE || t == OBJ_TYPE_LAYER, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    MPL_Rect rect;
    MPL_InitPageRect(&rect);
    if (DOC_Get(o, DOC_GET_EXTENT, 0, VXLPARAM(&rect)) != 0) return call.Finish(VN_ERR_FAILURE);
    double a = 0, b = 0, c = 0, d = 0;
    if (IUTL_RectToAPIUnits(&a, &b, &c, &d, &rect, units, 0) != 0) return call.Finish(VN_ERR_INVALID_UNITS);
    *x1 = a, *y1 = b, *x2 = c, *y2 = d;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*x1=%f, *y1=%f, *x2=%f, *y2=%f", a, b, c, d);
    return 0;
}

int32_t IMPL_ReorderPage(uint32_t pageID, int16_t pageNumber, int16_t flag, uint32_t parentID) {
    VN_IMPL_FRAME("ReorderPage", "pageID=%ld, pageNumber=%d, flag=%d, parentID=%ld", long(pageID), int(pageNumber),
                  int(flag), long(parentID));
    OBJ_Object* page = pageID >= kFirstObjectId ? ObjectOf(pageID) : nullptr;
    const int32_t t = TypeOf(page);
    OBJ_Object* root = RootOf(page);
    call.Check((t == OBJ_TYPE_PAGE || t == OBJ_TYPE_UNKNOWN) && root, VN_ERR_INVALID_PAGE);
    call.Check(pageNumber != 0, VN_ERR_INVALID_PARAMETERS).Check(flag == 0 || flag == 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t number = flag == 0 ? pageNumber - 1 : pageNumber;
    OBJ_Object* position = nullptr;
    if (number != 0) {
        uint32_t id = 0;
        if (IMPL_GetPageID(IdOf(root), int16_t(number), &id) != 0 || !(position = ObjectOf(id)))
            return call.Finish(VN_ERR_INVALID_OBJECT);
    }
    OBJ_Object* parent = nullptr;
    if (parentID) {
        parent = ObjectOf(parentID);
    } else if (position) {
        parent = OBJ_GetParentTrace(position, VX_HERE);
    } else {
        auto* first = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_PAGE_AT, 1, 0));
        parent = first ? OBJ_GetParentTrace(first, VX_HERE) : nullptr;
    }
    if (!parent) return call.Finish(VN_ERR_INVALID_OBJECT);
    OBJ_MoveObjectTrace(parent, position, page, VX_HERE);
    return 0;
}

int32_t IMPL_GetPageCalibration(uint32_t docwinID, uint32_t pageID, double* pScale, int16_t* pUnits,
                                int16_t* pSet) {
    VN_IMPL_FRAME("GetPageCalibration", "docwinID=%ld, pageID=%ld, pScale=%#lX, pUnits=%#lX, pSet=%#lX",
                  long(docwinID), long(pageID), Ptr(pScale), Ptr(pUnits), Ptr(pSet));
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_OBJECT);
    call.Check(pScale && pUnits && pSet, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const auto* c = reinterpret_cast<const Calibration*>(ISL_GetProperty(page, kCalibration));
    if (!c) return call.Finish(VN_ERR_FAILURE);
    if (!c->set) {
        call.Out(pSet, 0, "*pSet=%d");
        return 0;
    }
    const int32_t unit = IMPL_ConvertUnitsToAPI(c->unit, kCalibrationUnits);
    if (unit == -1) return call.Finish(VN_ERR_FAILURE);
    *pScale = c->scale;
    *pUnits = int16_t(unit);
    call.Out(pSet, 1, "*pSet=%d");
    return 0;
}

int32_t IMPL_SetPageCalibration(uint32_t docwinID, uint32_t pageID, double scale, int16_t units) {
    VN_IMPL_FRAME("SetPageCalibration", "docwinID=%ld, pageID=%ld, scale=%f, units=%d", long(docwinID), long(pageID),
                  scale, int(units));
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    const int32_t unit = IMPL_ConvertUnitsFromAPI(units, kCalibrationUnits);
    call.Check(unit != -1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    Calibration c{1, scale, unit, {}};
    if (ISL_SetProperty(page, kCalibration, VXLPARAM(&c)) == -1) return call.Finish(VN_ERR_FAILURE);
    if (API_DocwinFromID(docwinID)) COM_UpdateMeasurementWnd();
    return 0;
}

// ---- Moving between pages, zoom and repainting in a document window -----------------------

namespace {
constexpr int32_t kIgnoreRefresh = 127;

void NotifyChangePage(OBJ_Object* docwin, OBJ_Object* page) { API_NotifyChangePage(docwin, page); }
} // namespace

int32_t IMPL_GotoPageID(uint32_t docwinID, uint32_t pageID) {
    VN_IMPL_FRAME("GotoPageID", "docwinID=%ld, pageID=%ld", long(docwinID), long(pageID));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    call.Check(pageID != 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    OBJ_Object* resolved = nullptr;
    if (DOC_ResolveUnknown(page, &resolved) != 0 || !resolved) return call.Finish(VN_ERR_FAILURE);
    // Clients hear of a change of page before anything changes, and only of a change.
    if (resolved != CurrentPage(docwin)) NotifyChangePage(docwin, resolved);
    ISL_SetProperty(docwin, kCurrentPage, VXLPARAM(resolved));
    VIW_DisplayComponent(docwin);
    return 0;
}

int32_t IMPL_GotoPage(uint32_t docwinID, int16_t pageNumber) {
    VN_IMPL_FRAME("GotoPage", "docwinID=%ld, pageNumber=%d", long(docwinID), int(pageNumber));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    call.Check(pageNumber != 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    uint32_t pageID = 0;
    if (IMPL_GetPageID(IdOf(docwin), pageNumber, &pageID) != 0) return call.Finish(VN_ERR_INVALID_OBJECT);
    return call.Finish(IMPL_GotoPageID(IdOf(docwin), pageID));
}

int32_t IMPL_GotoPageRelative(uint32_t docwinID, int16_t offset) {
    VN_IMPL_FRAME("GotoPageRelative", "docwinID=%ld, offset=%d", long(docwinID), int(offset));
    call.Check(offset != 0, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    const uint32_t id = IdOf(docwin);
    uint32_t current = 0;
    if (IMPL_GetPageID(id, 0, &current) != 0) return call.Finish(VN_ERR_INVALID_OBJECT);
    int16_t number = 0, count = 0;
    if (IMPL_GetPageNumber(current, &number) != 0) return call.Finish(VN_ERR_FAILURE);
    if (const int32_t r = IMPL_GetNumberPages(id, &count)) return call.Finish(r);
    const int16_t target = int16_t(number + offset);
    if (target < 1 || target > count) return call.Finish(VN_ERR_INVALID_OBJECT);
    IMPL_GotoPage(id, target);
    return 0;
}

int32_t IMPL_SetZoom(uint32_t docwinID, uint32_t pageID, int32_t zoomLevel) {
    VN_IMPL_FRAME("SetZoom", "docwinID=%ld, pageID=%ld, zoomLevel=%d", long(docwinID), long(pageID), int(zoomLevel));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    int32_t (*command)(OBJ_Object*, OBJ_Object*) = nullptr;
    switch (zoomLevel) {
    case 1: command = CSL_ViewMagnify; break;
    case 2: command = CSL_ViewReduce; break;
    case 3: command = CSL_ViewFit; break;
    case 4: command = CSL_ViewHFit; break;
    case 5: command = CSL_ViewVFit; break;
    case 6: command = CSL_ViewActualSize; break;
    case 8: command = CSL_View1to1; break;
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    return call.Finish(IMPL_ConvertResultToAPI(command(docwin, page)));
}

int32_t IMPL_Refresh(uint32_t docwinID) {
    VN_IMPL_FRAME("Refresh", "docwinID=%ld", long(docwinID));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    CSL_ViewRefresh(docwin, CurrentPage(docwin), 1);
    return 0;
}

int32_t IMPL_SetDocumentWindowRefresh(uint32_t docwinID, int16_t ignoreRefresh) {
    VN_IMPL_FRAME("SetDocumentWindowRefresh", "docwinID=%ld, ignoreRefresh=%d", long(docwinID), int(ignoreRefresh));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    ISL_SetProperty(docwin, kIgnoreRefresh, ignoreRefresh ? 1 : 0);
    if (!ignoreRefresh) IMPL_Refresh(IdOf(docwin));
    return 0;
}

int32_t IMPL_GetDocumentWindowRefresh(uint32_t docwinID, int16_t* pIgnoreRefresh) {
    VN_IMPL_FRAME("GetDocumentWindowRefresh", "docwinID=%ld, pIgnoreRefresh=%#lX", long(docwinID),
                  Ptr(pIgnoreRefresh));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    call.Check(pIgnoreRefresh != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Out(pIgnoreRefresh, int32_t(ISL_GetProperty(docwin, kIgnoreRefresh)), "*pIgnoreRefresh=%d");
    return 0;
}

// ---- The visible part of a page and the zoom factor ----------------------------------------

namespace {
constexpr int32_t kViewRecord = 35;
constexpr double kProportional = 100000.0;

const SEL_DSP* ViewRecord(OBJ_Object* docwin, OBJ_Object* page) {
    return reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, kViewRecord));
}
// A rectangle of the record as {x1, x2, y1, y2}, in page units: the record's work rectangle
// is the page's extent, its page rectangle the part of the page the window shows.
MPL_Rect RectOf(const int32_t* r) { return MPL_Rect{r[0], r[1], r[2], r[3]}; }
int32_t Proportion(double value, double from, double extent) {
    const double p = std::trunc((value - from) / extent * kProportional);
    return int32_t(std::clamp(p, 0.0, kProportional));
}
} // namespace

int32_t IMPL_GetVisiblePageArea(uint32_t docwinID, uint32_t pageID, int16_t* pUnits, int32_t* x1, int32_t* y1,
                                int32_t* x2, int32_t* y2) {
    VN_IMPL_FRAME("GetVisiblePageArea", "docwinID=%ld, pageID=%ld, pUnits=%#lX, x1=%#lX, y1=%#lX, x2=%#lX, y2=%#lX",
                  long(docwinID), long(pageID), Ptr(pUnits), Ptr(x1), Ptr(y1), Ptr(x2), Ptr(y2));
    call.Check(pUnits && x1 && y1 && x2 && y2, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    const SEL_DSP* dsp = DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) ? ViewRecord(docwin, page) : nullptr;
    if (!dsp) return call.Finish(VN_ERR_INVALID_VIEW);
    *x1 = *y1 = 0;
    *x2 = *y2 = int32_t(kProportional);
    *pUnits = 0;
    const MPL_Rect p = RectOf(dsp->workRect), v = RectOf(dsp->pageRect);
    const double w = double(p.x2) - p.x1, h = double(p.y2) - p.y1;
    if (w == 0 || h == 0) return call.Finish(VN_ERR_FAILURE);
    // The part of the page in view: a page shown whole is all of it.
    *x1 = Proportion(v.x1, p.x1, w), *x2 = Proportion(v.x2, p.x1, w);
    *y1 = Proportion(v.y1, p.y1, h), *y2 = Proportion(v.y2, p.y1, h);
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*x1=%d, *y1=%d, *x2=%d, *y2=%d", int(*x1), int(*y1),
                          int(*x2), int(*y2));
    return 0;
}

int32_t IMPL_SetZoomFactor(uint32_t docwinID, uint32_t pageID, int32_t zoomType, double scale, int32_t x, int32_t y) {
    VN_IMPL_FRAME("SetZoomFactor", "docwinID=%ld, pageID=%ld, zoomType=%d, scale=%f, x=%d, y=%d", long(docwinID),
                  long(pageID), int(zoomType), scale, int(x), int(y));
    call.Check(zoomType == 9 || zoomType == 10, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    if (!OBJ_GetFirstChildTrace(page, VX_HERE)) return call.Finish(VN_ERR_INVALID_LAYER);
    const SEL_DSP* dsp = ViewRecord(docwin, page);
    if (!dsp) return call.Finish(VN_ERR_FAILURE);
    const MPL_Rect p = RectOf(dsp->workRect), v = RectOf(dsp->pageRect);
    MPL_Point centre{(v.x1 + v.x2) / 2, (v.y1 + v.y2) / 2};
    if (zoomType == 10) {
        centre.x = int32_t(p.x1 + std::trunc((double(p.x2) - p.x1) * x / kProportional));
        centre.y = int32_t(p.y1 + std::trunc((double(p.y2) - p.y1) * y / kProportional));
    }
    VIW_MoveAndScaleWindow(docwin, 2, scale, &centre);
    return 0;
}

int32_t IMPL_SetViewWindow(uint32_t docwinID, uint32_t pageID, int32_t coordinateType, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2) {
    VN_IMPL_FRAME("SetViewWindow", "docwinID=%ld, pageID=%ld, coordinateType=%d, x1=%d, y1=%d, x2=%d, y2=%d",
                  long(docwinID), long(pageID), int(coordinateType), int(x1), int(y1), int(x2), int(y2));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = pageID ? ObjectOf(pageID) : CurrentPage(docwin);
    call.Check(TypeOf(page) == OBJ_TYPE_PAGE, VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    IUTL_OrderRectInt(&x1, &y1, &x2, &y2, 0);
    const SEL_DSP* dsp = ViewRecord(docwin, page);
    if (!dsp) return call.Finish(VN_ERR_FAILURE);
    MPL_Rect want{};
    if (coordinateType == 0) {
        MPL_Rect extent;
        MPL_InitPageRect(&extent);
        if (DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&extent)) != 0) return call.Finish(VN_ERR_FAILURE);
        const double w = double(extent.x2) - extent.x1, h = double(extent.y2) - extent.y1;
        want = MPL_Rect{int32_t(std::lround(extent.x1 + w * x1 / kProportional)),
                        int32_t(std::lround(extent.x1 + w * x2 / kProportional)),
                        int32_t(std::lround(extent.y1 + h * y1 / kProportional)),
                        int32_t(std::lround(extent.y1 + h * y2 / kProportional))};
    } else if (const int32_t r = IUTL_RectFromAPIUnitsInt(&want, x1, y1, x2, y2, coordinateType, 0)) {
        return call.Finish(r);
    }
    const MPL_Rect shown = RectOf(dsp->pageRect);
    auto near = [](int32_t a, int32_t b) { return std::abs(int64_t(a) - b) <= 1; };
    if (near(want.x1, shown.x1) && near(want.x2, shown.x2) && near(want.y1, shown.y1) && near(want.y2, shown.y2))
        return 0;
    // A rectangle the size of the window only scrolls it; any other changes the scale.
    const double scale = dsp->scale;
    const double wantW = (double(want.x2) - want.x1) * scale, wantH = (double(want.y2) - want.y1) * scale;
    if (std::fabs(dsp->displayWidth - wantW) < 3 && std::fabs(dsp->displayHeight - wantH) < 3) {
        viw_ScrollDisplay(docwin, page, int32_t(std::lround((double(want.x1) - shown.x1) * scale)),
                          int32_t(std::lround((double(want.y1) - shown.y1) * scale)));
        return 0;
    }
    const double fit = wantW > 0 && wantH > 0
                           ? std::min(dsp->displayWidth * scale / wantW, dsp->displayHeight * scale / wantH)
                           : scale;
    VIW_ChangeScale(docwin, 2, fit, &want);
    return 0;
}

int32_t IMPL_GetZoomFactor(uint32_t docwinID, uint32_t pageID, double* pScale, int32_t* pX, int32_t* pY) {
    VN_IMPL_FRAME("GetZoomFactor", "docwinID=%ld, pageID=%ld, pScale=%#lX, pX=%#lX, pY=%#lX", long(docwinID),
                  long(pageID), Ptr(pScale), Ptr(pX), Ptr(pY));
    call.Check(pScale && pX && pY, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = call.Need(API_PageFromIDs(docwinID, pageID), VN_ERR_INVALID_PAGE);
    if (call.Failed()) return call.Result();
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    const SEL_DSP* dsp = ViewRecord(docwin, page);
    if (!dsp) return call.Finish(VN_ERR_FAILURE);
    const MPL_Rect p = RectOf(dsp->workRect), v = RectOf(dsp->pageRect);
    const double w = double(p.x2) - p.x1, h = double(p.y2) - p.y1;
    const double cx = (double(v.x1) + v.x2) / 2, cy = (double(v.y1) + v.y2) / 2;
    *pScale = dsp->scale;
    *pX = w != 0 ? int32_t(std::trunc((cx - p.x1) / w * kProportional)) : 0;
    *pY = h != 0 ? int32_t(std::trunc((cy - p.y1) / h * kProportional)) : 0;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*pScale=%f, *pX=%d, *pY=%d", *pScale, int(*pX), int(*pY));
    return 0;
}

int32_t IMPL_GetVisibleObjectMER(double* x1, double* y1, double* x2, double* y2, uint32_t docwinID, uint32_t objectID,
                                 int32_t units) {
    VN_IMPL_FRAME("GetVisibleObjectMER", "x1=%#lX, y1=%#lX, x2=%#lX, y2=%#lX, docwinID=%ld, objectID=%ld, units=%d",
                  Ptr(x1), Ptr(y1), Ptr(x2), Ptr(y2), long(docwinID), long(objectID), int(units));
    call.Check(x1 && y1 && x2 && y2, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* o = call.Need(objectID ? ObjectOf(objectID) : CurrentPage(docwin), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    MPL_Rect rect;
    MPL_InitPageRect(&rect);
    if (TypeOf(o) == OBJ_TYPE_PAGE) {
        VDS_Func(docwin, VDS_WORK_RECT, o, 0);
        const auto* r = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin, o, DOC_VIEW_WORK_RECT));
        if (r) rect = RectOf(r);
    } else if (TypeOf(o) == OBJ_TYPE_LAYER) {
        if (ISL_GetViewProperty(docwin, o, DOC_VIEW_VISIBLE) == 1 && DOC_Get(o, DOC_GET_EXTENT, 0, VXLPARAM(&rect)) != 0)
            return call.Finish(VN_ERR_FAILURE);
    } else {
        return call.Finish(VN_ERR_INVALID_OBJECT);
    }
    double a = 0, b = 0, c = 0, d = 0;
    if (IUTL_RectToAPIUnits(&a, &b, &c, &d, &rect, units, 0) != 0) return call.Finish(VN_ERR_INVALID_UNITS);
    *x1 = a, *y1 = b, *x2 = c, *y2 = d;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*x1=%f, *y1=%f, *x2=%f, *y2=%f", a, b, c, d);
    return 0;
}

int32_t IMPL_ResizePage(uint32_t docwinID, double scale, double aspect, OBJ_Object** pNewPage) {
    VN_IMPL_FRAME("ResizePage", "docwinID=%ld, scale=%f, aspect=%f, pNewPage=%#lX", long(docwinID), scale, aspect,
                  Ptr(pNewPage));
    call.Check(pNewPage != nullptr, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    OBJ_Object* page = call.Need(CurrentPage(docwin), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
    if (call.Need(layer, VN_ERR_INVALID_DOCWIN) == nullptr) return call.Result();
    const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
    const int32_t xres = h ? int32_t(h->xres) : 0, yres = h ? int32_t(h->yres) : 0;
    OBJ_Object* fresh = nullptr;
    if (CSL_UtilResize(page, docwin, xres, yres, scale, aspect, nullptr, &fresh) != 0 || !fresh)
        return call.Finish(VN_ERR_INVALID_OBJECT);
    *pNewPage = fresh;
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "*pNewPage=%#lX", Ptr(fresh));
    return 0;
}

int32_t IMPL_GetPageIDs(uint32_t objectID, OBJ_Object** pList) {
    VN_IMPL_FRAME("GetPageIDs", "objectID=%ld, pList=%#lX", long(objectID), Ptr(pList));
    call.Check(pList != nullptr, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* o = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    const int32_t t = TypeOf(o);
    OBJ_Object* root = t == OBJ_TYPE_DOCWIN ? RootOf(CurrentPage(o)) : IsTreeType(t) ? RootOf(o) : nullptr;
    if (!root) return call.Finish(VN_ERR_INVALID_OBJECT);
    *pList = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_PAGE_LIST, 0, 0));
    return 0;
}
