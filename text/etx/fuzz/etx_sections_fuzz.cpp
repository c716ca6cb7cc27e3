// RTF into a text source, then section after section laid out page by page through the
// section walker into a page height the input picks, with and without column balancing and
// output. Every page must place something or end the section: a bounded number of pages
// finishes the document.
#include "etxlays.h"
#include "etxsrc.h"
#include "etx_fuzz_entries.h"

#include "vx/eel.h"

#include "os/journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "vx/fmt.h"

// Pages an input may lay out: twice what the longest seed takes, few enough that a run
// tries many inputs (a page of thirty narrow columns lays out a line per character and costs
// as much as a hundred plain ones).
constexpr int32_t kPagesMax = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || !etxfuzz::BindTextEntries()) return 0;
    const int32_t height = int16_t(data[0] | (data[1] << 8));  // negative and zero among them
    const uint32_t pageFlags = data[2] & 1u;
    const bool output = (data[2] & 2) != 0;
    data += 3;
    size -= 3;
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    etx::EtxSrcAppendRtf(s, reinterpret_cast<const char*>(data), int32_t(size));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    etx::EtxObject* first = etx::etxobj_FirstChild(s->root);
    etx::EtxLayoutContext* c = first ? etx::EtxLayoutContextCreate(first, 1) : nullptr;
    int32_t pages = 0;
    while (c && first && first != s->root && pages < kPagesMax) {
        etx::EtxSectionWalker* w = etx::EtxWalkerCreate(first, nullptr, &pageFlags, c);
        if (!w) break;
        int32_t empty = 0;
        while (!etx::EtxWalkerEnded(w) && pages < kPagesMax) {
            etx::EtxBox e{};
            EEL_OBJECT* g = nullptr;
            c->state.flags = (c->state.flags & ~7u) | 32u;
            c->state.currentY = 0;
            const int32_t r = etx::EtxLayoutSection(w, height, &e, &c->state, output ? &g : nullptr);
            if (g) EEL_DestroyObject(g);
            ++pages;
            // A page too small for anything ends the section rather than looping.
            if (r != 0 && ++empty > 3) break;
            if (r == 0) empty = 0;
        }
        etx::EtxObject* end = etx::EtxWalkerEnd(w);
        etx::EtxWalkerRelease(w);
        first = end ? etx::etxobj_WalkNext(end) : nullptr;
    }
    if (c) etx::EtxLayoutContextRelease(c);
    etx::EtxSrcDestroy(s);
    // The boxes a damaged picture shows are journalled: kept from one input to the next they
    // grow without end and make every input look like a leak to be checked again.
    os::journal::Clear();
    return 0;
}
