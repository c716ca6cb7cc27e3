// Shared by the baseline JPEG decoding stages: zig-zag order, the AAN inverse transform
// and the colour conversion, all integer.
#pragma once

#include <cstdint>

namespace vx::mark::jpeg {

// Natural position of each zig-zag index, extended so that a run past the end lands on 63.
inline constexpr uint8_t kZigzag[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

constexpr int32_t kBlockBytes = 256; // 64 32-bit coefficients

inline uint8_t Clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v); }

// 16.16 product, floored; a zero operand gives 0.
inline int32_t Mul(int32_t v, int32_t c) { return int32_t((int64_t(v) * c) >> 16); }

// Inverse transform of a prescaled block (rows, then columns); out gets the samples
// without the level shift, 8 per row. InverseDCT takes the vector unit where there is one,
// with the same results.
void InverseDCT(const int32_t* in, int32_t* out);
void InverseDCTScalar(const int32_t* in, int32_t* out);

// One MCU of coefficient blocks (h x v luma blocks, then Cb and Cr for three components)
// to the lines' planes at x0 (planes padded bytes apart), chroma replicated; false when
// the vector unit or the sampling is not there for it, and nothing is written.
bool McuToLines(const int32_t* in, int32_t h, int32_t v, int32_t components, int32_t transform, uint8_t* const* lines,
                int32_t x0, int32_t padded);

// Y with 128 added, Cb and Cr centred on 0.
inline void YCbCrToRGB(int32_t y, int32_t cb, int32_t cr, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = Clamp(y + 45 * cr / 32);
    g = Clamp(y - (11 * cb + 23 * cr) / 32);
    b = Clamp(y + 7 * cb / 4);
}

} // namespace vx::mark::jpeg
