// Leaders with their twelve arrowhead forms, and the dimensions built from notes, leaders
// and witness lines.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_Leader(IgesEntity* e);
int32_t drw_AngularDimension(IgesEntity* e);
int32_t drw_AngularLeader(IgesEntity* leader, int32_t which, double vx, double vy, double radius);
int32_t drw_LinearDimension(IgesEntity* e);
int32_t drw_OrdinateDimension(IgesEntity* e);
int32_t drw_RadiusDimension(IgesEntity* e);
int32_t drw_DiameterDimension(IgesEntity* e);
void drw_RotatedDrawTo(double x0, double y0, double z, double a, double b, double c, double s);
