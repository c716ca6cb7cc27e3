// Banded: the band table and its list.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(helband_ReadHeader, 8, false)
