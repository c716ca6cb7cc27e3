// The block table of the R13-and-later readers: records that arrive in object-map order are
// filed into the model-space, paper-space and named block records by their owners, and
// polylines and inserts are assembled with their vertices, attributes and SEQEND.
#include "acd_driver.h"
#include "entities/acd_images.h"
#include "entities/acd_bodies.h"

#include <map>
#include <new>
#include <string.h>

namespace {

// One shape for three uses: a polyline with its vertices, an insert with its attributes, and a
// block record with its entities. It owns all it points to, and freeComplex frees it. For
// polylines and inserts the owner is a copy, for block records the header entity itself. last is
// null exactly when first is.
struct Complex {
    AcdStoredEntity* owner = nullptr;
    AcdStoredEntity* first = nullptr;   // members in order
    AcdStoredEntity* last = nullptr;
    AcdStoredEntity* seqend = nullptr;
};

using Tree = std::map<uint64_t, Complex*>;

// Puts high above low so that two handles share a key only if both halves match: high 1, low 2
// gives 0x100000002.
uint64_t key(Handle h) { return (uint64_t(h.high) << 32) | h.low; }

bool same(Handle a, Handle b) { return a.high == b.high && a.low == b.low; }

bool isPolyline(uint16_t k) { return k == 15 || k == 16 || k == 29 || k == 30; }
bool isInsert(uint16_t k) { return k == 7 || k == 8; }
bool isVertex(uint16_t k) { return k >= 10 && k <= 14; }

void freeList(AcdStoredEntity* e) {
    while (e) {
        AcdStoredEntity* next = e->next;
        acd_FreeStoredEntity(e);
        e = next;
    }
}

// Takes the members along, so a list handed to someone else must be cut off the record first, as
// acd_TakeSpaceMembers does.
void freeComplex(Complex* c) {
    if (!c) return;
    acd_FreeStoredEntity(c->owner);
    freeList(c->first);
    acd_FreeStoredEntity(c->seqend);
    delete c;
}

void freeTree(void*& t) {
    Tree* tree = static_cast<Tree*>(t);
    if (!tree) return;
    for (auto& kv : *tree) freeComplex(kv.second);
    delete tree;
    t = nullptr;
}

// Overwrites the next pointer of e, so e must already be out of its former list; otherwise the
// rest of that list would be lost.
void append(Complex* c, AcdStoredEntity* e) {
    e->next = nullptr;
    if (c->last) c->last->next = e;
    else c->first = e;
    c->last = e;
}

// A block record: its BLOCK_HEADER copy and its members.
Complex* newRecord(AcdStoredEntity* header) {
    Complex* r = new (std::nothrow) Complex;
    if (r) r->owner = header;
    return r;
}

// Clears next on the way out, so the entity can be filed alone without dragging the remaining
// pending ones along.
AcdStoredEntity* takeHead(DwgReaderState* s) {
    auto* head = static_cast<AcdStoredEntity*>(s->pendingEntities);
    if (head) {
        s->pendingEntities = head->next;
        head->next = nullptr;
    }
    return head;
}

// A missing tree and an unknown handle both give null, which callers treat as having no owner to
// file under.
Complex* findIn(void* t, Handle h) {
    Tree* tree = static_cast<Tree*>(t);
    if (!tree) return nullptr;
    auto it = tree->find(key(h));
    return it == tree->end() ? nullptr : it->second;
}

} // namespace

extern "C" {

// A deep copy that stands in no list: its next stays null. A body that does not own its arrays is
// copied with its pointers as they are; one that does gets arrays of its own. Any failed
// allocation gives null and frees the partial copy.
AcdStoredEntity* acd_CopyStoredEntity(const AcdStoredEntity* e) {
    if (!e) return nullptr;
    auto* copy = static_cast<AcdStoredEntity*>(acd_Calloc(1, sizeof(AcdStoredEntity)));
    if (!copy) return nullptr;
    copy->header = e->header;
    // The header assignment above copied the original's list pointer. It is cleared before
    // anything can fail, so that freeing the copy cannot free the original's list.
    copy->header.eedList = nullptr;
    const size_t size = acd_EntityBodySize(e->header.kind);
    if (size && e->body) {
        copy->body = acd_Alloc(1, size);
        if (!copy->body) {
            acd_Free(copy);
            return nullptr;
        }
        memcpy(copy->body, e->body, size);
        if (e->ownsArrays && acd_OwnBodyArrays(copy) != 0) {
            acd_FreeStoredEntity(copy);
            return nullptr;
        }
    }
    if (e->header.eedList && !(copy->header.eedList = acd_CopyEed(e->header.eedList))) {
        acd_FreeStoredEntity(copy);
        return nullptr;
    }
    return copy;
}

// Each viewports entry pairs an entity header's handle with a viewport's handle. The first entry
// whose header matches and whose viewport is not zero wins. On -1, out is left as it was.
int32_t acd_FindHandle(Handle* out, const DwgReaderState* s, const AcdFileInfo* file) {
    if (!out || !s || !file || !s->viewports) return -1;
    // Unused records stay zero: a zero header pairs with nothing.
    const Handle header = file->currentViewportHeader;
    if (!header.high && !header.low) return -1;
    for (int32_t i = 0; i < s->viewportCount; ++i)
        if (same(s->viewports[i][0], header) && (s->viewports[i][1].high || s->viewports[i][1].low)) {
            *out = s->viewports[i][1];
            return 0;
        }
    return -1;
}

// Two passes are needed because a member may arrive before its block header, polyline or insert:
// the first pass makes all the records, the second files the rest into them. On ACD_ERR_FAILED,
// what was filed and what is still pending stays reachable from s for acd_FreeBlockTable to free.
int32_t acd_BuildBlockTable(DwgReaderState* s, AcdFileInfo* file, AcdStoredEntity** deferred, void* freeArg) {
    (void)freeArg;
    // Version codes outside 5 to 8 return success with nothing touched, so the pending list stays
    // as it was.
    if (!s || !file || file->versionCode < 5 || file->versionCode > 8) return 0;
    const uint16_t version = file->versionCode;
    if (!s->polylineTree) s->polylineTree = new (std::nothrow) Tree;
    if (!s->insertTree) s->insertTree = new (std::nothrow) Tree;
    if (!s->polylineTree || !s->insertTree) return ACD_ERR_FAILED;
    file->blockCount = 0;
    // Pass 1: owners resolved, complex records made, block headers become block records.
    AcdStoredEntity** link = reinterpret_cast<AcdStoredEntity**>(&s->pendingEntities);
    // link is the address of the pointer that leads to e. A header is taken out by writing through
    // it, without tracking a previous node, and link then stays put for the next entity.
    while (AcdStoredEntity* e = *link) {
        AcdEntityHeader& h = e->header;
        // Vertices and attributes keep their owner: pass 2 finds their polyline or insert by it.
        if (version >= 7 && h.kind != 6 && !isVertex(h.kind) && h.kind != 2 &&
            (h.entityMode == 0 || h.entityMode == 2 || h.entityMode == 4) &&
            (h.ownerHandle.high || h.ownerHandle.low))
            for (AcdStoredEntity* o = static_cast<AcdStoredEntity*>(s->pendingEntities); o; o = o->next)
                if (o != e && same(o->header.handle, h.ownerHandle)) {
                    // An entity owned by another pending record takes over that record's mode and
                    // owner, one step up. If the owner is of kind 34 the mode becomes 2 instead,
                    // which sends the entity to the deferred list in pass 2.
                    if (o->header.kind == 34) {
                        h.entityMode = 2;
                        h.ownerHandle = o->header.ownerHandle;
                    } else {
                        h.entityMode = o->header.entityMode;
                        h.ownerHandle = o->header.ownerHandle;
                    }
                    break;
                }
        if (isPolyline(h.kind) || isInsert(h.kind)) {
            Tree* tree = static_cast<Tree*>(isPolyline(h.kind) ? s->polylineTree : s->insertTree);
            Complex* c = new (std::nothrow) Complex;
            // The tree gets a copy, while the entity itself stays pending and is filed into its
            // block like any other, keeping its place in the order. The copy is made after the
            // owner step above, so it carries the resolved mode that the converters later test for
            // paper space.
            AcdStoredEntity* owner = c ? acd_CopyStoredEntity(e) : nullptr;
            if (!owner) {
                delete c;
                return ACD_ERR_FAILED;
            }
            c->owner = owner;
            auto [it, fresh] = tree->emplace(key(h.handle), c);
            // On a repeated handle the first entry stays and the new copy is freed; both entities
            // remain pending and would find that one entry.
            if (!fresh) freeComplex(c);
            link = &e->next;
            continue;
        }
        if (h.kind == 49) {
            *link = e->next;
            e->next = nullptr;
            Complex** slot = nullptr;
            Complex* made = nullptr;
            if (same(h.handle, s->modelBlockHandle)) slot = reinterpret_cast<Complex**>(&s->modelBlock);
            else if (same(h.handle, s->paperBlockHandle)) slot = reinterpret_cast<Complex**>(&s->paperBlock);
            if (slot && *slot) {
                acd_FreeStoredEntity(e);   // a space keeps its first BLOCK_HEADER
            } else if (!(made = newRecord(e))) {
                acd_FreeStoredEntity(e);
                return ACD_ERR_FAILED;
            } else if (slot) {
                *slot = made;
            } else {
                // The same map type as the other trees but keyed by running number, not handle:
                // the third named header gets key 2. Hence pass 2 must search it by the owner's
                // handle, while acd_TakeBlockRecord looks it up by index.
                auto* named = static_cast<Tree*>(s->namedBlocks);
                if (!named && !(named = new (std::nothrow) Tree)) {
                    freeComplex(made);
                    return ACD_ERR_FAILED;
                }
                s->namedBlocks = named;
                // In file order: the count numbers them.
                named->emplace(uint64_t(file->blockCount), made);
                ++file->blockCount;
            }
            // Reached by every header that did not fail, including a space's repeated one that was
            // just freed.
            acd_CountRecord(s, version);
            continue;
        }
        link = &e->next;
    }
    // R13/R14 paper space: the main viewport is the one its current viewport entity header pairs
    // with, when there is one.
    Handle paired{0, 0};
    const bool pairs = version <= 6 && acd_FindHandle(&paired, s, file) == 0;
    // Pass 2: every pending entity is filed, dropped or handed on.
    while (AcdStoredEntity* e = takeHead(s)) {
        // From here e is in no list, so each branch must file it, hand it on or free it. When the
        // loop ends the pending list is empty.
        AcdEntityHeader& h = e->header;
        if (h.kind == 6) {
            // Kind 6 closes either sort of complex entity, so both trees are tried. The first one
            // for an owner is kept; a further one, or one without an owner, is freed uncounted.
            Complex* c = findIn(s->polylineTree, h.ownerHandle);
            if (!c) c = findIn(s->insertTree, h.ownerHandle);
            if (c && !c->seqend) {
                c->seqend = e;
                acd_CountRecord(s, version);
            } else {
                acd_FreeStoredEntity(e);
            }
            continue;
        }
        if (isVertex(h.kind)) {
            Complex* c = findIn(s->polylineTree, h.ownerHandle);
            if (!c) {
                acd_FreeStoredEntity(e);
                continue;
            }
            acd_CountRecord(s, version);
            // Version 8 keeps the vertices in the order they arrive.
            if (version == 8) {
                append(c, e);
                continue;
            }
            // Below 2004 the vertices go in file-position order.
            AcdStoredEntity* copy = acd_CopyStoredEntity(e);
            acd_FreeStoredEntity(e);
            if (!copy) continue;
            // A sorted insert: positions arriving as 300, 100, 200 end up as 100, 200, 300. A
            // position equal to the head's goes before the head, one equal to a later vertex goes
            // after it. last is updated whenever the new vertex has nothing behind it.
            if (!c->first || copy->header.filePosition <= c->first->header.filePosition) {
                copy->next = c->first;
                c->first = copy;
                if (!c->last) c->last = copy;
            } else {
                AcdStoredEntity* at = c->first;
                while (at->next && at->next->header.filePosition <= copy->header.filePosition) at = at->next;
                copy->next = at->next;
                at->next = copy;
                if (!copy->next) c->last = copy;
            }
            continue;
        }
        if (version >= 5 && h.kind == (version >= 7 ? 79 : 0xFFF6)) {
            // An XRECORD: its data join the extended-record list (which owns them), by handle.
            const auto* body = static_cast<const AcdXrecordBody*>(e->body);
            // A nonzero result means the list did not take the storage over, so it is destroyed
            // here. The entity around it is freed in both cases.
            if (body && body->storage && acd_AddXrecordData(h.handle, body) != 0)
                OBJ_DestroyObjectTrace(body->storage, VX_HERE);
            acd_FreeStoredEntity(e);
            continue;
        }
        if (h.kind == 2) {
            Complex* c = findIn(s->insertTree, h.ownerHandle);
            if (!c) {
                acd_FreeStoredEntity(e);
                continue;
            }
            acd_CountRecord(s, version);
            // Attributes keep arrival order in every version, unlike the vertices above.
            append(c, e);
            continue;
        }
        Complex* target = nullptr;
        // The mode picks the destination: 1 a named block, found by its header's handle; 4 or 5
        // model space; 3 paper space; 2 the caller's deferred list from version 7 on. Any other
        // mode, or a destination that has no record, leaves target null and the entity is freed
        // below.
        if (h.entityMode == 1) {
            if (auto* named = static_cast<Tree*>(s->namedBlocks))
                for (auto& kv : *named)
                    if (kv.second->owner && same(kv.second->owner->header.handle, h.ownerHandle)) {
                        target = kv.second;
                        break;
                    }
        } else if (h.entityMode == 4 || h.entityMode == 5) {
            target = static_cast<Complex*>(s->modelBlock);
        } else if (h.entityMode == 3) {
            target = static_cast<Complex*>(s->paperBlock);
            // Set only once an entity is filed into paper space; each further one writes the same
            // handle again.
            if (target && pairs) s->mainViewport = paired;
        } else if (h.entityMode == 2 && version >= 7 && deferred) {
            // Pushed at the front, so the caller receives these in reverse: A, B, C come out as C,
            // B, A. They belong to the caller from here on, and acd_FreeBlockTable does not reach
            // them.
            e->next = *deferred;
            *deferred = e;
            acd_CountRecord(s, version);
            continue;
        }
        if (!target) {
            acd_FreeStoredEntity(e);
            continue;
        }
        acd_CountRecord(s, version);
        append(target, e);
    }
    return 0;
}

// The members of a named block record in file order, for the readers that store them.
AcdStoredEntity* acd_BlockRecordMembers(DwgReaderState* s, int32_t index) {
    // The list is only lent and stays with the record. Null means an index without a record as
    // well as a block without members.
    auto* named = s ? static_cast<Tree*>(s->namedBlocks) : nullptr;
    if (!named) return nullptr;
    auto it = named->find(uint64_t(index));
    return it == named->end() ? nullptr : it->second->first;
}

// The members pass to the caller, so a second call returns null. The header is only lent: it stays
// with the record until acd_FreeBlockTable.
AcdStoredEntity* acd_TakeSpaceMembers(DwgReaderState* s, int32_t paper, const AcdStoredEntity** header) {
    Complex* c = s ? static_cast<Complex*>(paper ? s->paperBlock : s->modelBlock) : nullptr;
    if (header) *header = c ? c->owner : nullptr;
    if (!c) return nullptr;
    AcdStoredEntity* first = c->first;
    c->first = c->last = nullptr;
    return first;
}

const AcdStoredEntity* acd_SpaceMembers(const DwgReaderState* s, int32_t paper) {
    const Complex* c = s ? static_cast<const Complex*>(paper ? s->paperBlock : s->modelBlock) : nullptr;
    return c ? c->first : nullptr;
}

// Lends the vertices without detaching them. It gives null once acd_ConvertStoredPolyline or
// acd_StorePolylineVertex has used them up.
const AcdStoredEntity* acd_PolylineMembers(const DwgReaderState* s, Handle polyline) {
    const Complex* c = s ? findIn(s->polylineTree, polyline) : nullptr;
    return c ? c->first : nullptr;
}

// Returns 1 whenever the record exists, even with no members left, and 0 with the out values
// untouched otherwise. The header stays the record's; the members become the caller's.
int32_t acd_TakeBlockRecord(DwgReaderState* s, int32_t i, const AcdStoredEntity** header, AcdStoredEntity** members) {
    auto* named = s ? static_cast<Tree*>(s->namedBlocks) : nullptr;
    auto it = named ? named->find(uint64_t(i)) : Tree::iterator{};
    if (!named || it == named->end()) return 0;
    if (header) *header = it->second->owner;
    if (members) *members = it->second->first;
    it->second->first = it->second->last = nullptr;
    return 1;
}

// The entity passed in serves only as a key: what is converted is the copy in the insert tree,
// then its attributes, then its SEQEND. A handle without an entry returns 0, the same as success.
int32_t acd_ConvertStoredInsert(const AcdStoredEntity* insert, DwgReaderState* s, void* freeArg, AcdFileInfo* file) {
    if (!insert || !s) return 0;
    Complex* c = findIn(s->insertTree, insert->header.handle);
    if (!c || !c->owner) return 0;
    const uint16_t version = file ? file->versionCode : 0;
    if (c->owner->header.entityMode == 3) {
        c->owner->header.paperSpace = 1;
        if (c->seqend) c->seqend->header.paperSpace = 1;
    }
    acd_ConvertEntity(&c->owner->header, c->owner->body);
    acd_FreeEed(c->owner->header.eedList);
    // Cleared because the owner stays in the tree and is freed with it later; a stale pointer
    // would be freed twice.
    c->owner->header.eedList = nullptr;
    // The attributes are converted and freed by the report, which takes them over.
    AcdStoredEntity* first = c->first;
    // Cut off before the report runs, since the report frees the attributes and the record must
    // not keep pointing at them.
    c->first = c->last = nullptr;
    const int16_t block = c->owner->body ? static_cast<const AcdInsertBody*>(c->owner->body)->blockIndex : -1;
    acd_ReportBlockAttributes(block, c->owner, first, freeArg, s);
    if (c->seqend) {
        acd_ConvertEntity(&c->seqend->header, c->seqend->body);
        acd_FreeStoredEntity(c->seqend);
        c->seqend = nullptr;
        acd_CountRecord(s, version);
    }
    return 0;
}

int32_t acd_ConvertStoredPolyline(const AcdStoredEntity* polyline, DwgReaderState* s, void* freeArg, AcdFileInfo* file) {
    (void)freeArg;
    if (!polyline || !s) return 0;
    Complex* c = findIn(s->polylineTree, polyline->header.handle);
    if (!c || !c->owner) return 0;
    const uint16_t version = file ? file->versionCode : 0;
    const bool paper = c->owner->header.entityMode == 3;
    if (paper) {
        c->owner->header.paperSpace = 1;
        if (c->seqend) c->seqend->header.paperSpace = 1;
        for (AcdStoredEntity* v = c->first; v; v = v->next) v->header.paperSpace = 1;
    }
    acd_ConvertEntity(&c->owner->header, c->owner->body);
    acd_FreeEed(c->owner->header.eedList);
    c->owner->header.eedList = nullptr;
    // Worked out before the loop, which unlinks the vertices as it goes. A lone vertex is
    // converted twice, the second time only if the first succeeded, yet it is counted once; three
    // vertices are converted once each.
    const bool single = c->first && !c->first->next;
    while (AcdStoredEntity* v = c->first) {
        int32_t r = acd_ConvertEntity(&v->header, v->body);
        if (r == 0 && single) r = acd_ConvertEntity(&v->header, v->body);
        // Unlinked before it is freed, so an early return on a failed vertex leaves the record
        // with a valid list. The remaining vertices and the SEQEND then wait there for
        // acd_FreeBlockTable.
        c->first = v->next;
        if (!c->first) c->last = nullptr;
        acd_FreeStoredEntity(v);
        if (r != 0) return r;
        acd_CountRecord(s, version);
    }
    if (c->seqend) {
        acd_ConvertEntity(&c->seqend->header, c->seqend->body);
        acd_FreeStoredEntity(c->seqend);
        c->seqend = nullptr;
        acd_CountRecord(s, version);
    }
    return 0;
}

// Moves a complex entity from its tree into block slot index: the owner, each member in
// order, then the SEQEND.
static int32_t storeComplex(void* tree, int32_t index, const AcdStoredEntity* entity, DwgReaderState* s,
                            AcdFileInfo* file) {
    Complex* c = entity ? findIn(tree, entity->header.handle) : nullptr;
    // Unlike the converters, which return 0 for an unknown handle, storing reports a missing entry
    // as a failure.
    if (!c || !c->owner) return ACD_ERR_FAILED;
    const uint16_t version = file ? file->versionCode : 0;
    acd_StoreEntity(index, &c->owner->header, c->owner->body);
    acd_FreeEed(c->owner->header.eedList);
    c->owner->header.eedList = nullptr;
    while (AcdStoredEntity* m = c->first) {
        // Only a member's result can stop the storing; those of the owner and the SEQEND are not
        // looked at.
        const int32_t r = acd_StoreEntity(index, &m->header, m->body);
        c->first = m->next;
        if (!c->first) c->last = nullptr;
        acd_FreeStoredEntity(m);
        if (r != 0) return r;
        acd_CountRecord(s, version);
    }
    if (c->seqend) {
        acd_StoreEntity(index, &c->seqend->header, c->seqend->body);
        acd_FreeStoredEntity(c->seqend);
        c->seqend = nullptr;
        acd_CountRecord(s, version);
    }
    return 0;
}

// Stores the whole polyline, owner and SEQEND included, not a single vertex, and empties its entry
// in the tree.
int32_t acd_StorePolylineVertex(int32_t index, const AcdStoredEntity* polyline, DwgReaderState* s, void* freeArg,
                                AcdFileInfo* file) {
    (void)freeArg;
    return s ? storeComplex(s->polylineTree, index, polyline, s, file) : ACD_ERR_FAILED;
}

int32_t acd_StoreInsertAttribute(int32_t index, const AcdStoredEntity* insert, DwgReaderState* s, void* freeArg,
                                 AcdFileInfo* file) {
    (void)freeArg;
    return s ? storeComplex(s->insertTree, index, insert, s, file) : ACD_ERR_FAILED;
}

// Frees whatever was not taken out before: the takers and converters clear the pointers of what
// they remove, so nothing is freed twice. Every pointer is reset here, and a second call finds
// nothing to do.
void acd_FreeBlockTable(DwgReaderState* s, void* freeArg) {
    (void)freeArg;
    if (!s) return;
    freeList(static_cast<AcdStoredEntity*>(s->pendingEntities));
    s->pendingEntities = nullptr;
    if (auto* named = static_cast<Tree*>(s->namedBlocks)) {
        for (auto& kv : *named) freeComplex(kv.second);
        delete named;
        s->namedBlocks = nullptr;
    }
    freeTree(s->polylineTree);
    freeTree(s->insertTree);
    // Either space may be null here, when no header for it was met; freeComplex returns at once
    // then.
    freeComplex(static_cast<Complex*>(s->modelBlock));
    freeComplex(static_cast<Complex*>(s->paperBlock));
    s->modelBlock = s->paperBlock = nullptr;
}

} // extern "C"
