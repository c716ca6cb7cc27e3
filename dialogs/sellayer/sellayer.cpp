// The layer pick: the layers of a page that suit a command, as a list to choose from; no
// dialog when only one suits.
#include <cstring>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

enum : int32_t {
    kPrompt = 5000, kList = 5001, kHelpId = 1152, kMsgNone = 1149,
    kExportCommand = 1212, kAttributesCommand = 1220,
};
// These are masks, not bit positions: 16 is bit 4 and 4 is bit 2.
constexpr uint32_t kNeedsBit4 = 16, kCommandBit2 = 4;

// The request the dialog runs with (32 bytes).
struct LayerPickRequest {
    int32_t title, okLabel, prompt;
    uint32_t pad;
    // Set by Choose; it points at a layer of the page and is not owned by the request.
    OBJ_Object* result;
    int32_t needsBit4, skipEmptyVector;
    OBJ_Object* page;
    int32_t command;
};

OBJ_Object* First(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, __FILE__, __LINE__); }
OBJ_Object* Next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, __FILE__, __LINE__); }

// Used both to count the layers and to fill the list, so the two agree. The commands add demands
// of their own: 1220 needs bit 4 even when needsBit4 is 0.
bool Suits(OBJ_Object* layer, int32_t needsBit4, int32_t skipEmptyVector, int32_t command) {
    if (DOC_Validate(layer, 8, 0, 0) != 0) return false;
    const uint32_t flags = uint32_t(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS));
    if (needsBit4 && !(flags & kNeedsBit4)) return false;
    // Raster layers pass without a count of their elements; another kind needs at least one.
    if (skipEmptyVector && ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER &&
        EEL_CountAllObjects(layer) < 1)
        return false;
    if (command == kExportCommand && !(flags & kCommandBit2)) return false;
    if (command == kAttributesCommand && !(flags & kNeedsBit4)) return false;
    return true;
}

// Valid from Init until the dialog has returned. There is a single slot, so a second pick opened
// inside the first would replace its request.
LayerPickRequest* g_request = nullptr;

void Init(VXHANDLE d, LayerPickRequest* r) {
    g_request = r;
    DLG_DialogStart start{kHelpId, r->title, nullptr, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    dlg_SetControlTextId(d, vx::dlg::kIdOk, r->okLabel);
    dlg_SetControlTextId(d, kPrompt, r->prompt);
    for (OBJ_Object* l = First(r->page); l; l = Next(l)) {
        if (!Suits(l, r->needsBit4, r->skipEmptyVector, r->command)) continue;
        const auto* name = reinterpret_cast<const char*>(ISL_GetProperty(l, DOC_PROP_NAME));
        const VXLPARAM at = dlg_SendDlgItemMessageUI(d, kList, ow::LB_ADDSTRING, 0, VXLPARAM(name ? name : ""));
        // The layer itself travels with its row, so Choose needs no mapping from row to layer. A
        // negative index means the row was not added.
        if (at >= 0) dlg_SendDlgItemMessageUI(d, kList, ow::LB_SETITEMDATA, VXWPARAM(at), VXLPARAM(l));
    }
    // The first row is preselected, so a plain OK takes the first suiting layer.
    dlg_SendDlgItemMessageUI(d, kList, ow::LB_SETCURSEL, 0, 0);
}

void Choose(VXHANDLE d) {
    const VXLPARAM at = dlg_SendDlgItemMessageUI(d, kList, ow::LB_GETCURSEL, 0, 0);
    // With no selection the dialog still ends with 1, but the result is null.
    g_request->result =
        at < 0 ? nullptr : reinterpret_cast<OBJ_Object*>(dlg_SendDlgItemMessageUI(d, kList, ow::LB_GETITEMDATA, VXWPARAM(at), 0));
    od::EndDialog(ow::HWND(d), 1);
}

VXLPARAM SelectLayerProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        if (lp) Init(d, reinterpret_cast<LayerPickRequest*>(lp));
        return 1;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        // Choose writes through g_request, so commands that arrive before Init are left unhandled.
        if (!g_request) return 0;
        if (id == vx::dlg::kIdOk || (id == kList && code == int32_t(ow::LBN_DBLCLK))) {
            Choose(d);
            return 1;
        }
        if (id == vx::dlg::kIdCancel) {
            od::EndDialog(ow::HWND(d), 2);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

} // namespace

// Returns a layer of the page, or null for no page, no suiting layer, failed allocation or Cancel.
// Only the case of no suiting layer shows message 1149.
void* iDLG_SelectLayer(COM_GUI* gui, OBJ_Object* page, int32_t title, int32_t okLabel, int32_t prompt,
                       int32_t needsBit4, int32_t skipEmptyVector, int32_t command) {
    if (!page) return nullptr;
    int32_t suiting = 0;
    OBJ_Object* only = nullptr;
    for (OBJ_Object* l = First(page); l; l = Next(l))
        if (Suits(l, needsBit4, skipEmptyVector, command)) ++suiting, only = l;
    if (suiting == 0) {
        MSG_DispInfo(kMsgNone, MSG_BOX_INFORMATION, 0, 0);
        return nullptr;
    }
    if (suiting == 1) return only;
    auto* r = static_cast<LayerPickRequest*>(RMM_AllocName(sizeof(LayerPickRequest), 1, __FILE__, __LINE__));
    if (!r) return nullptr;
    // Keeps result null until Choose sets it.
    memset(r, 0, sizeof *r);
    r->title = title;
    r->okLabel = okLabel;
    r->prompt = prompt;
    r->needsBit4 = needsBit4;
    r->skipEmptyVector = skipEmptyVector;
    r->page = page;
    r->command = command;
    const VXLPARAM ended = DLG_RUN(gui, "SELECTLAYER", SelectLayerProc, VXLPARAM(r));
    // Read before the request is freed. An end value other than 1, such as Cancel's 2, gives null.
    OBJ_Object* result = ended == 1 ? r->result : nullptr;
    g_request = nullptr;
    RMM_Free(r);
    return result;
}
