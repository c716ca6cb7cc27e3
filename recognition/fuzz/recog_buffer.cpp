// iRECOG_Buffer over arbitrary blocks: the registry's data pass, the wrapper test and the
// fall-backs must answer with a status and an id, never read outside the block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../recog_interface.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // An exact-size copy, so any read past the block is caught.
    std::vector<uint8_t> block(data, data + size);
    int32_t id = 0, wrapper = 0, password = 0;
    iRECOG_Buffer(block.empty() ? nullptr : block.data(), int32_t(block.size()), &id, &wrapper, &password, 3);
    char text[32];
    iRECOG_Description(uint32_t(id), text, sizeof text);
    return 0;
}
