// The dynamic page resource of a formatted-text document.
#include "etxdyna.h"

#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace etx {

namespace {

constexpr MSGID kMsgLayoutStalled = 1218;

int32_t Count(const EtxDynaResource* r) { return LST_Count(r->pages); }

// Lays page n out without output; a page that leaves the layout where the page before left
// it means the document no longer advances, which ends its pages.
bool PageExists(EtxDynaResource* r, int32_t n) {
    if (n < 0 || n > 32767) return false;
    SEL_TIME_Start(0x1000, "etxdyna");
    const int32_t made = EtxFmtDocSheet(r->doc, n, nullptr);
    SEL_TIME_Stop(0x1000);
    SEL_TIME_Write(0x1000);
    if (!made) return false;
    if (n > 1 && EtxFmtDocSnapshotsEqual(r->doc, n + 1)) {
        if (!r->errorShown) {
            MSG_DispError_Named(-1, 0, kMsgLayoutStalled, 0, 0, "etxdyna.c", 277);
            r->errorShown = 1;
        }
        return false;
    }
    return true;
}

void DestroyData(OBJ_Object*& data, int line) {
    if (data) OBJ_DestroyObjectTrace(data, "etxdyna.c", line);
    data = nullptr;
}

OBJ_Object* MakePage(EtxDynaResource* r, int32_t n, OBJ_Object* layer) {
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, "etxdyna.c", 372);
    if (!data) return nullptr;
    EEL_EDTDESC* desc = EEL_GetEdtDesc(data);
    if (!desc || !desc->root) {
        DestroyData(data, 398);
        return nullptr;
    }
    SEL_TIME_Start(2, "etxdyna");
    EEL_OBJECT* element = nullptr;
    const int32_t made = EtxFmtDocSheet(r->doc, n, &element);
    SEL_TIME_Stop(2);
    if (!made || !element) {
        if (element) EEL_DestroyObject(element);
        DestroyData(data, 398);
        return nullptr;
    }
    if (layer) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);  // the pages draw in the text's own colours
    desc->formatId = r->sourceFormat;
    EEL_MER mer;
    EEL_AppendObject(desc->root, element);
    if (EEL_GetObjectMer(element, &mer, nullptr) == 0) EEL_ExpandMer(&desc->root->u.group.mer, &mer);
    if (layer) {
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        // The page's elements are laid out at the document's resolution: the layer's map is
        // told so, or its extent and its elements disagree by the ratio of the two.
        if (map) MPL_SetElemMap(r->resolution, r->resolution, 0, 0, map);
        MPL_Rect m{}, w{};
        if (map && EEL_GetObjectMer(desc->root, &mer, map) == 0) {
            m = MPL_Rect{mer.x1, mer.x2, mer.y1, mer.y2};
            if (MPL_XWORKtoWORK(&m, &w) == 0) {
                MPL_SetCOMPloc(w.x1, w.y1, w.x2 - w.x1 + 1, w.y2 - w.y1 + 1, map);
                if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) MPL_GetMER(extent, map);
            }
        }
    }
    return data;
}

int32_t Load(EtxDynaResource* r, intptr_t* block) {
    if (!block) return -1;
    const int32_t n = int32_t(block[0]);
    if (n < 0 || n > 32766) return -1;
    auto* layer = reinterpret_cast<OBJ_Object*>(block[1]);
    if (n >= Count(r)) {
        const int32_t grow = n - Count(r) + 1;
        if (LST_InsertItems(reinterpret_cast<void**>(&r->pages), int32_t(sizeof(OBJ_Object*)), Count(r), grow) != 0)
            return -1;
    }
    if (n >= Count(r)) return -1;
    if (r->pages[n]) {
        block[2] = reinterpret_cast<intptr_t>(r->pages[n]);
        return 0;
    }
    if (layer) {
        ISL_SetProperty(layer, DOC_PROP_FORMAT, VXLPARAM(r->sourceFormat));
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(r->layerFormat));
        ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, 8);
    }
    OBJ_Object* data = MakePage(r, n, layer);
    // Asking for the page after it marks the document's settings complete at the last page.
    if (data) PageExists(r, n + 1);
    r->pages[n] = data;
    block[2] = reinterpret_cast<intptr_t>(data);
    return data ? 0 : -1;
}

void Destroy(EtxDynaResource* r) {
    // The pages' elements hold text objects of the document's tree: they go first.
    for (int32_t i = 0; i < Count(r); ++i) DestroyData(r->pages[i], 220);
    if (r->pages) LST_DeleteItems(reinterpret_cast<void**>(&r->pages), int32_t(sizeof(OBJ_Object*)), 0, Count(r));
    EtxFmtDocRelease(r->doc);
    RMM_Free(r);
}

// Appends the page's label to the name the core has made, within the room it gives.
int32_t Label(EtxDynaResource* r, intptr_t* block) {
    if (!block || !block[1]) return -1;
    const int32_t n = int32_t(block[0]);
    char* name = reinterpret_cast<char*>(block[1]);
    const intptr_t room = block[2];
    if (n < 0 || room < 1) return -1;
    if (!r->doc || size_t(n) >= r->doc->labels.size() || r->doc->labels[size_t(n)].empty()) return -1;
    const std::vector<char>& label = r->doc->labels[size_t(n)];
    const size_t at = std::strlen(name);
    const size_t k = std::min(label.size(), size_t(room) - 1);
    std::memcpy(name + at, label.data(), k);
    name[at + k] = 0;
    return 0;
}

}  // namespace

int32_t EtxDynaCallback(int32_t code, void* record, intptr_t argument) {
    auto* r = static_cast<EtxDynaResource*>(record);
    auto* block = reinterpret_cast<intptr_t*>(argument);
    if (!r) return -1;
    switch (code) {
    case 1:
        Destroy(r);
        return 0;
    case 2: {
        if (!block) return -1;
        const int32_t n = r->lastPage + 1;
        if (!PageExists(r, n)) return -1;
        r->lastPage = int16_t(n);
        block[0] = n;
        return 0;
    }
    case 3:
        return Load(r, block);
    case 4: {
        const intptr_t n = argument;
        if (n < 0 || n >= Count(r) || !r->pages[n]) return -1;
        DestroyData(r->pages[n], 458);
        return 0;
    }
    case 5:
        if (r->secondPage < 0) r->secondPage = PageExists(r, 1) ? 1 : 0;
        return r->secondPage == 1 ? 0 : -1;
    case 6:
        // The formatted document keeps no font remap table of its own.
        return -1;
    case 7:
        return Label(r, block);
    default:
        return -1;
    }
}

EtxDynaResource* EtxDynaRecordCreate(const void* loadHeader, EtxSource* source, int16_t resolution,
                                     uint32_t sourceFormat, uint32_t layerFormat) {
    if (!source || resolution <= 0) return nullptr;
    auto* r = static_cast<EtxDynaResource*>(RMM_AllocName(1, sizeof(EtxDynaResource), "etxdyna.c", 115));
    if (!r) return nullptr;
    std::memset(r, 0, sizeof *r);
    r->lastPage = -1;
    r->secondPage = -1;
    r->resolution = resolution;
    r->sourceFormat = sourceFormat;
    r->layerFormat = layerFormat;
    if (loadHeader) std::memcpy(r->header, loadHeader, sizeof r->header);
    // The header's first bytes name the timing entries.
    char name[64] = {};
    std::memcpy(name, r->header, sizeof name - 1);
    SEL_TIME_Start(1, name);
    r->doc = EtxFmtDocCreate(source, sourceFormat, resolution);
    if (!r->doc) {
        RMM_Free(r);
        return nullptr;
    }
    return r;
}

OBJ_Object* EtxDynaCreate(const void* loadHeader, EtxSource* source, int16_t resolution, uint32_t sourceFormat,
                          uint32_t layerFormat) {
    EtxDynaResource* r = EtxDynaRecordCreate(loadHeader, source, resolution, sourceFormat, layerFormat);
    if (!r) return nullptr;
    OBJ_Object* resource = DOC_CreateDynaResource(EtxDynaCallback, r);
    if (!resource) {
        // A refused resource leaves the source with the caller, who destroys it.
        r->doc->source = nullptr;
        Destroy(r);
    }
    return resource;
}

}  // namespace etx
