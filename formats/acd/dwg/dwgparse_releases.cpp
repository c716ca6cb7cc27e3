// The release table of the four readers.
#include "dwgparse_releases.h"
#include "vx/flr.h"

#include <string.h>

namespace {

// Identifies a DWG release from the six bytes at the start of the file. A caller looks up the row
// first, then passes it with the maintenance byte to dwg_FormatId, which gives 0 for a null row.
const DwgRelease kReleases[] = {
    {"AC1002", 0, " r2.x", 0x28220000}, {"AC1003", 1, " r2.x", 0x28220000}, {"AC1004", 2, " r09", 0x28220000},
    {"AC1006", 3, " r10", 0x28220000},  {"AC1009", 4, " r12", 0x28220000},  {"AC1012", 5, " r13", 0x281E0000},
    {"AC1013", 6, " r14", 0x28250000},  {"AC1014", 6, " r14", 0x28250000},  {"AC1015", 7, " r15", 0x28260000},
    {"AC1500", 7, " r15", 0x28260000},  {"AC1018", 8, " r2004", 0x28310000}, {"AC1800", 8, " r2004", 0x28310000},
};

} // namespace

extern "C" const DwgRelease* dwg_FindRelease(const uint8_t* version) {
    if (!version) return nullptr;
    for (const DwgRelease& r : kReleases)
        if (memcmp(r.version, version, 6) == 0) return &r;
    return nullptr;
}

extern "C" uint32_t dwg_FormatId(const DwgRelease* release, uint8_t maintenance) {
    if (!release) return 0;
    if (release->code == 7 && maintenance == 13) return 0x28270000;
    return release->formatId;
}

extern "C" uint64_t dwg_FileSize(OBJ_Object* file) {
    if (!file) return 0;
    int32_t atHigh = 0;
    const int32_t atLow = FLR_Seek(file, 0, &atHigh, FLR_SEEK_CUR);
    int32_t high = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    // The seek to the end moved the position, so the saved offset goes back, its high half in
    // atHigh.
    FLR_Seek(file, atLow, &atHigh, FLR_SEEK_SET);
    // Low passes through uint32_t so its top bit is not sign-extended: high 0 and low -1 give
    // 4294967295.
    return high < 0 ? 0 : (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
}
