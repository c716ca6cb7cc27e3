// Autotrol record chains and tile line tables.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(heladx_ReadHeader, data, size, 4096, true);
    return 0;
}
