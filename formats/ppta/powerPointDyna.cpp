// The page resource of a presentation: the slide count read once, each slide turned into a
// page when first asked for and kept until unloaded.
#include "ppta.h"

#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace ppta {

namespace {

std::atomic<int32_t> gReads{0};

// CreateContext fills in only some of these fields, and Destroy reads the rest, so the code
// depends on Alloc returning zeroed memory.
struct Context {
    // Bit 0 is set while a callback runs on this context.
    uint32_t flags;
    OBJ_Object* file;
    uint32_t formatId;
    // Starts at -1, so the first advance lands on slide 0.
    int32_t currentPage;
    int32_t pageCount;
    OBJ_Object** pages;   // `slots` pointer-width entries, NULL for a slide not loaded
    // Cannot overflow: Load refuses indices from 0xFFFF up, so the largest value is 0xFFFE + 1 =
    // 65535.
    uint16_t slots;
    void* adapter;
};

// The argument of operation 3: index and page come in, out is set on success. The context goes on
// owning what out points to, until operation 4 or 1 destroys it.
struct LoadRecord {
    intptr_t index;
    OBJ_Object* page;
    OBJ_Object* out;
};

// Also undoes a half-built context from CreateContext, which is why the file and the page array
// are tested and a null adapter is left to PptAdapter_Close. The context itself is freed last, and
// the result is the adapter's closing code.
int32_t Destroy(Context* c) {
    if (!c) return -1;
    if (c->file) OBJ_DestroyObjectTrace(c->file, VX_HERE);
    for (uint32_t i = 0; c->pages && i < c->slots; ++i)
        if (c->pages[i]) OBJ_DestroyObjectTrace(c->pages[i], VX_HERE);
    Free(c->pages);
    const int32_t rc = PptAdapter_Close(&c->adapter);
    Free(c);
    return rc;
}

// The caller closes the returned storage.
OBJ_Object* OpenStorage(OBJ_Object* file) {
    char name[FLR_FULLNAME_SIZE] = {};
    if (!FLR_GetFullFilename(file, name) || !name[0]) return nullptr;
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(name, FLR_READ, &storage) != 0) return nullptr;
    return storage;
}

// Opens the presentation afresh for each build, so no storage stays open between page loads. The
// returned edit data belongs to the caller; on the null returns it has already been destroyed.
OBJ_Object* BuildPage(Context* c, int32_t index, OBJ_Object* page) {
    OBJ_Object* storage = OpenStorage(c->file);
    if (!storage) return nullptr;
    ++gReads;
    // Closes the storage on every way out, an exception from the adapter or the layout included.
    struct Close {
        OBJ_Object* s;
        ~Close() { FLR_Close(s); }
    } close{storage};
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    if (!data) return nullptr;
    if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) d->formatId = c->formatId;
    PageBuild b{};
    b.adapter = c->adapter;
    b.storage = storage;
    b.slideIndex = index;
    b.editData = data;
    b.view = page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
    b.rtf = NewRtf();
    if (!b.rtf) {
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    const int32_t rc = PptAdapter_Page(&b);
    // A build that succeeds but writes no RTF counts as a failure, so no empty page is kept.
    if (rc != 0 || b.rtfLength <= 0) {
        Free(b.rtf);
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    // The RTF reaches the layout as a storage in memory: no file is written.
    OBJ_Object* memory = nullptr;
    // The layout's outcome does not decide the result: if the memory storage cannot be opened, the
    // edit data is still returned as the page. The RTF buffer is freed only after that storage is
    // closed, since the storage is opened over it.
    if (FLR_OpenMemory(b.rtf, FLR_READ, b.rtfLength, &memory) == 0 && memory) {
        try {
            ETX_GetRTFPageEGF(page, data, memory, nullptr, nullptr);
        } catch (...) {
            // What was laid out stays.
        }
        FLR_Close(memory);
    }
    Free(b.rtf);
    return data;
}

// Fits the page's map to the bounds of the laid-out content. Where the map, the content or its
// bounds are lacking it leaves the page as it is, and the load still succeeds.
void Place(OBJ_Object* page, OBJ_Object* data) {
    auto* map = page ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_MAP)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!map || !d || !d->root) return;
    EEL_MER mer{};
    MPL_Rect work{};
    if (EEL_GetObjectMer(d->root, &mer, map) != 0 || mer.x1 == EEL_MER_EMPTY || MPL_XWORKtoWORK(&mer, &work) != 0) return;
    // Both ends count: 100 to 299 gives 200. The sum is done in 64 bits because far-apart corners
    // overflow 32: -2000000000 to 2000000000 gives 4000000001, clamped to INT32_MAX. Reversed ends
    // give 0.
    auto extent = [](int32_t a, int32_t b) { return int32_t(std::clamp<int64_t>(int64_t(b) - a + 1, 0, INT32_MAX)); };
    MPL_SetCOMPloc(work.x1, work.y1, extent(work.x1, work.x2), extent(work.y1, work.y2), map);
    if (auto* e = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(page, DOC_PROP_EXTENT))) MPL_GetMER(e, map);
}

int32_t Load(Context* c, LoadRecord* rec) {
    // The counted list holds 16-bit indices: a slide it cannot hold is refused.
    if (!rec || rec->index < 0 || rec->index >= 0xFFFF || rec->index >= c->pageCount) return -1;
    const uint32_t n = uint32_t(rec->index);
    // A slide already loaded is handed back without opening the file, and the caller's page gets
    // neither formats nor placement this time.
    if (n < c->slots && c->pages[n]) {
        rec->out = c->pages[n];
        return 0;
    }
    // Grows to just the slide asked for: slide 4 on an empty list makes five entries. Entries 0 to
    // 3 must read as NULL, which again depends on Alloc clearing its memory.
    if (n >= c->slots) {
        auto* grown = static_cast<OBJ_Object**>(Alloc(n + 1, sizeof(OBJ_Object*), "powerPointDyna"));
        if (!grown) return -1;
        if (c->pages) memcpy(grown, c->pages, sizeof(OBJ_Object*) * c->slots);
        Free(c->pages);
        c->pages = grown;
        c->slots = uint16_t(n + 1);
    }
    OBJ_Object* data = BuildPage(c, int32_t(n), rec->page);
    if (!data) return -1;
    if (rec->page) {
        ISL_SetProperty(rec->page, DOC_PROP_SAVE_FORMAT, VXLPARAM(c->formatId));
        ISL_SetProperty(rec->page, DOC_PROP_FORMAT, VXLPARAM(c->formatId));
    }
    // Stored before placing, so if Place throws, the context already owns the data and will
    // destroy it.
    c->pages[n] = data;
    Place(rec->page, data);
    rec->out = data;
    return 0;
}

}  // namespace

int32_t PageReads() { return gReads.load(); }

// One more than the highest index loaded so far, not the number of pages held; unloading does not
// lower it.
int32_t PageSlots(const void* context) { return context ? static_cast<const Context*>(context)->slots : -1; }

int32_t PptDyna_Callback(int32_t operation, void* context, intptr_t argument) {
    auto* c = static_cast<Context*>(context);
    if (!c) return -1;
    // A nested call on a context that is already in a callback is refused, so a page cannot be
    // unloaded or the context destroyed in the middle of a load.
    if (c->flags & 1) return -1;
    c->flags |= 1;
    int32_t r = -1;
    try {
        switch (operation) {
        // Returns at once: the context is freed, so clearing the busy bit below would write to
        // released memory.
        case 1: return Destroy(c);
        case 2: {
            // With 3 slides, successive calls give 0, 1, 2 and then -1, with the position staying
            // at 2.
            const int32_t next = c->currentPage + 1;
            if (next < c->pageCount) {
                c->currentPage = next;
                if (argument) *reinterpret_cast<int16_t*>(argument) = int16_t(next);
                r = 0;
            }
            break;
        }
        case 3: r = Load(c, reinterpret_cast<LoadRecord*>(argument)); break;
        case 4: {
            const uint32_t n = uint32_t(uint16_t(argument));
            if (n < c->slots && c->pages[n]) {
                OBJ_DestroyObjectTrace(c->pages[n], VX_HERE);
                // The emptied slot makes the next load of this slide build it again.
                c->pages[n] = nullptr;
                r = 0;
            }
            break;
        }
        case 5: r = c->pageCount > 1 ? 0 : -1; break;
        default: break;
        }
    } catch (...) {
        r = HREADER_ERR_EXCEPTION;
    }
    c->flags &= ~1u;
    return r;
}

void* CreateContext(OBJ_Object* file, uint32_t formatId) {
    if (!file) return nullptr;
    char name[FLR_FULLNAME_SIZE] = {};
    if (!FLR_GetFullFilename(file, name) || !name[0]) return nullptr;
    auto* c = static_cast<Context*>(Alloc(1, sizeof(Context), "powerPointDyna"));
    if (!c) return nullptr;
    // The context's own reference, dropped in Destroy.
    OBJ_AddReferenceTrace(file, VX_HERE);
    c->file = file;
    c->formatId = formatId;
    c->currentPage = c->pageCount = -1;
    OBJ_Object* storage = nullptr;
    bool ok = false;
    if (FLR_OpenOleStorageFile(name, FLR_READ, &storage) == 0 && storage) {
        HReaderOpenBlock open{};
        open.file = storage;
        const int32_t rc = PptAdapter_Open(&open);
        // Kept before the result is checked: a failed open can still hand back an adapter, which
        // Destroy must close.
        c->adapter = open.handle;
        if (rc == 0) {
            HReaderPropertyBlock p{};
            p.handle = c->adapter;
            p.file = storage;
            p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
            p.valueType = 3;
            // A deck of 70000 slides is cut to 65535, which matches the last index Load accepts,
            // 65534.
            if (PptAdapter_Property(&p) == 0) c->pageCount = int32_t(std::min<uint32_t>(p.length, 0xFFFF));
            ok = c->pageCount > 0;
        }
        FLR_Close(storage);
    }
    if (!ok) {
        Destroy(c);
        return nullptr;
    }
    return c;
}

void* CreateResource(OBJ_Object* file, uint32_t formatId) {
    void* c = CreateContext(file, formatId);
    if (!c) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(PptDyna_Callback, c);
    // No resource took the context over, so it is destroyed here through the same callback.
    if (!resource) PptDyna_Callback(1, c, 0);
    return resource;
}

}  // namespace ppta

// The function-level try keeps exceptions from crossing the C boundary; the caller sees NULL
// instead.
extern "C" VX_EXPORT void* iPowerPoint_CreateDynaLoadResource(OBJ_Object* file, uint32_t formatId) try {
    return ppta::CreateResource(file, formatId);
} catch (...) {
    return nullptr;
}
