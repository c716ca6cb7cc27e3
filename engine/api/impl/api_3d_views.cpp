// The operations of a 3D view: render style, bounding box, spinning and its angles, step
// rotation, the mouse action, standard positions and perspective, modelling or drawing mode,
// and the 3D tool windows. None writes trace lines.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace {

// Two codes ask for a toggle: callers of the IMPL functions pass 30, while the core's view
// commands take 3855. A caller's 30 therefore has to be translated or resolved here before a core
// command runs.
constexpr int32_t kToggle = 30, kCoreToggle = 3855;
constexpr int32_t kDegrees = 16, kRadians = 17;
constexpr int32_t kNotA3DFormat = -380, kNotIn3DMode = -381;
// These ids are read from a document window with ISL_GetProperty. The ids on the next line belong
// to one page as seen in one window and go through ISL_GetViewProperty.
constexpr int32_t kGuiRecord = 102, kCurrentPage = 107, kFrameWindow = 109;
constexpr int32_t kBoundingBox = 53, kAutospin = 54, k3DMode = 51;

// What the API keeps of a page's view that the core's view record has no place for.
struct View3D {
    // Mirrors the core's perspective state, because the core is only ever sent a toggle here. It
    // has to change in step with each toggle that succeeds.
    bool perspective = false;
    MPL_Matrix3D spin{};
    double speed = 0;
    float step = 0;
};

struct Views3DState {
    // By the ids of window and page, which a later object does not take over.
    std::map<std::pair<uint32_t, uint32_t>, View3D> views;
} g_views3D;

const CFG_ViewSettings* ViewSettings() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }

// Finds the record for a window and page pair. With make set, a missing record is created with its
// perspective taken from the view settings, or false when there are none; without it the result is
// null. The returned pointer leads into a std::map node, so later insertions don't invalidate it.
View3D* ViewOf(OBJ_Object* docwin, OBJ_Object* page, bool make) {
    const auto key = std::make_pair(OBJ_GetObjectIDTrace(docwin, VX_HERE), OBJ_GetObjectIDTrace(page, VX_HERE));
    auto it = g_views3D.views.find(key);
    if (it != g_views3D.views.end()) return &it->second;
    if (!make) return nullptr;
    View3D v;
    MPL_MTX3D_Init(&v.spin);
    if (const CFG_ViewSettings* s = ViewSettings()) v.perspective = s->perspective3D != 0;
    return &g_views3D.views.emplace(key, v).first->second;
}

// The window and page of a call: 0 names the active window (none: -1), other ids must name a
// document window (-102); page 0 is the window's current page.
struct Target {
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    int32_t code = 0;
};

// Turns the ids of a call into objects. Callers must test code before using docwin or page, since
// either may be null when it is non-zero. The early returns use the comma operator: they set the
// code, then return the whole Target.
Target Resolve(uint32_t docwinID, uint32_t pageID) {
    Target t;
    if (docwinID == 0) {
        t.docwin = COM_GetActiveDocwin();
        if (!t.docwin) return t.code = VN_ERR_FAILURE, t;
    } else {
        t.docwin = OBJ_GetObjectFromIDTrace(docwinID, VX_HERE);
    }
    if (!t.docwin || OBJ_GetTypeTrace(t.docwin, VX_HERE) != OBJ_TYPE_DOCWIN) return t.code = VN_ERR_INVALID_DOCWIN, t;
    t.page = pageID == 0 ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(t.docwin, kCurrentPage))
                         : OBJ_GetObjectFromIDTrace(pageID, VX_HERE);
    if (!t.page) t.code = VN_ERR_FAILURE;
    return t;
}

// Is3D asks about the page's format, In3DMode about how this window currently shows it. A 3D page
// can be in drawing mode, so operations that need modelling mode test both.
bool Is3D(const Target& t) { return ISL_Is3D(t.page) != 0; }
bool In3DMode(const Target& t) { return ISL_GetViewProperty(t.docwin, t.page, k3DMode) == 1; }

// An angle in degrees, or false for a unit other than degrees and radians.
bool Degrees(double value, int32_t unit, double* out) {
    // For example, 0.5 radians becomes about 28.65 degrees. With an unknown unit, out is left
    // untouched.
    if (unit == kDegrees) return *out = value, true;
    if (unit == kRadians) return *out = value * 57.29577951654374, true;
    return false;
}

using ToolWindow = VXHANDLE (*)();
using ToolDialog = int32_t (*)(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);

// Opening and closing go through the same call below, so it may run only when the wanted state
// differs from the present one. A toggle sets want to the opposite of open and so gets past the
// comparison; any other non-zero show means open.
int32_t ShowToolWindow(int32_t show, ToolWindow exists, int32_t which) {
    const bool open = exists() != 0;
    const bool want = show == kToggle ? !open : show != 0;
    if (want == open) return 0;
    OBJ_Object* active = COM_GetActiveDocwin();
    OBJ_Object* page = active ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(active, kCurrentPage)) : nullptr;
    if (which == 3) {
        // The measurement tool belongs to a view, so without an active window nothing happens and
        // the call still returns 0.
        if (active) CSL_ViewSet3DMeasurementTool(active, page);
        return 0;
    }
    COM_GUI gui;
    COM_InitGUI(&gui);
    if (active) {
        // The window's own record replaces the whole initialised one, so hwnd must be set after
        // this copy or it would be overwritten.
        if (const auto* own = reinterpret_cast<const COM_GUI*>(ISL_GetProperty(active, kGuiRecord))) gui = *own;
        gui.hwnd = VXHANDLE(ISL_GetProperty(active, kFrameWindow));
    } else {
        gui.hwnd = COM_GetFrameWnd();
    }
    if (which == 0) CDL_CrosSection(&gui, active, page);
    else if (which == 1) CDL_PartsAndAssemblyExplorer(&gui, active, page);
    else CDL_3DTransformation(&gui, active, page);
    return 0;
}

} // namespace

int32_t IMPL_ShowCrossSectionWindow(int32_t show) { return ShowToolWindow(show, COM_GetCrosSectionWnd, 0); }
int32_t IMPL_ShowModelExplorerWindow(int32_t show) { return ShowToolWindow(show, COM_GetModelExplorerWnd, 1); }
int32_t IMPL_Show3DTransformWindow(int32_t show) { return ShowToolWindow(show, COM_Get3DTransformationWnd, 2); }
int32_t IMPL_Show3DMeasurementToolsWindow(int32_t show) {
    return ShowToolWindow(show, COM_Get3DMeasurementTools, 3);
}

int32_t IMPL_SetDisplayStyle(uint32_t docwinID, uint32_t pageID, int32_t displayMode, int32_t style) {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    if (style < 0 || style > 3) return VN_ERR_INVALID_PARAMETER_3;
    if (!Is3D(t) || !In3DMode(t)) return kNotA3DFormat;
    // The range check above has to come before this offset: style 2 with display mode 0 is sent as
    // 0x402, with display mode 1 as plain 2.
    if (displayMode == 0) style += 0x400;
    else if (displayMode != 1) return VN_ERR_INVALID_PARAMETER_2;
    CSU_ViewSetRenderStyle(t.docwin, t.page, style);
    return 0;
}

int32_t IMPL_ShowBoundingBox(uint32_t docwinID, uint32_t pageID, int32_t state) {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    if (!Is3D(t)) return kNotA3DFormat;
    if (state == kToggle) state = kCoreToggle;
    if (state != ISL_GetViewProperty(t.docwin, t.page, kBoundingBox)) CSU_ViewSetBoundingBox(t.docwin, t.page, state);
    return 0;
}

int32_t IMPL_Autospin(uint32_t docwinID, uint32_t pageID, int32_t state) {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    if (!Is3D(t)) return kNotA3DFormat;
    // The core command is a toggle, so it is sent only when the state differs. If autospin is
    // already 1, asking for 1 sends nothing, where an unconditional call would turn it off.
    if (state != ISL_GetViewProperty(t.docwin, t.page, kAutospin)) CSU_ViewSetAutospin(t.docwin, t.page, kCoreToggle);
    return 0;
}

int32_t IMPL_StepRotate(uint32_t docwinID, uint32_t pageID, int32_t axis, int32_t direction) {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    if (direction != 0 && direction != 1) return VN_ERR_INVALID_PARAMETER_2;
    if (axis != 2 && axis != 4 && axis != 8) return VN_ERR_INVALID_PARAMETER_3;
    if (!Is3D(t)) return kNotA3DFormat;
    if (!In3DMode(t)) return kNotIn3DMode;
    // The axis codes are even, which leaves the lowest bit free for the direction: axis 4 with
    // direction 1 is sent as 5, and no two pairs share a code.
    CSU_SolidpaneRotate(t.docwin, t.page, axis + direction, 0);
    return 0;
}

int32_t IMPL_SetViewAction(uint32_t docwinID, int32_t action) {
    // Page 0 makes this act on the window's current page. Only rotation requires a 3D page in
    // modelling mode; pan and zoom have no such condition.
    const Target t = Resolve(docwinID, 0);
    if (t.code) return t.code;
    switch (action) {
    case 1:
        if (!Is3D(t) || !In3DMode(t)) return kNotA3DFormat;
        CSU_DynamicRotate(t.docwin, t.page);
        return 0;
    case 2: CSU_DynamicPan(t.docwin, nullptr); return 0;
    case 3: CSU_DynamicZoom(t.docwin, t.page); return 0;
    default: return VN_ERR_INVALID_PARAMETER_2;
    }
}

int32_t IMPL_SetViewPosition(uint32_t docwinID, uint32_t pageID, int32_t position) {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    if (!Is3D(t)) return kNotA3DFormat;
    if (!In3DMode(t)) return kNotIn3DMode;
    View3D* v = ViewOf(t.docwin, t.page, true);
    // Positions 30 to 36 and 1054 flip perspective, 1024 turns it on and 1025 turns it off. Only 0
    // to 6 reach the core as standard views.
    const bool toggle = (position >= 30 && position <= 36) || position == 1054;
    if (position == 1024 || position == 1025 || toggle) {
        const bool want = toggle ? !v->perspective : position == 1024;
        // With perspective already on, 1024 sends nothing. The kept flag changes only when the
        // core returns 0, so a refused toggle doesn't put the two out of step; the caller gets 0
        // either way.
        if (want != v->perspective && CSU_ViewSetPerspective(t.docwin, t.page, kCoreToggle) == 0)
            v->perspective = want;
        return 0;
    }
    if (position < 0 || position > 6) return VN_ERR_INVALID_PARAMETERS;
    CSU_ViewSetView(t.docwin, t.page, position);
    return 0;
}

int32_t IMPL_SetSolidPaneMode(uint32_t docwinID, uint32_t pageID, int32_t mode) {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    if (!Is3D(t)) return kNotA3DFormat;
    const int32_t command = mode != 0 ? 1526 : 1525;
    if (mode != 0) CSU_ViewGoTo3dModelingMode(t.docwin, t.page);
    else CSU_ViewGoToDrawingMode(t.docwin, t.page);
    const auto kind = uint32_t(ISL_GetProperty(t.page, DOC_PROP_FORMAT));
    const auto* s3d = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    // The kernel is called only if both format bits are set and native rendering is off in the
    // settings. Its result then becomes the result of this call, after the mode switch has already
    // been made.
    if ((kind & 0x800000) && (kind & 0x4000000) && s3d && s3d->nativeAcisRender == 0) {
        const auto* gui = reinterpret_cast<const COM_GUI*>(ISL_GetProperty(t.docwin, kGuiRecord));
        // The kernel's parameter record holds 32-bit words: objects travel as their ids.
        return ACIS_PreProcess(3, command, 0, int32_t(OBJ_GetObjectIDTrace(t.docwin, VX_HERE)),
                               int32_t(OBJ_GetObjectIDTrace(t.page, VX_HERE)), 0, int32_t(gui ? gui->hwnd : 0));
    }
    return 0;
}

int32_t IMPL_SetAutospinAngle(uint32_t docwinID, uint32_t pageID, double x, double y, double z, int32_t speed,
                              int32_t unitType) try {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    double dx = 0, dy = 0, dz = 0;
    if (!Degrees(x, unitType, &dx) || !Degrees(y, unitType, &dy) || !Degrees(z, unitType, &dz))
        return VN_ERR_INVALID_PARAMETERS;
    // A NaN fails every comparison, so it is refused with the negative angles.
    if (speed < 0 || speed > 100 || !(dx >= 0) || !(dy >= 0) || !(dz >= 0)) return VN_ERR_INVALID_PARAMETERS;
    // Reached only once all the values are accepted, so a refused call neither creates nor alters
    // a record. The function's catch turns a failed allocation here into an error code.
    View3D* v = ViewOf(t.docwin, t.page, true);
    MPL_MTX3D_SetRotate(&v->spin, dx, dy, dz);
    // Scales 0 to 100 down to 0 to 2, so a speed of 50 is kept as 1.0.
    v->speed = speed * 0.02;
    return 0;
} catch (const std::bad_alloc&) {
    return VN_ERR_MEMORY;
}

int32_t IMPL_SetStepRotateAngle(uint32_t docwinID, uint32_t pageID, double angle, int32_t unitType) try {
    const Target t = Resolve(docwinID, pageID);
    if (t.code) return t.code;
    double degrees = 0;
    if (!Degrees(angle, unitType, &degrees) || !(degrees >= 0)) return VN_ERR_INVALID_PARAMETERS;
    // Works on a copy of the settings so that the other fields are written back unchanged. The
    // default is stored before the active window is checked, so it stays changed even when the
    // call then returns VN_ERR_FAILURE.
    auto s = *static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    s.rotateStep3D = float(degrees);
    CFG_SetDefaults(CFG_VIEW, &s, 0);
    // Only a view of the page in the active window takes the angle; none is made for it.
    OBJ_Object* active = COM_GetActiveDocwin();
    if (!active || DOC_Get(t.page, DOC_GET_DESCRIPTOR, VXLPARAM(active), 0) == 0) return VN_ERR_FAILURE;
    // The record is keyed by the active window, even when docwinID named a different one.
    ViewOf(active, t.page, true)->step = float(degrees);
    return 0;
} catch (const std::bad_alloc&) {
    return VN_ERR_MEMORY;
}

int32_t API_View3DForTests(uint32_t docwinID, uint32_t pageID, double* spin, double* speed, float* step,
                           int32_t* perspective) {
    const Target t = Resolve(docwinID, pageID);
    // Looks up without creating, so a test can tell that no record exists: that gives -1, as does
    // a target that fails to resolve. Null outputs are skipped, and spin needs room for the whole
    // matrix.
    const View3D* v = t.code ? nullptr : ViewOf(t.docwin, t.page, false);
    if (!v) return -1;
    if (spin) memcpy(spin, v->spin.m, sizeof v->spin.m);
    if (speed) *speed = v->speed;
    if (step) *step = v->step;
    if (perspective) *perspective = v->perspective;
    return 0;
}
