// Libraries that a few calls of this library need, opened at the first of those calls: linked,
// they and what they bring were loaded and bound at every start of every program.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace os::lazy {

// The entry `name` of the library `soname`, loaded once. Both come with packages the build
// requires: a missing one is a broken installation, and the process stops saying so.
inline void* Entry(const char* soname, const char* name) {
    struct Opened {
        const char* soname;
        void* dl;
    };
    // Room for every library opened this way (ten today) and a few more.
    static Opened opened[16] = {};
    static std::mutex guard;
    std::lock_guard<std::mutex> hold(guard);
    void* dl = nullptr;
    bool placed = false;
    for (Opened& o : opened) {
        if (o.soname && strcmp(o.soname, soname) == 0) {
            dl = o.dl;
            placed = true;
            break;
        }
        if (!o.soname) {
            o.dl = dl = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
            o.soname = soname;
            placed = true;
            break;
        }
    }
    void* entry = dl ? dlsym(dl, name) : nullptr;
    if (!entry) {
        fprintf(stderr, "%s: %s not found%s\n", soname, name, placed ? "" : " (no room to open it)");
        abort();
    }
    return entry;
}

} // namespace os::lazy

#define OS_LAZY_STR2(x) #x
#define OS_LAZY_STR(x) OS_LAZY_STR2(x)
// A function of the same name (after the library's own renaming macros) that calls the
// library's entry; called qualified, so that argument-dependent lookup never finds the real one.
#define OS_LAZY_ENTRY(soname, name)                                                                     \
    template <class... A> inline auto name(A... a) {                                                    \
        static const auto fn = reinterpret_cast<decltype(&::name)>(::os::lazy::Entry(soname, OS_LAZY_STR(name))); \
        return fn(a...);                                                                                \
    }
