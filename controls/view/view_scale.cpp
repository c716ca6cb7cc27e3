// Zooming, scrolling and turning the shown page.
#include "view_control.h"
#include "view_engine.h"
#include "vx/csu.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sel_os.h"

namespace vx::view {

using namespace os::com;

namespace {

constexpr const char* kViewScaleSource = "scale";
// The first two are values of put_Rotation's angle that ask for a shape, not a turn. They are
// replaced by the third before the engine is called.
constexpr int32_t kLandscape = 7, kPortrait = 8, kQuarterClockwise = 4;

} // namespace

#define VIEW_ENGINE_TEST                                                                          \
    if (!owner_->EngineReady()) return S_FALSE

HRESULT ScalePart::ActivateZoomTool() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_ViewZoom(owner_->Docwin(), owner_->CurrentPage()));
    });
}

HRESULT ScalePart::GetVisiblePageArea(int32_t pageID, int32_t* coordType, int32_t* x1, int32_t* y1, int32_t* x2,
                                      int32_t* y2) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!coordType || !x1 || !y1 || !x2 || !y2) return E_POINTER;
        // The engine fills a 16-bit value, so it cannot write through the caller's 32-bit pointer.
        // The local is widened and stored even when the call fails, and then reads 0 unless the
        // engine changed it.
        int16_t units = 0;
        const int32_t r = IMPL_GetVisiblePageArea(owner_->DocwinId(), uint32_t(pageID), &units, x1, y1, x2, y2);
        *coordType = units;
        return ctl::MapEngineResult(r);
    });
}

HRESULT ScalePart::SetVisiblePageArea(int32_t pageID, int32_t coordType, int32_t x1, int32_t y1, int32_t x2,
                                      int32_t y2) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapEngineResult(
            IMPL_SetViewWindow(owner_->DocwinId(), uint32_t(pageID), coordType, x1, y1, x2, y2));
    });
}

HRESULT ScalePart::GetZoomFactor(int32_t pageID, double* pScale, int32_t* pX, int32_t* pY) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!pScale || !pX || !pY) return E_POINTER;
        return ctl::MapEngineResult(IMPL_GetZoomFactor(owner_->DocwinId(), uint32_t(pageID), pScale, pX, pY));
    });
}

HRESULT ScalePart::SetZoomFactor(int32_t pageID, int32_t zoomType, double scale, int32_t x, int32_t y) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // Only types 9 and 10 use scale, x and y. For the other types the three are ignored and
        // the type alone is sent.
        if (zoomType == 9 || zoomType == 10)
            return ctl::MapEngineResult(
                IMPL_SetZoomFactor(owner_->DocwinId(), uint32_t(pageID), zoomType, scale, x, y));
        return ctl::MapEngineResult(IMPL_SetZoom(owner_->DocwinId(), uint32_t(pageID), zoomType));
    });
}

HRESULT ScalePart::get_Rotation(int32_t docObjectID, int32_t* angle) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!angle) return E_POINTER;
        OBJ_Object* object = ViewControl::ObjectOf(docObjectID, kViewScaleSource);
        if (!object) object = owner_->CurrentPage();
        // Counts of four turns or more (or below zero) are reduced first, so 5 reads as 1.
        const int32_t q = ((int32_t(ISL_GetViewProperty(owner_->Docwin(), object, DOC_VIEW_ROTATION)) % 4) + 4) % 4;
        // The view counts its turns in the opposite direction to the value returned. A count of 1
        // gives (4 - 1) * 90 = 270 and so 3, a count of 3 gives 90 and so 1; 0 and 2 stay as they
        // are.
        const int16_t a = int16_t(((4 - q) * 90) % 360);
        *angle = a == 90 ? 1 : a == 180 ? 2 : a == 270 ? 3 : 0;
        return S_OK;
    });
}

HRESULT ScalePart::put_Rotation(int32_t docObjectID, int32_t angle) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        // Landscape and portrait are settled by looking at the current page, whichever object
        // docObjectID names. The turn that may follow goes to docObjectID.
        if (angle == kLandscape || angle == kPortrait) {
            OBJ_Object* page = owner_->CurrentPage();
            const auto* d = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(owner_->Docwin(), page, DOC_VIEW_DISPLAY_PARAMS));
            // Without display parameters the shape cannot be told, so nothing is turned and the
            // call still succeeds.
            if (!d) return S_OK;
            // Compares the page's extent before turning. A square page counts as portrait, because
            // the test is strictly greater.
            const bool landscape = d->pageRect[1] - d->pageRect[0] > d->pageRect[3] - d->pageRect[2];
            // Only odd or even matters: an odd number of quarter turns swaps width and height.
            // Adding 4 keeps a negative count right: -1 becomes 3, and so 1.
            const int32_t r = ((d->rotation % 4) + 4) % 2;
            // A page 11 wide and 8 high with one quarter turn is shown upright. Asking for
            // landscape then needs a turn; asking for portrait does not, and the method returns
            // without calling the engine.
            const bool turn = angle == kLandscape ? (landscape ? r == 1 : r == 0) : (landscape ? r == 0 : r == 1);
            if (!turn) return S_OK;
            angle = kQuarterClockwise;
        }
        // Layers have their own engine call. Anything else, an id that names no object included,
        // goes to setViewRotate with the id as given, without the fallback to the current page
        // that get_Rotation has.
        OBJ_Object* object = ViewControl::ObjectOf(docObjectID, kViewScaleSource);
        if (object && OBJ_GetTypeTrace(object, kViewScaleSource, __LINE__) == OBJ_TYPE_LAYER)
            return ctl::MapEngineResult(Engine().rotateLayer(owner_->DocwinId(), uint32_t(docObjectID), angle));
        return ctl::MapEngineResult(Engine().setViewRotate(owner_->DocwinId(), uint32_t(docObjectID), angle));
    });
}

HRESULT ScalePart::put_ScrollStepSize(int32_t docObjectID, float step) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        OBJ_Object* object = ViewControl::ObjectOf(docObjectID, kViewScaleSource);
        if (!object) object = owner_->CurrentPage();
        // The property takes the address of the step, not its value. It points at this call's
        // parameter, which is gone after the return, so the float has to be read during the call.
        // S_OK is returned whatever the property call reports.
        ISL_SetViewProperty(owner_->Docwin(), object, DOC_VIEW_SCROLL_STEP, VXLPARAM(&step));
        return S_OK;
    });
}

HRESULT ScalePart::put_ScrollView(int32_t docObjectID, int32_t mode) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // Goes through the engine's id-based call, so docObjectID is sent as given and is not
        // replaced by the current page. put_ZoomLevel does the same.
        return ctl::MapEngineResult(IMPL_SetProperty(owner_->DocwinId(), 4107, uint32_t(docObjectID), mode));
    });
}

HRESULT ScalePart::put_ZoomLevel(int32_t docObjectID, int32_t level) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapEngineResult(IMPL_SetProperty(owner_->DocwinId(), 4113, uint32_t(docObjectID), level));
    });
}

HRESULT ScalePart::put_ZoomStepSize(int32_t pageID, float step) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        OBJ_Object* object = ViewControl::ObjectOf(pageID, kViewScaleSource);
        if (!object) object = owner_->CurrentPage();
        // Passes the step by address, with the same limit on its lifetime as in
        // put_ScrollStepSize.
        ISL_SetViewProperty(owner_->Docwin(), object, DOC_VIEW_ZOOM_STEP, VXLPARAM(&step));
        return S_OK;
    });
}

HRESULT ScalePart::get_ActivateZoomToolAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1159, r);
    });
}

} // namespace vx::view
