// The layer compare mode of a document window, shown at once for each choice; Cancel puts
// the first mode back. The dialog keeps its place in the Initial Window settings.
#include <cstring>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

// Lets the user try the four layer compare modes of a document window, writing each choice
// straight into the window's record and repainting it. iDLG_LayerCompare puts the window into
// g_compare before the modal box opens, and the procedure adds the mode it finds there. OK has
// nothing left to apply, while Cancel sends the first mode through the same SetMode. When the box
// is destroyed, KeepPlace stores the rectangle that Place reads at the next opening.
enum : int32_t { kFirstMode = 5900, kLastMode = 5903, kHelpId = 1204, kTitle = 322, kRepaint = 0x412 };

struct LayerCompareState {
    OBJ_Object* docwin = nullptr;
    int32_t firstMode = 0;
} g_compare;

// Gives a pointer into the window's own record, so writing through it changes the mode directly.
// The type is tested before the cast; a null or different object, or one without private data,
// gives null.
int32_t* ModeOf(OBJ_Object* docwin) {
    if (!docwin || OBJ_GetTypeTrace(docwin, __FILE__, __LINE__) != 384) return nullptr;
    auto* d = static_cast<vx::views::DocwinRecord*>(OBJ_PrivateDataTrace(docwin, __FILE__, __LINE__));
    return d ? &d->render.compareMode : nullptr;
}

void SetMode(int32_t mode) {
    int32_t* m = ModeOf(g_compare.docwin);
    // An unchanged mode causes no repaint, so Cancel without a change leaves the window as it is.
    if (!m || *m == mode) return;
    *m = mode;
    VIW_UpdateWindow(g_compare.docwin, kRepaint);
}

CFG_InitialWindowSettings* Places() {
    return static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}

// The dialog's own size, fixed, as the fitting's constraints.
void OwnSize(VXHANDLE d, int32_t c[5]) {
    ow::Rect r;
    ow::GetWindowRect(ow::HWND(d), &r);
    // Smallest and largest are the same: a box 300 wide gives 300 for both, so the fitting has no
    // other size to choose.
    c[0] = c[1] = r.right - r.left;
    c[2] = c[3] = r.bottom - r.top;
    c[4] = 9;
}

void Place(VXHANDLE d) {
    int32_t rect[4] = {};
    if (CFG_InitialWindowSettings* w = Places()) memcpy(rect, w->layerCompareRect, sizeof rect);
    // Four zeros mean that no place is stored, and the box stays where it was opened.
    if (!rect[0] && !rect[1] && !rect[2] && !rect[3]) return;
    int32_t c[5];
    OwnSize(d, c);
    ISL_CheckWinCoords(rect, c);
    // Only left and top come from the stored rectangle, whose order is left, right, top, bottom;
    // the size is the box's present one.
    ow::MoveWindow(ow::HWND(d), rect[0], rect[2], c[0], c[2], false);
}

void KeepPlace(VXHANDLE d) {
    ow::Rect r;
    ow::GetWindowRect(ow::HWND(d), &r);
    int32_t rect[4] = {r.left, r.right, r.top, r.bottom};
    int32_t c[5];
    OwnSize(d, c);
    // Fitted before the comparison, so that what is compared is what would be stored, and an
    // unmoved box stores nothing.
    ISL_CheckWinCoords(rect, c);
    CFG_InitialWindowSettings* w = Places();
    if (!w || memcmp(rect, w->layerCompareRect, sizeof rect) == 0) return;
    // The change is made in a copy: the settings' own record stays as it was until CFG_SetDefaults
    // takes the new one.
    CFG_InitialWindowSettings copy = *w;
    memcpy(copy.layerCompareRect, rect, sizeof rect);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}

VXLPARAM LayerCompareProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: {
        static const int32_t labels[][2] = {{5900, 319}, {5901, 321}, {5902, 318}, {5903, 320}, {0, 0}};
        DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
        dlg_StartDialog(d, start);
        Place(d);
        const int32_t* mode = ModeOf(g_compare.docwin);
        g_compare.firstMode = mode ? *mode : 0;
        // The mask keeps the button within the four: a mode of 6 would mark 5902. firstMode itself
        // stays unmasked, so Cancel restores the exact value.
        od::CheckRadioButton(ow::HWND(d), kFirstMode, kLastMode, kFirstMode + (g_compare.firstMode & 3));
        return 1;
    }
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF);
        if (id >= kFirstMode && id <= kLastMode) {
            if (od::IsDlgButtonChecked(ow::HWND(d), id)) SetMode(id - kFirstMode);
            return 1;
        }
        if (id == vx::dlg::kIdOk) {
            od::EndDialog(ow::HWND(d), 0);
            return 1;
        }
        if (id == vx::dlg::kIdCancel) {
            SetMode(g_compare.firstMode);
            od::EndDialog(ow::HWND(d), 0);
            return 1;
        }
        return 0;
    }
    // Handled here so that OK and Cancel both keep the place; the window still exists and can be
    // measured.
    case ow::WM_DESTROY: KeepPlace(d); return 0;
    default: return 0;
    }
}

} // namespace

int32_t iDLG_LayerCompare(OBJ_Object* docwin) {
    g_compare = LayerCompareState{};
    g_compare.docwin = docwin;
    const VXHANDLE owner = COM_GetFrameWnd();
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "LAYERCOMPARE", owner, LayerCompareProc, 0);
    g_compare.docwin = nullptr;
    if (r == -1)
        return MSG_DispError_Named(0, 0, vx::dlg::kMsgTemplateFailed, VXLPARAM("LAYERCOMPARE"), 0, __FILE__, __LINE__);
    return 0;
}
