// IINIColdFormatting: the COLD format settings, held by the engine as texts of the format
// 528's attributes.
#include <cstdio>

#include "cfgpane_control.h"
#include "vx/impl.h"
#include "vx/sel_num.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

constexpr int32_t kColdFormat = 528;
enum : int32_t { kOverlayType = 1, kOverlayFile = 2, kUnits = 3, kTopOffset = 4, kLeftOffset = 5,
                 kCharsPerInch = 6, kLinesPerInch = 7, kOrientation = 8 };

// The attribute's text; the engine's result, the text empty when it has none.
int32_t Read(int32_t attribute, char (&text)[32]) {
    text[0] = 0;
    int32_t r = IMPL_GetFormatAttribute(kColdFormat, attribute, 30, text);
    text[31] = 0;
    return r;
}

template <class T>
HRESULT GetInteger(int32_t attribute, T* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        char text[32];
        int32_t r = Read(attribute, text);
        *out = T(SEL_OS_atoi(text));
        return ctl::MapEngineResult(r);
    });
}

HRESULT PutInteger(int32_t attribute, int32_t value) {
    return ctl::MemberFrame([&] {
        char text[32];
        snprintf(text, sizeof text, "%d", value);
        return ctl::MapEngineResult(IMPL_SetFormatAttribute(kColdFormat, attribute, text));
    });
}

HRESULT GetOffset(int32_t attribute, double* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        char text[32];
        int32_t r = Read(attribute, text);
        SEL_OS_atof(text, out);
        return ctl::MapEngineResult(r);
    });
}

// Three decimals, rounded, trailing zeros dropped; the C locale's point whatever the host's.
HRESULT PutOffset(int32_t attribute, double value) {
    return ctl::MemberFrame([&] {
        char text[32] = {};
        SEL_OS_ftoa(text, 30, value, 3);
        return ctl::MapEngineResult(IMPL_SetFormatAttribute(kColdFormat, attribute, text));
    });
}

} // namespace

HRESULT Configuration::get_CharactersPerInch(int16_t* v) { return GetInteger(kCharsPerInch, v); }
HRESULT Configuration::put_CharactersPerInch(int16_t v) { return PutInteger(kCharsPerInch, v); }
HRESULT Configuration::get_LinesPerInch(int16_t* v) { return GetInteger(kLinesPerInch, v); }
HRESULT Configuration::put_LinesPerInch(int16_t v) { return PutInteger(kLinesPerInch, v); }
HRESULT Configuration::get_ColdOrientation(int32_t* v) { return GetInteger(kOrientation, v); }
HRESULT Configuration::put_ColdOrientation(int32_t v) { return PutInteger(kOrientation, v); }
HRESULT Configuration::get_OverlayType(int32_t* v) { return GetInteger(kOverlayType, v); }
HRESULT Configuration::put_OverlayType(int32_t v) { return PutInteger(kOverlayType, v); }
HRESULT Configuration::get_Units(int32_t* v) { return GetInteger(kUnits, v); }
HRESULT Configuration::put_Units(int32_t v) { return PutInteger(kUnits, v); }
HRESULT Configuration::get_LeftOffset(double* v) { return GetOffset(kLeftOffset, v); }
HRESULT Configuration::put_LeftOffset(double v) { return PutOffset(kLeftOffset, v); }
HRESULT Configuration::get_TopOffset(double* v) { return GetOffset(kTopOffset, v); }
HRESULT Configuration::put_TopOffset(double v) { return PutOffset(kTopOffset, v); }

HRESULT Configuration::get_OverlayFilename(BSTR* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        // Room for a whole path: a name cut to the numbers' 30 bytes would name another file.
        char text[1024] = {};
        int32_t r = IMPL_GetFormatAttribute(kColdFormat, kOverlayFile, int32_t(sizeof text), text);
        *out = ctl::NewBstrFileName(text);
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::put_OverlayFilename(BSTR name) {
    return ctl::MemberFrame([&] {
        std::string text = ctl::ToNarrowFileName(name);
        return ctl::MapEngineResult(IMPL_SetFormatAttribute(kColdFormat, kOverlayFile, text.c_str()));
    });
}

} // namespace vx::cfgpane
