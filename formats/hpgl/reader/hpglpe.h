// PE, the encoded polyline: base-64 or base-32 numbers with flag characters.
#pragma once

#include "hpgl_state.h"

void HpglHandlePE(void* group);
// One signed number of the current base; sets the module's digit flag.
int32_t HpglDecodePeNumber();
