// Word 97 paragraph pages joined: the property groups of every paragraph of one page, for
// the scans that look at all of a document's paragraphs.
#include "wrd97.h"

#include <algorithm>

namespace txt::w97 {

int32_t ParagraphPageGroups(BinTable* t, int32_t page, uint8_t* buffer, int32_t maximum) {
    if (!t || page < 0 || page >= t->count) return -1;
    uint8_t p[kPage];
    if (ReadAt(t->document, t->pages[page], p, kPage) != kPage) return -1;
    const int32_t crun = p[kPage - 1];
    if (crun < 1 || 4 * (crun + 1) + 13 * crun > kPage - 1) return 0;
    int32_t total = 0;
    for (int32_t run = 0; run < crun; ++run) {
        const int32_t at = 2 * p[4 * (crun + 1) + 13 * run];
        if (at <= 0 || at + 4 >= kPage - 1) continue;
        const uint8_t c = p[at];
        int32_t from = c ? at + 3 : at + 4;
        int32_t n = c ? 2 * c - 3 : 2 * p[at + 1] - 2;
        n = std::clamp(n, 0, kPage - 1 - from);
        if (total + n >= maximum) continue;
        std::copy(p + from, p + from + n, buffer + total);
        total += n;
    }
    return total;
}

}  // namespace txt::w97
