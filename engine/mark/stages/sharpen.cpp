// Sharpening of interleaved RGB lines: each channel by itself over a 3 x 3 neighbourhood, one
// line behind its input; edges repeat their outermost pixels.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "filters.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Sharpens RGB lines by pushing each channel value away from its eight neighbours. SharpenProc
// keeps three rows and, from the second line on, has Emit send the middle one, which Row computes
// into the shared out buffer. The rows then move up by one, and the end message sends the last
// line with itself as the line below.
struct Sharpen {
    int32_t width, lines, seen, sent;
    double k;
    std::vector<uint8_t> rows[3];   // the line before, the line to send, the line after
    std::vector<uint8_t> out;
};

void Row(Sharpen* s, const uint8_t* above, const uint8_t* here, const uint8_t* below) {
    const int32_t w = s->width;
    for (int32_t x = 0; x < w; ++x) {
        // At the margins the pixel itself stands in for the missing neighbour; with width 1 both
        // sides are column 0.
        const int32_t l = std::max(x - 1, 0), r = std::min(x + 1, w - 1);
        for (int32_t c = 0; c < 3; ++c) {
            auto at = [&](const uint8_t* row, int32_t px) { return int32_t(row[size_t(px) * 3 + size_t(c)]); };
            const int32_t centre = at(here, x);
            const int32_t sum = at(above, l) + at(above, x) + at(above, r) + at(here, l) + at(here, r) +
                                at(below, l) + at(below, x) + at(below, r);
            // Equals centre + k * (8 * centre - sum), so flat areas stay as they are. With k 0.5,
            // centre 100 and eight neighbours of 90, it gives 500 - 360 = 140.
            const double v = centre * (1.0 + 8.0 * s->k) - s->k * sum;
            s->out[size_t(x) * 3 + size_t(c)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    }
}

int32_t Emit(PipeLine* p, Sharpen* s, const uint8_t* above, const uint8_t* here, const uint8_t* below) {
    Row(s, above, here, below);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* o = ICL_GetNextOutMsg(p);
    if (!o) return -1;
    // The data stays in the stage's own buffer, which the next Emit overwrites.
    o->owns = 0;
    o->data = s->out.data();
    o->length = uint32_t(s->out.size());
    ++s->sent;
    return Send(p, self);
}

int32_t SharpenProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<Sharpen*>(context);
    switch (message) {
    case ICL_MSG_CLOSE: {
        s->~Sharpen();
        return Close(p, s);
    }
    case ICL_MSG_DATA: {
        Msg* in = FirstIn(p);
        const size_t bytes = size_t(s->width) * 3;
        std::vector<uint8_t>& next = s->rows[2];
        // Clearing first makes a short or missing line end in zeros instead of leftovers from an
        // older row; bytes beyond the width are cut off.
        std::fill(next.begin(), next.end(), 0);
        if (in && in->data) memcpy(next.data(), in->data, std::min<size_t>(in->length, bytes));
        ++s->seen;
        if (s->seen == 1) {
            s->rows[1] = next;   // the first line is its own line above
            s->rows[0] = next;
            return 0;
        }
        const int32_t r = Emit(p, s, s->rows[0].data(), s->rows[1].data(), next.data());
        // Swaps exchange buffers without copying pixels: the sent line becomes the one above, the
        // new line the middle one, and the oldest buffer is reused for input. This must follow
        // Emit, which still reads the old order.
        std::swap(s->rows[0], s->rows[1]);
        std::swap(s->rows[1], s->rows[2]);
        return r;
    }
    case ICL_MSG_END:
        if (s->seen > s->sent) {
            const int32_t r = Emit(p, s, s->rows[0].data(), s->rows[1].data(), s->rows[1].data());
            if (r < 0) return r;
        }
        return ICL_SendMsg(p, message);
    default: return ICL_SendMsg(p, message);
    }
}

} // namespace

int32_t sharpen_OpenStage(PipeLine* p, int32_t width, int32_t lines, int32_t amount) {
    // The upper limit keeps 3 * width within int32_t for the message size below.
    if (CurrentForm(p) != TRL_RGB || width <= 0 || width > (1 << 24)) return -1;
    if (amount == 0) return 0;
    auto* s = NewContext<Sharpen>("sharpen");
    if (!s) return -1;
    new (s) Sharpen{};
    s->width = width;
    s->lines = lines;
    s->k = amount / 100.0;
    for (auto& r : s->rows) r.assign(size_t(width) * 3, 0);
    s->out.assign(size_t(width) * 3, 0);
    if (ICL_AddTransToPipe(p, SharpenProc, s, 3 * width, ICL_KIND_FILTER, TRL_RGB) != 0) {
        // The vectors hold memory of their own, which RMM_Free would not release, so the
        // destructor runs first.
        s->~Sharpen();
        RMM_Free(s);
        return -1;
    }
    return 0;
}
