// The 3D view commands that check their values before anything is sent.
#include <cmath>

#include "client.h"

namespace vn {
namespace {

// Puts the position at 60, before the window at 64, and does not check it: each caller must pass a
// value it has already settled.
int32_t SendPosition(const char* name, int32_t docwinID, int32_t position) {
    Block b(68);
    if (!b.p) return kNoMemory;
    b.Put32(60, uint32_t(position));
    b.Put32(64, uint32_t(docwinID));
    return CallServer(name, b);
}

} // namespace
} // namespace vn

extern "C" {

VN_API int32_t VN_SetViewPosition(int32_t docwinID, int32_t position) {
    if (position < 0 || position > 6) return vn::kBadArgument;
    return vn::SendPosition("SetViewPosition", docwinID, position);
}

VN_API int32_t VN_PerspectiveView(int32_t docwinID, int16_t perspective) {
    // Any non-zero perspective counts as on, so 5 sends 1025. These values lie outside the 0 to 6
    // that VN_SetViewPosition accepts.
    return vn::SendPosition("PerspectiveView", docwinID, perspective ? 1025 : 1024);
}

VN_API int32_t VN_SetAutospinAngle(int32_t docwinID, double xAngle, double yAngle, double zAngle, int32_t speed,
                                   int32_t angleUnits) {
    // Written so that a NaN fails each test.
    for (double a : {xAngle, yAngle, zAngle})
        if (!(a >= 0.0 && a <= 360.0)) return vn::kBadArgument;
    // This range also keeps the value sent below within 0 to 100.
    if (speed < 0 || speed > 100) return vn::kBadArgument;
    vn::Block b(104);
    if (!b.p) return vn::kNoMemory;
    b.Put32(64, uint32_t(docwinID));
    b.PutF64(72, xAngle);
    b.PutF64(80, yAngle);
    b.PutF64(88, zAngle);
    // The scale is turned round for the engine: speed 100 goes out as 0, and 30 as 70.
    b.Put32(96, uint32_t(100 - speed));
    b.Put32(100, uint32_t(angleUnits));
    return vn::CallServer("SetAutospinAngle", b);
}

} // extern "C"
