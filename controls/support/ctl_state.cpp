// The support module's state of this control file.
#include "ctl_state.h"

#include "os/resource.h"
#include "vx/isl.h"
#include "vx/sel.h"

namespace vx::ctl {
namespace {

int32_t Initialize(int32_t reserved) { return ISL_InitializeSystem(reserved); }
int32_t Shutdown() { return ISL_ShutdownSystem(); }

SupportState g_support;

} // namespace

SupportState::~SupportState() {
    if (module) os::resource::Unregister(module);
}

StartCalls RealStartCalls() { return {SEL_OpenLib, Initialize, Shutdown, SEL_CloseLib}; }

SupportState& State() { return g_support; }

} // namespace vx::ctl
