// Numeric ids of a layer's vector elements, and ELS_Func, the element services of a
// layer.
#include "doc_internal.h"
#include "doc_detail_levels.h"
#include "vx/later.h"
#include "vx/hel.h"

#include "vx/els.h"
#include "vx/lst.h"
#include "vx/rmm.h"

using namespace vx::doc;

namespace {

// Maps positive ids to a layer's vector elements and serves them through ELS_Func. The table is a
// list of blocks with kIdBlockSlots pointers each, sorted by base, and each block keeps a count of
// its free slots. An id leads straight to its block and slot, while finding the id of an element
// scans the table. giveId both assigns and frees ids, which keeps slots and counts in step.
constexpr int32_t kLowBits = kIdBlockSlots - 1;
// Slot 0 of the first block: id 0 is never handed out.
void* const kReserved = reinterpret_cast<void*>(1);

int32_t count(LayerRecord* l) { return LST_Count(l->ids); }

int32_t firstFreeId(LayerRecord* l) {
    int32_t n = count(l);
    int64_t expected = 0;
    for (int32_t i = 0; i < n; i++, expected += kIdBlockSlots) {
        IdBlock& b = l->ids[i];
        // A gap in the bases means that a whole block is missing, so its first id is free. With
        // only the first block present and full, the answer is kIdBlockSlots.
        if (b.base != expected) break;
        if (b.free > 0)
            for (int32_t s = 0; s < kIdBlockSlots; s++)
                if (!b.slots[s]) return b.base + s;
    }
    // The next block would run past the int32_t range; 0 reports that no id is left.
    if (expected > INT32_MAX - kIdBlockSlots) return 0;
    return expected == 0 ? 1 : int32_t(expected);
}

// The block holding an id, made when `create` is set; NULL when there is none.
IdBlock* blockFor(LayerRecord* l, int32_t id, bool create) {
    // Masking needs kIdBlockSlots to be a power of two. With 256 slots, id 300 would give base 256
    // and slot 44.
    int32_t base = id & ~kLowBits;
    int32_t n = count(l), i = 0;
    // Stops at the block itself or at the place to insert it, which keeps the order that
    // firstFreeId relies on.
    for (; i < n && l->ids[i].base < base; i++) {}
    if (i < n && l->ids[i].base == base) return &l->ids[i];
    if (!create) return nullptr;
    auto** slots = static_cast<void**>(RMM_CallocName(kIdBlockSlots, sizeof(void*), VX_HERE));
    if (!slots) return nullptr;
    // The insertion can change the list pointer, so it works on a local that is stored back
    // afterwards. IdBlock pointers taken earlier must not be used after that.
    void* items = l->ids;
    if (LST_InsertItems(&items, sizeof(IdBlock), i, 1) != 0) {
        // No block owns the new array yet, so it has to be freed here.
        RMM_Free(slots);
        return nullptr;
    }
    l->ids = static_cast<IdBlock*>(items);
    IdBlock& b = l->ids[i];
    b.base = base;
    b.slots = slots;
    b.free = kIdBlockSlots;
    if (base == 0) {
        slots[0] = kReserved;
        b.free--;
    }
    return &b;
}

// An id of 0 asks for the first free one, and a null element frees the id. The result is the id
// used, or 0 on failure.
int32_t giveId(LayerRecord* l, int32_t id, void* element) {
    if (id < 0) return 0;
    if (id == 0) id = firstFreeId(l);
    if (id <= 0) return 0;
    IdBlock* b = blockFor(l, id, true);
    if (!b) return 0;
    void*& slot = b->slots[id - b->base];
    // An id in use is not overwritten, even with the same element; it must be freed first.
    if (slot && element) return 0;
    if (!slot && element) b->free--;
    else if (slot && !element) b->free++;
    slot = element;
    return id;
}

int32_t idOf(LayerRecord* l, void* element) {
    if (!element) return 0;
    for (int32_t i = 0, n = count(l); i < n; i++)
        for (int32_t s = 0; s < kIdBlockSlots; s++)
            if (l->ids[i].slots[s] == element) return l->ids[i].base + s;
    return 0;
}

void* elementOf(LayerRecord* l, int32_t id) {
    if (id <= 0) return nullptr;
    // Looking up an unknown id creates no block.
    IdBlock* b = blockFor(l, id, false);
    return b ? b->slots[id - b->base] : nullptr;
}

void numberOne(void* element, void* user) {
    auto* l = static_cast<LayerRecord*>(user);
    // Elements that already have an id keep it, so numbering a layer again only fills in the new
    // ones.
    if (element && !idOf(l, element)) giveId(l, 0, element);
}

} // namespace

namespace vx::doc {

void freeIdTable(LayerRecord* l) {
    for (int32_t i = 0, n = count(l); i < n; i++) RMM_Free(l->ids[i].slots);
    void* items = l->ids;
    LST_DeleteItems(&items, sizeof(IdBlock), 0, count(l));
    l->ids = nullptr;
}

} // namespace vx::doc

namespace {

// The header library answers the kind of the layer asked for as a number ('R' is 82); the
// caller's buffer holds letters, so it gets that letter within its size, terminated.
VXLPARAM QueryLayers(OBJ_Object* file, char* letters, VXLPARAM size) {
    int32_t kind = 0;
    // A value outside 32 bits becomes -1; plain narrowing could turn 4294967297 into index 1.
    int32_t index = size < INT32_MIN || size > INT32_MAX ? -1 : int32_t(size);
    int32_t n = HEL_QueryLayers(file, letters ? &kind : nullptr, index, 256);
    if (letters && size > 0) {
        // A kind outside 1 to 127 gives an empty string.
        letters[0] = kind > 0 && kind < 128 ? char(kind) : 0;
        if (size > 1) letters[1] = 0;
    }
    return n;
}

} // namespace

VXLPARAM ELS_Func(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b) {
    // This selector and the next come before the record test, so they also work for objects that
    // are not layers.
    if (selector == ELS_QUERY_LAYERS) return QueryLayers(o, reinterpret_cast<char*>(b), a);
    if (selector == ELS_HAS_BOOKMARK) return vx::later::Get().elements.hasBookmark(o, b) ? 1 : 0;
    LayerRecord* l = layerRec(o);
    if (!l) return 0;
    void* element = reinterpret_cast<void*>(b);
    switch (selector) {
    case ELS_LOAD_FULL_RASTER: return loadFullRaster(o);
    case ELS_RELOAD_RASTER_MSB: return reloadRasterMSB(o);
    case ELS_LOAD_FROM_MEMORY: return loadLayerFromMemory(o, a, element);
    // The range is tested before narrowing, so a large value cannot wrap round to some other id.
    case ELS_SET_ID: return a < 0 || a > INT32_MAX ? 0 : giveId(l, int32_t(a), element);
    case ELS_GET_ID: return idOf(l, element);
    case ELS_FREE_ID:
        if (int32_t id = idOf(l, element)) giveId(l, id, nullptr);
        return 0;
    case ELS_FIND_ID:
        return a <= 0 || a > INT32_MAX ? 0 : reinterpret_cast<VXLPARAM>(elementOf(l, int32_t(a)));
    case ELS_NUMBER_ALL: vx::later::Get().elements.enumerateElements(o, numberOne, l); return 0;
    default: return 0;
    }
}
