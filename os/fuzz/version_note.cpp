// ELF images from outside bytes searched for our version note.
#include "os/version.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t parts[4];
    (void)os::version::ReadVersionNote(data, size, parts);
    return 0;
}
