// The converters of the simple curves: composite curves, copious data, planes, lines and
// points.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_CompositeCurve(IgesEntity* e);
int32_t drw_CopiousData(IgesEntity* e);
int32_t drw_Plane(IgesEntity* e);
int32_t drw_Line(IgesEntity* e);
int32_t drw_Point(IgesEntity* e);
