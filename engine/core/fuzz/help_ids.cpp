// Help files of any content: the context map reader.
#include <cstddef>
#include <cstdint>

#include "objects/ui/com_help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t table[512];
    vx::comui::ParseHelpIds(data, size, table);
    return 0;
}
