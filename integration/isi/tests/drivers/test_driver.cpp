// Stand-in scanner drivers for the library's tests: one source, a version and scanner names
// per build, and a record of every call in a journal file the test names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vx/isi.h"

namespace {

#if defined(ISD_TEST_V731)
const char kVersion[] = "0731";
const char* const kNames[] = {"Future One", nullptr};
#elif defined(ISD_TEST_KIP)
const char kVersion[] = "0730";
const char* const kNames[] = {"Kip Wide", nullptr};
#elif defined(ISD_TEST_MANY)
const char kVersion[] = "0730";
[[maybe_unused]] const char* const kNames[] = {nullptr};
#elif defined(ISD_TEST_ISIS)
const char kVersion[] = "0730";
const char* const kNames[] = {"Isis Duplex", nullptr};
#else
const char kVersion[] = "0730";
const char* const kNames[] = {"Plain A", "Plain B", nullptr};
#endif

void Note(const char* what) {
    if (const char* log = getenv("VX_ISD_TEST_LOG")) {
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "%s\n", what);
            fclose(f);
        }
    }
}

} // namespace

extern "C" {

VX_EXPORT int32_t ISD_GetScanDriverInfo(VXHANDLE, char* block) {
#if defined(ISD_TEST_MANY)
    // Names of 60 characters to the block's very end: no empty name, the last one cut off.
    memcpy(block, kVersion, sizeof kVersion);
    size_t at = sizeof kVersion;
    for (int n = 0; at < ISI_DRIVER_INFO_SIZE; ++n) {
        char name[80];
        snprintf(name, sizeof name, "Many %04d %050d", n, 0);
        for (size_t i = 0; i < 61 && at < ISI_DRIVER_INFO_SIZE; ++i) block[at++] = i < 60 ? name[i] : '\0';
    }
    return 0;
#else
    size_t at = 0;
    memcpy(block, kVersion, sizeof kVersion);
    at += sizeof kVersion;
    for (const char* const* n = kNames; *n; ++n) {
        memcpy(block + at, *n, strlen(*n) + 1);
        at += strlen(*n) + 1;
    }
    block[at] = 0;
    return 0;
#endif
}

VX_EXPORT int32_t ISD_OpenScanner(VXHANDLE, const char*) {
    Note("open");
    return 0;
}

VX_EXPORT int32_t ISD_CloseScanner(void) {
    Note("close");
    return 0;
}

VX_EXPORT int32_t ISD_SetScanParameter(int32_t id, const char* value) {
    char line[128];
    snprintf(line, sizeof line, "set %d %s", int(id), value ? value : "");
    Note(line);
    return 0;
}

VX_EXPORT int32_t ISD_ScannerSetup(VXHANDLE, ISI_DriverEntry* entry) {
    char line[128];
    snprintf(line, sizeof line, "setup %s", entry ? entry->name : "");
    Note(line);
    return 0;
}

} // extern "C"
