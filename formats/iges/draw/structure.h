// The structure entities: subfigure definitions and instances, arrays, associativities and
// drawings, which place, repeat or gather other entities.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_SubfigureDefinition(IgesEntity* e);
int32_t drw_NetworkSubfigureDefinition(IgesEntity* e);
int32_t drw_AssociativityInstance(IgesEntity* e);
int32_t drw_Drawing(IgesEntity* e);
int32_t drw_SingularSubfigureInstance(IgesEntity* e);
int32_t drw_RectangularArray(IgesEntity* e);
int32_t drw_CircularArray(IgesEntity* e);
int32_t drw_NetworkSubfigureInstance(IgesEntity* e);
// Back to no subfigure being drawn, at the start of a read.
void drw_ResetSubfigureDepth();
