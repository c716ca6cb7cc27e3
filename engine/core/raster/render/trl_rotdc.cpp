// Bilevel lines drawn on a device context as line segments, turned by any angle: each black
// run becomes one segment from its first pixel to the start of the white run after it.
#include "vx/com.h"
#include "vx/trl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "os/gdi.h"

namespace {

// Ends a pipeline of run-table lines by drawing them. The open call stores origin, quarter turn,
// mirror and angle factors in a context; the stage procedure then reads a line as pairs of
// transitions and sends both ends of a pair through Place to get device points. The line counter
// in the context is the second coordinate, so lines must arrive in order.
constexpr int64_t kOne = 4096; // fixed-point unit of the rotation factors

struct RotDCContext {
    COM_GUI gui{};
    int64_t line = 0;
    int32_t x = 0, y = 0;
    int32_t quadrant = 0;
    bool mirror = false;
    int32_t limit = 0; // width + 1
    int64_t cosA = kOne, sinA = 0;
};

// Turns by the angle first, then by the quadrant; the mirror flips only the xr part. With cosA
// 4096 and sinA 0, point (10, 3) in quadrant 1 lands at x + 3, y - 10.
void Place(const RotDCContext* c, int64_t px, int64_t py, int32_t& ox, int32_t& oy) {
    const int64_t xr = (c->cosA * px - c->sinA * py) / kOne;
    const int64_t yr = (c->sinA * px + c->cosA * py) / kOne;
    int64_t X = c->x, Y = c->y;
    switch (c->quadrant) {
    case 0: X += c->mirror ? -xr : xr; Y += yr; break;
    case 1: X += yr; Y += c->mirror ? xr : -xr; break;
    case 2: X += c->mirror ? xr : -xr; Y -= yr; break;
    default: X -= yr; Y += c->mirror ? -xr : xr; break;
    }
    // The sums are 64-bit, so a far-off point sticks at the 32-bit edge and does not wrap round.
    ox = int32_t(std::clamp<int64_t>(X, INT32_MIN, INT32_MAX));
    oy = int32_t(std::clamp<int64_t>(Y, INT32_MIN, INT32_MAX));
}

int32_t RotDCProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RotDCContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        delete c;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    const uint32_t entries = in && in->data ? in->length / 4 : 0;
    auto at = [&](uint32_t k) {
        int32_t v;
        memcpy(&v, in->data + size_t(k) * 4, 4);
        return v;
    };
    for (uint32_t k = 0; k + 1 < entries; k += 2) {
        const int32_t a = at(k), b = at(k + 1);
        // With width 100 the limit is 101: a terminator of 101 ends the line, while a run starting
        // at 100 is still drawn.
        if (a >= c->limit || a < 1 || b < a) break;
        int32_t x0, y0, x1, y1;
        Place(c, a, c->line, x0, y0);
        Place(c, b, c->line, x1, y1);
        os::gdi::MoveToEx(c->gui.dc, x0, y0, nullptr);
        os::gdi::LineTo(c->gui.dc, x1, y1);
    }
    // Empty lines count too, or the lines below them would move up.
    ++c->line;
    return 0;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenTblToRotDC(PipeLine* pipeline, const COM_GUI* gui, int32_t x, int32_t y, int32_t angle,
                                     int32_t code, int32_t value, int32_t width) {
    (void)value;
    if (!pipeline || !gui || !ICL_GetCurTrans(pipeline) || width < 0) return -1;
    auto* c = new (std::nothrow) RotDCContext;
    if (!c) return -1;
    c->gui = *gui;
    c->x = x, c->y = y;
    c->quadrant = code & 3;
    c->mirror = (code & 4) != 0;
    c->limit = width == INT32_MAX ? width : width + 1;
    // The angle is in tenths of a degree and reversed: 900 becomes 270 degrees, so cosA is 0 and
    // sinA is -4096.
    const double a = (360.0 - angle / 10.0) * M_PI / 180.0;
    c->cosA = int64_t(std::cos(a) * double(kOne));
    c->sinA = int64_t(std::sin(a) * double(kOne));
    if (ICL_AddTransToPipe(pipeline, RotDCProc, c, 4096, ICL_KIND_SINK, TRL_MSB) != 0) {
        delete c;
        return -1;
    }
    return 0;
}

} // extern "C"
