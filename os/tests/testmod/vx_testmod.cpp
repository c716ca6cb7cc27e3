// A small library for the module loader's tests. Built twice: into the engine folder and,
// under the same file name, into a folder that only LD_LIBRARY_PATH names.
#ifndef VX_TESTMOD_WHERE
#define VX_TESTMOD_WHERE "engine"
#endif

extern "C" __attribute__((visibility("default"))) const char* vx_testmod_where() {
    return VX_TESTMOD_WHERE;
}

extern "C" __attribute__((visibility("default"))) int vx_testmod_add(int a, int b) { return a + b; }

#ifdef VX_TESTMOD_UNRESOLVED
// Calls a function no library has: bound lazily, it would end the process at that call.
extern "C" int vx_testmod_nowhere(int);
extern "C" __attribute__((visibility("default"))) int vx_testmod_call(int a) { return vx_testmod_nowhere(a); }
#endif
