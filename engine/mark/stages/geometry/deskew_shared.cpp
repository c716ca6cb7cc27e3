// What the bilevel and the 8-bit rotations by shears share: the angle's parts, the ring's
// bound and its message.
#include <climits>
#include <cmath>

#include "deskew.h"
#include "vx/msg.h"

namespace vx::mark {

namespace {
constexpr double kPi = 3.1415926534;
// Largest ring accepted, counted in rows: 32000 passes, 32001 shows the message and is refused.
constexpr int64_t kMaxRing = 32000;
} // namespace

bool DeskewAngles(int32_t lines, int32_t width, double angle, double f, DeskewGeometry* g) {
    // Written as !(f > 0), the test also refuses a NaN factor.
    if (!g || lines < 0 || width < 1 || !std::isfinite(angle) || !(f > 0) || !std::isfinite(f)) return false;
    // The sign of the angle is dropped here, so a caller must deal with the direction itself.
    g->theta = std::fabs(angle) * 0.005555555555555556 * kPi;
    g->s = std::sin(g->theta);
    g->t = std::tan(g->theta / 2);
    g->T = std::tan(g->theta);
    // The division below needs a positive sine. An angle of 270 degrees gives -1 and is refused,
    // as 0 is.
    if (!(g->s > 0)) return false;
    g->step = f / g->s;
    return true;
}

void DeskewTake(DeskewRing* c, const DeskewGeometry& g, int32_t lines, int32_t width, double factor,
                int32_t shearOnly) {
    c->s = g.s;
    c->step = g.step;
    c->factor = factor;
    c->width = width;
    c->lines = lines;
    c->outWidth = int32_t(g.outWidth);
    c->outLines = int32_t(g.outLines);
    c->K = int32_t(g.K);
    c->R = int32_t(g.R);
    c->shearOnly = shearOnly;
}

bool DeskewFits(double v) { return std::isfinite(v) && v >= 0 && v < double(INT32_MAX - 16); }

bool DeskewRingFits(int64_t R) {
    if (R <= kMaxRing) return true;
    // Showing the message may change the display mode, so it is noted first and put back only if
    // it differs.
    const int32_t mode = MSG_GetCurMode();
    MSG_DispError(0, -1, 1515, 0, 0);
    if (MSG_GetCurMode() != mode) MSG_ChangeMode(mode);
    return false;
}

} // namespace vx::mark
