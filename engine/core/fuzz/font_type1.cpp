// Type 1 font programs (PFB and PFA bytes) opened by the engine, their encoding and
// blend axes read, a few glyphs outlined and rendered, and closed with every block given back.
#include <cstdint>
#include <cstdlib>

#include "../fonts/type1/fnt_type1_glyphs.h"
#include "font_glyph_runs.h"

using namespace vx::fnt;

namespace {

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Blocks blocks;
    EngineMemoryOps ops{&blocks, Blocks::Allocate, Blocks::Free, Blocks::Scratch, nullptr};
    FontProgram* face = nullptr;
    int32_t mm = 0;
    if (OpenFontProgram(data, size, &ops, &face, &mm, 0) == kT1Ok) {
        for (int32_t code : {0, 32, 65, 255}) {
            char* name = nullptr;
            if (GetEncodingName(face, code, &ops, &name) == kT1Ok) ops.free(ops.user, name);
        }
        BlendAxes axes{};
        if (GetBlendAxes(face, &ops, &axes) == kT1Ok) FreeBlendAxes(&ops, &axes);
        RunGlyphs(face, &ops);
        CloseFontProgram(&face, &ops);
    }
    if (!blocks.live.empty()) abort();   // a leak
    return 0;
}
