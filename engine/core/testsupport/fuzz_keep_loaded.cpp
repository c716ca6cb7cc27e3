// Built into every fuzz program. libFuzzer keeps the coverage counters of each instrumented
// library inside that library and clears them before every input: a plug-in the engine unloads
// would leave it writing into memory the heap has taken back. Our own libraries (those under the
// build folder) therefore stay mapped for the run, and loading one again finds it as before.
// Others are unloaded as usual: some keep static state that is only sound after a fresh load.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" int dlclose(void* handle) {
    using Close = int (*)(void*);
    static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    const size_t n = std::strlen(VX_FUZZ_KEEP_DIR);
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        std::strncmp(map->l_name, VX_FUZZ_KEEP_DIR, n) == 0 && map->l_name[n] == '/')
        return 0;
    return real(handle);
}
