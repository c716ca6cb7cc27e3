// A server's reply head from arbitrary bytes: the status read stays inside the bytes and
// every status maps to a result.
#include <cstdint>
#include <vector>

#include "../inet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is seen.
    std::vector<char> bytes(data, data + size);
    const int32_t status = inet::ReplyStatus(bytes.data(), bytes.size());
    if (status > 0 && (status < 100 || status > 999)) __builtin_trap();
    if (status > 0) (void)inet::StatusResult(status);
    return 0;
}
