// The 3D construction of a model with depth: exact objects made through the conversion slots of
// the medium 3D interface, only in the drawing pass with the 3D-model flag on. Every builder
// answers a handle (none is NULL) the caller frees with slot 114.
#pragma once

#include "iges_entity.h"

#include <cstdint>

struct IgesTrimmed144;
struct IgesShell514;
struct IgesBoundary141;

void* drw3d_Build(IgesEntity* e);
// In the 3D pass: the entity built and converted whole; 1 when it was, and its converter
// draws nothing else there.
int32_t drw3d_Offered(IgesEntity* e);
// A curve on a surface (142) as a boundary on the built surface s.
void* drw3d_CurveOnSurfaceBoundary(const IgesEntity* e, void* s);
// A boundary entity's model-space curves as one composite.
void* drw3d_Boundary(const IgesBoundary141& r);
void* drw3d_Loop(int32_t n);
void* drw3d_EdgeCurve(int32_t list, int32_t index);
// Builds one B-rep face (510) and converts it.
void drw3d_Face(const IgesEntity* e);
// Builds a bounded surface (143) from its boundary entities and converts it.
void drw3d_BoundedSurface(IgesEntity* e);
void drw3d_TrimmedSurface(const IgesTrimmed144& r);
void drw3d_Shell(const IgesShell514& r);
int32_t drw3d_AllPointsCoincide(const double* points, int32_t count);
// While a curve in a surface of revolution's parameter space is built: (x, y) becomes the
// angle from the start in degrees and the position along the generatrix.
void drw3d_MapToRevolutionParams(double* x, double* y);
// The surface type the surface of revolution and the trimmed surface set before building.
void drw3d_SetSurfaceType(int32_t type);
double vec_AngleDegrees(double x, double y, double z);
