// The support module's state, one record per control file (the library links into each file
// with hidden visibility), and the engine calls its start and stop make, which the tests of a
// control file replace.
#pragma once

#include <cstdint>

#include "ctl_about.h"
#include "os/os.h"

namespace vx::ctl {

struct StartCalls {
    int32_t (*openLib)(const char* languagePattern);
    int32_t (*initializeSystem)(int32_t reserved);
    int32_t (*shutdownSystem)();
    int32_t (*closeLib)(int32_t level);
};
StartCalls RealStartCalls();

struct SupportState {
    ~SupportState(); // the file's resources leave with it
    StartCalls start = RealStartCalls();
    AboutInfo about;            // the file's about dialog
    os::Handle module = 0;      // the control file, once its resources are registered
};
SupportState& State();

} // namespace vx::ctl
