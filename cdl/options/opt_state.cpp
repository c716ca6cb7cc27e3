// The module state and the library's own templates.
#include "opt_state.h"

#include <vector>

#include "os/module.h"
#include "os/resource.h"

namespace vx::cdl {
namespace {

struct LibraryTemplate {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<LibraryTemplate>& Templates() {
    static const std::vector<LibraryTemplate> table = {
#include "options_dialogs.inc"
    };
    return table;
}

LibraryState& Raw() {
    static LibraryState s;
    return s;
}

struct Unload {
    ~Unload() {
        if (Raw().resourcesRegistered) os::resource::Unregister(Raw().instance);
    }
} g_unload;

} // namespace

LibraryState& State() { return Raw(); }

VXHANDLE Instance() {
    LibraryState& s = Raw();
    if (!s.instance) {
        s.instance = os::module::GetModuleHandle("VX2_cdlu");
        if (s.instance && !s.resourcesRegistered) {
            for (const LibraryTemplate& t : Templates())
                os::resource::Register(s.instance, os::resource::RT_DIALOG, t.name, t.bytes);
            s.resourcesRegistered = true;
        }
    }
    return s.instance;
}

} // namespace vx::cdl
