// A plug-in that links the core, as most do, and exports none of the entries its library
// id stands for: the core's stubs of the same names are in its reach through that link.
#include <cstdint>

#include "vx/sel_os.h"

extern "C" __attribute__((visibility("default"))) int32_t ProbePlatform(void) { return SEL_OS_GetPlatform(); }
