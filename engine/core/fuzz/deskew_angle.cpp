// Angles typed into the deskew dialog: the text read as the dialog reads it, then the angle of
// a line drawn from the following bytes' points against it as the largest angle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "views/viw/viw_internal.h"
#include "vx/viw_overlays.h"
#include "vx/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (MSG_ChangeMode(MSG_MODE_QUIET), true);
    (void)quiet;
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t n = nul ? size_t(nul - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), n);
    const double typed = vx::views::ParseDeskewAngle(text.c_str());
    int32_t p[4] = {};
    if (nul) memcpy(p, nul + 1, std::min(sizeof p, size - n - 1));
    double angle = 0;
    const double largest = std::isfinite(typed) ? std::fabs(typed) : 10.0;
    if (vx::views::DeskewLineAngle(p[0], p[1], p[2], p[3], largest, &angle) == 0 && !(std::fabs(angle) < 90.0001)) abort();
    return 0;
}
