// The surfaces swept from curves (ruled surfaces, surfaces of revolution, tabulated
// cylinders), the evaluator of any supported curve at a parameter, and the homogeneous
// vector and matrix helpers the surface of revolution uses.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_RuledSurface(IgesEntity* e);
int32_t drw_SurfaceOfRevolution(IgesEntity* e);
int32_t drw_TabulatedCylinder(IgesEntity* e);
// The homogeneous point (w = 1) of the curve at t; 0, or -1 for a type without an evaluator.
int32_t drw_EvalCurve(const IgesEntity* e, double point[4], double t);
int32_t drw_EvalCompositeCurve(const IgesEntity* e, double t, double point[3]);
int32_t drw_EvalLine(const IgesEntity* e, double t, double point[3]);
int32_t drw_EvalPoint(const IgesEntity* e, double t, double point[3]);

double vec_HomogeneousLength(const double v[4]);
void vec_Difference(const double a[4], const double b[4], double out[4]);
void mtx_TranslateToOrigin(const double p[4], double out[16]);
double mtx_Det3(const double m[9]);
double mtx_Minor(const double m[16], int32_t row, int32_t column);
double mtx_Det4(const double m[16]);
int32_t mtx_Invert(double dst[16], const double src[16]);
