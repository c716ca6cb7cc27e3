// Starting and stopping the engine with a control. The engine counts both calls, so the first
// control of the process starts it and the last one destroyed stops it.
#include "ctl_state.h"
#include "ctl_support.h"
#include "vx/cfg.h"

namespace vx::ctl {

int32_t EngineCloseLevel() {
    const auto* system = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!system) return 0;
    int32_t level = system->logErrors;
    if (system->displayLostAllocs == 0 && level > 2) level = 2;
    return level;
}

int32_t StartEngine(EngineStart& start) {
    if (start.started) return start.result;
    const StartCalls& calls = State().start;
    calls.openLib("lang*.lng");
    int32_t result = calls.initializeSystem(3);
    start.result = result;
    if (result == 0) {
        start.started = true;
    } else {
        // The engine counted the failed start: give the counts back now, since this
        // control's stop will not.
        int32_t level = EngineCloseLevel();
        calls.shutdownSystem();
        calls.closeLib(level);
    }
    return result;
}

void StopEngine(EngineStart& start) {
    if (!start.started) return;
    start.started = false;
    const StartCalls& calls = State().start;
    int32_t level = EngineCloseLevel();
    calls.shutdownSystem();
    calls.closeLib(level);
}

} // namespace vx::ctl
