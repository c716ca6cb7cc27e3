// HIRF: the parameter block, extent and tile directory.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(helhirf_ReadHeader, 2520, false)
