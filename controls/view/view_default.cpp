// The default interface's own members: the current page, the window, error texts, and the
// visible area and zoom factor as single properties.
#include "view_control.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_bmap.h"

namespace vx::view {

using namespace os::com;

namespace {
constexpr const char* kSource = "VIEWCTL";
// One above the lowest int32_t, -2147483647. A corner given with exactly this value counts as not
// given.
constexpr int32_t kUnset = int32_t(0x80000001u);
} // namespace

HRESULT ViewControl::get_ActivePageID(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The engine is tested before the pointer, so without it even a null argument gives
        // S_FALSE. That is a success code: FAILED does not catch it, and the output stays
        // unwritten.
        if (!engineReady_) return S_FALSE;
        if (!r) return E_POINTER;
        *r = int32_t(IdOf(CurrentPage(), kSource));
        return S_OK;
    });
}

HRESULT ViewControl::get_hWnd(int32_t* r) { return GetHWnd(r); }

HRESULT ViewControl::get_Enabled(VARIANT_BOOL* r) {
    if (!engineReady_) return S_FALSE;
    return GetEnabled(r);
}

HRESULT ViewControl::ErrorMessage(int16_t errorID, BSTR* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!r) return E_POINTER;
        // Only 1 is translated, to -1; other ids go through as they are, so 1 and -1 give the same
        // text.
        return ctl::EngineErrorText(errorID == 1 ? -1 : errorID, r);
    });
}

// The search text goes to the engine through a buffer of 199 characters and the terminator.
HRESULT ViewControl::FindTextMatch(BSTR text, int32_t flags, int32_t direction) {
    constexpr uint32_t kLongest = 199;
    // SysStringLen gives 0 for a null BSTR, so null takes the direct path. Text of 199 characters
    // passes as it is; of 200, the first 199 are searched for.
    const uint32_t length = SysStringLen(text);
    if (length <= kLongest) return activePage_.FindTextMatch(text, flags, direction);
    // The shortened copy is owned by this local, so it lives until the search call has returned.
    Bstr cut(std::u16string_view(text, kLongest));
    return activePage_.FindTextMatch(cut.get(), flags, direction);
}

HRESULT ViewControl::AboutBox() {
    return ctl::MemberFrame([&] {
        if (engineReady_) ctl::AboutBox();
        return S_OK;
    });
}

HRESULT ViewControl::AreaValue(int32_t pageID, int index, int32_t* r) {
    if (!r) return E_POINTER;
    // Zeroed because the value is stored whatever the call returns: after a failure the caller
    // gets 0 together with the failure code.
    int32_t v[5] = {};
    const HRESULT hr = scale_.GetVisiblePageArea(pageID, &v[0], &v[1], &v[2], &v[3], &v[4]);
    *r = v[index];
    return hr;
}

HRESULT ViewControl::put_VisiblePageAreaCoordType(int32_t pageID, int32_t value) {
    int32_t units = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const HRESULT hr = scale_.GetVisiblePageArea(pageID, &units, &x1, &y1, &x2, &y2);
    // Anything but S_OK stops here, S_FALSE included: the corners may then still be the zeros from
    // above and must not be set as an area.
    if (hr != S_OK) return hr;
    return scale_.SetVisiblePageArea(pageID, value, x1, y1, x2, y2);
}

// Corners given one by one: the area is set when the fourth arrives, in the unit type the
// view reports, and the corners are forgotten. An index other than 0 to 3 stores nothing.
HRESULT ViewControl::PendingVisibleArea(int32_t pageID, int32_t value, int16_t index) {
    if (!engineReady_) return S_OK;
    if (index >= 0 && index < 4) pendingArea_[index] = value;
    // One unset slot is enough to wait. With X1 10, X2 200, Y1 20 and Y2 300 the slots are 10,
    // 200, 20, 300, and the area is set as 10, 20, 200, 300 on the page named in the completing
    // call.
    for (int32_t v : pendingArea_)
        if (v == kUnset) return S_OK;
    int32_t units = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    scale_.GetVisiblePageArea(pageID, &units, &x1, &y1, &x2, &y2);
    // Copied and cleared before the area is set, so the next round starts empty even if that call
    // fails or leads back here.
    const int32_t a[4] = {pendingArea_[0], pendingArea_[1], pendingArea_[2], pendingArea_[3]};
    for (int32_t& v : pendingArea_) v = kUnset;
    scale_.SetVisiblePageArea(pageID, units, a[0], a[2], a[1], a[3]);
    return S_OK;
}

HRESULT ViewControl::SetEnabledState(VARIANT_BOOL enabled) {
    if (!engineReady_) return S_OK;
    return SetEnabled(enabled);
}

HRESULT ViewControl::get_Color(int32_t layerID, int32_t* r) {
    // The part's result is dropped, so a failure shows as success to the caller.
    layers_.get_Color(layerID, r);
    return S_OK;
}

HRESULT ViewControl::Extent(int32_t id, int32_t units, int corner, double* r) {
    if (!r) return E_POINTER;
    // The zeros stand in for values the part does not write, as its result is not passed on.
    double v[4] = {};
    misc_.GetObjectExtents(id, units, &v[0], &v[1], &v[2], &v[3]);
    *r = v[corner];
    return S_OK;
}

HRESULT ViewControl::ConvertMousePoint(int32_t x, int32_t y, int32_t units, bool vertical, double* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!r) return E_POINTER;
        const bool proportional = units == 0;
        // For units 0 the point is first measured in unit type 5, the number also given to the
        // visible area query below: the subtraction there needs both in one unit.
        const int32_t unit = ctl::UnitTypeToEngine(proportional ? 5 : units);
        double px = 0, py = 0;
        COM_GetCursorCoord(reinterpret_cast<const COM_GUI*>(docwin_ ? ISL_GetProperty(docwin_, ISL_WINPROP_GUI) : 0), x, y, &px, &py);
        MPL_Meas in{1, vertical ? py : px}, out{unit, 0};
        MPL_XlatMEAStoMEAS(&in, &out, nullptr);
        double value = out.value;
        if (proportional) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            IMPL_GetVisibleObjectMER(&x1, &y1, &x2, &y2, DocwinId(), 0, 5);
            const double low = vertical ? y1 : x1, high = vertical ? y2 : x2;
            // The position as a share of the visible range, in 100000ths: from 2 to 10, a value of
            // 4 gives 2 * 100000 / 8 = 25000. A point outside falls below 0 or above 100000, and
            // an empty range gives 0 instead of a division by zero.
            value = high != low ? (value - low) * 100000.0 / (high - low) : 0;
        }
        *r = value;
        return S_OK;
    });
}

HRESULT ViewControl::get_PictureDisp(IDispatch** r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!r) return E_POINTER;
        *r = nullptr;
        if (!engineReady_) return S_OK;
        // The window's own bitmap and palette, borrowed: the window keeps drawing into them.
        uint32_t bitmap = 0, palette = 0;
        DisplayBitmap(&bitmap, &palette);
        return os::activex::CreatePicture(bitmap, palette, false, IID_IPictureDisp, reinterpret_cast<void**>(r));
    });
}

HRESULT ViewControl::get_Picture(IUnknown** r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!r) return E_POINTER;
        *r = nullptr;
        if (!engineReady_) return S_OK;
        uint32_t bitmap = 0, palette = 0;
        DisplayBitmap(&bitmap, &palette);
        // Only the palette is kept. The window's own bitmap must not go into the picture below,
        // which owns its bitmap and would delete it.
        bitmap = 0;
        if (OBJ_Object* page = CurrentPage()) {
            if (SEL_BMAP* thumb = ISL_GetPageThumbnail(docwin_, page, 300, 300, 2)) {
                bitmap = uint32_t(SEL_BMAPtoWIN(0, thumb));
                // The engine's thumbnail is no longer needed once the Windows bitmap has been made
                // from it, and is freed here.
                SEL_BMAP_Free(thumb);
            }
        }
        const HRESULT hr = os::activex::CreatePicture(bitmap, palette, true, IID_IPicture, reinterpret_cast<void**>(r));
        // On success the picture owns the bitmap, so it is deleted here only on failure. The
        // caller gets S_OK either way and has to test the pointer.
        if (FAILED(hr) && bitmap) os::gdi::DeleteObject(bitmap);
        return S_OK;
    });
}

HRESULT ViewControl::get_ZoomFactorScale(int32_t pageID, double* r) {
    if (!r) return E_POINTER;
    int32_t x = 0, y = 0;
    // The part returns scale and point together; the point goes into locals and is dropped.
    scale_.GetZoomFactor(pageID, r, &x, &y);
    return S_OK;
}
HRESULT ViewControl::get_ZoomFactorX(int32_t pageID, int32_t* r) {
    if (!r) return E_POINTER;
    double s = 0;
    int32_t y = 0;
    scale_.GetZoomFactor(pageID, &s, r, &y);
    return S_OK;
}
HRESULT ViewControl::get_ZoomFactorY(int32_t pageID, int32_t* r) {
    if (!r) return E_POINTER;
    double s = 0;
    int32_t x = 0;
    scale_.GetZoomFactor(pageID, &s, &x, r);
    return S_OK;
}

HRESULT ViewControl::ZoomPut(int32_t pageID, const double* scale, const int32_t* x, const int32_t* y) {
    double s = 0;
    int32_t cx = 0, cy = 0;
    scale_.GetZoomFactor(pageID, &s, &cx, &cy);
    // With a factor of 2 at 100, 300, putting X to 500 sends 2, 500, 300. Unlike in the getters,
    // the part's result is returned.
    return scale_.SetZoomFactor(pageID, 9, scale ? *scale : s, x ? *x : cx, y ? *y : cy);
}
HRESULT ViewControl::put_ZoomFactorScale(int32_t pageID, double value) { return ZoomPut(pageID, &value, nullptr, nullptr); }
HRESULT ViewControl::put_ZoomFactorX(int32_t pageID, int32_t value) { return ZoomPut(pageID, nullptr, &value, nullptr); }
HRESULT ViewControl::put_ZoomFactorY(int32_t pageID, int32_t value) { return ZoomPut(pageID, nullptr, nullptr, &value); }

} // namespace vx::view
