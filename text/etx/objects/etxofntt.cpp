/*
 * Keeps a document's fonts in a list keyed by 16-bit number and answers lookups by number, face
 * and character set. A lookup by number falls back to the default font, which is added to the list
 * the first time it is needed. Each entry also holds references to the descriptions made for it:
 * etxofont_Create searches them for an equal format and registers a new description when it finds
 * none. Two counters tell holders of cached results to look again, the table's own revision and
 * that of the remap table.
 */
#include "etxofntt.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"

#include <cstring>

namespace etx {
namespace {

// Gives back the entry's one reference of each description and leaves a null array with zero
// counts, so that a later registration starts with a fresh allocation.
void DropEntryDescriptions(EtxFontEntry* e) {
    for (int32_t i = 0; i < e->descCount; ++i) etxobj_Release(e->descs[i]);
    RMM_Free(e->descs);
    e->descs = nullptr;
    e->descCount = e->descCapacity = 0;
}

void DestroyEntry(void* record, int32_t) { DropEntryDescriptions(static_cast<EtxFontEntry*>(record)); }

int32_t Release(EtxObject* o) {
    FontTable* t = FontTableOf(o);
    if (t->owner) etxobj_Release(t->owner);
    if (t->remap) FNT_RemapTblDestroy(t->remap);
    etxlist_Release(t->fonts);
    t->owner = nullptr;
    t->remap = nullptr;
    t->fonts = nullptr;
    return 0;
}

// A font table is not copied.
EtxObject* Copy(const EtxObject*) { return nullptr; }

// Slots follow the order 134, 128, 129, 136. The first Far-East font fixes farEastCharset, while
// each later one replaces the default of its own slot: font 5 of set 128 and then font 7 of set
// 134 leave farEastCharset 128, slot 1 at 5 and slot 0 at 7.
void FarEast(FontTable* t, uint8_t charset, uint16_t number) {
    int32_t slot;
    switch (charset) {
    case 134: slot = 0; break;
    case 128: slot = 1; break;
    case 129: slot = 2; break;
    case 136: slot = 3; break;
    default: return;
    }
    if (!t->farEast) {
        t->farEast = 1;
        t->farEastCharset = charset;
    }
    t->farEastDefaults[slot] = number;
}

}  // namespace

// The target must hold kFaceMax + 1 bytes. A null source gives an empty name.
void etxofntt_CopyFace(char* to, const char* from) {
    size_t n = from ? strnlen(from, kFaceMax) : 0;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

EtxObject* etxofntt_Create(uint16_t defaultFont, uint16_t assocDefault, RemapTbl* remap) {
    // From here the remap table belongs to this call, so a failure below destroys it too, whether
    // the caller gave it or not.
    if (!remap) remap = FNT_RemapTblCreate();
    if (!remap) return nullptr;
    etxobj_Routines()[kFontTable].release = Release;
    etxobj_Routines()[kFontTable].copy = Copy;
    EtxObject* o = etxobj_Create(kFontTable, int32_t(sizeof(FontTable)));
    if (!o) {
        FNT_RemapTblDestroy(remap);
        return nullptr;
    }
    FontTable* t = FontTableOf(o);
    t->remap = remap;
    t->fonts = etxlist_Create(int32_t(sizeof(EtxFontEntry)), DestroyEntry);
    if (!t->fonts) {
        // The remap table is already in the object, so Release destroys it; destroying it here as
        // well would free it twice.
        etxobj_Release(o);
        return nullptr;
    }
    t->defaultFont = defaultFont == kPropUnset ? 255 : defaultFont;
    t->assocDefault = assocDefault == kPropUnset ? 254 : assocDefault;
    // In the order of the kFactor names, fine first and small capitals last.
    const uint16_t factors[8] = {600, 800, 1200, 1500, 2000, 650, 650, 850};
    std::memcpy(t->sizeFactors, factors, sizeof factors);
    t->farEastCharset = 134;
    // 0xFFFF marks a slot that no font has filled; etxofntt_FarEastDefault hands it out as 65535,
    // while -1 means a character set outside the four.
    for (uint16_t& d : t->farEastDefaults) d = 0xFFFF;
    return o;
}

void etxofntt_ReadDocumentValues(EtxObject* o, const EtxReaderState* s) {
    FontTable* t = FontTableOf(o);
    if (!t || !s) return;
    static const int32_t kFactorProps[8] = {619, 636, 623, 652, 654, 639, 638, 631};
    for (int32_t i = 0; i < 8; ++i) {
        const uint16_t v = EtxGetProperty(s, kFactorProps[i]);
        // An unset or zero property keeps the factor already there.
        if (v != kPropUnset && v != 0) t->sizeFactors[i] = v;
    }
    const uint16_t deff = EtxGetProperty(s, 299);
    t->defaultFont = deff == kPropUnset ? 0 : deff;
    ++t->revision;
}

uint32_t etxofntt_Revision(EtxObject* o) {
    FontTable* t = FontTableOf(o);
    return t ? t->revision : 0;
}

int32_t etxofntt_RemapRevision(EtxObject* o) {
    FontTable* t = FontTableOf(o);
    return t ? FNT_RemapTblQueryRev(t->remap) : -1;
}

uint32_t etxofntt_AddFont(EtxObject* o, const EtxFontRecord* r) {
    FontTable* t = FontTableOf(o);
    if (!t || !r) return 0xFFFFFFFFu;
    ++t->revision;
    EtxFontEntry e{};
    e.font = *r;
    e.font.face[kFaceMax] = 0;
    e.font.altFace[kFaceMax] = 0;
    void* stored;
    int16_t key;
    // A number from 0 to 0x7FFF is kept as the key; otherwise the list picks one.
    if (r->number != kPropUnset && r->number >= 0 && r->number <= 0x7FFF) {
        key = int16_t(r->number);
        stored = etxlist_Set(t->fonts, key, &e);
    } else {
        stored = etxlist_Append(t->fonts, &key, &e);
    }
    if (!stored) return 0xFFFFFFFFu;
    // An appended font learns its key here; etxofntt_FindByFace answers with this field.
    static_cast<EtxFontEntry*>(stored)->font.number = key;
    FarEast(t, r->charset, uint16_t(key));
    return uint32_t(key);
}

int32_t etxofntt_FindByFace(EtxObject* o, const char* face) {
    FontTable* t = FontTableOf(o);
    if (!t || !face) return -1;
    struct Search {
        const char* face;
        int32_t found;
    } search{face, -1};
    etxlist_ForEach(t->fonts, [](void* rec, void* arg) -> int32_t {
        auto* s = static_cast<Search*>(arg);
        auto* e = static_cast<EtxFontEntry*>(rec);
        // The match is exact, case included, and the first one found stays.
        if (s->found < 0 && std::strcmp(e->font.face, s->face) == 0) s->found = e->font.number;
        return 0;
    }, &search);
    return search.found;
}

EtxFontEntry* etxofntt_Entry(EtxObject* o, int32_t number) {
    FontTable* t = FontTableOf(o);
    if (!t) return nullptr;
    if (number != kPropUnset && number >= 0 && number <= 0x7FFF)
        if (auto* e = static_cast<EtxFontEntry*>(etxlist_Get(t->fonts, int16_t(number)))) return e;
    if (auto* e = static_cast<EtxFontEntry*>(etxlist_Get(t->fonts, int16_t(t->defaultFont)))) return e;
    // The default font on demand: the text tool's face.
    EtxFontRecord r{};
    // Stored under the default number, so the lookup at the end and later calls find it.
    r.number = t->defaultFont;
    const auto* tool = static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    if (tool) {
        char face[sizeof tool->text.font + 1];
        std::memcpy(face, tool->text.font, sizeof tool->text.font);
        face[sizeof tool->text.font] = 0;
        etxofntt_CopyFace(r.face, face);
        r.charset = tool->text.charset;
    }
    if (etxofntt_AddFont(o, &r) == 0xFFFFFFFFu) return nullptr;
    return static_cast<EtxFontEntry*>(etxlist_Get(t->fonts, int16_t(t->defaultFont)));
}

int32_t etxofntt_Family(EtxObject* o, int32_t number) {
    EtxFontEntry* e = etxofntt_Entry(o, number);
    return e ? e->font.family : 0;
}

int32_t etxofntt_FarEastDefault(EtxObject* o, int32_t charset) {
    FontTable* t = FontTableOf(o);
    if (!t) return -1;
    switch (charset) {
    case 134: return t->farEastDefaults[0];
    case 128: return t->farEastDefaults[1];
    case 129: return t->farEastDefaults[2];
    case 136: return t->farEastDefaults[3];
    default: return -1;
    }
}

// The largest size class set wins, then superscript or subscript and small capitals multiply it.
// Large superscript with the starting factors gives 1200 * 650 / 1000 = 780, and small capitals
// bring that to 663.
int32_t etxofntt_SizeFactor(EtxObject* o, const EtxCharFormat* f) {
    FontTable* t = FontTableOf(o);
    if (!t || !f) return 1000;
    int32_t factor = 1000;
    static const int32_t kOrder[5][2] = {{4, kFactorXLarge}, {3, kFactorVLarge}, {2, kFactorLarge},
                                         {1, kFactorSmall}, {0, kFactorFine}};
    for (const auto& c : kOrder)
        if (f->sizeFlags & (1u << c[0])) {
            factor = t->sizeFactors[c[1]];
            break;
        }
    if (f->styleFlags & 2u) factor = factor * t->sizeFactors[kFactorSup] / 1000;
    else if (f->styleFlags & 1u) factor = factor * t->sizeFactors[kFactorSub] / 1000;
    if (f->styleFlags & 4u) factor = factor * t->sizeFactors[kFactorSCaps] / 1000;
    return factor;
}

int32_t etxofntt_RegisterDescription(EtxObject* o, int32_t number, EtxObject* d) {
    EtxFontEntry* e = etxofntt_Entry(o, number);
    if (!e || !d) return -1;
    if (e->descCount == e->descCapacity) {
        const int32_t grown = e->descCapacity + 4;
        void* a = e->descs ? RMM_ReAllocName(e->descs, size_t(grown), sizeof(EtxObject*), "etxofntt.c", __LINE__)
                           : RMM_AllocName(size_t(grown), sizeof(EtxObject*), "etxofntt.c", __LINE__);
        if (!a) return -1;
        e->descs = static_cast<EtxObject**>(a);
        e->descCapacity = grown;
    }
    // The entry takes its own reference; the caller keeps the one it has.
    e->descs[e->descCount++] = etxobj_Clone(d);
    return 0;
}

void etxofntt_DropDescriptions(EtxObject* o) {
    FontTable* t = FontTableOf(o);
    if (!t) return;
    // Raised so that holders of a found description look it up again. Descriptions still
    // referenced elsewhere live on.
    ++t->revision;
    etxlist_ForEach(t->fonts, [](void* rec, void*) -> int32_t {
        DropEntryDescriptions(static_cast<EtxFontEntry*>(rec));
        return 0;
    }, nullptr);
}

}  // namespace etx
