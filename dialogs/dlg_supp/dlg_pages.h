// Pages embedded in a host dialog: each page's template is created control by control on
// the host over a placeholder, tagged with a window property named by the page's caption.
#pragma once

#include <cstdint>

#include "vx/types.h"

// What a page keeps while it is shown.
struct DLG_PageState {
    VXHANDLE resource;      // the template's resource, 0 when it was not found
    const uint8_t* data;    // its locked bytes
    uint32_t size;          // and their count, against which every item is checked
    char atomName[40];      // the page's caption: the name of its controls' property
    uint16_t atom;
    int32_t originX, originY;   // the placeholder's top-left corner, dialog units
};

// One row of a host's page table; the table ends with a row whose template name is NULL.
struct DLG_PageEntry {
    const char* templateName;
    int32_t iconId;
    int32_t title;          // message id of the caption (at most 39 bytes of it)
    int32_t host[2];        // the host's own
    DLG_PageState state;
};

inline constexpr int32_t kPageList = 2001, kPagePlaceholder = 2002;
// Sent to the host once a page's controls are shown.
inline constexpr uint32_t kPageShown = 2227;

int32_t dlg_PageHostMessage(VXHANDLE host, uint32_t message, VXWPARAM wParam, VXLPARAM lParam,
                            DLG_PageEntry* table, int32_t* current);
void dlg_ShowPage(VXHANDLE host, DLG_PageEntry* table, int32_t* current);
void dlg_RemovePage(VXHANDLE host, DLG_PageEntry* table, int32_t* current);
void dlg_SwitchPage(VXHANDLE host, DLG_PageEntry* table, int32_t* current);
int32_t dlg_CreatePageControls(DLG_PageState* state, VXHANDLE host, int32_t placeholder, int32_t redraw);
void dlg_ShowPageControls(DLG_PageState* state, VXHANDLE host, int32_t show, int32_t update);
void dlg_DestroyPageControls(DLG_PageState* state, VXHANDLE host);
void dlg_ReleasePage(DLG_PageState* state);
// Draws an owner-drawn button (`item` is the WM_DRAWITEM record); bitmaps are named
// "#<number>" resources of the library, NULL for none.
void dlg_Draw3DButton(const void* item, const char* up, const char* focus, const char* down, const char* disabled,
                      int32_t stretch);
// The function set by iDLG_SetCtl3dSubclassDlgFn.
using DLG_Ctl3dFn = int32_t (*)(VXHANDLE dialog, int32_t flags);
DLG_Ctl3dFn dlg_Ctl3dSubclassFn();
