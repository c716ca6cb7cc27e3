// The MI converters of section 72: texts and dimensions.
#pragma once

#include "mi.h"

#include <cstdint>

int32_t mi_TextSection(MiReadState& s);
int32_t mi_TextRecord(MiReadState& s);
int32_t mi_DimensionRecord(MiReadState& s, int32_t skipped);
