// The driver's state, the start and end of a drawing, its tables with their putters and
// lookups, block pages, view contexts and the lists of data chunks.
#include "acd_driver.h"
#include "acd_acis.h"
#include "acd_fonts.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <type_traits>

namespace {

// The one live state, which nearly all functions below work on. A nested read uses the same
// variable, so the outer drawing's values have to be saved before it and restored after.
AcdDriverState g_acd;

// Grows a table to index + 1 records; the new records are cleared, so that freeing the
// table never meets a stray pointer. False when it cannot grow. Records come one at a time:
// the block is made room for twice as many when it is full, so that n records cost n copies
// rather than n²/2 (the block's own size tells its room).
template <class T> bool growTo(T*& table, int32_t& length, int32_t index) {
    if (index < length) return true;
    const size_t n = size_t(index) + 1;
    if (!table || RMM_Size(table) / sizeof(T) < n) {
        T* grown = static_cast<T*>(acd_ReAlloc(table, std::max(n, 2 * size_t(length)), sizeof(T)));
        if (!grown) return false;
        table = grown;
    }
    // Clears from the old length through index, so records that were skipped over read as zeros.
    // With length 4 and index 6 in a full block, room is made for 8 records, records 4 to 6 are
    // cleared and the length becomes 7; the eighth stays uncleared until the length reaches it.
    memset(table + length, 0, (n - size_t(length)) * sizeof(T));
    length = int32_t(n);
    return true;
}

// Frees the pages only. Entities chained to the slots must be freed before, as
// acd_FreeStoredBlocks does, because their list heads lie inside the pages.
void freeBlockPages(AcdDriverState& s) {
    for (int32_t i = 0; i < s.blockPageCount; ++i) acd_Free(s.blockPages ? s.blockPages[i] : nullptr);
    acd_Free(s.blockPages);
    s.blockPages = nullptr;
    s.blockPageCount = 0;
    s.blockSlotCount = 0;
}

int32_t allocBlockPages(AcdDriverState& s, int32_t blockCount) {
    if (blockCount < 0) blockCount = 0;
    // The last page is cut to the slots it needs. An exact multiple of ACD_BLOCK_PAGE gives full
    // pages only; one block more adds a page with a single slot.
    const int32_t full = blockCount / ACD_BLOCK_PAGE, rest = blockCount % ACD_BLOCK_PAGE;
    const int32_t pages = full + (rest ? 1 : 0);
    // The page table holds 15 pages and grows for larger drawings.
    const int32_t table = pages > ACD_BLOCK_PAGES ? pages : ACD_BLOCK_PAGES;
    s.blockPages = static_cast<AcdBlockSlot**>(acd_Calloc(size_t(table), sizeof(AcdBlockSlot*)));
    if (!s.blockPages) return ACD_ERR_FAILED;
    for (int32_t i = 0; i < pages; ++i) {
        const int32_t slots = i < full ? ACD_BLOCK_PAGE : rest;
        s.blockPages[i] = static_cast<AcdBlockSlot*>(acd_Calloc(size_t(slots), sizeof(AcdBlockSlot)));
        // Counted before the check, so that freeBlockPages covers just the pages tried so far when
        // this one fails.
        s.blockPageCount = i + 1;
        if (!s.blockPages[i]) {
            freeBlockPages(s);
            return ACD_ERR_FAILED;
        }
    }
    // Needed for a drawing without blocks too: the loop does not run then, and an old count would
    // stay.
    s.blockPageCount = pages;
    s.blockSlotCount = blockCount;
    return 0;
}

// Shared by the putters whose records are stored as they are: pointers inside a record are copied,
// not what they point to. A null record or negative index is skipped and reported as success; only
// a table that cannot grow gives the caller's failure code.
template <class T> int32_t plainPut(T*& table, int32_t& length, int32_t index, const T* record, int32_t failure) {
    if (!record || index < 0) return 0;
    if (!growTo(table, length, index)) return failure;
    table[index] = *record;
    return 0;
}

void freeGroups(AcdDriverState& s) {
    for (int32_t i = 0; i < s.groupCount && s.groups; ++i) {
        AcdGroup& g = s.groups[i];
        acd_FreeHandleList(g.handles);
        if (g.modelElement) EEL_DestroyObject(static_cast<EEL_OBJECT*>(g.modelElement));
        if (g.paperElement) EEL_DestroyObject(static_cast<EEL_OBJECT*>(g.paperElement));
        if (g.layoutElements) {
            // The layout array has no length of its own; it follows from the number of contexts,
            // less one. With contextCount 4, elements 0 to 2 are destroyed. contextCount must
            // therefore still hold its value when groups are freed.
            const int32_t layouts = s.contextCount > 1 ? s.contextCount - 1 : 0;
            for (int32_t k = 0; k < layouts; ++k)
                if (g.layoutElements[k]) EEL_DestroyObject(static_cast<EEL_OBJECT*>(g.layoutElements[k]));
            acd_Free(g.layoutElements);
        }
    }
    acd_Free(s.groups);
    s.groups = nullptr;
    s.groupCount = 0;
}

// Ends an insert still waiting to be written. The extended data is freed even when no elements
// were pending, so it must not be used after this call.
void flushPending(AcdDriverState& s) {
    if (!s.insertPending) return;
    // Cleared before the flush, so that a call coming back in here during it returns at once
    // instead of flushing twice.
    s.insertPending = 0;
    if (s.pendingElements) acd_FlushPendingInsert(s.pendingEed);
    acd_FreeEed(s.pendingEed);
    s.pendingEed = nullptr;
    s.pendingElements = 0;
}

} // namespace

namespace acd {

AcdDriverState& State() { return g_acd; }

// Null when there is no target layer or the layer carries no edit data; callers must check.
EEL_EDTDESC* EditData() {
    OBJ_Object* layer = g_acd.targetLayer;
    OBJ_Object* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

MPL_Map* TargetMap() {
    return g_acd.targetLayer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, g_acd.targetLayer, DOC_VIEW_MAP)) : nullptr;
}

} // namespace acd

extern "C" {

EedList* acd_CopyEed(const EedList* list) {
    if (!list) return nullptr;
    auto* copy = static_cast<EedList*>(acd_Calloc(1, sizeof(EedList)));
    if (!copy) return nullptr;
    // tail points at the link to fill next, which keeps the groups in their order and needs no
    // special case for the first one.
    EedGroup** tail = &copy->first;
    for (const EedGroup* g = list->first; g; g = g->next) {
        auto* n = static_cast<EedGroup*>(acd_Calloc(1, sizeof(EedGroup)));
        if (!n) {
            acd_FreeEed(copy);
            return nullptr;
        }
        n->appIndex = g->appIndex;
        memcpy(n->name, g->name, sizeof n->name);
        // One byte more than size is copied below, so the capacity must exceed the size. With size
        // 10 and capacity 16, 16 bytes are allocated and 11 copied. A group that does not meet
        // this keeps its name and index but gets no bytes.
        if (g->bytes && g->capacity > g->size) {
            n->bytes = static_cast<uint8_t*>(acd_Alloc(g->capacity, 1));
            if (!n->bytes) {
                // This group is not linked into the copy yet, so acd_FreeEed would not reach it.
                acd_Free(n);
                acd_FreeEed(copy);
                return nullptr;
            }
            memcpy(n->bytes, g->bytes, size_t(g->size) + 1);
            n->size = g->size;
            n->capacity = g->capacity;
        }
        *tail = n;
        tail = &n->next;
        ++copy->count;
    }
    return copy;
}

void acd_FreeEed(EedList* list) {
    if (!list) return;
    for (EedGroup* g = list->first; g;) {
        EedGroup* next = g->next;
        acd_Free(g->bytes);
        acd_Free(g);
        g = next;
    }
    acd_Free(list);
}

// The context owns copies of the extended data and the frozen layer list, so the caller may free
// its header and body afterwards. If any part cannot be allocated, the whole context is freed and
// null returned.
AcdViewContext* acd_NewViewContext(const AcdEntityHeader* header, const AcdViewportBody* body) {
    AcdDriverState& s = g_acd;
    auto* c = static_cast<AcdViewContext*>(acd_Calloc(1, sizeof(AcdViewContext)));
    if (!c) return nullptr;
    acd_IdentityTransform(&c->transform);
    if (header) {
        c->viewportHeader = *header;
        // The structure copy brought in the caller's pointer. It is dropped at once, or
        // acd_FreeViewContext would free the caller's list when the copy below fails. The frozen
        // layers are handled the same way.
        c->viewportHeader.eedList = nullptr;
        if (header->eedList && !(c->viewportHeader.eedList = acd_CopyEed(header->eedList))) {
            acd_FreeViewContext(c);
            return nullptr;
        }
    }
    if (body) {
        c->viewportBody = *body;
        c->viewportBody.frozenLayers = nullptr;
        c->viewportBody.frozenCount = 0;
        if (body->frozenCount > 0 && body->frozenLayers) {
            c->viewportBody.frozenLayers = static_cast<int16_t*>(acd_Alloc(size_t(body->frozenCount), sizeof(int16_t)));
            if (!c->viewportBody.frozenLayers) {
                acd_FreeViewContext(c);
                return nullptr;
            }
            memcpy(c->viewportBody.frozenLayers, body->frozenLayers, size_t(body->frozenCount) * sizeof(int16_t));
            c->viewportBody.frozenCount = body->frozenCount;
        }
    } else {
        c->viewportBody.status = 1;
    }
    // The line style table is sized from the current file info, so that must be filled in before a
    // context is made. Without linetypes the table stays null with a count of 0.
    const int32_t n = s.fileInfo && s.fileInfo->linetypeCount > 0 ? s.fileInfo->linetypeCount : 0;
    if (n > 0) {
        c->lineStyles = static_cast<AcdLineStyle*>(acd_Calloc(size_t(n), sizeof(AcdLineStyle)));
        if (!c->lineStyles) {
            acd_FreeViewContext(c);
            return nullptr;
        }
    }
    c->lineStyleCount = n;
    return c;
}

// Frees one context and does not follow next; whoever walks a chain must read next beforehand. The
// target list is not freed here, as the context only refers to it.
void acd_FreeViewContext(AcdViewContext* c) {
    if (!c) return;
    acd_Free(c->lineStyles);
    acd_Free(c->viewportBody.frozenLayers);
    acd_Free(c->clipRect);
    acd_FreeEed(c->viewportHeader.eedList);
    acd_Free(c);
}

// Prepares the state for one drawing, either first-level or nested within another. fileInfo and
// headerVars must already point to storage, since the arguments are copied into them. After a
// failure, what was allocated stays in the state, where acd_ReleaseDrawing finds it.
int32_t acd_BeginDrawing(const AcdFileInfo* file, const AcdHeaderVars* header) {
    AcdDriverState& s = g_acd;
    if (!file || !header || !s.fileInfo || !s.headerVars) return ACD_ERR_FAILED;
    CFG_FileSettings* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // Without file settings frozen objects are hidden.
    s.hideFrozen = f ? f->removeFrozenObjects : 1;
    *s.fileInfo = *file;
    *s.headerVars = *header;
    AcdFileInfo& fi = *s.fileInfo;
    const int32_t layers = fi.layerCount > 0 ? fi.layerCount : 0;
    const int32_t linetypes = fi.linetypeCount > 0 ? fi.linetypeCount : 0;
    // One slot more than there are layers, so indexes 0 to layerCount are valid and the table
    // exists even for a drawing with no layers.
    s.layerSlots = static_cast<AcdLayerSlot*>(acd_Calloc(size_t(layers) + 1, sizeof(AcdLayerSlot)));
    if (!s.layerSlots) return ACD_ERR_FAILED;
    s.layerSlotCount = layers + 1;
    // Only a first-level read makes the retained layers and the model context. A nested read goes
    // on using those of the outer drawing, and acd_ReleaseDrawing leaves them alone for the same
    // reason.
    if (!s.nested) {
        if (header->visRetain == 1 && layers > 0) {
            s.retainedLayers = static_cast<AcdLayerRecord*>(acd_Calloc(size_t(layers), sizeof(AcdLayerRecord)));
            if (!s.retainedLayers) return ACD_ERR_FAILED;
            s.retainedCapacity = layers;
        }
        // Must come after the file info has been copied, because the context takes its line style
        // count from there.
        s.modelContext = acd_NewViewContext(nullptr, nullptr);
        if (!s.modelContext) return ACD_ERR_FAILED;
        s.modelContext->targetList = s.targetList;
    }
    if (s.targetLayer) {
        EEL_EDTDESC* d = acd::EditData();
        if (d && s.nested) {
            // A nested drawing adds one entry fewer than its layer count. With 8 CAD layers
            // present and 5 in the nested drawing, 4 are added: layerBase becomes 8 and the count
            // 12. With 0 or 1 layers nothing is added.
            const uint32_t add = layers > 1 ? uint32_t(layers - 1) : 0;
            if (add) {
                auto** grown = static_cast<OBJ_Object**>(
                    acd_ReAlloc(d->cadLayers, size_t(d->cadLayerCount) + add, sizeof(OBJ_Object*)));
                if (!grown) return ACD_ERR_FAILED;
                memset(grown + d->cadLayerCount, 0, add * sizeof(OBJ_Object*));
                d->cadLayers = grown;
            }
            // The base is the count before it is raised, which is the index of the first entry
            // added for this drawing.
            s.layerBase = uint16_t(d->cadLayerCount);
            d->cadLayerCount += add;
            if (AcdViewContext* m = s.modelContext) {
                // open3 serves as the running number of linetypes. With 6 so far and 3 in the
                // nested drawing, the shared line styles must hold 9, linetypeBase becomes 6 and
                // open3 ends at 9. The table only ever grows here, and its new part is cleared.
                const int32_t n = int32_t(d->open3) + linetypes;
                if (n > m->lineStyleCount) {
                    auto* styles = static_cast<AcdLineStyle*>(acd_ReAlloc(m->lineStyles, size_t(n), sizeof(AcdLineStyle)));
                    if (!styles) return ACD_ERR_FAILED;
                    memset(styles + m->lineStyleCount, 0, size_t(n - m->lineStyleCount) * sizeof(AcdLineStyle));
                    m->lineStyles = styles;
                    m->lineStyleCount = n;
                }
            }
            // Read before the addition below, or the base would point past this drawing's own
            // linetypes.
            s.linetypeBase = uint8_t(d->open3);
            d->open3 += uint32_t(linetypes);
        } else if (d) {
            // The new table is allocated before the old one is destroyed, so a failure leaves the
            // layer with its earlier CAD layers intact.
            auto** table = static_cast<OBJ_Object**>(acd_Calloc(size_t(layers) + 1, sizeof(OBJ_Object*)));
            if (!table) return ACD_ERR_FAILED;
            // A first-level read replaces the layer's CAD layers.
            if (d->cadLayers) {
                for (uint32_t i = 0; i < d->cadLayerCount; ++i)
                    if (d->cadLayers[i]) OBJ_DestroyObjectTrace(d->cadLayers[i], __FILE__, __LINE__);
                acd_Free(d->cadLayers);
            }
            d->cadLayers = table;
            d->cadLayerCount = uint32_t(layers) + 1;
            d->open3 = uint32_t(linetypes);
        }
    }
    if (allocBlockPages(s, fi.blockCount) != 0) return ACD_ERR_FAILED;
    if (fi.styleCount > 0) {
        // This size is final: acd_PutTextStyle does not grow the table, so styles beyond
        // styleCount are dropped.
        s.textStyles = static_cast<AcdTextStyle*>(acd_Calloc(size_t(fi.styleCount), sizeof(AcdTextStyle)));
        if (!s.textStyles) return ACD_ERR_FAILED;
        s.textStyleCount = fi.styleCount;
    }
    if (fi.imageDefCount > 0) {
        s.imageDefs = static_cast<AcdImageDef*>(acd_Calloc(size_t(fi.imageDefCount), sizeof(AcdImageDef)));
        if (!s.imageDefs) return ACD_ERR_FAILED;
        s.imageDefCount = fi.imageDefCount;
    }
    // Allocates a table at its announced size and sets the length only on success. A count of 0 or
    // less succeeds without allocating; putters that use growTo can still build such a table
    // record by record.
    auto table = [](auto*& t, int32_t& length, int32_t count) {
        if (count <= 0) return true;
        using T = std::remove_reference_t<decltype(*t)>;
        t = static_cast<T*>(acd_Calloc(size_t(count), sizeof(T)));
        if (!t) return false;
        length = count;
        return true;
    };
    // The tests stop at the first failure. Tables made before it keep their lengths and can be
    // released normally.
    if (!table(s.dictionaries, s.dictionaryCount, fi.dictionaryCount) ||
        !table(s.spatialFilters, s.spatialFilterCount, fi.spatialFilterCount) ||
        !table(s.groups, s.groupCount, fi.groupCount) || !table(s.appIds, s.appIdCount, fi.appIdCount) ||
        !table(s.dimStyles, s.dimStyleCount, fi.dimStyleCount))
        return ACD_ERR_NO_MEMORY;
    return 0;
}

// The pending insert is flushed first, so its elements are written before the group elements are
// appended. Groups are appended only if they were prepared.
void acd_FinishDrawing(void) {
    AcdDriverState& s = g_acd;
    flushPending(s);
    if (s.groups && s.groupCount > 0 && s.groupsPrepared) acd_AppendGroupElements();
}

// The quotient picks the page and the remainder the slot: index ACD_BLOCK_PAGE + 2 is slot 2 of
// page 1. An index out of range, or a call before the pages exist, gives null.
AcdBlockSlot* acd_GetBlockSlot(int32_t index) {
    const AcdDriverState& s = g_acd;
    if (index < 0 || index >= s.blockSlotCount || !s.blockPages) return nullptr;
    AcdBlockSlot* page = s.blockPages[index / ACD_BLOCK_PAGE];
    return page ? &page[index % ACD_BLOCK_PAGE] : nullptr;
}

AcdBlockSlot* acd_GetBlockSlotAt(int32_t index) { return acd_GetBlockSlot(index); }

// Frees the entities of each slot, then the pages. Slot pointers obtained earlier are invalid
// afterwards.
void acd_FreeStoredBlocks(void) {
    AcdDriverState& s = g_acd;
    for (int32_t i = 0; i < s.blockSlotCount; ++i) {
        AcdBlockSlot* slot = acd_GetBlockSlot(i);
        if (!slot) continue;
        for (AcdStoredEntity* e = slot->first; e;) {
            // Read before the entity is freed, as the link is part of it.
            AcdStoredEntity* next = e->next;
            acd_FreeStoredEntity(e);
            e = next;
        }
        slot->first = slot->last = nullptr;
        slot->entityCount = 0;
    }
    freeBlockPages(s);
}

// Gives back what the drawing holds and resets the pointers and counts, so a second call finds
// nothing left to free. For a nested drawing the contexts and retained layers stay.
void acd_ReleaseDrawing(void) {
    AcdDriverState& s = g_acd;
    acd_ClearFontCache();
    acd_FreeAcisCache();
    for (AcdReport& r : s.reports) {
        acd_Free(r.text);
        r.text = nullptr;
        r.length = 0;
        r.capacity = 0;
    }
    flushPending(s);
    if (s.groupTargets) acd_RestoreGroupTargets();
    // Must run before contextCount is set to 0 below, since the number of layout elements to
    // destroy is worked out from it.
    freeGroups(s);
    acd_FreeStoredBlocks();
    acd_Free(s.layerSlots);
    s.layerSlots = nullptr;
    s.layerSlotCount = 0;
    // Frees only the array itself. Records that own further blocks need those freed first, as is
    // done for dictionaries and spatial filters.
    auto release = [](auto*& t, int32_t& n) {
        acd_Free(t);
        t = nullptr;
        n = 0;
    };
    release(s.textStyles, s.textStyleCount);
    release(s.imageDefs, s.imageDefCount);
    release(s.mlineStyles, s.mlineStyleCount);
    release(s.appIds, s.appIdCount);
    release(s.dimStyles, s.dimStyleCount);
    release(s.viewports, s.viewportCount);
    release(s.tableStyles, s.tableStyleCount);
    for (int32_t i = 0; i < s.dictionaryCount && s.dictionaries; ++i) acd_Free(s.dictionaries[i].entries);
    release(s.dictionaries, s.dictionaryCount);
    for (int32_t i = 0; i < s.spatialFilterCount && s.spatialFilters; ++i) acd_Free(s.spatialFilters[i].points);
    release(s.spatialFilters, s.spatialFilterCount);
    acd_Free(s.wipeoutVariables);
    acd_Free(s.rasterVariables);
    s.wipeoutVariables = s.rasterVariables = nullptr;
    // These belong to the first-level drawing. Freed at the end of a nested one, they would be
    // missing when the outer read goes on.
    if (!s.nested) {
        acd_Free(s.retainedLayers);
        s.retainedLayers = nullptr;
        s.retainedCount = s.retainedCapacity = 0;
        acd_FreeViewContext(s.modelContext);
        s.modelContext = nullptr;
        acd_FreeViewContext(s.paperContext);
        s.paperContext = nullptr;
        for (AcdViewContext* c = s.viewportContexts; c;) {
            AcdViewContext* next = c->next;
            acd_FreeViewContext(c);
            c = next;
        }
        s.viewportContexts = nullptr;
        s.contextCount = 0;
    }
    acd_Free(s.clipRectangle);
    s.clipRectangle = nullptr;
}

// Copies the structure only, so the buffer and the live state point to the same tables. A table
// that is freed or moved while growing after the save leaves an outdated address in the buffer.
void acd_SaveDriverState(AcdDriverState* buffer) {
    if (buffer) *buffer = g_acd;
}

// Overwrites the live state without freeing anything. Tables allocated since the save must be
// released first, or their pointers are lost.
void acd_RestoreDriverState(const AcdDriverState* buffer) {
    if (buffer) g_acd = *buffer;
}

// Unlike the putters that follow, this one never grows its table. An index outside it is ignored
// and still reported as success.
int32_t acd_PutTextStyle(int16_t index, const AcdTextStyle* record) {
    AcdDriverState& s = g_acd;
    if (record && index >= 0 && index < s.textStyleCount) s.textStyles[index] = *record;
    return 0;
}

int32_t acd_PutTableStyle(int32_t i, const AcdTableStyle* r) {
    return plainPut(g_acd.tableStyles, g_acd.tableStyleCount, i, r, ACD_ERR_NO_MEMORY);
}
int32_t acd_PutViewport(int32_t i, const AcdViewportRecord* r) {
    return plainPut(g_acd.viewports, g_acd.viewportCount, i, r, ACD_ERR_NO_MEMORY);
}
int32_t acd_PutImageDef(int16_t i, const AcdImageDef* r) {
    return plainPut(g_acd.imageDefs, g_acd.imageDefCount, i, r, ACD_ERR_NO_MEMORY);
}
int32_t acd_PutAppId(int16_t i, const AcdAppId* r) {
    return plainPut(g_acd.appIds, g_acd.appIdCount, i, r, ACD_ERR_NO_MEMORY);
}
int32_t acd_PutDimStyle(int16_t i, const AcdDimStyle* r) {
    return plainPut(g_acd.dimStyles, g_acd.dimStyleCount, i, r, ACD_ERR_NO_MEMORY);
}
// Reports a table that cannot grow as ACD_ERR_FAILED, where the putters above give
// ACD_ERR_NO_MEMORY.
int32_t acd_PutMlineStyle(int32_t i, const AcdMlineStyle* r) {
    return plainPut(g_acd.mlineStyles, g_acd.mlineStyleCount, i, r, ACD_ERR_FAILED);
}

int32_t acd_PutDictionary(int32_t index, const AcdDictionary* r) {
    AcdDriverState& s = g_acd;
    if (!r || index < 0) return 0;
    // The entry count is 16-bit in the drawing; more entries are refused rather than wrapped.
    if (r->entryCount < 0 || r->entryCount > 65535) return ACD_ERR_FAILED;
    if (!growTo(s.dictionaries, s.dictionaryCount, index)) return ACD_ERR_NO_MEMORY;
    AcdDictionary& d = s.dictionaries[index];
    // A record put at an index already in use replaces the old one, whose entries are freed here.
    // In a newly grown record the pointer is null.
    acd_Free(d.entries);
    d = *r;
    // The caller's pointer must not stay in the table: if the allocation below failed,
    // acd_ReleaseDrawing would later free memory that belongs to the caller.
    d.entries = nullptr;
    if (r->entryCount > 0 && r->entries) {
        d.entries = static_cast<AcdDictionaryEntry*>(acd_Alloc(size_t(r->entryCount), sizeof(AcdDictionaryEntry)));
        if (!d.entries) {
            d.entryCount = 0;
            return ACD_ERR_NO_MEMORY;
        }
        memcpy(d.entries, r->entries, size_t(r->entryCount) * sizeof(AcdDictionaryEntry));
    } else {
        // A count that comes without entries is set to 0, so that readers of the table never step
        // through a null pointer.
        d.entryCount = 0;
    }
    return 0;
}

// Works as acd_PutDictionary does, with the points as the owned block. A negative point count is
// refused before the table is touched, so an existing record survives.
int32_t acd_PutSpatialFilter(int32_t index, const AcdSpatialFilter* r) {
    AcdDriverState& s = g_acd;
    if (!r || index < 0) return 0;
    if (r->pointCount < 0) return ACD_ERR_FAILED;
    if (!growTo(s.spatialFilters, s.spatialFilterCount, index)) return ACD_ERR_NO_MEMORY;
    AcdSpatialFilter& f = s.spatialFilters[index];
    acd_Free(f.points);
    f = *r;
    f.points = nullptr;
    if (r->pointCount > 0 && r->points) {
        // Each point is two doubles: 5 points take 10 values.
        f.points = static_cast<double*>(acd_Alloc(size_t(r->pointCount) * 2, sizeof(double)));
        if (!f.points) {
            f.pointCount = 0;
            return ACD_ERR_NO_MEMORY;
        }
        memcpy(f.points, r->points, size_t(r->pointCount) * 2 * sizeof(double));
    } else {
        f.pointCount = 0;
    }
    return 0;
}

// Stores a group with its own sorted copy of the member handles. A null or empty list leaves
// handles null, so readers must allow for that.
int32_t acd_PutGroup(int32_t index, const AcdGroup* r) {
    AcdDriverState& s = g_acd;
    if (!r || index < 0) return 0;
    if (!growTo(s.groups, s.groupCount, index)) return ACD_ERR_NO_MEMORY;
    AcdGroup& g = s.groups[index];
    acd_FreeHandleList(g.handles);
    g = *r;
    // Elements are not taken over from the record. Otherwise freeGroups would destroy objects the
    // table never owned.
    g.modelElement = g.paperElement = nullptr;
    g.layoutElements = nullptr;
    g.handles = nullptr;
    if (r->handles && r->handles->count) {
        g.handles = acd_NewHandleList(nullptr);
        if (!g.handles) return ACD_ERR_NO_MEMORY;
        for (uint32_t i = 0; i < r->handles->count; ++i)
            if (!acd_AppendHandle(g.handles, r->handles->items[i])) return ACD_ERR_NO_MEMORY;
        // Members come in file order; the membership search halves over sorted handles.
        qsort(g.handles->items, g.handles->count, sizeof(Handle), [](const void* a, const void* b) {
            return int(acd_CompareHandles(*static_cast<const Handle*>(a), *static_cast<const Handle*>(b)));
        });
    }
    return 0;
}

// The first record wins: later ones are ignored until acd_ReleaseDrawing clears the pointer. The
// result is 0 even if the allocation failed, so users must check the pointer.
int32_t acd_PutWipeoutVariables(const AcdValueRecord* r) {
    AcdDriverState& s = g_acd;
    if (!r || s.wipeoutVariables) return 0;
    s.wipeoutVariables = static_cast<AcdValueRecord*>(acd_Alloc(1, sizeof(AcdValueRecord)));
    if (s.wipeoutVariables) *s.wipeoutVariables = *r;
    return 0;
}

// Follows the same rule as the wipeout variables: first record kept, failure visible only as a
// null pointer.
int32_t acd_PutRasterVariables(const AcdValueRecord* r) {
    AcdDriverState& s = g_acd;
    if (!r || s.rasterVariables) return 0;
    s.rasterVariables = static_cast<AcdValueRecord*>(acd_Alloc(1, sizeof(AcdValueRecord)));
    if (s.rasterVariables) *s.rasterVariables = *r;
    return 0;
}

// Hands out a pointer into the table, not a copy. It is valid until acd_PutDimStyle makes the
// table grow or the drawing is released. On failure *out is set to null.
int32_t acd_GetDimStyle(int32_t index, AcdDimStyle** out) {
    const AcdDriverState& s = g_acd;
    if (index >= 0 && index < s.dimStyleCount && s.dimStyles) {
        if (out) *out = &s.dimStyles[index];
        return 0;
    }
    if (out) *out = nullptr;
    return ACD_ERR_FAILED;
}

// Searches the given state, or the live one if state is null, which allows a lookup in a saved
// outer drawing. Case is ignored here, while the text style and block lookups compare exactly.
AcdViewportRecord* acd_FindViewport(const char* name, AcdDriverState* state) {
    AcdDriverState& s = state ? *state : g_acd;
    if (!name) return nullptr;
    for (int32_t i = 0; i < s.viewportCount; ++i)
        if (strcasecmp(s.viewports[i].name, name) == 0) return &s.viewports[i];
    return nullptr;
}

int32_t acd_FindTextStyle(const char* name) {
    const AcdDriverState& s = g_acd;
    if (!name) return -1;
    for (int32_t i = 0; i < s.textStyleCount; ++i)
        if (strcmp(s.textStyles[i].name, name) == 0) return i;
    return -1;
}

int32_t acd_FindBlockByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_acd.blockSlotCount; ++i) {
        const AcdBlockSlot* slot = acd_GetBlockSlot(i);
        if (slot && strcmp(slot->name, name) == 0) return i;
    }
    return -1;
}

// The selector picks the table to search. The loops do not stop at a match, so the last one wins:
// if records 2 and 5 have the same handle, 5 is returned. An unknown selector or handle gives -1.
int32_t acd_FindTableRecord(int32_t selector, Handle h) {
    const AcdDriverState& s = g_acd;
    auto same = [&](Handle a) { return a.high == h.high && a.low == h.low; };
    int32_t found = -1;
    switch (selector) {
    case 0x21:
        for (int32_t i = 0; i < s.textStyleCount; ++i)
            if (same(s.textStyles[i].handle)) found = i;
        break;
    case 0x31:
        for (int32_t i = 0; i < s.blockSlotCount; ++i) {
            const AcdBlockSlot* slot = acd_GetBlockSlot(i);
            // Blocks without stored entities are passed over, even if their handle matches.
            if (slot && slot->entityCount > 0 && same(slot->handle)) found = i;
        }
        break;
    case 0x33:
        for (int32_t i = 0; i < s.layerSlotCount && s.layerSlots; ++i)
            if (same(s.layerSlots[i].record.handle)) found = i;
        break;
    case 0x39:
        // Linetypes are looked up in the model context only, so nothing is found before that
        // exists.
        if (s.modelContext && s.modelContext->lineStyles)
            for (int32_t i = 0; i < s.modelContext->lineStyleCount; ++i)
                if (same(s.modelContext->lineStyles[i].linetype.handle)) found = i;
        break;
    case 0x49:
        for (int32_t i = 0; i < s.mlineStyleCount; ++i)
            if (same(s.mlineStyles[i].handle)) found = i;
        break;
    case 0xFFFB:
        for (int32_t i = 0; i < s.imageDefCount; ++i)
            if (same(s.imageDefs[i].handle)) found = i;
        break;
    default: break;
    }
    return found;
}

// Takes the first match, unlike acd_FindTableRecord. flag and words may each be null, and both are
// left untouched when the group is not found.
int32_t acd_FindGroup(Handle h, uint8_t* flag, uint32_t words[2]) {
    const AcdDriverState& s = g_acd;
    for (int32_t i = 0; i < s.groupCount && s.groups; ++i)
        if (s.groups[i].handle.high == h.high && s.groups[i].handle.low == h.low) {
            if (flag) *flag = s.groups[i].flag;
            if (words) words[0] = s.groups[i].words[0], words[1] = s.groups[i].words[1];
            return 0;
        }
    return ACD_ERR_FAILED;
}

// Must be called on a new list before any other list function. Appending reallocates chunks and
// copying frees them, so neither may start from an uninitialised pointer.
void acd_InitList(AcdChunkList* list) {
    if (!list) return;
    list->count = 0;
    list->chunks = nullptr;
}

// Appends a deep copy, so the caller keeps its chunk and bytes. On any failure the list is
// unchanged.
int32_t acd_AppendList48(AcdChunkList* list, const AcdChunk* chunk) {
    if (!list || !chunk) return ACD_ERR_FAILED;
    auto* copy = static_cast<AcdChunk*>(acd_Alloc(1, sizeof(AcdChunk)));
    if (!copy) return ACD_ERR_NO_MEMORY;
    *copy = *chunk;
    copy->bytes = nullptr;
    if (chunk->byteCount && chunk->bytes) {
        copy->bytes = static_cast<uint8_t*>(acd_Alloc(chunk->byteCount, 1));
        if (!copy->bytes) {
            acd_Free(copy);
            return ACD_ERR_NO_MEMORY;
        }
        memcpy(copy->bytes, chunk->bytes, chunk->byteCount);
    } else {
        // A count without bytes is reset, so byteCount is above 0 only where bytes is set.
        copy->byteCount = 0;
    }
    // The pointer array grows last, when the copy is complete, so failures before this point only
    // have the copy to undo. The chunks themselves do not move; only the array of pointers to them
    // may.
    auto** grown = static_cast<AcdChunk**>(acd_ReAlloc(list->chunks, size_t(list->count) + 1, sizeof(AcdChunk*)));
    if (!grown) {
        acd_Free(copy->bytes);
        acd_Free(copy);
        return ACD_ERR_NO_MEMORY;
    }
    list->chunks = grown;
    list->chunks[list->count++] = copy;
    return 0;
}

// Frees chunks, bytes and array, but not the list structure, which belongs to the caller. The list
// ends up empty and can be filled again.
void acd_FreeList48(AcdChunkList* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        if (!list->chunks[i]) continue;
        acd_Free(list->chunks[i]->bytes);
        acd_Free(list->chunks[i]);
    }
    acd_Free(list->chunks);
    list->chunks = nullptr;
    list->count = 0;
}

// Replaces the destination's contents. The two lists must be different, because the destination is
// emptied before the source is read. A null source just leaves the destination empty.
int32_t acd_CopyList48(AcdChunkList* destination, const AcdChunkList* source) {
    if (!destination) return 0;
    acd_FreeList48(destination);
    if (!source) return 0;
    for (int32_t i = 0; i < source->count; ++i) {
        // A null chunk in the source also counts as a failure here and ends the copy. Chunks
        // copied before it remain in the destination, for the caller to free.
        const int32_t r = acd_AppendList48(destination, source->chunks[i]);
        if (r != 0) return r;
    }
    return 0;
}

} // extern "C"
