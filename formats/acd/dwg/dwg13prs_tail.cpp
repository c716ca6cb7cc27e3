// The handle tail under both readers; the R2000 differences are marked where they fall.
#include "dwg13prs_tail.h"
#include "dwg13prs_registry.h"
#include "dwg13prs_state.h"
#include "entities/acd_bodies.h"
#include "vx/rmm.h"

namespace {

enum : uint16_t {
    kText = 1,
    kAttrib = 2,
    kAttdef = 3,
    kShape = 33,
    kViewport = 34,
    kMText = 44,
    kTolerance = 46,
    kMline = 47,
    kBlockHeader = 49,
    kStyle = 53,
    kDimStyle = 69,
    kMlineStyle = 73,
    kDictionary = 42,
    kLeader = 45,
    kGroup = 72,
    kInsert = 7,
    kMultipleInsert = 8,
    kLayer = 51,
    kLinetype = 57,
    kDimAssoc = 0xFFF2,
    kWipeout = 0xFFF5,
    kImage = 0xFFF9,
    kImageDef = 0xFFFB,
    kTableStyle = 0xFFEF,
    kAcadTable = 0xFFF0,
};

constexpr uint8_t kNone = 0xFF, kHardPointer = 5;

bool reactorOwner(bool r2000, int32_t kind) {
    return kind == kGroup || (r2000 && (kind == kLeader || kind == kDimAssoc));
}

// Step 1: the references up to the object's end, the slots after them marked empty.
void readTable(Dwg13State& s, bool r2000) {
    DwgHandleRef* slot = s.context.handleRefs;
    DwgBitReader& r = s.context.bits;
    int32_t n = 0;
    while (n < DWG13_HANDLE_SLOTS) {
        // R2000: a reference needs its two codes' 8 bits at least.
        if (r2000 && (r.bitPosition > r.bitLimit || r.bitLimit - r.bitPosition < 8)) break;
        Handle h{0, 0};
        const uint8_t code = r2000 ? dwg15_ReadHandleRef(&h) : dwg13_ReadHandleRef(&h);
        if (!r2000 && code == kNone) break;
        slot[n].handle = h, slot[n].code = code;
        ++n;
        if (r2000 && code == 0) {   // the reference did not fit; R2004: the list's end
            if (Is2004(s)) slot[--n].code = kNone;
            break;
        }
    }
    for (int32_t i = n; i < DWG13_HANDLE_SLOTS; ++i) slot[i] = DwgHandleRef{{0, 0}, kNone};
}

int32_t kindOf(bool r2000, Handle h) {
    int32_t kind = 0;
    r2000 ? dwg15_LookupObject(h, &kind) : dwg13_LookupObject(h, &kind);
    return kind;
}

// Step 3: the owner by the entity-mode state; the slot the scan starts at.
int32_t resolveOwner(Dwg13State& s, bool r2000) {
    AcdEntityHeader& e = s.entity;
    const DwgHandleRef* slot = s.context.handleRefs;
    uint8_t& state = e.entityMode;
    if (r2000 && (e.kind == kInsert || e.kind == kMultipleInsert) && state == 2) state = 3;
    if (state == 0) {
        if (slot[1].code != kNone && reactorOwner(r2000, kindOf(r2000, slot[1].handle))) state = 1;
        else if (slot[1].code != kNone) e.ownerHandle = slot[1].handle;
    } else if (state == 2) {
        if (slot[0].code != kNone && reactorOwner(r2000, kindOf(r2000, slot[0].handle))) state = 3;
    } else if (state == 4) {
        const int32_t kind = slot[0].code != kNone ? kindOf(r2000, slot[0].handle) : 0;
        if (kind == kGroup || (r2000 && kind == kDimAssoc)) state = 5;
        else if (slot[0].code != kNone) e.ownerHandle = slot[0].handle;
    }
    if (state != 1) return 0;
    const Handle own = s.context.objectHandle;
    switch (slot[0].code) {
    case 6: acd_AddHandles(own, Handle{0, 1}, &e.ownerHandle); break;
    case 8: acd_SubtractHandles(own, Handle{0, 1}, &e.ownerHandle); break;
    case 10: acd_AddHandles(own, slot[0].handle, &e.ownerHandle); break;
    case 12: acd_SubtractHandles(own, slot[0].handle, &e.ownerHandle); break;
    case kNone: break;
    default: e.ownerHandle = slot[0].handle; break;
    }
    return 1;
}

bool isDimension(uint16_t kind) { return kind >= 20 && kind <= 26; }

// Step 4: the hard pointers filed by the kind they name and the current object's kind; the
// entity header takes layers and line types, a LAYER record its line type, the body the rest.
// An image definition keeps its whole index when it names one of the drawing's definitions.
void scan(Dwg13State& s, bool r2000, int32_t start) {
    AcdEntityHeader& e = s.entity;
    void* body = s.body;
    const uint16_t self = e.kind;
    bool layerSet = false, linetypeSet = false;
    // A VIEWPORT's frozen layers, as many as its list has room for.
    auto freeze = [&](int32_t index) {
        auto* vp = static_cast<AcdViewportBody*>(body);
        if (self == kViewport && index >= 0 && vp->frozenLayers && vp->frozenCount < s.info.layerCount)
            vp->frozenLayers[vp->frozenCount++] = int16_t(index);
    };
    for (int32_t i = start; i < DWG13_HANDLE_SLOTS && s.context.handleRefs[i].code != kNone; ++i) {
        const DwgHandleRef& ref = s.context.handleRefs[i];
        int32_t kind = 0;
        // R2004 also lists a VIEWPORT's frozen layers as soft pointers.
        if (ref.code == 4 && self == kViewport && Is2004(s)) {
            const int32_t index = dwg15_LookupObject(ref.handle, &kind);
            if (kind == kLayer) freeze(index);
            continue;
        }
        if (ref.code != kHardPointer) continue;
        const int32_t index = r2000 ? dwg15_LookupObject(ref.handle, &kind) : dwg13_LookupObject(ref.handle, &kind);
        if (kind == kLayer) {
            // R13/R14: each later layer overwrites; R2000: the first stays, and a VIEWPORT's
            // later layers are its frozen ones.
            if (!r2000 || !layerSet) e.layerIndex = int16_t(index);
            else freeze(index);
            layerSet = true;
        } else if (kind == kLinetype) {
            if (!linetypeSet) {
                if (self == kLayer) s.context.table.layer.linetypeIndex = int16_t(index);
                else e.linetypeIndex = uint16_t(index);
            }
            linetypeSet = true;
        } else if (kind == kImageDef && (self == kImage || (r2000 && self == kWipeout))) {
            static_cast<AcdImageBody*>(body)->imageDefIndex =
                index >= 0 && index < s.info.imageDefCount && index <= 0x7FFF ? int16_t(index) : int16_t(-1);
        } else if (kind == kTableStyle && self == kAcadTable) {
            static_cast<AcdTableBody*>(body)->styleIndex = int16_t(index);
        } else if (kind == kMlineStyle && self == kMline) {
            static_cast<AcdMlineBody*>(body)->styleIndex = int32_t(int16_t(index));
        } else if (kind == kStyle && self == kAttrib) {
            static_cast<AcdAttribBody*>(body)->styleIndex = int16_t(index);
        } else if (kind == kStyle && self == kAttdef) {
            static_cast<AcdAttdefBody*>(body)->styleIndex = int16_t(index);
        } else if (kind == kStyle && (self == kText || self == kMText)) {
            int16_t& style = static_cast<AcdTextBody*>(body)->styleIndex;
            if (!r2000 || style == -1) style = int16_t(index);
        } else if (kind == kStyle && self == kShape) {
            static_cast<AcdShapeBody*>(body)->styleIndex = uint8_t(index);
        } else if (kind == kBlockHeader && isDimension(self)) {
            int16_t& block = static_cast<AcdDimensionBody*>(body)->blockIndex;
            if (!r2000 || block == -1) block = int16_t(index);
        } else if (kind == kBlockHeader && (self == kInsert || self == kMultipleInsert)) {
            int16_t& block = static_cast<AcdInsertBody*>(body)->blockIndex;
            if (!r2000 || block == -1) block = int16_t(index);
        } else if (kind == kDimStyle && self == kLeader) {
            static_cast<AcdLeaderBody*>(body)->dimStyleIndex = uint16_t(index);
        } else if (kind == kDimStyle && self == kTolerance) {
            static_cast<AcdToleranceBody*>(body)->dimStyleIndex = int16_t(index);
        } else if (kind == kDimStyle && isDimension(self)) {
            if (r2000) static_cast<AcdDimensionBody*>(body)->styleIndex = int16_t(index);
        } else if (r2000 && self == kViewport) {
            Handle& clip = static_cast<AcdViewportBody*>(body)->clipHandle;
            if (!clip.high && !clip.low) clip = ref.handle;
        }
    }
}

bool isPolyline(uint16_t kind) { return kind == 15 || kind == 16 || kind == 29 || kind == 30; }

// The first slot i whose codes run 4, 4, 3 (for polylines with a SEQEND handle), or -1.
int32_t vertexRun(const DwgHandleRef* slot, bool needSeqend) {
    for (int32_t i = 0; i + 2 < DWG13_HANDLE_SLOTS && slot[i + 2].code != kNone; ++i)
        if (slot[i].code == 4 && slot[i + 1].code == 4 && slot[i + 2].code == 3 &&
            (!needSeqend || slot[i + 2].handle.high || slot[i + 2].handle.low))
            return i;
    return -1;
}

// Every registered dictionary among the slots joins the insert's list, grown by one each (the
// driver frees it with the body); a failed allocation leaves the list empty.
void collectDictionaries(AcdInsertBody& b, bool r2000, const DwgHandleRef* slot) {
    for (int32_t i = 0; i < DWG13_HANDLE_SLOTS && slot[i].code != kNone; ++i) {
        if (kindOf(r2000, slot[i].handle) != kDictionary) continue;
        auto* grown = static_cast<Handle*>(b.dictionaries ? RMM_ReAlloc(b.dictionaries, b.dictionaryCount + 1, sizeof(Handle))
                                                          : RMM_Alloc(b.dictionaryCount + 1, sizeof(Handle)));
        if (!grown) {
            if (b.dictionaries) RMM_Free(b.dictionaries);
            b.dictionaries = nullptr, b.dictionaryCount = 0;
            return;
        }
        b.dictionaries = grown;
        b.dictionaries[b.dictionaryCount++] = slot[i].handle;
    }
}

// R2004's block header lists its owned entities: the first follows the first two hard owners
// in a row, the last stands the owned count after them; past the kept references it is read on
// from the stream. Handles out of order are swapped.
void ownedRun(Dwg13State& s) {
    const DwgHandleRef* slot = s.context.handleRefs;
    auto* b = static_cast<AcdBlockBody*>(static_cast<void*>(s.body));
    b->firstEntity = b->lastEntity = Handle{0, 0};
    const uint64_t count = s.context.ownedCount;
    int32_t i = 0;
    while (i < DWG13_HANDLE_SLOTS - 1 && slot[i + 1].code != kNone && !(slot[i].code == 3 && slot[i + 1].code == 3)) ++i;
    if (i >= DWG13_HANDLE_SLOTS - 1 || slot[i + 1].code == kNone) return;
    b->firstEntity = slot[i + 1].handle;
    const uint64_t j = uint64_t(i) + count;
    if (j < DWG13_HANDLE_SLOTS && slot[j].code != kNone) {
        if (slot[j].code == 3) b->lastEntity = slot[j].handle;
    } else if (count && slot[DWG13_HANDLE_SLOTS - 1].code != kNone) {
        // Every one of the stream's references is eight bits at least: a count past them ends the read.
        const DwgBitReader& r = s.context.bits;
        for (uint64_t at = DWG13_HANDLE_SLOTS; at <= j; ++at) {
            if (r.bitPosition > r.bitLimit || r.bitLimit - r.bitPosition < 8) return;
            Handle h{};
            const uint8_t code = dwg15_ReadHandleRef(&h);
            if (at == j && code == 3) b->lastEntity = h;
        }
    }
    if (acd_CompareHandles(b->firstEntity, b->lastEntity) > 0) {
        const Handle first = b->lastEntity;
        b->lastEntity = b->firstEntity, b->firstEntity = first;
    }
}

// R2004's polylines and inserts list every record they own (hard owners) and then their
// SEQEND: the first and last owned and the SEQEND are kept. Past the kept references the
// run is read on from the stream.
void ownedRecords(Dwg13State& s, uint32_t count, Handle& first, Handle& last, Handle& seqend) {
    const DwgHandleRef* slot = s.context.handleRefs;
    first = last = seqend = Handle{0, 0};
    if (count == 0) return;
    int32_t n = 0;
    while (n < DWG13_HANDLE_SLOTS && slot[n].code != kNone) ++n;
    // The run ends the list: the last hard owner is the SEQEND, the count before it the owned.
    int32_t end = n - 1;
    while (end >= 0 && slot[end].code != 3) --end;
    if (n < DWG13_HANDLE_SLOTS) {
        if (end < 0) return;
        seqend = slot[end].handle;
        if (int64_t(end) - int64_t(count) < 0) return;
        first = slot[end - int32_t(count)].handle;
        last = end > 0 ? slot[end - 1].handle : Handle{0, 0};
        return;
    }
    // The list is full: the first hard owner after the layer starts the run.
    int32_t start = 0;
    while (start < n && !(slot[start].code == 3 && start > 0 && slot[start - 1].code == 5)) ++start;
    if (start >= n) return;
    first = slot[start].handle;
    const DwgBitReader& r = s.context.bits;
    uint64_t at = uint64_t(n);
    const uint64_t lastAt = uint64_t(start) + count - 1;
    last = lastAt < uint64_t(n) ? slot[lastAt].handle : Handle{0, 0};
    for (; at <= lastAt + 1; ++at) {
        if (r.bitPosition > r.bitLimit || r.bitLimit - r.bitPosition < 8) return;
        Handle h{};
        const uint8_t code = dwg15_ReadHandleRef(&h);
        if (code == 0) return;
        if (at == lastAt) last = h;
        if (at == lastAt + 1 && code == 3) seqend = h;
    }
    if (lastAt + 1 < uint64_t(n)) seqend = slot[lastAt + 1].handle;
}

// Step 2: what stands at fixed places or in the vertex run, before the owner is resolved.
void pick(Dwg13State& s, bool r2000) {
    const DwgHandleRef* slot = s.context.handleRefs;
    const uint16_t self = s.entity.kind;
    if (self == kBlockHeader && Is2004(s)) {
        ownedRun(s);
    } else if (Is2004(s) && isPolyline(self)) {
        auto* p = static_cast<AcdPolylineBody*>(static_cast<void*>(s.body));
        ownedRecords(s, p->ownedCount, p->firstVertex, p->lastVertex, p->seqend);
    } else if (Is2004(s) && (self == kInsert || self == kMultipleInsert)) {
        auto* b = static_cast<AcdInsertBody*>(static_cast<void*>(s.body));
        Handle first{}, last{};
        ownedRecords(s, b->ownedCount, first, last, b->seqend);
        collectDictionaries(*b, r2000, slot);
    } else if (self == kBlockHeader) {
        auto* b = static_cast<AcdBlockBody*>(static_cast<void*>(s.body));
        b->firstEntity = slot[4].code != kNone ? slot[4].handle : Handle{0, 0};
        b->lastEntity = slot[5].code != kNone ? slot[5].handle : Handle{0, 0};
        if (r2000 && acd_CompareHandles(b->firstEntity, b->lastEntity) > 0) {
            const Handle first = b->lastEntity;
            b->lastEntity = b->firstEntity, b->firstEntity = first;
        }
    } else if (isPolyline(self)) {
        auto* p = static_cast<AcdPolylineBody*>(static_cast<void*>(s.body));
        const int32_t i = vertexRun(slot, true);
        p->seqend = i >= 0 ? slot[i + 2].handle : Handle{0, 0};
        if (r2000 && i >= 0) p->firstVertex = slot[i].handle, p->lastVertex = slot[i + 1].handle;
    } else if (self == kInsert || self == kMultipleInsert) {
        auto* b = static_cast<AcdInsertBody*>(static_cast<void*>(s.body));
        const int32_t i = vertexRun(slot, false);
        if (i >= 0) b->seqend = slot[i + 2].handle;
        collectDictionaries(*b, r2000, slot);
    }
}

void readHandleTail(Dwg13State& s, bool r2000) {
    s.entity.ownerHandle = Handle{0, 0};
    if (r2000) s.entity.layerIndex = -1;
    readTable(s, r2000);
    const DwgHandleRef* slot = s.context.handleRefs;
    pick(s, r2000);
    // R13/R14: an INSERT led by codes 1 and 13 names no block and ends its tail there.
    if (!r2000 && s.entity.kind == kInsert && slot[0].code == 1 && slot[1].code == 13) {
        static_cast<AcdInsertBody*>(static_cast<void*>(s.body))->blockIndex = -1;
        return;
    }
    scan(s, r2000, resolveOwner(s, r2000));
}

} // namespace

void dwg13_ReadHandleTail(void) { readHandleTail(Dwg13(), false); }
void dwg15_ReadHandleTail(void) { readHandleTail(Dwg15(), true); }
int32_t dwg2004_ReadHandleRefs(void) {
    readHandleTail(Dwg15(), true);
    return 0;
}
