// Opening arbitrary data as a document and reading every layer of every page: a bad file
// gives no tree or a page without its layer, never a crash or a read outside the file.
#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::OpenAndLoadAll("fuzzdocopen", "in.tif", data, size);
    return 0;
}
