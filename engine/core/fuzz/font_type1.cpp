// Type 1 font programs (PFB and PFA bytes) opened by the engine, their encoding and
// blend axes read, and closed with every block given back.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "../fonts/type1/fnt_type1_engine.h"

using namespace vx::fnt;

namespace {

struct Blocks {
    std::set<void*> live;
};

void* Allocate(void* u, size_t n) {
    void* p = malloc(n ? n : 1);
    if (p) static_cast<Blocks*>(u)->live.insert(p);
    return p;
}

void Free(void* u, void* p) {
    if (static_cast<Blocks*>(u)->live.erase(p) == 0) abort();   // never given out
    free(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Blocks blocks;
    EngineMemoryOps ops{&blocks, Allocate, Free, Allocate, nullptr};
    FontProgram* face = nullptr;
    int32_t mm = 0;
    if (OpenFontProgram(data, size, &ops, &face, &mm, 0) == kT1Ok) {
        for (int32_t code : {0, 32, 65, 255}) {
            char* name = nullptr;
            if (GetEncodingName(face, code, &ops, &name) == kT1Ok) ops.free(ops.user, name);
        }
        BlendAxes axes{};
        if (GetBlendAxes(face, &ops, &axes) == kT1Ok) FreeBlendAxes(&ops, &axes);
        GlyphRequest r{face, 1000, 0, 0, -1000, 1, "A", 0, 0};
        TransformContext t{};
        const CharStringEntry* g = nullptr;
        PrepareGlyph(&r, &t, &g);
        CloseFontProgram(&face, &ops);
    }
    if (!blocks.live.empty()) abort();   // a leak
    return 0;
}
