// The surface and solid converters that are not curves: B-spline surface wire-frames, the
// curve on a surface, and the entities only the 3D construction shows.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_NotDrawn(IgesEntity* e);
int32_t drw_RationalBSplineSurface(IgesEntity* e);
int32_t drw_CurveOnSurface(IgesEntity* e);
// 130, 140, 143, 144, 186 and 514: three-dimensional, built only by the 3D construction.
int32_t drw_OffsetCurve(IgesEntity* e);
int32_t drw_OffsetSurface(IgesEntity* e);
int32_t drw_BoundedSurface(IgesEntity* e);
int32_t drw_TrimmedSurface(IgesEntity* e);
int32_t drw_Shell(IgesEntity* e);
int32_t drw_ManifoldSolid(IgesEntity* e);
void drw_RationalSurfacePoint(int32_t K1, int32_t K2, const double* points, const double* weights, const double* Nu,
                              const double* Nv, double out[3]);
