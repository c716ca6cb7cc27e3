// IINIFilePreferences: the file preferences dialog and the raster mapping of vector loads.
#include "cfgpane_control.h"
#include "vx/impl.h"
#include "vx/stubs.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {
// Passed as the page argument of CDL_Options, the same dialog that the system and format
// preferences open at other pages.
constexpr int32_t kFilePage = 2;
}

HRESULT Configuration::FilePreferencesDialog() {
    return ctl::MemberFrame([] { return ctl::MapCommandResult(int32_t(CDL_Options(1, 0, kFilePage, 0))); });
}

HRESULT Configuration::put_VectorLoadRasterMapping(VARIANT_BOOL value) {
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(IMPL_SetVectorLoadRasterMapping(value != 0 ? 1 : 0)); });
}

HRESULT Configuration::get_VectorLoadRasterMapping(VARIANT_BOOL* value) {
    return ctl::MemberFrame([&] {
        if (!value) return E_POINTER;
        // Stays 0 if the engine fails without writing it; the caller's value is set either way,
        // and any nonzero result becomes S_FALSE.
        int32_t flag = 0;
        int32_t r = IMPL_GetVectorLoadRasterMapping(&flag);
        *value = VARIANT_BOOL(int16_t(flag));
        return r != 0 ? S_FALSE : S_OK;
    });
}

} // namespace vx::cfgpane
