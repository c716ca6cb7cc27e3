// The view preferences dialog: its context and the slider's zoom scale.
#pragma once

#include <cstdint>

#include "dlg_entries.h"
#include "vx/mpl.h"

struct DLG_ViewPrefsContext {
    int32_t mode;          // 1 the settings, 2 a document window's page
    VXHANDLE owner;
    double resolution;     // the page map's y resolution against 1200
    float zoomResult;      // the slider's zoom when applied to all pages
    uint32_t changes;      // what the user changed, 0x1 anything
    int32_t centre;        // the centring cell, 1 to 9
    OBJ_Object* docwin;
    const MPL_Map* map;    // the page's map; NULL in the settings
};

// Slider position 0..1000 and zoom: 500 is 1:1, 0 is 0.01, 1000 is 100.
double dlg_ZoomOfSlider(int32_t position);
int32_t dlg_SliderOfZoom(double zoom);
// The zoom with 3 decimals below 1, 2 below 10, 1 below 100, none above.
void dlg_FormatZoom(double zoom, char* text, int32_t size);
// The cell of a point of a centring picture of that size; 0 outside it.
int32_t dlg_CentringCellAt(int32_t width, int32_t height, int32_t x, int32_t y);

DLG_ENTRY int32_t iDLG_ViewPrefs(const COM_GUI* gui, int32_t mode, OBJ_Object* docwin, OBJ_Object* page);
