// Sharpening and softening of interleaved RGB lines over a 3 x 3 block made of the two lines
// before each line and the line itself, so a line leaves as soon as it arrives.
#include <algorithm>
#include <cmath>

#include "filters.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "sharpen";

struct Sharpen {
    int32_t level;
    int32_t counter;  // lines seen
    int32_t width, lines;
    uint8_t* older;   // the line two back
    uint8_t* newer;   // the line one back
    uint8_t* spare;   // the line being filtered
    // Sharpening weights; softening's centre weight and divisor.
    double corner, edge;
    int32_t centre, divisor;
};

// A sum that the weights make exact in real numbers may land a hair below the integer.
constexpr double kTruncSlack = 1e-9;

void Filter(const Sharpen& s, const uint8_t* a, const uint8_t* b, const uint8_t* cur, uint8_t* out) {
    const size_t bytes = size_t(s.width) * 3;
    memcpy(out, cur, bytes);
    for (size_t i = 3; i + 3 < bytes; ++i) {
        const int32_t sides = a[i - 3] + a[i + 3] + b[i - 3] + b[i + 3];
        const int32_t middles = a[i] + b[i];
        const int32_t beside = cur[i - 3] + cur[i + 3];
        if (s.level >= 1) {
            const double v = s.corner * sides + s.edge * middles + s.edge * beside + 2.0 * cur[i];
            out[i] = uint8_t(std::clamp(v + kTruncSlack, 0.0, 255.0));
        } else {
            const int32_t v = (s.centre * cur[i] + sides + middles + beside) / s.divisor;
            out[i] = uint8_t(std::min(v, 255));
        }
    }
}

int32_t SharpenProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<Sharpen*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(s->older);
        RMM_Free(s->newer);
        RMM_Free(s->spare);
        return Close(p, s);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Msg* in = FirstIn(p);
    Trans* self = ICL_GetCurTrans(p);
    const size_t bytes = size_t(s->width) * 3;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data || size_t(out->capacity) < bytes) return -1;
    // A short line counts as padded with black.
    uint8_t* cur = s->spare;
    const uint32_t n = std::min<uint32_t>(Length(in), uint32_t(bytes));
    if (n) memcpy(cur, in->data, n);
    memset(cur + n, 0, bytes - n);
    if (s->counter < 2 || s->counter >= s->lines - 2)
        memcpy(out->data, cur, bytes);
    else
        Filter(*s, s->older, s->newer, cur, out->data);
    // The line two back is done with: its buffer takes the next line.
    s->spare = s->older;
    s->older = s->newer;
    s->newer = cur;
    ++s->counter;
    out->length = uint32_t(bytes);
    return Send(p, self);
}

} // namespace

int32_t sharpen_Open(PipeLine* p, int32_t width, int32_t lines, int32_t level) {
    if (CurrentForm(p) != TRL_RGB || width <= 0 || width > (INT32_MAX - 16) / 3) return -1;
    if (level == 0) return 0;
    auto* s = NewContext<Sharpen>(kModule);
    if (!s) return -1;
    s->level = std::clamp(level, -10, 10);
    s->width = width;
    s->lines = lines;
    if (s->level >= 1) {
        const double k = 1.0 / (51 - 5 * s->level);
        const double c = 1.0 / (4.0 * (k + 1.0));
        s->corner = -k * c;
        s->edge = -c;
    } else {
        s->centre = 5 * (s->level + 11);
        s->divisor = 5 * s->level + 63;
    }
    s->older = static_cast<uint8_t*>(RMM_CallocName(size_t(width), 3, kModule, 0));
    s->newer = static_cast<uint8_t*>(RMM_CallocName(size_t(width), 3, kModule, 0));
    s->spare = static_cast<uint8_t*>(RMM_CallocName(size_t(width), 3, kModule, 0));
    if (!s->older || !s->newer || !s->spare || ICL_AddTransToPipe(p, SharpenProc, s, 3 * width, ICL_KIND_INPLACE, TRL_RGB) != 0) {
        RMM_Free(s->older);
        RMM_Free(s->newer);
        RMM_Free(s->spare);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
