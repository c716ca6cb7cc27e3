// Formtek: the record tree, tile records and the grid turn.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(helftk_ReadHeader, 520, false)
