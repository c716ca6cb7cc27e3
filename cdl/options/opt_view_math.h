// The view pages' numbers: the scale slider, the scroll and zoom steps, the centre field.
#pragma once

#include <cmath>
#include <cstdint>

namespace vx::cdl {

// The slider runs 0..1000 over the scales 0.01..100 on a logarithmic scale.
inline double ScaleFromSlider(int32_t p) { return std::pow(10.0, (p - 500) * 0.004); }
inline int32_t SliderFromScale(double s) {
    if (s < 0.01) return 0;
    return int32_t(std::trunc(250.0 * std::log10(s) + 500.0));
}
// Decimals a scale is shown with.
inline int32_t ScaleDecimals(double s) { return s < 1 ? 3 : s < 10 ? 2 : s < 100 ? 1 : 0; }

// The scroll step is shown in percent and kept as a fraction within 0.001..1.0.
inline float ScrollStepFromPercent(double percent) {
    double v = percent * 0.01;
    if (v < 0.001) v = 0.001;
    if (v > 1.0) v = 1.0;
    return float(v);
}
inline double PercentFromScrollStep(float step) { return double(step) * 100.0 + 0.0001; }

// The zoom step is a factor of at least 1.01; a typed fraction means its reciprocal.
inline float ZoomStepFromTyped(double typed) {
    double v = std::fabs(typed);
    if (v < 1.0 && v > 0.000001) v = 1.0 / v;
    if (v < 1.01) v = 1.01;
    return float(v);
}

// Centre mode: cells 1..9 row by row from the top left, by thirds of the field.
inline int32_t CentreCell(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 5;
    int32_t col = x * 3 / width, row = y * 3 / height;
    col = col < 0 ? 0 : col > 2 ? 2 : col;
    row = row < 0 ? 0 : row > 2 ? 2 : row;
    return row * 3 + col + 1;
}

} // namespace vx::cdl
