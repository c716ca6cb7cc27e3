// General notes and labels, with the underscore, overscore and basic dimension box their
// property entities attach.
#pragma once

#include "iges_entity.h"

#include <cstdint>

struct IgesNote212;
struct IgesProperty406;

int32_t drw_GeneralNote(IgesEntity* e);
int32_t drw_GeneralLabel(IgesEntity* e);
void drw_NoteUnderscore(const IgesNote212* note, const IgesEntity* property);
int32_t drw_BasicDimensionBox(IgesEntity* e);
