// Vector object description records from fuzz bytes placed on an edit layer: the record's
// own size is the description size, so every count and text must be checked against it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/api.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

struct World {
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edt = nullptr;
    uint32_t id = 0;
};

World* Make() {
    static World w;
    static bool made = false;
    if (made) return w.edt ? &w : nullptr;
    made = true;
    DOC_InstallObjectHooks();
    EEL_InstallCoreHooksForTests();
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    OBJ_Object* page = DOC_CreateNewPage();
    if (!doc || !page || OBJ_InsertObjectTrace(doc, doc, page, VX_HERE) != 0) return nullptr;
    w.layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 3, 0);
    if (!w.layer || OBJ_InsertObjectTrace(page, page, w.layer, VX_HERE) != 0) return nullptr;
    w.edt = EEL_GetEdtDesc(EEL_CreateEdtDesc(w.layer, 0, VX_HERE));
    MPL_Map* map = MPL_AllocMap();
    if (!w.edt || !map || !w.edt->root) return nullptr;
    MPL_SetResolution(200, 200, 1, 0, map);
    ISL_SetViewProperty(nullptr, w.layer, DOC_VIEW_MAP, VXLPARAM(map));
    w.id = OBJ_GetObjectIDTrace(w.layer, VX_HERE);
    return &w;
}

void FreeIds(OBJ_Object* layer, EEL_OBJECT* e) {
    while (ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(e)) != 0) ELS_Func(layer, ELS_FREE_ID, 0, VXLPARAM(e));
    if (e->type == EEL_TYPE_GROUP)
        for (EEL_OBJECT* m = e->u.group.first; m; m = m->next) FreeIds(layer, m);
}

// Every element placed goes again, its ids and its members' with it, so the next input starts
// from an empty layer.
void Clear(World& w) {
    EEL_OBJECT* root = w.edt->root;
    while (EEL_OBJECT* e = root->u.group.first) {
        FreeIds(w.layer, e);
        EEL_RemoveObject(root, e);
        EEL_DestroyObject(e);
    }
    root->u.group.mer = EEL_MER{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World* w = Make();
    if (!w || size < 1 || size > 65535) return 0;
    // The first byte chooses a hotspot; the rest is the record, its size the description size.
    std::vector<uint8_t> record(data + 1, data + size);
    const int32_t rc = IMPL_PlaceVectorObject(w->id, record.data(), uint16_t(record.size()), int16_t(data[0] & 1),
                                              "H1", "data");
    static const int32_t kCodes[] = {0, -1, -2, -4, -8, -16, -45, -53};
    bool known = false;
    for (int32_t c : kCodes) known = known || c == rc;
    if (!known) __builtin_trap();
    // A placed element can be described again.
    if (rc == 0 && w->edt->root->u.group.last) {
        EEL_OBJECT* e = w->edt->root->u.group.last;
        auto id = uint32_t(ELS_Func(w->layer, ELS_GET_ID, 0, VXLPARAM(e)));
        if (!id) id = uint32_t(ELS_Func(w->layer, ELS_SET_ID, 0, VXLPARAM(e)));
        std::vector<uint8_t> out(65535);
        uint16_t got = 0;
        if (id) IMPL_GetVectorObjectDescription(w->id, id, 65535, out.data(), &got);
    }
    Clear(*w);
    return 0;
}
