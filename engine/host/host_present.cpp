// The presenter's entries as the host loads them: a module of its own, so a headless run
// never maps the display toolkit.
#include <cstdint>

#include "os/present.h"

extern "C" __attribute__((visibility("default"))) bool vxhost_DisplayAvailable() {
    return os::present::DisplayAvailable();
}

extern "C" __attribute__((visibility("default"))) bool vxhost_PresentPrepare() { return os::present::Prepare(); }

extern "C" __attribute__((visibility("default"))) void vxhost_PresentClose() { os::present::Close(); }

extern "C" __attribute__((visibility("default"))) int vxhost_Present(bool (*done)(intptr_t), intptr_t param) {
    return os::present::Run(done, param);
}
