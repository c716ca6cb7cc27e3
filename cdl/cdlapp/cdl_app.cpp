// The application object, the library's module with its templates and icons, and the report of an
// exception caught at an export.
#include "cdl_app.h"

#include <cstring>
#include <vector>

#include "os/module.h"
#include "os/resource.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace vx::cdl {
namespace {

// Keeps the module handle that the library's dialog templates and icons are registered under, and
// turns a caught exception into an engine error message. Instance looks the handle up on first use
// and registers both tables; later calls return the cached handle. The registered flag in g_module
// tells SetInstanceForTests and the unload object whether there is something to take back.
struct LibraryTemplate {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<LibraryTemplate>& Templates() {
    static const std::vector<LibraryTemplate> table = {
#include "cdl_dialogs.inc"
    };
    return table;
}

struct ModuleState {
    VXHANDLE instance = 0;
    bool registered = false;
    SCdlApp app;
} g_module;

struct LibraryIcon {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

const std::vector<LibraryIcon>& Icons() {
    static const std::vector<LibraryIcon> table = {
#include "cdl_icons.inc"
    };
    return table;
}

void Register(VXHANDLE module) {
    for (const LibraryTemplate& t : Templates()) os::resource::Register(module, os::resource::RT_DIALOG, t.name, t.bytes);
    for (const LibraryIcon& i : Icons()) os::resource::Register(module, os::resource::RT_ICON, i.id, i.bytes);
    g_module.registered = true;
}

struct Unload {
    // g_unload is defined after g_module and therefore destroyed before it, so the handle and flag
    // are still valid here.
    ~Unload() {
        if (g_module.registered) os::resource::Unregister(g_module.instance);
    }
} g_unload;

constexpr int32_t kMsgException = 229, kMsgExceptionNoText = 228;
constexpr uintptr_t kResourceHelpOffset = 0x20000;

} // namespace

VXHANDLE Instance() {
    // A failed lookup leaves the handle at 0, so the next call tries again.
    if (!g_module.instance) {
        g_module.instance = os::module::GetModuleHandle("VX2_cdlu");
        if (g_module.instance && !g_module.registered) Register(g_module.instance);
    }
    return g_module.instance;
}

void SetInstanceForTests(VXHANDLE module) {
    // The old handle is needed to unregister, so this comes before it is overwritten.
    if (g_module.registered) os::resource::Unregister(g_module.instance);
    g_module.instance = module;
    g_module.registered = false;
    if (module) Register(module);
}

SCdlApp& App() { return g_module.app; }

int32_t SCdlApp::WinHelp(uintptr_t data, uint32_t) const {
    // Help ids are offset by 0x20000: 0x20065 asks for topic 0x65.
    return COM_CallHelp(COM_GetFrameWnd(), 1, VXLPARAM(data - kResourceHelpOffset));
}

void cdl_ReportException(const SException* e) {
    char text[257] = {};
    if (e && e->GetErrorMessage(text, 256))
        MSG_DispError_Named(-1, -1, MSGID(kMsgException), VXLPARAM(text), 0, "cdl/cdlapp", __LINE__);
    else
        MSG_DispError_Named(-1, -1, MSGID(kMsgExceptionNoText), 0, 0, "cdl/cdlapp", __LINE__);
}

void cdl_ReportException(const std::exception& e) {
    const SException s(e.what() ? e.what() : "");
    cdl_ReportException(&s);
}

} // namespace vx::cdl
