// The library's module state, its instance handle and its own resources.
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "dlg_widgets.h"
#include "os/module.h"
#include "os/resource.h"
#include "vx/rmm.h"

namespace vx::dlg {
namespace {

struct LibraryTemplate {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<LibraryTemplate>& Templates() {
    static const std::vector<LibraryTemplate> table = {
#include "dlg_dialogs.inc"
    };
    return table;
}

LibraryState g_dlg;

// The library's templates leave with it.
struct Unload {
    ~Unload() {
        if (g_dlg.resourcesRegistered) os::resource::Unregister(g_dlg.instance);
    }
} g_unload;

} // namespace

LibraryState& State() {
    if (!g_dlg.instance) {
        // The core loaded this file by name from the engine folder: that is our module.
        g_dlg.instance = os::module::GetModuleHandle("VX2_dlg");
        if (g_dlg.instance && !g_dlg.resourcesRegistered) {
            for (const LibraryTemplate& t : Templates())
                os::resource::Register(g_dlg.instance, os::resource::RT_DIALOG, t.name, t.bytes);
            g_dlg.resourcesRegistered = true;
        }
    }
    if (!g_dlg.widgets.sizeInit) g_dlg.widgets = WidgetOperations();
    return g_dlg;
}

void SetLastMultiSelection(void* block) {
    LibraryState& s = State();
    if (s.lastMultiSelection && s.lastMultiSelection != block) RMM_Free(s.lastMultiSelection);
    s.lastMultiSelection = block;
}

} // namespace vx::dlg

VXHANDLE dlg_GetInstance() { return vx::dlg::State().instance; }

DLG_ENTRY VXHANDLE iDLG_GetInstance(void) { return dlg_GetInstance(); }

DLG_ENTRY int32_t iDLG_CloseLib(void) {
    vx::dlg::LibraryState& s = vx::dlg::State();
    if (!s.lastMultiSelection) return 0;
    int32_t r = RMM_Free(s.lastMultiSelection);
    s.lastMultiSelection = nullptr;
    return r;
}
