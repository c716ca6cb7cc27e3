// Intergraph: header blocks, tile tables and chains.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(heligf_ReadHeader, 32000, false)
