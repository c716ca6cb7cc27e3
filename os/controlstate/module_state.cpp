// The per-control-file module state (linked into each control file, never into VX_OS).
#include "os/activex.h"

namespace os::activex {

ModuleState* ThisModule() {
    static ModuleState state{"control", nullptr};
    return &state;
}

} // namespace os::activex
