// The control file's registration entry, run when a host loads the file.
#include "mark_control.h"

extern "C" __attribute__((visibility("default"))) os::com::HRESULT VX_ComRegister() {
    return vx::ctl::MemberFrame([] { return vx::mark::RegisterMarkup(); });
}
