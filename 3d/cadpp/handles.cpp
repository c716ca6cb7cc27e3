// The handle table: 32-bit handles of an index (low 20 bits, from 1) and a generation (high 12
// bits), so a freed or reused entry never answers for an old handle. The table itself comes from
// the memory services the core hands over at start-up, so the core counts its blocks.
#include <algorithm>
#include <cstring>
#include <new>

#include "cadpp.h"

namespace cadpp {

namespace {

using AllocFn = void* (*)(size_t, size_t, const char*, int);
using FreeFn = int32_t (*)(void*);

struct Entry {
    Object* object;
    uint32_t generation;   // 1 … 4095, bumped on every free
    uint32_t nextFree;     // index + 1 of the next free entry, 0 none
};

struct Table {
    AllocFn calloc = nullptr;
    FreeFn free = nullptr;
    Entry* entries = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;        // entries ever handed out
    uint32_t freeHead = 0;
    int32_t live = 0;
};
Table g_table;

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxEntries = kIndexMask;   // index + 1 fits in 20 bits

bool Grow() {
    if (g_table.capacity >= kMaxEntries) return false;
    const uint32_t cap = g_table.capacity ? std::min(kMaxEntries, g_table.capacity * 2) : 256;
    auto* e = static_cast<Entry*>(cadpp_Alloc(cap, sizeof(Entry)));
    if (!e) return false;
    if (g_table.entries) {
        std::memcpy(e, g_table.entries, sizeof(Entry) * g_table.capacity);
        cadpp_Free(g_table.entries);
    }
    g_table.entries = e;
    g_table.capacity = cap;
    return true;
}

}  // namespace

void* cadpp_Alloc(size_t count, size_t size) {
    return g_table.calloc ? g_table.calloc(count, size, "cadpp", __LINE__) : nullptr;
}
void cadpp_Free(void* block) {
    if (block && g_table.free) g_table.free(block);
}

bool Start(void* const* memory) {
    if (!memory || !memory[1] || !memory[3]) return false;
    if (g_table.calloc) return true;   // started already: keep the handles
    g_table = Table{};
    g_table.calloc = reinterpret_cast<AllocFn>(memory[1]);
    g_table.free = reinterpret_cast<FreeFn>(memory[3]);
    return true;
}

bool cadpp_Started() { return g_table.calloc != nullptr; }

uint32_t cadpp_NewHandle(Object* o) {
    if (!o) return 0;
    uint32_t index;
    if (g_table.freeHead) {
        index = g_table.freeHead - 1;
        g_table.freeHead = g_table.entries[index].nextFree;
    } else {
        if (g_table.used == g_table.capacity && !Grow()) {
            delete o;
            return 0;
        }
        index = g_table.used++;
        g_table.entries[index].generation = 1;
    }
    Entry& e = g_table.entries[index];
    e.object = o;
    e.nextFree = 0;
    ++g_table.live;
    return (e.generation << kIndexBits) | (index + 1);
}

Object* cadpp_FindHandle(uint32_t h, uint32_t kinds) {
    const uint32_t index = (h & kIndexMask);
    if (!index || index > g_table.used) return nullptr;
    Entry& e = g_table.entries[index - 1];
    if (!e.object || e.generation != (h >> kIndexBits) || !(e.object->kind & kinds)) return nullptr;
    return e.object;
}

bool cadpp_FreeHandle(uint32_t h, uint32_t kinds) {
    if (!cadpp_FindHandle(h, kinds)) return false;
    const uint32_t index = (h & kIndexMask) - 1;
    Entry& e = g_table.entries[index];
    delete e.object;
    e.object = nullptr;
    e.generation = e.generation == 4095 ? 1 : e.generation + 1;
    e.nextFree = g_table.freeHead;
    g_table.freeHead = index + 1;
    --g_table.live;
    return true;
}

int32_t cadpp_LiveHandles() { return g_table.live; }

void cadpp_FreeAll() {
    for (uint32_t i = 0; i < g_table.used; ++i) delete g_table.entries[i].object;
    cadpp_Free(g_table.entries);
    g_table = Table{};
}

}  // namespace cadpp
