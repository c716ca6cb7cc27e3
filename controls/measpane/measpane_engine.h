// The engine API entry of the measurement control that the engine API exports under its
// name once built: found by name in the loaded VX2_api, or a stand-in answering
// VN_ERR_FAILURE (-1). The tests replace it with a recording seam.
#pragma once

#include <cstdint>

namespace vx::measpane {

struct EngineEntries {
    int32_t (*show3DMeasurementToolsWindow)(int32_t mode);
};
EngineEntries& Engine();
void ResetEngineEntries();

} // namespace vx::measpane
