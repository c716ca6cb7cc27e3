// What the command code reads of windows, the engine API and the keyboard, in one table so
// that tests can stand in for windows that do not exist yet.
#include "csl_internal.h"

#include "os/window.h"
#include "vx/later.h"
#include <cstring>

#include "vx/islini.h"
#include "vx/doc.h"
#include "vx/edt.h"
#include "vx/sel_os.h"
#include "vx/isl.h"
#include "vx/services.h"

namespace vx::views {
namespace {

// Answers the command code's questions about windows, views, the engine API and the keyboard
// through one table of functions. Callers reach the table through Nb(), and most entries are thin
// wrappers that add a null check to a platform or engine call. SetCommandServices merges
// replacements into the live table and ResetNeighbours copies the real one back. Nb() returns a
// reference to that one global, so a swap shows at once to code that kept the reference.
OBJ_Object* ActiveDocwin() { return COM_GetActiveDocwin(); }
// Without a window the answer is 0, the same as a property that is 0.
VXLPARAM WindowGet(OBJ_Object* w, int32_t id) { return w ? ISL_GetProperty(w, id) : 0; }
// Only the page is tested; a null window is passed on.
VXLPARAM ViewGet(OBJ_Object* w, OBJ_Object* p, int32_t id) { return p ? ISL_GetViewProperty(w, p, id) : 0; }
VXSTATUS ViewSet(OBJ_Object* w, OBJ_Object* p, int32_t id, VXLPARAM v) {
    return p ? ISL_SetViewProperty(w, p, id, v) : -1;
}
int32_t Shown(OBJ_Object* w, OBJ_Object* p) {
    return w && p && DOC_Get(p, DOC_GET_DESCRIPTOR, VXLPARAM(w), 0) != 0;
}
// The 3D switches of the page's view, and the grid words of its display record.
int32_t GridWord(OBJ_Object* w, OBJ_Object* p, int32_t index) {
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(w, p, DOC_VIEW_DISPLAY_PARAMS));
    // A view without a display record reads as 0. The index must be a valid position in the
    // record's word array.
    return dsp ? dsp->more[index] : 0;
}
int32_t ViewWord(OBJ_Object* w, OBJ_Object* p, int32_t word) {
    // Both are checked here because GridWord and the property reads below do not check them.
    if (!w || !p) return 0;
    switch (word) {
    case VW_GRID_DISPLAY: return GridWord(w, p, EDT_DSP_GRID_DISPLAY);
    case VW_ORTHO_SNAP: return GridWord(w, p, EDT_DSP_SNAP_ORTHO);
    case VW_GRID_SNAP: return GridWord(w, p, EDT_DSP_SNAP_GRID);
    case VW_BOUNDING_BOX: return int32_t(ISL_GetViewProperty(w, p, DOC_VIEW_3D_BOUNDING_BOX));
    case VW_AUTOSPIN: return int32_t(ISL_GetViewProperty(w, p, DOC_VIEW_3D_AUTO_ROTATE));
    case VW_ANIMATION_RENDER_STYLE: return int32_t(ISL_GetViewProperty(w, p, DOC_VIEW_3D_ANIMATION_STYLE));
    case VW_RENDER_STYLE: return int32_t(ISL_GetViewProperty(w, p, DOC_VIEW_3D_DRAWING_STYLE));
    default: return 0;
    }
}
// This and the three forwards below fetch the API table on each call, so a later change to it
// takes effect.
int32_t MenuIntercept(COM_GUI* gui, int32_t id) { return vx::later::Get().api.handleMenuIntercept(gui, id); }
int32_t NotifyRequired(int32_t n) { return vx::later::Get().api.notifyRequired(n); }
int32_t MenuNotifyRequired(int32_t id) { return vx::later::Get().api.menuNotifyRequired(id); }
int32_t TranslateToApi(int32_t id) { return vx::later::Get().api.translateCommandToApi(id); }
// GetKeyState sets the high bit while the key is down, which makes the value negative. The toggle
// state is the low bit, so a lit Caps Lock alone gives 0.
int32_t KeyDown(int32_t vk) { return os::window::GetKeyState(vk) < 0; }
uint32_t KeyChar(int32_t vk) { return os::window::MapVirtualKey(uint32_t(vk), os::window::MAPVK_VK_TO_CHAR); }
int32_t RecentFiles() { return ISLINI_GetMRUNum(); }
int32_t WindowExists(VXHANDLE h) { return h && os::window::IsWindow(os::window::HWND(h)); }
int32_t WindowIconic(VXHANDLE h) { return h && os::window::IsIconic(os::window::HWND(h)); }
VXHANDLE ActiveMdiChild() {
    using namespace os::window;
    HWND frame = HWND(COM_GetFrameWnd());
    if (!frame || !IsWindow(frame)) return 0;
    // Only direct children of the frame are searched, and the first MDICLIENT answers. No frame or
    // no such child gives 0.
    for (HWND c = GetFirstChild(frame); c; c = GetNextSibling(c))
        if (GetClassName(c) == "MDICLIENT") return VXHANDLE(SendMessage(c, WM_MDIGETACTIVE, 0, 0));
    return 0;
}
bool WindowClassIs(VXHANDLE h, const char* name) {
    return h && os::window::IsWindow(os::window::HWND(h)) && os::window::GetClassName(os::window::HWND(h)) == name;
}

// Filled by position, so the order must match the members of CommandServices. It also has to stay
// above g_neighbours, which is copied from it.
const CommandServices kReal = {ActiveDocwin,   WindowGet,      ViewGet,     ViewSet,      Shown,
                          ViewWord,       MenuIntercept,  NotifyRequired, MenuNotifyRequired,
                          TranslateToApi, KeyDown,        KeyChar,     RecentFiles,  WindowExists,
                          WindowIconic,   ActiveMdiChild, WindowClassIs};
CommandServices g_neighbours = kReal;

} // namespace

const CommandServices& Nb() { return g_neighbours; }

void SetCommandServices(const CommandServices& given, CommandServices* previous) {
    MergeServices(g_neighbours, given, kReal, previous);
}

void ResetNeighbours() { g_neighbours = kReal; }

} // namespace vx::views
