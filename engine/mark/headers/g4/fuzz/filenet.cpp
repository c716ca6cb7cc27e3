// FileNet: the directory, image headers and the preview.
#include "g4_fuzz.h"

VX_G4_FUZZ_TARGET(helfnt_ReadHeader, 40, true)
