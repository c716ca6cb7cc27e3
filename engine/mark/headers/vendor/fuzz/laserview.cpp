// LaserView headers.
#include "vendor_fuzz.h"

// Runs the LaserView reader on each input with 512 bytes' room.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(hellaser_ReadHeader, data, size, 512, true);
    return 0;
}
