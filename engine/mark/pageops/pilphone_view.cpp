// The arithmetic of the save with page operations' view: the region of interest kept in
// sight, and the lines a second scale leaves.
#include <algorithm>
#include <cmath>

#include "pil_phone.h"

namespace vx::mark {

// Limits the zoom and moves the offsets so that a region of the layer stays visible, and works out
// a height under a second scale. The region is compared with the visible window in zoomed layer
// pixels, while offsets come and go in units of the reference size. Both functions are pure
// arithmetic on their arguments.
PhoneView pil_KeepRegionInSight(const PIL_PageOps& ops, int32_t W, int32_t H) {
    PhoneView v{ops.zoom, ops.offsetX, ops.offsetY};
    const int32_t x1 = ops.roiX1, y1 = ops.roiY1, x2 = ops.roiX2, y2 = ops.roiY2;
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) return v;
    // A region without extent, reversed, or off the layer says nothing to keep in sight.
    if (W <= 0 || H <= 0 || x2 <= x1 || y2 <= y1 || x1 < 0 || y1 < 0 || x2 > W || y2 > H) return v;
    // The largest zoom at which the region still fits: 200 of 800 columns allow a factor of 4, so
    // 30.
    const double zmax = std::min(double(W) / double(x2 - x1), double(H) / double(y2 - y1)) * 10.0 - 10.0;
    if (zmax < v.zoom) v.zoom = zmax;
    const double Z = 1.0 + v.zoom / 10.0;
    const int64_t ZW = int64_t(std::trunc(W * Z)), ZH = int64_t(std::trunc(H * Z));
    const double unitX = ops.referenceWidth > 0 ? double(W) / ops.referenceWidth : 1.0;
    const double unitY = ops.referenceHeight > 0 ? double(H) / ops.referenceHeight : 1.0;
    const double dx = v.offsetX * unitX, dy = v.offsetY * unitY;
    // A to B are the visible columns, C to D the lines. With W 800, factor 4 and no offset they
    // are 1200 to 2000.
    const int64_t A = int64_t(std::trunc(double(ZW / 2) - W / 2.0 + dx));
    const int64_t B = int64_t(std::trunc(W / 2.0 + double(ZW / 2) + dx));
    const int64_t C = int64_t(std::trunc(double(ZH / 2) - H / 2.0 + dy));
    const int64_t D = int64_t(std::trunc(H / 2.0 + double(ZH / 2) + dy));
    const int64_t rx1 = int64_t(std::trunc(x1 * Z)), rx2 = int64_t(std::trunc(x2 * Z));
    const int64_t ry1 = int64_t(std::trunc(y1 * Z)), ry2 = int64_t(std::trunc(y2 * Z));
    // The shortest move that brings the region in: columns 100 to 300 become 400 to 1200, so sx is
    // -800.
    const int64_t sx = rx1 < A ? rx1 - A : rx2 > B ? rx2 - B : 0;
    const int64_t sy = ry1 < C ? ry1 - C : ry2 > D ? ry2 - D : 0;
    auto add = [](int32_t base, double shift) {
        return int32_t(std::clamp<double>(double(base) + std::trunc(shift), INT32_MIN, INT32_MAX));
    };
    v.offsetX = add(v.offsetX, double(sx) / unitX);
    v.offsetY = add(v.offsetY, double(sy) / unitY);
    return v;
}

int32_t pil_SecondScaleHeight(int32_t height, double secondScale) {
    // Written as a negation so that NaN is caught too.
    if (!(secondScale > 0)) return std::max(height, 1);
    // From 1.0 up only whole multiples count: 100 lines at 2.7 give 200, at 0.5 they give 50.
    const double whole = secondScale >= 1.0 ? std::trunc(secondScale) : secondScale;
    const double lines = std::round(double(height) * whole);
    return int32_t(std::clamp(lines, 1.0, double(INT32_MAX)));
}

} // namespace vx::mark
