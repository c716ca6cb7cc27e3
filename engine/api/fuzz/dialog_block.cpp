// External dialog parameter blocks: the first byte picks the dialog, the rest is the block,
// read into the dialog's record and written back into outputs of several sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vx/impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const int32_t dialog = 101 + data[0] % 6;
    // The block's own bytes only: no terminator is added, so a line running to the end is read bounded.
    std::vector<char> block(data + 1, data + size);
    std::vector<uint8_t> record(API_DialogRecordSize(dialog));
    if (API_ReadDialogBlock(dialog, block.data(), block.size(), record.data(), record.size()) != 0) return 0;
    char first[] = "a";
    char* files[] = {first, nullptr};
    for (size_t room : {size_t(1), size_t(2), size_t(40), size_t(25000)}) {
        std::vector<char> out(room);
        API_WriteDialogBlock(dialog, record.data(), record.size(), files, out.data(), out.size());
    }
    return 0;
}
