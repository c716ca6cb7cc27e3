// Colour planes painted into a 24-bit bitmap in one of the eight orientations.
#include <algorithm>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "mark_colour.h"
#include "os/cpu.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

// Writes incoming plane triples straight into the caller's bitmap, one line per data message.
// Opening reduces the orientation to a start address and two signed byte steps, so Paint24Proc has
// no cases per orientation and only moves next along. Lines whose pixels lie side by side in
// ascending order go through InterleavePlanes, which picks the SSSE3 or the plain loop; the others
// are stepped pixel by pixel. When the input ends early, the lines still owed are filled in.
constexpr const char* kPaint24Module = "paint24";

struct Paint24State {
    int32_t rotation;
    int32_t rowBytes;
    // Byte distances between neighbouring lines and neighbouring pixels of a line; negative ones
    // walk the bitmap upwards or leftwards.
    int64_t lineStep, pixelStep;
    int32_t pixels;
    // painted counts lines done and next moves with it, so next is the first pixel of line number
    // painted.
    int32_t painted, lines;
    uint8_t* next;
};

// Pixels (blue, green, red) of a row from the three planes' bytes.
void InterleaveAny(const uint8_t* __restrict red, const uint8_t* __restrict green, const uint8_t* __restrict blue,
                   uint8_t* __restrict px, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        px[3 * i] = blue[i];
        px[3 * i + 1] = green[i];
        px[3 * i + 2] = red[i];
    }
}

#if defined(__x86_64__)
// Sixteen pixels a step: each 16 bytes out gathers its bytes from the three planes by one
// shuffle of each.
[[gnu::target("ssse3")]] void InterleaveSsse3(const uint8_t* __restrict red, const uint8_t* __restrict green,
                                              const uint8_t* __restrict blue, uint8_t* __restrict px, uint32_t n) {
    // For every output byte, one plane's mask holds a source index and the other two hold 0x80,
    // which makes the shuffle write zero. The three results can therefore simply be ORed.
    struct Masks {
        alignas(16) uint8_t m[3][3][16]; // [out vector][plane: blue, green, red][byte]
    };
    static constexpr Masks kMasks = [] {
        Masks k{};
        for (int v = 0; v < 3; ++v)
            for (int plane = 0; plane < 3; ++plane)
                for (int b = 0; b < 16; ++b) {
                    // Position within the 48 bytes of a step. For v = 1, b = 0 it is 16: 16 % 3 =
                    // 1 selects green and 16 / 3 = 5 its sixth byte, matching px[3 * 5 + 1].
                    const int at = 16 * v + b;
                    k.m[v][plane][b] = at % 3 == plane ? uint8_t(at / 3) : 0x80;
                }
        return k;
    }();
    uint32_t i = 0;
    // Only whole groups of 16 are taken, so neither the 16-byte loads nor the 48 bytes stored pass
    // the end of the row.
    for (; i + 16 <= n; i += 16) {
        const __m128i planes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + i))};
        for (int v = 0; v < 3; ++v) {
            __m128i o = _mm_setzero_si128();
            for (int plane = 0; plane < 3; ++plane)
                o = _mm_or_si128(o, _mm_shuffle_epi8(planes[plane],
                                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m[v][plane]))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 3 * i + 16 * v), o);
        }
    }
    // The last n % 16 pixels: of 47, two steps do 32 and 15 are left for here.
    InterleaveAny(red + i, green + i, blue + i, px + 3 * i, n - i);
}
#endif

int32_t Paint24Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Paint24State*>(context);
    if (message == ICL_MSG_CLOSE) {
        // Only the state is freed; the bitmap stays with the caller.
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
    // Lines beyond the expected count are refused before next is used, as it then points outside
    // the painted area.
    if (c->painted >= c->lines) return ICL_END;
    Msg* in[3] = {};
    Inputs(p, in, 3);
    // The shortest plane sets the count, capped at the line's pixels so that a longer input cannot
    // run over the row.
    const uint32_t n = std::min({Length(in[0]), Length(in[1]), Length(in[2]), uint32_t(c->pixels)});
    // The planes' rows held in locals: the bitmap's bytes are not theirs, so the loop need
    // not load them again after every store.
    const uint8_t* __restrict red = in[0]->data;
    const uint8_t* __restrict green = in[1]->data;
    const uint8_t* __restrict blue = in[2]->data;
    uint8_t* __restrict px = c->next;
    // A step of 3 occurs in orientations 0 and 6 only; the rest are mirrored or run down columns,
    // which the interleaver cannot write.
    if (c->pixelStep == 3) {
        InterleavePlanes(red, green, blue, px, n);
    } else {
        const int64_t step = c->pixelStep;
        for (uint32_t i = 0; i < n; ++i, px += step) {
            px[0] = blue[i];
            px[1] = green[i];
            px[2] = red[i];
        }
    }
    // A short line leaves the rest of its pixels as they were.
    c->next += c->lineStep;
    // The end is reported with the last line itself, without waiting for one more message.
    return ++c->painted >= c->lines ? ICL_END : 0;
}

} // namespace

void vx::mark::InterleavePlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* px,
                                uint32_t n) {
#if defined(__x86_64__)
    // The processor is asked once, on the first call, and the answer kept for later rows.
    static const bool ssse3 = os::cpu::HasSsse3();
    if (ssse3) return InterleaveSsse3(red, green, blue, px, n);
#endif
    InterleaveAny(red, green, blue, px, n);
}

extern "C" int32_t iTRL_OpenPaint24Bit(PipeLine* p, const MPL_Rect* rect, int32_t rotation, SEL_BMAP* bitmap) {
    if (CurrentForm(p) != TRL_PLANES || !rect || !bitmap || !bitmap->pixels) return -1;
    // Rectangle edges are inclusive: x1 = 0 and x2 = 99 make 100 pixels. The 64-bit sums keep
    // extreme corners from overflowing.
    const int64_t w = int64_t(rect->x2) - rect->x1 + 1, h = int64_t(rect->y2) - rect->y1 + 1;
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS));
    // The width must match the bitmap exactly, while the height may be less; only the rectangle's
    // size counts, since painting starts from the bitmap's own corners.
    if (w != bitmap->width || h > bitmap->height || h <= 0 || w <= 0 || bits < 8) return -1;
    // Rows must hold three bytes a pixel.
    if (int64_t(bitmap->rowBytes) < 3 * w) return -1;
    if (SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_ROW_ORDER) == SEL_BMAP_ROWS_BOTTOM_UP)
        rotation = MPL_RotAdd(rotation, (rotation & 1) ? 4 : 6);
    // Comes after the row-order adjustment so that its result is checked too; anything outside 1
    // to 7 paints as 0.
    if (rotation < 1 || rotation > 7) rotation = 0;
    auto* c = NewContext<Paint24State>(kPaint24Module);
    if (!c) return -1;
    const int64_t rb = bitmap->rowBytes;
    c->rotation = rotation;
    c->rowBytes = int32_t(rb);
    int64_t row = 0, col = 0;
    const bool across = rotation & 1; // lines run down the columns
    // row and col give the pixel where the first line starts. With h = 2 and rb = 12, orientation
    // 1 starts at byte 12, puts its second pixel at byte 0 and starts its second line at byte 15.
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
    // Odd orientations swap the roles: a line then has h pixels and there are w lines.
    c->pixels = int32_t(across ? h : w);
    c->lines = int32_t(across ? w : h);
    c->next = bitmap->pixels + row * rb + 3 * col;
    return AddNode(p, Paint24Proc, c, 0, ICL_KIND_INPLACE, TRL_MSB);
}
