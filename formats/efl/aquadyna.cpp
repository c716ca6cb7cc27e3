// The dynamic resource of an AQuA file: pages found one at a time, each remembered by where
// it starts and the state it starts with, and read into a layer when shown.
#include "aqua.h"
#include "efl_internal.h"

#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

#include <cstring>
#include <new>
#include "vx/fmt.h"

namespace aqua {

namespace {

// Serves an AQuA file as a dynamic resource whose pages are found and loaded on request through
// ResourceCallback. Finding a page and loading it both go through FetchPage, which starts each
// page at the offset and with the font state where the one before it ended, so pages must be
// scanned in order. The Resource keeps the storage reference, page entries and loaded edit data
// until Destroy.
constexpr uint32_t kVxFormat = FMT_EDT;
constexpr size_t kMaxPages = 32767;   // page numbers are 16-bit

uint32_t Position(OBJ_Object* h) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    return high == 0 && low >= 0 ? uint32_t(low) : 0;
}

// Without a layer this only scans, and a page already scanned returns at once. With a layer it
// reads again from the remembered start and hands the new edit data to the caller through out.
int32_t FetchPage(Resource* r, size_t i, OBJ_Object* layer, OBJ_Object** out) {
    if (i >= kMaxPages) return -1;
    // Growing the vector moves its entries, so this comes before the references are taken. The new
    // entry stays unscanned if the read fails, which is how DOC_DYNA_NEXT_PAGE recognises a failed
    // page.
    if (r->pages.size() <= i) r->pages.resize(i + 1);
    PageEntry& e = r->pages[i];
    if (e.scanned && !layer) return 0;
    if (i == 0) {
        e.start = 0;
        e.fontIn[0] = 0;
        e.sizeIn = 7;
        e.version = 2.0;
    } else {
        const PageEntry& before = r->pages[i - 1];
        e.start = before.end;
        std::memcpy(e.fontIn, before.fontOut, sizeof e.fontIn);
        e.sizeIn = before.sizeOut;
        e.version = before.version;
    }
    OBJ_Object* data = nullptr;
    if (layer) {
        data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
        if (!data) return -1;
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) d->formatId = kFormat;
    }
    OBJ_Object* h = nullptr;
    if (FLR_Open(r->storage, FLR_READ, &h) != 0 || !h) {
        if (data) OBJ_DestroyObjectTrace(data, VX_HERE);
        return -1;
    }
    FLR_Seek(h, int32_t(e.start), nullptr, FLR_SEEK_SET);
    if (ReadPage(layer, data, h, r->resolution, &e) != 0) {
        if (data) OBJ_DestroyObjectTrace(data, VX_HERE);
        FLR_Close(h);
        return -1;
    }
    e.scanned = true;
    // The end is taken while the handle still stands where ReadPage stopped; it becomes the next
    // page's start.
    e.end = Position(h);
    FLR_Close(h);
    if (layer) {
        efl::GivePalette(layer, e.colours);
        if (out) *out = data;
    }
    return 0;
}

// block[0] is the page index and block[1] the layer; block[2] receives the edit data, or 0. A page
// already loaded is returned as it is.
int32_t Load(Resource* r, intptr_t* block) {
    if (!block) return -1;
    const intptr_t i = block[0];
    auto* layer = reinterpret_cast<OBJ_Object*>(block[1]);
    block[2] = 0;
    if (i < 0 || size_t(i) >= kMaxPages) return -1;
    if (r->layers.size() <= size_t(i)) r->layers.resize(size_t(i) + 1, nullptr);
    if (r->layers[size_t(i)]) {
        block[2] = reinterpret_cast<intptr_t>(r->layers[size_t(i)]);
        return 0;
    }
    if (!layer) return -1;
    ISL_SetProperty(layer, DOC_PROP_FORMAT, VXLPARAM(kFormat));
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(kVxFormat));
    char name[FLR_NAME_SIZE] = {};
    if (auto* st = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE))) FLR_GetBaseFilename(st, name);
    SEL_TIME_Start(2, name);
    OBJ_Object* data = nullptr;
    const int32_t result = FetchPage(r, size_t(i), layer, &data);
    SEL_TIME_Stop(2);
    SEL_TIME_Write(2);
    if (data) {
        // The resource keeps the edit data from here on, until the page is unloaded or Destroy
        // releases it.
        r->layers[size_t(i)] = data;
        block[2] = reinterpret_cast<intptr_t>(data);
        efl::PlacePage(layer, data);
    }
    return result;
}

} // namespace

void Destroy(Resource* r) {
    if (!r) return;
    if (r->storage) OBJ_DestroyObjectTrace(r->storage, VX_HERE);
    efl::ReleasePages(r->layers);
    for (PageEntry& p : r->pages)
        if (p.colours) SEL_CLOR_Free(static_cast<SEL_CLOR*>(p.colours));
    delete r;
}

// The try around the whole body turns an exception, such as a failed allocation in a resize, into
// -1 instead of letting it reach the caller.
int32_t ResourceCallback(int32_t operation, void* context, intptr_t argument) try {
    auto* r = static_cast<Resource*>(context);
    if (!r) return -1;
    auto* block = reinterpret_cast<intptr_t*>(argument);
    switch (operation) {
    case DOC_DYNA_RELEASE: Destroy(r); return 0;
    case DOC_DYNA_NEXT_PAGE: {
        if (!block) return -1;
        const int64_t i = int64_t(r->current) + 1;
        if (i < 0 || size_t(i) >= kMaxPages) return -1;
        // A page whose scan failed stays unscanned and answers at once.
        if (size_t(i) < r->pages.size() && !r->pages[size_t(i)].scanned) return -1;
        if (FetchPage(r, size_t(i), nullptr, nullptr) != 0) return -1;
        // The position advances only after a successful scan. It starts at -1, so the first
        // request yields page 0.
        r->current = int32_t(i);
        block[0] = intptr_t(i);
        return 0;
    }
    case DOC_DYNA_CONTENT: return Load(r, block);
    case DOC_DYNA_UNLOAD_PAGE: return efl::UnloadPage(r->layers, argument);
    case DOC_DYNA_NAME_PAGE:
        // Answers whether there is a second page, without moving r->current.
        if (r->pages.size() > 1 && r->pages[1].scanned) return 0;
        return FetchPage(r, 1, nullptr, nullptr);
    default: return -1;
    }
} catch (...) {
    return -1;
}

Resource* MakeRecord(OBJ_Object* storage, int32_t resolution) try {
    if (!storage) return nullptr;
    char name[FLR_NAME_SIZE] = {};
    FLR_GetBaseFilename(storage, name);
    SEL_TIME_Start(1, name);
    auto* r = new (std::nothrow) Resource;
    if (!r) return nullptr;
    // A resolution of zero or less falls back to 1200.
    r->resolution = resolution > 0 ? resolution : 1200;
    OBJ_AddReferenceTrace(storage, VX_HERE);
    r->storage = storage;
    return r;
} catch (...) {
    return nullptr;
}

OBJ_Object* CreateResource(OBJ_Object* storage, int32_t resolution) {
    Resource* r = MakeRecord(storage, resolution);
    if (!r) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(ResourceCallback, r);
    // Without a resource no release call will come, so the record and its storage reference are
    // given up here.
    if (!resource) Destroy(r);
    return resource;
}

} // namespace aqua
