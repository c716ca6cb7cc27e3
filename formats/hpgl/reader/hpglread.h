// Escape sequences of the instruction stream and the hand-over to the raster reader; what a
// read leaves behind at its end.
#pragma once

#include <stdint.h>

// The sequence after an ESC the dispatcher consumed: 0 when consumed, -1 when unidentified.
int32_t HpglHandleEscape(void* group);
// Passes over a parameterised sequence through its ending letter.
int32_t HpglSkipParameterised();
// Passes over a sequence whose count is followed by one of letters and that many bytes.
int32_t HpglSkipData(const char* letters);
// Joins the raster colours into the pen palette (page end and the data's end).
void HpglMergePalettes();
// Frees the read's raster fills, raster palette and downloaded characters.
int32_t HpglReleaseRead();
