// The engine API entries of the configuration control that the engine API exports under
// their names once it has built them: found by name in the loaded VX2_api, or stand-ins
// answering VN_ERR_FAILURE (-1) while it has not. The tests replace members with recording
// seams and put the found ones back with ResetEngineEntries.
#pragma once

#include <cstdint>

namespace vx::cfgpane {

struct EngineEntries {
    int32_t (*getUIConfiguration)(int32_t setting, int16_t* state);
    int32_t (*setUIConfiguration)(int32_t setting, int32_t value);
    int32_t (*getBatchMessageMode)(int32_t* mode);
    int32_t (*setBatchMessageMode)(int32_t mode);
    int32_t (*highlightCADEntityCfg)(int32_t entities, int32_t colour, int16_t fixedSize, double size,
                                     int32_t blinkRate, int32_t criteria);
};
EngineEntries& Engine();
void ResetEngineEntries();

} // namespace vx::cfgpane
