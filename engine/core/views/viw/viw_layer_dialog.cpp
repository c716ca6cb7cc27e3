// The layer-selection dialog "SELECTLAYERS": the page's listed layers, selected when
// visible in the window; OK shows the selected and hides the others.
#include "views/viw/viw_internal.h"

#include <cstdio>

#include "objects/ui/uicfg_internal.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Lets the user choose which layers of a page are visible in one window. VIW_LayerDisplay runs the
// modal dialog; on start, Fill makes one line per eligible layer, keeps the layer's pointer as
// item data and selects the line if the layer is visible. OK compares each line's selection with
// the layer's visibility at that moment and calls show or hide only where they differ. The
// dialog's result then decides whether the windows are repainted.
constexpr int32_t kList = 1022, kSelectAll = 1021, kHelp = 9;
constexpr MSGID kMsgDialogFailed = 1245;

struct Text {
    int32_t control;
    MSGID message;
};
constexpr Text kTexts[] = {{1, 377}, {2, 151}, {9, 314}, {1025, 323}, {1023, 540}, {1021, 539}, {1024, 543}};

void SetText(VXHANDLE window, MSGID message) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    DLG_SetWindowTextUI(window, text);
}

VXLPARAM Item(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    return DLG_SendDlgItemMessageUI(dialog, kList, message, wp, lp);
}

// Deleted layers and those without permission bit 0x40 get no line, so OK can't change their
// visibility.
void Fill(VXHANDLE dialog, OBJ_Object* docwin, OBJ_Object* page) {
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if ((ISL_GetProperty(c, DOC_PROP_STATE) & DOC_STATE_DELETED) || !(ISL_GetProperty(c, DOC_PROP_PERMISSIONS) & 0x40))
            continue;
        char kind[128] = {}, line[512];
        // A kind without a text leaves this part empty: a layer named A then reads as three spaces
        // and A.
        if (MSGID k = LayerKindText(int32_t(ISL_GetProperty(c, DOC_PROP_LAYER_KIND)))) MSG_LoadStringEx(0, k, kind, sizeof kind);
        const char* name = reinterpret_cast<const char*>(ISL_GetProperty(c, DOC_PROP_NAME));
        snprintf(line, sizeof line, " %s  %s", kind, name ? name : "");
        const VXLPARAM at = Item(dialog, win::LB_ADDSTRING, 0, VXLPARAM(line));
        if (at < 0) continue;
        // The layer is tied to the index the list box returned, so OK finds it whatever position
        // the line has.
        Item(dialog, win::LB_SETITEMDATA, VXWPARAM(at), VXLPARAM(c));
        if (ISL_GetViewProperty(docwin, c, DOC_VIEW_VISIBLE) == 1) Item(dialog, win::LB_SETSEL, 1, at);
    }
}

VXLPARAM SelectLayersProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    auto* docwin = reinterpret_cast<OBJ_Object*>(win::GetProp(dialog, "VxDocwin"));
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        docwin = reinterpret_cast<OBJ_Object*>(lp);
        win::SetProp(dialog, "VxDocwin", intptr_t(docwin));
        SetText(dialog, 541);
        for (const Text& t : kTexts) SetText(win::GetDlgItem(dialog, t.control), t.message);
        // The template also serves the layer colour dialog, and these controls are not used here.
        // Help is disabled as well as hidden.
        for (int32_t hidden : {1023, 1024, kHelp}) {
            win::ShowWindow(win::GetDlgItem(dialog, hidden), win::SW_HIDE);
            win::EnableWindow(win::GetDlgItem(dialog, hidden), hidden != kHelp);
        }
        if (DocwinRecord* d = Docwin(docwin)) Fill(dialog, docwin, d->page);
        COM_CenterWindow(dialog);
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case 1: {
            const VXLPARAM n = Item(dialog, win::LB_GETCOUNT, 0, 0);
            for (VXLPARAM i = 0; i < n; i++) {
                auto* layer = reinterpret_cast<OBJ_Object*>(Item(dialog, win::LB_GETITEMDATA, VXWPARAM(i), 0));
                // A list box answers -1 for item data it can't give, so both null and -1 mean that
                // there is no layer.
                if (!layer || VXLPARAM(layer) == -1) continue;
                const bool selected = Item(dialog, win::LB_GETSEL, VXWPARAM(i), 0) > 0;
                // The same test as in Fill, so an untouched line counts as no change and causes no
                // call.
                const bool visible = ISL_GetViewProperty(docwin, layer, DOC_VIEW_VISIBLE) == 1;
                if (selected && !visible) VIW_ShowLayer(docwin, layer);
                else if (!selected && visible) VIW_HideLayer(docwin, layer);
            }
            os::dialog::EndDialog(dialog, 1);
            return 1;
        }
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case kHelp: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        // For LB_SETSEL, index -1 means all lines. Only the selection changes; the layers follow
        // on OK.
        case kSelectAll: Item(dialog, win::LB_SETSEL, 1, -1); return 1;
        default: return 0;
        }
    case win::WM_DESTROY: win::RemoveProp(dialog, "VxDocwin"); return 0;
    default: return 0;
    }
}

} // namespace

// Kinds 2, 3 and 11 share one text. 0 means there is no text for the kind, and Fill then skips the
// load.
MSGID LayerKindText(int32_t kind) {
    switch (kind) {
    case 1: return 2532;
    case 2: case 3: case 11: return 2531;
    case 4: return 2526;
    case 6: return 2528;
    case 7: return 2533;
    case 8: return 2527;
    default: return 0;
    }
}

void SetMessageText(VXHANDLE window, MSGID message) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    win::SetWindowText(window, text);
}

} // namespace vx::views

using namespace vx::views;

// Answers 1 after OK, 0 after a cancel, and -1 when there is no record or shown page or the dialog
// could not be made. OK repaints the window, and its reference window if it has one, even when no
// layer changed.
extern "C" VX_EXPORT int32_t VIW_LayerDisplay(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || !ShownPage(docwin)) return -1;
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "SELECTLAYERS", d->gui.hwnd, SelectLayersProc,
                                            VXLPARAM(docwin));
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("SELECTLAYERS"), 0);
        return -1;
    }
    if (r == 1) {
        VIW_UpdateWindow(docwin, 0);
        if (d->reference) VIW_UpdateWindow(d->reference, 0);
    }
    return int32_t(r);
}
