// IRasterBatch: operations with explicit parameters on a layer or page of the bound document
// control's document, in that document's first window; every result through
// SetEngineErrorInfo.
#include "edit_control.h"
#include "edit_engine.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

namespace vx::edit {

using namespace os::com;

namespace {

// Runs raster operations on a layer or page named by its engine id and turns the engine's results
// into COM error information. The plain layer members go through OnLayer, which checks the id
// against the bound document, makes the layer the active one of its window, calls the engine and
// hands a new page to the control's Report. ChangeRaster, CropToSize and RasterizeBatch take
// similar steps themselves, as they need other checks, conversions or a restore. Many engine calls
// receive only a window, so its current page and active layer carry the target and must be set
// before the call.
constexpr const char* kSource = "RASTBTCH";
constexpr int32_t kInvalidPage = -44, kInvalidLayer = -45, kFailure = 1;
constexpr int32_t kCurrentPage = 107, kActiveRaster = 19, kLayerMap = 24, kDisplayRecord = 35;
constexpr double kPageUnitsPerInch = 1200.0;

// The null rules here fit together: no object gives id 0, id 0 gives no object, and Type answers
// -1 for no object, so a failed lookup can be compared with a type without a null test of its own.
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, kSource, __LINE__) : 0; }
OBJ_Object* ObjectAt(int32_t id) { return id ? OBJ_GetObjectFromIDTrace(uint32_t(id), kSource, __LINE__) : nullptr; }
int32_t Type(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, kSource, __LINE__) : -1; }
OBJ_Object* Parent(OBJ_Object* o) { return o ? OBJ_GetParentTrace(o, kSource, __LINE__) : nullptr; }
OBJ_Object* Current(OBJ_Object* window) {
    return window ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, kCurrentPage)) : nullptr;
}
bool IsRasterLayer(OBJ_Object* o) {
    // The type test comes first so that the layer kind is read from layers only.
    return Type(o) == OBJ_TYPE_LAYER && ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER;
}
// Normalizes any nonzero value to -1, the COM form of true: an incoming 1 becomes -1. ChangeRaster
// does not use this, since its flags go to the engine as 1 and 0.
int16_t Bool(VARIANT_BOOL b) { return b ? -1 : 0; }

// The layer's page made the window's current page and the layer its active raster layer.
void Prepare(OBJ_Object* window, OBJ_Object* layer) {
    if (!window || !layer) return;
    OBJ_Object* page = Parent(layer);
    // The active raster layer is stored per window and page, so the layer's own page is the key of
    // the second call as well as the value of the first. Neither setting is put back here; a
    // caller that wants the old page must save it first.
    ISL_SetProperty(window, kCurrentPage, VXLPARAM(page));
    ISL_SetViewProperty(window, page, kActiveRaster, VXLPARAM(layer));
}

HRESULT Result(int32_t engine) { return ctl::SetEngineErrorInfo(ctl::MapEngineResult(engine)); }

// The first document window among the views of a page.
OBJ_Object* FirstDocwinOf(OBJ_Object* page) {
    // The list is made for this call and must be destroyed here, while the window found in it
    // belongs to the document and outlives the list. The loop therefore ends through its condition
    // and not by a return, which would skip the destroy.
    auto* views = page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
    if (!views) return nullptr;
    OBJ_Object* found = nullptr;
    const int32_t n = OBJ_ListGetCountTrace(views, kSource, __LINE__);
    for (int32_t i = 0; i < n && !found; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, kSource, __LINE__);
        if (Type(v) == OBJ_TYPE_DOCWIN) found = v;
    }
    OBJ_DestroyObjectTrace(views, kSource, __LINE__);
    return found;
}

} // namespace

// Frame shared by the members that need no conversion of their arguments. The callable gets the
// window's id and the address of a null page pointer; what it leaves there is reported after the
// call, and its return value is mapped last. Without a document window, Prepare does nothing and
// the callable receives id 0.
template <class F>
HRESULT BatchPart::OnLayer(int32_t layerID, F&& call) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* root = owner_->DocumentRoot();
        OBJ_Object* layer = ObjectAt(layerID);
        // ObjectAt finds an object by id alone, whatever document it is in, so the descendant test
        // is what confines these members to the bound document. The null tests stand before it
        // because it takes both objects.
        if (layerID == 0 || !root || !layer || !OBJ_IsDescendantTrace(root, layer, kSource, __LINE__) ||
            Type(layer) != OBJ_TYPE_LAYER)
            return ctl::SetEngineErrorInfo(kInvalidLayer);
        OBJ_Object* window = owner_->DocumentWindow();
        Prepare(window, layer);
        OBJ_Object* made = nullptr;
        const int32_t r = call(IdOf(window), &made);
        // Reported whatever the result was: a null page makes Report return at once. The false
        // leaves the page in the workspace list, so the control does not hold it.
        owner_->Report(made, false);
        return Result(r);
    });
}

HRESULT BatchPart::BindToDocumentControl(IDispatch* docDispatch) {
    // The binding is kept in the control and not in this part, so binding here or through the
    // default interface sets the same document.
    return ctl::SetEngineErrorInfo(owner_->BindToDocumentControl(docDispatch));
}

HRESULT BatchPart::CropToDefinedSize(int32_t layerID, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object** made) {
        // The fourth argument picks the kind of crop: 0 uses the rectangle that follows, while the
        // two members below pass 1 for the minimal size and 2 for a standard size, with a
        // rectangle of zeros.
        return Engine().cropLayer(w, 0, 0, 0, x1, y1, x2, y2, made);
    });
}
HRESULT BatchPart::CropToMinimalSize(int32_t layerID) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object** made) { return Engine().cropLayer(w, 0, 0, 1, 0, 0, 0, 0, made); });
}
HRESULT BatchPart::CropToSmallestStandardSize(int32_t layerID) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object** made) { return Engine().cropLayer(w, 0, 0, 2, 0, 0, 0, 0, made); });
}
HRESULT BatchPart::Deskew(int32_t layerID, double angle) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object** made) { return Engine().deskew(w, angle, made); });
}
HRESULT BatchPart::get_DeskewLimits(int32_t layerID, double* pMaxAngle) {
    // The page pointer is not handed to the engine, so it stays null and nothing is reported; the
    // answer goes straight to the caller's pointer. The layer still becomes the active one, as in
    // any OnLayer member.
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object**) { return Engine().deskewLimits(w, pMaxAngle); });
}
HRESULT BatchPart::get_SuggestedDeskewAngle(int32_t layerID, double* pSkewAngle) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object**) { return Engine().guessDeskewAngle(w, pSkewAngle); });
}
HRESULT BatchPart::Despeckle(int32_t layerID, int16_t blkSpeckleSize, int16_t blkBoundBox, int16_t whtSpeckleSize,
                             int16_t whtBoundBox, int32_t mode) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object** made) {
        return Engine().despeckleEx(w, blkSpeckleSize, blkBoundBox, whtSpeckleSize, whtBoundBox, int16_t(mode), made);
    });
}
HRESULT BatchPart::Resize(int32_t layerID, double scale, double aspect) {
    return OnLayer(layerID, [&](uint32_t w, OBJ_Object** made) { return Engine().resizePage(w, scale, aspect, made); });
}

HRESULT BatchPart::ChangeRaster(int32_t layerID, int16_t xResolution, int16_t yResolution, int32_t rotation,
                                VARIANT_BOOL mirror, VARIANT_BOOL negative) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Id 0 is told apart from other bad ids: it gives the invalid layer code, while a layer
        // that is not raster or not in the bound document gives the general failure.
        if (layerID == 0) return ctl::SetEngineErrorInfo(kInvalidLayer);
        OBJ_Object* root = owner_->DocumentRoot();
        OBJ_Object* layer = ObjectAt(layerID);
        if (!IsRasterLayer(layer) || !root || !OBJ_IsDescendantTrace(root, layer, kSource, __LINE__))
            return ctl::SetEngineErrorInfo(kFailure);
        OBJ_Object* window = owner_->DocumentWindow();
        // Read before Prepare, which changes the window's current page; the display record below
        // is looked up with this earlier page.
        OBJ_Object* before = Current(window);
        Prepare(window, layer);
        // Landscape and portrait name a wanted result, not a turn, so they are first resolved to
        // no turn or a clockwise quarter turn from the way the page is displayed now.
        if (rotation == VN_ROTATION_LANDSCAPE || rotation == VN_ROTATION_PORTRAIT) {
            const auto* d = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(owner_->Docwin(), before, kDisplayRecord));
            bool landscape = false;
            if (d) {
                // The rectangle is stored as left, right, top, bottom. The subtraction is done in
                // 64 bits so that extreme coordinates cannot overflow.
                const int64_t w = int64_t(d->workRect[1]) - d->workRect[0], h = int64_t(d->workRect[3]) - d->workRect[2];
                const bool odd = (d->rotation & 1) != 0;
                // An odd number of quarter turns swaps the sides. A work rectangle 1700 wide and
                // 2200 high with rotation 1 is thus shown as landscape: asking for landscape gives
                // 0, asking for portrait gives a clockwise turn, which becomes 3 below. Without a
                // record the page counts as portrait.
                landscape = (w > h && !odd) || (w <= h && odd);
            }
            rotation = (rotation == VN_ROTATION_LANDSCAPE) == landscape ? 0 : VN_ROTATION_90_CW;
        }
        // Relative turns as the engine's quarter turns (counter-clockwise).
        if (rotation == VN_ROTATION_90_CW) rotation = 3;
        else if (rotation == VN_ROTATION_90_CCW) rotation = 1;
        else if (rotation == VN_ROTATION_180_REL) rotation = 2;
        OBJ_Object* made = nullptr;
        const int32_t r = Engine().changeRaster(IdOf(window), IdOf(Parent(layer)), xResolution, yResolution,
                                                int16_t(rotation), mirror ? 1 : 0, negative ? 1 : 0, &made);
        owner_->Report(made, false);
        return Result(r);
    });
}

HRESULT BatchPart::CropToSize(int32_t layerID, double x1, double y1, double x2, double y2, int32_t units) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The page and window come from the layer itself, not from the bound document control, so
        // this member does not use OnLayer.
        OBJ_Object* layer = ObjectAt(layerID);
        if (Type(layer) != OBJ_TYPE_LAYER) return ctl::SetEngineErrorInfo(kInvalidLayer);
        OBJ_Object* page = Parent(layer);
        OBJ_Object* window = FirstDocwinOf(page);
        if (!window) return ctl::SetEngineErrorInfo(kInvalidLayer);
        Prepare(window, layer);
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, layer, kLayerMap));
        // Units outside the range end with S_FALSE, without a crop and without error information.
        if (units > VN_UNITS_DEFAULT || units < 0) return S_FALSE;
        // Horizontal values sit at 0 and 1, vertical ones at 2 and 3, so corner c is the pair
        // v[c], v[2 + c]. The corners (10, 20) and (30, 40) are held as 10, 30, 20, 40.
        double v[4] = {x1, x2, y1, y2}; // in the rectangle's order
        if (units == VN_UNITS_PROPORTIONAL) {
            double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
            Engine().visibleObjectMER(&X1, &Y1, &X2, &Y2, IdOf(owner_->Docwin()), 0, 1);
            // The values are parts of 100000 of the extent along their axis. With a width of 8.5,
            // an x of 50000 becomes 50000 * 8.5 * 0.00001 = 4.25, and then 4.25 * 1200 = 5100 page
            // units.
            for (int i = 0; i < 4; ++i) v[i] *= (i < 2 ? X2 - X1 : Y2 - Y1) * 0.00001 * kPageUnitsPerInch;
        } else if (units == VN_UNITS_INCH) {
            for (double& d : v) d *= kPageUnitsPerInch;
        } else if (units <= VN_UNITS_TWIPS) {
            for (double& d : v) {
                // These units are converted to inches first and then scaled like the branch above,
                // so 1.5 inches ends as 1800 page units.
                MPL_Meas from{ctl::UnitTypeToEngine(units), d}, inches{1, 0};
                MPL_XlatMEAStoMEAS(&from, &inches, nullptr);
                d = inches.value * kPageUnitsPerInch;
            }
        } else {
            // Display coordinates of the window, through the layer's map to the page.
            if (!map) return ctl::SetEngineErrorInfo(kFailure);
            for (int corner = 0; corner < 2; ++corner) {
                MPL_Point disp{int32_t(v[corner]), int32_t(v[2 + corner])}, work{}, onPage{};
                MPL_PT_DISPtoWORK(&disp, &work, map);
                MPL_PT_WORKtoPAGE(&work, &onPage, map);
                v[corner] = onPage.x;
                v[2 + corner] = onPage.y;
            }
        }
        int32_t rect[4];
        // Drops the fraction toward zero. The order left, right, top, bottom is kept for the
        // engine.
        for (int i = 0; i < 4; ++i) rect[i] = int32_t(v[i]);
        OBJ_Object* made = nullptr;
        const int32_t r = Engine().crop(page, window, rect, &made);
        owner_->Report(made, false);
        return Result(r);
    });
}

HRESULT BatchPart::RasterizeBatch(int32_t pageID, VARIANT_BOOL allPages, int16_t xResolution, int16_t yResolution,
                                  VARIANT_BOOL bColor, VARIANT_BOOL bDither, int16_t lighten) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* window = owner_->DocumentWindow();
        if (pageID == 0 && !allPages) return ctl::SetEngineErrorInfo(kInvalidPage);
        OBJ_Object* before = Current(window);
        // The merge call takes no page id, so a single page is chosen by making it current. The
        // previous page is put back after the call, which keeps the user's place in the window.
        if (pageID && window) ISL_SetProperty(window, kCurrentPage, VXLPARAM(ObjectAt(pageID)));
        OBJ_Object* made = nullptr;
        const int32_t r = Engine().merge(IdOf(window), allPages ? 8 : 1, xResolution, yResolution, Bool(bColor),
                                         Bool(bDither), lighten, &made);
        owner_->Report(made, false);
        // Runs after Report, so a host handling the new page event still finds the window on the
        // page that was processed.
        if (window) ISL_SetProperty(window, kCurrentPage, VXLPARAM(before));
        return Result(r);
    });
}

HRESULT BatchPart::RasterizeBatchEx(int32_t ObjectID, int16_t xResolution, int16_t yResolution, int32_t MergeColor,
                                    int16_t brightness, int16_t threshold, int32_t orientation, int32_t xSize,
                                    int32_t ySize, int32_t units) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* object = ObjectAt(ObjectID);
        if (!object) return S_FALSE;
        int32_t merge = 1;
        // A document id means all its pages: merge type 8 replaces 1, and the first page stands
        // for the document in the call. If the first child is not a page, the document's own id is
        // passed on.
        if (Type(object) == OBJ_TYPE_DOCUMENT) {
            merge = 8;
            OBJ_Object* first = OBJ_GetFirstChildTrace(object, kSource, __LINE__);
            if (Type(first) == OBJ_TYPE_PAGE) ObjectID = int32_t(IdOf(first));
        }
        IRasterTools* tools = nullptr;
        // The control's tools member is private, so the interface is asked for like any client
        // would; the reference gained must be released after the call.
        owner_->QueryInterface(IID_IRasterTools, reinterpret_cast<void**>(&tools));
        if (!tools) return E_NOINTERFACE;
        const HRESULT hr = tools->RasterizeObject(ObjectID, merge, xResolution, yResolution, MergeColor, brightness,
                                                  threshold, orientation, xSize, ySize, units);
        tools->Release();
        return ctl::SetEngineErrorInfo(ctl::MapEngineResult(hr));
    });
}

HRESULT BatchPart::put_ActiveLayer(int32_t layerID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* window = owner_->Docwin();
        OBJ_Object* page = owner_->CurrentPage();
        OBJ_Object* layer = ObjectAt(layerID);
        // Works on the bound view's window and current page, not on the bound document control. Id
        // 0 is allowed and clears the active layer; any other id must name a raster layer.
        if (!window || !page || (layerID != 0 && !IsRasterLayer(layer))) return ctl::SetEngineErrorInfo(kFailure);
        ISL_SetViewProperty(window, page, kActiveRaster, VXLPARAM(layerID ? layer : nullptr));
        return S_OK;
    });
}

HRESULT BatchPart::get_ActiveLayer(int32_t* layerID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!layerID) return E_POINTER;
        *layerID = 0;
        OBJ_Object* window = owner_->Docwin();
        OBJ_Object* page = owner_->CurrentPage();
        // The page must have a descriptor for this window before its view property is read. The
        // output is already 0 by then, so a failure leaves 0, as does a page without an active
        // layer.
        if (!window || !page || !DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0))
            return ctl::SetEngineErrorInfo(kFailure);
        *layerID = int32_t(IdOf(reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, kActiveRaster))));
        return S_OK;
    });
}

} // namespace vx::edit
