// Vertical shear of grey lines: a line is cut into S segments of about W / S pixels, and
// segment j lands j lines further down (or S - 1 - j for a negative angle), through a ring of
// S lines. Small turns of scanned pages are made of this shear and a clip.
#include <algorithm>
#include <cmath>

#include "filters.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr const char* kShearModule = "shear";
constexpr double kDegree = 0.01745329251888889;

struct Shear {
    int32_t width;
    int32_t counter;
    int32_t ring;      // R lines
    int32_t negative;
    int32_t shift;     // S
    uint8_t* lines;    // R x W
};

uint8_t* Slot(const Shear& s, int64_t k) { return s.lines + size_t(k % s.ring) * size_t(s.width); }

int32_t SendSlot(PipeLine* p, Shear* s, Trans* self) {
    uint8_t* line = Slot(*s, s->counter);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    // The line leaves from the ring itself.
    if (!out) return -1;
    out->owns = 0;
    out->data = line;
    out->length = uint32_t(s->width);
    const int32_t r = Send(p, self);
    // The slot takes the segments of a line R further on; what none fills is white, as
    // the paper around a turned page.
    memset(line, 0xFF, size_t(s->width));
    ++s->counter;
    return r;
}

int32_t ShearProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<Shear*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(s->lines);
        return Close(p, s);
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        for (int32_t k = 1; k < s->ring; ++k)
            if (int32_t r = SendSlot(p, s, self)) return r;
        ICL_SetCurTrans(p, self);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = FirstIn(p);
    const uint32_t n = std::min<uint32_t>(Length(in), uint32_t(s->width));
    const int64_t w = s->width, S = s->shift;
    for (int64_t j = 0; j < S; ++j) {
        const int64_t from = std::min(j * w / S, w), to = std::min((j + 1) * w / S, w);
        if (from >= int64_t(n)) break;
        const int64_t delay = s->negative ? S - 1 - j : j;
        memcpy(Slot(*s, s->counter + delay) + from, in->data + from, size_t(std::min<int64_t>(to, n) - from));
    }
    return SendSlot(p, s, self);
}

} // namespace

int32_t shear_Open(PipeLine* p, int32_t width, int32_t* lines, float degrees) {
    if (CurrentForm(p) != TRL_8BIT || width <= 0 || !lines || !std::isfinite(degrees)) return -1;
    // Beyond 45 degrees a line's segments would be shorter than a pixel.
    const double a = std::fabs(double(degrees));
    if (a > 45.0) return -1;
    const int64_t shift = int64_t(std::tan(a * kDegree) * double(width));
    if (shift <= 0) return 0;
    if (shift * int64_t(width) > kShearMaxRing || int64_t(*lines) + shift - 1 > INT32_MAX) return -1;
    auto* s = NewContext<Shear>(kShearModule);
    if (!s) return -1;
    s->width = width;
    s->shift = int32_t(shift);
    s->ring = int32_t(shift);
    s->negative = degrees < 0;
    s->lines = static_cast<uint8_t*>(RMM_AllocName(size_t(shift), size_t(width), kShearModule, 0));
    if (s->lines) memset(s->lines, 0xFF, size_t(shift) * size_t(width));
    if (!s->lines || ICL_AddTransToPipe(p, ShearProc, s, 0, ICL_KIND_FILTER, TRL_8BIT) != 0) {
        RMM_Free(s->lines);
        RMM_Free(s);
        return -1;
    }
    *lines += s->ring - 1;
    return 0;
}
