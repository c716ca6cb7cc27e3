// Display parameter records: allocation, initial values and copies.
#include <cstring>

#include "vx/rmm.h"
#include "vx/sel_os.h"

extern "C" {

SEL_DSP* SEL_AllocDSP(void) {
    auto* dsp = static_cast<SEL_DSP*>(RMM_Alloc(1, sizeof(SEL_DSP)));
    SEL_InitDSP(dsp);
    return dsp;
}

void SEL_InitDSP(SEL_DSP* dsp) {
    if (!dsp) return;
    memset(dsp, 0, sizeof *dsp);
    dsp->scale = 1.0;
    dsp->aspect = 1.0;
    dsp->colourMode = 2;
    dsp->overrideColour = 0x8000000;
    dsp->overrideSwitch = 0;
    dsp->greyThreshold = 128;
    dsp->gridColour = 0xFFFF;
    dsp->renderWord1 = 1;
    dsp->renderWord2 = 1;
}

void SEL_CopyDSP(SEL_DSP* destination, const SEL_DSP* source) {
    if (destination && source && destination != source) memcpy(destination, source, sizeof *destination);
}

} // extern "C"
