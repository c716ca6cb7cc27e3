// The document object (kind 44): page and note settings, the section, the colour table and
// the document information of the reader state at one moment.
#include "etxodoc.h"
#include "etxoinfo.h"
#include "etxosect.h"
#include "rtfctlwd.h"

#include <cstring>

namespace etx {

namespace {

// A token id is the value a property holds when a word sets it, while a property id says where
// that value is kept. Create compares the first and reads through the second.
int32_t Tok(const char* n) { return rtfparse_WordRecord(n)->tokenId; }
int32_t Prop(const char* n) { return rtfparse_WordRecord(n)->propertyId; }

// Makes no kind check, so it is for objects already known to be of this kind; PageSetupOf is the
// checked way.
EtxPageSetup* D(EtxObject* o) { return static_cast<EtxPageSetup*>(Body(o)); }

int32_t Release(EtxObject* o) { return etxPageSetupRelease(o); }
EtxObject* Copy(const EtxObject* o) { return etxPageSetupClone(const_cast<EtxObject*>(o)); }
void Invalidate(EtxObject* o) { etxPageSetupEach(o); }

}  // namespace

void FillDocumentRoutines(KindRoutines* t) {
    t[kPageSetup].release = Release;
    t[kPageSetup].copy = Copy;
    t[kPageSetup].resetLayout = Invalidate;
}

// Reads each setting once from the state, so later changes of its properties do not reach the
// object. The |= lines need a body that starts at zero.
EtxObject* etxPageSetupCreate(EtxReaderState* st) {
    if (!st) return nullptr;
    EtxObject* o = etxobj_Create(kPageSetup, int32_t(sizeof(EtxPageSetup)));
    if (!o) return nullptr;
    EtxPageSetup* d = D(o);
    auto get = [&](const char* word) { return EtxGetProperty(st, Prop(word)); };
    // Turns the 16-bit value back into a signed number, after the unset marker has been replaced
    // by the default.
    auto orElse = [](uint16_t v, int32_t none) { return v == kPropUnset ? none : int32_t(int16_t(v)); };
    if (get("nocolbal") != kPropUnset && get("nocolbal") != 0) d->pageFlags |= 1;
    if (get("rtldoc") == Tok("rtldoc")) d->pageFlags |= 2;
    d->pageBorder = get("pgbrdropt") != kPropUnset ? 1 : 0;
    // One of the two sizes is enough; the other then takes its default below.
    d->pagePresent = get("paperw") != kPropUnset || get("paperh") != kPropUnset ? 1 : 0;
    // Page sizes above 32767 twips come in as negative 16-bit values: take them unsigned.
    auto size = [](uint16_t v, int32_t none) { return v == kPropUnset ? none : int32_t(v); };
    // The defaults are 8.5 by 11 inches at 1440 twips per inch. A width of 40000 arrives as -25536
    // and is read as 40000 again.
    d->width = size(get("paperw"), 12240);
    d->height = size(get("paperh"), 15840);
    d->firstPage = orElse(get("pgnstart"), 1);
    // With \ftnalt the endnote words decide; numbering goes on through the document unless a
    // restart word says otherwise.
    const bool endnotes = get("ftnalt") != kPropUnset;
    const uint16_t placement = get(endnotes ? "aftntj" : "ftntj");
    const uint16_t restart = get(endnotes ? "aftnrestart" : "ftnrstpg");
    // Gives 9 with \aendnotes and 13 without it.
    if (endnotes) d->noteFlags |= 1 | (get("aendnotes") == Tok("aendnotes") ? 8 : 12);
    if (placement != Tok(endnotes ? "aftntj" : "ftntj")) d->noteFlags |= 2;
    // A restart word sets 16, \ftnrstpg sets neither bit, and anything else, unset included, sets
    // 32.
    if (restart == Tok("ftnrestart") || restart == Tok("aftnrestart")) d->noteFlags |= 16;
    else if (restart != Tok("ftnrstpg")) d->noteFlags |= 32;
    d->noteStart = uint16_t(orElse(get(endnotes ? "aftnstart" : "ftnstart"), 1));
    const uint16_t style = get(endnotes ? "aftnnar" : "ftnnar");
    // The endnote styles name the same six numberings as the footnote ones.
    const int32_t shift = endnotes ? Tok("ftnnalc") - Tok("aftnnalc") : 0;
    // The shift moves an endnote token to the footnote token at the same place in its row, so
    // readers of noteStyle need one set of values. The default is not shifted.
    d->noteStyle = style == kPropUnset ? 328 : uint16_t(style + shift);
    d->colourTable = etxobj_Clone(EtxGetSlot(st, 3));
    d->docSettings = etxobj_Clone(EtxStateDocInfo(st));
    d->section = EtxSectionCreate(st);
    // The references taken just above are given back through the release slot.
    if (!d->section) {
        etxobj_Release(o);
        return nullptr;
    }
    return o;
}

EtxObject* etxPageSetupClone(EtxObject* o) {
    EtxPageSetup* s = PageSetupOf(o);
    if (!s) return nullptr;
    EtxObject* c = etxobj_Create(kPageSetup, int32_t(sizeof(EtxPageSetup)));
    if (!c) return nullptr;
    *D(c) = *s;
    // The struct copy has duplicated the three pointers; these calls add the references that the
    // copy will release. Both objects share the parts until etxPageSetupSetSection replaces one.
    etxobj_Clone(s->section);
    etxobj_Clone(s->docSettings);
    etxobj_Clone(s->colourTable);
    return c;
}

// Gives back the three parts and clears the pointers, so a second call finds nothing to release.
int32_t etxPageSetupRelease(EtxObject* o) {
    EtxPageSetup* d = PageSetupOf(o);
    if (!d) return 0;
    etxobj_Release(d->section);
    etxobj_Release(d->docSettings);
    etxobj_Release(d->colourTable);
    d->section = d->docSettings = d->colourTable = nullptr;
    return 0;
}

void etxPageSetupEach(EtxObject* o) {
    EtxPageSetup* d = PageSetupOf(o);
    if (d && d->section) etxobj_ResetLayout(d->section);
}

// This getter and the next two lend their pointer without adding a reference; null for an object
// of another kind.
EtxObject* etxPageSetupSection(EtxObject* o) { return PageSetupOf(o) ? D(o)->section : nullptr; }
EtxObject* etxPageSetupColourTable(EtxObject* o) { return PageSetupOf(o) ? D(o)->colourTable : nullptr; }
EtxObject* etxPageSetupDocSettings(EtxObject* o) { return PageSetupOf(o) ? D(o)->docSettings : nullptr; }

void etxPageSetupSetSection(EtxObject* o, EtxObject* section) {
    EtxPageSetup* d = PageSetupOf(o);
    if (!d || !section) return;
    // Taken before the old one is released, so that setting the section already in place cannot
    // drop its last reference. The caller keeps its own reference.
    etxobj_Clone(section);
    etxobj_Release(d->section);
    d->section = section;
}

void etxLayoutTakeDefault(int16_t* context, const int16_t* record) {
    // The context needs at least 14 entries and the record at least 18.
    if (context && record) context[13] = record[17];
}

}  // namespace etx
