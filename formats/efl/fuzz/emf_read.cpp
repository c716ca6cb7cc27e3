// Enhanced metafiles read into a group: every record, short or long, stays inside itself.
#include "wmf_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    // Always the enhanced signature: the enhanced record loop runs.
    if (file.size() < 100) file.resize(100);
    static const uint8_t kSignature[4] = {0x20, 0x45, 0x4D, 0x46};
    std::copy(kSignature, kSignature + 4, file.begin() + 40);
    wmffuzz::Read(file);
    return 0;
}
