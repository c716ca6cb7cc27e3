// RTF into a text source, then every paragraph laid out into widths and heights the input
// picks (zero and negative among them) on a one-column page, with and without output. Each
// call must place something or end: a bounded number of calls finishes the document.
#include "etxlayp.h"
#include "etxsrc.h"
#include "etx_fuzz_entries.h"

#include "os/journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "vx/fmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || !etxfuzz::BindTextEntries()) return 0;
    const int32_t width = int16_t(data[0] | (data[1] << 8)) * 4;  // -131072 .. 131068 twips
    const int32_t height = int16_t(data[2] | (data[3] << 8)) * 2;
    const bool output = (data[0] & 1) != 0;
    data += 4;
    size -= 4;
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    etx::EtxSrcAppendRtf(s, reinterpret_cast<const char*>(data), int32_t(size));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    etx::EtxObject* first = etx::etxobj_FirstChild(s->root);
    etx::EtxLayoutContext* c = etx::EtxLayoutContextCreate(first, 1);
    etx::EtxParaRange* r = first ? etx::EtxParaRangeCreate(first, nullptr, nullptr, 0) : nullptr;
    int32_t used = 0, stuck = 0;
    std::vector<EEL_OBJECT*> laid;
    // Every call places at least a character or a nominal line, or moves to a new page; a
    // page that takes nothing twice in a row is a fault.
    for (int32_t calls = 0; r && r != etx::kNoRange && c && calls < 4000; ++calls) {
        etx::EtxBox ext{};
        EEL_OBJECT* g = nullptr;
        c->state.currentY = used;
        const etx::EtxLinePos before = r->pos;
        const int32_t status = etx::EtxParaLayout(r, width, height - used, 0, &ext, &c->state, output ? &g : nullptr);
        // The page keeps what was laid out: a joined frame reaches back into the one before.
        if (g) laid.push_back(g);
        used += ext.ascent > 0 ? ext.ascent : 0;
        if (status == 0) {
            r = etx::EtxParaRangeNext(r, nullptr, nullptr, 0);
            stuck = 0;
            continue;
        }
        if (status != -1) break;
        const bool moved = r->pos.current != before.current || r->pos.spare3 != before.spare3;
        const bool freshPage = (c->state.flags & 32u) != 0 && used == 0;
        if (!moved && freshPage && ++stuck > 2) abort();
        used = 0;
        c->state.flags = (c->state.flags & ~15u) | 32u;
    }
    if (r && r != etx::kNoRange) etx::EtxParaRangeRelease(r);
    etx::EtxLayoutContextRelease(c);
    for (EEL_OBJECT* g : laid) EEL_DestroyObject(g);
    etx::EtxSrcDestroy(s);
    // The boxes a damaged picture shows are journalled: kept from one input to the next they
    // grow without end and make every input look like a leak to be checked again.
    os::journal::Clear();
    return 0;
}
