// Call blocks from outside bytes, through the COM transport (in place): any size word, any
// name, texts to the end; the command may only touch the block's own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capi_commands.h"
#include "vx/api_capi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    std::vector<uint8_t> block(data + 1, data + size);
    if (block.size() < 8) block.resize(8, 0);
    // The first byte picks the command, the rest is the block.
    capifuzz::NameBlock(block, data[0]);
    // The size word may claim more than the bytes: the copy is limited by the word, so keep
    // the buffer as large as any accepted claim within this input.
    uint32_t claimed = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    if (claimed > block.size() && claimed <= 70000) block.resize(claimed, 0);
    // A COM array holds what its size word says; claims past 16 MB are refused unread.
    if (claimed > block.size() && claimed <= (16u << 20)) {
        const uint32_t held = uint32_t(block.size());
        for (int i = 0; i < 4; ++i) block[4 + size_t(i)] = uint8_t(held >> (8 * i));
    }
    API_OleDispatch(block.data());
    return 0;
}
