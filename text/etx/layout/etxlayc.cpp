// The layout context's services to paragraph and line layout: anchored objects, the page's
// floats and their merged bands, the footnote queue, pending points and the layout mode.
#include "etxlayp.h"

#include "etxofld.h"
#include "etxofrm.h"

#include <algorithm>
#include <vector>

namespace etx {

// Keeps the lists that paragraph and line layout share through one context. Anchored objects enter
// a list of new records, may move to the line's list and end in a sorted one, frames first. Floats
// are held as single rectangles, from which EtxCtxRebuildMerged derives separate bands, and
// EtxCtxBlockedSpan measures a line's band against either set. Footnotes wait in a queue that can
// be cut back to an earlier length, and pending points wait for the shift that places them.
// EtxLayoutContextRelease empties all of these lists and gives back the objects the context holds.
void EtxLayoutStateInit(EtxLayoutState* s, int16_t resolution, EtxLayoutContext* context) {
    *s = EtxLayoutState{};
    s->topMargin = -1;
    s->flags = 1u << 5;
    s->pageNumberBasis = 31681;
    s->resolution = resolution;
    s->scale = 1.0f;
    s->verticalFactor = 1.0f;
    s->context = context;
}

// The first object is stored without a reference, so the tree it belongs to must outlive the
// context. The state is given a pointer back to the context that contains it.
EtxLayoutContext* EtxLayoutContextCreate(EtxObject* first, int16_t resolution) {
    auto* c = new (std::nothrow) EtxLayoutContext{};
    if (!c) return nullptr;
    c->refCount = 1;
    c->firstObject = first;
    c->resolution = resolution;
    c->footnoteNumber = 1;
    EtxLayoutStateInit(&c->state, resolution, c);
    return c;
}

namespace {
template <class T>
void FreeList(T*& head) {
    // The head moves on before the node is deleted, so the caller's pointer ends up null and a
    // second call does nothing.
    while (T* n = head) {
        head = n->next;
        delete n;
    }
}
}  // namespace

void EtxLayoutContextRelease(EtxLayoutContext* c) {
    if (!c || --c->refCount > 0) return;
    EtxCtxFreeAnchors(&c->anchorsNew);
    EtxCtxFreeAnchors(&c->anchorsLine);
    EtxCtxFreeAnchors(&c->anchorsSorted);
    while (EtxFloatRect* f = c->floats) {
        c->floats = f->next;
        EtxCtxFreeFloat(f);
    }
    FreeList(c->merged);
    // Cutting the queue to 0 also clears the queued flag on each note, which deleting the entries
    // alone would leave set in the document.
    EtxCtxTruncateFootnotes(c, 0);
    FreeList(c->pending);
    // The floats are gone by now, so this finds none to remove and only has to detach and release
    // the area's frame.
    EtxCtxDropFootnoteArea(c);
    EtxCtxSetContinuedNote(c, nullptr);
    etxobj_Release(c->modeObject);
    EtxPageReleaseWalk(c);
    delete c;
}

// A nonzero `owned` hands the caller's reference to the node; with 0 the node takes one of its
// own. On -1 nothing was taken, and the caller still holds what it passed. New nodes go to the
// front, so the list runs from newest to oldest.
int32_t EtxCtxPushAnchor(EtxLayoutContext* c, EtxObject* object, EtxObject* owner, int32_t x, int32_t y,
                         int32_t owned) {
    if (!c || !object) return -1;
    auto* n = new (std::nothrow) EtxAnchorNode{object, owner, x, y, 1, c->anchorsNew};
    if (!n) return -1;
    // Every node holds its object: one met in a frame's content waits for the page while
    // the next frame laid out lets that content go.
    if (!owned) etxobj_Clone(object);
    c->anchorsNew = n;
    return 0;
}

void EtxCtxAnchorsToLine(EtxLayoutContext* c) {
    if (!c || !c->anchorsNew) return;
    EtxAnchorNode* tail = c->anchorsNew;
    while (tail->next) tail = tail->next;
    // The old line list is hung behind the new records, which keeps newest first: new C, B and
    // line A become C, B, A.
    tail->next = c->anchorsLine;
    c->anchorsLine = c->anchorsNew;
    c->anchorsNew = nullptr;
}

// Takes the address of the head, so the list is left empty and not dangling. Each node is unlinked
// before its object is released.
void EtxCtxFreeAnchors(EtxAnchorNode** list) {
    if (!list) return;
    while (EtxAnchorNode* n = *list) {
        *list = n->next;
        if (n->owned) etxobj_Release(n->object);
        delete n;
    }
}

void EtxCtxSortAnchors(EtxLayoutContext* c) {
    if (!c || (!c->anchorsNew && !c->anchorsLine)) return;
    // Frames first; the rest keep the order they were met in, the new records before the sorted
    // ones. The sorted list is in that order already, so the new records go in front of its
    // frames and of its others: a column sorts after every block, and its list only grows.
    std::vector<EtxAnchorNode*> frames, others;
    for (EtxAnchorNode** list : {&c->anchorsNew, &c->anchorsLine}) {
        for (EtxAnchorNode* n = *list; n; n = n->next) (n->object->kind == kFrame ? frames : others).push_back(n);
        *list = nullptr;
    }
    // Both lists hold the newest record first: met order puts the later shape on top.
    std::reverse(frames.begin(), frames.end());
    std::reverse(others.begin(), others.end());
    EtxAnchorNode* lastFrame = nullptr;
    // Relies on the sorted list having its frames in one run at the front: the loop stops at the
    // first other object, and `rest` starts there.
    EtxAnchorNode* rest = c->anchorsSorted;
    while (rest && rest->object->kind == kFrame) lastFrame = rest, rest = rest->next;
    EtxAnchorNode* head = rest;
    // Runs backwards because each node is put in front of the last, which leaves the group in met
    // order. With F1, S1 sorted and frame F2 and shape S2 new, S2 is linked before S1, F1 before
    // S2 and F2 before F1, giving F2, F1, S2, S1.
    for (auto it = others.rbegin(); it != others.rend(); ++it) (*it)->next = head, head = *it;
    if (lastFrame) lastFrame->next = head, head = c->anchorsSorted;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) (*it)->next = head, head = *it;
    c->anchorsSorted = head;
}

// Removes the first record of the object from the sorted list or from the new one; the line's list
// is not searched. A result of -1 means it was not found.
int32_t EtxCtxRemoveAnchor(EtxLayoutContext* c, EtxObject* object, int32_t fromSorted) {
    if (!c) return -1;
    EtxAnchorNode** list = fromSorted ? &c->anchorsSorted : &c->anchorsNew;
    for (EtxAnchorNode** at = list; *at; at = &(*at)->next)
        if ((*at)->object == object) {
            EtxAnchorNode* n = *at;
            *at = n->next;
            if (n->owned) etxobj_Release(n->object);
            delete n;
            return 0;
        }
    return -1;
}

// Moves each record of the object that is still in the new list. Records already passed to the
// line or sorted keep their position.
void EtxCtxShiftAnchors(EtxLayoutContext* c, EtxObject* object, int32_t dx, int32_t dy) {
    if (!c) return;
    for (EtxAnchorNode* n = c->anchorsNew; n; n = n->next)
        if (n->object == object) n->x += dx, n->y += dy;
}

void EtxCtxDropShapesFromSorted(EtxLayoutContext* c) {
    if (!c) return;
    for (EtxAnchorNode** at = &c->anchorsSorted; *at;) {
        EtxAnchorNode* n = *at;
        if (n->object->kind == kShape || n->object->kind == kFrame) {
            *at = n->next;
            if (n->owned) etxobj_Release(n->object);
            delete n;
        } else {
            // The link advances only past a node that stays. After a removal it already points at
            // the following node, and moving on would skip that one.
            at = &n->next;
        }
    }
}

// The frame's shared record points back at its float; that pointer is cleared only when it names
// this one, so another float's entry is left alone. The caller must have unlinked the float first.
void EtxCtxFreeFloat(EtxFloatRect* f) {
    if (!f) return;
    if (f->share && f->share->rect == f) f->share->rect = nullptr;
    delete f;
}

// A float belongs to an object directly or through the shared frame record, so a float registered
// by one frame object is also found through another that has the same share.
int32_t EtxCtxFloatIsOf(const EtxFloatRect* f, const EtxObject* object) {
    if (!f || !object) return 0;
    if (f->object == object) return 1;
    const EtxFrame* fr = FrameOf(const_cast<EtxObject*>(object));
    return fr && fr->share && f->share == fr->share ? 1 : 0;
}

int32_t EtxCtxAddFloat(EtxLayoutContext* c, const EtxFloatRect* r) {
    if (!c || !r) return -1;
    // Only the four edges are compared: a rectangle that is already there is not added twice, even
    // for another object, and the 1 returned tells this apart from a new entry.
    for (EtxFloatRect* f = c->floats; f; f = f->next)
        if (f->left == r->left && f->right == r->right && f->top == r->top && f->bottom == r->bottom) return 1;
    auto* f = new (std::nothrow) EtxFloatRect(*r);
    if (!f) return -1;
    // The copy may carry a link from the list its original was in, so it is cut before the float
    // goes to the end of this one.
    f->next = nullptr;
    EtxFloatRect** tail = &c->floats;
    while (*tail) tail = &(*tail)->next;
    *tail = f;
    ++c->floatCount;
    return 0;
}

// Takes out the first float that matches the object. The merged bands are copies and stay as they
// are until EtxCtxRebuildMerged makes them anew.
int32_t EtxCtxRemoveFloat(EtxLayoutContext* c, EtxObject* object) {
    if (!c) return -1;
    for (EtxFloatRect** at = &c->floats; *at; at = &(*at)->next)
        if (EtxCtxFloatIsOf(*at, object)) {
            EtxFloatRect* f = *at;
            *at = f->next;
            EtxCtxFreeFloat(f);
            if (c->floatCount) --c->floatCount;
            return 0;
        }
    return -1;
}

// Matches the record itself and not its object, which picks out one float when an object has
// several. The record is freed, so the caller's pointer is dead after a 0.
int32_t EtxCtxRemoveFloatRecord(EtxLayoutContext* c, EtxFloatRect* record) {
    if (!c || !record) return -1;
    for (EtxFloatRect** at = &c->floats; *at; at = &(*at)->next)
        if (*at == record) {
            *at = record->next;
            EtxCtxFreeFloat(record);
            if (c->floatCount) --c->floatCount;
            return 0;
        }
    return -1;
}

int32_t EtxCtxHasFloat(const EtxLayoutContext* c, EtxObject* object) {
    for (const EtxFloatRect* f = c ? c->floats : nullptr; f; f = f->next)
        if (EtxCtxFloatIsOf(f, object)) return 1;
    return 0;
}

void EtxCtxRebuildMerged(EtxLayoutContext* c) {
    if (!c) return;
    FreeList(c->merged);
    std::vector<EtxFloatRect> work;
    for (const EtxFloatRect* f = c->floats; f; f = f->next) {
        work.push_back(*f);
        work.back().share = nullptr;  // a band, not the frame's float
    }
    std::vector<EtxFloatRect> merged;
    // Each rectangle is split at the bands it shares with one already merged; common bands
    // widen to both.
    for (size_t i = 0; i < work.size() && i < 4096; ++i) {
        // A copy and not a reference, because the push_back calls below may move the vector's
        // storage.
        EtxFloatRect r = work[i];
        bool done = false;
        for (EtxFloatRect& m : merged) {
            // Edges that merely touch do not overlap, so bands may lie directly on one another. As
            // pieces outside a band go back to the work list, no two merged bands overlap in
            // height.
            if (r.top >= m.bottom || r.bottom <= m.top) continue;
            if (r.top < m.top) {
                EtxFloatRect above = r;
                above.bottom = m.top;
                work.push_back(above);
            }
            if (r.bottom > m.bottom) {
                EtxFloatRect below = r;
                below.top = m.bottom;
                work.push_back(below);
            }
            // With a band 0 to 100 high spanning 0 to 50, a rectangle 50 to 150 high spanning 80
            // to 120 sends its piece 100 to 150 back to the list. The whole band then spans 0 to
            // 120 with two owners, and the piece becomes a band of its own.
            m.left = std::min(m.left, r.left);
            m.right = std::max(m.right, r.right);
            ++m.owners;
            done = true;
            break;
        }
        if (!done) {
            r.owners = 1;
            merged.push_back(r);
        }
    }
    EtxFloatRect* head = nullptr;
    // Built from the back so that the list has the vector's order. If memory runs out, it holds
    // only the bands linked so far.
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
        auto* f = new (std::nothrow) EtxFloatRect(*it);
        if (!f) break;
        f->next = head;
        head = f;
    }
    c->merged = head;
}

// Says how much a band of height h must grow to reach the least height tested against this float.
// A band 240 high becomes 1500 beside a frame, an extension of 1260; beside a tight shape one of
// 100 grows by 88 to 188.
int32_t EtxCtxBandExtension(const EtxFloatRect* f, int32_t h) {
    if (!f || !f->object) return 0;
    // The footnote area takes only its own rectangle.
    if (const EtxFrame* fr = FrameOf(f->object); fr && (fr->flags & 4u)) return 0;
    if (f->object->kind == kFrame) return h < 1500 ? 1500 - h : 0;
    if (f->object->kind == kShape) {
        // The shape's wrap type rides in flags bits 8-11: 4 and 5 tight and through, 2 around.
        const int32_t wrap = int32_t((f->flags >> 8) & 15u);
        if ((wrap == 4 || wrap == 5) && h < 188) return 188 - h;
        if (wrap == 2 && h < 346) return 346 - h;
    }
    return 0;
}

// The edges are measured from the start of the band: a float from 3000 to 5000 against a band
// starting at 1000 gives 2000 and 4000, and one that begins before the band gives a negative lower
// edge. Both are 0 when nothing overlaps. `overlapOther` is only ever set to 1, so the caller has
// to clear it beforehand.
int32_t EtxCtxBlockedSpan(const EtxLayoutContext* c, const EtxRect* band, int32_t* minEdge, int32_t* maxEdge,
                          int32_t vertical, EtxObject** single, int32_t* overlapOther, const EtxObject* anchor,
                          int32_t useMerged) {
    if (!c || !band) return 0;
    int32_t lo = kLineUnbounded, hi = kSentinel, count = 0;
    EtxObject* one = nullptr;
    for (const EtxFloatRect* f = useMerged ? c->merged : c->floats; f; f = f->next) {
        // Single floats take part only with bit 1 of their flags set, and each stretches its own
        // copy of the band. Merged bands are tested as they stand.
        if (!useMerged && !(f->flags & 2)) continue;
        EtxRect b = *band;
        if (!useMerged) {
            b.yMax += EtxCtxBandExtension(f, b.yMax - b.yMin);
        }
        if (!(f->left < b.xMax && f->right > b.xMin && f->top < b.yMax && f->bottom > b.yMin)) continue;
        ++count;
        one = f->object;
        if (vertical) lo = std::min(lo, f->top - b.yMin), hi = std::max(hi, f->bottom - b.yMin);
        else lo = std::min(lo, f->left - b.xMin), hi = std::max(hi, f->right - b.xMin);
        if (overlapOther && f->anchor != anchor) *overlapOther = 1;
    }
    if (minEdge) *minEdge = count ? lo : 0;
    if (maxEdge) *maxEdge = count ? hi : 0;
    if (single) *single = count == 1 ? one : nullptr;
    return count > 0 && hi > 0 ? 1 : 0;
}

// Appends at the end, so notes keep the order they were met in, and sets bit 0 of the note's flags
// while it is queued. The entry takes no reference, so the note must outlive it.
int32_t EtxCtxQueueFootnote(EtxLayoutContext* c, EtxObject* footnote, int32_t position) {
    if (!c || !footnote) return -1;
    auto* n = new (std::nothrow) EtxFootnoteEntry{footnote, position, nullptr};
    if (!n) return -1;
    EtxFootnoteEntry** tail = &c->footnotes;
    while (*tail) tail = &(*tail)->next;
    *tail = n;
    if (EtxFootnote* f = FootnoteOf(footnote)) f->flags |= 1u;
    return 0;
}

int32_t EtxCtxFootnoteCount(const EtxLayoutContext* c) {
    int32_t n = 0;
    for (const EtxFootnoteEntry* e = c ? c->footnotes : nullptr; e; e = e->next) ++n;
    return n;
}

// Keeps the first `count` entries and drops the rest. As new notes go to the end, a count taken
// earlier from EtxCtxFootnoteCount brings the queue back to that point.
void EtxCtxTruncateFootnotes(EtxLayoutContext* c, int32_t count) {
    if (!c) return;
    EtxFootnoteEntry** at = &c->footnotes;
    for (int32_t i = 0; *at && i < count; ++i) at = &(*at)->next;
    while (EtxFootnoteEntry* e = *at) {
        *at = e->next;
        if (EtxFootnote* n = FootnoteOf(e->footnote)) n->flags &= ~1u;
        delete e;
    }
}

// Leaves the first `count` entries alone: with five queued and a count of 2, the third to fifth
// get the new position.
void EtxCtxSetFootnotePositions(EtxLayoutContext* c, int32_t count, int32_t position) {
    int32_t i = 0;
    for (EtxFootnoteEntry* e = c ? c->footnotes : nullptr; e; e = e->next, ++i)
        if (i >= count) e->position = position;
}

void EtxCtxDropFootnoteArea(EtxLayoutContext* c) {
    if (!c || !c->footnoteArea) return;
    // The float goes while the area object still exists, since matching it reads the frame. The
    // frame's own pointer is cleared next, in case someone else keeps the object alive.
    EtxCtxRemoveFloat(c, c->footnoteArea);
    if (EtxFrame* f = FrameOf(c->footnoteArea)) f->floatRect = nullptr;
    etxobj_Release(c->footnoteArea);
    c->footnoteArea = nullptr;
}

// Uses up one reference to `list` on every path, even without a context. A different note also
// resets where it continues from, as the old object and offset belonged to the note just released.
void EtxCtxSetContinuedNote(EtxLayoutContext* c, EtxObject* list) {
    if (!c) {
        etxobj_Release(list);
        return;
    }
    // The list given is one reference, whatever the context held.
    if (c->continuedNote == list) {
        etxobj_Release(list);
        return;
    }
    etxobj_Release(c->continuedNote);
    c->continuedNote = list;
    c->continuedFrom = nullptr;
    c->continuedOffset = 0;
}

// Takes effect only while a continued note is set, so it has to follow EtxCtxSetContinuedNote,
// which clears both values. A negative offset becomes 0.
void EtxCtxSetContinuedFrom(EtxLayoutContext* c, EtxObject* from, int32_t offset) {
    if (!c) return;
    c->continuedFrom = c->continuedNote ? from : nullptr;
    c->continuedOffset = c->continuedNote && from ? std::max(0, offset) : 0;
}

// Stores the address of an x, y pair and not its values, so that memory must stay valid until the
// points are fixed or the context is released.
int32_t EtxCtxAddPendingPoint(EtxLayoutContext* c, int32_t* point, int32_t ax, int32_t ay) {
    if (!c || !point) return -1;
    auto* n = new (std::nothrow) EtxPendingPoint{point, ax, ay, c->pending};
    if (!n) return -1;
    c->pending = n;
    return 0;
}

// A point at 100, 200 with adjustments 10 and 0, shifted by 500 and 50, ends at 610, 250. The list
// is emptied afterwards, so no point is shifted twice.
void EtxCtxFixPendingPoints(EtxLayoutContext* c, int32_t dx, int32_t dy) {
    if (!c) return;
    for (EtxPendingPoint* p = c->pending; p; p = p->next) {
        p->point[0] += dx + p->adjustX;
        p->point[1] += dy + p->adjustY;
    }
    FreeList(c->pending);
}

void EtxCtxSetMode(EtxLayoutContext* c, uint32_t mode, EtxObject* object) {
    if (!c) return;
    c->mode = mode;
    if (object) {
        // The new reference is taken before the old one is released, so setting the same object
        // again cannot free it in between. A null object leaves the former one in place.
        etxobj_Clone(object);
        etxobj_Release(c->modeObject);
        c->modeObject = object;
    }
}

// Reports the two low bits only: a stored mode of 5 reads as 1.
uint32_t EtxCtxMode(const EtxLayoutContext* c) { return c ? c->mode & 3 : 0; }

}  // namespace etx
