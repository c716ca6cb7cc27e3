// The measurement control's geometry: distance, the arc and sector of a circle of a given
// radius through two points, and the area of a polygon. Each answers S_OK with a finite
// result, or E_INVALIDARG where no such figure exists.
#pragma once

#include <cstddef>

#include "os/com.h"

namespace vx::measpane {

using os::com::HRESULT;

double Distance(double x1, double y1, double x2, double y2);
// The angle (0 to pi) the chord between the points spans on the circle of radius r whose
// centre is the plus root of the perpendicular bisector's equation; E_INVALIDARG for a
// radius that is not positive or below half the chord, or for coincident points.
HRESULT ArcAngle(double x1, double y1, double x2, double y2, double r, double* theta);
HRESULT ArcLength(double x1, double y1, double x2, double y2, double r, double* out);
HRESULT PieArea(double x1, double y1, double x2, double y2, double r, double* out);
// The shoelace area of x0, y0, x1, y1, ...; E_INVALIDARG for an odd count.
HRESULT PolygonArea(const double* xy, size_t count, double* out);
// A VARIANT holding a one-dimensional array of doubles (or of VARIANTs holding numbers) with
// lower bound 0: null gives 0 and S_OK; another dimension count, another lower bound or an
// odd count E_INVALIDARG; an array that cannot be read S_FALSE.
HRESULT PolygonAreaOf(const os::com::Variant* coordinates, double* out);

} // namespace vx::measpane
