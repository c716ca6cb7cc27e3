// RTF bytes into a text source in random pieces, the end of the stream, then a walk of the
// tree and its joined text. The first byte picks the piece sizes.
#include "etxolist.h"
#include "etxonum.h"
#include "etxopict.h"
#include "rtfctlwd.h"
#include "etxsrc.h"

#include "os/journal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "vx/fmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t seed = data[0];
    ++data;
    --size;
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    if (seed & 1) s->delayFlags |= 1;  // an RTF append never pauses, even so
    uint32_t state = seed * 2654435761u + 1;
    size_t at = 0;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        size_t piece = seed < 16 ? size - at : 1 + (state >> 16) % (seed < 128 ? 9u : 300u);
        if (piece > size - at) piece = size - at;
        etx::EtxSrcAppendRtf(s, reinterpret_cast<const char*>(data + at), int32_t(piece));
        at += piece;
    }
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    if (s->stack) abort();  // the end empties the reader stack
    if (etx::EtxSrcQueryDelay(s)) abort();
    size_t objects = 0;
    for (etx::EtxObject* o = etx::etxobj_WalkNext(s->root); o; o = etx::etxobj_WalkNext(o)) ++objects;
    std::string text;
    etx::EtxTreeText(s->root, &text);
    // Pictures: a copy cropped by fractions (twice the crop words, so that an axis can take
    // the whole 65536), linked to a device the text names, and decoded.
    for (etx::EtxObject* o = etx::etxobj_WalkNext(s->root); o; o = etx::etxobj_WalkNext(o)) {
        etx::EtxPicture* p = etx::PictureOf(o);
        if (!p) continue;
        etx::EtxObject* c = etx::etxobj_Copy(o);
        if (!c) continue;
        etx::etxopict_CropFromFractions(c, uint16_t(p->cropLeft) * 2, uint16_t(p->cropTop) * 2,
                                        uint16_t(p->cropRight) * 2, uint16_t(p->cropBottom) * 2, p->width & 1,
                                        p->goalWidth, p->goalHeight);
        if (text.rfind("/dev/", 0) == 0) {
            FLR_FileSpec link{};
            std::memcpy(link.name, text.data(), std::min({text.find_first_of(" \r\n"), text.size(), sizeof link.name - 1}));
            etx::etxopict_AttachLoadHeader(c, &link);
        }
        etx::etxopict_Decode(c, nullptr);
        etx::etxobj_Release(c);
    }
    if (etx::EtxObject* j = etx::EtxListJoinText(s->root)) etx::etxobj_Release(j);
    // Paragraph numbers over the levels the file defined, labelled in turn.
    static const int32_t pnlvl = etx::rtfparse_TokenLookupInfoByName("pnlvl", 5)->propertyId;
    etx::EtxNumberCounters counters{};
    etx::EtxObject* numbers[12] = {};
    for (int i = 0; i < 12; ++i) {
        const int level = 1 + int((state >> (i % 16)) % 9u);
        if (etx::EtxPushLevel(s->state) != 0) break;
        etx::EtxSetProperty(s->state, pnlvl, uint16_t(level));
        numbers[i] = etx::EtxParaNumberCreate(s->state, nullptr, nullptr, etx::EtxGetSlot(s->state, 6));
        etx::EtxPopLevel(s->state);
        if (etx::EtxObject* label = etx::EtxNumberLabel(numbers[i], &counters)) etx::etxobj_Release(label);
    }
    for (etx::EtxObject* n : numbers) etx::etxobj_Release(n);
    etx::EtxSrcDestroy(s);
    // The boxes a damaged picture shows are journalled: kept from one input to the next they
    // grow without end and make every input look like a leak to be checked again.
    os::journal::Clear();
    return objects > 0 || text.empty() ? 0 : 0;
}
