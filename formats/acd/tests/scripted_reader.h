// A scripted DWG reader built only against the reader interface: it hands the driver a
// small drawing of four layers and three line types, as every reader does.
#pragma once

#include "driver/acd_dwg_readers.h"

namespace acdtest {

struct Script {
    int16_t visRetain = 0;
    int32_t fail = 0;        // the reader's own result when not 0
    bool raise = false;      // throws from inside the read
    int32_t beginResult = 1; // what acd_BeginDrawing gave (1 before the call)
    int32_t stopped = 0;     // the first negative result of a driver call
};

Script& TheScript();
AcdDwgReaders ScriptedReaders();

} // namespace acdtest
