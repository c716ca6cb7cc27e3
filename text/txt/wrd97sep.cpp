// Word 97 sections: the boundaries of each section and where its property group lies.
#include "wrd97.h"

#include "vx/rmm.h"

#include <algorithm>

namespace txt::w97 {

SectionTable* ReadSectionTable(OBJ_Object* table, OBJ_Object* document, uint32_t offset, uint32_t length) {
    auto* t = static_cast<SectionTable*>(RMM_Calloc(1, sizeof(SectionTable)));
    if (!t) return nullptr;
    t->document = document;
    const int32_t n = length >= 4 && length < 0x7FFFFFF0u ? int32_t((length - 4) / 16) : 0;
    t->cps = static_cast<uint32_t*>(RMM_Calloc(size_t(n) + 1, sizeof(uint32_t)));
    t->fcs = static_cast<uint32_t*>(RMM_Calloc(size_t(n) + 1, sizeof(uint32_t)));
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(size_t(n) * 16 + 4, 1));
    if (!t->cps || !t->fcs || !bytes) {
        RMM_Free(bytes);
        FreeSectionTable(t);
        return nullptr;
    }
    const int32_t want = n * 16 + 4;
    if (n > 0 && ReadAt(table, offset, bytes, want) == want) {
        for (int32_t i = 0; i <= n; ++i) t->cps[i] = U32(bytes + 4 * i);
        for (int32_t i = 0; i < n; ++i) t->fcs[i] = U32(bytes + 4 * (n + 1) + 12 * i + 2);
        t->count = n;
    }
    RMM_Free(bytes);
    return t;
}

void FreeSectionTable(SectionTable* t) {
    if (!t) return;
    RMM_Free(t->cps);
    RMM_Free(t->fcs);
    RMM_Free(t);
}

namespace {

int32_t SectionIndex(const SectionTable* t, uint32_t cp) {
    for (int32_t i = 0; i < t->count; ++i)
        if (t->cps[i + 1] > cp) return i;
    // The CP just past the last section's start still belongs to it.
    if (t->count > 0 && cp == t->cps[t->count - 1] + 1) return t->count - 1;
    return -1;
}

}  // namespace

int32_t SectionAt(SectionTable* t, uint32_t cp, uint32_t* end, Grpprl* group) {
    const int32_t i = SectionIndex(t, cp);
    if (i < 0) return -1;
    if (end) *end = t->cps[i + 1];
    if (group) {
        *group = Grpprl{};
        if (t->fcs[i] != 0xFFFFFFFFu) ReadGroup(t->document, t->fcs[i], 2, group);
    }
    return i;
}

int32_t FindModifierInSection(SectionTable* t, int32_t section, uint16_t code, uint8_t* out, int32_t size) {
    if (!t || section < 0 || section >= t->count || t->fcs[section] == 0xFFFFFFFFu || size < 1) return -1;
    Grpprl g;
    if (ReadGroup(t->document, t->fcs[section], 2, &g) != 0) return -1;
    int32_t at = 0;
    while (g.length - at > 1) {
        const uint16_t c = U16(g.bytes + at);
        at += 2;
        const int32_t n = ModifierSize(c, g.bytes + at, g.length - at);
        if (n > g.length - at) break;
        out[0] = uint8_t(std::min(n, 255));
        if (c == code) {
            const int32_t copy = std::min(n, size - 1);
            for (int32_t k = 0; k < copy; ++k) out[1 + k] = g.bytes[at + k];
            return 0;
        }
        at += n;
    }
    return -1;
}

}  // namespace txt::w97
