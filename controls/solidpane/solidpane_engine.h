// The engine API's 3D entries of the 3D view control, found by name in the loaded VX2_api,
// or stand-ins answering VN_ERR_FAILURE (-1) while the engine API has not built them. The
// tests replace members with recording seams and put the found ones back with
// ResetEngineEntries.
#pragma once

#include <cstdint>

namespace vx::solidpane {

struct EngineEntries {
    int32_t (*setSolidPaneMode)(uint32_t docwin, uint32_t page, int32_t mode);
    int32_t (*setViewPosition)(uint32_t docwin, uint32_t page, int32_t position);
    int32_t (*setViewAction)(uint32_t docwin, int32_t action);
    int32_t (*stepRotate)(uint32_t docwin, uint32_t page, int32_t axis, int32_t direction);
    int32_t (*autospin)(uint32_t docwin, uint32_t page, int32_t on);
    int32_t (*showBoundingBox)(uint32_t docwin, uint32_t page, int32_t on);
    int32_t (*setDisplayStyle)(uint32_t docwin, uint32_t page, int32_t mode, int32_t style);
    int32_t (*showCrossSectionWindow)(int32_t mode);
    int32_t (*showModelExplorerWindow)(int32_t mode);
    int32_t (*show3DTransformWindow)(int32_t mode);
    int32_t (*setAutospinAngle)(uint32_t docwin, uint32_t page, double x, double y, double z, int32_t speed,
                                int32_t unit);
    int32_t (*setStepRotateAngle)(uint32_t docwin, uint32_t page, double angle, int32_t unit);
    // The document control a document's owner property names (its token), from the
    // document control file; null when that file is not loaded or the token is no control's.
    void* (*documentOwner)(uintptr_t token);
};
EngineEntries& Engine();
void ResetEngineEntries();

} // namespace vx::solidpane
