// Cell stacks (stored downwards, grown by doubling, bounded) and pointer lists.
#include <algorithm>
#include <cstring>

#include "ps.h"

int PS_StackGrow(PsStack* s, int32_t needed) {
    const int32_t used = PS_StackCount(s);
    int32_t cap = int32_t(s->limit - s->base);
    if (int64_t(used) + needed <= cap) return 0;
    if (s->maxCells > 0 && int64_t(used) + needed > s->maxCells) {
        PS_SetError(s->overflowError ? s->overflowError : PSE_STACKOVERFLOW);
        return 1;
    }
    int64_t want = cap > 0 ? cap : 16;
    while (want < int64_t(used) + needed) want *= 2;
    if (s->maxCells > 0 && want > s->maxCells) want = s->maxCells;
    auto* block = static_cast<PsObject*>(PS_MallocOwned(sizeof(PsObject) * size_t(want)));
    if (!block) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    PsObject* limit = block + want;
    if (used) std::memcpy(limit - used, s->top, sizeof(PsObject) * size_t(used));
    PS_Free(s->base);
    s->base = block;
    s->limit = limit;
    s->top = limit - used;
    return 0;
}

int PS_StackPushGrowing(PsStack* s, const PsObject* o) {
    if (s->maxCells > 0 && PS_StackCount(s) >= s->maxCells) {
        PS_SetError(s->overflowError ? s->overflowError : PSE_STACKOVERFLOW);
        return 1;
    }
    if (s->top == s->base || !s->base) {
        const PsObject copy = *o;  // the cell may live in the old block
        if (PS_StackGrow(s, 1) != 0) return 1;
        *--s->top = copy;
        return 0;
    }
    *--s->top = *o;
    return 0;
}


void PS_ExecStackDrop(PsStack* s, int32_t n) {
    if (n < 0) return;
    const int32_t c = PS_StackCount(s);
    s->top += n < c ? n : c;
}


void PS_RollCells(PsObject* top, int32_t n, int32_t j) {
    if (n < 2) return;
    j %= n;
    if (j < 0) j += n;
    // Cell 0 is the top; a positive amount moves the top cell deeper. One rotation, not one
    // place per step: a large run rolled far stays linear.
    std::rotate(top, top + j, top + n);
}

void PS_ExecStackRoll(PsStack* s, int32_t n, int32_t j) {
    if (n < 2 || n > PS_StackCount(s)) return;
    PS_RollCells(s->top, n, j);
}

int32_t PS_CopyCells(const PsStack* s, int32_t start, int32_t count, PsObject* destination) {
    // From the cell `start` places below the top towards the top.
    int32_t k = 0;
    for (; k < count && start - k >= 0; ++k) {
        const PsObject* o = PS_StackAt(s, start - k);
        if (!o) break;
        destination[k] = *o;
    }
    return k;
}

void PS_StackFree(PsStack* s) {
    PS_Free(s->base);
    s->base = s->limit = s->top = nullptr;
}

// ---- lists ----
namespace {
void destroyList(PsManaged* m) {
    auto* l = reinterpret_cast<PsList*>(m);
    PS_ListPopAll(l);
    PS_Free(l->items);
    PS_FreeObject(l);
}
void releaseItem(void* item) { PS_ReleaseStream(*static_cast<void**>(item)); }
}  // namespace

PsList* PS_NewList(int32_t itemSize, void (*destructor)(void*)) {
    if (itemSize < 0) return nullptr;
    auto* l = reinterpret_cast<PsList*>(PS_NewObject(sizeof(PsList), destroyList));
    if (!l) return nullptr;
    l->pointerItems = itemSize == 0;
    l->itemSize = itemSize == 0 ? int32_t(sizeof(void*)) : itemSize;
    l->itemDestructor = destructor;
    l->capacity = 16;
    l->items = static_cast<unsigned char*>(PS_Calloc(size_t(l->capacity) * size_t(l->itemSize)));
    if (!l->items) {
        PS_FreeObject(l);
        return nullptr;
    }
    return l;
}

PsList* PS_NewReleasingList() { return PS_NewList(0, releaseItem); }

int PS_ListPush(PsList* l, const void* item) {
    if (l->count == l->capacity) {
        void* n = PS_Realloc(l->items, size_t(l->capacity) * 2 * size_t(l->itemSize));
        if (!n) return 1;
        l->items = static_cast<unsigned char*>(n);
        l->capacity *= 2;
    }
    std::memcpy(l->items + size_t(l->count) * size_t(l->itemSize), item, size_t(l->itemSize));
    ++l->count;
    return 0;
}

int PS_ListPop(PsList* l) {
    if (l->count == 0) return 0;
    --l->count;
    if (l->itemDestructor) l->itemDestructor(l->items + size_t(l->count) * size_t(l->itemSize));
    if (l->count < l->capacity / 2 - 16) {
        if (void* n = PS_Realloc(l->items, size_t(l->capacity / 2) * size_t(l->itemSize))) {
            l->items = static_cast<unsigned char*>(n);
            l->capacity /= 2;
        }
    }
    return 1;
}

void PS_ListPopAll(PsList* l) {
    while (PS_ListPop(l)) {
    }
}

void* PS_ListItemData(void* object) {
    return object ? reinterpret_cast<unsigned char*>(object) + sizeof(PsManaged) : nullptr;
}

// ---- operands ----
uint32_t PS_TypeMaskBit(const PsObject* o) {
    switch (o->type) {
    case PS_TINT: return 0x1;
    case PS_TREAL: return 0x2;
    case PS_TBOOL: return 0x4;
    case PS_TSTRING: return 0x8;
    case PS_TNAME: return 0x10;
    case PS_TDICT: return 0x20;
    case PS_TSAVE: return 0x40;
    case PS_TARRAY: return (o->attr & PS_AEXEC) ? 0x80 | 0x1000 : 0x80;
    case PS_TFILE: return 0x100;
    case PS_TGSTATE: return 0x200;
    case PS_TNULL: return 0x400;
    case PS_TMARK: return 0x800;
    case PS_TDATA: return 0x1000;
    default: return 0;
    }
}

int PS_CheckType(uint32_t mask, const PsObject* o) {
    if (PS_TypeMaskBit(o) & mask) return 0;
    PS_SetError(PSE_TYPECHECK);
    return 1;
}

int PS_Pop(int32_t n) {
    if (n < 0) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    if (PS_StackCount(&g_ps->ostack) < n) {
        PS_SetError(PSE_STACKUNDERFLOW);
        return 1;
    }
    g_ps->ostack.top += n;
    return 0;
}

int PS_Push(const PsObject* o) { return PS_StackPush(&g_ps->ostack, o); }

int PS_GetOperand(PsObject** out, int32_t depth) {
    PsObject* o = PS_StackAt(&g_ps->ostack, depth);
    if (!o) {
        PS_SetError(PSE_STACKUNDERFLOW);
        return 1;
    }
    *out = o;
    return 0;
}

int PS_GetTypedOperand(uint32_t mask, PsObject** out, int32_t depth) {
    if (PS_GetOperand(out, depth) != 0) return 1;
    return PS_CheckType(mask, *out);
}
