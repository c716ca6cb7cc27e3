// ACCESS fax headers, type 14 data at 2048.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helacc_ReadHeader, data, size, 256, true);
    return 0;
}
