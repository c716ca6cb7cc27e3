// The command gate every handler passes: resolving window and page, the client's menu
// intercept, the enabling test, and the 3D pre-process of the command door.
#include "csl_internal.h"

#include <cstring>

#include "os/window.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

constexpr int32_t kGuiProperty = 102;
constexpr int32_t kPageProperty = 107;
// Both bits must be set for a 3D model, so a format with only 0x04000000 does not count.
constexpr uint32_t kModelBits = 0x04000000u | 0x00800000u;

int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
// The type is compared first, so DOC_Validate sees only objects of the wanted type and a NULL is
// not passed to it.
bool Valid(OBJ_Object* o, int32_t type) { return TypeOf(o) == type && DOC_Validate(o, 8, 0, 0) == 0; }

} // namespace

// The checks answer 0 for a good object and -1 otherwise, so they cannot be read as booleans.
// OBJ_CheckCadLayer differs and returns the object or NULL.
int32_t OBJ_CheckView(OBJ_Object* o) { return o && OBJ_GetClassTrace(o, VX_HERE) == OBJ_CLASS_WINDOW ? 0 : -1; }
int32_t OBJ_CheckDocument(OBJ_Object* o) { return Valid(o, OBJ_TYPE_DOCUMENT) ? 0 : -1; }
int32_t OBJ_CheckPage(OBJ_Object* o) { return Valid(o, OBJ_TYPE_PAGE) || Valid(o, OBJ_TYPE_UNKNOWN) ? 0 : -1; }
int32_t OBJ_CheckLayer(OBJ_Object* o) { return Valid(o, OBJ_TYPE_LAYER) ? 0 : -1; }
OBJ_Object* OBJ_CheckCadLayer(OBJ_Object* o) { return Valid(o, OBJ_TYPE_CADLAYER) ? o : nullptr; }

// Tests exactly what it is given, with no active window filled in and no intercept asked. The
// flags add up: a good window with a bad page and a disabled command gives 0x06.
int32_t OBJ_CheckViewPageCommand(int32_t id, OBJ_Object* window, OBJ_Object* page) {
    int32_t flags = 0;
    if (OBJ_CheckView(window) != 0) flags |= 0x01;
    if (OBJ_CheckPage(page) != 0) flags |= 0x02;
    if (!(CSL_CheckCommandEnabling(window, page, id, 0x21) & 1)) flags |= 0x04;
    return flags;
}

OBJ_Object* OBJ_GetActiveView(OBJ_Object* o) {
    // Only NULL is replaced by the active window. Another kind of object gives NULL.
    if (!o) o = Nb().activeDocwin();
    return OBJ_CheckView(o) == 0 ? o : nullptr;
}

COM_GUI* OBJ_GetViewGui(COM_GUI* gui, OBJ_Object* window) {
    if (gui) return gui;
    if (!window) window = Nb().activeDocwin();
    if (auto* g = reinterpret_cast<COM_GUI*>(Nb().windowGet(window, kGuiProperty))) return g;
    // Every caller without a window record shares this one, so the result is not NULL but must not
    // be kept as private storage. The handle is cleared on each fallback.
    State().fallbackGui.hwnd = 0;
    return &State().fallbackGui;
}

OBJ_Object* OBJ_GetViewPage(OBJ_Object* window, OBJ_Object* page) {
    if (!page) {
        if (!window) window = Nb().activeDocwin();
        page = reinterpret_cast<OBJ_Object*>(Nb().windowGet(window, kPageProperty));
    }
    // A given object that is no valid page gives NULL; the window's own page is not tried in its
    // place.
    return Valid(page, OBJ_TYPE_PAGE) ? page : nullptr;
}

OBJ_Object* OBJ_GetViewLayer(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer) {
    if (!layer) {
        if (!window) window = Nb().activeDocwin();
        layer = reinterpret_cast<OBJ_Object*>(Nb().viewGet(window, OBJ_GetViewPage(window, page), 18));
    }
    return Valid(layer, OBJ_TYPE_LAYER) ? layer : nullptr;
}

int32_t OBJ_InvalidateObjectInView(OBJ_Object* window, OBJ_Object* page) {
    if (OBJ_CheckView(window) != 0 || !page) return 0;
    // Nothing is redrawn unless the window shows this very page. Minimised and hidden windows are
    // skipped below too, and 1 means that a redraw was really requested.
    if (reinterpret_cast<OBJ_Object*>(Nb().windowGet(window, kPageProperty)) != page) return 0;
    auto* gui = reinterpret_cast<COM_GUI*>(Nb().windowGet(window, kGuiProperty));
    if (!gui || !Nb().windowExists(gui->hwnd) || Nb().windowIconic(gui->hwnd)) return 0;
    auto hwnd = os::window::HWND(gui->hwnd);
    if (!os::window::IsWindowVisible(hwnd)) return 0;
    return os::window::InvalidateRect(hwnd, nullptr, false) ? 1 : 0;
}

// Resolves first, then collects every reason against the command instead of stopping at the first.
// Either pointer may be NULL; that part is still resolved and flagged, just not handed back. A
// result of 0 lets the command run.
uint16_t OBJ_PrepareViewCommand(int32_t id, OBJ_Object** window, OBJ_Object** page) {
    OBJ_Object* w = OBJ_GetActiveView(window ? *window : nullptr);
    OBJ_Object* p = OBJ_GetViewPage(w, page ? *page : nullptr);
    if (window) *window = w;
    if (page) *page = p;
    uint16_t flags = 0;
    if (!w) flags |= GATE_NO_WINDOW;
    if (!p) flags |= GATE_NO_PAGE;
    if (CSU_CheckMenuIntercept(id, w) == CSU_INTERCEPTED) flags |= GATE_INTERCEPTED;
    if (!(CSL_CheckCommandEnabling(w, p, id, 51) & 1)) flags |= GATE_NOT_ENABLED;
    return flags;
}

bool IsModelPage(OBJ_Object* page) {
    if (!page || (uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)) & kModelBits) != kModelBits) return false;
    const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    // Missing 3D settings count as native rendering switched off, so the page is still a model
    // page.
    return !s || s->nativeAcisRender == 0;
}

int32_t OBJ_Check3DCommand(int32_t id, int32_t code, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra,
                           VXLPARAM gui) {
    OBJ_Object* w = OBJ_GetActiveView(window);
    OBJ_Object* p = OBJ_GetViewPage(w, page);
    // The answer -1 means there is nothing to pre-process, and CSU_DoCommand goes on to the
    // handler.
    if (!w || !p || !IsModelPage(p)) return -1;
    // The view's mode is stored before the plug-in is called, 0 for drawing and 1 for 3D modeling,
    // so it is set even if the plug-in then ends the command.
    if (id == 1525) Nb().viewSet(w, p, 51, 0);
    if (id == 1526) Nb().viewSet(w, p, 51, 1);
    // The plug-in's parameter record holds 32-bit words: objects travel as their ids.
    auto* g = reinterpret_cast<COM_GUI*>(gui);
    return ACIS_PreProcess(3, id, code, int32_t(OBJ_GetObjectIDTrace(w, VX_HERE)),
                           int32_t(OBJ_GetObjectIDTrace(p, VX_HERE)), int32_t(extra), int32_t(g ? g->hwnd : 0));
}

} // namespace vx::views

using namespace vx::views;

int32_t CSU_CheckMenuIntercept(int32_t id, OBJ_Object* window) {
    // Declared outside the branch because gui may point to it until the intercept call below has
    // returned. It is filled in only when the window has no record.
    COM_GUI fresh;
    auto* gui = reinterpret_cast<COM_GUI*>(Nb().windowGet(window, 102));
    if (!gui) {
        COM_InitGUI(&fresh);
        gui = &fresh;
    }
    return Nb().menuIntercept(gui, id) ? CSU_INTERCEPTED : CSU_NOT_INTERCEPTED;
}
