// Embedded objects: their words, the class given to their pictures, and the container
// routines that lead to their one child, the result list.
#include "etxoembd.h"

#include "etxopict.h"
#include "rtfctlwd.h"

#include <strings.h>

#include <cstring>

namespace etx {

namespace {

// Two sentinels mean that a word is absent. Both have to be tested before the value is used as a
// number, or a marker would pass for a size or a scale.
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// The list is the only child, so its sibling links lead back to the container as well. A walk
// along next or prev comes round to the object instead of running into null.
void Adopt(EtxObject* o, EtxObject* content) {
    content->next = content->prev = content->parent = o;
}

int32_t Release(EtxObject* o) {
    EtxEmbed* e = EmbedOf(o);
    if (EtxObject* c = e->content) {
        // The two are unlinked from each other before the reference is dropped. The list may live
        // on through someone else's reference and must not keep pointers to the object going away.
        e->content = nullptr;
        c->next = c->prev = c->parent = nullptr;
        etxobj_Release(c);
    }
    return 0;
}

// The struct assignment briefly leaves the copy pointing at the source's list. The pointer is
// replaced by a deep copy, or by null, before the failure path, so releasing a half-made copy
// cannot drop a reference that belongs to the source. A source without content gives null.
EtxObject* Copy(const EtxObject* from) {
    EtxObject* o = etxobj_Create(kLine, int32_t(sizeof(EtxEmbed)));
    if (!o) return nullptr;
    EtxEmbed* e = EmbedOf(o);
    *e = *static_cast<const EtxEmbed*>(Body(from));
    EtxObject* c = e->content ? etxobj_Copy(e->content) : nullptr;
    e->content = c;
    if (!c) {
        etxobj_Release(o);
        return nullptr;
    }
    Adopt(o, c);
    return o;
}

EtxObject* Content(EtxObject* o) { return EmbedOf(o)->content; }
// New children go into the list, so the object itself never has more than one child. Once the list
// has been removed, this fails with -1.
int32_t Append(EtxObject* o, EtxObject* child) {
    EtxObject* c = EmbedOf(o)->content;
    return c && child ? etxobj_AppendChild(c, child) : -1;
}
int32_t Prepend(EtxObject* o, EtxObject* child) {
    EtxObject* c = EmbedOf(o)->content;
    return c && child ? etxobj_PrependChild(c, child) : -1;
}
// The unlinker takes over the reference the object held.
void Removed(EtxObject* o, EtxObject* child) {
    // The pointer is cleared without a release. Release then finds nothing to drop, and Append and
    // Prepend report failure.
    EtxEmbed* e = EmbedOf(o);
    if (e->content == child) e->content = nullptr;
}
void Reset(EtxObject* o) {
    if (EtxObject* c = EmbedOf(o)->content) etxobj_ResetLayout(c);
}

}  // namespace

int32_t EtxEmbedClassOf(const char* name, int32_t length, EtxReaderState* st) {
    // The object-kind words share one property whose value names the word given.
    static const int32_t kind = EtxWordProperty("objemb"), objemb = EtxWordToken("objemb");
    // Without a reader state the kind counts as not given, which makes the object an embedded one.
    const uint16_t v = st ? EtxGetProperty(st, kind) : kPropUnset;
    const bool embedded = !Given(v) || v == uint16_t(objemb);
    if (!embedded) return kEmbedLinked;
    if (!name || length <= 0) return kEmbedOther;
    // The length is checked first because the name need not be terminated. Only the start counts
    // and case is ignored: "equation.3" gives 2.
    if (length >= 8 && strncasecmp(name, "Equation", 8) == 0) return kEmbedEquation;
    if (length >= 5 && strncasecmp(name, "Excel", 5) == 0) return kEmbedExcel;
    return kEmbedOther;
}

EtxObject* EtxEmbedCreate(EtxObject* content, EtxReaderState* st, int32_t objectClass) {
    EtxObject* o = etxobj_Create(kLine, int32_t(sizeof(EtxEmbed)));
    if (!o) return nullptr;
    EtxEmbed* e = EmbedOf(o);
    // Content must be null until the list is attached, since the failure path below releases the
    // object through Release.
    std::memset(e, 0, sizeof *e);
    static const int32_t w = EtxWordProperty("objw"), h = EtxWordProperty("objh"), sx = EtxWordProperty("objscalex"), sy = EtxWordProperty("objscaley");
    const uint16_t vw = st ? EtxGetProperty(st, w) : kPropUnset, vh = st ? EtxGetProperty(st, h) : kPropUnset;
    const uint16_t vx = st ? EtxGetProperty(st, sx) : kPropUnset, vy = st ? EtxGetProperty(st, sy) : kPropUnset;
    e->width = Given(vw) ? int32_t(vw) : 1;
    e->height = Given(vh) ? int32_t(vh) : 1;
    // The scales are read as signed 16-bit percentages: 50 gives 0.5 and 65436 gives -1.0. The
    // width and height above stay unsigned.
    e->scaleX = float((Given(vx) ? int16_t(vx) : 100) / 100.0);
    e->scaleY = float((Given(vy) ? int16_t(vy) : 100) / 100.0);
    EtxObject* c = content ? etxobj_Clone(content) : etxgroup_Create();
    if (!c) {
        etxobj_Release(o);
        return nullptr;
    }
    // The list is shared with the caller, not copied, so the class is also seen through the
    // caller's reference.
    for (EtxObject* k = etxobj_FirstChild(c); k && k != c; k = etxobj_Next(k))
        if (EtxPicture* p = PictureOf(k)) p->objectClass = objectClass;
    e->content = c;
    Adopt(o, c);
    return o;
}

void FillEmbedRoutines(KindRoutines* t) {
    KindRoutines& k = t[kLine];
    k.release = Release;
    k.copy = Copy;
    k.firstChild = Content;
    k.lastChild = Content;
    k.appendChild = Append;
    k.prependChild = Prepend;
    k.firstChildRemoved = Removed;
    k.resetLayout = Reset;
}

}  // namespace etx
