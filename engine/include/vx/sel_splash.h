// The splash screen shown while a host starts the engine, and the dialog font helpers.
//
// Ownership: the splash window belongs to the module until it is hidden.
#pragma once

#include "vx/types.h"

VX_BEGIN_DECLS

VX_EXPORT VXHANDLE SEL_ShowSplashScreen(VXHANDLE owner);
VX_EXPORT int32_t SEL_StartSplashTimer(void);
VX_EXPORT int32_t SEL_HideSplashScreen(void);
VX_EXPORT intptr_t SEL_SplashDlgProc(VXHANDLE window, uint32_t message, uintptr_t wParam, intptr_t lParam);
VX_EXPORT void SEL_ApplyDialogFont(VXHANDLE window, VXHANDLE font);
VX_EXPORT int32_t SEL_SetWindowFontAll(VXHANDLE window, VXHANDLE font);

VX_END_DECLS
