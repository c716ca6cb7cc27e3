// Internal side of the format list.
#pragma once

#include "vx/fmt.h"

namespace vx::fmt {

// The master list (a counted array, vx/lst.h); NULL before the first build.
const FMT_FormatEntry* MasterList();

// Matching of a format's required and supported words against a property word.
inline bool CanHold(uint32_t required, uint32_t supported, uint32_t properties) {
    uint32_t p = properties & 0xFF9Fu;
    return (supported & p) == p && (required & properties) == required;
}

// While set, the raster header chain a determination reads is handed to *keep (when the
// format came from it) instead of being freed, so that an open need not read it again.
void KeepRasterHeader(OBJ_Object** keep);

// The start count of the engine (0 stopped).
int32_t StartCount();

// One row of the engine's start-up: the first start runs the starts in table order and
// ends at the first that fails; the last stop runs every row's stop in reverse order.
// Either half may be empty. A module that joins the engine adds one row.
struct StartupStep {
    const char* name;
    VXSTATUS (*start)();
    void (*stop)();
};
// The table and its row count; tests replace a row to force it to fail.
StartupStep* StartupSteps(size_t* count);
// The UI configuration row's answer to the reader's result: warning 2969 when only the
// fallback file could be read; 0.
VXSTATUS AfterUIConfig(int32_t result);

} // namespace vx::fmt
