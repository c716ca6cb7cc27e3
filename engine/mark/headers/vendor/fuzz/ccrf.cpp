// CCRF record streams.
#include "vendor_fuzz.h"

// Runs the CCRF reader on each input, with sized off.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helccrf_ReadHeader, data, size, 75, false);
    return 0;
}
