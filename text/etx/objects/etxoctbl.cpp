/*
 * Keeps a growing array of colours together with a palette that receives each stored colour in
 * converted form. Additions go through etxoctbl_Store, which checks the index, enlarges the array
 * in steps of 16 and feeds the palette before it counts the entry. The palette starts with two
 * colours the array does not list, so positions in the one do not match positions in the other.
 * The table owns both and frees them on release.
 */
#include "etxoctbl.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

int32_t Release(EtxObject* o) {
    ColourTable* t = ColourTableOf(o);
    // Either pointer may be null here: creating and copying release a table that was only half
    // made.
    if (t->colours) RMM_Free(t->colours);
    if (t->palette) SEL_CLOR_Free(t->palette);
    t->colours = nullptr;
    t->palette = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* from) {
    const auto* src = static_cast<const ColourTable*>(Body(from));
    EtxObject* o = etxobj_Create(kColourTable, int32_t(sizeof(ColourTable)));
    if (!o) return nullptr;
    ColourTable* t = ColourTableOf(o);
    // At least one entry is allocated, so a null result means failure and not an empty table; the
    // copied capacity may still be 0.
    const int32_t capacity = src->capacity > 0 ? src->capacity : 1;
    t->colours = static_cast<uint32_t*>(RMM_CallocName(size_t(capacity), sizeof(uint32_t), "etxoctbl.c", __LINE__));
    t->palette = src->palette ? SEL_CLOR_Copy(src->palette) : nullptr;
    if (!t->colours || (src->palette && !t->palette)) {
        etxobj_Release(o);
        return nullptr;
    }
    if (src->colours && src->capacity > 0)
        std::memcpy(t->colours, src->colours, size_t(src->capacity) * sizeof(uint32_t));
    t->count = src->count;
    t->capacity = src->capacity;
    return o;
}

}  // namespace

EtxObject* etxoctbl_Create() {
    EtxObject* o = etxobj_Create(kColourTable, int32_t(sizeof(ColourTable)));
    if (!o) return nullptr;
    ColourTable* t = ColourTableOf(o);
    t->colours = static_cast<uint32_t*>(RMM_CallocName(16, sizeof(uint32_t), "etxoctbl.c", __LINE__));
    t->palette = SEL_CLOR_Alloc(256);
    if (!t->colours || !t->palette) {
        etxobj_Release(o);
        return nullptr;
    }
    t->capacity = 16;
    SEL_CLOR_AddColour(t->palette, SEL_CLOR_EGFtoSEL(0xFFFFFF));
    SEL_CLOR_AddColour(t->palette, SEL_CLOR_EGFtoSEL(0));
    return o;
}

void FillColourTableRoutines(KindRoutines* table) {
    table[kColourTable].release = Release;
    table[kColourTable].copy = Copy;
}

int32_t etxoctbl_AddRgb(ColourTable* t, int32_t r, int32_t g, int32_t b) {
    if (!t) return -1;
    r &= 0xFF;
    g &= 0xFF;
    b &= 0xFF;
    const int32_t s = r + g + b;
    // The two extremes are swapped: 0, 0, 0 is stored as 0xFFFFFF, and 255, 255, 255, whose sum is
    // 765, as 0. Others are packed with red highest, so 1, 2, 3 gives 0x010203.
    const uint32_t colour = s == 0 ? 0xFFFFFFu : s == 765 ? 0u : uint32_t(r << 16 | g << 8 | b);
    return etxoctbl_Store(t, t->count, colour);
}

int32_t etxoctbl_AddColour(ColourTable* t, uint32_t colour) {
    // A colour already present is refused with -1, unlike in etxoctbl_AddRgb, which stores
    // duplicates.
    if (!t || etxoctbl_Find(t, colour, nullptr) == 0) return -1;
    return etxoctbl_Store(t, t->count, colour);
}

int32_t etxoctbl_Store(ColourTable* t, int32_t index, uint32_t colour) {
    // The count and capacity are 16-bit; an index past them would wrap.
    if (!t || index < 0 || index >= kColourTableMax) return -1;
    if (index >= t->capacity) {
        // Rounds up to the next multiple of 16 above the index: 16 gives 32, and so does 20.
        int32_t grown = (index + 16) / 16 * 16;
        if (grown > kColourTableMax) grown = kColourTableMax;
        auto* a = static_cast<uint32_t*>(RMM_ReAlloc(t->colours, size_t(grown), sizeof(uint32_t)));
        if (!a) return -1;
        // Clears only the added entries; those below the old capacity keep their colours.
        std::memset(a + t->capacity, 0, size_t(grown - t->capacity) * sizeof(uint32_t));
        t->colours = a;
        t->capacity = int16_t(grown);
    }
    if (t->palette) SEL_CLOR_AddColour(t->palette, SEL_CLOR_EGFtoSEL(colour));
    t->colours[index] = colour;
    t->count = int16_t(t->count + 1);
    return 0;
}

int32_t etxoctbl_Get(const ColourTable* t, int32_t index, uint32_t* colour) {
    if (!t || index < 0 || index >= t->count) return -1;
    if (colour) *colour = t->colours[index];
    return 0;
}

int32_t etxoctbl_Find(const ColourTable* t, uint32_t colour, int32_t* index) {
    if (!t) return -1;
    for (int32_t i = 0; i < t->count; ++i) {
        if (t->colours[i] == colour) {
            if (index) *index = i;
            return 0;
        }
    }
    return -1;
}

SEL_CLOR* etxoctbl_MergePalette(ColourTable* t, SEL_CLOR* palette) {
    if (!t) return nullptr;
    if (!t->palette) {
        // Here the table takes over the caller's palette. In the merge below it keeps only the
        // combined one and leaves the argument alone, and a failed merge keeps the old palette.
        t->palette = palette;
        return t->palette;
    }
    if (SEL_CLOR* combined = SEL_CLOR_Combine(t->palette, palette, 256)) {
        SEL_CLOR_Free(t->palette);
        t->palette = combined;
    }
    return t->palette;
}

}  // namespace etx
