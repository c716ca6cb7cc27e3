// The members that need no window: the tool and units in the engine's settings, unit
// conversion, the geometry, snapping, and the 3D measurement tools window.
#include <cmath>

#include "measpane_control.h"
#include "measpane_engine.h"
#include "measpane_geometry.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/impl.h"

namespace vx::measpane {

using namespace os::com;

namespace {

CFG_MeasurementWindowSettings* Tools() {
    return static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
}
CFG_InitialWindowSettings* Initial() {
    return static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}

} // namespace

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
        const int32_t tool = s && s->tool ? s->tool : kDefaultTool;
        if (value) *value = tool - kToolBase;
        return S_OK;
    });
}

HRESULT MeasWin::put_MeasurementTool(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (value < 1 || value > 8) return HRESULT(-4);
        CFG_MeasurementWindowSettings* s = Tools();
        if (!s) return HRESULT(-1);
        CFG_MeasurementWindowSettings copy = *s;
        copy.tool = value + kToolBase;
        CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &copy, 1);
        return S_OK;
    });
}

// The display units of settings category 5, the units a page without its own reads.
HRESULT MeasWin::get_MeasurementUnits(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const CFG_InitialWindowSettings* s = Initial();
        if (value) *value = s ? UnitsFromEngine(s->measurementLinearUnits, s->measurementAngularUnits) : 3;
        return S_OK;
    });
}

HRESULT MeasWin::put_MeasurementUnits(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const int32_t low = value & 0xF, high = value & ~0xF;
        if (low < 1 || low > 12 || (high != 0 && high != 16 && high != 32)) return HRESULT(-4);
        CFG_InitialWindowSettings* s = Initial();
        if (!s) return HRESULT(-1);
        CFG_InitialWindowSettings copy = *s;
        copy.measurementLinearUnits = LinearUnitToEngine(value);
        if (high == 16) copy.measurementAngularUnits = 16;
        else if (high == 32) copy.measurementAngularUnits = 17;
        if (copy.measurementLinearUnits != s->measurementLinearUnits ||
            copy.measurementAngularUnits != s->measurementAngularUnits)
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
        return S_OK;
    });
}

// The floating window is built by a later stage of this control.
HRESULT MeasWin::put_ShowMeasurementWindow(int32_t) {
    return ctl::MemberFrame([&]() -> HRESULT { return bound_ ? E_NOTIMPL : S_OK; });
}

HRESULT MeasWin::get_ShowMeasurementWindow(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (value) *value = 0; // VN_OFF: no window object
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
        if (hr == S_OK && area) *area = a;
        return hr;
    });
}

HRESULT MeasWin::GetDistance(double x1, double y1, double x2, double y2, double* result) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const double d = Distance(x1, y1, x2, y2);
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

// Snapping goes through the engine's object snap, which a later stage of this control binds.
HRESULT MeasWin::GetSnapPtX(double, double, int32_t, double*) { return E_NOTIMPL; }
HRESULT MeasWin::GetSnapPtY(double, double, int32_t, double*) { return E_NOTIMPL; }

HRESULT MeasWin::Show3DMeasurementTools(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (bound_) Engine().show3DMeasurementToolsWindow(value);
        return S_OK;
    });
}

HRESULT MeasWin::Get3DMeasurementToolsShown(int32_t* value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (value) *value = COM_Get3DMeasurementTools() ? 1 : 0;
        return S_OK;
    });
}

} // namespace vx::measpane
