// Type 1 font programs (PFB and PFA bytes) opened by the engine, their encoding and blend
// axes read, instances of multiple masters made (by the fonts' own design procedures or
// their maps), a few glyphs outlined and rendered, and closed with every block given back.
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
        if (GetBlendAxes(face, &ops, &axes) == kT1Ok) {
            if (mm) {
                // Instances at a few design vectors, from the font's own procedures or its map:
                // the axes' own ends, their middles, and a point outside.
                for (double t : {0.0, 0.5, 1.0, 2.0}) {
                    double design[16] = {};
                    for (int32_t i = 0; i < axes.count && i < 16; ++i) {
                        const double lo = axes.ranges ? axes.ranges[2 * i] : 0, hi = axes.ranges ? axes.ranges[2 * i + 1] : 1;
                        design[i] = lo + (hi - lo) * t;
                    }
                    FontProgram* instance = nullptr;
                    if (MakeMasterInstance(face, design, axes.count, &ops, &instance) == kT1Ok && instance) {
                        RunGlyphs(instance, &ops);
                        CloseFontProgram(&instance, &ops);
                    }
                }
            }
            FreeBlendAxes(&ops, &axes);
        }
        RunGlyphs(face, &ops);
        CloseFontProgram(&face, &ops);
    }
    if (!blocks.live.empty()) abort();   // a leak
    return 0;
}
