// IINIVectorPens: the engine's 256 vector pens, pen settings files and the pen properties of
// HP-GL files that the engine honours.
#include "cfgpane_control.h"
#include "vx/cfg.h"
#include "vx/impl.h"
#include "vx/mpl.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

constexpr int32_t kKeep = -1;
constexpr double kKeepLength = -1.0;

bool KnownPenFlags(int32_t v) { return v == 1 || v == 2 || v == 4 || v == 8 || v == 240 || v == 255; }

int32_t StoredPenSetting(int32_t* out) {
    int16_t flags = 0;
    int32_t r = IMPL_GetFmtPenSetting(&flags);
    *out = flags;
    return r;
}

} // namespace

HRESULT Configuration::GetVectorPen(int16_t pen, int32_t* colour, double* width, int32_t* units, int16_t* count,
                                    double* d1, double* d2, double* d3, double* d4) {
    return ctl::MemberFrame([&] {
        if (!colour || !width || !units || !count || !d1 || !d2 || !d3 || !d4) return E_POINTER;
        CFG_PenEntry p{};
        int32_t unit = 0;
        int32_t r = IMPL_GetVectorPen(pen, &p, &unit);
        if (r == 0) {
            *colour = int32_t(p.colour);
            *width = p.width.value;
            *units = unit;
            *count = int16_t(p.patternCount);
            *d1 = p.pattern[0], *d2 = p.pattern[1], *d3 = p.pattern[2], *d4 = p.pattern[3];
        }
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::LoadPenSettings(BSTR file) {
    return ctl::MemberFrame([&] {
        std::string name = ctl::ToNarrowFileName(file);
        return ctl::MapEngineResult(IMPL_LoadPenSettings(name.c_str()));
    });
}

HRESULT Configuration::SetVectorPen(int16_t pen, int32_t colour, double width, int32_t units, int16_t count,
                                    double d1, double d2, double d3, double d4) {
    return ctl::MemberFrame(
        [&] { return ctl::MapEngineResult(IMPL_SetVectorPen(pen, colour, width, units, count, d1, d2, d3, d4)); });
}

HRESULT Configuration::SetVectorPenPattern(int16_t pen, int16_t count, double d1, double d2, double d3, double d4) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(IMPL_SetVectorPen(pen, kKeep, kKeepLength, kKeep, count, d1, d2, d3, d4));
    });
}

HRESULT Configuration::put_VectorPenWidth(int16_t pen, int32_t units, double width) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(IMPL_SetVectorPen(pen, kKeep, width, units, kKeep, kKeepLength, kKeepLength,
                                                      kKeepLength, kKeepLength));
    });
}

HRESULT Configuration::get_VectorPenWidth(int16_t pen, int32_t units, double* width) {
    return ctl::MemberFrame([&] {
        if (!width) return E_POINTER;
        CFG_PenEntry p{};
        int32_t unit = 0;
        int32_t r = IMPL_GetVectorPen(pen, &p, &unit);
        if (r == 0) {
            MPL_Meas in{ctl::UnitTypeToEngine(unit), p.width.value}, out{ctl::UnitTypeToEngine(units), 0};
            MPL_XlatMEAStoMEAS(&in, &out, nullptr);
            *width = out.value;
        }
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::put_VectorPenColor(int16_t pen, int32_t colour) {
    return ctl::MemberFrame([&] {
        return ctl::MapEngineResult(IMPL_SetVectorPen(pen, colour, kKeepLength, kKeep, kKeep, kKeepLength,
                                                      kKeepLength, kKeepLength, kKeepLength));
    });
}

HRESULT Configuration::get_VectorPenColor(int16_t pen, int32_t* colour) {
    return ctl::MemberFrame([&] {
        if (!colour) return E_POINTER;
        CFG_PenEntry p{};
        int32_t unit = 0;
        int32_t r = IMPL_GetVectorPen(pen, &p, &unit);
        if (r == 0) *colour = int32_t(p.colour);
        return ctl::MapEngineResult(r);
    });
}

// Single flags, none or all: the engine would take combinations, the interface does not.
HRESULT Configuration::put_EmbeddedPenSetting(int32_t value) {
    return ctl::MemberFrame([&] { return KnownPenFlags(value) ? IMPL_SetFmtPenSetting(int16_t(value)) : -4; });
}

HRESULT Configuration::PenSettingAsStored(int32_t* value) {
    return ctl::MemberFrame([&] { return value ? StoredPenSetting(value) : E_POINTER; });
}

HRESULT Configuration::PenSettingReported(int32_t* value) {
    return ctl::MemberFrame([&] {
        if (!value) return E_POINTER;
        return ctl::SetEngineErrorInfo(ctl::MapEngineResult(StoredPenSetting(value)));
    });
}

} // namespace vx::cfgpane
