// Windows metafiles read into a group: every record, short or long, stays inside itself.
#include "wmf_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    // Never the enhanced signature: the Windows record loop runs.
    if (file.size() >= 44) file[40] = 0;
    wmffuzz::Read(file);
    return 0;
}
