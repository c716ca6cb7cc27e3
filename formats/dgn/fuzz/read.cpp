// A design file through the loader, the control scan and the parse of every element in both
// passes (the second resolves the associations the first registered).
#include "dgnparse.h"
#include "dgnread.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dgn_IsDesignFile(data, size);
    DgnReader reader;
    DgnMemoryInput in(data, size);
    if (dgn_LoadFile(&reader, 0, &in) != 0) return 0;
    dgn_ScanControl(&reader);
    DgnElement e;
    for (reader.pass = 1; reader.pass <= 2; ++reader.pass) {
        size_t block = 0, pos = 0, n = 0;
        const uint8_t* raw = nullptr;
        while (dgn_NextRaw(reader, 0, &block, &pos, &raw, &n)) dgn_ParseElement(&reader, raw, n, &e);
    }
    return 0;
}
