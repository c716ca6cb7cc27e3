// The engine API entry found by name in the loaded engine API library.
#include "measpane_engine.h"

#include "os/module.h"

namespace vx::measpane {
namespace {

int32_t NoShow3DMeasurementToolsWindow(int32_t) { return -1; }

EngineEntries Found() {
    EngineEntries e{NoShow3DMeasurementToolsWindow};
    os::Handle api = os::module::GetModuleHandle("VX2_api");
    if (void* f = api ? os::module::GetProcAddress(api, "IMPL_Show3DMeasurementToolsWindow") : nullptr)
        e.show3DMeasurementToolsWindow = reinterpret_cast<int32_t (*)(int32_t)>(f);
    return e;
}

} // namespace

EngineEntries& Engine() {
    static EngineEntries entries = Found();
    return entries;
}

void ResetEngineEntries() { Engine() = Found(); }

} // namespace vx::measpane
