// Dimensions (type 33): the element stores only its kind, points, rotation, sizes and flags;
// the reader builds the picture of each kind into one group of lines, terminators and texts.
#pragma once

#include "dgnread.h"

#include <stdint.h>
#include <string>

struct EEL_OBJECT;

// One value text of a dimension: where it goes and what it says.
struct DgnDimTextPlacement {
    double angle = 0;   // radians
    double value = 0;   // the measured value (design units, or degrees for angles)
    int32_t kind = 4;   // 0 angle, 1 diameter, 2 radius, 3 given text, 4 linear
    std::string text;   // at most 127 characters
    int32_t height = 0, width = 0;
    double m[4] = {1, 0, 0, 1};  // the dimension's rotation: m00 m01 m10 m11
    DgnPoint upper, lower, origin;
    int32_t chars = 0;
    int32_t backwards = 0;
};

// The axes a rotation gives a dimension and what the linear kinds derive from them.
struct DgnDimAxes {
    double m00 = 1, m10 = 0, m01 = 0, m11 = 1;
    double alpha = 0, alphaCopy = 0, beta = 0;
    double derived[2] = {};
    bool vertical = false;  // witness lines vertical: measure in x
    bool reversed = false;  // the first axis points back from the first point to the second
    double witnessSlope = 0, lineSlope = 0;
};

// The type-33 handler: nothing while the File settings' dimension switch is off; always 0.
int32_t dgn_DrawDimension(DgnElement* element, DgnDrawContext* context, int32_t unused);

// The shared geometry.
void dgn_DimAxes(DgnDimAxes* s, const double m[9], bool threeD);
void dgn_DimWitnessSlope(DgnDimAxes* s, int32_t alignment);
void dgn_DimReversedAxis(DgnDimAxes* s, const DgnPoint& p, const DgnPoint& q);
// The meeting of the line through `a` of slope `sa` and the line through `b` of slope `sb`;
// (0, 0) for equal slopes.
DgnPoint dgn_DimIntersect(const DgnPoint& a, const DgnPoint& b, double sa, double sb);
double dgn_NormaliseAngle(double angle);
void dgn_DimNormaliseSweep(double* start, double* end);
double dgn_DimSegmentAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The template's text up to its "*", the text, the rest of the template; at most 127 characters.
void dgn_DimApplyTemplate(const std::string& templ, std::string* text);
double dgn_DimTextRunLength(const DgnDimTextPlacement& p, const DgnElement::Dimension& d);

// The value texts.
int32_t dgn_DimDecimals(const DgnElement::Dimension& d);
int32_t dgn_FractionGlyph(int32_t numerator, int32_t denominator);
void dgn_StripLeadingZeros(std::string* text);
// Fills the placement's text, count and sizes and the dimension's tolerance texts for the
// value of point `index`; `units` gives sub-units per master and resolution per sub-unit.
void dgn_DimFormatValue(DgnDimTextPlacement* p, DgnElement::Dimension* d, int32_t index, const DgnDrawContext* c);
