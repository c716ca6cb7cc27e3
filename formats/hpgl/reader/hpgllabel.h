// Labels: LB's text split into pieces of one text element each, and the label origin LO.
#pragma once

#include "hpgl_state.h"

#include <stdint.h>

void HpglHandleLB(void* group);
void HpglHandleLO();
// One text element of the piece at the pen, which then moves along it by its width.
void HpglEmitLabelPiece(void* group, const char* text, int32_t length);
// JIS X 0208 pairs to Shift_JIS in place.
void HpglJisToShiftJis(uint8_t* text, int32_t length);
