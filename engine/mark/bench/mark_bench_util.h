// What the mark library's benches share: a clock, a grey scan to code and a source that hands
// prepared lines to a pipeline.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "vx/icl.h"

namespace markbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// A grey page: paper with sensor noise, lines of dark text strokes, a photo-like gradient.
inline std::vector<uint8_t> Scan(int w, int h) {
    std::vector<uint8_t> img(size_t(w) * h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 236 + int(rng() % 5);
            if ((y / 60) % 3 == 1 && (x / 9) % 7 < 3 && x > 200 && x < w - 200) v = 30 + int(rng() % 20);
            if (y > h * 2 / 3 && y < h * 2 / 3 + 800 && x > 400 && x < 2000) v = (x + y) % 256;
            img[size_t(y) * w + x] = uint8_t(v);
        }
    return img;
}

// A pipeline source giving each part as one message, in turn, then the end.
struct Parts {
    const std::vector<std::vector<uint8_t>>* parts;
    size_t pos;
};

inline int32_t PartsProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Parts*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->pos >= s->parts->size()) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    out->owns = 0;
    out->data = const_cast<uint8_t*>((*s->parts)[s->pos].data());
    out->length = uint32_t((*s->parts)[s->pos].size());
    ++s->pos;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

} // namespace markbench
