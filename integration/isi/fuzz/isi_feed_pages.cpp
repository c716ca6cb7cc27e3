// A page feeder's data as any bytes: counted through a file of them, never more pages than
// the walk's bound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "feed_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("feed", 0);
    if (fd < 0) return 0;
    if (size == 0 || write(fd, data, size) == ssize_t(size)) {
        const int32_t pages = feed_isd::PagesOf("/proc/self/fd/" + std::to_string(fd));
        if (pages < 0 || pages > 100000) __builtin_trap();
    }
    close(fd);
    return 0;
}
