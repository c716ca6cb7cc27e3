// Scripts of slot calls (cvt_fuzz.h) against an interface writing into a memory storage, then
// closed: whatever the script did, the storage holds nothing (a failed document) or one whole
// compressed document whose tags close in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/xgl_read.h"
#include "cvt_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string z = cvtfuzz::PlayDocument(data, size);
    if (!z.empty() && !cvtfuzz::WellFormed(cvttest::Inflate(z))) __builtin_trap();
    return 0;
}
