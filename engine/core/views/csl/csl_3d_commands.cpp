// The 3D view commands of a model page in 3D mode: the standard views, the render styles,
// the step turns, the 3D tools, the measurement and transformation windows and the model
// explorer. What the 3D library and the 3D exchange plug-in do with what they are handed is
// theirs; absent, the view stays as it was.
#include <cstring>
#include <vector>

#include "vx/alloc_guard.h"
#include "vx/csl_handlers.h"
#include "views/csl/csl_internal.h"
#include "vx/viw.h"
#include "vx/viw_3d.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

// The whole record is copied by this size, so it must match the size of the stored property.
constexpr int32_t kRecordBytes = 2376;  // the 3D view record (view property 52)
// The tool that the toggling commands fall back to.
constexpr int32_t kRotateTool = 1561;

// The gate of the CSL_ workers. It takes the pointers by value, so it can refuse a command but
// cannot put another window or page in their place.
bool Worker(int32_t id, OBJ_Object* window, OBJ_Object* page) { return OBJ_CheckViewPageCommand(id, window, page) == 0; }
// Passes on the addresses, so the preparation may replace the window and page. A caller must use
// its variables as they are after this call.
bool Strict(int32_t id, OBJ_Object** window, OBJ_Object** page) { return OBJ_PrepareViewCommand(id, window, page) == 0; }
// Like Strict, but an intercepted command is answered with 0 instead of -1, even if other flags
// are set too. The answer is written only on refusal.
bool Aware(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    const uint16_t flags = OBJ_PrepareViewCommand(id, window, page);
    if (flags == 0) return true;
    *answer = (flags & GATE_INTERCEPTED) ? 0 : -1;
    return false;
}

// A 3D tool chosen: dynamic rotation goes through the 3D pre-process first.
void SelectTool(OBJ_Object* window, OBJ_Object* page, int32_t tool) {
    // The four tools listed skip the check. Others, such as 1561, 1562 and 1563, go through it,
    // and the tool is set afterwards in either case.
    if (tool != 1566 && tool != 1596 && tool != 1597 && tool != 1569)
        OBJ_Check3DCommand(tool, 0, window, page, 0, 0);
    CSL_SetDocwinTool(window, page, tool);
}

// A tool command that toggles: chosen again, it goes back to dynamic rotation.
int32_t ToggleTool(int32_t id, OBJ_Object* window, OBJ_Object* page) {
    if (!Worker(id, window, page)) return -1;
    // The command id doubles as the tool number. With 1596 current, command 1596 selects 1561;
    // with 1562 current, it selects 1596. Outside 3D the tool stays as it is and the command still
    // succeeds.
    if (In3D(window, page)) SelectTool(window, page, VIW_GetCurrentTool(window) == id ? kRotateTool : id);
    COM_UI_Refresh(window);
    return 0;
}

// The request of the model explorer (56 bytes, the pick record's shape): kind, the window's
// object id, a part (-1 all).
int32_t Explorer(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t kind) {
    if (!Worker(id, window, page)) return -1;
    // Zeroed first, because only the first 12 bytes are filled below.
    uint8_t request[kPickRecordSize] = {};
    const int32_t words[3] = {kind, int32_t(OBJ_GetObjectIDTrace(window, VX_HERE)), -1};
    memcpy(request, words, sizeof words);
    EX3D_Process(3, request);
    COM_UI_Refresh(window);
    return 0;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

// Gives the model layers of the page a standard view by rewriting the 3D record of this window and
// page. The record copy can fail to allocate, which the function's try block covers.
int32_t CSL_ViewSetView(OBJ_Object* window, OBJ_Object* page, int32_t view) try {
    if (!Worker(1530, window, page)) return -1;
    if (!In3D(window, page)) return 0;
    bool changed = false;
    for (OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE); layer;
         layer = OBJ_GetNextSiblingTrace(layer, VX_HERE)) {
        if (!ISL_GetProperty(layer, DOC_PROP_3DMODEL)) continue;
        // Read again for each layer, so a second model starts from the record that the first one
        // stored.
        const auto* now = reinterpret_cast<const uint8_t*>(ISL_GetViewProperty(window, page, DOC_VIEW_3D_RECORD));
        if (!now) continue;
        // The library works on a copy. If it refuses the view, the stored record keeps its camera.
        std::vector<uint8_t> record(now, now + kRecordBytes);
        int32_t inUse = 0;
        // The record's first four bytes say whether it is in use. memcpy reads them without
        // assuming anything about the alignment of the bytes.
        memcpy(&inUse, record.data(), sizeof inUse);
        // The 3D library puts the layer's standard view into the record's camera.
        if (!inUse || EEL3D_GetView(layer, 2, view, record.data()) != 0) continue;
        ISL_SetViewProperty(window, page, DOC_VIEW_3D_RECORD, VXLPARAM(record.data()));
        changed = true;
    }
    // No model took the view, so nothing is redrawn or marked as changed. This still counts as
    // success.
    if (!changed) return 0;
    // The maps depend on the camera, so they are brought up to date before the refresh draws with
    // them.
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(window), 0);
    CSL_ViewRefresh(window, page, 1);
    COM_UI_Refresh(window);
    ISL_SetViewProperty(window, page, DOC_VIEW_CHANGED, 1);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ViewSetRenderStyle(OBJ_Object* window, OBJ_Object* page, int32_t style) try {
    // Bit 0x400 marks the style for a moving model and also decides which command the gate is
    // asked about. Style 0x403 is checked as 1554 and stored as 3 in the animation property; style
    // 3 is checked as 1550.
    if (!Worker(style & 0x400 ? 1554 : 1550, window, page)) return -1;
    if (!In3D(window, page)) return 0;
    // View property 55 is the style while the model moves, 56 the still one.
    if (style & 0x400) ISL_SetViewProperty(window, page, DOC_VIEW_3D_ANIMATION_STYLE, style & ~0x400);
    else ISL_SetViewProperty(window, page, DOC_VIEW_3D_DRAWING_STYLE, style);
    CSL_ViewRefresh(window, page, 1);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_3DMarkup(OBJ_Object*, OBJ_Object*) { return 0; }
int32_t CSL_3DMarkupText(OBJ_Object* window, OBJ_Object* page) try {
    return ToggleTool(1566, window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_3DSelection(OBJ_Object* window, OBJ_Object* page) try {
    return ToggleTool(1596, window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_3DMarkupDimension(OBJ_Object* window, OBJ_Object* page) try {
    return ToggleTool(1597, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ViewSet3DMeasurementTool(OBJ_Object* window, OBJ_Object* page) try {
    if (!Worker(1569, window, page)) return -1;
    const bool in3D = In3D(window, page);
    // With measurement tools present, the command updates them and, in 3D, goes back to dynamic
    // rotation. Without them it selects tool 1569 and then creates them, but only in 3D.
    if (COM_Get3DMeasurementTools()) {
        CDL_MTK_Update3DMeasurementTool(window);
        if (in3D) SelectTool(window, page, kRotateTool);
    } else if (in3D) {
        SelectTool(window, page, 1569);
        CDL_MTK_Create3DMeasurementTool(window, page);
    }
    COM_UI_Refresh(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_3DTransformation(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) try {
    if (!Worker(1592, window, page)) return -1;
    CDL_3DTransformation(gui, window, page);
    COM_UI_Refresh(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_3DModelExplorerShowAllParts(COM_GUI*, OBJ_Object* window, OBJ_Object* page) try {
    // Kind 8 asks for all parts to be shown, and kind 9 below hides. Both requests carry -1 as the
    // part.
    return Explorer(1594, window, page, 8);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_3DModelExplorerHidePart(COM_GUI*, OBJ_Object* window, OBJ_Object* page) try {
    return Explorer(1599, window, page, 9);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewSetView(OBJ_Object* window, OBJ_Object* page, int32_t view) try {
    // The CSU_ entry settles the window and page, then the worker asks its own gate about the same
    // command. The worker keeps that check because it can also be called directly.
    if (!Strict(1530, &window, &page)) return -1;
    return CSL_ViewSetView(window, page, view);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewSetRenderStyle(OBJ_Object* window, OBJ_Object* page, int32_t style) try {
    if (!Strict(style & 0x400 ? 1554 : 1550, &window, &page)) return -1;
    return CSL_ViewSetRenderStyle(window, page, style);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_SolidpaneRotate(OBJ_Object* window, OBJ_Object* page, int32_t axis, int32_t code) try {
    int32_t answer = 0;
    if (!Aware(1555, &window, &page, &answer)) return answer;
    if (!In3D(window, page)) return 0;
    const auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_PAGE_RECT));
    // Without a page rectangle that has been set there is nothing to turn, and the command ends
    // with 0.
    if (!r || !MPL_PageRectSet(r)) return 0;
    // Points at the view's own step, so the reset by code 1024 below also holds for later turns in
    // this view.
    auto* step = reinterpret_cast<float*>(ISL_GetViewProperty(window, page, DOC_VIEW_3D_STEP));
    if (!step) return 0;
    // Code 1024 takes the View settings' step again.
    if (code == 1024)
        if (const auto* v = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0))) *step = v->rotateStep3D;
    // Bit 1 of axis gives the sign, and bits 8, 2 and 4 choose the first, second and third angle.
    // With a step of 15, axis 9 turns by 15, 0, 0 and axis 6 by 0, -15, -15.
    const double angle = (axis & 1) ? *step : -*step;
    VIW_3DRotate(window, (axis & 8) ? angle : 0, (axis & 2) ? angle : 0, (axis & 4) ? angle : 0);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_Dynamic3DTool(OBJ_Object* window, OBJ_Object* page, int32_t tool) try {
    int32_t answer = 0;
    // The tool number is also the command id that the gate is asked about.
    if (!Aware(tool, &window, &page, &answer)) return answer;
    if (tool == kRotateTool) CSL_SetDocwinTool(window, page, tool);
    else SelectTool(window, page, tool);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_DynamicRotate(OBJ_Object* window, OBJ_Object* page) { return CSU_Dynamic3DTool(window, page, 1561); }
int32_t CSU_DynamicPan(OBJ_Object* window, OBJ_Object* page) { return CSU_Dynamic3DTool(window, page, 1562); }
int32_t CSU_DynamicZoom(OBJ_Object* window, OBJ_Object* page) { return CSU_Dynamic3DTool(window, page, 1563); }

int32_t CSU_3dtCommand(int32_t id, OBJ_Object* window, OBJ_Object* page, COM_GUI* gui) try {
    int32_t answer = 0;
    if (!Aware(id, &window, &page, &answer)) return answer;
    // Tested after the gate, so an intercepted command answers 0 even without a gui.
    if (!gui) return -1;
    switch (id) {
    case 1537: CDL_3dtRotate(gui, window, page); break;
    case 1538: CDL_3dtPan(gui, window, page); break;
    default: CDL_3dtScale(gui, window, page); break;
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_3dtRotate(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui) { return CSU_3dtCommand(1537, window, page, gui); }
int32_t CSU_3dtPan(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui) { return CSU_3dtCommand(1538, window, page, gui); }
int32_t CSU_3dtScale(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui) { return CSU_3dtCommand(1539, window, page, gui); }

int32_t CSU_ViewSetBackgroundColourViaDialog(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui) try {
    int32_t answer = 0;
    if (!Aware(1543, &window, &page, &answer)) return answer;
    return gui ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)

// The strict handlers: any gate flag refuses, else the worker.
int32_t CSU_3DMarkup(OBJ_Object* window, OBJ_Object* page, int32_t) try {
    // The condition is evaluated before the worker's arguments are read, so the worker gets the
    // window and page that Strict may have replaced. The handlers below rely on the same order.
    return Strict(1565, &window, &page) ? CSL_3DMarkup(window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DMarkupText(OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1566, &window, &page) ? CSL_3DMarkupText(window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewSet3DMeasurementTool(OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1569, &window, &page) ? CSL_ViewSet3DMeasurementTool(window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DTransformation(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1592, &window, &page) ? CSL_3DTransformation(gui, window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DModelExplorerShowAllParts(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1594, &window, &page) ? CSL_3DModelExplorerShowAllParts(gui, window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DSelection(OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1596, &window, &page) ? CSL_3DSelection(window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DMarkupDimension(OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1597, &window, &page) ? CSL_3DMarkupDimension(window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DModelExplorerHidePart(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) try {
    return Strict(1599, &window, &page) ? CSL_3DModelExplorerHidePart(gui, window, page) : -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_3DToolCommand(int32_t id, COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) {
    // Routes a command id to its strict handler and returns that handler's answer. An id not
    // listed gives -1 without asking any gate.
    switch (id) {
    case 1565: return CSU_3DMarkup(window, page, 0xF0F);
    case 1566: return CSU_3DMarkupText(window, page);
    case 1569: return CSU_ViewSet3DMeasurementTool(window, page);
    case 1592: return CSU_3DTransformation(gui, window, page);
    case 1594: return CSU_3DModelExplorerShowAllParts(gui, window, page);
    case 1596: return CSU_3DSelection(window, page);
    case 1597: return CSU_3DMarkupDimension(window, page);
    case 1599: return CSU_3DModelExplorerHidePart(gui, window, page);
    default: return -1;
    }
}
