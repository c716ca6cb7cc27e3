// The entries are the same for every Mesa context: loaded once, checked complete.
#include "egfgl.h"

#include "os/gl.h"

namespace {
EgfGl g_loaded;
bool g_ready = false;
EgfGl* g_override = nullptr;

// A miss clears complete but the lookups go on, so the result covers both lists, and g_loaded may
// be left partly filled.
bool Load() {
    bool complete = true;
#define EGF_GL_LOAD(ret, name, args)                                                              \
    g_loaded.name = reinterpret_cast<ret(*) args>(os::gl::GetProcAddress("gl" #name));             \
    complete = complete && g_loaded.name;
    EGF_GL_ENTRIES(EGF_GL_LOAD)
#undef EGF_GL_LOAD
#define EGF_GL_LOAD(ret, name, args)                                                              \
    g_loaded.glu.name = reinterpret_cast<ret(*) args>(os::gl::GetProcAddress("glu" #name));        \
    complete = complete && g_loaded.glu.name;
    EGF_GLU_ENTRIES(EGF_GL_LOAD)
#undef EGF_GL_LOAD
    return complete;
}
} // namespace

EgfGl* egfgl_Table() {
    // The override comes before the context check, so a test table works with no context.
    if (g_override) return g_override;
    if (!os::gl::CurrentContext()) return nullptr;
    // A failed load leaves g_ready false, so the next call tries again; a success is kept.
    if (!g_ready) g_ready = Load();
    return g_ready ? &g_loaded : nullptr;
}

void egfgl_SetTableForTests(EgfGl* table) { g_override = table; }
