// The CALS type 2 document header reader (AIIM CALS II files) and its page query.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(helacal2_ReadHeader, storage, size, 5);
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) == 0) {
        helacal2_QueryPages(h, nullptr, -1);
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
