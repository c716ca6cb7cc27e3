// The core's dialog templates, compiled from core_dialogs.dlg by dlgforge, registered as
// the core module's dialog resources.
#include <cstdint>
#include <vector>

#include "os/resource.h"
#include "uicfg_internal.h"

namespace vx::ui {
namespace {

struct CoreDialog {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<CoreDialog>& CoreDialogs() {
    static const std::vector<CoreDialog> table = {
#include "core_dialogs.inc"
    };
    return table;
}

} // namespace

void RegisterCoreDialogs(uint32_t module) {
    for (const CoreDialog& d : CoreDialogs()) os::resource::Register(module, os::resource::RT_DIALOG, d.name, d.bytes);
}

} // namespace vx::ui
