// A driver's info block is the driver's own bytes: read within the block, names cut to a
// list entry, at most the entries a walk keeps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "isi_driver_info.h"

namespace vx::isi {

bool ParseDriverInfo(char* block, size_t size, std::vector<std::string>* names) {
    names->clear();
    if (!block || size == 0) return false;
    // The block is the driver's: whatever it wrote, the walk ends inside it.
    block[size - 1] = 0;
    const size_t versionLength = strlen(block);
    char expected[16];
    snprintf(expected, sizeof expected, "%02d%d", ISI_DRIVER_VERSION / 100, ISI_DRIVER_VERSION % 100);
    if (versionLength == 0 || atoi(block) != atoi(expected)) return false;
    for (size_t at = versionLength + 1; at < size && block[at] && names->size() < ISI_MAX_SCANNERS;) {
        const size_t n = strlen(block + at);
        names->emplace_back(block + at, std::min<size_t>(n, ISI_NAME_SIZE - 1));
        at += n + 1;
    }
    return true;
}

} // namespace vx::isi
