#include "dgnread.h"

#include "dgn_common.h"

int32_t dgn_IsDesignFile(const uint8_t* head, size_t size) {
    static const int kChain[3] = {9, 8, 10};
    size_t off = 0;
    for (int i = 0; i < 3; ++i) {
        if (off + 2 > size) return 0;
        if (((dgn_Word(head + off) >> 8) & 0x7F) != kChain[i]) return 0;
        if (i == 2) break;
        if (off + 4 > size) return 0;
        off += 4 + 2 * static_cast<size_t>(dgn_Word(head + off + 2));
    }
    return (head[0] & 0xC0) == 0xC0 ? 3 : 2;
}
