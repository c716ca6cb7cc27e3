// The entity decoders and the proxy graphics decoder of the R13 to R2000 readers. Until
// they are built every entity kind answers -1: the passes count it and skip it.
#include "dwg13prs_objects.h"

extern "C" {

int32_t dwg13_DecodeEntityKind(uint16_t) { return -1; }
int32_t dwg15_DecodeEntityKind(uint16_t) { return -1; }
int32_t dwg13_DecodeProxy(int32_t) { return -1; }
int32_t dwg15_DecodeProxy(int32_t) { return -1; }

} // extern "C"
