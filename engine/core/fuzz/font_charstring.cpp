// Charstrings run under a fixed face: the first byte picks Type 1 (encrypted or clear) or
// Type 2, the rest is the glyph; a subroutine and a stem-hinted Private set are there to be
// called and used.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fonts/type1/fnt_type1_glyphs.h"
#include "font_glyph_runs.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Blocks blocks;
    EngineMemoryOps ops{&blocks, Blocks::Allocate, Blocks::Free, Blocks::Scratch, nullptr};
    HintParameters hints{};
    const int32_t blues[] = {-15, 0, 500, 515, 700, 715};
    hints.blueValueCount = 6;
    memcpy(hints.blueValues, blues, sizeof blues);
    hints.otherBlueCount = 2;
    hints.otherBlues[0] = -250;
    hints.otherBlues[1] = -240;
    hints.familyBlueCount = 2;
    hints.familyBlues[0] = -14;
    hints.familyBlues[1] = 0;
    hints.blueScale = 0.04;
    hints.blueShift = 7;
    hints.blueFuzz = 1;
    hints.stdHW = 60;
    hints.stdVW = 80;
    hints.stemSnapVCount = 2;
    hints.stemSnapV[0] = 80;
    hints.stemSnapV[1] = 90;
    hints.forceBold = data[0] & 4 ? 1 : 0;
    hints.lenIV = data[0] & 1 ? 4 : -1;
    DesignVector weights{2, {0.25, 0.75}};
    uint8_t subr[] = {11};   // return
    SubrEntry subrs[1] = {{1, subr}};
    uint8_t* glyph = static_cast<uint8_t*>(malloc(size));
    memcpy(glyph, data + 1, size - 1);
    uint8_t name[] = "g";
    CharStringEntry entry{name, 1, uint32_t(size - 1), glyph};
    FontProgram face{};
    face.charStrings = &entry;
    face.charStringCount = 1;
    face.subrs = subrs;
    face.subrCount = (data[0] & 2) ? 1 : 0;
    face.hints = &hints;
    face.weights = &weights;
    face.kind = (data[0] & 8) ? 1 : 0;
    RunGlyphs(&face, &ops);
    free(glyph);
    if (!blocks.live.empty()) abort();   // a leak
    return 0;
}
