// Object id registry: blocks of 8,192 slots, three pools of free ids chained first in,
// first out, so a released id stays out of use as long as older free ids remain.
#include "objects/tree/obj_internal.h"

#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>

namespace {

constexpr int kBlockShift = 13;
constexpr uint32_t kBlockIds = 1u << kBlockShift;
constexpr uint32_t kSlotMask = kBlockIds - 1;
constexpr uint32_t kMaxPositions = 0xFFFF; // the table's count is 16-bit
constexpr uint32_t kFirstPool2Position = 8;
constexpr MSGID kMsgOutOfPool = 34138;

struct Slot {
    OBJ_Object* object; // while in use
    uint32_t inUse;
    uint32_t next; // while free: the next free id of the same pool, 0 at the end
};

struct Pool {
    uint32_t first; // the chain of freed ids
    uint32_t last;
    uint32_t free;  // the run's ids and the chain's
    // A new block's ids not yet handed out, taken in order before the chain: its slots are
    // reached only as their ids are taken, so a block's pages are written only as far as it
    // is used (a whole block linked at once wrote its 128 KB at a process's first object).
    uint32_t runNext;
    uint32_t runEnd;
};

struct RegistryState {
    Slot** table; // counted array of id blocks by position; NULL where none was made
    Pool pools[3];
};
RegistryState g_registry;

int poolOf(uint32_t id) { return id < 1024 ? 0 : id < 65536 ? 1 : 2; }

uint32_t positions() { return uint32_t(LST_Count(g_registry.table)); }

Slot* slotOf(uint32_t id) {
    uint32_t pos = id >> kBlockShift;
    if (id == 0 || pos >= positions() || !g_registry.table[pos]) return nullptr;
    return &g_registry.table[pos][id & kSlotMask];
}

void appendFree(uint32_t id, Slot* s) {
    Pool& p = g_registry.pools[poolOf(id)];
    s->inUse = 0;
    s->object = nullptr;
    s->next = 0;
    if (p.last) {
        Slot* tail = slotOf(p.last);
        tail->next = id;
    } else {
        p.first = id;
    }
    p.last = id;
    p.free++;
}

bool lengthen(uint32_t wanted) {
    uint32_t have = positions();
    if (wanted <= have) return true;
    if (wanted > kMaxPositions) return false;
    void* table = g_registry.table;
    if (LST_InsertItems(&table, sizeof(Slot*), int32_t(have), int32_t(wanted - have)) != 0)
        return false;
    g_registry.table = static_cast<Slot**>(table);
    for (uint32_t i = have; i < wanted; i++) g_registry.table[i] = nullptr;
    return true;
}

void shorten(uint32_t to) {
    uint32_t have = positions();
    void* table = g_registry.table;
    LST_DeleteItems(&table, sizeof(Slot*), int32_t(to), int32_t(have - to));
    g_registry.table = static_cast<Slot**>(table);
}

// A new block's ids from..to of one pool go after what the pool holds.
void addFree(int pool, uint32_t from, uint32_t to) {
    Pool& p = g_registry.pools[pool];
    if (p.free == 0) {
        p.runNext = from;
        p.runEnd = to;
        p.free = to - from;
        return;
    }
    for (uint32_t id = from; id < to; id++) appendFree(id, slotOf(id));
}

bool addBlock(uint32_t pos) {
    uint32_t had = positions();
    if (!lengthen(pos + 1)) return false;
    auto* block = static_cast<Slot*>(RMM_CallocName(kBlockIds, sizeof(Slot), __FILE__, __LINE__));
    if (!block) {
        shorten(had);
        return false;
    }
    g_registry.table[pos] = block;
    // The block's ids in order, a run for each pool they fall in (id 0 names nothing).
    const uint32_t end = (pos + 1) << kBlockShift;
    for (uint32_t id = pos ? pos << kBlockShift : 1; id < end;) {
        const int pool = poolOf(id);
        const uint32_t to = pool == 0 ? std::min(end, 1024u) : pool == 1 ? std::min(end, 65536u) : end;
        addFree(pool, id, to);
        id = to;
    }
    return true;
}

bool growPool(int pool) {
    Slot** table = g_registry.table;
    uint32_t have = positions();
    switch (pool) {
    case 0:
        if (have == 0 || !table[0]) return addBlock(0);
        return false;
    case 1: {
        if (have == 0) return addBlock(0);
        uint32_t end = have < kFirstPool2Position ? have : kFirstPool2Position;
        for (uint32_t pos = 0; pos < end; pos++)
            if (!table[pos]) return addBlock(pos);
        return false;
    }
    default: {
        uint32_t pos = have > kFirstPool2Position ? have : kFirstPool2Position;
        if (pos >= kMaxPositions) return false;
        return addBlock(pos);
    }
    }
}

uint32_t takeFrom(int pool, OBJ_Object* object) {
    Pool& p = g_registry.pools[pool];
    if (p.free == 0 && !growPool(pool)) return 0;
    if (p.free == 0) return 0;
    uint32_t id;
    Slot* s;
    if (p.runNext < p.runEnd) {
        id = p.runNext++;
        s = slotOf(id);
    } else {
        id = p.first;
        s = slotOf(id);
        p.first = s->next;
        if (!p.first) p.last = 0;
    }
    p.free--;
    s->inUse = 1;
    s->next = 0;
    s->object = object;
    return id;
}

void clearRegistry() {
    for (uint32_t i = 0, n = positions(); i < n; i++) RMM_Free(g_registry.table[i]);
    shorten(0);
    g_registry = RegistryState{};
}

} // namespace

namespace vx::obj {

uint32_t takeId(OBJ_Object* object, int type) {
    static const int kWindowOrder[] = {0, 1, 2, -1};
    static const int kLayerOrder[] = {1, 2, -1};
    static const int kOtherOrder[] = {2, -1};
    const int* order = type == OBJ_TYPE_DOCWIN ? kWindowOrder
                       : type == OBJ_TYPE_LAYER ? kLayerOrder
                                                : kOtherOrder;
    for (; *order >= 0; order++)
        if (uint32_t id = takeFrom(*order, object)) return id;
    MSG_LogMsg_Named(-1, kMsgOutOfPool, type, 0, __FILE__, __LINE__);
    return 0;
}

void returnId(uint32_t id, OBJ_Object* object) {
    Slot* s = slotOf(id);
    // Only the slot that names this very object: an object that outlived a registry
    // shut-down must not free an id that now names another one.
    if (!s || !s->inUse || s->object != object) return;
    appendFree(id, s);
}

} // namespace vx::obj

OBJ_Object* OBJ_GetObjectFromIDTrace(uint32_t id, const char*, int) {
    Slot* s = slotOf(id);
    return s && s->inUse ? s->object : nullptr;
}

void OBJ_StatisticsTrace(const char*, int) {}

int32_t OBJ_ResetRegistry(void) {
    // Called at start-up on an empty registry; a repeated start-up must not leak blocks.
    clearRegistry();
    return 0;
}

int32_t OBJ_FreeRegistry(void) {
    clearRegistry();
    OBJ_StatisticsTrace(__FILE__, __LINE__);
    return 0;
}
