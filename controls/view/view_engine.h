// The engine entries of the view control that the tests watch, and the ones the engine API
// does not export yet: found by name in the loaded VX2_api, answering VN_ERR_FAILURE (-1)
// while absent. The tests replace members and put them back with ResetEngineEntries.
#pragma once

#include <cstdint>

#include "vx/obj.h"

namespace vx::view {

struct EngineEntries {
    int32_t (*bindDocToDocwin)(OBJ_Object* docwin, OBJ_Object* page);
    int32_t (*setViewRotate)(uint32_t docwinID, uint32_t pageID, int32_t rotate);
    int32_t (*rotateLayer)(uint32_t docwinID, uint32_t layerID, int32_t rotate);
    int32_t (*getWatermarkPageView)(uint32_t docwinID, uint32_t pageID, int32_t* value);
    int32_t (*setWatermarkPageView)(uint32_t docwinID, uint32_t pageID, int32_t value);
    // The solid modeller's front (operation and its arguments as the modeller reads them).
    int32_t (*acisPreProcess)(int32_t operation, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e);
};
EngineEntries& Engine();
void ResetEngineEntries();

} // namespace vx::view
