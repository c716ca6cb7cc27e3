// The members that need no window: the tool and units in the engine's settings, unit
// conversion, the geometry, snapping, and the 3D measurement tools window.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "measpane_control.h"
#include "measpane_engine.h"
#include "measpane_geometry.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/edt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/viw.h"
#include "os/window.h"

namespace vx::measpane {

using namespace os::com;

namespace {

// Answers the control's window-free members from the engine's settings and the active document
// window, looked up afresh on each call. Settings are changed by copying the engine's record,
// editing the copy and storing it back. Unit values pass through a pair of translation functions,
// since the host's numbering differs from the engine's. Both snap members share one routine that
// converts to work coordinates, asks the engine, and converts back. Result pointers may be null in
// most members here, which then only do their checks.
CFG_MeasurementWindowSettings* Tools() {
    return static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
}
// May give null, so callers test it, and they edit a copy rather than the record it points to.
CFG_InitialWindowSettings* Initial() {
    return static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}

} // namespace

// Packs both units into one number: the linear unit in the low four bits, the angular one as 16 or
// 32 on top. Linear 5 with angular 17 gives 4 + 32 = 36. An unknown linear unit counts as 0.
int32_t UnitsFromEngine(int32_t linear, int32_t angular) {
    int32_t v;
    switch (linear) {
    case 0: v = 3; break;
    case 1: v = 1; break;
    case 2: v = 2; break;
    case 3: v = 5; break;
    case 4: v = 6; break;
    case 5: v = 4; break;
    case 6: v = 7; break;
    case 7: v = 8; break;
    case 8: case 9: case 10: v = linear + 1; break;
    default: v = 0; break;
    }
    if (angular == 16) v += 16;
    else if (angular == 17) v += 32;
    return v;
}

// The way back for the linear part; the mask drops the angular bits, so 36 becomes 4 and then
// engine unit 5. Value 12 shares engine unit 1 with value 1, so it reads back as 1.
int32_t LinearUnitToEngine(int32_t value) {
    switch (value & 0xF) {
    case 1: case 12: return 1;
    case 2: return 2;
    case 3: return 0;
    case 4: return 5;
    case 5: return 3;
    case 6: return 4;
    case 7: return 6;
    case 8: return 7;
    case 9: case 10: case 11: return (value & 0xF) - 1;
    default: return -1;
    }
}

HRESULT MeasWin::get_MeasurementTool(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const CFG_MeasurementWindowSettings* s = Tools();
        // A stored tool of 0, or no settings at all, counts as the default, which the host sees as
        // 1242 - 1234 = 8.
        const int32_t tool = s && s->tool ? s->tool : kDefaultTool;
        if (value) *value = tool - kToolBase;
        return S_OK;
    });
}

HRESULT MeasWin::put_MeasurementTool(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Keeps the stored command id within 1235 to 1242; tool 3, for example, is stored as 1237.
        if (value < 1 || value > 8) return HRESULT(-4);
        CFG_MeasurementWindowSettings* s = Tools();
        if (!s) return HRESULT(-1);
        CFG_MeasurementWindowSettings copy = *s;
        copy.tool = value + kToolBase;
        if (window_ && !window_->Destroyed()) window_->ChooseTool(copy.tool);
        CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &copy, 1);
        if (window_ && !window_->Destroyed()) os::window::InvalidateRect(window_->Window(), nullptr, false);
        return S_OK;
    });
}

HRESULT MeasWin::get_MeasurementUnits(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* docwin = COM_GetActiveDocwin();
        OBJ_Object* page = docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)) : nullptr;
        bool fromPage = false;
        DisplayUnits u = CurrentUnits(page, &fromPage);
        // All zeros translate to 3 in the host's numbering, so a host with no document open still
        // gets a valid unit.
        if (!fromPage) u = DisplayUnits{0, 0, 0}; // neither the page nor the document: pixel
        if (value) *value = UnitsFromEngine(u.linear, u.angular);
        return S_OK;
    });
}

HRESULT MeasWin::put_MeasurementUnits(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const int32_t low = value & 0xF, high = value & ~0xF;
        // Limiting the low part to 1 to 12 means LinearUnitToEngine cannot answer -1 further down.
        // Any high part other than 0, 16 or 32 is refused before anything is changed.
        if (low < 1 || low > 12 || (high != 0 && high != 16 && high != 32)) return HRESULT(-4);
        OBJ_Object* docwin = COM_GetActiveDocwin();
        OBJ_Object* page = docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)) : nullptr;
        // Without a page there is nothing to set, and that counts as success.
        if (!page) return S_OK;
        bool fromPage = false;
        const DisplayUnits now = CurrentUnits(page, &fromPage);
        CFG_InitialWindowSettings* s = Initial();
        // The units in force before the change are stored first, with 1 as the last argument; the
        // new ones follow at the end with 0. Keep that order, or the old units would overwrite the
        // new.
        if (fromPage && s) {
            CFG_InitialWindowSettings copy = *s;
            copy.measurementLinearUnits = now.linear;
            copy.measurementAngularUnits = now.angular;
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 1);
        }
        // A value without angular bits keeps the present angular unit: 4 sets linear 5 and leaves
        // the angle alone, while 20 sets linear 5 with angular 16.
        DisplayUnits u{1, LinearUnitToEngine(value), high == 16 ? 16 : high == 32 ? 17 : now.angular};
        // Equal units end the call early only if they were really set. Units that merely match the
        // fallback must still be written to the page.
        if (u.linear == now.linear && u.angular == now.angular && fromPage) {
            if (window_ && !window_->Destroyed()) os::window::InvalidateRect(window_->Window(), nullptr, false);
            return S_OK;
        }
        const auto* own = reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(page, DOC_PROP_UNITS));
        ISL_SetProperty(page, DOC_PROP_UNITS, VXLPARAM(&u));
        OBJ_Object* root = OBJ_GetRootTrace(page, __FILE__, __LINE__);
        const auto* docs = root ? reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(root, DOC_PROP_UNITS)) : nullptr;
        if (root && root != page && (!docs || !docs->set) && (!own || !own->set)) ISL_SetProperty(root, DOC_PROP_UNITS, VXLPARAM(&u));
        // Fetched again so that the copy starts from the settings as the earlier store left them.
        if ((s = Initial())) {
            CFG_InitialWindowSettings copy = *s;
            copy.measurementLinearUnits = u.linear;
            copy.measurementAngularUnits = u.angular;
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
        }
        if (window_ && !window_->Destroyed()) os::window::InvalidateRect(window_->Window(), nullptr, true);
        return S_OK;
    });
}

// The call that creates the window returns without looking at the value; only later calls show,
// hide or toggle it.
HRESULT MeasWin::put_ShowMeasurementWindow(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!bound_) return S_OK;
        if (!window_ || window_->Destroyed()) {
            // The member is cleared before the object is deleted, so it never points at a dead
            // window object, even if creating the next one fails.
            delete std::exchange(window_, nullptr);
            // The owner is the control's own window, else the frame window's parent.
            os::window::HWND frame = os::window::HWND(COM_GetFrameWnd());
            os::window::HWND parent = os::window::GetParent(frame);
            // A control the host never gave a window gets one, empty, beside the frame.
            if (!Control::Window() && !ownWindow_ && parent) {
                os::window::RegisterClass("VxMeasureOwner", os::window::DefWindowProc);
                // Made at most once and kept for later calls; the destructor destroys it. Its size
                // is zero, so it only serves as an owner.
                ownWindow_ = os::window::CreateWindowEx(0, "VxMeasureOwner", "", os::window::WS_CHILD, 0, 0, 0, 0,
                                                        parent, 0, 0, nullptr);
            }
            os::window::HWND owner = Control::Window() ? Control::Window() : ownWindow_ ? ownWindow_ : parent;
            window_ = MeasWnd::Create(owner);
            return S_OK;
        }
        const os::window::HWND w = window_->Window();
        const bool visible = os::window::IsWindowVisible(w);
        // 1 shows and 0 hides, whatever the present state. Any other value toggles, and only while
        // the window is enabled.
        if (value == 1) os::window::ShowWindow(w, os::window::SW_SHOW);
        else if (value == 0) os::window::ShowWindow(w, os::window::SW_HIDE);
        else if (os::window::IsWindowEnabled(w))
            os::window::ShowWindow(w, visible ? os::window::SW_HIDE : os::window::SW_SHOW);
        return S_OK;
    });
}

HRESULT MeasWin::get_ShowMeasurementWindow(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!value) return S_OK;
        if (!window_) *value = 0;
        else if (!window_->Destroyed()) *value = os::window::IsWindowVisible(window_->Window()) ? 1 : 0;
        return S_OK;
    });
}

HRESULT MeasWin::UnitConversion(int32_t inUnits, double inValue, int32_t outUnits, double* outValue) {
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(IUTL_UnitConversion(inUnits, inValue, outUnits, outValue)); });
}

HRESULT MeasWin::GetPolygonArea(Variant* coordinates, double* area) {
    return ctl::MemberFrame([&]() -> HRESULT {
        double a = 0;
        HRESULT hr = PolygonAreaOf(coordinates, &a);
        // The area is worked out in a local, so the host's variable stays as it was on a refusal
        // or on S_FALSE.
        if (hr == S_OK && area) *area = a;
        return hr;
    });
}

HRESULT MeasWin::GetDistance(double x1, double y1, double x2, double y2, double* result) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const double d = Distance(x1, y1, x2, y2);
        // Finite coordinates can still overflow: x values of 1e308 and -1e308 give an infinite
        // distance, which is refused.
        if (!std::isfinite(d)) return E_INVALIDARG;
        if (result) *result = d;
        return S_OK;
    });
}

HRESULT MeasWin::GetArcLength(double x1, double y1, double x2, double y2, double r, double* result) {
    return ctl::MemberFrame([&] { return ArcLength(x1, y1, x2, y2, r, result); });
}

HRESULT MeasWin::GetPieArea(double x1, double y1, double x2, double y2, double r, double* result) {
    return ctl::MemberFrame([&] { return PieArea(x1, y1, x2, y2, r, result); });
}

namespace {

// The snapped point in Units through the engine's object snap, in extended work coordinates
// (pixels x 4096) over the map of the page's first layer; -9 when nothing lies within the
// apertures of the measurement settings.
HRESULT SnapPoint(double x, double y, int32_t units, bool wantX, double* result) {
    OBJ_Object* docwin = COM_GetActiveDocwin();
    OBJ_Object* page = docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)) : nullptr;
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    const auto* map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    if (!map) return S_FALSE;
    const int32_t unit = LinearUnitToEngine(units);
    // Angular bits are refused here, since the translation alone would mask them off: 19 would
    // pass as 3.
    if (unit < 0 || (units & ~0xF)) return HRESULT(-30);
    auto toPixels = [&](int32_t from, double v) {
        MPL_Meas in{from, v}, out{0, 0};
        MPL_XlatMEAStoMEAS(&in, &out, map);
        return out.value;
    };
    // A point or aperture past the work coordinates' range has no snap point.
    auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0; };
    // Ten pixels become 40960. The 32-bit limit therefore allows positions up to about 524288
    // pixels either way, and the check must come before the casts below, which are undefined for
    // larger values.
    const double px = toPixels(unit, x) * 4096, py = toPixels(unit, y) * 4096;
    if (!fits(px) || !fits(py)) return E_INVALIDARG;
    const MPL_Point point{int32_t(px), int32_t(py)};
    const CFG_MeasurementWindowSettings* s = Tools();
    int32_t kinds = 0;
    if (s) {
        // The order of the words fixes their bits: endpoint is bit 0, insertion bit 5. Endpoint
        // and center together give 1 + 4 = 5.
        const int32_t words[6] = {s->snapEndpoint, s->snapMidpoint, s->snapCenter, s->snapNode, s->snapQuadrant,
                                  s->snapInsertion};
        for (int i = 0; i < 6; ++i)
            if (words[i]) kinds |= 1 << i;
    }
    // The second aperture is the first one's number taken in the second one's unit.
    const double a1 = s ? toPixels(s->xSpacing.unit, s->xSpacing.value) : 0;
    const double a2 = s ? toPixels(s->ySpacing.unit, a1) : 0;
    if (!fits(a1) || !fits(a2)) return E_INVALIDARG;
    MPL_Point snapped = point;
    EDT_FindSnapToPoint(docwin, &point, &snapped, kinds, int32_t(a1), int32_t(a2));
    // Both points are turned into display coordinates, because the apertures are in pixels. Each
    // axis is tested on its own, so the accepted area is a box and not a circle.
    MPL_Point d1{}, d2{};
    MPL_PT_XWORKtoDISP(&point, &d1, map);
    MPL_PT_XWORKtoDISP(&snapped, &d2, map);
    // Widened to 64 bits before subtracting, so that far-apart coordinates cannot overflow.
    if (std::llabs(int64_t(d1.x) - d2.x) > a1 || std::llabs(int64_t(d1.y) - d2.y) > a2) return HRESULT(-9);
    // Taken from the page's origin, as the measuring tools' positions are.
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    // Without display parameters the origin is taken as 0, 0.
    const MPL_Point origin{dsp ? dsp->more[EDT_DSP_GRID_ORIGIN_X] : 0, dsp ? dsp->more[EDT_DSP_GRID_ORIGIN_Y] : 0};
    MPL_Point o{};
    MPL_PT_PAGEtoWORK(&origin, &o, map);
    // Only the snapped point carries the factor 4096. A snapped x of 81920 is 20 pixels, and with
    // the origin at 5 the result is 15.
    const double pixels = (wantX ? snapped.x : snapped.y) / 4096.0 - (wantX ? o.x : o.y);
    // Goes back from pixels, engine unit 0, to the unit the caller gave, so input and output share
    // one unit.
    MPL_Meas in{0, pixels}, out{unit, 0};
    MPL_XlatMEAStoMEAS(&in, &out, map);
    if (!std::isfinite(out.value)) return E_INVALIDARG;
    if (result) *result = out.value;
    return S_OK;
}

} // namespace

HRESULT MeasWin::GetSnapPtX(double x, double y, int32_t units, double* result) {
    return ctl::MemberFrame([&] { return SnapPoint(x, y, units, true, result); });
}
HRESULT MeasWin::GetSnapPtY(double x, double y, int32_t units, double* result) {
    return ctl::MemberFrame([&] { return SnapPoint(x, y, units, false, result); });
}

HRESULT MeasWin::Show3DMeasurementTools(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // An unbound control skips the engine call and still answers S_OK. The engine's own answer
        // is not passed to the host.
        if (bound_) Engine().show3DMeasurementToolsWindow(value);
        return S_OK;
    });
}

HRESULT MeasWin::Get3DMeasurementToolsShown(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Asks the engine rather than remembering the last value set, and reduces the answer to 1
        // or 0. Binding is not required for this read.
        if (value) *value = COM_Get3DMeasurementTools() ? 1 : 0;
        return S_OK;
    });
}

} // namespace vx::measpane
