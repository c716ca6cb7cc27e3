/*
 * Makes, copies and frees the descriptions of positioned frames and writes positioned-frame
 * properties into them. A frame starts in etxofrm_Create with default references and a share
 * counted at 1, and etxofrm_SetProperty then fills its fields one word at a time. Copy and Release
 * keep the share's count, so that a frame and its copies own one float on the page between them.
 * FillFrameRoutines puts the file-local routines into the table entry for the frame kind, through
 * which they are reached.
 */
#include "etxofrm.h"

#include "vx/eel.h"

#include "etxlayp.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include <new>

#include <cstring>

namespace etx {

namespace {

int32_t Word(const char* name, bool property) {
    const auto* r = rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)));
    return r ? (property ? r->propertyId : r->tokenId) : -1;
}
// Reads the word as 16-bit two's complement: 0xFF38 becomes -200.
int32_t Signed(uint16_t v) { return int16_t(v); }

// The pointers first, last, firstParagraph and text are left alone, as the frame holds no
// reference on them. The rest may be null, as in a frame dropped by etxofrm_Create before it has a
// share.
int32_t Release(EtxObject* o) {
    EtxFrame* f = FrameOf(o);
    if (f->elements) EEL_DestroyObject(static_cast<EEL_OBJECT*>(f->elements));
    f->elements = nullptr;
    if (f->content) etxobj_Release(f->content);
    if (f->end) etxobj_Release(f->end);
    if (f->document) etxobj_Release(f->document);
    f->content = f->end = f->document = nullptr;
    // The last of the frame and its copies takes their float off the page.
    if (EtxFrameShare* s = f->share; s && --s->frames <= 0) {
        // The context may be used only while rect is set, hence the test.
        if (s->rect) EtxCtxRemoveFloatRecord(s->context, s->rect);
        delete s;
    }
    f->share = nullptr;
    f->floatRect = nullptr;
    return 0;
}

// The description with one more reference on what it holds and its own copy of the laid-out
// elements; the copy shares the frame's float.
EtxObject* Copy(const EtxObject* from) {
    EtxObject* o = etxobj_Create(kFrame, int32_t(sizeof(EtxFrame)));
    if (!o) return nullptr;
    EtxFrame* f = FrameOf(o);
    *f = *static_cast<const EtxFrame*>(Body(from));
    // The assignment above copied the bare pointer; without a copy of its own, both frames would
    // destroy the same group.
    f->elements = f->elements ? EEL_CopyObject(static_cast<EEL_OBJECT*>(f->elements)) : nullptr;
    // A new share starts at 0 because the next line counts this frame: 0 becomes 1, while a share
    // held by one frame goes from 1 to 2.
    f->share = f->share ? f->share : new (std::nothrow) EtxFrameShare{0, nullptr, nullptr};
    if (f->share) ++f->share->frames;
    // Taken from the share again, as the pointer copied from the source may be older than a
    // cleared rect.
    f->floatRect = f->share ? f->share->rect : nullptr;
    if (f->content) etxobj_Clone(f->content);
    if (f->end) etxobj_Clone(f->end);
    if (f->document) etxobj_Clone(f->document);
    return o;
}

}  // namespace

EtxObject* etxofrm_Create() {
    EtxObject* o = etxobj_Create(kFrame, int32_t(sizeof(EtxFrame)));
    if (!o) return nullptr;
    EtxFrame* f = FrameOf(o);
    // Cleared before the share is allocated, so a release on failure meets null pointers.
    std::memset(f, 0, sizeof *f);
    f->share = new (std::nothrow) EtxFrameShare{1, nullptr, nullptr};
    if (!f->share) {
        etxobj_Release(o);
        return nullptr;
    }
    f->hReference = uint16_t(Word("phcol", false));
    f->vReference = uint16_t(Word("pvpara", false));
    f->hAlignment = uint16_t(Word("posxl", false));
    f->vAlignment = kPropUnset;
    f->height = kPropUnset;
    return o;
}

EtxObject* etxofrm_CopyWords(const EtxObject* from) {
    const EtxFrame* g = FrameOf(const_cast<EtxObject*>(from));
    EtxObject* o = g ? etxofrm_Create() : nullptr;
    if (!o) return nullptr;
    EtxFrame* f = FrameOf(o);
    // The new frame has its own share and null object pointers from etxofrm_Create, so unlike in
    // Copy no references need taking.
    f->width = g->width;
    f->height = g->height;
    f->hReference = g->hReference;
    f->vReference = g->vReference;
    f->hAlignment = g->hAlignment;
    f->vAlignment = g->vAlignment;
    f->hOffset = g->hOffset;
    f->vOffset = g->vOffset;
    f->distanceX = g->distanceX;
    f->distanceY = g->distanceY;
    f->dropCapLines = g->dropCapLines;
    f->dropCapKind = g->dropCapKind;
    f->flags = g->flags;
    return o;
}

int32_t etxofrm_SetProperty(EtxObject* o, int32_t id, uint16_t value) {
    EtxFrame* f = FrameOf(o);
    if (!f) return -1;
    // Looked up once, at the first call. One word stands for its whole group, as posxc does for
    // the horizontal alignments, whose value is the token itself.
    static const int32_t kAbsh = Word("absh", true), kAbsw = Word("absw", true), kDx = Word("dfrmtxtx", true),
                         kDy = Word("dfrmtxty", true), kDropLines = Word("dropcapli", true),
                         kDropKind = Word("dropcapt", true), kNowrap = Word("nowrap", true),
                         kPosx = Word("posx", true), kPosnegx = Word("posnegx", true),
                         kXAlign = Word("posxc", true), kPosy = Word("posy", true), kPosnegy = Word("posnegy", true),
                         kYAlign = Word("posyb", true), kH = Word("phcol", true), kV = Word("pvpara", true);
    const bool unset = value == kPropUnset;
    if (id == kAbsh) {
        const int32_t h = unset ? 0 : Signed(value);
        // The sign moves into flag bit 1, exact height: -200 is stored as 200 with the bit set,
        // 200 as 200 with it cleared.
        f->height = unset ? int32_t(kPropUnset) : h < 0 ? -h : h;
        f->flags = (f->flags & ~2u) | (h < 0 ? 2u : 0u);
    } else if (id == kAbsw) {
        // An unset width leaves the one given.
        if (unset) return 0;
        f->width = Signed(value);
        // Width 0 means as wide as the content, so it does not set the bit for a given width.
        if (f->width != 0) f->flags |= 8u;
    } else if (id == kDx) {
        f->distanceX = unset ? 0 : Signed(value);
    } else if (id == kDy) {
        f->distanceY = unset ? 0 : Signed(value);
    } else if (id == kDropLines) {
        f->dropCapLines = unset ? 0 : Signed(value);
    } else if (id == kDropKind) {
        f->dropCapKind = unset ? 0 : Signed(value);
    } else if (id == kNowrap) {
        f->flags = (f->flags & ~1u) | (!unset && value != 0 ? 1u : 0u);
    } else if (id == kPosx || id == kPosnegx) {
        f->hOffset = unset ? 0 : Signed(value);
        // An offset and an alignment exclude each other, and the word that comes last wins.
        f->hAlignment = kPropUnset;
    } else if (id == kPosy || id == kPosnegy) {
        f->vOffset = unset ? 0 : Signed(value);
        f->vAlignment = kPropUnset;
    } else if (id == kXAlign) {
        f->hAlignment = value;
    } else if (id == kYAlign) {
        f->vAlignment = value;
    } else if (id == kH) {
        f->hReference = value;
    } else if (id == kV) {
        f->vReference = value;
    } else {
        return -1;
    }
    return 0;
}

void etxofrm_SetDocument(EtxObject* o, EtxObject* document) {
    EtxFrame* f = FrameOf(o);
    if (!f || f->document == document) return;
    // Referenced before the old document is released, in case the old one held the last reference
    // to it.
    if (document) etxobj_Clone(document);
    if (f->document) etxobj_Release(f->document);
    f->document = document;
}

namespace {
const EtxBox* Box(EtxObject* o) { return &FrameOf(o)->extent; }
// The group remains the frame's and is null until something is laid out.
void* StdObj(EtxObject* o, int32_t, void*) { return FrameOf(o)->elements; }
}  // namespace

void FillFrameRoutines(KindRoutines* table) {
    table[kFrame].release = Release;
    table[kFrame].copy = Copy;
    table[kFrame].getBox = Box;
    table[kFrame].getStdObj = StdObj;
}

}  // namespace etx
