// 3D navigation's pure parts: the virtual trackball and the records the 3D exchange
// plug-in takes for markups and picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::views {

struct Trackball {
    int32_t width = 0, height = 0;
    int32_t lastX = 0, lastY = 0;
    double size = 2.0;
    double quaternion[4] = {0, 0, 0, 1};  // x, y, z, w
};

// The window size, no rotation and the size 2.0.
void TrackballInit(Trackball& t, int32_t width, int32_t height);
// The drag's starting point.
void TrackballStart(Trackball& t, int32_t x, int32_t y);
// One drag step to (x, y): false, matrix untouched, when the point did not move; else the
// 4 x 4 row-order rotation of the step and the point becomes the last one.
bool TrackballStep(Trackball& t, int32_t x, int32_t y, double matrix[16]);

// The markup event record (48 bytes, little-endian): window object id, event, phase, x, y.
constexpr size_t kMarkupRecordSize = 48, kPickRecordSize = 56;
void MarkupRecord(uint8_t out[kMarkupRecordSize], uint32_t docwinId, int32_t event, int32_t phase, double x,
                  double y);
// The pick record (56 bytes): 6, the window's object id, -1, then x and y at 28 and 32.
void PickRecord(uint8_t out[kPickRecordSize], uint32_t docwinId, int32_t x, int32_t y);

// The automatic spin's timer period: the map's period in seconds as whole milliseconds, the
// same at the start and at every re-arm (0 for a period that is not positive).
uint32_t SpinPeriodMs(float seconds);
// Whether the frame's child at `index` may spin, `spinning` telling for each child in order
// whether its page spins: at most the first two spinning children turn (every window when
// the frame has none).
bool MaySpin(const std::vector<bool>& spinning, size_t index);

} // namespace vx::views
