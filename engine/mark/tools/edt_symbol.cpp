// Placing a copy of a symbol layer's elements on an edit layer, with one undo item.
#include <algorithm>

#include "edt_symbol.h"
#include "edt_tools.h"

#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace vx::edt {

EEL_OBJECT* PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y) {
    EEL_EDTDESC* d = EditData(layer);
    EEL_EDTDESC* s = EditData(symbol);
    Ctx c;
    if (!d || !d->root || !s || !s->root || !ResolveDocwin(docwin, &c)) return nullptr;
    if (c.area && c.area->measurementMode) return nullptr;
    const MPL_Map* to = LayerMap(docwin, layer);
    const MPL_Map* from = LayerMap(docwin, symbol);
    if (!to) return nullptr;
    if (!from) from = to;
    const int32_t mode = MSG_GetCurMode();
    int32_t refused = 0;
    const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    EEL_OBJECT* copy = EEL_CopyObjectFromElemWithPerms(s->root, from, to, kind, &refused);
    if (refused) MSG_DispWarning(-1, -1, 818, 0, 0);
    if (copy) {
        if (EGF_GetObjectClass(copy) == EEL_CLASS_GROUP) copy->u.group.groupFlags &= ~(3u << 10);
        // The move and the append are one "add" for undo, not steps of their own.
        const uint32_t undoOn = d->undoOn;
        d->undoOn = 0;
        EEL_MER m{};
        if (EEL_GetObjectMer(copy, &m, to) == 0)
            EEL_MoveObject(LayerView(docwin, layer), copy, int32_t(int64_t(x) - m.x1), int32_t(int64_t(y) - m.y1));
        EEL_AppendObject(d->root, copy);
        copy->flags = (copy->flags & ~(3u << 10)) | EEL_FLAGS_STA;
        if (EEL_GetObjectMer(copy, &m, to) == 0) EEL_ExpandMer(&d->root->u.group.mer, &m);
        d->undoOn = undoOn;
        EEL_AddUndoItem(LayerView(docwin, layer), EEL_UNDO_ADD, copy, nullptr);
        d->open1 = 1;
    }
    MSG_ChangeMode(mode);
    return copy;
}

} // namespace vx::edt

void* iEDT_PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y) {
    if (!layer || !symbol) return nullptr;
    return vx::edt::PlaceSymbol(docwin, layer, symbol, x, y);
}
