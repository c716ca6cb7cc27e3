// Resource loading by slot, and the window menus built from the UI configuration.
//
// Ownership: loaded resources are handles into the os tables, released with their
// os:: calls by the caller; menus built here belong to their window.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

VX_BEGIN_DECLS

// Pictures by slot; every loader falls back to the slot's built-in picture.
VX_EXPORT VXHANDLE RES_LoadIcon(int32_t slot);
VX_EXPORT VXHANDLE RES_LoadIconEx(int32_t slot, int32_t height, int32_t width);
VX_EXPORT VXHANDLE RES_LoadApplicationIcon(void);
VX_EXPORT VXHANDLE RES_LoadMDIChildIcon(void);
VX_EXPORT VXHANDLE RES_LoadHotspotIcon(int32_t slot);
VX_EXPORT VXHANDLE RES_LoadOldHotspotIcon(int32_t number, int32_t kind);
VX_EXPORT VXHANDLE RES_LoadCursor(int32_t slot);
VX_EXPORT VXHANDLE RES_LoadnSetCursor(int32_t slot);
VX_EXPORT VXHANDLE RES_SetCursor(VXHANDLE cursor);
VX_EXPORT VXHANDLE RES_LoadBitmap(int32_t slot);
VX_EXPORT VXHANDLE RES_LoadButtonBitmap(int32_t command);
VX_EXPORT VXHANDLE RES_LoadGrayButtonBitmap(void);
// A resource handle (os::resource) of the splash bitmap; *external 1 when it comes from
// the external bundle.
VX_EXPORT VXHANDLE RES_LoadSplashScreen(int32_t* external);
VX_EXPORT int32_t RES_LoadExternResource(const char* path);
VX_EXPORT int32_t RES_FreeExternResource(void);

// Window menus.
VX_EXPORT int32_t RES_BuildMenus(void);
VX_EXPORT int32_t RES_BuildSingleMenu(VXHANDLE menu, OBJ_Object* items, int32_t keepMnemonics,
                                      int32_t addAccelerators);
VX_EXPORT int32_t RES_RefreshMenus(OBJ_Object* object, int32_t redraw);
VX_EXPORT int32_t RES_TestPopupCommands(OBJ_Object* object, VXHANDLE menu);
VX_EXPORT int32_t RES_BuildFileMenuMRU(VXHANDLE menu);
VX_EXPORT int32_t RES_RemoveExtraSeparators(VXHANDLE menu);
// `label` must have room for 80 more characters.
VX_EXPORT void RES_AddAccKey(char* label, int32_t command);
VX_EXPORT int32_t RES_SetMenuText(VXHANDLE menu, int32_t command, uint32_t message);
VX_EXPORT int32_t RES_AppendMenuItem(VXHANDLE menu, int32_t command, uint32_t message, int32_t keepMnemonic);
VX_EXPORT int32_t RES_AppendMenuItemString(VXHANDLE menu, int32_t command, const char* label);
VX_EXPORT void RES_AdjustSystemMenu(VXHANDLE window);

VX_END_DECLS
