// The defaults of the document windows' calls out (ViewServices), and the window procedure's
// module state.
#include "views/viw/viw_internal.h"

#include "os/never_destroyed.h"
#include "vx/services.h"
#include "vx/viw.h"

namespace vx::views {
namespace {

constexpr int32_t kNotTaken = -7301;

// The caption is this module's; the other refreshes belong to windows not built yet.
void Refresh(int32_t what, OBJ_Object* docwin) {
    if (what == REFRESH_CAPTION && docwin) VIW_SetWindowText(docwin);
}
int32_t NoCursor(OBJ_Object*, int32_t) { return kNotTaken; }
int32_t NoKernel(int32_t, VXHANDLE, OBJ_Object*, OBJ_Object*) { return 0; }
int32_t NoMeasurementTool(int32_t, int32_t) { return 0; }

constexpr ViewServices kDefaults = {
    .refresh = Refresh,
    .setCursor = NoCursor,
    .solidModel = NoKernel,
    .measurementTool = NoMeasurementTool,
};

struct ServicesState {
    ViewServices services = kDefaults;
    ViewWindowState window;
};
os::BuiltAtLoad<ServicesState> g_viewsStore{};
ServicesState& g_views = g_viewsStore.value();

} // namespace

const ViewServices& Services() { return g_views.services; }

void SetViewServices(const ViewServices& given, ViewServices* previous) {
    MergeServices(g_views.services, given, kDefaults, previous);
}

void ResetServices() { g_views.services = kDefaults; }

ViewWindowState& WindowState() { return g_views.window; }
void ResetWindowState() { g_views.window = ViewWindowState{}; }

} // namespace vx::views
