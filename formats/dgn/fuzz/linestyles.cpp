// A line-style resource file: its name table and every compound, point style, symbol and
// line code the names reach.
#include "dgnlines.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DGNRSC_Reader* r = nullptr;
    if (!dgnrsc_OpenMemory(data, size, &r)) return 0;
    if (dgnrsc_ReadIndex(r)) {
        std::vector<DgnStyleName> names;
        dgn_ReadLineStyleNames(r, &names);
    }
    dgnrsc_CloseFile(r);
    return 0;
}
