// The parametric spline curve and surface converters and the curve's evaluation at a
// parameter.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_ParametricSplineCurve(IgesEntity* e);
int32_t drw_ParametricSplineSurface(IgesEntity* e);
int32_t drw_EvalParametricSpline(const IgesEntity* e, double t, double point[3]);
