// Editing commands and option dialogs a client runs without the engine's menus: a group
// command on a window's selection, undo and redo on a layer, and the options dialog on a
// chosen page (or the printer set-up).
#include <cstdint>
#include <iterator>

#include "os/window.h"

#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

// Client ids are resolved to engine objects, the state of the window, page or layer is tested, and
// only then is an engine command or dialog run. Undo and redo share one helper; the group command
// translates a small number through a table. Dialogs come from a second table, whose flags decide
// whether a document window and an active edit are required. A failed check ends the call with its
// error code before anything is run.
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kActiveEdit = 18;
constexpr int32_t k3DMode = 51;
constexpr int32_t kUndo = 1075, kRedo = 1076;

// Indexed by the client's command number minus 1, so the order matters although it is not numeric:
// command 4 reads entry 3, which is 1286.
constexpr int32_t kGroupCommands[15] = {1285, 1288, 1289, 1286, 1287, 1297, 1298, 1293,
                                        1294, 1299, 1300, 1301, 1302, 1305, 1306};

OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}

// The edit flag is read only for rows that also set window. Group and page go to CDL_Options,
// except in row 14, which leads to the printer set-up and leaves them unused.
struct DialogRow {
    int32_t id;
    bool window, edit;
    int32_t group, page;
};
// Group 0 in a window row: worked out from the page (dialogs 1 and 2).
constexpr DialogRow kDialogs[] = {
    {1, true, false, 0, 0},     {2, true, false, 0, 0},      {3, true, true, 4, 253},  {4, true, true, 4, 10},
    {5, true, true, 4, 13},     {6, false, false, 1, 0},     {7, false, false, 2, 0},  {8, false, false, 32, 0},
    {9, false, false, 16, 0},   {10, false, false, 4, 253},  {11, false, false, 4, 10}, {12, false, false, 4, 13},
    {13, false, false, 4, 96},  {14, false, false, 0, 0},    {15, true, true, 4, 96},  {16, false, false, 8, 0},
};

const DialogRow* DialogOf(int32_t id) {
    for (const DialogRow& d : kDialogs)
        if (d.id == id) return &d;
    return nullptr;
}

// The client names only a layer, so the document window is looked up from it; a layer without one
// gives VN_ERR_INVALID_OBJECT.
int32_t UndoOrRedo(const char* label, uint32_t layerID, bool undo) {
    VN_IMPL_FRAME(label, "layerID=%ld", long(layerID));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    auto* window = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_VIEW_OF_TYPE, OBJ_TYPE_DOCWIN, 0));
    if (call.Check(window != nullptr, VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    // Only bit 0 of the answer counts: 3 lets the edit go on, 2 ends in VN_ERR_NOT_ALLOWED.
    const int32_t enabled = CSL_CheckCommandEnabling(window, layer, undo ? kUndo : kRedo, 33);
    if (call.Check((enabled & 1) != 0, VN_ERR_NOT_ALLOWED).Failed()) return call.Result();
    // What the edit tools answer is theirs; the client hears success.
    if (undo) EDT_Undo(window, OBJ_GetParentTrace(layer, VX_HERE), layer);
    else EDT_Redo(window, layer);
    return call.Finish(0);
}

} // namespace

int32_t IMPL_SelectedSetCommand(uint32_t docwinID, int16_t command) {
    VN_IMPL_FRAME("SelectedSetCommand", "docwinID=%ld, command=%d", long(docwinID), int(command));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Failed() ? nullptr : call.Need(CurrentPage(docwin), VN_ERR_INVALID_PAGE);
    call.Check(command >= 1 && command <= 15, VN_ERR_INVALID_PARAMETERS);
    // This exit must stay ahead of the table access, since a command of 0 or 16 would index
    // outside it.
    if (call.Failed()) return call.Result();
    return call.Finish(CSU_ToolCommand(docwin, page, kGroupCommands[command - 1]) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_EditUndo(uint32_t layerID) { return UndoOrRedo("EditUndo", layerID, true); }
int32_t IMPL_EditRedo(uint32_t layerID) { return UndoOrRedo("EditRedo", layerID, false); }

int32_t IMPL_ShowDialog(uint32_t docwinID, int32_t dialogID) {
    VN_IMPL_FRAME("ShowDialog", "docwinID=%ld, dialogID=%d", long(docwinID), int(dialogID));
    if (call.Check(dialogID >= 1, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    COM_GUI frame;
    COM_InitGUI(&frame);
    frame.hwnd = COM_GetFrameWnd();
    const DialogRow* row = DialogOf(dialogID);
    // These dialogs hang on the frame window, so docwinID is not looked up and any value will do.
    // An unknown id such as 17 has no row and goes on to the window checks, so a bad docwinID is
    // reported before the bad id.
    if (row && !row->window) {
        if (dialogID == 14) CSU_PrintSetup(&frame);
        else CDL_Options(nullptr, &frame, row->group, row->page);
        return call.Finish(0);
    }
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    auto* gui = reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord));
    if (call.Check(gui && os::window::IsWindow(gui->hwnd), VN_ERR_INVALID_DOCWIN).Failed()) return call.Result();
    OBJ_Object* page = CurrentPage(docwin);
    call.Check(page && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) != 0, VN_ERR_INVALID_PAGE);
    call.Need(row, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const bool hasEdit = ISL_GetViewProperty(docwin, page, kActiveEdit) != 0;
    if (call.Check(!row->edit || hasEdit, VN_ERR_NO_ACTIVE_EDIT).Failed()) return call.Result();
    int32_t group = row->group, subpage = row->page;
    // Dialog 1 gets group 64 on a 3D page whose k3DMode property is 1, otherwise 32; its page
    // number stays 0.
    if (dialogID == 1) group = ISL_Is3D(page) && ISL_GetViewProperty(docwin, page, k3DMode) == 1 ? 64 : 32;
    if (dialogID == 2) group = 16, subpage = hasEdit ? 40 : 69;
    CDL_Options(docwin, gui, group, subpage);
    return call.Finish(0);
}
