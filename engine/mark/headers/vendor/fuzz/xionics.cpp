// Xionics headers.
#include "vendor_fuzz.h"

// Runs the Xionics reader on each input with 70 bytes' room.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helxion_ReadHeader, data, size, 70, true);
    return 0;
}
