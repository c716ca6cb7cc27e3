// View commands that change how a page is shown without changing it: the refresh and the
// inversion of a window's page, and the entries that edit the three button bars.
#include "views/csl/csl_raster_util.h"

#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"

namespace vx::views {
namespace {

constexpr int32_t kCompanion = 118, kReference = 123, kRedraw = 108, kGui = 102;
constexpr uint32_t kPaletteChanged = 0x0311;

OBJ_Object* Shown(OBJ_Object* window) { return reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, ISL_WINPROP_PAGE)); }

// Goes through the view layer first and asks the system window to paint second, since UpdateWindow
// in Win32 handles only areas already marked. Without a GUI record or handle the first step stands
// alone.
void RepaintNow(OBJ_Object* window) {
    VIW_UpdateWindow(window, 0);
    if (const auto* g = reinterpret_cast<const COM_GUI*>(VIW_GetProperty(window, kGui)))
        if (g->hwnd) os::window::UpdateWindow(os::window::HWND(g->hwnd));
}

// The bar's command (1 view ribbon, 2 markup tool bar, 3 3D bar) and its gate: false with
// the answer when the entry does not go on.
bool BarGate(int32_t bar, int32_t* answer) {
    static const int32_t kCommand[] = {1375, 1377, 1378};
    // Tested before the table is read: the index is bar - 1, so bar 2 gives 1377, while 0 or 4
    // would fall outside the three entries.
    if (bar < 1 || bar > 3) return *answer = -1, false;
    const int32_t id = kCommand[bar - 1];
    OBJ_Object* window = OBJ_GetActiveView(nullptr);
    // Interception is asked about first, so a client that took the command over gets 0 even if the
    // command is disabled. The entries hand that 0 on without touching the configuration.
    if (CSU_CheckMenuIntercept(id, window) == CSU_INTERCEPTED) return *answer = 0, false;
    if (!(CSL_CheckCommandEnabling(window, nullptr, id, 0x13) & 1)) return *answer = -1, false;
    return true;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

// Repaints one window at once, and with all set also the other document windows showing the same
// page, provided this window is the active one.
int32_t CSL_ViewRefresh(OBJ_Object* window, OBJ_Object* page, int32_t all) try {
    if (OBJ_CheckViewPageCommand(1130, window, page) != 0) return -1;
    if (Shown(window) != page) return 0;
    RepaintNow(window);
    OBJ_Object* active = Nb().activeDocwin();
    if (all && active == window) {
        auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0));
        for (int32_t i = 0, n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < n; ++i) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(list, i, VX_HERE);
            // The window itself was painted above, and entries that are not document windows or
            // show another page are passed over.
            if (v && v != window && OBJ_GetTypeTrace(v, VX_HERE) == OBJ_TYPE_DOCWIN && Shown(v) == page) RepaintNow(v);
        }
        // The list belongs to this call and is released after the last entry is read.
        if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    }
    // Posted rather than sent, so the refresh does not wait for the companion to handle it.
    if (active == window)
        if (auto companion = VXHANDLE(VIW_GetProperty(window, kCompanion))) os::window::PostMessage(companion, 1043, 0, 0);
    COM_ResetCrosSectionWnd();
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ViewInvert(OBJ_Object* window, OBJ_Object* page, int32_t on) try {
    if (OBJ_CheckViewPageCommand(1131, window, page) != 0) return -1;
    on = on ? 1 : 0;
    ISL_SetViewProperty(window, page, DOC_VIEW_INVERT, on);
    VDS_Func(window, VDS_COLOUR_MODE, page, 0);
    // Palettes are rebuilt after the new inversion is stored and before the window is updated, the
    // old ones being destroyed first. Without scale to grey this is skipped.
    if (ISL_GetViewProperty(window, page, DOC_VIEW_SCALE_TO_GREY)) {
        DOC_DestroyPagePalettes(window, page, 0);
        DOC_CreatePalette(window, page);
        VIW_UpdateDocwinPalette(window, page, 1, 0);
    }
    VIW_UpdateWindow(window, 0);
    if (Nb().activeDocwin() == window && VIW_GetProperty(window, kCompanion))
        if (auto* reference = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, kReference))) {
            ISL_SetViewProperty(reference, page, DOC_VIEW_INVERT, on);
            VIW_SetProperty(reference, kRedraw, 1);
        }
    // The frame receives the window's own handle with the message, as Win32's palette-changed
    // message names the window that caused it.
    if (const auto* g = reinterpret_cast<const COM_GUI*>(VIW_GetProperty(window, kGui)))
        if (g->hwnd)
            if (VXHANDLE frame = COM_GetFrameWnd()) os::window::SendMessage(frame, kPaletteChanged, g->hwnd, 0);
    ISL_SetViewProperty(window, page, DOC_VIEW_CHANGED, 1);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewInvert(OBJ_Object* window, OBJ_Object* page) try {
    // Window and page go in by address and are read again below, so the later calls use whatever
    // the gate left there.
    const uint16_t flags = OBJ_PrepareViewCommand(1131, &window, &page);
    if (flags & GATE_INTERCEPTED) return 0;
    if (flags) return -1;
    const int32_t on = ISL_GetViewProperty(window, page, DOC_VIEW_INVERT) ? 0 : 1;
    if (CSL_ViewInvert(window, page, on) != 0) return -1;
    return CSL_ViewRefresh(window, page, 1);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_AddButtonBarCommand(int32_t bar, int32_t id, int32_t position, int32_t flags) {
    int32_t answer = 0;
    return BarGate(bar, &answer) ? CFG_AddCommandToBox(bar, id, position, flags) : answer;
}

int32_t CSU_DeleteButtonBarCommand(int32_t bar, int32_t position) {
    int32_t answer = 0;
    return BarGate(bar, &answer) ? CFG_DeleteCommandFromBox(bar, position) : answer;
}

int32_t CSU_IsCommandInButtonBar(int32_t bar, int32_t id) {
    int32_t answer = 0;
    return BarGate(bar, &answer) ? CFG_IsCommandInBox(bar, id) : answer;
}

int32_t CSU_GetButtonBarDefinition(int32_t** definition, int32_t bar) {
    // Cleared before the gate, so a refusal leaves null. An intercepted command returns 0 with
    // null as well, so a caller must test the pointer too.
    if (definition) *definition = nullptr;
    int32_t answer = 0;
    if (!BarGate(bar, &answer)) return answer;
    int32_t* ids = CFG_GetBoxDefinition(bar);
    if (!ids) return -1;
    // The array passes to the caller, who then has to release it; without a place to put it, it is
    // freed here.
    if (definition) *definition = ids;
    else RMM_Free(ids);
    return 0;
}

int32_t CSU_SetButtonBarDefinition(int32_t bar, const int32_t* ids, int32_t count) {
    int32_t answer = 0;
    return BarGate(bar, &answer) ? CFG_SetBoxDefinition(bar, ids, count) : answer;
}

int32_t CSU_AddButtonSeparator(int32_t bar, int32_t position, int32_t flags) {
    int32_t answer = 0;
    return BarGate(bar, &answer) ? CFG_AddButtonSeparator(bar, position, flags) : answer;
}

int32_t CSU_DeleteButtonSeparator(int32_t bar, int32_t position, int32_t flags) {
    int32_t answer = 0;
    return BarGate(bar, &answer) ? CFG_DeleteButtonSeparator(bar, position, flags) : answer;
}

int32_t CSU_RebuildButtonBar(int32_t bar) {
    int32_t answer = 0;
    if (!BarGate(bar, &answer)) return answer;
    // A non-zero result of whatever kind is folded into -1.
    return CFG_ResetButtonPositions(bar) == 0 ? 0 : -1;
}
