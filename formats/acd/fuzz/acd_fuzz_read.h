// What the whole-drawing fuzz targets share: the bytes read twice through a reader into the
// driver, the second read ending with the memory blocks it began with.
#pragma once

#include "driver/acd_driver.h"
#include "vx/cfg.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdio>
#include <cstdlib>

namespace acdfuzz {

inline int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

// One read of the bytes through every pass, and everything it made released.
inline void ReadOnce(const uint8_t* data, size_t size, int32_t (*read)(OBJ_Object*), const char* name) {
    EFL_InitializeErrorLog();
    OBJ_Object* file = nullptr;
    if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &file) != 0 || !file) return;
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
    s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    s.mapFactorFree = 0;
    // A drawing may legitimately expand 20,000,000 entities; a run here stops far sooner.
    acd_SetExpansionBudgetForTests(100000);
    if (s.fileInfo && s.headerVars) read(file);
    acd_ReleaseDrawing();
    // The extended records the drawing's XRECORDs left, as the entry frees them after a load.
    acd_FreeXrecordData();
    acd_FreePenColours();
    acd_Free(s.fileInfo);
    acd_Free(s.headerVars);
    s.fileInfo = nullptr;
    s.headerVars = nullptr;
    acd_ResetDriverState(&s);
    FLR_Close(file);
    EFL_TerminateErrorLog(name);
}

inline int ReadTwice(const uint8_t* data, size_t size, int32_t (*read)(OBJ_Object*), const char* name) {
    // The settings records are made once, on first use, and kept.
    CFG_GetDefaults(CFG_SYSTEM, 0);
    CFG_GetDefaults(CFG_FILE, 0);
    // The load's error log, as the entry opens and writes it around every read.
    EFL_InitializeErrorLog();
    EFL_TerminateErrorLog(name);
    // Text measures keep the fonts they open for the process (the font library's pool): a
    // first read opens what this drawing's texts need, and a second one must end as it began.
    ReadOnce(data, size, read, name);
    const int32_t before = BlocksInUse();
    ReadOnce(data, size, read, name);
    if (BlocksInUse() != before) {
        if (getenv("ACD_FUZZ_DEBUG")) fprintf(stderr, "blocks %d -> %d\n", before, BlocksInUse());
        abort();
    }
    return 0;
}

} // namespace acdfuzz
