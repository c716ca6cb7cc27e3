// The CALS text readers (CALS I, MIL-STD-1840B, MIL-PRF-28002B) and the CALS II reader.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(helcals1_ReadHeader, storage, size, 2048);
    fuzzhdr::Run(helcalsb_ReadHeader, storage, size, 2048);
    fuzzhdr::Run(helcal2b_ReadHeader, storage, size, 2048);
    fuzzhdr::Run(helcals2_ReadHeader, storage, size, 32000);
    FLR_Close(storage);
    return 0;
}
