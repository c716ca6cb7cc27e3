// Raster store objects: creation, the chain of stores, duplication and destruction.
#include "vx/rsl.h"
#include "vx/rmm.h"
#include "vx/trl.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "rsl_internal.h"

namespace {

// Runs when a store object is destroyed. Since the record's own clean-up destroys the next store,
// one destroy call takes down the rest of the chain as well.
VXSTATUS DestroyHook(OBJ_Object* o) {
    return RSL_DestroyPrivateRastDataObject(vx::rsl::AsRast(o));
}

// The blocks these entries point to belong to the slot's block list and are not freed here.
void FreeSS(RSL_SS* ss) {
    while (ss) {
        RSL_SS* next = ss->next;
        RMM_Free(ss->state);
        RMM_Free(ss);
        ss = next;
    }
}

// Null means either nothing to copy or no memory. A caller that treats null as failure must first
// know that the source is set and the count is above zero.
template <typename T> T* CopyArray(const T* from, int32_t count) {
    if (!from || count <= 0) return nullptr;
    auto* to = static_cast<T*>(RMM_AllocName(size_t(count), sizeof(T), VX_HERE));
    if (to) memcpy(to, from, size_t(count) * sizeof(T));
    return to;
}

} // namespace

namespace vx::rsl {

// The type is compared before the cast, so an object of another kind is turned away instead of
// being read as a store record.
Rast* AsRast(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

OBJ_Object* NewStoreObject(Rast** record) {
    // Set with every store: whatever reset the tree's hooks, no store goes without its data.
    OBJ_SetDestroyHook(OBJ_TYPE_RASTSTORE, DestroyHook);
    void* data = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_RASTSTORE, OBJ_CREATE_COUNTED,
                                          int32_t(sizeof(Rast)), &data, VX_HERE);
    if (!o || !data) return nullptr;
    // The zeroed record is what lets a half-built store be destroyed: unset pointers are null and
    // a heldFile of 0 means no descriptor.
    memset(data, 0, sizeof(Rast));
    *record = static_cast<Rast*>(data);
    return o;
}

// Forms whose data is made of line records. RSL_AddBlock uses this to keep a piece from being
// split over two blocks.
bool IsLineForm(int32_t f) {
    return f == TRL_NTBL || f == TRL_TBL || f == TRL_8BIT || f == TRL_4BIT || f == TRL_PLANES ||
           f == TRL_CC1 || f == TRL_CC1PLANES;
}

// Leaves both lists empty, so a second call finds nothing to free. The strip width stays.
void FreeSlotData(RSL_Slot* slot) {
    for (RSL_Block* b = slot->first; b;) {
        RSL_Block* next = b->next;
        RMM_Free(b->data);
        RMM_Free(b);
        b = next;
    }
    FreeSS(slot->firstSS);
    slot->first = nullptr;
    slot->firstSS = nullptr;
}

} // namespace vx::rsl

using vx::rsl::AsRast;

// Makes an empty memory store with its slots laid out plane after plane. A width of 0 still gets
// one slot, and fewer than one plane counts as one.
OBJ_Object* RSL_AllocRast(int32_t width, int32_t length, int32_t tileWidth, int32_t planes) {
    if (tileWidth <= 0 || width < 0 || length < 0) return nullptr;
    if (planes < 1) planes = 1;
    // Rounds up in 64 bits so that the sum cannot overflow: width 2550 with strips of 1024 gives
    // 3573 / 1024 = 3.
    int32_t across = int32_t((int64_t(width) + tileWidth - 1) / tileWidth);
    if (across < 1) across = 1;
    // The cap of 1048576 slots also keeps the later 32-bit products of strips and planes in range.
    if (int64_t(across) * planes > 1 << 20) return nullptr;
    Rast* r = nullptr;
    OBJ_Object* o = vx::rsl::NewStoreObject(&r);
    if (!o) return nullptr;
    r->kind = RSL_KIND_MEMORY;
    r->length = r->tileLength = r->imageLength = length;
    r->width = r->imageWidth = width;
    r->tileWidth = tileWidth;
    r->stripsAcross = across;
    r->planes = planes;
    r->scale = 1.0;
    r->dataType = TRL_MSB;
    r->slots = static_cast<RSL_Slot*>(RMM_CallocName(size_t(across) * size_t(planes),
                                                     sizeof(RSL_Slot), VX_HERE));
    if (!r->slots) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    // The last strip gets the full width too, so the strips can add up to more than the picture:
    // 3072 for a width of 2550. RSL_OpenRast cuts the rectangle back to the picture.
    for (int32_t i = 0; i < across * planes; ++i) r->slots[i].stripWidth = tileWidth;
    return o;
}

int32_t RSL_DestroyPrivateRastDataObject(Rast* r) {
    if (!r) return 0;
    OBJ_Object* next = r->next;
    // The link is cleared before the next store goes, so this record no longer points at an object
    // being destroyed.
    r->next = nullptr;
    if (next) OBJ_DestroyObjectTrace(next, VX_HERE);
    if (r->slots) {
        for (int32_t i = 0; i < r->stripsAcross * r->planes; ++i)
            vx::rsl::FreeSlotData(&r->slots[i]);
        RMM_Free(r->slots);
        r->slots = nullptr;
    }
    RMM_Free(r->jpegTables);
    r->jpegTables = nullptr;
    SEL_CLOR_Free(r->colours);
    r->colours = nullptr;
    RMM_Free(r->offsets);
    RMM_Free(r->byteCounts);
    // The field holds the descriptor plus one, which leaves 0 free to mean none.
    if (r->heldFile > 0) close(r->heldFile - 1);
    r->heldFile = 0;
    r->offsets = nullptr;
    r->byteCounts = nullptr;
    return 0;
}

namespace {

// The sub-strip starts of one slot for its copy, each pointing into the copy's own blocks
// (`from` and `to` the two block lists, alike block for block).
bool CopySubStrips(const RSL_Slot& from, RSL_Slot* to) {
    RSL_SS** tail = &to->firstSS;
    // was and now step through the two lists together, so finding the third block of the source
    // yields the third block of the copy. A start that lies in an earlier block sends both back to
    // the beginning.
    const RSL_Block* was = from.first;
    RSL_Block* now = to->first;
    for (const RSL_SS* s = from.firstSS; s; s = s->next) {
        auto* ns = static_cast<RSL_SS*>(RMM_CallocName(1, sizeof(RSL_SS), VX_HERE));
        if (!ns) return false;
        *tail = ns;
        tail = &ns->next;
        *ns = *s;
        // The structure copy brought over the source's pointers. They are cleared at once, because
        // the entry is already linked and a failure from here on would free the source's state
        // with the copy.
        ns->next = nullptr;
        ns->state = nullptr;
        ns->block = nullptr;
        if (s->stateLength > 0 && !(ns->state = CopyArray(s->state, s->stateLength))) return false;
        if (!s->block) continue;
        // Starts follow the blocks in order: the search goes on from the last one found.
        if (was && was != s->block && s->block->offset < was->offset) was = from.first, now = to->first;
        while (was && was != s->block) was = was->next, now = now ? now->next : nullptr;
        // A start whose block is not in the source's list cannot be carried over and fails the
        // whole copy.
        if (!was || !now) return false;
        ns->block = now;
    }
    return true;
}

// Copies a store and, by calling itself, the rest of its chain. Failures are gathered in ok and
// meet at one exit, where destroying the new object frees whatever was built so far.
OBJ_Object* Duplicate(OBJ_Object* store, bool subStrips) {
    Rast* from = AsRast(store);
    if (!from) return nullptr;
    Rast* to = nullptr;
    OBJ_Object* o = vx::rsl::NewStoreObject(&to);
    if (!o) return nullptr;
    *to = *from;
    // The record copy duplicated pointers that the source owns. They must be cleared before the
    // first step that can fail, or the clean-up would free the source's data.
    to->next = nullptr;
    to->colours = nullptr;
    to->jpegTables = nullptr;
    to->offsets = nullptr;
    to->byteCounts = nullptr;
    to->slots = nullptr;
    to->heldFile = 0;
    bool ok = true;
    if (from->heldFile > 0) {
        // The copy gets a descriptor of its own, numbered 3 or higher to stay clear of the
        // standard streams, so either store can be destroyed first.
        int fd = fcntl(from->heldFile - 1, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) ok = false;
        else to->heldFile = fd + 1;
    }
    if (from->colours && !(to->colours = SEL_CLOR_Copy(from->colours))) ok = false;
    if (from->jpegTables &&
        !(to->jpegTables = CopyArray(static_cast<uint8_t*>(from->jpegTables), from->jpegTablesSize)))
        ok = false;
    if (from->offsets && !(to->offsets = CopyArray(from->offsets, from->fileStrips))) ok = false;
    if (from->byteCounts && !(to->byteCounts = CopyArray(from->byteCounts, from->fileStrips)))
        ok = false;
    int32_t slots = from->stripsAcross * from->planes;
    if (ok && from->slots) {
        to->slots = static_cast<RSL_Slot*>(RMM_CallocName(size_t(slots), sizeof(RSL_Slot), VX_HERE));
        ok = to->slots != nullptr;
        for (int32_t i = 0; ok && i < slots; ++i) {
            to->slots[i].stripWidth = from->slots[i].stripWidth;
            RSL_Block** tail = &to->slots[i].first;
            for (RSL_Block* b = from->slots[i].first; ok && b; b = b->next) {
                auto* nb = static_cast<RSL_Block*>(RMM_CallocName(1, sizeof(RSL_Block), VX_HERE));
                if (!nb) {
                    ok = false;
                    break;
                }
                *tail = nb;
                tail = &nb->next;
                nb->length = b->length;
                nb->offset = b->offset;
                // The new buffer is exactly as long as the data, with no spare room behind it,
                // unlike a block that RSL_AddBlock is still filling.
                if (b->length > 0 && !(nb->data = CopyArray(b->data, b->length))) ok = false;
            }
        }
    }
    // Runs after the blocks are copied, since the starts have to point into them.
    for (int32_t i = 0; ok && subStrips && from->slots && i < slots; ++i)
        ok = CopySubStrips(from->slots[i], &to->slots[i]);
    if (ok && from->next && !(to->next = Duplicate(from->next, subStrips))) ok = false;
    if (!ok) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    return o;
}

} // namespace

OBJ_Object* RSL_DupRast(OBJ_Object* store) { return Duplicate(store, false); }

OBJ_Object* RSL_CopyRast(OBJ_Object* store) { return Duplicate(store, true); }

OBJ_Object* RSL_GetNext(OBJ_Object* store) {
    Rast* r = AsRast(store);
    return r ? r->next : nullptr;
}

// Appends at the end of the chain instead of replacing the link, and returns the record the walk
// stopped at. If the walk stops early, on a non-store or at the bound, that record already has a
// link and next is not attached.
Rast* RSL_SetNext(OBJ_Object* store, OBJ_Object* next) {
    Rast* r = AsRast(store);
    // A bounded walk: a chain that loops back on itself must not hang us.
    for (int32_t guard = 0; r && r->next && guard < 1 << 20; ++guard) {
        Rast* n = AsRast(r->next);
        if (!n) break;
        r = n;
    }
    if (!r) return nullptr;
    if (!r->next) r->next = next;
    return r;
}

// Falls back to the store passed in when the chain has no base, so a store always gives a store.
OBJ_Object* RSL_GetBaseRast(OBJ_Object* store) {
    OBJ_Object* o = store;
    for (int32_t guard = 0; o && guard < 1 << 20; ++guard) {
        Rast* r = AsRast(o);
        if (!r) break;
        if (r->rastClass == RSL_CLASS_BASE) return o;
        o = r->next;
    }
    return store;
}

// Counts the slots in memory, planes included, and not the strips in the file, which are in
// fileStrips.
int32_t RSL_GetNumStrips(const Rast* r) { return r ? r->stripsAcross * r->planes : -1; }

int32_t RSL_IsLineDataType(const Rast* r) { return r && vx::rsl::IsLineForm(r->dataType) ? 1 : 0; }

int32_t RSL_GetBitsPerSample(const Rast* r) {
    return r && r->kind == RSL_KIND_FILE ? r->bitsPerSample : 1;
}

// The copy is made before the old tables are freed, so a failed allocation keeps the old ones.
// Nothing is returned: a caller that must know checks jpegTables.
void RSL_SetJpegTables(Rast* r, const void* tables, int32_t size) {
    if (!r || !tables || size <= 0) return;
    auto* copy = CopyArray(static_cast<const uint8_t*>(tables), size);
    if (!copy) return;
    RMM_Free(r->jpegTables);
    r->jpegTables = copy;
    r->jpegTablesSize = size;
}

// The pointer stays the store's own and ends with the next successful RSL_SetJpegTables or with
// the store.
void* RSL_GetJpegTables(const Rast* r) { return r ? r->jpegTables : nullptr; }
