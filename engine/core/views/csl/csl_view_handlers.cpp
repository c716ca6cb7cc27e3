// View commands that change how a page is shown in a window: fits and zoom steps, turns of
// the view, display switches, grid and watermark, scrolling, the raster detail level, the
// 3D view switches, and the three button bars switched on and off.
#include "views/csl/csl_raster_util.h"
#include "vx/csl_handlers.h"

#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "vx/viw.h"
#include "vx/viw_3d.h"
#include "vx/viw_floating.h"
#include "views/viw/viw_internal.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

constexpr int32_t kShown = 107, kFrameMessage = 2224;

[[maybe_unused]] OBJ_Object* Shown(OBJ_Object* window) { return reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, kShown)); }
// The check made by the workers: it takes window and page by value, so unlike Strict and Aware it
// cannot replace the caller's own.
bool Worker(int32_t id, OBJ_Object* window, OBJ_Object* page) { return OBJ_CheckViewPageCommand(id, window, page) == 0; }
void NotifyZoom(OBJ_Object* window) { vx::later::Get().api.notifyZoom(window); }

// The display rectangle recomputed from the window's client area before a change.
void StoreDisplay(OBJ_Object* window, OBJ_Object* page) {
    DocwinRecord* d = Docwin(window);
    if (!d) return;
    // The record holds the rectangle in window coordinates, so it is converted before being stored
    // as a display rectangle.
    MPL_WinRect w{d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3]};
    MPL_Rect disp{};
    MPL_WINtoDISP(&w, &disp);
    ISL_SetViewProperty(window, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(&disp));
}

// Strict: any refusal is -1. Intercept-aware: a client's interception is 0.
bool Strict(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    if (OBJ_PrepareViewCommand(id, window, page) == 0) return true;
    *answer = -1;
    return false;
}
// Any flag blocks the command. Interception takes precedence over other flags set with it and
// answers 0, because the client has dealt with the command; the rest answer -1.
bool Aware(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    const uint16_t flags = OBJ_PrepareViewCommand(id, window, page);
    if (flags == 0) return true;
    *answer = (flags & GATE_INTERCEPTED) ? 0 : -1;
    return false;
}

bool PageRectValid(OBJ_Object* window, OBJ_Object* page) {
    const auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_PAGE_RECT));
    return r && MPL_PageRectSet(r);
}

// Shared by the fits and zoom steps that do not go to the 3D view. Fixed modes pass a scale of 0;
// mode 2 carries the new scale worked out by the caller. The zoom notice goes out after the
// change.
int32_t Scale(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t mode, double scale) {
    if (!Worker(id, window, page)) return -1;
    VIW_ChangeScale(window, mode, scale, nullptr);
    NotifyZoom(window);
    return 0;
}

// A missing, zero or negative scale reads as 1.0, so a zoom step has a positive number to multiply
// or divide.
double CurrentScale(OBJ_Object* window, OBJ_Object* page) {
    const auto* s = reinterpret_cast<const double*>(ISL_GetViewProperty(window, page, DOC_VIEW_SCALE));
    return s && *s > 0 ? *s : 1.0;
}
// Accepts a factor strictly between 1 and 100 and otherwise uses 2. A stored 1.5 is kept, while
// 1.0, which would leave the scale as it is, becomes 2. The result is above 1, so multiplying
// enlarges and dividing reduces.
double ZoomStep(OBJ_Object* window, OBJ_Object* page) {
    const auto* f = reinterpret_cast<const float*>(ISL_GetViewProperty(window, page, DOC_VIEW_ZOOM_STEP));
    return f && *f > 1.0f && *f < 100.0f ? double(*f) : 2.0;
}

// A view turn, relative (direction 1 counter-clockwise, 2 clockwise, 3 half) or to a
// quarter (0 to 3) from wherever the view is: the rotation asked of the object rotation, the
// companions told, the window repainted. A page in 3D mode turns its 3D view instead.
int32_t Turn(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t direction, int32_t quarter = -1) {
    int32_t answer = 0;
    if (!Aware(id, &window, &page, &answer)) return answer;
    // A page without layers or a set rectangle has nothing to turn, which answers 0 rather than
    // failure.
    if (!OBJ_GetFirstChildTrace(page, VX_HERE) || !PageRectValid(window, page)) return 0;
    if (quarter >= 0) {
        const int32_t now = int32_t(ISL_GetViewProperty(window, page, DOC_VIEW_ROTATION));
        // In C++ the remainder keeps the sign, so 4 is added before the second remainder. From
        // quarter 3 to 0, -3 % 4 is -3, plus 4 is 1, one step counter-clockwise; from 0 to 3 gives
        // 3 steps, done as one clockwise turn.
        const int32_t steps = ((quarter - now) % 4 + 4) % 4;
        if (steps == 0) return 0;
        // The count grows counter-clockwise: one step up is a turn to the left.
        direction = steps == 1 ? 1 : steps == 2 ? 3 : 2;
    }
    // Clockwise is the positive angle here. This branch leaves before the display rectangle and
    // the stored rotation are touched.
    if (In3D(window, page)) {
        VIW_3DRotate(window, 0, 0, direction == 1 ? -90.0 : direction == 2 ? 90.0 : 180.0);
        return 0;
    }
    StoreDisplay(window, page);
    if (ISL_ObjectRotate(window, page, direction) != 0) return -1;
    // Read back after the turn instead of computed, so the detail window gets the value the main
    // window now holds.
    const VXLPARAM rotation = ISL_GetViewProperty(window, page, DOC_VIEW_ROTATION);
    if (DocwinRecord* d = Docwin(window))
        if (d->detail) {
            ISL_SetViewProperty(d->detail, page, DOC_VIEW_ROTATION, rotation);
            VIW_UpdateWindow(d->detail, 0);
        }
    VIW_UpdateWindow(window, 0);
    return 0;
}

// The fits and zoom steps of a page in 3D mode work on its 3D view.
int32_t Fit3D(OBJ_Object* window) {
    VIW_3DScaleFit(window, 1);
    NotifyZoom(window);
    return 0;
}
int32_t Step3D(OBJ_Object* window, double factor) {
    VIW_3DScale(window, factor);
    NotifyZoom(window);
    return 0;
}

// A display switch: the view property turned over, the window repainted.
int32_t Toggle(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t property) {
    int32_t answer = 0;
    if (!Aware(id, &window, &page, &answer)) return answer;
    if (!PageRectValid(window, page)) return 0;
    const VXLPARAM now = ISL_GetViewProperty(window, page, property);
    // For property 4 the XOR flips the bit worth 4 and keeps the rest: 5 becomes 1 and 1 becomes
    // 5. The other properties are plain switches, where any non-zero value becomes 0 and 0 becomes
    // 1.
    ISL_SetViewProperty(window, page, property, property == 4 ? (now ^ 4) : (now ? 0 : 1));
    // These two properties, reached through commands 1160 and 1153, call for new palettes. The old
    // ones go before the new are made, and all of it comes before the repaint, which would
    // otherwise precede the new palette.
    if (property == 10 || property == 2) {
        DOC_DestroyPagePalettes(window, page, 0);
        DOC_CreatePalette(window, page);
        VIW_UpdateDocwinPalette(window, page, 1, 0);
    }
    VIW_UpdateWindow(window, 0);
    COM_UI_Refresh(window);
    ISL_SetViewProperty(window, page, DOC_VIEW_CHANGED, 1);
    return 0;
}

// The number of detail levels of a layer: its raster and the coarser ones chained to it.
int32_t Levels(OBJ_Object* layer) {
    int32_t n = 0;
    // The bound of 64 ends the walk even if the chain loops back on itself. No raster header gives
    // 0, which makes the top level -1 in CSL_ChangeDetailLevel.
    for (auto* h = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)); h && n < 64;
         h = HEL_QueryNext(h))
        ++n;
    return n;
}

// A 3D view switch: only a page in 3D mode has one to set. The value sets it, 0xF0F turns
// it over, 0xF1F leaves it; property 0 is a switch the view keeps no word for.
int32_t Switch3D(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t property, int32_t value) {
    if (!Worker(id, window, page)) return -1;
    if (!In3D(window, page)) return 0;
    // With 0xF1F or property 0 nothing is written, but the refresh below still takes place.
    if (property && value != 0xF1F) {
        const VXLPARAM now = ISL_GetViewProperty(window, page, property);
        ISL_SetViewProperty(window, page, property, value == 0xF0F ? (now ? 0 : 1) : value);
    }
    CSL_ViewRefresh(window, page, 1);
    COM_UI_Refresh(window);
    return 0;
}

// A button bar shown or hidden: the windows settings, the box and the frame told.
int32_t Bar(int32_t bar, int32_t command) {
    if (bar < 1 || bar > 3) return -1;
    OBJ_Object* window = OBJ_GetActiveView(nullptr);
    if (CSU_CheckMenuIntercept(command, window) == CSU_INTERCEPTED) return 0;
    if (!(CSL_CheckCommandEnabling(window, nullptr, command, 0x13) & 1)) return -1;
    const bool show = !COM_UI_IsButtonBox(bar);
    if (show) COM_UI_ButtonBoxOn(bar);
    else COM_UI_ButtonBoxOff(bar);
    // Sent after the box has changed, and SendMessage returns once the frame has handled it, so
    // the interface refresh comes last.
    if (VXHANDLE frame = COM_GetFrameWnd()) os::window::SendMessage(frame, kFrameMessage, 40, 0);
    COM_UI_Refresh(window);
    return 0;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

int32_t CSL_ViewFit(OBJ_Object* window, OBJ_Object* page) try {
    if (!Worker(1125, window, page)) return -1;
    if (In3D(window, page)) return Fit3D(window);
    auto* saved = reinterpret_cast<MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_FIT_RECT));
    if (ISL_GetViewProperty(window, page, DOC_VIEW_SCALE_MODE) == 1 && saved && saved->x2 < saved->x1) {
        VIW_ChangeScale(window, 2, 0, saved);
    } else {
        StoreDisplay(window, page);
        // Starts as zeros, so a missing page rectangle stores an empty one. The copy is made
        // before VIW_ChangeScale runs and thus records the page rectangle as it was before the
        // fit.
        MPL_Rect fit{};
        if (const auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(window, page, DOC_VIEW_PAGE_RECT))) fit = *r;
        ISL_SetViewProperty(window, page, DOC_VIEW_FIT_RECT, VXLPARAM(&fit));
        VIW_ChangeScale(window, 1, 0, nullptr);
    }
    NotifyZoom(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ViewHFit(OBJ_Object* window, OBJ_Object* page) try {
    // A refusal makes the first test false, so the call falls through to Scale, which asks again
    // and returns -1. In3D is therefore reached for accepted pairs only.
    if (Worker(1127, window, page) && In3D(window, page)) return Fit3D(window);
    return Scale(1127, window, page, 5, 0);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewVFit(OBJ_Object* window, OBJ_Object* page) try {
    if (Worker(1128, window, page) && In3D(window, page)) return Fit3D(window);
    return Scale(1128, window, page, 6, 0);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_View1to1(OBJ_Object* window, OBJ_Object* page) try {
    // Mode 0 takes no scale from the caller. Unlike the fits there is no 3D branch, so a page in
    // 3D mode goes through the ordinary scaling too.
    return Scale(1126, window, page, 0, 0);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewActualSize(OBJ_Object* window, OBJ_Object* page) try {
    return Scale(1129, window, page, 4, 0);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewMagnify(OBJ_Object* window, OBJ_Object* page) try {
    if (!Worker(1134, window, page)) return -1;
    if (In3D(window, page)) return Step3D(window, ZoomStep(window, page));
    // A scale of 1.5 with a step of 2 gives 3.0; with no usable stored scale the result is the
    // step itself.
    return Scale(1134, window, page, 2, CurrentScale(window, page) * ZoomStep(window, page));
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewReduce(OBJ_Object* window, OBJ_Object* page) try {
    if (!Worker(1135, window, page)) return -1;
    if (In3D(window, page)) return Step3D(window, 1.0 / ZoomStep(window, page));
    return Scale(1135, window, page, 2, CurrentScale(window, page) / ZoomStep(window, page));
} VX_ON_ALLOC_FAILURE(-1)

#define VX_STRICT_VIEW(name, id, worker)                                        \
    int32_t name(OBJ_Object* window, OBJ_Object* page) try {                    \
        int32_t answer = 0;                                                     \
        if (!Strict(id, &window, &page, &answer)) return answer;                \
        return worker(window, page);                                            \
    } VX_ON_ALLOC_FAILURE(-1)
VX_STRICT_VIEW(CSU_ViewFit, 1125, CSL_ViewFit)
VX_STRICT_VIEW(CSU_ViewHFit, 1127, CSL_ViewHFit)
VX_STRICT_VIEW(CSU_ViewVFit, 1128, CSL_ViewVFit)
VX_STRICT_VIEW(CSU_ViewMagnify, 1134, CSL_ViewMagnify)
VX_STRICT_VIEW(CSU_ViewReduce, 1135, CSL_ViewReduce)
VX_STRICT_VIEW(CSU_View1to1, 1126, CSL_View1to1)
VX_STRICT_VIEW(CSU_ViewActualSize, 1129, CSL_ViewActualSize)
#undef VX_STRICT_VIEW

int32_t CSU_ViewRefresh(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Strict(1130, &window, &page, &answer)) return answer;
    return CSL_ViewRefresh(window, page, 1);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewRotateCCW(OBJ_Object* window, OBJ_Object* page) try {
    return Turn(1132, window, page, 1);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewRotateCW(OBJ_Object* window, OBJ_Object* page) try {
    return Turn(1133, window, page, 2);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewRotate180(OBJ_Object* window, OBJ_Object* page) try {
    return Turn(1157, window, page, 3);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewRotate0Abs(OBJ_Object* window, OBJ_Object* page) try {
    // The direction of 0 is a filler: with a quarter given, Turn works the direction out and never
    // uses the one passed.
    return Turn(1142, window, page, 0, 0);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewRotate90Abs(OBJ_Object* window, OBJ_Object* page) try {
    // From quarter 2, 1 - 2 comes to three steps up, so the view makes one clockwise turn.
    return Turn(1143, window, page, 0, 1);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewRotate180Abs(OBJ_Object* window, OBJ_Object* page) try {
    return Turn(1144, window, page, 0, 2);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewRotate270Abs(OBJ_Object* window, OBJ_Object* page) try {
    return Turn(1145, window, page, 0, 3);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewZoom(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Aware(1159, &window, &page, &answer)) return answer;
    DocwinRecord* d = Docwin(window);
    if (!d) return -1;
    // An edit tool still in hand is deselected with the active edit layer, and its mode bit
    // cleared, before the zoom band is switched on, so the two modes are not set together.
    if (d->modeBits & VIW_MODE_EDIT_TOOL) {
        EDT_DeselectTool(&d->gui, reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, page, DOC_VIEW_ACTIVE_EDIT_LAYER)));
        d->modeBits &= ~uint32_t(VIW_MODE_EDIT_TOOL);
    }
    // The band begins with the next press of the left button.
    d->modeBits |= VIW_MODE_ZOOM_BAND;
    d->zoomState = 0;
    Services().refresh(REFRESH_UI, window);
    NotifyZoom(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewMinMaxAnnotations(OBJ_Object* window, OBJ_Object* page, int32_t id) try {
    // Checked ahead of the gate, so another number is refused without asking the client.
    if (id != 1138 && id != 1139) return -1;
    int32_t answer = 0;
    if (!Aware(id, &window, &page, &answer)) return answer;
    // Minimised annotations show as their icons, maximised ones in full.
    const uint32_t state = id == 1139 ? 1 : 0;
    // Goes through the page's direct children, and the window is updated once after the last.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        vx::later::Get().elements.overrideAnnotationStates(l, state);
    VIW_UpdateWindow(window, 0);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ReferenceWindow(OBJ_Object* window, OBJ_Object* page) try {
    if (!window) window = OBJ_GetActiveView(nullptr);
    if (CSU_CheckMenuIntercept(1136, window) == CSU_INTERCEPTED) return 0;
    if (!(CSL_CheckCommandEnabling(window, page, 1136, 51) & 1)) return -1;
    // A floating window that could not be made is a failure, not a toggle.
    return VIW_ReferenceWin() ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)

namespace {
int32_t Preferences(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui, int32_t id, int32_t optionsPage) {
    int32_t answer = 0;
    if (!Aware(id, &window, &page, &answer)) return answer;
    // An answer of 1 applies the options; with any other the steps below are skipped and the
    // command still returns 0.
    if (CDL_Options(page, OBJ_GetViewGui(gui, window), optionsPage, optionsPage) == 1) {
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(window), 0);
        ISL_SetViewProperty(window, page, DOC_VIEW_CHANGED, 1);
        VIW_UpdateWindow(window, 0);
    }
    return 0;
}
} // namespace

int32_t CSU_PageViewPreferences(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui, int32_t id) try {
    // The two entries differ only in the options page, 32 here and 64 for 3D.
    return Preferences(window, page, gui, id, 32);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DPageViewPreferences(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui, int32_t id) try {
    return Preferences(window, page, gui, id, 64);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewToggle(int32_t id, OBJ_Object* window, OBJ_Object* page) try {
    // Pairs each command with the view property it turns over. The number in the pair also serves
    // as the command Toggle checks, so a new switch needs a row here.
    static const struct {
        int32_t id, property;
    } kSwitches[] = {{1151, 4}, {1152, 7}, {1153, 2}, {1160, 10}, {1166, 29}, {1167, 31}, {1165, 30}, {1161, 34}};
    for (const auto& s : kSwitches)
        if (s.id == id) return Toggle(id, window, page, s.property);
    // A command outside the table is refused before any gate is asked.
    return -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewMirror(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1151, window, page); }
// These wrappers need no allocation guard of their own, since CSU_ViewToggle has one. This one
// leads to property 7, a plain switch without a palette rebuild.
int32_t CSU_ViewSample(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1152, window, page); }
int32_t CSU_ViewNegative(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1153, window, page); }
int32_t CSU_ViewScaleToGray(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1160, window, page); }
int32_t CSU_ViewHairline(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1166, window, page); }
int32_t CSU_ViewMonochrome(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1167, window, page); }
int32_t CSU_ViewWireframe(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1165, window, page); }
int32_t CSU_ViewDisplayRowsCols(OBJ_Object* window, OBJ_Object* page) { return CSU_ViewToggle(1161, window, page); }

int32_t CSU_ViewWatermark(OBJ_Object* window, OBJ_Object* page, int32_t on) try {
    int32_t answer = 0;
    if (!Aware(1171, &window, &page, &answer)) return answer;
    // A value of -1 turns the setting over, 0 stores 0, and any other value is reduced to 1, so 5
    // stores 1.
    ISL_SetViewProperty(window, page, DOC_VIEW_WATERMARK_SHOWN, on == -1 ? VXLPARAM(ISL_TOGGLE) : VXLPARAM(on ? 1 : 0));
    VIW_UpdateWindow(window, 0);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_DisplayGrid(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Aware(1173, &window, &page, &answer)) return answer;
    ISL_SetViewProperty(window, page, DOC_VIEW_GRID_DISPLAY, ISL_TOGGLE);
    VIW_UpdateWindow(window, 0);
    COM_UI_Refresh(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_MoveGrid(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Strict(1170, &window, &page, &answer)) return answer;
    VIW_MoveGrid(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewScroll(OBJ_Object* window, OBJ_Object* page, int32_t direction, int32_t) try {
    int32_t answer = 0;
    if (!Aware(1636, &window, &page, &answer)) return answer;
    if (!PageRectValid(window, page)) return 0;
    // Directions 1 and 2 scroll sideways, 4 and 8 vertically; the flag passed is false for 1 and
    // 4, true for 2 and 8. A direction of 0 scrolls nothing and still answers 0.
    if (direction & 3) VIW_HorizScroll(window, direction != 1, 0);
    if (direction & 12) VIW_VertScroll(window, direction != 4, 0);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ChangeDetailLevel(OBJ_Object* window, OBJ_Object* page, int32_t how) try {
    // The range test also guards the command choice: 5 has its own command, 1105, and 1 to 4 share
    // 1104.
    if (how < 1 || how > 5 || !Worker(how == 5 ? 1105 : 1104, window, page)) return -1;
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    auto* r = layer ? reinterpret_cast<DOC_DetailLevel*>(ISL_GetProperty(layer, DOC_PROP_DETAIL_REGION)) : nullptr;
    if (!r) return -1;
    // Levels count from 0, so a chain of four rasters has 3 as its top.
    const int32_t top = Levels(layer) - 1, level = r->currentLevel;
    // A step past either end is refused with -1 instead of being clamped, so the switch below
    // needs no bounds: at level 0 both 3 and 4 are refused, and at a top level of 3 both 1 and 2.
    if ((level <= 0 && (how == 3 || how == 4)) || (level >= top && (how == 1 || how == 2))) return -1;
    int32_t next = level;
    switch (how) {
    case 1: next = top; break;
    case 2: next = level + 1; break;
    case 3: next = level - 1; break;
    case 4: next = 0; break;
    default: break;  // the record keeps no preferred level: the level stays
    }
    // The old level is saved before the new one replaces it. With 5 both fields end up with the
    // same value.
    r->savedBase = int16_t(level);
    r->currentLevel = int16_t(next);
    VIW_DisplayRastLevel(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ChangeDetailLevel(OBJ_Object* window, OBJ_Object* page, int32_t how) try {
    int32_t answer = 0;
    if (!Strict(how == 5 ? 1105 : 1104, &window, &page, &answer)) return answer;
    return CSL_ChangeDetailLevel(window, page, how);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ViewSetPerspective(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    return Switch3D(1528, window, page, 0, value);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewSetBoundingBox(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    return Switch3D(1542, window, page, 53, value);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewSetAutospin(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    const int32_t r = Switch3D(1540, window, page, 54, value);
    // Switch3D also returns 0 for a page outside 3D mode, so success alone does not show that
    // there is a model to spin.
    if (r != 0 || !In3D(window, page)) return r;
    // With 0xF1F the spin is not started again, though the tool below is still chosen if the
    // stored switch is on.
    if (value != 0xF1F) viw_StartAutoSpin(window, page);
    // A spinning model is turned by dynamic rotation.
    if (ISL_GetViewProperty(window, page, DOC_VIEW_3D_AUTO_ROTATE)) {
        OBJ_Check3DCommand(1561, 0, window, page, 0, 0);
        CSL_SetDocwinTool(window, page, 1561);
    }
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewSetPerspective(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    int32_t answer = 0;
    // Perspective has its own command: a client that disables it is obeyed.
    if (!Strict(1528, &window, &page, &answer)) return answer;
    return CSL_ViewSetPerspective(window, page, value);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewSetBoundingBox(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    int32_t answer = 0;
    if (!Strict(1542, &window, &page, &answer)) return answer;
    return CSL_ViewSetBoundingBox(window, page, value);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewSetAutospin(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    int32_t answer = 0;
    if (!Strict(1540, &window, &page, &answer)) return answer;
    return CSL_ViewSetAutospin(window, page, value);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ViewRibbon(void) try {
    return Bar(1, 1375);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ToolBar(void) try {
    return Bar(2, 1377);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_3DBar(void) try {
    return Bar(3, 1378);
} VX_ON_ALLOC_FAILURE(-1)

namespace {
// Into or out of 3D modelling: the floating windows, the tool and the 3D windows follow.
int32_t SwitchMode(int32_t id, OBJ_Object* window, OBJ_Object* page, int32_t mode) {
    if (!Worker(id, window, page)) return -1;
    // Already in the mode: nothing is rebuilt, and the tool and windows keep their state.
    if (ISL_GetViewProperty(window, page, DOC_VIEW_3D_MODE) == mode) return 0;
    // Stored before the floating windows, the tool and the scroll bars are brought in line, none
    // of which is handed the mode.
    ISL_SetViewProperty(window, page, DOC_VIEW_3D_MODE, mode);
    if (mode == 0) CDL_MTK_Deactivate3DMeasurementTool(window, page);
    VIW_EnableFloatingWindows(window, page);
    const auto& views = vx::later::Get().views;
    // Setting the tool the window already has runs the tool choice again under the new mode.
    views.setDocwinTool(window, views.currentTool(window));
    VIW_DisplayComponent(window);
    VIW_Handle3DScrollBars(window, page);
    Services().refresh(REFRESH_CROSS_SECTION, window);
    Services().refresh(REFRESH_MODEL_EXPLORER, window);
    // Refreshed on the way in alone; on the way out the measurement tool was deactivated above.
    if (mode == 1) Services().refresh(REFRESH_MEASUREMENT, window);
    return 0;
}
} // namespace

int32_t CSL_ViewGoTo3dModelingMode(OBJ_Object* window, OBJ_Object* page) try {
    return SwitchMode(1526, window, page, 1);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_ViewGoToDrawingMode(OBJ_Object* window, OBJ_Object* page) try {
    return SwitchMode(1525, window, page, 0);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewGoTo3dModelingMode(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    // The gate can put other objects in window and page, so the worker is called with the values
    // as they stand afterwards.
    if (!Strict(1526, &window, &page, &answer)) return answer;
    return CSL_ViewGoTo3dModelingMode(window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ViewGoToDrawingMode(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Strict(1525, &window, &page, &answer)) return answer;
    return CSL_ViewGoToDrawingMode(window, page);
} VX_ON_ALLOC_FAILURE(-1)
