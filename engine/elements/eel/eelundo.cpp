// Undo and redo lists, the two-level deletion mark, compaction of deleted elements.
#include "eelint.h"

#include "vx/els.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The lists are held by their oldest item, so the newest is found by walking the newer links to
// the end. An empty list gives null.
EEL_UNDOITEM* Newest(EEL_UNDOITEM* oldest) {
    while (oldest && oldest->newer) oldest = oldest->newer;
    return oldest;
}

// Frees the item and everything newer than it. An item owns its saved copy and its position record
// but only refers to its element, which is left alone.
void FreeItems(EEL_UNDOITEM* item) {
    while (item) {
        EEL_UNDOITEM* next = item->newer;
        if (item->savedCopy) EEL_DestroyObject(item->savedCopy);
        if (item->positionRecord) RMM_Free(item->positionRecord);
        RMM_Free(item);
        item = next;
    }
}

void Flush(EEL_EDTDESC* d, bool redo) {
    // Bound by reference, so that clearing it below empties the descriptor's own list head and not
    // a local copy.
    void*& list = redo ? d->redoList : d->undoList;
    FreeItems(static_cast<EEL_UNDOITEM*>(list));
    list = nullptr;
}

// The first item of the newest step: the item itself, or for a close bracket the newest
// open bracket before it (the oldest item when there is none).
EEL_UNDOITEM* StepStart(EEL_UNDOITEM* newest) {
    if (!newest || newest->action != EEL_UNDO_CLOSE) return newest;
    // For open, A, B, close the walk goes from close back to open. It stops at the first open
    // bracket it meets, without counting nested pairs.
    EEL_UNDOITEM* i = newest;
    while (i->older && i->action != EEL_UNDO_OPEN) i = i->older;
    return i;
}

// The first mark turns flags 0x00 into 0x10. Marking again, once EEL_FLAG_DEL holds, keeps bits 4
// and 5 and writes 1 into bits 6 and 7, giving 0x50.
void MarkDeleted(EEL_OBJECT* e) {
    if (EEL_FLAG_DEL(e->flags)) e->flags = (e->flags & ~(3u << 6)) | (1u << 6);
    else e->flags = (e->flags & ~(15u << 4)) | (1u << 4);
}

// Takes off one level at a time: while EEL_FLAG_SHA holds, only bits 6 and 7 are cleared, so 0x50
// goes back to 0x10 and the element keeps its first mark.
void MarkUndeleted(EEL_OBJECT* e) {
    if (EEL_FLAG_SHA(e->flags)) e->flags &= ~(3u << 6);
    else e->flags &= ~(15u << 4);
}

int32_t DeleteProc(void*, EEL_OBJECT* e, VXLPARAM, EEL_ENUMCTX*) {
    if (e) MarkDeleted(e);
    return 0;
}

int32_t UndeleteProc(void*, EEL_OBJECT* e, VXLPARAM, EEL_ENUMCTX*) {
    if (e) MarkUndeleted(e);
    return 0;
}

// The body of the element and of its saved copy change places; member lists follow their
// new owner.
void SwapBodies(EEL_OBJECT* a, EEL_OBJECT* b) {
    // Both blocks must be of one type, since the size taken from a is also used to read and write
    // b.
    if (!a || !b || a->type != b->type) return;
    // Only the part from u onward is exchanged. What lies before it stays with each object, apart
    // from attribute, which is swapped separately below.
    size_t n = eel::BlockSize(EGF_GetObjectClass(a)) - offsetof(EEL_OBJECT, u);
    std::vector<unsigned char> tmp(n);
    memcpy(tmp.data(), &a->u, n);
    memcpy(&a->u, &b->u, n);
    memcpy(&b->u, tmp.data(), n);
    std::swap(a->attribute, b->attribute);
    for (EEL_OBJECT* c : {a, b}) {
        EEL_OBJECT** first = eel::FirstSlot(c);
        if (first && *first) (*first)->parent = c;
    }
}

// The element is taken out before it is inserted, so index refers to the target list without the
// element, even when from and to are the same container.
void Reorder(EEL_OBJECT* e, EEL_OBJECT* from, EEL_OBJECT* to, int32_t index) {
    EEL_RemoveObject(from, e);
    EEL_InsertObject(to, e, index);
}

void Widen(EEL_MER* out, EEL_OBJECT* e, const MPL_Map* map) {
    EEL_MER m;
    if (out && EEL_GetObjectMer(e, &m, map) == 0) EEL_ExpandMer(out, &m);
}

void Replay(EEL_UNDOITEM* item, bool redo, EEL_MER* out, const MPL_Map* map) {
    auto* pos = static_cast<EEL_UNDOPOS*>(item->positionRecord);
    switch (item->action) {
    case EEL_UNDO_ADD:
    case EEL_UNDO_DELETE: {
        // Undoing an add or redoing a delete deletes; undoing a delete or redoing an add
        // undeletes. For an undone add, true != false gives del = true.
        bool del = (item->action == EEL_UNDO_ADD) != redo;
        // The extent is measured before the deletion marks change.
        Widen(out, item->element, map);
        if (del) EEL_DeleteObject(item->element);
        else EEL_UndeleteObject(item->element);
        break;
    }
    // The same swap serves both directions: after an undo the saved copy holds the modified state,
    // which a redo swaps back in.
    case EEL_UNDO_MODIFY: SwapBodies(item->element, item->savedCopy); break;
    case EEL_UNDO_REORDER:
        if (!pos) break;
        if (redo) Reorder(item->element, pos->oldContainer, pos->newContainer, pos->newIndex);
        else Reorder(item->element, pos->newContainer, pos->oldContainer, pos->oldIndex);
        break;
    // Open and close brackets only delimit a step, so replaying them changes nothing.
    default: break;
    }
}

// Replays the newest step of one list and moves it to the other. It returns -1, with out
// untouched, when there is no layer data or the list is empty.
int32_t Step(OBJ_Object* object, EEL_MER* out, bool redo) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d) return -1;
    void*& from = redo ? d->redoList : d->undoList;
    void*& to = redo ? d->undoList : d->redoList;
    EEL_UNDOITEM* newest = Newest(static_cast<EEL_UNDOITEM*>(from));
    if (!newest) return -1;
    const MPL_Map* map = eel::LayerMap(object, layer);
    // Recording is off during the replay, so that EEL_AddUndoItem would add nothing and leave the
    // redo list alone.
    d->undoOn = 0;
    EEL_MER scratch;
    if (!out) out = &scratch;
    EEL_InitMer(out);
    EEL_UNDOITEM* start = StepStart(newest);
    // Redo runs from the oldest item to the newest and undo the other way. For open, A, B, close,
    // undo visits close, B, A, open.
    if (redo)
        for (EEL_UNDOITEM* i = start; i; i = i->newer) Replay(i, true, out, map);
    else
        for (EEL_UNDOITEM* i = newest; i; i = i == start ? nullptr : i->older) Replay(i, false, out, map);
    if (d->root) EEL_CalcGroupMer(map, d->root);
    // Detach the step and hang it, in its order, after the other list's newest.
    if (start->older) start->older->newer = nullptr;
    else from = nullptr;
    // Steps undone in the order 3, 2 leave 2 as the newest on the redo list, so redo takes 2 first
    // and then 3.
    EEL_UNDOITEM* tail = Newest(static_cast<EEL_UNDOITEM*>(to));
    start->older = tail;
    if (tail) tail->newer = start;
    else to = start;
    d->undoOn = 1;
    return 0;
}

// Carries one deleted element from one callback to the next, together with the container it must
// be removed from.
struct CompactCtx {
    OBJ_Object* layer;
    EEL_OBJECT* noted;
    EEL_OBJECT* notedIn;
};

// The element is unlinked first, then its id is released while the pointer is still valid, and
// only then is it destroyed.
void DropNoted(CompactCtx* c) {
    if (!c->noted) return;
    EEL_RemoveObject(c->notedIn, c->noted);
    if (c->layer) ELS_Func(c->layer, ELS_FREE_ID, 0, VXLPARAM(c->noted));
    EEL_DestroyObject(c->noted);
    c->noted = c->notedIn = nullptr;
}

// Removal lags one callback behind: a deleted element is only noted here and is destroyed on the
// next call, so the enumeration is not left standing on freed memory.
int32_t CompactProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    auto* c = reinterpret_cast<CompactCtx*>(user);
    DropNoted(c);
    if (e && EEL_FLAG_DEL(e->flags)) {
        c->noted = e;
        c->notedIn = ctx ? ctx->container : nullptr;
    }
    return 0;
}

struct DeleteCtx {
    OBJ_Object* named;
    int32_t failed;   // the first shortage of memory while recording
};

int32_t DeleteSelectedProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    auto* c = reinterpret_cast<DeleteCtx*>(user);
    // The deletion is made even when it cannot be recorded; the caller hears of it.
    int32_t r = EEL_AddUndoItem(c->named, EEL_UNDO_DELETE, e, nullptr);
    // Only the first memory shortage is kept; later ones do not replace it.
    if (r == EEL_ERR_UNDO_MEMORY && !c->failed) c->failed = r;
    MarkDeleted(e);
    return 0;
}

} // namespace

namespace eel {

// Accepts a layer or a layer's view description and gives the layer for both. Null or any other
// type gives null, which LayerData passes on as null.
OBJ_Object* LayerOf(OBJ_Object* object) {
    if (!object) return nullptr;
    switch (OBJ_GetTypeTrace(object, VX_HERE)) {
    case OBJ_TYPE_LAYER: return object;
    case OBJ_TYPE_VIEWDESC_LAYER: return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_VIEWDESC_OBJECT));
    default: return nullptr;
    }
}

EEL_EDTDESC* LayerData(OBJ_Object* layer) {
    if (!layer) return nullptr;
    return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
}

const MPL_Map* LayerMap(OBJ_Object* object, OBJ_Object* layer) {
    // The view is null when the caller passed the layer itself.
    OBJ_Object* view = object != layer ? object : nullptr;
    return layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP)) : nullptr;
}

void FlushBoth(EEL_EDTDESC* d) {
    if (!d) return;
    Flush(d, false);
    Flush(d, true);
}

} // namespace eel

// Appends an item to the undo list. The element is stored as a bare pointer, so it must outlive
// the item; EEL_CompactList flushes both lists for that reason.
int32_t EEL_AddUndoItem(OBJ_Object* object, uint32_t action, EEL_OBJECT* element,
                        void* position) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(object));
    if (!d) return -1;
    // With recording off this counts as success, although nothing is stored.
    if (!d->undoOn) return 0;
    auto* item = static_cast<EEL_UNDOITEM*>(RMM_CallocName(1, sizeof(EEL_UNDOITEM), VX_HERE));
    if (!item) return EEL_ERR_UNDO_MEMORY;
    item->action = action;
    item->element = element;
    if (action == EEL_UNDO_MODIFY && element) {
        // The copy keeps the state from before the change, so a modification has to be recorded
        // before it is made.
        item->savedCopy = EEL_CopyObject(element);
        if (!item->savedCopy) {
            RMM_Free(item);
            return EEL_ERR_UNDO_MEMORY;
        }
    }
    // From here the item owns the record, and FreeItems releases it with RMM_Free. For other
    // actions position is ignored.
    if (action == EEL_UNDO_REORDER) item->positionRecord = position;
    // A new action ends the chance to redo. This comes after the allocations, so a failed
    // recording leaves both lists as they were.
    Flush(d, true);
    EEL_UNDOITEM* tail = Newest(static_cast<EEL_UNDOITEM*>(d->undoList));
    item->older = tail;
    if (tail) tail->newer = item;
    else d->undoList = item;
    return 0;
}

int32_t EEL_UndoLastAction(OBJ_Object* object, EEL_MER* out) {
    eel::TouchObject(object);
    return Step(object, out, false);
}
int32_t EEL_RedoLastUndo(OBJ_Object* object, EEL_MER* out) {
    eel::TouchObject(object);
    return Step(object, out, true);
}

void EEL_FlushUndoList(OBJ_Object* data) {
    if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) Flush(d, false);
}

void EEL_FlushRedoList(OBJ_Object* data) {
    if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) Flush(d, true);
}

int32_t EEL_DeleteObject(EEL_OBJECT* e) {
    if (!e) return -1;
    eel::Touch(e);
    return EEL_EnumerateObject(nullptr, e, EEL_FILTER_LIVE, DeleteProc, 0);
}

int32_t EEL_UndeleteObject(EEL_OBJECT* e) {
    if (!e) return -1;
    eel::Touch(e);
    return EEL_EnumerateObject(nullptr, e, EEL_FILTER_ALL_VISIBLE, UndeleteProc, 0);
}

int32_t EEL_DeleteSelectedObjects(OBJ_Object* object) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d) return -1;
    eel::TouchObject(object);
    // The brackets make all the deletions one step, so a single undo brings back the whole
    // selection.
    int32_t open = EEL_AddUndoItem(object, EEL_UNDO_OPEN, nullptr, nullptr);
    DeleteCtx c{object ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_VIEWDESC_OBJECT)) : nullptr, 0};
    EEL_EnumerateObject(nullptr, d->root, EEL_FILTER_LIVE_SELECTED, DeleteSelectedProc,
                        VXLPARAM(&c));
    int32_t close = EEL_AddUndoItem(object, EEL_UNDO_CLOSE, nullptr, nullptr);
    // A failure of the close is returned as it is. Otherwise the open's result comes first, then
    // the first shortage met while recording: open 0, c.failed set and close 0 return c.failed.
    if (close == 0 && (open != 0 || c.failed)) return open ? open : c.failed;
    return close;
}

int32_t EEL_CompactList(OBJ_Object* object) {
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d) return 0;
    eel::TouchObject(object);
    // Undo and redo items point at elements that are about to be destroyed, so both lists must go
    // first.
    eel::FlushBoth(d);
    CompactCtx c{object ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_VIEWDESC_OBJECT)) : nullptr,
                 nullptr, nullptr};
    int32_t r = EEL_EnumerateObject(nullptr, d->root, EEL_FILTER_ALL_AFTER, CompactProc,
                                    VXLPARAM(&c));
    // The last deleted element noted has no later callback to drop it, so it is dropped here.
    DropNoted(&c);
    return r;
}
