// The default interface's own members of the support routines: error texts, the version
// exchange, the about dialog and the two reserved slots.
#include "cfgpane_control.h"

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

// Kept for clients compiled against earlier layouts of the interface.
HRESULT Configuration::Reserved108(int32_t, int32_t) { return S_OK; }
HRESULT Configuration::Reserved109(int32_t, int32_t) { return S_OK; }

} // namespace vx::cfgpane
