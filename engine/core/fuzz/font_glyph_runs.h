// What the Type 1 engine's fuzzers share: memory slots that catch leaks and stray frees, a
// scratch arena of the size the front gives the engine, and a few glyphs of a face outlined
// and rendered under transforms that hint, turn and shear.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "../fonts/type1/fnt_type1_glyphs.h"

namespace {

struct Blocks {
    std::set<void*> live;
    std::vector<uint8_t> arena = std::vector<uint8_t>(61400);
    size_t fill = 0;
    static void* Allocate(void* u, size_t n) {
        void* p = malloc(n ? n : 1);
        if (p) static_cast<Blocks*>(u)->live.insert(p);
        return p;
    }
    static void Free(void* u, void* p) {
        if (static_cast<Blocks*>(u)->live.erase(p) == 0) abort();   // never given out
        free(p);
    }
    static void* Scratch(void* u, size_t n) {
        auto* b = static_cast<Blocks*>(u);
        n = (n + 7) & ~size_t(7);
        if (b->fill + n >= b->arena.size()) return nullptr;
        void* p = b->arena.data() + b->fill;
        b->fill += n;
        return p;
    }
};

inline void RunGlyphs(vx::fnt::FontProgram* face, vx::fnt::EngineMemoryOps* ops) {
    using namespace vx::fnt;
    auto* blocks = static_cast<Blocks*>(ops->user);
    const float transforms[][4] = {{12, 0, 0, -12}, {50, 0, 0, -50}, {0, 30, 30, 0}, {20, 5, 3, -20}, {1000, 0, 0, -1000}};
    const int32_t count = face->charStringCount < 4 ? face->charStringCount : 4;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(face->charStrings[i].name);
        for (const auto& t : transforms)
            for (int32_t hinting : {0, 1}) {
                GlyphRequest r{face, t[0], t[1], t[2], t[3], hinting, name, 0.5f, -0.25f};
                blocks->fill = 0;
                GlyphBitmap b{};
                RenderGlyphBitmap(&r, ops, &b);
                FreeGlyphBitmap(b.image, ops);
                blocks->fill = 0;
                GlyphPath* p = nullptr;
                GetGlyphPath(&r, ops, &p);
                FreeGlyphPath(p, ops);
            }
    }
}

} // namespace
