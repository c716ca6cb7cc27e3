// VIDAR headers of the three layouts and their strip tables.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helvidr0_ReadHeader, data, size, 128);
    fuzzvendor::Check(helvidr1_ReadHeader, data, size, 128);
    fuzzvendor::Check(helvidr2_ReadHeader, data, size, 128);
    return 0;
}
