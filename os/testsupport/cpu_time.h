// The processor time used, for checks that an operation ends promptly: unlike the wall clock
// it does not grow while other programs of a loaded machine hold the processors.
#pragma once
#include <sys/resource.h>

namespace vxtest {

// Seconds of user and system time of this process, or of its waited-for children.
inline double CpuSeconds(bool children = false) {
    struct rusage u {};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace vxtest
