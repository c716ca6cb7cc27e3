// IG4: the index at the end and the strip directory.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(helig4_ReadHeader, 296, false)
