// The processor time this process has used, for checks that an operation ends promptly: unlike
// the wall clock it does not grow while other programs of a loaded machine hold the processors.
#pragma once

#include <time.h>

namespace vxtest {

inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace vxtest
