// The engine entries the edit control calls, as one record of function pointers, each of its
// entry's own type (a changed signature fails the build): the tests swap members to watch the
// calls and to make availability read what they need, and put them back with
// ResetEngineEntries.
#pragma once

#include <cstdint>

#include "vx/csl_handlers.h"
#include "vx/viw_overlays.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/csu.h"
#include "vx/impl.h"
#include "vx/obj.h"

namespace vx::edit {

struct EngineEntries {
    decltype(&CSL_CheckCommandEnabling) checkCommandEnabling;
    decltype(&CSU_LayerActive) layerActive;
    decltype(&CSU_UtilBanner) banner;
    decltype(&CSU_UtilWatermark) watermark;
    decltype(&CSU_UtilCropAuto) cropAuto;
    decltype(&CSU_UtilCropSet) cropSet;
    decltype(&CSU_UtilCropStandard) cropStandard;
    decltype(&CSU_UtilCropMinimal) cropMinimal;
    decltype(&CSU_UtilDataMirror) dataMirror;
    decltype(&CSU_UtilDataNegate) dataNegate;
    decltype(&CSU_UtilDataRot90CW) rot90cw;
    decltype(&CSU_UtilDataRot90CCW) rot90ccw;
    decltype(&CSU_UtilDataRot180) rot180;
    decltype(&CSU_UtilDataRotLandscape) rotLandscape;
    decltype(&CSU_UtilDataRotPortrait) rotPortrait;
    decltype(&CSU_UtilDeskewAuto) deskewAuto;
    decltype(&CSU_UtilDeskewUI) deskewUI;
    decltype(&CSU_UtilDespeckle) despeckle;
    decltype(&CSU_UtilRasterize) rasterizeDialog;
    decltype(&CSU_UtilResizeDialog) resizeDialog;
    decltype(&CSU_UtilUndo) undo;
    decltype(&VIW_DeskewAngle) deskewAngle;
    decltype(&CSL_UtilCrop) crop;
    decltype(&CFG_RemoveDocumentFromWorkspace) unlist;
    decltype(&CFG_UIconfigured) uiConfigured;
    decltype(&IMPL_Deskew) deskew;
    decltype(&IMPL_Merge) merge;
    decltype(&IMPL_Rasterize) rasterize;
    decltype(&IMPL_GotoPageID) gotoPageID;
    decltype(&IMPL_GetVisibleObjectMER) visibleObjectMER;
    decltype(&IMPL_CropLayer) cropLayer;
    decltype(&IMPL_GetDeskewLimits) deskewLimits;
    decltype(&IMPL_GuessDeskewAngle) guessDeskewAngle;
    decltype(&IMPL_DespeckleEx) despeckleEx;
    decltype(&IMPL_ResizePage) resizePage;
    decltype(&IMPL_ChangeRaster) changeRaster;
};
EngineEntries& Engine();
void ResetEngineEntries();

} // namespace vx::edit
