// Dimension geometry shared by every kind: orientation, the flip test, angles and the value text.
#include "dgn8a.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dgn8a {

void DimGeometry::ResetGeometry(int32_t threeD) {
    pointIndex = 1;
    mode = 4;
    textOutside = 0;
    textLength = secondCounter = 0;
    textExtent = 0;
    is3D = threeD;
    flip = 0;
}

void DimGeometry::SetOrientation(const double* o) {
    if (!is3D) {
        memcpy(orientation, o, 4 * sizeof(double));
        return;
    }
    const double w = o[0], x = o[1], y = o[2], z = o[3];
    const double m[9] = {w * w + x * x - y * y - z * z, 2 * (w * z + x * y), 2 * (x * z - w * y),
                         2 * (x * y - w * z),         w * w - x * x + y * y - z * z, 2 * (w * x + y * z),
                         2 * (x * z + w * y),         2 * (y * z - w * x),  w * w - x * x - y * y + z * z};
    memcpy(orientation, m, sizeof m);
}

void DimGeometry::DecideFlip(const double* P, const double* Q, double angle) {
    const double a = angle < 0 ? angle + kTwoPi : angle;
    // Exact equalities: only a direction stored as the constant itself is the opposite one.
    if (P[0] > Q[0]) flip = a == 0 || (P[1] > Q[1] && a == kTwoPi);
    else if (P[0] < Q[0]) flip = a == kPi;
    else if (P[1] > Q[1]) flip = a == kHalfPi;
    else if (P[1] < Q[1]) flip = a == 4.7123889801;
    else flip = 0;
}

void DimGeometry::ResolveRelativePoints(double* points, uint32_t n, const uint8_t* relative) {
    for (uint32_t i = 1; i < n; ++i)
        if (relative[i] & 2)
            for (int d = 0; d < 3; ++d) points[3 * size_t(i) + d] += points[d];
}

void DimGeometry::SlopeIntersection(const double* P, double a, const double* Q, double b, double out[2]) {
    if (b - a == 0) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = (b * Q[0] - a * P[0] + P[1] - Q[1]) / (b - a);
    out[1] = a * (out[0] - P[0]) + P[1];
}

double DimGeometry::SegmentAngle(const double* P, const double* Q) {
    if (P[0] == Q[0]) return kHalfPi;
    const double* from = P[0] < Q[0] ? P : Q;
    const double* to = from == P ? Q : P;
    return std::atan2(to[1] - from[1], to[0] - from[0]);
}

double DimGeometry::NormaliseAngle(double a) {
    if (!std::isfinite(a)) return 0;
    while (a < 0) a += kTwoPi;
    while (a >= kTwoPi) a -= kTwoPi;
    return a;
}

int32_t DimGeometry::DecimalsFromAccuracy(int32_t code) {
    switch (code) {
    case 0: return 0;
    case 1: case 129: return 1;
    case 4: case 136: return 4;
    case 8: case 128: return 8;
    case 16: return 16;
    case 32: return 32;
    case 132: return 3;
    case 144: return 5;
    case 160: return 6;
    case 192: return 7;
    default: return 2;
    }
}

void DimGeometry::FormatValue(char* buffer, size_t size, double value, int32_t d, int32_t keepZeros) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    const int32_t n = d < 0 ? -d : d;
    if (!std::isfinite(value)) value = 0;
    const double scaled = value * std::pow(10.0, n);
    if (std::fabs(scaled - std::trunc(scaled)) > 0.5) value += (value < 0 ? -0.5 : 0.5) * std::pow(10.0, -n);
    // Fixed notation at n decimals is the digits rounded to (integer digits + n) places.
    char digits[400];
    snprintf(digits, sizeof digits, "%.*f", int(n > 340 ? 340 : n), value);
    snprintf(buffer, size, "%s", digits);
    if (d > 0 && !keepZeros && strchr(buffer, '.')) {
        size_t len = strlen(buffer);
        while (len > 0 && buffer[len - 1] == '0') buffer[--len] = 0;
        if (len > 0 && buffer[len - 1] == '.') buffer[--len] = 0;
    }
}

void DimGeometry::StripLeadingZeros(char* t) {
    size_t k = 0;
    while (t[k] == '0') ++k;
    memmove(t, t + k, strlen(t + k) + 1);
}

void DimGeometry::MakeValueText(int32_t accuracy, const double* dimScale) {
    textLength = 0;
    char out[64] = {};
    if (mode != 0) {
        FormatValue(out, 50, (dimScale ? *dimScale : 1.0) * measured * 0.0001, DecimalsFromAccuracy(accuracy), 0);
        StripLeadingZeros(out);
    } else {
        FormatValue(out, 25, measured, DecimalsFromAccuracy(accuracy), 0);
        strncat(out, " ", sizeof out - strlen(out) - 1);
    }
    snprintf(text, sizeof text, "%s", out);
    textLength = int32_t(strlen(text)) + (mode == 2 ? 2 : 0);
}

}  // namespace dgn8a
