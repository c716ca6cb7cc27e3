// The two font definitions of labels, SD and AD, and the selection between them.
#pragma once

#include "hpgl_state.h"

// The label font names by character set index (0 to 8).
extern const char* const FontNameTable[9];

void HpglHandleSD();
void HpglHandleAD();
// Select the standard or the alternate definition as the label font (also SI and SO).
void HpglHandleSS();
void HpglHandleSA();
