// IINIStampPreferences and the default interface's stamp font members: the eight stamp texts,
// their font and visibility in the engine's watermark settings.
#include <algorithm>
#include <string>
#include <vector>

#include "cfgpane_control.h"
#include "cfgpane_engine.h"
#include "os/print.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl_print.h"
#include "vx/mpl.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

constexpr int32_t kAllStamps = -1;
constexpr int16_t kBufferSize = 32000;
constexpr int16_t kInWindow = 1, kInPrint = 2;
constexpr int32_t kPercent = 13, kMm = 5; // UNIT_TYPE
constexpr size_t kMostPapers = 256;

HRESULT Reported(int32_t r) { return ctl::SetEngineErrorInfo(ctl::MapEngineResult(r)); }

struct StampFont {
    std::string name;
    double size = 0;
    int32_t units = 0, colour = 0;
    int32_t result = -1;
};

StampFont ReadFont() {
    StampFont f;
    std::vector<char> name(kBufferSize, 0);
    f.result = Engine().getStampFont(kAllStamps, 0, kBufferSize, name.data(), &f.size, &f.units, &f.colour);
    name.back() = 0;
    f.name = name.data();
    return f;
}

HRESULT WriteFont(const std::string& name, double size, int32_t units, int32_t colour) {
    return Reported(Engine().setStampFont(kAllStamps, 0, name.c_str(), size, units, colour));
}

// The n-th quoted field of the engine's printer text "device","driver","port"; empty when
// it has none.
std::string Field(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0;; ++i) {
        size_t open = text.find('"', at);
        if (open == std::string::npos) return {};
        size_t close = text.find('"', open + 1);
        if (close == std::string::npos) return {};
        if (i == n) return text.substr(open + 1, close - open - 1);
        at = close + 1;
    }
}

// The height of the Device Mode's paper on the current printer, in tenths of a millimetre
// (the smaller side in landscape); false when the printer cannot tell.
bool PaperHeight(const CFG_DeviceModeSettings& dm, double* out) {
    char text[1024] = {};
    if (ISL_GetPrinterName(int32_t(sizeof text), text) != 0) return false;
    std::string device = Field(text, 0), port = Field(text, 2);
    if (device.empty() || port.empty()) return false;
    os::print::HPRINTER printer = 0;
    if (!os::print::OpenPrinterA(device, &printer)) return false;
    bool found = false;
    int32_t n = os::print::DeviceCapabilitiesA(device, port, os::print::DC_PAPERS, nullptr, 0, nullptr, 0);
    if (n > 0) {
        size_t count = std::min(size_t(n), kMostPapers);
        std::vector<int16_t> ids(static_cast<size_t>(n));
        std::vector<int32_t> sizes(2 * static_cast<size_t>(n));
        if (os::print::DeviceCapabilitiesA(device, port, os::print::DC_PAPERS, ids.data(), ids.size() * 2, nullptr,
                                           0) == n &&
            os::print::DeviceCapabilitiesA(device, port, os::print::DC_PAPERSIZE, sizes.data(), sizes.size() * 4,
                                           nullptr, 0) == n) {
            for (size_t i = 0; i < count && !found; ++i) {
                if (ids[i] != dm.paperSize) continue;
                double w = sizes[2 * i], l = sizes[2 * i + 1];
                *out = dm.orientation == 2 ? std::min(w, l) : std::max(w, l);
                found = *out > 0;
            }
        }
    }
    os::print::ClosePrinter(printer);
    return found;
}

double Convert(double value, int32_t from, int32_t to) {
    MPL_Meas in{ctl::UnitTypeToEngine(from), value}, out{ctl::UnitTypeToEngine(to), 0};
    MPL_XlatMEAStoMEAS(&in, &out, nullptr);
    return out.value;
}

} // namespace

HRESULT Configuration::SetStampFont(BSTR font, double size, int32_t units, int32_t colour) {
    return ctl::MemberFrame([&] { return WriteFont(ctl::ToNarrow(font), size, units, colour); });
}

HRESULT Configuration::GetStampFont(BSTR* font, double* size, int32_t* units, int32_t* colour) {
    return ctl::MemberFrame([&] {
        if (!font || !size || !units || !colour) return E_POINTER;
        StampFont f = ReadFont();
        *font = f.name.empty() ? nullptr : ctl::NewBstr(f.name.c_str());
        *size = f.size;
        *units = f.units;
        *colour = f.colour;
        return Reported(f.result);
    });
}

HRESULT Configuration::get_StampString(int32_t position, BSTR* value) {
    return ctl::MemberFrame([&] {
        if (!value) return E_POINTER;
        std::vector<char> text(kBufferSize, 0);
        int32_t r = Engine().getStampString(kAllStamps, ctl::StampPositionToEngine(position), kBufferSize, text.data());
        text.back() = 0;
        if (text[0]) *value = ctl::NewBstr(text.data());
        return Reported(r);
    });
}

HRESULT Configuration::put_StampString(int32_t position, BSTR value) {
    return ctl::MemberFrame([&] {
        std::string text = ctl::ToNarrow(value); // NULL is the empty text, which removes the stamp
        return Reported(Engine().setStampString(kAllStamps, ctl::StampPositionToEngine(position), text.c_str()));
    });
}

namespace {

HRESULT GetVisibility(int16_t parameter, VARIANT_BOOL* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        int32_t v = 0;
        int32_t r = Engine().getStampParameter(kAllStamps, 0, parameter, &v);
        *out = v != 0 ? 1 : 0;
        return Reported(r);
    });
}

HRESULT PutVisibility(int16_t parameter, VARIANT_BOOL value) {
    return ctl::MemberFrame([&] { return Reported(Engine().setStampParameter(kAllStamps, 0, parameter, value)); });
}

} // namespace

HRESULT Configuration::get_StampVisibilityInPrint(VARIANT_BOOL* v) { return GetVisibility(kInPrint, v); }
HRESULT Configuration::put_StampVisibilityInPrint(VARIANT_BOOL v) { return PutVisibility(kInPrint, v); }
HRESULT Configuration::get_StampVisibilityInWindow(VARIANT_BOOL* v) { return GetVisibility(kInWindow, v); }
HRESULT Configuration::put_StampVisibilityInWindow(VARIANT_BOOL v) { return PutVisibility(kInWindow, v); }

HRESULT Configuration::get_StampFontName(BSTR* font) {
    return ctl::MemberFrame([&] {
        if (!font) return E_POINTER;
        StampFont f = ReadFont();
        *font = f.name.empty() ? nullptr : ctl::NewBstr(f.name.c_str());
        return Reported(f.result);
    });
}

HRESULT Configuration::put_StampFontName(BSTR font) {
    return ctl::MemberFrame([&] {
        StampFont f = ReadFont();
        return WriteFont(ctl::ToNarrow(font), f.size, f.units, f.colour);
    });
}

HRESULT Configuration::get_StampFontColor(int32_t* colour) {
    return ctl::MemberFrame([&] {
        if (!colour) return E_POINTER;
        StampFont f = ReadFont();
        *colour = f.colour;
        return Reported(f.result);
    });
}

HRESULT Configuration::put_StampFontColor(int32_t colour) {
    return ctl::MemberFrame([&] {
        StampFont f = ReadFont();
        return WriteFont(f.name, f.size, f.units, colour);
    });
}

HRESULT Configuration::put_StampFontSize(int32_t units, double value) {
    return ctl::MemberFrame([&] {
        StampFont f = ReadFont();
        return WriteFont(f.name, value, units, f.colour);
    });
}

HRESULT Configuration::get_StampFontSize(int32_t units, double* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        StampFont f = ReadFont();
        const auto* dm = static_cast<const CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0));
        if (!dm) return S_FALSE;
        double page = dm->paperLength, size = f.size;
        int32_t held = f.units;
        if (held == kPercent || units == kPercent) {
            if (!PaperHeight(*dm, &page)) return S_FALSE;
        }
        if (held == kPercent) {
            size = size * 0.01 * page * 0.1;
            held = kMm;
        }
        if (units == kPercent) *out = Convert(size, held, kMm) / page * 1000;
        else *out = Convert(size, held, units);
        return Reported(f.result);
    });
}

} // namespace vx::cfgpane
