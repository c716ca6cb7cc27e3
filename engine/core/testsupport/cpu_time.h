// Processor time, for tests that bound how much work an input may cost: unlike the wall
// clock it does not grow when the machine is busy with other tests.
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
