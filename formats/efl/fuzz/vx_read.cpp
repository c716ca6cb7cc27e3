// Vector file bytes read into a layer in either dialect (a style-referencing file against
// tables of its own): the read answers only the reader's codes, stays inside the bytes and
// leaves nothing behind once the layer is gone.
#include "vxread.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "vx/fmt.h"

namespace {

// The rectangles the tree keeps, in walk order, read without working any out.
void Kept(EEL_OBJECT* e, std::vector<EEL_MER>& out) {
    for (; e; e = e->next) {
        switch (EGF_GetObjectClass(e)) {
        case EEL_CLASS_GROUP: out.push_back(e->u.group.mer), Kept(e->u.group.first, out); break;
        case EEL_CLASS_POLYLINE: out.push_back(e->u.polyline.mer); break;
        case EEL_CLASS_POLYGON: out.push_back(e->u.polygon.mer); break;
        case EEL_CLASS_TEXT: out.push_back(e->u.text.mer); break;
        default: break;
        }
    }
}

// A layer read has the rectangles its closing pass gives, however the reader came by them.
void ExpectClosingPassRectangles(OBJ_Object* layer) {
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    if (!d || !d->root) return;
    std::vector<EEL_MER> read, again;
    Kept(d->root, read);
    EEL_CalcObjectMer(map, d->root);
    Kept(d->root, again);
    if (read.size() != again.size() || (!read.empty() && memcmp(read.data(), again.data(), read.size() * sizeof read[0]) != 0))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* layer = DOC_CreateLayer("fuzz", nullptr, DOC_LOADED, 0, 8, 0);
    if (!layer) return 0;
    if (!EEL_CreateEdtDesc(layer, 0, VX_HERE)) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return 0;
    }
    // Half the inputs read as a native document's layer, which is not pre-scanned.
    if (size && (data[size - 1] & 1)) ISL_SetProperty(layer, DOC_PROP_FORMAT, FMT_MPAGE_SMF_V30);
    DOC_StyleRecord tables{};
    for (int i = 0; i < 8; ++i) tables.lists[i] = STYLE_Create();
    uint8_t pen[40] = {}, text[184] = {}, fill[64] = {}, ellipse[56] = {};
    pen[16] = 0x10, text[88] = 1, fill[16] = 0x20, ellipse[20] = 0x30;
    STYLE_Append(tables.lists[5], sizeof pen, pen);
    STYLE_Append(tables.lists[7], sizeof text, text);
    STYLE_Append(tables.lists[4], sizeof fill, fill);
    STYLE_Append(tables.lists[6], sizeof ellipse, ellipse);
    if (auto* block = reinterpret_cast<VXLPARAM*>(ISL_GetProperty(layer, DOC_PROP_BLOCK))) block[2] = VXLPARAM(&tables);
    OBJ_Object* storage = nullptr;
    OBJ_Object* h = nullptr;
    // Another half read a file, which the reader maps whole: a memory file behind a path.
    const int fd = size && (data[size - 1] & 2) ? memfd_create("vx_read", 0) : -1;
    if (fd >= 0) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "/proc/self/fd");
        snprintf(spec.name, sizeof spec.name, "%d", fd);
        if (write(fd, data, size) != ssize_t(size) || FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0) h = nullptr;
    } else {
        storage = FLR_CreateMemoryStorage();
        if (storage && FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &h) == 0 && h) {
            if (size) FLR_Write(h, data, int32_t(size));
            int32_t high = 0;
            FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        } else {
            h = nullptr;
        }
    }
    if (h) {
        const int32_t r = iEFL_ReadVXFile(layer, h);
        switch (r) {
        case 0:
        case 6401:
        case 6403:
        case -6401:
        case -6403:
        case -6405:
        case -6406: break;
        default: abort();
        }
        if (r >= 0) ExpectClosingPassRectangles(layer);
        FLR_Close(h);
    }
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (fd >= 0) close(fd);
    if (auto* block = reinterpret_cast<VXLPARAM*>(ISL_GetProperty(layer, DOC_PROP_BLOCK))) block[2] = 0;
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
    return 0;
}
