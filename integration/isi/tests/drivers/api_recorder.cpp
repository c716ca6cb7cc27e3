// A recording engine API library for the scan tests: the two scan notifications, one line
// each, in the file VX_API_RECORD names.
#include <cstdio>
#include <cstdlib>

#include "vx/flr.h"

namespace {

void Line(const char* text, const char* file) {
    if (const char* log = getenv("VX_API_RECORD"))
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "%s %s\n", text, file ? file : "");
            fclose(f);
        }
}

} // namespace

extern "C" {

VX_EXPORT int32_t iAPI_NotifyScanStart(void) {
    Line("start", nullptr);
    return 0;
}

VX_EXPORT int32_t iAPI_NotifyScanComplete(void*, const FLR_FileSpec* spec, int32_t pages, int32_t status) {
    char text[64];
    snprintf(text, sizeof text, "complete pages=%d status=%d", int(pages), int(status));
    Line(text, spec ? spec->name : nullptr);
    return 0;
}

} // extern "C"
