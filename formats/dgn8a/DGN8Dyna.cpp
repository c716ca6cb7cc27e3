// The page resource of a design file: pages counted once, read on demand into edit data,
// cached until unloaded, placed on their page and sharing one import mapping.
#include "dgn8a.h"

#include "vx/com.h"
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace dgn8a {

namespace {

// One context stands behind one page resource: CreateContext builds it, DynaCallback changes it
// and Destroy releases it. The code counts on Alloc handing out zeroed memory, since flags, pages,
// slots and reader are not set before Destroy may read them after a failed open.
struct Context {
    // Bit 0 is the busy mark: while it is set, DynaCallback answers -1 whatever is asked.
    uint32_t flags;
    OBJ_Object* file;
    uint32_t formatId;
    // Starts at -1, so the first step of operation 2 lands on page 0.
    int32_t currentPage;
    // -1 until the reader has counted, then at most 65535; Load and operation 2 treat it as the
    // exclusive upper bound.
    int32_t pageCount;
    OBJ_Object** pages;   // `slots` entries, each NULL or a loaded page's edit data
    // One more than the highest page index loaded so far. Unloading empties an entry but does not
    // shrink the array.
    uint16_t slots;
    // Stays open from CreateContext to Destroy, while a file handle is opened and closed again
    // around each page read.
    void* reader;
};

// Load record {page index, page object, loaded data out} and name record {page index, text,
// characters still free}: pointer-width words.
struct LoadRecord {
    intptr_t index;
    OBJ_Object* page;
    OBJ_Object* out;
};
struct NameRecord {
    intptr_t index;
    char* text;
    intptr_t size;
};

// Also clears up a context that CreateContext could not finish, hence the null tests. The answer
// is the reader's closing result, 0 when there was no reader and -1 for a null context; c is freed
// memory afterwards.
int32_t Destroy(Context* c) {
    if (!c) return -1;
    if (c->file) OBJ_DestroyObjectTrace(c->file, VX_HERE);
    for (uint32_t i = 0; c->pages && i < c->slots; ++i)
        if (c->pages[i]) OBJ_DestroyObjectTrace(c->pages[i], VX_HERE);
    Free(c->pages);
    int32_t result = 0;
    if (c->reader) result = DGN8A_CloseReader(&c->reader);
    Free(c);
    return result;
}

// The layer's document: the engine's layers sit on pages, which sit in the document that
// holds the one import mapping of all its pages.
OBJ_Object* MappingHolder(OBJ_Object* layer) {
    OBJ_Object* parent = layer ? OBJ_GetParentTrace(layer, VX_HERE) : nullptr;
    if (parent && OBJ_GetTypeTrace(parent, VX_HERE) == OBJ_TYPE_PAGE)
        if (OBJ_Object* doc = OBJ_GetParentTrace(parent, VX_HERE); doc && OBJ_GetTypeTrace(doc, VX_HERE) == OBJ_TYPE_DOCUMENT)
            return doc;
    // Any other nesting falls back to the direct parent, which may be null, so callers test the
    // holder before using it.
    return parent;
}

MPL_Map* MapOf(OBJ_Object* o) { return o ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, o, DOC_VIEW_MAP)) : nullptr; }

// Sets the page's map from the bounds of the edit data's root. Missing data, a missing map or
// empty bounds leave the map as it was.
void Place(OBJ_Object* page, OBJ_Object* data) {
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    MPL_Map* map = MapOf(page);
    if (!d || !d->root || !map) return;
    EEL_MER mer{};
    MPL_Rect work{};
    if (EEL_GetObjectMer(d->root, &mer, map) != 0 || mer.x1 == EEL_MER_EMPTY || MPL_XWORKtoWORK(&mer, &work) != 0) return;
    // Inclusive corners: a page as wide as the whole coordinate range stops at the largest size.
    auto extent = [](int32_t a, int32_t b) { return int32_t(std::clamp<int64_t>(int64_t(b) - a + 1, 0, INT32_MAX)); };
    // Corners 0 and 99 give a size of 100, and reversed corners give 0. The sum is done in 64 bits
    // because the full 32-bit range would overflow before the clamp.
    MPL_SetCOMPloc(work.x1, work.y1, extent(work.x1, work.x2), extent(work.y1, work.y2), map);
    if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(page, DOC_PROP_EXTENT))) MPL_GetMER(extent, map);
}

// Reads page n into new edit data that the caller then owns, or gives null. With a null page the
// data is still read, but nothing is placed and no message or mapping is stored.
OBJ_Object* ReadPage(Context* c, int32_t n, OBJ_Object* page) {
    OBJ_Object* file = nullptr;
    if (FLR_Open(c->file, 1, &file) != 0 || !file) return nullptr;
    // Declared right after the open so that the handle is closed on each return below.
    struct Close {
        OBJ_Object* f;
        ~Close() { FLR_Close(f); }
    } close{file};
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    if (!data) return nullptr;
    if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) d->formatId = c->formatId;
    DGN8APageBlock b{};
    b.handle = c->reader;
    b.file = file;
    // Page 3 is asked for as "Page: 3", with the same number in pageIndex; reference attachments
    // use the "Model: " form and an index of -1.
    snprintf(b.selector, sizeof b.selector, "%s%d", "Page: ", n);
    b.pageIndex = n;
    b.edtDesc = data;
    b.view = page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
    // A layer's descriptor without a map of its own: the layer's map places the page.
    if (!b.view || !MapOf(b.view)) b.view = page;
    OBJ_Object* holder = MappingHolder(page);
    const EFL_ImportInfo* had = holder ? reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(holder, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
    // The reader works on a copy: the document keeps its own.
    EFL_ImportInfo* mapping = nullptr;
    if (had) {
        mapping = static_cast<EFL_ImportInfo*>(Alloc(1, sizeof(EFL_ImportInfo), "DGN8Dyna"));
        if (!mapping) {
            OBJ_DestroyObjectTrace(data, VX_HERE);
            return nullptr;
        }
        // The stored block may be smaller than the structure, so no more than its real size is
        // copied.
        memcpy(mapping, had, std::min(sizeof(EFL_ImportInfo), RMM_Size(had)));
    }
    b.importInfo = &mapping;
    // These stay at -1 when the page has no loaded raster with a map.
    b.rasterXres = b.rasterYres = -1;
    MPL_Rect rasterWork{};
    if (OBJ_Object* raster = page ? COM_GetLoadedRaster(page) : nullptr) {
        if (MPL_Map* rm = MapOf(raster)) {
            b.rasterXres = MPL_GetXres(rm);
            b.rasterYres = MPL_GetYres(rm);
            MPL_Rect mer{};
            MPL_GetMER(&mer, rm);
            MPL_PAGEtoWORK(&mer, &rasterWork, rm);
            b.rasterWorkRect = &rasterWork;
            b.rasterLayerRect = ISL_GetProperty(raster, DOC_PROP_EXTENT);
        }
    }
    const int32_t result = DGN8A_LoadPage(&b);
    if (result != 0) {
        Free(mapping);
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    if (page) {
        HReaderPropertyBlock p{};
        p.handle = c->reader;
        p.file = file;
        p.propertyId = HREADER_PROPERTY_MESSAGE;
        p.valueType = 3;
        if (DGN8A_QueryProperty(&p) == 0 && p.valueType == HREADER_VALUE_TEXT && p.length > 0) {
            // A longer message is cut to 1023 characters; the attribute's size counts the
            // terminator as well.
            char text[1024];
            snprintf(text, sizeof text, "%s", p.text);
            ISL_SetUserAttribute(page, "*** External File Dependencies ***", int32_t(strlen(text)) + 1, text);
        }
        Place(page, data);
        // Only a mapping the reader made itself goes to the holder, so the first page read fixes
        // the mapping that later pages receive as their copy.
        if (!had && mapping && holder) ISL_SetProperty(holder, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(mapping));
    }
    Free(mapping);
    return data;
}

// A page already loaded is answered from the cache without being read or placed again. rec->out is
// the cached object itself: it belongs to the context and goes away with operation 4 or Destroy.
int32_t Load(Context* c, LoadRecord* rec) {
    // A page past the count would read whatever model the storage reader falls back on.
    if (!rec || rec->index < 0 || rec->index > 0xFFFF || rec->index >= c->pageCount) return -1;
    const uint32_t n = uint32_t(rec->index);
    if (n < c->slots && c->pages[n]) {
        rec->out = c->pages[n];
        return 0;
    }
    if (n >= c->slots) {
        // The index is below pageCount, which is capped at 65535, so n + 1 still fits the 16-bit
        // slots. Loading page 4 first makes five slots, the first four of them empty.
        const uint32_t slots = n + 1;
        auto* grown = static_cast<OBJ_Object**>(Alloc(slots, sizeof(OBJ_Object*), "DGN8Dyna"));
        if (!grown) return -1;
        if (c->pages) memcpy(grown, c->pages, sizeof(OBJ_Object*) * c->slots);
        Free(c->pages);
        c->pages = grown;
        c->slots = uint16_t(std::min<uint32_t>(slots, 0xFFFF));
    }
    OBJ_Object* data = ReadPage(c, int32_t(n), rec->page);
    if (!data) return -1;
    if (rec->page) ISL_SetProperty(rec->page, DOC_PROP_SAVE_FORMAT, VXLPARAM(c->formatId));
    // Stored only after a successful read, so a failed page leaves its slot empty and can be asked
    // for again.
    c->pages[n] = data;
    if (rec->page) Place(rec->page, data);
    rec->out = data;
    return 0;
}

// Appends the page's name to the text already in rec->text, which must therefore be terminated on
// entry. The index travels in p.length, and the answer comes back in p.text.
int32_t Name(Context* c, NameRecord* rec) {
    if (!rec || !rec->text) return -1;
    HReaderPropertyBlock p{};
    p.handle = c->reader;
    p.propertyId = 1;
    p.valueType = 3;
    p.length = uint32_t(rec->index);
    const int32_t result = DGN8A_QueryProperty(&p);
    if (p.valueType != HREADER_VALUE_TEXT) return -1;
    if (result == 0 && rec->size > 0) {
        // At most the room the caller has, and always terminated inside it.
        strncat(rec->text, p.text, size_t(rec->size - 1));
    }
    return result;
}

}  // namespace

// Operations do not nest: a call made while another is running finds the busy mark and gets -1.
// Unknown operations and a null context get -1 too.
int32_t DynaCallback(int32_t operation, void* context, intptr_t argument) {
    auto* c = static_cast<Context*>(context);
    if (!c) return -1;
    if (c->flags & 1) return -1;
    c->flags |= 1;
    int32_t r = -1;
    try {
        switch (operation) {
        // Returns at once because c has been freed and its busy mark can no longer be cleared.
        case 1: return Destroy(c);
        case 2: {
            const int32_t next = c->currentPage + 1;
            if (next < c->pageCount) {
                c->currentPage = next;
                // The step is taken even without an argument; at the last page currentPage stays
                // put and the answer is -1.
                if (argument) *reinterpret_cast<int16_t*>(argument) = int16_t(next);
                r = 0;
            }
            break;
        }
        case 3: r = Load(c, reinterpret_cast<LoadRecord*>(argument)); break;
        case 4: {
            // Only the low 16 bits of the argument count. Unloading a page that is not loaded
            // answers -1, and a later operation 3 reads it afresh.
            const uint32_t n = uint32_t(uint16_t(argument));
            if (n < c->slots && c->pages[n]) {
                OBJ_DestroyObjectTrace(c->pages[n], VX_HERE);
                c->pages[n] = nullptr;
                r = 0;
            }
            break;
        }
        case 5: r = c->pageCount >= 2 ? 0 : -1; break;
        case 7: r = Name(c, reinterpret_cast<NameRecord*>(argument)); break;
        default: break;
        }
    } catch (...) {
        // The busy mark stays: the resource answers nothing more.
        return HREADER_ERR_EXCEPTION;
    }
    c->flags &= ~1u;
    return r;
}

// Sets or clears the same bit DynaCallback tests. While it is set even the destroy operation is
// refused; clearing it also reopens a context that an exception left marked.
int32_t DynaBusy(void* context, int32_t busy) {
    auto* c = static_cast<Context*>(context);
    if (!c) return -1;
    c->flags = busy ? (c->flags | 1u) : (c->flags & ~1u);
    return 0;
}

// Counts slots, not loaded pages: after loading page 4 alone the answer is 5.
int32_t PageSlots(const void* context) { return context ? static_cast<const Context*>(context)->slots : -1; }

// Takes its own reference on the file, which Destroy gives back. The context is returned only when
// the reader opened and the page count came back as a number.
void* CreateContext(OBJ_Object* file, uint32_t formatId) {
    if (!file) return nullptr;
    auto* c = static_cast<Context*>(Alloc(1, sizeof(Context), "DGN8Dyna"));
    if (!c) return nullptr;
    OBJ_AddReferenceTrace(file, VX_HERE);
    c->file = file;
    c->formatId = formatId;
    c->currentPage = c->pageCount = -1;
    OBJ_Object* handle = nullptr;
    bool ok = false;
    if (FLR_Open(file, 1, &handle) == 0 && handle) {
        HReaderOpenBlock open{};
        open.file = handle;
        if (DGN8A_OpenReader(&open) == 0) {
            c->reader = open.handle;
            HReaderPropertyBlock p{};
            p.handle = c->reader;
            p.file = handle;
            p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
            p.valueType = 3;
            if (DGN8A_QueryProperty(&p) == 0 && p.valueType == HREADER_VALUE_NUMBER) {
                c->pageCount = int32_t(std::min<uint32_t>(p.length, 0xFFFF));
                ok = true;
            }
        }
        FLR_Close(handle);
    }
    if (!ok) {
        // Destroy undoes whatever was reached: the file reference, and the reader if it had
        // opened.
        Destroy(c);
        return nullptr;
    }
    return c;
}

}  // namespace dgn8a

extern "C" VX_EXPORT void* iDGN8_CreateDynaLoadResource(OBJ_Object* file, uint32_t formatId) try {
    if (!file) return nullptr;
    void* c = dgn8a::CreateContext(file, formatId);
    if (!c) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(dgn8a::DynaCallback, c);
    if (!resource) {
        // Until the resource exists nothing else owns the context, so it is destroyed here through
        // the resource's own operation 1.
        dgn8a::DynaCallback(1, c, 0);
        return nullptr;
    }
    return resource;
} catch (...) {
    return nullptr;
}
