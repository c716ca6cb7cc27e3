// The rational B-spline curve converter, its evaluation at a parameter, and the B-spline
// arithmetic the surface converters share.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_RationalBSplineCurve(IgesEntity* e);
int32_t drw_EvalRationalBSpline(const IgesEntity* e, double t, double point[3]);
void bsp_DeBoor(int32_t i, int32_t r, double t, int32_t M, const double* knots, const double* points, double out[3]);
void bsp_DeBoorRational(int32_t i, int32_t r, double t, int32_t M, const double* knots, const double* weights,
                        const double* points, double* outWeight, double out[3]);
double bsp_Basis(int32_t i, int32_t k, double t, const double* knots);
void bsp_SurfacePoint(int32_t K1, int32_t K2, const double* points, double out[3], const double* Nu, const double* Nv);
