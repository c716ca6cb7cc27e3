// Colour maps inside the core: the brightness change shared with the bitmaps, and the
// fields of the display parameter record that the display translation reads.
#pragma once

#include "vx/sel_clor.h"

namespace vx::clor {

// Brings an entry's brightness L to (a L + b) / c keeping its hue offsets; c must not be 0.
void ChangeBrightness(SEL_CLOR_Entry* e, int a, int b, int c);
// (B + 3 R + 6 G) / 10, rounded.
int Brightness(const SEL_CLOR_Entry& e);

struct DisplayColour {
    int32_t colourMode = 0;
    int32_t overrideOn = 0;
    uint32_t overrideColour = SEL_CLOR_NO_OVERRIDE;
    int32_t threshold = 128;
};

} // namespace vx::clor
