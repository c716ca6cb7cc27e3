// Numeric helpers: the floating-point exception switch, rational approximation and the
// distance of a point from a line.
#include <xmmintrin.h>

#include <cmath>

#include "vx/sel_os.h"

extern "C" {

uint32_t SEL_LOG(int32_t) {
    // Mask invalid, denormal, divide by zero, overflow, underflow and inexact for the x87
    // unit and for SSE alike.
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<uint16_t>(cw | 0x3F);
    asm volatile("fldcw %0" : : "m"(cw));
    _mm_setcsr(_mm_getcsr() | 0x1F80);
    return cw;
}

void SEL_MATH_DoubleToRational(double value, int32_t* numerator, int32_t* denominator, int32_t limit) {
    int32_t n = 0, d = 1;
    if (value < 0) {
        n = value > INT32_MIN ? static_cast<int32_t>(std::trunc(value)) : INT32_MIN;
    } else if (limit <= 0 || !(std::trunc(value) <= static_cast<double>(limit))) {
        // Only the integer part is held against the limit (NaN fails the test too).
        n = 1;
        d = 0;
    } else {
        double a = std::trunc(value);
        int64_t h = static_cast<int64_t>(a), k = 1, hPrev = 1, kPrev = 0;
        double r = value - a;
        while (k <= limit) {
            if (r < 1.0 / limit) break;
            r = 1.0 / r;
            a = std::trunc(r);
            if (a > limit) break;   // the next convergent would pass the limit anyway
            int64_t hNext = static_cast<int64_t>(a) * h + hPrev;
            int64_t kNext = static_cast<int64_t>(a) * k + kPrev;
            r -= a;
            if (hNext > limit) break;
            hPrev = h;
            kPrev = k;
            h = hNext;
            k = kNext;
        }
        if (k > limit) {
            h = hPrev;
            k = kPrev;
        }
        n = static_cast<int32_t>(h);
        d = static_cast<int32_t>(k);
    }
    if (numerator) *numerator = n;
    if (denominator) *denominator = d;
}

double SEL_MATH_DistancePointLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
    double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0) {
        t = (dx * (static_cast<double>(px) - x1) + dy * (static_cast<double>(py) - y1)) / len2;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    }
    double ex = x1 + t * dx - px, ey = y1 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

} // extern "C"
