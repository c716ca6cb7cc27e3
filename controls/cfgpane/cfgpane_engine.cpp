// The engine API entries found by name in the loaded engine API library.
#include "cfgpane_engine.h"

#include "os/module.h"

namespace vx::cfgpane {
namespace {

int32_t NoGetUIConfiguration(int32_t, int16_t*) { return -1; }
int32_t NoSetUIConfiguration(int32_t, int32_t) { return -1; }
int32_t NoGetBatchMessageMode(int32_t*) { return -1; }
int32_t NoSetBatchMessageMode(int32_t) { return -1; }
int32_t NoHighlightCADEntityCfg(int32_t, int32_t, int16_t, double, int32_t, int32_t) { return -1; }

template <class F>
void Bind(os::Handle api, const char* name, F* entry) {
    if (void* found = api ? os::module::GetProcAddress(api, name) : nullptr) *entry = reinterpret_cast<F>(found);
}

EngineEntries Found() {
    EngineEntries e{NoGetUIConfiguration, NoSetUIConfiguration, NoGetBatchMessageMode, NoSetBatchMessageMode,
                    NoHighlightCADEntityCfg};
    os::Handle api = os::module::GetModuleHandle("VX2_api");
    Bind(api, "IMPL_GetUIConfiguration", &e.getUIConfiguration);
    Bind(api, "IMPL_SetUIConfiguration", &e.setUIConfiguration);
    Bind(api, "IMPL_GetBatchMessageMode", &e.getBatchMessageMode);
    Bind(api, "IMPL_SetBatchMessageMode", &e.setBatchMessageMode);
    Bind(api, "IMPL_HighlightCADEntityCfg", &e.highlightCADEntityCfg);
    return e;
}

} // namespace

EngineEntries& Engine() {
    static EngineEntries entries = Found();
    return entries;
}

void ResetEngineEntries() { Engine() = Found(); }

} // namespace vx::cfgpane
