// The default interface's own members of the support routines: error texts, the version
// exchange, the about dialog, the two reserved slots, and the UI configuration file.
#include "cfgpane_control.h"
#include "vx/impl.h"

namespace vx::cfgpane {

using namespace os::com;

HRESULT Configuration::get_ErrorMessage(int16_t error, BSTR* out) {
    return ctl::MemberFrame([&] { return ctl::EngineErrorText(error, out); });
}

HRESULT Configuration::ControlInfo(Variant* info) {
    return ctl::MemberFrame([&] { return ctl::ControlInfo(info); });
}

HRESULT Configuration::AboutBox() {
    return ctl::MemberFrame([] { return ctl::AboutBox(); });
}

HRESULT Configuration::LastErrorText(BSTR* out) {
    return ctl::MemberFrame([&] { return ctl::EngineLastErrorText(out); });
}

HRESULT Configuration::get_CFGFilename(BSTR* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        char name[1024] = {};
        int32_t r = IMPL_GetCFGFilename(name, int32_t(sizeof name));
        if (r != 0) return ctl::MapEngineResult(r);
        if (!name[0]) return S_FALSE;
        *out = ctl::NewBstrFileName(name);
        return S_OK;
    });
}

HRESULT Configuration::put_CFGFilename(BSTR value) {
    return ctl::MemberFrame([&] {
        std::string name = ctl::ToNarrowFileName(value);
        return ctl::MapEngineResult(IMPL_SetCFGFilename(name.c_str()));
    });
}

// Kept for clients compiled against earlier layouts of the interface.
HRESULT Configuration::Reserved108(int32_t, int32_t) { return S_OK; }
HRESULT Configuration::Reserved109(int32_t, int32_t) { return S_OK; }

} // namespace vx::cfgpane
