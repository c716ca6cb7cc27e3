// The listing's own reading of a face's tables: sfnt data (one font or a collection) and
// Type 1 programs, the face index taken from the first byte.
#include "os/font.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    os::font::FaceTables t;
    const int index = data[0] & 3;
    if (os::font::ReadFaceTables(data + 1, size - 1, index, &t)) {
        // An answer is whole: a complete one carries a sound em, a Type 1 one the plain em.
        if (t.reach == os::font::FaceTables::kComplete && (t.unitsPerEm < 16 || t.unitsPerEm > 16384)) abort();
        if (t.reach == os::font::FaceTables::kEmOnly && t.unitsPerEm != 1000) abort();
        if (t.reach == os::font::FaceTables::kNone) abort();
    }
    return 0;
}
