// The geometry kit the DGN drawing shares: 2D and 3D affine transforms, integer point
// transforms, rotations, ellipse and curve stroking, and the numeric conversions between
// design units, angles and work coordinates.
#pragma once

#include "dgnparse.h"

#include <math.h>
#include <stdint.h>

struct EEL_MEAS;
struct DgnView;

// 2D: m[0..5] = m00 m01 m02 / m10 m11 m12. 3D: m[0..11] = three rows of (r0 r1 r2 offset).
struct DgnTransform {
    bool threeD = false;
    double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
};

// 2D: r[0..3] as a 2 x 2 matrix row by row; 3D: r[0..8].
struct DgnRotation {
    bool threeD = false;
    double r[9] = {1, 0, 0, 1, 0, 0, 0, 0, 0};
};

constexpr int32_t kDgnPenUp = INT32_MIN;

DgnTransform dgn_IdentityTransform(bool threeD);
DgnRotation dgn_RotationFromAngle(double radians, bool threeD);
// From the four stored fractions (already divided by 2^31 - 1): 2D the matrix itself, 3D the
// quaternion (w, x, y, z).
DgnRotation dgn_RotationFromQuaternion(const double fractions[4], bool threeD);
DgnTransform dgn_TranslateTransform(const DgnTransform& m, double a, double b, double c = 0);
// M_lin x R with M's translation; the identity for M missing.
DgnTransform dgn_RotateTransform(const DgnTransform* m, const DgnRotation& r);
DgnTransform dgn_ScaleTransform(const DgnTransform& m, double a, double b, double c = 1);
// A after B.
DgnTransform dgn_ComposeTransform(const DgnTransform& a, const DgnTransform& b);
DgnTransform dgn_TextTransform(const DgnTransform& base, const DgnRotation& r, const double origin[3], double sx,
                               double sy);

// Integer point transforms: rounded halves away from zero and saturated; the pen-up marker
// (INT_MIN, INT_MIN) passes through unchanged.
void dgn_TransformPoints2D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m);
void dgn_ScalePoints2D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m);
void dgn_UnscalePoints2D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m);
void dgn_TransformPoints3D(DgnPoint* out, const DgnPoint* in, int32_t n, const DgnTransform& m);

// n points from (x0, y0), each the previous turned by the step whose sine and cosine are given;
// coordinates truncated.
void dgn_CirclePoints(DgnPoint* out, double x0, double y0, double s, double c, int32_t n);
// A stored sweep in radians: 0 is a whole turn.
double dgn_SweepAngle(int32_t sweep);
double dgn_VectorLength(double x, double y, double z);

using DgnPointSink = int32_t (*)(const DgnPoint* points, int32_t count, void* argument);

// 33 points of the ellipse or arc with axes a and b about `origin` turned by `r`, through `m`.
int32_t dgn_StrokeEllipse(const DgnTransform& m, const double origin[3], const DgnRotation& r, double a, double b,
                          double start, double sweep, DgnPointSink sink, void* argument);

struct DgnPointD {
    double x = 0, y = 0, z = 0;
};
using DgnSegmentSink = int32_t (*)(const DgnPointD& from, const DgnPointD& to, void* argument);
// A curve's vertices as Akima-type cubic spans from the third vertex to the third-last, cut
// into chords within `tolerance` (0: a millionth of each span); 0 or the sink's first
// non-zero answer.
int32_t dgn_StrokeCurve(const DgnPointD* points, int32_t n, double tolerance, DgnSegmentSink sink, void* argument);

// -1 for a zero determinant, else 0 with the three angles, the positive scales with their
// signs apart, and the shear.
int32_t dgn_DecomposeTransform(const double m[9], double angles[3], double scales[3], int32_t signs[3], double* shear);

// The range's corners through `m` as (x of corner 1, x of corner 2, y of corner 2, y of corner
// 1); false for the empty range.
bool dgn_TransformRange(const DgnTransform& m, const int32_t corner1[3], const int32_t corner2[3], int32_t out[4]);

// The dash style the read keeps for an element's line code.
int32_t dgn_LineStyleDash(const DgnElement& element);
// Width kind 14 with weight + 1 under the view's weight flag, else kind 1 with 0 (kind 0 with
// 1 for texts and dimensions).
void dgn_LineWidth(const DgnElement& element, const DgnView& view, bool textForm, EEL_MEAS* out);

// Numeric conversions; none lets NaN or infinity reach an integer.
int32_t dgn_TenthDegrees(double degrees);
int32_t dgn_MicroUnits(double value);
double dgn_AngleToDegrees(double dgnAngle);
uint32_t dgn_RoundUnsigned(double value);

// A design coordinate rounded half away from zero and held to 32 bits; 0 for not a number.
inline int32_t dgn_RoundSaturated(double v) {
    // Inside the range none of the tests below holds: one comparison for the common case.
    if (fabs(v) < 2147483647.0) [[likely]]
        return v < 0 ? static_cast<int32_t>(-static_cast<int64_t>(-v + 0.5)) : static_cast<int32_t>(static_cast<int64_t>(v + 0.5));
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    // The shifted magnitude is positive, so truncating it gives its floor without a library call.
    return v < 0 ? static_cast<int32_t>(-static_cast<int64_t>(-v + 0.5)) : static_cast<int32_t>(static_cast<int64_t>(v + 0.5));
}

// As dgn_RoundSaturated, but 0 for an infinity too.
inline int32_t dgn_RoundNearest(double v) { return __builtin_isfinite(v) ? dgn_RoundSaturated(v) : 0; }

int32_t dgn_Truncate(double value);
void dgn_PointsToDoubles(DgnPointD* out, const DgnPoint* in, int32_t n);
DgnPointD dgn_PointToDouble(const DgnPoint& p);
void dgn_DoublePointToUnsigned(const DgnPointD& p, uint32_t out[3]);
DgnPointD dgn_UnsignedPointToDouble(const uint32_t p[3]);
DgnPointD dgn_PointDifference(const DgnPointD& a, const DgnPointD& b, bool threeD);
void dgn_PointsTo2D(DgnPoint* out, const DgnPoint* in, int32_t n);
void dgn_PointsTo3D(DgnPoint* out, const DgnPoint* in, int32_t n);
void dgn_PointsWithZ(DgnPoint* out, const DgnPoint* in, int32_t n, int32_t z);
void dgn_IdentityMatrix(double out[9], bool threeD);
void dgn_MakeAbsolute(DgnPoint* points, int32_t n);
int32_t dgn_Quadrant(const DgnPoint& a, const DgnPoint& b);
