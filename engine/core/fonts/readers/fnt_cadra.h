// Cadra stroke fonts: the spline of curve strokes and the JIS rows of Kanji files, shared
// by the reader and its tests.
#pragma once

#include <cstdint>
#include <vector>

namespace vx::fnt {

// A curve stroke's points (x, -y pairs in font units) as the spline through every third
// point, 21 samples per span (x, y pairs); empty with fewer than two knots.
std::vector<double> CadraCurvePoints(const std::vector<double>& xy);
// The Shift-JIS code of JIS row byte j1 and cell byte j2; 0 outside the rows and cells.
uint16_t CadraShiftJis(int32_t j1, int32_t j2);

} // namespace vx::fnt
