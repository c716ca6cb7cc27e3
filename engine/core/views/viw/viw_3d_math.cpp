// The virtual trackball of 3D navigation and the 3D exchange records.
#include "vx/viw_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx::views {
namespace {

// Turns pointer positions into rotation matrices, packs the byte records for the 3D exchange
// plug-in and supplies the matrix products behind the view changes. TrackballStart has to store a
// point before TrackballStep can turn the way from it to the next point into a quaternion and then
// a matrix. Matrices are row-major with the shift in elements 3, 7 and 11, so in a product a * b
// the transform b acts first.
constexpr double kHalfRoot2 = 0.70710677;

struct Vec {
    double x, y, z;
};

Vec Lift(const Trackball& t, int32_t x, int32_t y) {
    const double px = 2.0 * (t.width - x) / t.width - 1.0;
    const double py = 2.0 * y / t.height - 1.0;
    const double d = std::sqrt(px * px + py * py);
    const double r = t.size;
    // A sphere near the centre and a hyperbola further out, which meet at d = r * kHalfRoot2. With
    // size 2 the centre gives z = 2, and the hyperbola starts at about d = 1.414, the window's
    // corner, so a pointer dragged outside still gets a finite z.
    const double z = d < r * kHalfRoot2 ? std::sqrt(r * r - d * d) : (r * kHalfRoot2) * (r * kHalfRoot2) / d;
    return {px, py, z};
}

void Put32(uint8_t* at, uint32_t v) {
    // Shifting writes the lowest byte first whatever the byte order of the machine.
    for (int i = 0; i < 4; i++) at[i] = uint8_t(v >> (8 * i));
}
void PutDouble(uint8_t* at, double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; i++) at[i] = uint8_t(bits >> (8 * i));
}

} // namespace

void TrackballInit(Trackball& t, int32_t width, int32_t height) {
    t.width = width;
    t.height = height;
    t.size = 2.0;
    t.quaternion[0] = t.quaternion[1] = t.quaternion[2] = 0;
    t.quaternion[3] = 1;
}

void TrackballStart(Trackball& t, int32_t x, int32_t y) {
    t.lastX = x;
    t.lastY = y;
}

bool TrackballStep(Trackball& t, int32_t x, int32_t y, double m[16]) {
    if ((x == t.lastX && y == t.lastY) || t.width <= 0 || t.height <= 0) return false;
    const Vec last = Lift(t, t.lastX, t.lastY), now = Lift(t, x, y);
    Vec axis{now.y * last.z - now.z * last.y, now.z * last.x - now.x * last.z, now.x * last.y - now.y * last.x};
    const Vec diff{last.x - now.x, last.y - now.y, last.z - now.z};
    // Asin is undefined beyond 1, which a long jump of the pointer can exceed, hence the clamp. In
    // a window 800 wide, a drag from the centre to x = 600 gives a chord of 0.504, s = 0.252 and a
    // turn of about 29 degrees.
    const double s = std::clamp(std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z) / t.size, -1.0, 1.0);
    const double angle = 2.0 * std::asin(s);
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    double* q = t.quaternion;
    if (length > 0) {
        const double k = std::sin(angle / 2) / length;
        q[0] = axis.x * k;
        q[1] = axis.y * k;
        q[2] = axis.z * k;
        q[3] = std::cos(angle / 2);
    } else {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
    }
    const double qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    const double r[16] = {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qz * qx + qy * qw), 0,
                          2 * (qx * qy + qz * qw), 1 - 2 * (qz * qz + qx * qx), 2 * (qy * qz - qx * qw), 0,
                          2 * (qz * qx - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qy * qy + qx * qx), 0,
                          0, 0, 0, 1};
    memcpy(m, r, sizeof r);
    t.lastX = x;
    t.lastY = y;
    return true;
}

void MarkupRecord(uint8_t out[kMarkupRecordSize], uint32_t docwinId, int32_t event, int32_t phase, double x,
                  double y) {
    // Bytes 12 to 15 are written by nothing below, so the clearing is what defines them.
    memset(out, 0, kMarkupRecordSize);
    Put32(out, docwinId);
    Put32(out + 4, uint32_t(event));
    Put32(out + 8, uint32_t(phase));
    PutDouble(out + 16, x);
    PutDouble(out + 24, y);
}

void PickRecord(uint8_t out[kPickRecordSize], uint32_t docwinId, int32_t x, int32_t y) {
    memset(out, 0, kPickRecordSize);
    Put32(out, 6);
    Put32(out + 4, docwinId);
    Put32(out + 8, uint32_t(-1));
    Put32(out + 28, uint32_t(x));
    Put32(out + 32, uint32_t(y));
}

uint32_t SpinPeriodMs(float seconds) {
    const double ms = double(seconds) * 1000.0;
    // Written as a negation so that NaN gives 0 too; 0.0005 seconds passes but truncates to 0.
    if (!(ms > 0)) return 0;
    return ms >= 4294967295.0 ? UINT32_MAX : uint32_t(ms);
}

bool MaySpin(const std::vector<bool>& spinning, size_t index) {
    if (spinning.empty()) return true;
    int count = 0;
    for (size_t i = 0; i < spinning.size(); i++) {
        if (spinning[i]) count++;
        if (i == index) return count <= 2;
        // Two spinning windows before the index use up the places: with three spinning, indices 0
        // and 1 may spin and 2 may not.
        if (count >= 2) return false;
    }
    return false;
}

void MultiplyMatrix3D(const double a[16], const double b[16], double out[16]) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double v = 0;
            for (int k = 0; k < 4; k++) v += a[r * 4 + k] * b[k * 4 + c];
            // Written while a and b are still being read, so out must not be either of them.
            out[r * 4 + c] = v;
        }
}

void AboutCentre(const double m[16], double cx, double cy, double cz, double out[16]) {
    const double to[16] = {1, 0, 0, cx, 0, 1, 0, cy, 0, 0, 1, cz, 0, 0, 0, 1};
    const double back[16] = {1, 0, 0, -cx, 0, 1, 0, -cy, 0, 0, 1, -cz, 0, 0, 0, 1};
    double half[16];
    MultiplyMatrix3D(m, back, half);
    MultiplyMatrix3D(to, half, out);
}

bool FitMatrix(const double model[16], double out[16]) {
    // The length of the first column stands for the whole scale. A model scaled by 4 and shifted
    // by (10, 0, 0) gets k = 0.25, and the product has scale 1 and no shift, with its rotation
    // kept.
    const double s = std::sqrt(model[0] * model[0] + model[4] * model[4] + model[8] * model[8]);
    if (!(s > 0) || !std::isfinite(s)) return false;
    const double shift[16] = {1, 0, 0, -model[3], 0, 1, 0, -model[7], 0, 0, 1, -model[11], 0, 0, 0, 1};
    const double k = 1.0 / s;
    const double scale[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
    MultiplyMatrix3D(scale, shift, out);
    return true;
}

} // namespace vx::views
