// Dimension geometry shared by every kind: orientation, the flip test, angles and the value text.
#include "dgn8a.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dgn8a {

namespace {

// A field that would end past size, or null data, reads as zero instead of failing: a double at
// 136 needs at least 144 bytes. The memcpy lets a field sit at any alignment.
template <typename T>
T DimField(const void* data, size_t size, size_t at) {
    T v{};
    if (data && at + sizeof v <= size) memcpy(&v, static_cast<const uint8_t*>(data) + at, sizeof v);
    return v;
}

// The kinds whose terminators always point outward.
bool AlwaysOutward(uint8_t kind) {
    return (kind >= 5 && kind <= 9) || kind == 11 || kind == 12 || kind == 17 || kind == 18 || kind == 50 || kind == 51 ||
           kind == 53;
}

}  // namespace

// A short block is not reported; its missing tail fields are simply zero. A zero pointCount then
// makes RadialText use the caller's count.
DimFields DimFields::From(const void* data, size_t size) {
    DimFields f;
    f.scale = DimField<double>(data, size, 16);
    f.kind = DimField<uint8_t>(data, size, 29);
    f.pointCount = DimField<uint8_t>(data, size, 31);
    f.textWidth = DimField<double>(data, size, 48);
    f.textHeight = DimField<double>(data, size, 56);
    f.textOffset = DimField<double>(data, size, 104);
    f.terminatorLength = DimField<double>(data, size, 128);
    f.terminatorWidth = DimField<double>(data, size, 136);
    return f;
}

// These offsets belong to the style block and are unrelated to those in DimFields, although both
// read a double at 128.
DimStyleFields DimStyleFields::From(const void* data, size_t size) {
    DimStyleFields f;
    f.accuracy = DimField<int32_t>(data, size, 40);
    f.justification = DimField<uint8_t>(data, size, 53);
    f.extensionOffset = DimField<double>(data, size, 120);
    f.extensionLength = DimField<double>(data, size, 128);
    f.terminatorGap = DimField<double>(data, size, 144);
    f.fitFlags = DimField<uint8_t>(data, size, 152);
    f.terminatorMode = DimField<uint8_t>(data, size, 155);
    f.arcSpacing = DimField<double>(data, size, 256);
    f.textLift = DimField<double>(data, size, 328);
    f.textMargin = DimField<double>(data, size, 336);
    f.outsideMargin = DimField<double>(data, size, 376);
    return f;
}

// Runs before SetOrientation and OrientLinear, which both use is3D to decide how the orientation
// is laid out. The starting mode is non-zero, so MakeValueText scales the value unless mode is
// changed.
void DimGeometry::ResetGeometry(int32_t threeD) {
    pointIndex = 1;
    mode = 4;
    textOutside = 0;
    textLength = secondCounter = 0;
    textExtent = 0;
    is3D = threeD;
    flip = 0;
}

// In 2D the four doubles are already a matrix, row by row. In 3D they are a quaternion, w first,
// expanded to nine values by rows; w = z = sqrt(1/2) gives the rows (0,1,0), (-1,0,0), (0,0,1).
// Nothing is normalised here, so a quaternion of length r scales the matrix by r squared.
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

// Sets flip when the angle points straight away from Q as seen from P. With P to the right of Q,
// the way to Q is leftward, so angle 0 is the opposite one. Points that coincide never flip.
void DimGeometry::DecideFlip(const double* P, const double* Q, double angle) {
    // One added turn is enough for an atan2 result. A tiny negative angle such as -1e-20 rounds to
    // kTwoPi itself, which is how a can equal that constant below.
    const double a = angle < 0 ? angle + kTwoPi : angle;
    // Exact equalities: only a direction stored as the constant itself is the opposite one.
    if (P[0] > Q[0]) flip = a == 0 || (P[1] > Q[1] && a == kTwoPi);
    else if (P[0] < Q[0]) flip = a == kPi;
    else if (P[1] > Q[1]) flip = a == kHalfPi;
    else if (P[1] < Q[1]) flip = a == 4.7123889801;
    else flip = 0;
}

// Works in place and adds point 0 to each flagged point, so a second call would add it again.
// Point 0 itself is never moved, which makes the order of the others irrelevant. The flags need n
// entries.
void DimGeometry::ResolveRelativePoints(double* points, uint32_t n, const uint8_t* relative) {
    for (uint32_t i = 1; i < n; ++i)
        if (relative[i] & 2)
            for (int d = 0; d < 3; ++d) points[3 * size_t(i) + d] += points[d];
}

// Intersects the line through P with slope a and the line through Q with slope b. P (0,0) with
// slope 1 and Q (4,0) with slope -1 give (2,2). Parallel lines give (0,0), which a caller cannot
// tell from a real crossing at the origin.
void DimGeometry::SlopeIntersection(const double* P, double a, const double* Q, double b, double out[2]) {
    if (b - a == 0) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = (b * Q[0] - a * P[0] + P[1] - Q[1]) / (b - a);
    out[1] = a * (out[0] - P[0]) + P[1];
}

// The points are ordered left to right first, so swapping P and Q gives the same angle and text
// along it is not upside down. A vertical segment, or two equal points, gives kHalfPi.
double DimGeometry::SegmentAngle(const double* P, const double* Q) {
    if (P[0] == Q[0]) return kHalfPi;
    const double* from = P[0] < Q[0] ? P : Q;
    const double* to = from == P ? Q : P;
    return std::atan2(to[1] - from[1], to[0] - from[0]);
}

// The result lies in [0, kTwoPi). The finite check also keeps the loops from running forever on an
// infinity. Subtraction comes second because a tiny negative angle can round up to exactly kTwoPi
// and must then drop to 0.
double DimGeometry::NormaliseAngle(double a) {
    if (!std::isfinite(a)) return 0;
    while (a < 0) a += kTwoPi;
    while (a >= kTwoPi) a -= kTwoPi;
    return a;
}

// The code is looked up, not used as a count: 132 gives three decimals and 144 gives five. Codes
// not listed, negative ones included, give two.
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

// The size of d is the number of decimals and its sign is a switch: trailing zeros are trimmed
// only for positive d with keepZeros off. So 2.5 becomes "2.5" for d = 3 but "2.500" for d = -3.
// Non-finite values are written as 0, and the result is cut to fit the buffer.
void DimGeometry::FormatValue(char* buffer, size_t size, double value, int32_t d, int32_t keepZeros) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    const int32_t n = d < 0 ? -d : d;
    if (!std::isfinite(value)) value = 0;
    // Rounded once, at n decimals, halves away from zero. Adding half a last place first (when
    // the scaled fraction passes 0.5) rounded twice: 1028.6, held as 1028.5999..., became
    // 1028.601 at three decimals. The C library rounds the exact value correctly but a half to
    // even: a value exactly halfway (at most n + 1 binary places, an odd count of them) is
    // written exactly with one more decimal, its final 5 dropped and the rest counted up.
    const int32_t places = n > 340 ? 340 : n;
    // The halfway branch needs at most a sign, 16 integer digits, a point, 341 decimals, one
    // carried digit and the terminator, so it fits. In the other branch snprintf cuts anything
    // longer.
    char digits[400];
    // An odd integer here means the value lies exactly halfway: 0.125 at two places gives 0.125 *
    // 8 = 1, is printed as "0.125", loses the 5 and is counted up to "0.13". Doubles from 2^53
    // upward are all even, so the bound excludes no halfway value.
    const double twice = std::ldexp(value, places + 1);
    if (std::fabs(twice) < 0x1p53 && twice == std::trunc(twice) && std::fmod(twice, 2.0) != 0) {
        snprintf(digits, sizeof digits, "%.*f", int(places + 1), value);
        size_t end = strlen(digits) - 1;   // the final 5
        digits[end] = 0;
        if (places == 0) digits[--end] = 0;   // and the point before it
        // Adds one to the last kept digit, carrying leftward through nines and stepping over the
        // point. SIZE_MAX marks a carry that was absorbed; any other value is where a new leading
        // 1 belongs.
        size_t at = end;
        while (at > 0) {
            char& c = digits[--at];
            if (c == '.') continue;
            if (c == '-') {
                // Steps back past the sign so the new digit goes after it: -9.5 at no decimals
                // becomes "-9", then "-0", then "-10".
                ++at;
                break;
            }
            if (c != '9') {
                ++c;
                at = SIZE_MAX;
                break;
            }
            c = '0';
        }
        if (at != SIZE_MAX) {   // carried past the first digit
            // The length includes the terminator, so the shifted text stays a valid string.
            memmove(digits + at + 1, digits + at, strlen(digits + at) + 1);
            digits[at] = '1';
        }
    } else {
        snprintf(digits, sizeof digits, "%.*f", int(places), value);
    }
    snprintf(buffer, size, "%s", digits);
    // The point is required because trimming a whole number would change its value, turning 100
    // into 1. With a point, "1200.00" stops at "1200." and then loses the point.
    if (d > 0 && !keepZeros && strchr(buffer, '.')) {
        size_t len = strlen(buffer);
        while (len > 0 && buffer[len - 1] == '0') buffer[--len] = 0;
        if (len > 0 && buffer[len - 1] == '.') buffer[--len] = 0;
    }
}

// Edits the text in place, so "0.5" becomes ".5". A negative value keeps its zero, because the
// scan stops at the sign.
void DimGeometry::StripLeadingZeros(char* t) {
    size_t k = 0;
    // A zero value keeps its one digit: an empty text would show nothing at all.
    while (t[k] == '0' && t[k + 1] != 0) ++k;
    memmove(t, t + k, strlen(t + k) + 1);
}

// Needs measured to be set, and must run before DiameterText, which uses textLength. Outside mode
// 0 a measured 5000 with no scale and two decimals becomes 0.5 and then ".5", length 2. Mode 2
// adds 2 to the length without adding characters to the text.
void DimGeometry::MakeValueText(int32_t accuracy, const double* dimScale) {
    textLength = 0;
    char out[64] = {};
    if (mode != 0) {
        FormatValue(out, 50, (dimScale ? *dimScale : 1.0) * measured * 0.0001, DecimalsFromAccuracy(accuracy), 0);
        StripLeadingZeros(out);
    } else {
        FormatValue(out, 25, measured, DecimalsFromAccuracy(accuracy), 0);
        // The blank is added after zero trimming and counts in textLength, so "45 " has length 3.
        strncat(out, " ", sizeof out - strlen(out) - 1);
    }
    snprintf(text, sizeof text, "%s", out);
    textLength = int32_t(strlen(text)) + (mode == 2 ? 2 : 0);
}

// Writes twelve doubles: the tip twice, then the two wing ends in the order a, b, b, a. Shape 2
// uses s on both sides with opposite signs, making a stroke through the tip; other shapes use u1
// and u2.
void DimGeometry::TerminatorPoints(const double* tip, const double* u1, const double* u2, const double* s, int32_t shape,
                                   int32_t which) {
    double* t = which == 1 ? terminator1 : terminator2;
    const double* a = shape == 2 ? s : u1;
    const double* b = shape == 2 ? s : u2;
    const double sign = shape == 2 ? -1 : 1;
    const double pts[6][2] = {{tip[0], tip[1]},
                              {tip[0], tip[1]},
                              {tip[0] + a[0], tip[1] + a[1]},
                              {tip[0] + sign * b[0], tip[1] + sign * b[1]},
                              {tip[0] + sign * b[0], tip[1] + sign * b[1]},
                              {tip[0] + a[0], tip[1] + a[1]}};
    memcpy(t, pts, sizeof pts);
    // Both flags are set whichever slot was filled, so a single call also marks the other
    // terminator present with the points it already held.
    terminator1Present = terminator2Present = 1;
}

// Wing vectors are found by turning alpha by the half angle phi each way: length 3 and width 8
// give h = 4 and wing 5. The n vectors are their opposites, and flip reverses the whole set for a
// line that runs against alpha.
void DimGeometry::PlaceTerminators(const DimFields& d, const DimStyleFields& style, double alpha, int32_t which) {
    const double L = d.terminatorLength, h = d.terminatorWidth / 2;
    wing = std::sqrt(L * L + h * h);
    const double S = std::sqrt(L / 2 * (L / 2) + h * h), phi = std::atan2(h, L), psi = std::atan2(h, L / 2);
    const double k = flip ? -1 : 1;
    const double u1[2] = {k * wing * std::cos(alpha + phi), k * wing * std::sin(alpha + phi)};
    const double u2[2] = {k * wing * std::cos(alpha - phi), k * wing * std::sin(alpha - phi)};
    const double s[2] = {k * S * std::cos(alpha + psi), k * S * std::sin(alpha + psi)};
    const double n1[2] = {-u1[0], -u1[1]}, n2[2] = {-u2[0], -u2[1]}, ns[2] = {-s[0], -s[1]};
    // Kind decides first, then the fixed modes 4, 2 and 6; only the remaining modes compare the
    // room needed with measured. With text width 10 and gap 2, mode 0 normally needs 19 and the
    // others 14.
    bool outward;
    if (AlwaysOutward(d.kind)) {
        outward = true;
    } else if (style.terminatorMode == 4) {
        outward = true;
    } else if (style.terminatorMode == 2 || style.terminatorMode == 6) {
        outward = false;
    } else {
        const double tw = d.textWidth, th = d.textHeight, g = style.terminatorGap;
        double room;
        if (style.terminatorMode == 0) {
            double c = tw / 2 + tw;
            if (style.justification == 48 && lineStart[1] != lineEnd[1]) {
                // This is the length a line at alpha spends crossing the text height. For a 10 by
                // 4 text at 30 degrees it is 8. At 10 degrees it is about 23, longer than the
                // diagonal of 10.8, so the text width is used instead.
                c = th / std::fabs(std::sin(alpha));
                if (std::sqrt(tw * tw + th * th) < c) c = tw;
            }
            room = 2 * g + c;
        } else {
            room = 2 * g + tw;
        }
        outward = room <= measured;
    }
    if (outward) {
        // Outward wings lie inside the line, inward ones beyond its ends. The slots change ends
        // with the direction: terminator2 is at lineEnd here but at lineStart in the inward case.
        // Unless which is 2, only terminator2 is placed.
        TerminatorPoints(lineEnd, n1, n2, ns, 1, 2);
        if (which == 2) TerminatorPoints(lineStart, u1, u2, s, 1, 1);
    } else {
        TerminatorPoints(lineStart, n1, n2, ns, 1, 2);
        if (which == 2) TerminatorPoints(lineEnd, u1, u2, s, 1, 1);
    }
}

// Leaves its result either in line with lineSplit 0 or in piece1 and piece2 with lineSplit 1, so
// readers must check lineSplit first. Line ends, flip and measured must be settled before the
// call.
void DimGeometry::SplitDimensionLine(const DimFields& d, const DimStyleFields& style, double alpha, double alpha2) {
    const double m = measured;
    const uint8_t kind = d.kind;
    // For most kinds the usable length shrinks with the angle between the two directions: 10 at 30
    // degrees leaves 5. It is used only for the fit tests of mode 0; the positions use m.
    const double A = (kind == 11 || kind == 12 || kind == 17 || kind == 18) ? m : std::fabs(std::sin(alpha - alpha2)) * m;
    const double tw = d.textWidth, th = d.textHeight, g = style.terminatorGap, M = style.outsideMargin;
    const double dir[2] = {std::cos(alpha), std::sin(alpha)};
    const bool horizontal = lineStart[1] == lineEnd[1];
    double s = 0, t = 0;
    if (!horizontal) {
        // s and t are the half gap around centred text, across and up. The line normally leaves
        // through the top and bottom of the text; a shallow one leaves through the sides, where s
        // becomes three quarters of the text width.
        s = std::fabs(th / std::tan(alpha));
        t = th;
        if (std::sqrt(th * th + tw * tw) < th / std::fabs(std::sin(alpha))) {
            s = (tw / 2 + tw) / 2;
            t = std::tan(alpha) * s;
        }
    }
    const double k = flip ? -1 : 1;
    // E1 and E2 lie one gap beyond the line's ends. E1 is not const because mode 0 may push it
    // further out.
    double E1[2] = {lineStart[0] - k * g * dir[0], lineStart[1] - k * g * dir[1]};
    const double E2[2] = {lineEnd[0] + k * g * dir[0], lineEnd[1] + k * g * dir[1]};
    auto set = [](double* out, const double* a, const double* b) {
        out[0] = a[0];
        out[1] = a[1];
        out[2] = b[0];
        out[3] = b[1];
    };
    auto pieces = [&](const double* p1a, const double* p1b, const double* p2a, const double* p2b) {
        set(piece1, p1a, p1b);
        set(piece2, p2a, p2b);
        lineSplit = 1;
    };
    auto one = [&](const double* a, const double* b) {
        set(line, a, b);
        lineSplit = 0;
    };
    auto along = [&](const double* from, double by, double* out) {
        out[0] = from[0] + by * dir[0];
        out[1] = from[1] + by * dir[1];
    };
    const bool bothFit = (style.fitFlags & 1) && (style.fitFlags & 8);
    const bool centred = style.justification == 16;
    // Sets the default of two outer stubs. Mode 6 without both fit flags, and modes the switch
    // doesn't list, rely on it.
    pieces(E1, lineStart, lineEnd, E2);
    if ((kind >= 5 && kind <= 9) || kind == 50 || kind == 51 || kind == 53) {
        one(E1, lineStart);
        return;
    }
    switch (style.terminatorMode) {
    case 0:
        // With gap 2 and text width 10 the line is too short below 19. At 15 the stubs keep their
        // length; at 10.5, under 10.75, E1 also moves by a text width, or half of one when
        // flipped, unless the text is centred.
        if (2 * g + tw / 2 + tw > A) {
            if (A < tw + 0.75 && !centred) {
                if (flip) along(E1, tw / 2, E1);
                else along(E1, -tw, E1);
            }
            if (bothFit) one(E1, E2);
            else pieces(E1, lineStart, lineEnd, E2);
        } else if (!centred) {
            one(lineStart, lineEnd);
        } else {
            double in1[2], in2[2];
            if (horizontal) {
                // Leaves a gap of one and a half text widths: 40 with text 10 gives q = 12.5 on
                // each side and 15 between.
                const double q = (m - tw) / 2 - tw / 4;
                along(lineStart, q, in1);
                along(lineEnd, -q, in2);
            } else {
                const double tt = std::sin(alpha) < 0 ? -t : t;
                const double off[2] = {m / 2 * dir[0] - s, m / 2 * dir[1] - tt};
                in1[0] = lineStart[0] + off[0];
                in1[1] = lineStart[1] + off[1];
                in2[0] = lineEnd[0] - off[0];
                in2[1] = lineEnd[1] - off[1];
            }
            pieces(lineStart, in1, in2, lineEnd);
        }
        break;
    case 2:
        if (!centred) {
            one(E1, E2);
        } else {
            // The inner ends start at the line's own ends and move inward only if two text widths
            // fit. 50 with text 10 gives q = 15; under 20 the gap is the whole line and just the
            // parts outside remain.
            double o1[2], o2[2], in1[2] = {lineStart[0], lineStart[1]}, in2[2] = {lineEnd[0], lineEnd[1]};
            along(lineStart, -2 * M, o1);
            along(lineEnd, 2 * M, o2);
            const double q = (m - 2 * tw) / 2;
            if (q >= 0) {
                along(lineStart, q, in1);
                along(lineEnd, -q, in2);
            }
            pieces(o1, in1, in2, o2);
        }
        break;
    case 4:
        if (!centred) {
            one(lineStart, lineEnd);
        } else {
            // Starting from the line's ends means a level line shorter than two text widths yields
            // two zero-length pieces.
            double in1[2] = {lineStart[0], lineStart[1]}, in2[2] = {lineEnd[0], lineEnd[1]};
            const double q = std::tan(alpha) != 0 ? (m - s) / 2 : (m - 2 * tw) / 2;
            if (std::tan(alpha) != 0 || q >= 0) {
                along(lineStart, q, in1);
                along(lineEnd, -q, in2);
            }
            pieces(lineStart, in1, in2, lineEnd);
        }
        break;
    case 6:
        if (bothFit) one(E1, E2);
        break;
    default: break;
    }
}

// ---- linear ----

void LinearDimGeometry::ResetLinear() {
    vertical = otherSide = flags = split = 0;
    terminator1Present = terminator2Present = 1;
}

// alpha is the direction of the matrix's first column and beta that of its second, so the identity
// gives 0 and kHalfPi. xAxis stores its y component first, while yAxis stores x first.
void LinearDimGeometry::OrientLinear() {
    // 2D: m00, m01, m10, m11; 3D: the matrix row by row.
    const double m00 = orientation[0], m01 = orientation[1];
    const double m10 = is3D ? orientation[3] : orientation[2], m11 = is3D ? orientation[4] : orientation[3];
    alpha = alphaCopy = std::atan2(m10, m00);
    beta = std::atan2(m11, m01);
    xAxis[0] = m10;
    xAxis[1] = m00;
    yAxis[0] = m01;
    yAxis[1] = m11;
    xScale = std::cos(alpha) * m00 + std::sin(alpha) * m10;
    yProjection = std::cos(alpha) * m11 - std::sin(alpha) * m01;
}

// Within about 0.8 degrees of upright the tangent grows too large to be useful, so vertical is set
// and slope gets a finite 1. Kind 3 tests the matrix entry instead of the angle. Needs beta from
// OrientLinear.
void LinearDimGeometry::SetSlope(int32_t kind) {
    const double m01 = orientation[1];
    const bool sloped = kind == 3 ? std::fabs(m01) > 0.0001 : std::fabs(1 - std::fabs(std::sin(beta))) > 0.0001;
    if (sloped) {
        slope = std::tan(beta);
    } else {
        vertical = 1;
        slope = 1;
    }
}

// Takes the perpendicular distance from the current point to the line through lineStart with the
// given slope: from (0,0) with slope 1 to (4,0) it is 2.83. A nearly level dimension uses just the
// x difference. With a bad index measured and textAngle keep their old values.
void LinearDimGeometry::Measure(const double* points, uint32_t count) {
    if (!points || pointIndex < 0 || uint32_t(pointIndex) >= count) return;
    const double* p = points + 3 * size_t(pointIndex);
    double d;
    if (1 - std::fabs(std::cos(alpha)) > 0.0001)
        d = std::fabs(lineStart[1] - p[1] + (p[0] - lineStart[0]) * slope) / std::sqrt(slope * slope + 1);
    else
        d = std::fabs(p[0] - lineStart[0]);
    measured = d;
    const double c = std::cos(alpha) * d, s = std::sin(alpha) * d;
    // Half a turn is added when the direction points left or straight down, so the text stays
    // readable. The sum is not normalised: alpha = kPi gives a full turn.
    textAngle = alpha + ((c < 0 || (c == 0 && s < 0)) ? kPi : 0);
}

// Text goes to the middle of the line if it fits and beyond lineStart otherwise. On an upright
// line the limit is 1.3 times the text height plus two margins: height 4 and margin 1 give 7.8.
void LinearDimGeometry::PlaceTextOutside(const DimFields& d, const DimStyleFields& style) {
    const double tw = d.textWidth, th = d.textHeight, g = style.terminatorGap;
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const bool horizontal = lineStart[1] == lineEnd[1];
    double f = tw;
    if (!horizontal && sa != 0 && std::sqrt(th * th + tw * tw) >= th / std::fabs(sa)) f = th / std::fabs(sa);
    if (lineStart[0] == lineEnd[0]) {
        textOrigin[1] = measured < (2 * style.textMargin + th) * 1.3 ? lineStart[1] - sa * g - sa * th
                                                                     : lineStart[1] + sa * measured / 2;
        textOrigin[0] = lineStart[0] - tw / 2;
    } else if (measured > f + 2 * style.textLift) {
        textOrigin[0] = (lineStart[0] + lineEnd[0]) / 2 - tw / 2;
        textOrigin[1] = (lineStart[1] + lineEnd[1]) / 2;
    } else {
        textOrigin[0] = lineStart[0] - tw * ca - g * ca;
        textOrigin[1] = lineStart[1] - 2 * th * sa - g * sa;
    }
}

void LinearDimGeometry::CentreText(const DimFields& d, const DimStyleFields& style) {
    const double m = d.kind == 3 ? std::hypot(lineEnd[0] - lineStart[0], lineEnd[1] - lineStart[1]) : measured;
    const double b = (m - d.textWidth) / 2, t = textAngle;
    const double* from = (lineStart[0] > lineEnd[0] || t != alpha) ? lineEnd : lineStart;
    textOrigin[0] = from[0] + b * std::cos(t);
    textOrigin[1] = from[1] + b * std::sin(t);
    PlaceTextOutside(d, style);
    // These shifts are relative and must follow PlaceTextOutside, which assigns both coordinates.
    // Both run along the normal of the text: justification 16 lowers it by half its height, the
    // others raise it by textLift.
    if (style.justification == 16) {
        textOrigin[0] += std::sin(t) * d.textHeight / 2;
        textOrigin[1] -= std::cos(t) * d.textHeight / 2;
    } else {
        textOrigin[0] -= std::sin(t) * style.textLift;
        textOrigin[1] += std::cos(t) * style.textLift;
    }
}

// On an upright or level axis, compares the side of P the current point lies on with the direction
// from point 0 to point 1; a zero difference never counts as opposite. Other angles test whether
// leaderStart is more than 3 from Q in x or y. Needs vertical from SetSlope.
void LinearDimGeometry::SideTest(const double* P, const double* Q, const double* points, uint32_t count) {
    otherSide = 0;
    if (!points || count < 2 || pointIndex < 0 || uint32_t(pointIndex) >= count) return;
    const double* p = points + 3 * size_t(pointIndex);
    auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    int axis = -1;
    if (vertical) axis = 0;
    else if (std::fabs(std::fabs(std::cos(beta)) - 1) <= 0.0001) axis = 1;
    if (axis >= 0) {
        const int a = sign(p[axis] - P[axis]), b = sign(points[3 + axis] - points[axis]);
        otherSide = a != 0 && b != 0 && a != b;
    } else {
        otherSide = std::fabs(leaderStart[0] - Q[0]) > 3 || std::fabs(leaderStart[1] - Q[1]) > 3;
    }
}

// leaderEnd is used here as a direction, not a position. The line starts o away from the measured
// point and runs e past lineEnd, both along beta.
void LinearDimGeometry::ExtensionLine(const DimStyleFields& style, const double* points, uint32_t count, double offset0) {
    if (!points || pointIndex < 0 || uint32_t(pointIndex) >= count) return;
    const double o = 1000 * style.extensionOffset, e = 1000 * style.extensionLength;
    const double* p = points + 3 * size_t(pointIndex);
    const double b[2] = {std::cos(beta), std::sin(beta)};
    if (p[0] != lineEnd[0] || p[1] != lineEnd[1]) {
        // The side of the datum's direction; a dot product rather than per-axis signs, which
        // rounding noise of a vertical or horizontal direction would flip.
        const double dot = (lineEnd[0] - p[0]) * leaderEnd[0] + (lineEnd[1] - p[1]) * leaderEnd[1];
        const double s = dot >= 0 ? 1 : -1;
        extensionStart[0] = p[0] + s * o * b[0];
        extensionStart[1] = p[1] + s * o * b[1];
        extensionEnd[0] = lineEnd[0] + s * e * b[0];
        extensionEnd[1] = lineEnd[1] + s * e * b[1];
    } else {
        // The point lies on the dimension line, so it gives no side. The start is taken back from
        // lineEnd instead: offset0 = 5 and o = 1 put it 4 behind.
        extensionStart[0] = lineEnd[0] - (offset0 - o) * b[0];
        extensionStart[1] = lineEnd[1] - (offset0 - o) * b[1];
        extensionEnd[0] = lineEnd[0] + e * b[0];
        extensionEnd[1] = lineEnd[1] + e * b[1];
    }
}

// ---- angular ----

void AngularDimGeometry::ResetAngular() {
    pointIndex = 1;
    flags = split = 0;
    terminator1Present = terminator2Present = 1;
}

// Afterwards the end is never below the start and less than a turn above it: 350 and 10 degrees
// become 350 and 370. Angles a full turn apart become equal. span is not updated here.
void AngularDimGeometry::NormaliseSpan() {
    startAngle = NormaliseAngle(startAngle);
    endAngle = NormaliseAngle(endAngle);
    if (endAngle < startAngle) endAngle += kTwoPi;
}

// Turns an arc length into an angle, so 5 at radius 50 is 0.1 radian; a zero radius gives no
// offset. span must already be set.
void AngularDimGeometry::ArcTextAngles(double x) {
    const double half = radius != 0 ? x / radius : 0;
    textStart = startAngle - half;
    textStartHalf = half;
    textEnd = startAngle + span;
    textEndHalf = half;
}

// ---- radial and diameter ----

void RadialDimGeometry::ResetRadial() {
    doesNotFit = 0;
    leaderAngle = 0;
}

// The flag is set when point 2 is nearer to point 0 than the measured length, for example 6 away
// with 10 measured. With fewer than three points it keeps its value, so ResetRadial has to come
// first.
void RadialDimGeometry::TextFits(const double* points, uint32_t count) {
    if (!points || count < 3) return;
    doesNotFit = std::hypot(points[6] - points[0], points[7] - points[1]) < measured;
}

void RadialDimGeometry::DiameterLine(const double* points, uint32_t count) {
    if (!points || count < 1) return;
    lineStart[0] = leaderOrigin[0];
    lineStart[1] = leaderOrigin[1];
    lineEnd[0] = lineStart[0] + measured * std::cos(leaderAngle);
    lineEnd[1] = lineStart[1] + measured * std::sin(leaderAngle);
    // The line runs from the side of point 0.
    if (lineStart[0] > points[0] || (lineStart[0] == points[0] && lineStart[1] > points[1])) {
        std::swap(lineStart[0], lineEnd[0]);
        std::swap(lineStart[1], lineEnd[1]);
        // The ends were swapped, so the angle turns by half a circle to keep pointing from
        // lineStart to lineEnd. It may become negative.
        leaderAngle -= kPi;
    }
}

// The text follows the last leg: two points use 0 to 1, four use 2 to 3, while three use
// leaderOrigin to point 2. The count is clamped so a stored pointCount cannot index past the
// array. textOutside records that the leg runs rightward, or straight up.
void RadialDimGeometry::RadialText(const DimFields& d, const double* points, uint32_t count) {
    textOutside = 0;
    if (!points || count < 2) return;
    const uint32_t n = std::min<uint32_t>(d.pointCount ? d.pointCount : count, count);
    double from[2], to[2];
    if (n == 3 || n < 2) {
        if (count < 3) return;
        from[0] = leaderOrigin[0], from[1] = leaderOrigin[1];
        to[0] = points[6], to[1] = points[7];
    } else {
        from[0] = points[3 * (n - 2)], from[1] = points[3 * (n - 2) + 1];
        to[0] = points[3 * (n - 1)], to[1] = points[3 * (n - 1) + 1];
    }
    textOrigin[0] = to[0];
    textOrigin[1] = to[1];
    textOutside = to[0] > from[0] || (to[0] == from[0] && to[1] > from[1]);
    textAngle = SegmentAngle(from, to);
    // Moves the text along the leg's left normal, so on a level leg it rises by textOffset.
    textOrigin[0] -= std::sin(textAngle) * d.textOffset;
    textOrigin[1] += std::cos(textAngle) * d.textOffset;
}

// Uses the flag from TextFits, the ends from DiameterLine and the length from MakeValueText, so
// all three come first.
void RadialDimGeometry::DiameterText(const DimFields& d, const double* points, uint32_t count) {
    textOutside = 0;
    if (doesNotFit) {
        textAngle = SegmentAngle(lineStart, lineEnd);
        // Picks the left end, or the lower one of an upright line, because SegmentAngle measures
        // from that end.
        const double* low = (lineStart[0] < lineEnd[0] || (lineStart[0] == lineEnd[0] && lineStart[1] < lineEnd[1]))
                                ? lineStart
                                : lineEnd;
        // textWidth counts per character here: 100 measured with four characters of width 10
        // starts the text 30 along. Text longer than the line gives a negative start, before the
        // low end.
        const double by = measured / 2 - textLength * d.textWidth / 2;
        textOrigin[0] = low[0] + by * std::cos(textAngle);
        textOrigin[1] = low[1] + by * std::sin(textAngle);
        return;
    }
    RadialText(d, points, count);
}

}  // namespace dgn8a
