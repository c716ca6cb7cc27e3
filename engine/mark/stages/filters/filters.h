// Filters of grey and colour lines: sharpening, colour balance, small-kernel convolution
// and the vertical shear that turns scanned grey lines by a small angle.
// The library's own stages: called directly, never through a stub.
#pragma once

#include <cstdint>

#include "vx/icl.h"
#include "vx/sel_clor.h"

// Sharpens (level 1..10) or softens (level -10..0) interleaved RGB lines over the two lines
// before each one; the first and last two lines and the edge columns pass unfiltered, and the
// components keep their order. A level beyond +-10 acts as +-10; level 0 adds nothing. -1 for
// another form than RGB.
int32_t sharpen_Open(PipeLine* p, int32_t width, int32_t lines, int32_t level);
inline int32_t sharpen_OpenStage(PipeLine* p, int32_t width, int32_t lines, int32_t level) {
    return sharpen_Open(p, width, lines, level);
}

// 8BIT: the deltas go into the colour table's entries (no stage); PLANES: a stage adds them
// to every pixel of each plane. Each result is clamped to 0..255. -1 for another form.
int32_t rgbchange_Open(PipeLine* p, SEL_CLOR* colours, int32_t lineBytes, int32_t red, int32_t green, int32_t blue);
inline int32_t rgbchange_Apply(PipeLine* p, SEL_CLOR* colours, int32_t lineBytes, int32_t red, int32_t green,
                               int32_t blue) {
    return rgbchange_Open(p, colours, lineBytes, red, green, blue);
}

// Kernel modes of the convolution.
enum { CONVOLVE_KERNEL = 1, CONVOLVE_BOX = 2 };
constexpr int32_t kConvolveMaxKernel = 63;  // largest kernel width or height
// Convolves lines with a KW x KH kernel (weights x 1024, >> 10, plus the bias, clamped to
// 0..255); edges repeat their outermost pixels. The colour map picks the chain: none or a grey
// map on 8BIT lines, a two-colour map on run tables (to grey and diffused back), a map of more
// than 256 colours on planes, any other palette through planes and diffused back to it.
// `kernel` holds KW x KH weights in row order (mode 1); mode 2 is a box. -1 on a wrong form,
// kernel or width.
int32_t convolve_Open(PipeLine* p, int32_t width, SEL_CLOR* colours, int32_t mode, int32_t kw, int32_t kh,
                      int32_t bias, const float* kernel);
inline int32_t convolve_OpenConvolve(PipeLine* p, int32_t width, SEL_CLOR* colours, int32_t mode, int32_t kw,
                                     int32_t kh, int32_t bias, const float* kernel) {
    return convolve_Open(p, width, colours, mode, kw, kh, bias, kernel);
}

// Largest ring of the shear, in bytes; a steeper angle or wider line is refused.
constexpr int64_t kShearMaxRing = int64_t(256) << 20;
// Shears 8BIT lines vertically by `degrees` (|angle| at most 45): each line is cut into S
// segments, S = trunc(tan(angle) x width), which land 0 .. S - 1 lines further down (up for a
// negative angle), white (255) where no segment lands; *lines grows by S - 1. -1 on a wrong
// form, a steeper angle or a ring beyond kShearMaxRing.
int32_t shear_Open(PipeLine* p, int32_t width, int32_t* lines, float degrees);
inline int32_t shear_OpenShear8Bit(PipeLine* p, int32_t width, int32_t* lines, float degrees) {
    return shear_Open(p, width, lines, degrees);
}
