// RTF into a text source, then sheets 0 to 3 of its formatted document under an arrangement
// the input picks, with and without elements, asked in an order the input picks. A page that
// places nothing ends the document, so every sheet call is bounded. Then one sheet through
// the export, which takes a second source of the same input.
#include "etxfdoc.h"
#include "etxsrc.h"
#include "etx_fuzz_entries.h"

#include "vx/eel.h"

#include "os/journal.h"

#include <cstddef>
#include <cstdint>
#include "vx/fmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || !etxfuzz::BindTextEntries()) return 0;
    static const uint16_t kArrangements[8] = {0, 1, 2, 3, 4, 8, 9, 16};
    const uint16_t arrangement = kArrangements[data[0] & 7];
    const uint8_t order = data[1];
    data += 2;
    size -= 2;
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    etx::EtxSrcAppendRtf(s, reinterpret_cast<const char*>(data), int32_t(size));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    etx::EtxFmtDoc* d = etx::EtxFmtDocCreate(s, FMT_RTF, 1);
    if (!d) return 0;
    d->arrangement = arrangement;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t sheet = (order >> (2 * i)) & 3;
        // The formatted page holds the document; it and its element go at once.
        etx::etxobj_Release(etx::EtxFmtDocProduceSheet(d, sheet, (order & 0x80) ? 0 : 1));
        if (i == 2) d->remapRevision = 1;  // the font mapping moves once
    }
    etx::EtxFmtDocRelease(d);
    // The export: a sheet through the element it hands out, which owns the source.
    etx::EtxSource* again = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!again) return 0;
    etx::EtxSrcAppendRtf(again, reinterpret_cast<const char*>(data), int32_t(size));
    etx::EtxSrcAppendRtf(again, nullptr, 0);
    etx::EtxFmtDocFreeElement(etx::EtxFmtDocCreateEGF(nullptr, order & 3, again, nullptr));
    // The boxes a damaged picture shows are journalled: kept from one input to the next they
    // grow without end and make every input look like a leak to be checked again.
    os::journal::Clear();
    return 0;
}
