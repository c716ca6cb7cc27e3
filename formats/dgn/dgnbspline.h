// B-spline curves and surfaces: their headers, poles, knots and weights collected while the
// header's complex is open, evaluated and drawn as a polyline or a net of rule lines.
#pragma once

#include "dgnread.h"

#include <vector>

// Most points one polyline of a curve or surface takes.
constexpr int32_t kDgnSplinePoints = 20000;

// Knot vectors of `n` knots for order `k`: clamped uniform, or clamped around the given inner
// knots (order - 1 clamped at each end for a closed curve).
std::vector<double> dgn_UniformKnots(int32_t n, int32_t k);
std::vector<double> dgn_GivenKnots(const std::vector<double>& inner, int32_t k, bool closed);
// The k basis values that can be non-zero at `t`, by the triangle of the Cox-de Boor recursion
// (a zero denominator gives a zero term), and the index of the first of them; -1 outside the
// knots.
int32_t dgn_Basis(const std::vector<double>& knots, int32_t k, double t, double* values);
// A point of the curve at `t`: the poles weighted by their basis values (and by `weights` when
// given), each coordinate truncated.
DgnPoint dgn_CurvePoint(const std::vector<DgnPoint>& poles, const std::vector<double>& weights,
                        const std::vector<double>& knots, int32_t k, double t);
// The parameters a curve of `announced` poles is drawn at, for knots `knots` of order `k`
// over `poles` poles.
std::vector<double> dgn_CurveParameters(const std::vector<double>& knots, int32_t k, int32_t poles,
                                        int32_t announced, bool closed);

int32_t dgn_DrawSplineCurveHeader(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawSplineSurfaceHeader(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawSplinePoles(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawSplineKnots(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawSplineWeights(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawSplineBoundary(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Forgets the open curve and surface (each read starts without).
void dgn_ResetSplines();
