// Undo and redo of the edit layer's last action, over the element library's lists.
#include "edt_entries.h"
#include "edt_tools.h"
#include "edt_undo.h"

#include "os/window.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace vx::edt {

namespace {

// After a step that changed the layer the whole window is repainted and the refresh after
// an edit recomputes the layer's extent; the menus follow in every case.
void Step(OBJ_Object* docwin, OBJ_Object* layer, bool redo) {
    Ctx c;
    if (!ResolveDocwin(docwin, &c)) return;
    OBJ_Object* view = LayerView(docwin, layer);
    const int32_t r = view ? (redo ? EEL_RedoLastUndo(view, nullptr) : EEL_UndoLastAction(view, nullptr)) : -1;
    if (r == 0) {
        if (VXHANDLE w = VXHANDLE(VIW_GetProperty(docwin, 109))) os::window::InvalidateRect(w, nullptr, false);
        VIW_SetProperty(docwin, 108, 1);
        if (EEL_EDTDESC* d = EditData(layer)) d->open1 = 1;
    }
    COM_UI_Refresh(docwin);
}

} // namespace

void FlushUndoRedo(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    if (!data) return;
    EEL_FlushUndoList(data);
    EEL_FlushRedoList(data);
}

void edt_FlushUndoRedo(OBJ_Object* layer) { FlushUndoRedo(layer); }
void edt_Undo(OBJ_Object* docwin, OBJ_Object* layer) { Step(docwin, layer, false); }
void edt_Redo(OBJ_Object* docwin, OBJ_Object* layer) { Step(docwin, layer, true); }

} // namespace vx::edt

int32_t iEDT_Undo(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    if (!docwin || !page || !layer) return 0;
    vx::edt::edt_Undo(docwin, layer);
    return 0;
}

int32_t iEDT_Redo(OBJ_Object* docwin, OBJ_Object* layer) {
    if (!docwin || !layer) return 0;
    vx::edt::edt_Redo(docwin, layer);
    return 0;
}
