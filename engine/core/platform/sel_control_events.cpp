// Control events: the core raises them on the view and document controls already loaded
// in the process, through their event exports. The core never loads a control file, and
// it looks the file and the export up on every event: a control file may be unloaded and
// another loaded in its place, so no address of one is kept.
#include <string>

#include "imh_internal.h"
#include "os/module.h"
#include "vx/stubs.h"

namespace {

// The control files "View.OCX" and "docpane.OCX" in their Linux form.
constexpr const char* kViewControl = "View";
constexpr const char* kDocumentControl = "docpane";

template <typename... Args>
int32_t Fire(const char* control, const char* entry, Args... args) {
    os::Handle module = os::module::GetModuleHandle(control);
    if (!module) return 0;
    using Fn = int32_t (*)(Args...);
    auto fn = reinterpret_cast<Fn>(vx::imh::OwnEntry(module, entry));
    return fn ? fn(args...) : 0;
}

} // namespace

extern "C" {

int32_t VIEWCTRL_FireUserScroll(VXLPARAM a1) {
    return Fire(kViewControl, "iVIEWCTRL_FireUserScroll", a1);
}
int32_t VIEWCTRL_FireUserZoom(VXLPARAM a1) { return Fire(kViewControl, "iVIEWCTRL_FireUserZoom", a1); }
int32_t VIEWCTRL_FireEditVectorObject(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3) {
    return Fire(kViewControl, "iVIEWCTRL_FireEditVectorObject", a1, a2, a3);
}
int32_t VIEWCTRL_FireSelectVectorObject(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3) {
    return Fire(kViewControl, "iVIEWCTRL_FireSelectVectorObject", a1, a2, a3);
}
int32_t VIEWCTRL_FireClickVectorObject(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3) {
    return Fire(kViewControl, "iVIEWCTRL_FireClickVectorObject", a1, a2, a3);
}
int32_t VIEWCTRL_FireChangePage(VXLPARAM a1, VXLPARAM a2) {
    return Fire(kViewControl, "iVIEWCTRL_FireChangePage", a1, a2);
}
int32_t VIEWCTRL_FirePrintComplete(VXLPARAM a1, VXLPARAM a2) {
    return Fire(kViewControl, "iVIEWCTRL_FirePrintComplete", a1, a2);
}
int32_t VIEWCTRL_FireHotspotActivated(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4, VXLPARAM a5) {
    return Fire(kViewControl, "iVIEWCTRL_FireHotspotActivated", a1, a2, a3, a4, a5);
}
int32_t VIEWCTRL_FireHotspotHighlighted(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4, VXLPARAM a5,
                                        VXLPARAM a6) {
    return Fire(kViewControl, "iVIEWCTRL_FireHotspotHighlighted", a1, a2, a3, a4, a5, a6);
}
int32_t DOCPANE_FireDeleteLayer(VXLPARAM a1, VXLPARAM a2) {
    return Fire(kDocumentControl, "iDOCPANE_FireDeleteLayer", a1, a2);
}
int32_t DOCPANE_FireDeletePage(VXLPARAM a1) { return Fire(kDocumentControl, "iDOCPANE_FireDeletePage", a1); }
int32_t DOCPANE_FireNewLayer(VXLPARAM a1, VXLPARAM a2) {
    return Fire(kDocumentControl, "iDOCPANE_FireNewLayer", a1, a2);
}
int32_t DOCPANE_FireNewPage(VXLPARAM a1) { return Fire(kDocumentControl, "iDOCPANE_FireNewPage", a1); }
int32_t DOCPANE_FireHotspotPlaced(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4, VXLPARAM a5) {
    return Fire(kDocumentControl, "iDOCPANE_FireHotspotPlaced", a1, a2, a3, a4, a5);
}
int32_t DOCPANE_FireHotspotDeleted(VXLPARAM a1, VXLPARAM a2, VXLPARAM a3, VXLPARAM a4, VXLPARAM a5) {
    return Fire(kDocumentControl, "iDOCPANE_FireHotspotDeleted", a1, a2, a3, a4, a5);
}

} // extern "C"
