// Shared by the baseline JPEG encoding stages: the widest line, the colour conversion, the
// block messages between the stages and the quantisation rule the JFIF header declares.
#pragma once

#include <cstdint>

#include "jfif_tables.h"

namespace vx::mark::jpeg {

constexpr int32_t kMaxEncodeWidth = 128000;

// Sample block: a tag byte ('Y', 'U' for Cb, 'V' for Cr), then 64 signed samples row by row.
constexpr uint32_t kSampleBlockBytes = 65;
// Coefficient block: a 32-bit tag word, then 64 signed 32-bit coefficients in natural order.
constexpr uint32_t kCoefficientBlockBytes = 4 + 64 * 4;

// Y - 128, Cb and Cr centred on 0; integer, divisions toward zero. Every result fits a
// signed byte for 8-bit input.
inline void RgbToYCbCr(int32_t r, int32_t g, int32_t b, int8_t& y, int8_t& cb, int8_t& cr) {
    const int32_t l = (38 * r + 75 * g + 15 * b) / 128;
    y = int8_t(l - 128);
    cb = int8_t(9 * (b - l) / 16);
    cr = int8_t(91 * (r - l) / 128);
}

// The quantiser of one table entry for the table scale S (256: the entry as it is), held
// to what an 8-bit table can declare.
inline int32_t Quantiser(int32_t entry, int32_t scale) {
    const int64_t q = (int64_t(entry) * scale + 128) / 256;
    return q < 1 ? 1 : q > 255 ? 255 : int32_t(q);
}

// The forward transform of one sample block and its quantisation with 16.16 reciprocals
// (natural order). ForwardDCT takes the vector unit where there is one, with the same
// results; the vector form answers false, writing nothing, where there is none.
void ForwardDCT(const int8_t* samples, const int32_t* reciprocals, int32_t* out);
void ForwardDCTScalar(const int8_t* samples, const int32_t* reciprocals, int32_t* out);
bool ForwardDCTVector(const int8_t* samples, const int32_t* reciprocals, int32_t* out);
// Two blocks at once, each as ForwardDCT; false, writing nothing, where there is no vector unit.
bool ForwardDCTVectorPair(const int8_t* samplesA, const int32_t* reciprocalsA, int32_t* outA,
                          const int8_t* samplesB, const int32_t* reciprocalsB, int32_t* outB);

// Bit i set for each coefficient i (natural order) that is not zero.
uint64_t NonZeroMask(const int32_t* coefficients);

} // namespace vx::mark::jpeg
