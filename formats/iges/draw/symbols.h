// General symbols and sectioned areas.
#pragma once

#include "iges_entity.h"

#include <cstdint>

int32_t drw_GeneralSymbol(IgesEntity* e);
int32_t drw_SectionedArea(IgesEntity* e);
