// IINIConfiguration: banner texts, the minimum output text width, the preference dialogs,
// the hotspot data prompt and embedded fonts.
#include "cfgpane_control.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/stubs.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

// GetIniValue and SetIniValue refuse every other number with -4 before calling the engine.
constexpr int32_t kHotspotPromptFlag = 2;       // the only INI_SETTING
constexpr int32_t kMinTextWidth = 35, kSaveEmbeddedFonts = 0x10027;
// Page arguments for CDL_Options; they are not consecutive, so a page cannot be found by counting.
enum : int32_t { kSystemPage = 1, kFormatPage = 8 };

// The options dialog at one of its pages: 0 from the dialog is success.
HRESULT OptionsDialog(int32_t page) {
    return ctl::MemberFrame([&] { return ctl::MapCommandResult(int32_t(CDL_Options(1, 0, page, 0))); });
}

} // namespace

HRESULT Configuration::SetBannerPrintOptions(int32_t location, double size, int32_t units, BSTR font, BSTR text,
                                             VARIANT_BOOL write) {
    return ctl::MemberFrame([&] {
        // The narrowed copies are named locals so that the c_str() pointers stay valid throughout
        // the engine call.
        std::string f = ctl::ToNarrow(font), t = ctl::ToNarrow(text);
        return ctl::MapEngineResult(
            IMPL_SetBannerOptions(int16_t(location), size, int16_t(units), f.c_str(), t.c_str(), write != 0));
    });
}

HRESULT Configuration::put_MinOutputTextWidth(int32_t units, double value) {
    // The object argument of -1 becomes 0xFFFFFFFF as uint32_t; SaveEmbeddedFonts passes the same
    // one.
    return ctl::MemberFrame(
        [&] { return ctl::MapEngineResult(IMPL_SetPropertyDouble(uint32_t(-1), kMinTextWidth, uint32_t(units), value)); });
}

HRESULT Configuration::SystemPreferencesDialog() { return OptionsDialog(kSystemPage); }
HRESULT Configuration::FormatPreferencesDialog() { return OptionsDialog(kFormatPage); }

HRESULT Configuration::GetIniValue(int32_t setting, Variant* value) {
    return ctl::MemberFrame([&] {
        if (!value) return E_POINTER;
        if (setting != kHotspotPromptFlag) return ctl::MapEngineResult(-4);
        // The engine delivers a double, which is cut to 16 bits for the VT_I2 result: 1.0 becomes
        // 1. If the call fails without writing, the caller gets a VT_I2 of 0 along with the mapped
        // failure.
        double v = 0;
        int32_t r = IMPL_GetIniValue(int16_t(setting), &v);
        *value = Variant::I2(int16_t(v));
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::SetIniValue(int32_t setting, VARIANT_BOOL write, const Variant& value) {
    return ctl::MemberFrame([&] {
        // The setting is checked before the variant, so a wrong number is refused whatever the
        // value holds.
        if (setting != kHotspotPromptFlag) return ctl::MapEngineResult(-4);
        int32_t v = 0;
        // Takes a plain VT_I2 or a reference to another variant; other types, VT_BOOL and VT_I4
        // among them, are refused with -4. The number is not reduced to 0 or 1: -1 reaches the
        // engine as -1.0.
        if (value.vt == VT_I2) v = value.iVal; // the 16 bits only, whatever the spare bytes hold
        else if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) v = value.pvarVal->lVal;
        else return ctl::MapEngineResult(-4);
        return ctl::MapEngineResult(IMPL_SetIniValue(int16_t(setting), write != 0, double(v)));
    });
}

HRESULT Configuration::SaveEmbeddedFonts(VARIANT_BOOL on, VARIANT_BOOL write) {
    return ctl::MemberFrame([&] {
        // The switch is sign-extended, so a true of -1 arrives as 0xFFFFFFFF and a 1 as 1, while
        // write is reduced to a plain yes or no.
        return ctl::MapEngineResult(IMPL_SetProperty(uint32_t(-1), kSaveEmbeddedFonts, uint32_t(int32_t(on)), write != 0));
    });
}

} // namespace vx::cfgpane
