// The font resource set in its least form: it keeps its search path, and no reader answers
// for any name yet, so every row stays unresolved.
#include "fnt_internal.h"

#include <string>

namespace vx::fnt {

struct FontResourceSet {
    FontPool* pool;
    std::string path;
};

FontResourceSet* ResourceSetCreate(FontPool* pool, const char* searchPath) {
    auto* s = new (std::nothrow) FontResourceSet;
    if (!s) return nullptr;
    s->pool = pool;
    if (searchPath) s->path = searchPath;
    return s;
}

void ResourceSetDestroy(FontResourceSet* set) { delete set; }

void* FindFont(FontResourceSet*, const char*, uint8_t) { return nullptr; }

void* SubstituteFont(FontResourceSet*, char*, uint8_t, void*, RemapRecord*, int32_t) {
    return nullptr;
}

} // namespace vx::fnt
