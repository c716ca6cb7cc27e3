// VDS: the header record and the walk of the line records.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(helvds_ReadHeader, storage, size, 1024, false);
    FLR_Close(storage);
    return 0;
}
