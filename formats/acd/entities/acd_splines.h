// The SPLINE converter and the curve routines leaders, hatch edges and viewport clips share.
#pragma once

#include "acd_bodies.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

enum {
    ACD_CURVE_CAPACITY = 27306,   // points of three doubles in the shared buffer
    ACD_SPLINE_MAX_DEGREE = 15,   // past it a curve is not drawn: the basis cost grows with its cube
};

extern "C" {
int32_t acd_ConvertSpline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_SampleNurbsCurve(int32_t degree, int32_t count, const double (*control)[3], const double* weights,
                             const double* knots, double (*out)[3], int32_t* points);
double acd_BSplineBasis(int32_t order, int32_t index, double t, const double* knots);
int32_t acd_FitCubicSpline(int32_t count, const double (*fit)[3], int32_t* points, double (*out)[3],
                           const double* startTangent, const double* endTangent);
}

namespace acd {
void InstallSplineConverter(AcdConverter* table);
}
