// EDMICS C4: tile tables, index slots and the preview's table.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(helc4_ReadHeader, 64000, true)
