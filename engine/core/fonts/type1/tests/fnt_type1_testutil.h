// Memory slots with a resettable scratch arena, program files and glyph images as pixel
// sets, for the tests of the Type 1 engine's glyph side.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace type1test {

using Bytes = std::vector<uint8_t>;
using Pixels = std::set<std::pair<int, int>>;

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline bool Have(const char* tool) {
    return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Long-lived blocks are tracked; scratch comes from an arena that Reset empties.
struct Arena {
    std::set<void*> live;
    int32_t strayFrees = 0;
    std::vector<uint8_t> area;
    size_t fill = 0;
    vx::fnt::EngineMemoryOps ops{this, Allocate, Free, Scratch, nullptr};
    explicit Arena(size_t scratch = 4 << 20) : area(scratch) {}
    void Reset() { fill = 0; }
    static void* Allocate(void* u, size_t n) {
        void* p = malloc(n ? n : 1);
        static_cast<Arena*>(u)->live.insert(p);
        return p;
    }
    static void Free(void* u, void* p) {
        auto* a = static_cast<Arena*>(u);
        if (a->live.erase(p) == 0) {
            ++a->strayFrees;
            return;
        }
        free(p);
    }
    static void* Scratch(void* u, size_t n) {
        auto* a = static_cast<Arena*>(u);
        n = (n + 7) & ~size_t(7);
        if (a->fill + n > a->area.size()) return nullptr;
        void* p = a->area.data() + a->fill;
        a->fill += n;
        return p;
    }
    ~Arena() {
        for (void* p : live) free(p);
    }
};

// The ink of a glyph image in device pixels.
inline Pixels Image(const vx::fnt::GlyphBitmap& b) {
    Pixels px;
    if (!b.image) return px;
    const int stride = (b.image->width + 7) / 8;
    for (int y = 0; y < b.image->height; ++y)
        for (int x = 0; x < b.image->width; ++x)
            if ((b.image->rows[y * stride + x / 8] >> (x % 8)) & 1) px.insert({int(b.left) + x, int(b.bottom) + y});
    return px;
}

} // namespace type1test
