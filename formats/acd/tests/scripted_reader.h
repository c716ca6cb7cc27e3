// A scripted DWG reader built only against the reader interface: it hands the driver a
// small drawing of four layers and three line types, as every reader does.
#pragma once

#include "driver/acd_dwg_readers.h"

#include <string>

namespace acdtest {

struct Script {
    int16_t visRetain = 0;
    int32_t fail = 0;        // the reader's own result when not 0
    bool raise = false;      // throws from inside the read
    int32_t beginResult = 1; // what acd_BeginDrawing gave (1 before the call)
    int32_t stopped = 0;     // the first negative result of a driver call
    // Drawings that refer to others: each holds an external reference block "NEST", inserted
    // once at the origin, naming xref (or, with xrefFromFile, the file's own first line).
    std::string xref;
    bool xrefFromFile = false;
    bool layerA = false;        // its second layer is "A" rather than "XREF|A"
    bool lineAt1020 = false;    // its line runs from (10, 20, 0) to (11, 20, 0)
    bool continuousOnly = false;   // of its line types only CONTINUOUS, which clashes with none
    bool r13 = false;           // it probes as an R13 drawing whose $INSBASE is insBase
    double insBase[3] = {0, 0, 0};
    bool solids = false;        // it holds a solid (the reader reports one)
    int32_t readMode = -1;      // the driver's read mode at the last read
    int32_t reads = 0;          // drawings read
    int32_t deepest = 0, depth = 0;   // reads in progress at most, and now
};

Script& TheScript();
AcdDwgReaders ScriptedReaders();

} // namespace acdtest
