// MARS headers and their strip or tile tables.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helpbit_ReadHeader, data, size, 512);
    return 0;
}
