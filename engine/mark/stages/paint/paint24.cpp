// Colour planes painted into a 24-bit bitmap in one of the eight orientations.
#include <algorithm>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "paint24";

struct Paint24State {
    int32_t rotation;
    int32_t rowBytes;
    int64_t lineStep, pixelStep;
    int32_t pixels;
    int32_t painted, lines;
    uint8_t* next;
};

int32_t Paint24Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Paint24State*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return 0;
    }
    if (message == ICL_MSG_END) {
        // Lines that never came are black.
        for (; c->painted < c->lines; ++c->painted, c->next += c->lineStep) {
            uint8_t* px = c->next;
            for (int32_t i = 0; i < c->pixels; ++i, px += c->pixelStep) px[0] = px[1] = px[2] = 0;
        }
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    if (c->painted >= c->lines) return ICL_END;
    Msg* in[3] = {};
    Inputs(p, in, 3);
    const uint32_t n = std::min({Length(in[0]), Length(in[1]), Length(in[2]), uint32_t(c->pixels)});
    uint8_t* px = c->next;
    uint32_t i = 0;
    for (; i < n; ++i, px += c->pixelStep) {
        px[0] = in[2]->data[i];
        px[1] = in[1]->data[i];
        px[2] = in[0]->data[i];
    }
    // A short line leaves the rest of its pixels as they were.
    c->next += c->lineStep;
    return ++c->painted >= c->lines ? ICL_END : 0;
}

} // namespace

extern "C" int32_t iTRL_OpenPaint24Bit(PipeLine* p, const MPL_Rect* rect, int32_t rotation, SEL_BMAP* bitmap) {
    if (CurrentForm(p) != TRL_PLANES || !rect || !bitmap || !bitmap->pixels) return -1;
    const int64_t w = int64_t(rect->x2) - rect->x1 + 1, h = int64_t(rect->y2) - rect->y1 + 1;
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS));
    if (w != bitmap->width || h > bitmap->height || h <= 0 || w <= 0 || bits < 8) return -1;
    // Rows must hold three bytes a pixel.
    if (int64_t(bitmap->rowBytes) < 3 * w) return -1;
    if (SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_ROW_ORDER) == SEL_BMAP_ROWS_BOTTOM_UP)
        rotation = MPL_RotAdd(rotation, (rotation & 1) ? 4 : 6);
    if (rotation < 1 || rotation > 7) rotation = 0;
    auto* c = NewContext<Paint24State>(kModule);
    if (!c) return -1;
    const int64_t rb = bitmap->rowBytes;
    c->rotation = rotation;
    c->rowBytes = int32_t(rb);
    int64_t row = 0, col = 0;
    const bool across = rotation & 1; // lines run down the columns
    switch (rotation) {
    case 0: row = 0, col = 0, c->pixelStep = 3, c->lineStep = rb; break;
    case 1: row = h - 1, col = 0, c->pixelStep = -rb, c->lineStep = 3; break;
    case 2: row = h - 1, col = w - 1, c->pixelStep = -3, c->lineStep = -rb; break;
    case 3: row = 0, col = w - 1, c->pixelStep = rb, c->lineStep = -3; break;
    case 4: row = 0, col = w - 1, c->pixelStep = -3, c->lineStep = rb; break;
    case 5: row = 0, col = 0, c->pixelStep = rb, c->lineStep = 3; break;
    case 6: row = h - 1, col = 0, c->pixelStep = 3, c->lineStep = -rb; break;
    case 7: row = h - 1, col = w - 1, c->pixelStep = -rb, c->lineStep = -3; break;
    }
    c->pixels = int32_t(across ? h : w);
    c->lines = int32_t(across ? w : h);
    c->next = bitmap->pixels + row * rb + 3 * col;
    return AddNode(p, Paint24Proc, c, 0, ICL_KIND_INPLACE, TRL_MSB);
}
