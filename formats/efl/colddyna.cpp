// The dynamic resource of a COLD report file: the page list read once, pages built on
// demand and released on unload.
#include "cold.h"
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

namespace cold {

namespace {

// Load sets this as the layer's save format, while the layer's own format stays that of the report
// file.
constexpr uint32_t kVxFormat = FMT_EDT;
// Goes up as soon as the file is open for a build, so a page whose text or layout then fails is
// counted too.
uint64_t g_built = 0;

} // namespace

// Ends everything the record holds: the loaded pages, the colour tables, the overlay and the
// storage reference taken in MakeRecord. `r` is deleted here, so no caller may touch it
// afterwards.
void Destroy(Resource* r) {
    efl::ReleasePages(r->loaded);
    for (PageEntry& p : r->pages)
        if (p.colours) SEL_CLOR_Free(static_cast<SEL_CLOR*>(p.colours));
    if (r->overlay) EEL_DestroyObject(r->overlay);
    if (r->storage) OBJ_DestroyObjectTrace(r->storage, VX_HERE);
    delete r;
}

namespace {

// Moves to the next page and writes its index to block[0]. `current` changes only on success, so a
// page that is unset or does not build stops the walk there: with entry 1 unset, the first call
// gives 0 and the later ones give -1.
int32_t NextPage(Resource* r, intptr_t* block) {
    if (!block) return -1;
    // `current` starts at -1, so the first call asks for page 0; the sum is made in 64 bits so it
    // cannot overflow.
    const int64_t i = int64_t(r->current) + 1;
    if (i < 0 || i >= int64_t(r->pages.size()) || i > 32767 || !r->pages[size_t(i)].set) return -1;
    if (!r->pages[size_t(i)].built) {
        // A scan: the page is built to see that it builds; its elements are not kept.
        OBJ_Object* data = BuildPage(*r, size_t(i), nullptr);
        if (!data) return -1;
        OBJ_DestroyObjectTrace(data, VX_HERE);
    }
    r->current = int32_t(i);
    block[0] = intptr_t(i);
    return 0;
}

// block[0] is the page index and block[1] the layer, which may be null; block[2] receives the edit
// data. It is zeroed before the range check, so a failed load leaves no old pointer there.
int32_t Load(Resource* r, intptr_t* block) {
    if (!block) return -1;
    const intptr_t i = block[0];
    auto* layer = reinterpret_cast<OBJ_Object*>(block[1]);
    block[2] = 0;
    if (i < 0 || size_t(i) >= r->pages.size()) return -1;
    // The list grows to the highest page asked for, not to the page count: loading page 4 first
    // makes its size 5. DOC_DYNA_NAME_PAGE in Callback tests this size.
    if (r->loaded.size() <= size_t(i)) r->loaded.resize(size_t(i) + 1, nullptr);
    // A page still loaded is handed out again as the same object, and the layer's properties are
    // left alone.
    if (r->loaded[size_t(i)]) {
        block[2] = reinterpret_cast<intptr_t>(r->loaded[size_t(i)]);
        return 0;
    }
    if (layer) {
        ISL_SetProperty(layer, DOC_PROP_FORMAT, VXLPARAM(r->format));
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(kVxFormat));
    }
    SEL_TIME_Start(2, r->fileName.c_str());
    OBJ_Object* data = BuildPage(*r, size_t(i), layer);
    SEL_TIME_Stop(2);
    SEL_TIME_Write(2);
    if (!data) return -1;
    // From here the record holds the page, and Destroy or an unload releases it.
    r->loaded[size_t(i)] = data;
    block[2] = reinterpret_cast<intptr_t>(data);
    efl::PlacePage(layer, data);
    return 0;
}

} // namespace

uint64_t PagesBuilt() { return g_built; }

OBJ_Object* BuildPage(Resource& r, size_t i, OBJ_Object* layer) {
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    if (!data) return nullptr;
    if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) d->formatId = r.format;
    OBJ_Object* h = nullptr;
    if (FLR_Open(r.storage, FLR_READ, &h) != 0 || !h) {
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    ++g_built;
    std::string text;
    int32_t result = -1;
    iEFL_InitializeErrorLog();
    if (PageText(r, h, i, &text)) {
        // Without a layer the page is laid out on a map of the resource's own.
        MPL_Map own{};
        auto* map = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : &own;
        if (!map) map = &own;
        result = LayOut(r, layer, data, map, text);
    }
    iEFL_TerminateErrorLog(r.fileName.c_str());
    FLR_Close(h);
    // `result` is still -1 when PageText found nothing to show, so that case ends here as well as
    // a failed layout.
    if (result != 0) {
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    // Set only after a full success; NextPage then passes this page without a trial build.
    r.pages[i].built = true;
    efl::GivePalette(layer, r.pages[i].colours);
    return data;
}

// The function-level try turns any C++ exception, such as a failed allocation in a vector, into -1
// before it can reach the code that called back.
int32_t Callback(int32_t operation, void* context, intptr_t argument) try {
    auto* r = static_cast<Resource*>(context);
    if (!r) return -1;
    auto* block = reinterpret_cast<intptr_t*>(argument);
    switch (operation) {
    case DOC_DYNA_RELEASE: Destroy(r); return 0;
    case DOC_DYNA_NEXT_PAGE: return NextPage(r, block);
    case DOC_DYNA_CONTENT: return Load(r, block);
    case DOC_DYNA_UNLOAD_PAGE: return efl::UnloadPage(r->loaded, argument);
    case DOC_DYNA_NAME_PAGE: return r->loaded.size() > 1 ? 0 : -1;
    default: return -1;
    }
} catch (...) {
    return -1;
}

Resource* MakeRecord(OBJ_Object* storage, int32_t resolution, uint32_t format) try {
    if (!storage) return nullptr;
    char name[FLR_NAME_SIZE] = {};
    FLR_GetBaseFilename(storage, name);
    SEL_TIME_Start(1, name);
    auto* r = new (std::nothrow) Resource;
    if (!r) return nullptr;
    r->fileName = name;
    r->resolution = resolution > 0 ? resolution : 1200;
    r->format = format;
    OBJ_AddReferenceTrace(storage, VX_HERE);
    r->storage = storage;
    OBJ_Object* h = nullptr;
    // A file that cannot be opened still gives a record, but with an empty page list, so NextPage
    // and Load both answer -1.
    if (FLR_Open(storage, FLR_READ, &h) == 0 && h) {
        ReadPageList(*r, h);
        FLR_Close(h);
    }
    r->overlay = ReadOverlay();
    return r;
} catch (...) {
    return nullptr;
}

OBJ_Object* Create(OBJ_Object* storage, int32_t resolution, uint32_t format) {
    Resource* r = MakeRecord(storage, resolution, format);
    if (!r) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(Callback, r);
    // Without a resource nobody else holds the record, so it is ended here.
    if (!resource) Destroy(r);
    return resource;
}

} // namespace cold
