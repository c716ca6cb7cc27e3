// The size and resolution widgets: records, set-up, events and take-values, reached by
// the common message handler.
#pragma once

#include "dlg_supp.h"
#include "vx/dlg.h"

DLG_SizeWidget* dlg_CreateSizeWidget();
DLG_ResolutionWidget* dlg_CreateResolutionWidget();
void dlg_FreeWidget(void* widget);

int32_t dlg_InitSizeWidget(VXHANDLE dialog, DLG_SizeWidget* w);
int32_t dlg_SizeWidgetTakeValues(VXHANDLE dialog, DLG_SizeWidget* w);
int32_t dlg_InitResolutionWidget(VXHANDLE dialog, DLG_ResolutionWidget* w);
int32_t dlg_ResolutionWidgetTakeValues(VXHANDLE dialog, DLG_ResolutionWidget* w);
double dlg_SizeWidgetScale(const DLG_SizeWidget* w, const MPL_Meas2* pair);
// True when x or y had to change; beeps are the callers'.
bool dlg_ClampSize(const DLG_SizeWidget* w, MPL_Meas2* pair);
// The page size combo's filler, one pass of unit flags at a time.
int32_t DLG_PageSizeComboCallback(int32_t count, struct CFG_PageSizeEntry* entry, VXLPARAM context);

namespace vx::dlg {
// The widgets' operations for the common handler.
WidgetOps WidgetOperations();
bool ResolutionCommand(VXHANDLE d, void* widget, int32_t id, int32_t code, bool* edited);
bool ResolutionSpin(VXHANDLE d, void* widget, int32_t spin, int32_t code);
}
