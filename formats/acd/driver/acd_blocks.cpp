// Block storage: each block's header in its slot and copies of its entities, in file order.
#include "acd_driver.h"
#include "entities/acd_bodies.h"
#include "entities/acd_hatches.h"
#include "entities/acd_annotations.h"
#include "entities/acd_dimensions.h"
#include "entities/acd_images.h"

#include <string.h>

extern "C" {

// Keeps the entities of each block as deep copies in a linked list hanging from the block's slot.
// acd_PutBlockHeader empties a slot and names it; acd_StoreEntity then sizes the body by kind,
// copies its bytes, swaps the reader's array pointers for copies through acd_OwnBodyArrays, and
// appends the result. acd_FreeStoredEntity undoes this in reverse. Entity kinds are numbered
// differently from version code to version code, so the size tables, the kind predicates and the
// copy and free branches have to agree. The version is read from the shared driver state at each
// call, so an entity must be freed under the version it was copied with.
size_t acd_EntityBodySize2000(uint16_t kind) {
    switch (kind) {
    case 19: return sizeof(AcdLineBody);
    case 27: return sizeof(AcdPointBody);
    case 18: return sizeof(AcdCircleBody);
    case 17: return sizeof(AcdArcBody);
    case 35: return sizeof(AcdEllipseBody);
    case 31: case 32: return sizeof(AcdTraceBody);
    case 28: return sizeof(AcdFaceBody);
    case 49: return sizeof(AcdBlockBody);
    case 15: case 16: case 29: case 30: return sizeof(AcdPolylineBody);
    case 10: case 11: case 12: case 13: case 14: return sizeof(AcdPolylineVertex);
    case 36: return sizeof(AcdSplineBody);
    // The two numbers stand for the same body here, as with the other paired cases: a kind may
    // come under a fixed number or under one near the top of the 16-bit range.
    case 77: case 0xFFFE: return sizeof(AcdLwPolylineBody);
    case 7: case 8: return sizeof(AcdInsertBody);
    case 2: return sizeof(AcdAttribBody);
    case 3: return sizeof(AcdAttdefBody);
    case 1: return sizeof(AcdTextBody);
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: return sizeof(AcdDimensionBody);
    case 78: case 0xFFFD: return sizeof(AcdHatchBody);
    case 0xFFF9: case 0xFFF5: return sizeof(AcdImageBody);
    case 74: case 0xFFF8: return sizeof(AcdOleFrameBody);
    case 37: case 38: case 39: return sizeof(AcdChunkList);
    case 33: return sizeof(AcdShapeBody);
    case 44: return sizeof(AcdTextBody);
    case 45: return sizeof(AcdLeaderBody);
    case 46: return sizeof(AcdToleranceBody);
    case 47: return sizeof(AcdMlineBody);
    case 0xFFF0: return sizeof(AcdTableBody);
    case 0xFFFF: return sizeof(AcdProxyRecord);
    case 34: return sizeof(AcdViewportBody);
    case 79: case 0xFFF6: return sizeof(AcdXrecordBody);
    // Zero tells acd_StoreEntity that there is no known body, and the entity is then stored with
    // its header alone.
    default: return 0;
    }
}

// The same number means different things on either side of version code 5: kind 19 is a polyline
// below it and a line from it on. Without file information the version counts as 0, which selects
// the older table below.
size_t acd_EntityBodySize(uint16_t kind) {
    const AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    if (version >= 5) return acd_EntityBodySize2000(kind);
    switch (kind) {
    case 1: return sizeof(AcdLineBody);
    case 2: return sizeof(AcdPointBody);
    case 3: return sizeof(AcdCircleBody);
    case 8: return sizeof(AcdArcBody);
    case 9: case 11: return sizeof(AcdTraceBody);
    case 22: return sizeof(AcdFaceBody);
    case 12: return sizeof(AcdBlockBody);
    case 19: return sizeof(AcdPolylineBody);
    case 20: return sizeof(AcdPolylineVertex);
    case 35: return sizeof(AcdEllipseBody);
    case 14: return sizeof(AcdInsertBody);
    case 16: return sizeof(AcdAttribBody);
    case 15: return sizeof(AcdAttdefBody);
    case 7: return sizeof(AcdTextBody);
    case 23: return sizeof(AcdDimensionBody);
    case 4: return sizeof(AcdShapeBody);
    default: return 0;
    }
}

namespace {

// Kinds whose body points at arrays of its own: the stored copy owns copies of them.
bool isInsert(uint16_t kind, uint16_t version) { return version <= 4 ? kind == 14 : (kind == 7 || kind == 8); }

// Kind 78 counts as a hatch only from version code 7, while 0xFFFD does so from 5.
bool isHatch(uint16_t kind, uint16_t version) {
    return version >= 5 && (kind == 0xFFFD || (kind == 78 && version >= 7));
}

bool isImage(uint16_t kind, uint16_t version) { return version >= 5 && (kind == 0xFFF9 || kind == 0xFFF5); }

bool isAcis(uint16_t kind, uint16_t version) { return version >= 5 && kind >= 37 && kind <= 39; }

bool isOle(uint16_t kind, uint16_t version) { return version >= 5 && (kind == 74 || kind == 0xFFF8); }

// MTEXT, LEADER, MLINE, tables and proxy graphics.
bool isAnnotation(uint16_t kind, uint16_t version) {
    return version >= 5 && (kind == 44 || kind == 45 || kind == 46 || kind == 47 || kind == 0xFFF0 || kind == 0xFFFF);
}

// A VIEWPORT's frozen layers and a dimension's override record (kept by the readers' copies
// only: block storage stores a dimension without it).
bool isViewportOrDimension(uint16_t kind, uint16_t version) { return version >= 5 && kind >= 20 && kind <= 34 && (kind <= 26 || kind == 34); }

// Gate for the deep copy in acd_StoreEntity. Splines (36) and LWPOLYLINEs (77, 0xFFFE) have no
// predicate of their own, and copyArrays and freeArrays reach them last, with the spline as the
// fallback. A kind added here therefore needs a branch in both functions, or its body will be
// handled as a spline's. Below version code 5 only the insert qualifies.
bool ownsArrays(uint16_t kind, uint16_t version) {
    return isViewportOrDimension(kind, version) || isAnnotation(kind, version) || isAcis(kind, version) || (version >= 5 && (kind == 36 || kind == 77 || kind == 0xFFFE)) || isInsert(kind, version) || isHatch(kind, version) ||
           isImage(kind, version) || isOle(kind, version);
}

uint16_t currentVersion() {
    const AcdDriverState& s = acd::State();
    return s.fileInfo ? s.fileInfo->versionCode : 0;
}

// Frees what the body points at, not the body itself, which acd_FreeStoredEntity releases
// afterwards. Each case has to match what copyAnnotation allocates for that kind.
void freeAnnotation(uint16_t kind, void* body) {
    switch (kind) {
    case 44: acd_Free(static_cast<AcdTextBody*>(body)->mtext); break;
    case 45: {
        auto* b = static_cast<AcdLeaderBody*>(body);
        acd_Free(b->vertices);
        acd_FreeDimStyleOverride(b->overrides);
        break;
    }
    case 46: acd_FreeDimStyleOverride(static_cast<AcdToleranceBody*>(body)->overrides); break;
    case 47: acd_Free(static_cast<AcdMlineBody*>(body)->points); break;
    case 0xFFF0: {
        auto* b = static_cast<AcdTableBody*>(body);
        // Each cell's text is an allocation of its own and must go before the cell array that
        // holds the pointers. The product is taken in 64 bits so that large row and column counts
        // can't overflow it.
        if (b->cells && b->rowCount > 0 && b->columnCount > 0)
            for (int64_t i = 0; i < int64_t(b->rowCount) * b->columnCount; ++i) acd_Free(b->cells[i].text);
        acd_Free(b->cells), acd_Free(b->rowHeights), acd_Free(b->columnWidths);
        break;
    }
    case 0xFFFF: acd_FreePathList(static_cast<AcdProxyRecord*>(body)); break;
    default: break;
    }
}

// Counterpart of copyArrays, with the branches chosen by kind and current version. It expects a
// body whose pointers belong to the store; pointers still belonging to the reader would be freed
// under it.
void freeArrays(uint16_t kind, void* body) {
    if (isViewportOrDimension(kind, currentVersion())) {
        if (kind == 34) acd_Free(static_cast<AcdViewportBody*>(body)->frozenLayers);
        else acd_FreeDimStyleOverride(static_cast<AcdDimensionBody*>(body)->overrides);
        return;
    }
    if (isAnnotation(kind, currentVersion())) {
        freeAnnotation(kind, body);
        return;
    }
    if (isHatch(kind, currentVersion())) {
        acd_FreeHatchBody(static_cast<AcdHatchBody*>(body));
        return;
    }
    if (isImage(kind, currentVersion())) {
        auto* b = static_cast<AcdImageBody*>(body);
        acd_Free(b->outline), acd_Free(b->clipVertices);
        return;
    }
    if (isAcis(kind, currentVersion())) {
        acd_FreeList48(static_cast<AcdChunkList*>(body));
        return;
    }
    if (isOle(kind, currentVersion())) {
        auto* b = static_cast<AcdOleFrameBody*>(body);
        acd_Free(b->data);
        b->data = nullptr;
        return;
    }
    // The predicate covers kind 14 of the older numbering as well as 7 and 8 of the newer one.
    if (isInsert(kind, currentVersion())) {
        acd_Free(static_cast<AcdInsertBody*>(body)->dictionaries);
        return;
    }
    if (kind == 77 || kind == 0xFFFE) {
        acd_Free(static_cast<AcdLwPolylineBody*>(body)->vertices);
        return;
    }
    // Whatever no branch above has taken is treated as a spline, so only kinds accepted by
    // ownsArrays may get here.
    auto* b = static_cast<AcdSplineBody*>(body);
    acd_Free(b->knots), acd_Free(b->weights), acd_Free(b->controlPoints), acd_Free(b->fitPoints);
}

// A copy of n items of size bytes each; NULL for none, and *failed when memory runs out.
void* copyArray(const void* from, int32_t n, size_t size, bool* failed) {
    if (!from || n <= 0) return nullptr;
    void* to = acd_Alloc(size_t(n), size);
    if (!to) {
        *failed = true;
        return nullptr;
    }
    memcpy(to, from, size_t(n) * size);
    return to;
}

// Replaces the reader's array pointers in a fresh body copy with copies of the arrays.
bool copyAnnotation(uint16_t kind, void* body) {
    // On entry the pointers in the body are still the reader's. Each one must be replaced or set
    // to NULL before returning, on failure too, because acd_OwnBodyArrays marks the entity as
    // owner either way and freeing it would otherwise release the reader's memory.
    bool failed = false;
    switch (kind) {
    case 44: {
        auto* b = static_cast<AcdTextBody*>(body);
        char* from = b->mtext;
        b->mtext = nullptr;
        if (from && b->mtextLength) {
            // One byte more than the length leaves room for the terminator: a text of length 5
            // takes 6 bytes, with the zero at index 5.
            b->mtext = static_cast<char*>(acd_Alloc(size_t(b->mtextLength) + 1, 1));
            if (!b->mtext) return false;
            memcpy(b->mtext, from, b->mtextLength);
            b->mtext[b->mtextLength] = 0;
        }
        return true;
    }
    case 45: {
        auto* b = static_cast<AcdLeaderBody*>(body);
        b->vertices = static_cast<double(*)[3]>(copyArray(b->vertices, b->vertexCount, sizeof *b->vertices, &failed));
        // The count follows the pointer, so that code looping over the vertices finds none instead
        // of reading through NULL.
        if (!b->vertices) b->vertexCount = 0;
        const AcdDimStyleOverride* o = b->overrides;
        b->overrides = nullptr;
        // The override record is copied by plain assignment into a new record; the body's pointer
        // was cleared first, so a failed allocation leaves NULL there and not the reader's record.
        if (o && (b->overrides = acd_NewDimStyleOverride())) *b->overrides = *o;
        else if (o) failed = true;
        return !failed;
    }
    case 46: {
        auto* b = static_cast<AcdToleranceBody*>(body);
        const AcdDimStyleOverride* o = b->overrides;
        b->overrides = nullptr;
        if (o && (b->overrides = acd_NewDimStyleOverride())) *b->overrides = *o;
        // Succeeds when there was no override to copy or when the copy was made.
        return !o || b->overrides;
    }
    case 47: {
        auto* b = static_cast<AcdMlineBody*>(body);
        // The points form a grid of vertices by elements: 3 vertices with 2 elements make 6
        // points. A count of zero or less gives no points.
        const int32_t n = b->vertexCount > 0 && b->elementCount > 0 ? int32_t(b->vertexCount) * b->elementCount : 0;
        b->points = static_cast<double(*)[3]>(copyArray(b->points, n, sizeof *b->points, &failed));
        if (!b->points) b->vertexCount = b->elementCount = 0;
        return !failed;
    }
    case 0xFFF0: {
        auto* b = static_cast<AcdTableBody*>(body);
        // The product is tested in 64 bits and kept below 16,777,216, so the 32-bit product on the
        // next line can't overflow. A table of 5000 by 4000 cells, 20,000,000 in all, is over the
        // limit: it is stored with no cells and both counts zero, and this still counts as
        // success.
        const bool sized = b->rowCount > 0 && b->columnCount > 0 && int64_t(b->rowCount) * b->columnCount < (1 << 24);
        const int32_t cells = sized ? b->rowCount * b->columnCount : 0;
        const AcdTableCell* from = b->cells;
        b->rowHeights = static_cast<double*>(copyArray(b->rowHeights, sized ? b->rowCount : 0, sizeof(double), &failed));
        b->columnWidths = static_cast<double*>(copyArray(b->columnWidths, sized ? b->columnCount : 0, sizeof(double), &failed));
        b->cells = static_cast<AcdTableCell*>(copyArray(from, cells, sizeof(AcdTableCell), &failed));
        for (int32_t i = 0; b->cells && i < cells; ++i) {
            const char* t = from[i].text;
            b->cells[i].text = nullptr;
            // The cells were copied byte for byte, so these two fields still hold the reader's
            // pointers. The stored table does without them.
            b->cells[i].attributeText = nullptr;
            b->cells[i].attributeDefs = nullptr;
            // The length plus one takes the terminator along: a two-character text copies 3 bytes.
            if (t) b->cells[i].text = static_cast<char*>(copyArray(t, int32_t(strlen(t)) + 1, 1, &failed));
        }
        // The three arrays share the two counts, so one missing array makes the whole table count
        // as empty.
        if (!b->cells || !b->rowHeights || !b->columnWidths) b->rowCount = b->columnCount = 0;
        return !failed;
    }
    case 0xFFFF: {
        auto* b = static_cast<AcdProxyRecord*>(body);
        // The record is saved by value first, because the copy is written into the very body it is
        // read from.
        const AcdProxyRecord from = *b;
        return acd_CopyProxyRecords(b, &from) == 0;
    }
    default: return true;
    }
}

// Makes the body independent of the reader by replacing its pointers in place; false means that
// some copy failed. What has been copied by then stays in the body for freeArrays to release.
bool copyArrays(uint16_t kind, void* body) {
    if (isAnnotation(kind, currentVersion())) return copyAnnotation(kind, body);
    bool failed = false;
    if (isViewportOrDimension(kind, currentVersion())) {
        if (kind == 34) {
            auto* b = static_cast<AcdViewportBody*>(body);
            b->frozenLayers = static_cast<int16_t*>(copyArray(b->frozenLayers, b->frozenLayers ? b->frozenCount : 0, sizeof(int16_t), &failed));
            if (!b->frozenLayers) b->frozenCount = 0;
            return !failed;
        }
        // acd_StoreEntity clears a dimension's override before it gets here, so for block storage
        // this finds nothing to copy. An override is copied only for an entity handed to
        // acd_OwnBodyArrays with one still in place.
        auto* b = static_cast<AcdDimensionBody*>(body);
        const AcdDimStyleOverride* o = b->overrides;
        b->overrides = nullptr;
        if (o && (b->overrides = acd_NewDimStyleOverride())) *b->overrides = *o;
        return !o || b->overrides;
    }
    if (isHatch(kind, currentVersion())) {
        auto* b = static_cast<AcdHatchBody*>(body);
        const AcdHatchBody from = *b;
        return acd_CopyHatchBody(b, &from) == 0;
    }
    if (isAcis(kind, currentVersion())) {
        auto* b = static_cast<AcdChunkList*>(body);
        // The list is saved before acd_InitList resets the body's own, since the source chunks
        // would otherwise be out of reach for the copy.
        const AcdChunkList from = *b;
        acd_InitList(b);
        return acd_CopyList48(b, &from) == 0;
    }
    if (isOle(kind, currentVersion())) {
        auto* b = static_cast<AcdOleFrameBody*>(body);
        b->data = static_cast<uint8_t*>(copyArray(b->data, b->data && b->dataLength > 0 ? b->dataLength : 0, 1, &failed));
        if (!b->data) b->dataLength = 0;
        return !failed;
    }
    if (isImage(kind, currentVersion())) {
        auto* b = static_cast<AcdImageBody*>(body);
        b->outline = static_cast<AcdPolylineVertex*>(copyArray(b->outline, b->outlineCount, sizeof *b->outline, &failed));
        b->clipVertices = static_cast<double(*)[2]>(copyArray(b->clipVertices, b->clipVertexCount, sizeof *b->clipVertices, &failed));
        // The outline and the clip vertices are independent arrays, so losing one clears only its
        // own count.
        if (!b->outline) b->outlineCount = 0;
        if (!b->clipVertices) b->clipVertexCount = 0;
        return !failed;
    }
    if (isInsert(kind, currentVersion())) {
        auto* b = static_cast<AcdInsertBody*>(body);
        // copyArray takes a signed 32-bit count. A larger dictionary count is passed as 0, which
        // copies nothing and then clears the count without reporting a failure.
        b->dictionaries = static_cast<Handle*>(copyArray(b->dictionaries, int32_t(b->dictionaryCount > 0x7FFFFFFF ? 0 : b->dictionaryCount), sizeof(Handle), &failed));
        if (!b->dictionaries) b->dictionaryCount = 0;
        return !failed;
    }

    if (kind == 77 || kind == 0xFFFE) {
        // One record more than the count: the converter puts a closed polyline's closing copy there.
        auto* b = static_cast<AcdLwPolylineBody*>(body);
        AcdPolylineVertex* from = b->vertices;
        b->vertices = nullptr;
        if (from && b->count > 0 && b->count < 0x7FFFFFFF) {
            // A polyline of 4 vertices gets 5 records, the fifth zero-filled by acd_Calloc until
            // the converter writes to it. The count stays 4.
            b->vertices = static_cast<AcdPolylineVertex*>(acd_Calloc(size_t(b->count) + 1, sizeof *b->vertices));
            if (b->vertices) memcpy(b->vertices, from, size_t(b->count) * sizeof *b->vertices);
            else failed = true;
        }
        if (!b->vertices) b->count = 0;
        return !failed;
    }
    auto* b = static_cast<AcdSplineBody*>(body);
    b->knots = static_cast<double*>(copyArray(b->knots, b->knotCount, sizeof(double), &failed));
    // The weights have no count of their own and go by controlCount. A spline without weights
    // keeps its control points and a NULL here.
    b->weights = static_cast<double*>(copyArray(b->weights, b->controlCount, sizeof(double), &failed));
    b->controlPoints = static_cast<double(*)[3]>(copyArray(b->controlPoints, b->controlCount, sizeof *b->controlPoints, &failed));
    b->fitPoints = static_cast<double(*)[3]>(copyArray(b->fitPoints, b->fitCount, sizeof *b->fitPoints, &failed));
    if (!b->knots) b->knotCount = 0;
    if (!b->controlPoints) b->controlCount = 0;
    if (!b->fitPoints) b->fitCount = 0;
    return !failed;
}

} // namespace

// The kind must be one that ownsArrays accepts, as copyArrays takes an unknown kind for a spline.
// A second call does nothing, since copying again would lose the first set of arrays. After a
// failure the entity may be only partly filled, and the caller is expected to free it, as
// acd_StoreEntity does.
int32_t acd_OwnBodyArrays(AcdStoredEntity* e) {
    if (!e || !e->body || e->ownsArrays) return 0;
    const bool copied = copyArrays(e->header.kind, e->body);
    e->ownsArrays = 1;   // whatever was copied is freed with the entity
    return copied ? 0 : ACD_ERR_FAILED;
}

// The arrays go before the body, because their pointers are inside it. They are freed only when
// the entity owns them; otherwise they are the reader's and only the body goes. The entity must
// already be out of its list, as its neighbours aren't relinked.
void acd_FreeStoredEntity(AcdStoredEntity* e) {
    if (!e) return;
    acd_FreeEed(e->header.eedList);
    if (e->body && e->ownsArrays) freeArrays(e->header.kind, e->body);
    acd_Free(e->body);
    acd_Free(e);
}

// Starts a block afresh: entities left in the slot from an earlier use are freed, so putting a
// header after storing entities discards them.
int32_t acd_PutBlockHeader(int32_t index, const AcdBlockHeader* header) {
    AcdBlockSlot* slot = acd_GetBlockSlot(index);
    if (!slot || !header) return ACD_ERR_FAILED;
    for (AcdStoredEntity* e = slot->first; e;) {
        // The link is read before the entity that holds it is freed.
        AcdStoredEntity* next = e->next;
        acd_FreeStoredEntity(e);
        e = next;
    }
    memset(slot->name, 0, sizeof slot->name);
    memcpy(slot->name, header->name, sizeof header->name);
    // The copy takes the whole of the header's name field, which need not end in a zero; the last
    // byte is given up for the terminator. The slot's field must be at least as large.
    slot->name[sizeof header->name - 1] = 0;
    slot->handle = header->handle;
    slot->flags = header->flags;
    slot->first = slot->last = nullptr;
    slot->entityCount = 0;
    return 0;
}

// The copy is finished before the list is touched, so running out of memory leaves the block's
// entities as they were. A result of 0 doesn't prove that something was stored: a NULL header, an
// index without a slot and a later block header return it too.
int32_t acd_StoreEntity(int32_t index, const AcdEntityHeader* header, const AcdEntityBody* body) {
    if (!header) return 0;
    const AcdDriverState& s = acd::State();
    const uint16_t version = s.fileInfo ? s.fileInfo->versionCode : 0;
    auto* e = static_cast<AcdStoredEntity*>(acd_Calloc(1, sizeof(AcdStoredEntity)));
    if (!e) return ACD_ERR_FAILED;
    e->header = *header;
    // Cleared at once, so that an early acd_FreeStoredEntity doesn't free the reader's list
    // through the copied header.
    e->header.eedList = nullptr;
    const size_t size = acd_EntityBodySize(header->kind);
    if (size && body) {
        e->body = acd_Alloc(1, size);
        if (!e->body) {
            acd_Free(e);
            return ACD_ERR_FAILED;
        }
        // The store always owns its copy: the reader frees its own records and arrays.
        memcpy(e->body, body, size);
        // A dimension's override record stays the reader's: the stored copy goes without it.
        if (size == sizeof(AcdDimensionBody) && !isInsert(header->kind, version) &&
            ((version <= 4 && header->kind == 23) || (version >= 5 && header->kind >= 20 && header->kind <= 26)))
            static_cast<AcdDimensionBody*>(e->body)->overrides = nullptr;
        if (ownsArrays(header->kind, version) && acd_OwnBodyArrays(e) != 0) {
            acd_FreeStoredEntity(e);
            return ACD_ERR_FAILED;
        }
    }
    if (header->eedList) {
        e->header.eedList = acd_CopyEed(header->eedList);
        if (!e->header.eedList) {
            acd_FreeStoredEntity(e);
            return ACD_ERR_FAILED;
        }
    }
    AcdBlockSlot* slot = acd_GetBlockSlot(index);
    if (!slot) {
        acd_FreeStoredEntity(e);
        return 0;
    }
    const bool blockHeader = version >= 5 && header->kind == 49;
    // This comes before the duplicate test, so from version code 7 even a block header that isn't
    // kept sets the slot's handle.
    if (blockHeader && version >= 7) slot->handle = header->handle;
    // The test is on the number of entities of any kind, so a block header is kept only as the
    // first entry in the list.
    if (blockHeader && slot->entityCount > 0) {
        // A block keeps its first BLOCK_HEADER only.
        acd_FreeStoredEntity(e);
        return 0;
    }
    // Appending at the tail keeps file order. The new entity's own link is already NULL from
    // acd_Calloc.
    if (slot->last) slot->last->next = e;
    else slot->first = e;
    slot->last = e;
    ++slot->entityCount;
    // The base point comes from the block entity, kind 12 below version code 5 and kind 49 from
    // there on.
    if (((version <= 4 && header->kind == 12) || blockHeader) && e->body)
        memcpy(slot->base, static_cast<const AcdBlockBody*>(e->body)->base, sizeof slot->base);
    return 0;
}

void acd_CountRecord(DwgReaderState* state, uint16_t versionCode) {
    if (!state) return;
    ++state->recordCounter;
    if (state->objectCount == 0) return;
    // Progress assumes 4 counted records for each object, or 5 under version code 8. With 200
    // objects and code 8 the full amount is 1000, so record 250 gives 25 percent; under another
    // code it would be 250 of 800, or 31. The 64-bit arithmetic keeps the multiplication by 100
    // from overflowing.
    const uint64_t n = uint64_t(state->objectCount) * (versionCode == 8 ? 5 : 4);
    const uint64_t pct = uint64_t(state->recordCounter) * 100 / n;
    // More records than estimated would pass 100, which acd_SetProgress ignores, so the value is
    // capped.
    acd_SetProgress(uint16_t(pct > 100 ? 100 : pct));
}

// The remaining steps are made up in one go: if the last value was 97, three more are counted.
void acd_ProgressDone(void) { acd_SetProgress(100); }

} // extern "C"
