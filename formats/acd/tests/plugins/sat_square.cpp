// A solid-model library of the tests' own, bound under its id: every body it is asked for
// is a square picture of 100 by 100 units with a fixed extent and picture size; it counts
// the calls it had.
#include "os/gdi.h"
#include "os/metafile.h"

#include <stdint.h>
#include <string.h>

namespace {
int32_t g_calls = 0, g_finals = 0, g_added = 0;

void put(uint8_t* at, double v) { memcpy(at, &v, sizeof v); }
} // namespace

// The core calls its plug-in entries with pointer-width words.
extern "C" __attribute__((visibility("default"))) int32_t iSAT_ReadFile(intptr_t, intptr_t format, intptr_t operation,
                                                                        intptr_t requestWord) {
    auto* request = reinterpret_cast<uint8_t*>(requestWord);
    if (!request || format != 0x24850000 || operation != 1) return -1;
    int32_t add = 0;
    memcpy(&add, request + 760, 4);
    g_added += add;
    if (!request[0]) {   // no file: the final call of a solids-only load
        ++g_finals;
        return 0;
    }
    ++g_calls;
    os::gdi::HDC dc = os::metafile::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    if (!dc) return -1;
    os::gdi::Rectangle(dc, 0, 0, 100, 100);
    const uint64_t picture = uint64_t(os::metafile::CloseEnhMetaFile(dc));
    memcpy(request + 256, &picture, sizeof picture);
    // The body's box from (0, 0, 0) to (10, 6, 0); the picture 20 by 10 page units.
    const double box[6] = {0, 0, 0, 10, 6, 0};
    for (int i = 0; i < 6; ++i) put(request + 552 + 8 * i, box[i]);
    const double frame[4] = {0, 0, 20, 10};
    for (int i = 0; i < 4; ++i) put(request + 600 + 8 * i, frame[i]);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t sat_square_Count(int32_t which) {
    return which == 0 ? g_calls : which == 1 ? g_finals : g_added;
}
