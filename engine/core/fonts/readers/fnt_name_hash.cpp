// The hash kept beside every font name: names compare by hash before by text.
#include "fonts/fnt_internal.h"

namespace vx::fnt {

uint32_t FontNameHash(const char* name) {
    if (!name) return 0;
    uint32_t h = 0;
    // Lower-cased A to Z only: the hash must not change with the locale.
    for (int i = 0; name[i] && i < 83; ++i) {
        uint8_t b = uint8_t(name[i]);
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
        h = (h << 8) | ((h >> 24) ^ b);
    }
    return h;
}

} // namespace vx::fnt
