// Header and footer objects: a block around the destination's content, laid out for each page
// that shows it.
#include "etxohdr.h"
#include "etxoatn.h"

namespace etx {

namespace {

// An object counts as a header or footer only when its kind matches and its body holds this value.
// EtxHdrFtrOf tests both, so the other functions turn any other object into their empty result
// instead of reading its body as an EtxHdrFtr.
constexpr uint32_t kMagic = 0x48445246;

EtxBlock* BlockOf(EtxObject* o) {
    return o && o->kind == kBlock ? static_cast<EtxBlock*>(Body(o)) : nullptr;
}

// The climb starts at the parent, so the content does not count as inside itself. EtxHdrFtrLayout
// uses this to end its walk once the next object lies beyond the content.
bool Inside(EtxObject* o, EtxObject* content) {
    for (EtxObject* up = etxobj_Parent(o); up; up = etxobj_Parent(up))
        if (up == content) return true;
    return false;
}

int32_t Release(EtxObject* o) {
    if (EtxHdrFtr* h = EtxHdrFtrOf(o)) {
        etxobj_Release(h->block);
        h->block = nullptr;
    }
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    EtxHdrFtr* h = EtxHdrFtrOf(const_cast<EtxObject*>(o));
    if (!h) return nullptr;
    EtxObject* c = etxobj_Create(kPageBreak, int32_t(sizeof(EtxHdrFtr)));
    if (!c) return nullptr;
    auto* d = static_cast<EtxHdrFtr*>(Body(c));
    *d = *h;
    // The assignment above also copied the block pointer, which belongs to the source. It must be
    // replaced by a block of the copy's own, or both objects would release the same reference.
    d->block = etxobj_Copy(h->block);
    return c;
}

const EtxBox* Box(EtxObject* o) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    // One shared empty box stands in when there is no block, so a foreign object still yields a
    // pointer that can be read.
    static const EtxBox kNone{};
    return h && h->block ? etxobj_GetBox(h->block) : &kNone;
}

void Reset(EtxObject* o) {
    if (EtxHdrFtr* h = EtxHdrFtrOf(o)) etxobj_ResetLayout(h->block);
}

void* StdObj(EtxObject* o, int32_t flag, void* reserved) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    return h ? etxobj_GetStdObj(h->block, flag, reserved) : nullptr;
}

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    return h ? etxobj_Render(h->block, view, layer, target, context, p) : 0;
}

}  // namespace

EtxHdrFtr* EtxHdrFtrOf(EtxObject* o) {
    auto* h = o && o->kind == kPageBreak ? static_cast<EtxHdrFtr*>(Body(o)) : nullptr;
    return h && h->magic == kMagic ? h : nullptr;
}

void FillHeaderRoutines(KindRoutines* t) {
    t[kPageBreak].release = Release;
    t[kPageBreak].copy = Copy;
    t[kPageBreak].getBox = Box;
    t[kPageBreak].resetLayout = Reset;
    t[kPageBreak].getStdObj = StdObj;
    t[kPageBreak].render = Render;
}

EtxObject* EtxHdrFtrCreate(EtxObject* content, int32_t type) {
    etxobj_Routines();
    EtxObject* o = etxobj_Create(kPageBreak, int32_t(sizeof(EtxHdrFtr)));
    EtxObject* block = o ? etxobloc_Create(content) : nullptr;
    // Also reached when the object itself could not be made. The content reference is given up
    // here too, so the caller never has to release it after a failure.
    if (!block) {
        etxobj_Release(o);
        etxobj_Release(content);
        return nullptr;
    }
    auto* h = static_cast<EtxHdrFtr*>(Body(o));
    h->magic = kMagic;
    h->type = type;
    h->block = block;
    EtxObject* first = content ? etxobj_FirstChild(content) : nullptr;
    // Page setup followed by a paragraph gives 0, as does an empty list; only a lone page setup
    // child gives 1.
    h->document = first && first == etxobj_LastChild(content) && first->kind == kPageSetup ? 1 : 0;
    return o;
}

int32_t EtxHdrFtrIsDocument(EtxObject* o) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    return h ? h->document : 0;
}

int32_t EtxHdrFtrType(EtxObject* o) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    // Type 0 is a valid header for all pages, so -1 marks a foreign object. A footer for left
    // pages, for example, is 2 + 4 = 6.
    return h ? h->type : -1;
}

EtxObject* EtxHdrFtrContent(EtxObject* o) {
    EtxBlock* b = BlockOf(EtxHdrFtrOf(o) ? EtxHdrFtrOf(o)->block : nullptr);
    return b ? b->content : nullptr;
}

int32_t EtxHdrFtrLayout(EtxObject* o, int32_t width, int16_t resolution, int32_t output) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    if (!h || !h->block) return -1;
    etxobj_ResetLayout(h->block);
    // The content list does not pass a reset on: page numbers in it are measured again here.
    if (EtxObject* content = EtxHdrFtrContent(o))
        for (EtxObject* x = etxobj_FirstChild(content); x && Inside(x, content); x = etxobj_WalkNext(x))
            etxobj_ResetLayout(x);
    h->width = width;
    return etxobloc_Layout(h->block, width, resolution, output);
}

int32_t EtxHdrFtrHeight(EtxObject* o, int32_t width) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    EtxBlock* b = BlockOf(h ? h->block : nullptr);
    if (!b) return 0;
    // A finished layout is reused only at the same width: after one at 9360, asking for 9360 reads
    // the box, while asking for 8640 lays out again. A failed layout counts as height 0.
    if ((!(b->flags & 1) || h->width != width) && EtxHdrFtrLayout(o, width, 1, 0) != 0) return 0;
    return b->box.ascent + b->box.descent;
}

EEL_OBJECT* EtxHdrFtrTakeElements(EtxObject* o) {
    EtxHdrFtr* h = EtxHdrFtrOf(o);
    EtxBlock* b = BlockOf(h ? h->block : nullptr);
    if (!b) return nullptr;
    EEL_OBJECT* e = b->element;
    // Clearing the pointer completes the handover: the block no longer owns the elements, and a
    // second call before another layout returns null.
    b->element = nullptr;
    return e;
}

}  // namespace etx
