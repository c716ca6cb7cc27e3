// Runs module loader steps in a fresh process, so that LD_LIBRARY_PATH set by the test is
// the one the dynamic linker saw at start. One line per argument:
//   L:<name>  os::module::LoadLibrary      -> where the library came from, or "none"
//   H:<name>  os::module::GetModuleHandle  -> "found" or "none"
//   D:<name>  dlopen through the search path -> where, or "none"
//   N:<name>  already mapped (RTLD_NOLOAD)  -> "mapped" or "unmapped"
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "os/module.h"

namespace {
const char* Where(void* fn) {
    return fn ? reinterpret_cast<const char* (*)()>(fn)() : "none";
}
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strlen(a) < 2 || a[1] != ':') return 2;
        const char* name = a + 2;
        const char* out = "none";
        switch (a[0]) {
        case 'L':
            if (os::Handle h = os::module::LoadLibrary(name))
                out = Where(os::module::GetProcAddress(h, "vx_testmod_where"));
            break;
        case 'H': out = os::module::GetModuleHandle(name) ? "found" : "none"; break;
        case 'D':
            if (void* dl = dlopen(name, RTLD_NOW | RTLD_LOCAL)) out = Where(dlsym(dl, "vx_testmod_where"));
            break;
        case 'N': out = dlopen(name, RTLD_NOW | RTLD_NOLOAD) ? "mapped" : "unmapped"; break;
        default: return 2;
        }
        printf("%s\n", out);
    }
    return 0;
}
