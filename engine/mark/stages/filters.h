// Colour balance and sharpening of colour lines, the save with page operations' filters.
#pragma once

#include <cstdint>

#include "vx/icl.h"
#include "vx/sel_clor.h"

// 8BIT: the deltas go into the colour table's entries (no stage); PLANES: a stage adds them
// to every pixel of each plane. Each result is clamped to 0..255. -1 for another form.
int32_t rgbchange_Apply(PipeLine* p, SEL_CLOR* colours, int32_t width, int32_t red, int32_t green, int32_t blue);
// Sharpens interleaved RGB lines (three bytes a pixel, any channel order: the channels are
// treated alike) with a 3 x 3 neighbourhood: centre 1 + 8k, neighbours -k, k = amount / 100.
// An amount of 0 adds nothing; -1 for another form than RGB.
int32_t sharpen_OpenStage(PipeLine* p, int32_t width, int32_t lines, int32_t amount);
