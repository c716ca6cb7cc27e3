// The circular and conic arc converters, the conic's canonical position, and both curves at
// a parameter for the surface converters' curve evaluator.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_CircularArc(IgesEntity* e);
int32_t drw_ConicArc(IgesEntity* e);
// Rewrites the coefficients and end points in canonical form and sets the frame (standard
// form, canonical to definition space); answers 1 ellipse, 2 hyperbola, 3 parabola.
int32_t drw_NormalizeConic(double* A, double* B, double* C, double* D, double* E, double* F, double* X1, double* Y1,
                           double* X2, double* Y2, double frame[16]);
int32_t drw_EvalCircularArc(const IgesEntity* e, double t, double point[3]);
int32_t drw_EvalConicArc(const IgesEntity* e, double t, double point[3]);
