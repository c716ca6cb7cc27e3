// The input scale of vector formats, snapping to objects and the highlighting of CAD entities.
#include <cmath>

#include "cfgpane_control.h"
#include "cfgpane_engine.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"
#include "vx/mpl.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

constexpr int32_t kInch = 1, kCm = 2, kFt = 4, kMm = 5; // UNIT_TYPE values

bool InchOrCm(int32_t unit) { return unit == kInch || unit == kCm; }
bool FitUnit(int32_t unit) { return unit == kInch || unit == kCm || unit == kFt || unit == kMm; }

int FitIndex(int32_t unit) {
    switch (unit) {
    case kInch: return 0;
    case kCm: return 1;
    case kFt: return 2;
    case kMm: return 3;
    default: return -1;
    }
}

// Rows: the unit asked; columns: the unit the engine holds the size in.
constexpr double kFitFactors[4][4] = {
    {1, 0.3937, 12, 0.03937},
    {2.54, 1, 30.48, 0.1},
    {0.08333333333333333, 0.03280833333333333, 1, 0.0032808333333333335},
    {25.4, 10, 304.8, 1},
};

double ConvertFit(double value, int32_t held, int32_t asked) {
    int from = FitIndex(held), to = FitIndex(asked);
    if (from < 0 || to < 0 || from == to) return value;
    return value * kFitFactors[to][from];
}

HRESULT FitSize(int16_t format, int32_t unit, double* out, bool width) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        if (!FitUnit(unit)) return ctl::MapEngineResult(-4);
        double factor = 0, w = 0, h = 0;
        int32_t scaleUnit = 0, fitUnit = 0, active = 0;
        int32_t r = IMPL_GetFormatInputScale(format, &factor, &scaleUnit, 1, &w, &h, &fitUnit, &active);
        if (r == 0) *out = ConvertFit(width ? w : h, fitUnit, unit);
        return ctl::MapEngineResult(r);
    });
}

// A MEASUREMENT_UNITS value as an engine measure unit by its low four bits; -1 when refused.
int32_t MeasurementUnitToEngine(int32_t unit) {
    static constexpr int32_t kUnits[13] = {-1, 1, 2, 0, 5, 3, 4, 6, 7, 8, 9, 10, 1};
    int32_t low = unit & 0x0F;
    if (low == 0 || low > 12) return -1;
    return kUnits[low];
}

} // namespace

HRESULT Configuration::get_FormatInputScaleFactor(int16_t format, int32_t unit, double* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        if (!InchOrCm(unit)) return ctl::MapEngineResult(-4);
        double factor = 0, w = 0, h = 0;
        int32_t held = 0, fitUnit = 0, active = 0;
        int32_t r = IMPL_GetFormatInputScale(format, &factor, &held, 0, &w, &h, &fitUnit, &active);
        if (r == 0 && held != unit && InchOrCm(held)) factor *= unit == kInch ? 0.3937 : 2.54;
        *out = factor;
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::put_FormatInputScaleFactor(int16_t format, int32_t unit, double value) {
    return ctl::MemberFrame([&] {
        if (!InchOrCm(unit)) return ctl::MapEngineResult(-4);
        return ctl::MapEngineResult(IMPL_SetFormatInputScale(format, value, unit, 0, 0.0, 0.0, 0));
    });
}

HRESULT Configuration::SetFormatInputScaleToFit(int16_t format, int32_t unit, double width, double height) {
    return ctl::MemberFrame(
        [&] { return ctl::MapEngineResult(IMPL_SetFormatInputScale(format, 0.0, 0, 1, width, height, unit)); });
}

HRESULT Configuration::GetFormatScaleToFitWidth(int16_t format, int32_t unit, double* out) {
    return FitSize(format, unit, out, true);
}

HRESULT Configuration::GetFormatScaleToFitHeight(int16_t format, int32_t unit, double* out) {
    return FitSize(format, unit, out, false);
}

HRESULT Configuration::SetSnapToObject(int32_t newValue, int32_t xrange, int32_t yrange, int32_t rangeUnit,
                                       int32_t mode, int32_t markUnit, int32_t marksize, int32_t markColor,
                                       VARIANT_BOOL toSave) {
    return ctl::MemberFrame([&] {
        auto* m = static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
        if (!m) return S_FALSE;
        int32_t range = MeasurementUnitToEngine(rangeUnit), mark = MeasurementUnitToEngine(markUnit);
        if (xrange < 0 || yrange < 0 || range < 0 || mark < 0) return S_FALSE;
        MPL_Meas size{mark, double(marksize)}, pixels{0, 0};
        MPL_XlatMEAStoMEAS(&size, &pixels, nullptr);
        if (newValue != 0) {
            double px = std::trunc(pixels.value);
            m->markerSize = std::isfinite(px) && std::fabs(px) < 2147483647.0 ? int32_t(px) : 0;
            m->markerColor = uint32_t(markColor);
            m->xSpacing = {range, double(xrange)};
            m->ySpacing = {range, double(yrange)};
            m->snapEndpoint = mode & 1;
            m->snapMidpoint = mode & 2;
            m->snapCenter = mode & 4;
            m->snapNode = mode & 8;
            m->snapQuadrant = mode & 16;
            m->snapInsertion = mode & 128;
        }
        m->snapOn = newValue;
        if (int16_t(toSave) != 0) CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, m, 1);
        return S_OK;
    });
}

HRESULT Configuration::HighlightCADEntityCfg(int32_t entities, int32_t colour, VARIANT_BOOL fixedSize, double size,
                                             int32_t rate, int32_t criteria) {
    return ctl::MemberFrame([&] {
        if (size < 0 || rate < 0) return S_FALSE;
        return Engine().highlightCADEntityCfg(entities, colour, int16_t(fixedSize), size, rate, criteria);
    });
}

} // namespace vx::cfgpane
