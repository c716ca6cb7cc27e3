// The driver as a load sets it up, without a target layer: the tables are kept, nothing is
// drawn. The destructor releases what the read handed it.
#pragma once

#include "driver/acd_driver.h"

namespace dwgtest {

struct DriverSession {
    AcdDriverState& s = acd::State();
    DriverSession() {
        acd_ResetDriverState(&s);
        s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
        s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    }
    ~DriverSession() {
        acd_ReleaseDrawing();
        acd_FreePenColours();
        acd_Free(s.fileInfo);
        acd_Free(s.headerVars);
        s.fileInfo = nullptr;
        s.headerVars = nullptr;
        acd_ResetDriverState(&s);
    }
};

}  // namespace dwgtest
