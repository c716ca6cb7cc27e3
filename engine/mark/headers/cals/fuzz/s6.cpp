// The S6 reader: the lead-in search and the S6 text decoding of the header block.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(hels6_ReadHeader, storage, size, 2048);
    FLR_Close(storage);
    return 0;
}
