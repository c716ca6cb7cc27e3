// File Magic page tables and page records.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helfmag_ReadHeader, data, size, 128, true);
    return 0;
}
