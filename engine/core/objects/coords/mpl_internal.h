// Arithmetic shared by the map sources: saturating integer results, turns by rotation code.
#pragma once

#include "vx/mpl.h"

#include <cmath>
#include <cstdint>

namespace vx::mpl {

// A double as a 32-bit ordinate: out-of-range values stick to the nearest end instead of
// wrapping, NaN becomes 0.
inline int32_t Sat(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline int32_t Sat64(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline int32_t Floor(double v) { return Sat(std::floor(v)); }
inline int32_t Ceil(double v) { return Sat(std::ceil(v)); }
inline int32_t Trunc(double v) { return Sat(v); }

// The image of (x, y) under a rotation code.
template <typename T> inline void Turn(int32_t code, T x, T y, T& ox, T& oy) {
    switch (code & 7) {
    case 0: ox = x; oy = y; break;
    case 1: ox = y; oy = -x; break;
    case 2: ox = -x; oy = -y; break;
    case 3: ox = -y; oy = x; break;
    case 4: ox = -x; oy = y; break;
    case 5: ox = y; oy = x; break;
    case 6: ox = x; oy = -y; break;
    default: ox = -y; oy = -x; break;
    }
}
// The code that undoes a code: quarter and three-quarter turns swap, the rest undo themselves.
inline int32_t InverseCode(int32_t code) {
    code &= 7;
    return code == 1 ? 3 : code == 3 ? 1 : code;
}

// Integer turn done in 64 bits so that negating INT_MIN cannot overflow.
inline void TurnI(int32_t code, int32_t x, int32_t y, int32_t& ox, int32_t& oy) {
    int64_t a, b;
    Turn<int64_t>(code, x, y, a, b);
    ox = Sat64(a);
    oy = Sat64(b);
}

inline void Normalise(MPL_Rect& r) {
    if (r.x1 > r.x2) { int32_t t = r.x1; r.x1 = r.x2; r.x2 = t; }
    if (r.y1 > r.y2) { int32_t t = r.y1; r.y1 = r.y2; r.y2 = t; }
}
inline void Normalise(MPL_FRect& r) {
    if (r.x1 > r.x2) { double t = r.x1; r.x1 = r.x2; r.x2 = t; }
    if (r.y1 > r.y2) { double t = r.y1; r.y1 = r.y2; r.y2 = t; }
}

inline bool Odd(const MPL_Map* map) { return (map->compRotation & 1) != 0; }

// Continued-fraction approximation of x with numerator and denominator at most limit;
// 1/0 when the integer part alone exceeds the limit.
void Rational(double x, int32_t* num, int32_t* den, int32_t limit);

// Keeps compX..compHeight in step with a normalised compRect.
void UpdateCompLocation(MPL_Map* map);

} // namespace vx::mpl
