// Document information (kind 22).
#include "etxoinfo.h"
#include "rtfctlwd.h"

#include <cstring>

namespace etx {

namespace {

int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }

// The kind each item slot holds.
constexpr int32_t kItemKinds[11] = {39, 36, 3, 28, 26, 7, 10, 8, 33, 32, 5};

// No kind check is made here, so this is only for objects known to be document information; the
// public functions go through DocInfoOf instead.
EtxDocInfo* D(EtxObject* o) { return static_cast<EtxDocInfo*>(Body(o)); }

int32_t Release(EtxObject* o) {
    for (EtxObject*& i : D(o)->items) {
        etxobj_Release(i);
        i = nullptr;
    }
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kReaderStateRecord, int32_t(sizeof(EtxDocInfo)));
    if (!c) return nullptr;
    *D(c) = *static_cast<const EtxDocInfo*>(Body(o));
    // The struct assignment copied bare pointers. Each filled slot needs a reference of its own
    // because Release gives one up per slot; the items themselves are shared with the source.
    for (EtxObject* i : D(c)->items) etxobj_Clone(i);
    return c;
}

uint16_t Number(EtxReaderState* st, int32_t prop, uint16_t none) {
    const uint16_t v = EtxGetProperty(st, prop);
    return v == kPropUnset ? none : v;
}

}  // namespace

void FillDocInfoRoutines(KindRoutines* t) {
    t[kReaderStateRecord].release = Release;
    t[kReaderStateRecord].copy = Copy;
}

void EtxDocInfoReread(EtxObject* o, EtxReaderState* st) {
    EtxDocInfo* d = DocInfoOf(o);
    if (!d || !st) return;
    // The ids are looked up on the first call and kept for later ones.
    static const int32_t version = Prop("version"), vern = Prop("vern"), edmins = Prop("edmins"),
                         pages = Prop("nofpages"), words = Prop("nofwords"), id = Prop("id");
    d->version = Number(st, version, 0);
    d->internalVersion = Number(st, vern, 0);
    d->editMinutes = Number(st, edmins, 0);
    // An unset page count reads as 1, the others as 0. A reread also replaces a count that
    // EtxDocInfoRaisePageCount had raised.
    d->pageCount = Number(st, pages, 1);
    d->wordCount = Number(st, words, 0);
    d->identifier = Number(st, id, 0);
}

EtxObject* EtxDocInfoCreate(EtxReaderState* st) {
    EtxObject* o = etxobj_Create(kReaderStateRecord, int32_t(sizeof(EtxDocInfo)));
    if (!o) return nullptr;
    // The reread returns early without a state, so the minimum of one page has to be set
    // beforehand.
    D(o)->pageCount = 1;
    EtxDocInfoReread(o, st);
    return o;
}

int32_t EtxDocInfoSetItem(EtxObject* o, EtxObject* item) {
    EtxDocInfo* d = DocInfoOf(o);
    if (!item) return -1;
    for (int32_t i = 0; d && i < 11; ++i) {
        // The position in kItemKinds is the slot number: an item of kind 3 goes to slot 2 and
        // replaces what was there. The two arrays must keep the same order and length.
        if (kItemKinds[i] != item->kind) continue;
        etxobj_Release(d->items[i]);
        d->items[i] = item;
        return 0;
    }
    etxobj_Release(item);
    return -1;
}

// The item is returned without a new reference; the slot keeps owning it.
EtxObject* EtxDocInfoGetItem(EtxObject* o, int32_t kind) {
    EtxDocInfo* d = DocInfoOf(o);
    for (int32_t i = 0; d && i < 11; ++i)
        if (kItemKinds[i] == kind) return d->items[i];
    return nullptr;
}

void EtxDocInfoRaisePageCount(EtxObject* o, int32_t pages) {
    EtxDocInfo* d = DocInfoOf(o);
    // The count only grows and stops at the 16-bit limit: with 15 stored, 12 changes nothing, and
    // 70000 is stored as 65535.
    if (d && pages > d->pageCount) d->pageCount = uint16_t(pages > 65535 ? 65535 : pages);
}

void EtxDocInfoMarkComplete(EtxObject* o) {
    if (EtxDocInfo* d = DocInfoOf(o)) d->flags |= 1;
}

EtxObject* EtxStateDocInfo(EtxReaderState* st) {
    if (!st) return nullptr;
    if (EtxObject* o = st->top->slots[38]) return o;
    EtxObject* o = EtxDocInfoCreate(st);
    if (!o) return nullptr;
    // Every open level holds it, so that it outlives the group it was first asked in.
    for (EtxPropertySet* l = st->top; l; l = l->below) {
        etxobj_Release(l->slots[38]);
        l->slots[38] = etxobj_Clone(o);
    }
    // This drops the reference from creation. With three open levels the object ends up with three
    // references, one per slot, and the caller receives a borrowed pointer.
    etxobj_Release(o);
    return st->top->slots[38];
}

}  // namespace etx
