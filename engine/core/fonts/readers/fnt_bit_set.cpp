// A growable set of bits, least significant bit of each byte first.
#include "fonts/fnt_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace vx::fnt {

// Keeps bits in a byte array that grows when a bit past its end is set, while testing past the end
// gives -1 and leaves the set alone. The set owns both blocks, which FontBitSetFree releases.
FontBitSet* FontBitSetCreate(int32_t size) {
    if (size < 0 || size > 32767) return nullptr;
    auto* s = static_cast<FontBitSet*>(RMM_CallocName(1, sizeof(FontBitSet), VX_HERE));
    if (!s) return nullptr;
    int32_t bytes = size / 8 + (size % 8 ? 1 : 0);
    s->bytes = static_cast<uint8_t*>(RMM_CallocName(bytes ? bytes : 1, 1, VX_HERE));
    if (!s->bytes) {
        RMM_Free(s);
        return nullptr;
    }
    s->size = int16_t(size);
    return s;
}

void FontBitSetFree(FontBitSet* set) {
    if (!set) return;
    RMM_Free(set->bytes);
    RMM_Free(set);
}

int32_t FontBitSetSet(FontBitSet* set, int32_t index) {
    if (!set || index < 0) return -1;
    while (index >= set->size) {
        int32_t size = set->size;
        // Grows to about twice the size, at least 10 bytes: 100 bits become 25 bytes, or 200 bits.
        int32_t bytes = size / 4 > 10 ? size / 4 : 10;
        if (size % 4) bytes++;
        // Sizes are 16-bit: a set holds at most 4095 bytes.
        if (bytes > 4095) bytes = 4095;
        // At the limit of 32760 bits a larger index fails here; without this test the loop would
        // not end.
        if (bytes * 8 <= size) return -1;
        auto* grown = static_cast<uint8_t*>(RMM_CallocName(bytes, 1, VX_HERE));
        if (!grown) return -1;
        int32_t old = size / 8 + (size % 8 ? 1 : 0);
        if (old > bytes) old = bytes;
        memcpy(grown, set->bytes, size_t(old));
        RMM_Free(set->bytes);
        set->bytes = grown;
        set->size = int16_t(bytes * 8);
    }
    set->bytes[index / 8] |= uint8_t(1u << (index % 8));
    return 0;
}

int32_t FontBitSetTest(const FontBitSet* set, int32_t index) {
    if (!set || index < 0 || index >= set->size) return -1;
    return (set->bytes[index / 8] >> (index % 8)) & 1;
}

} // namespace vx::fnt
