// Bare CFF programs opened by the engine, a few glyphs outlined and rendered through their
// Type 2 charstrings, and closed with every block given back.
#include <cstdint>
#include <cstdlib>

#include "../fonts/type1/fnt_type1_glyphs.h"
#include "font_glyph_runs.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Blocks blocks;
    EngineMemoryOps ops{&blocks, Blocks::Allocate, Blocks::Free, Blocks::Scratch, nullptr};
    FontProgram* face = nullptr;
    int32_t mm = 0;
    if (OpenFontProgram(data, size, &ops, &face, &mm, 1) == kT1Ok) {
        char* name = nullptr;
        if (GetEncodingName(face, 65, &ops, &name) == kT1Ok) ops.free(ops.user, name);
        RunGlyphs(face, &ops);
        CloseFontProgram(&face, &ops);
    }
    if (!blocks.live.empty()) abort();   // a leak
    return 0;
}
