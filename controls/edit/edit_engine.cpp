// The edit control's engine entries: the core's command routines and the engine API's.
#include "edit_engine.h"

namespace vx::edit {
namespace {

// Fills the table of engine calls with the engine's own routines and keeps one mutable copy, which
// Engine() hands out by reference. The list is positional, so its order must follow the fields of
// EngineEntries: two neighbours of the same signature could change places here, still compile, and
// call the wrong routine.
constexpr EngineEntries kDefaults{
    CSL_CheckCommandEnabling, CSU_LayerActive, CSU_UtilBanner, CSU_UtilWatermark, CSU_UtilCropAuto,
    CSU_UtilCropSet, CSU_UtilCropStandard, CSU_UtilCropMinimal, CSU_UtilDataMirror, CSU_UtilDataNegate,
    CSU_UtilDataRot90CW, CSU_UtilDataRot90CCW, CSU_UtilDataRot180, CSU_UtilDataRotLandscape,
    CSU_UtilDataRotPortrait, CSU_UtilDeskewAuto, CSU_UtilDeskewUI, CSU_UtilDespeckle, CSU_UtilRasterize,
    CSU_UtilResizeDialog, CSU_UtilUndo, VIW_DeskewAngle, CSL_UtilCrop, CFG_RemoveDocumentFromWorkspace,
    CFG_UIconfigured, IMPL_Deskew, IMPL_Merge, IMPL_Rasterize, IMPL_GotoPageID, IMPL_GetVisibleObjectMER,
    IMPL_CropLayer, IMPL_GetDeskewLimits, IMPL_GuessDeskewAngle, IMPL_DespeckleEx, IMPL_ResizePage,
    IMPL_ChangeRaster};

struct EngineState {
    EngineEntries entries = kDefaults;
};
EngineState g_engine;

} // namespace

EngineEntries& Engine() { return g_engine.entries; }
// Assigns the whole record, so a caller need not remember which members it replaced.
void ResetEngineEntries() { g_engine.entries = kDefaults; }

} // namespace vx::edit
