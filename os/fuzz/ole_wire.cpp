// Dispatch channel messages from outside bytes: whatever decodes encodes again into the
// same bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "os/ole_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::ole::wire::Message m;
    if (!os::ole::wire::Decode(data, size, &m)) return 0;
    const std::vector<uint8_t> again = os::ole::wire::Encode(m);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    return 0;
}
