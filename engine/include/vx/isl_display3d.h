// The 3D display state of a page in one view (view property ISL_VIEWPROP_DISPLAY3D).
#pragma once

#include "vx/mpl.h"
#include "vx/types.h"

// View properties of a page in a view read across modules.
enum {
    ISL_VIEWPROP_DISPLAY3D = 63,   // the page's 3D display state (ISL_Display3D, borrowed)
};

// The 3D display state of a page in one view, filled from the View settings when the view
// is made and edited by the options dialog's 3D pages. The bounding box, the automatic
// rotation, the two styles and the rotate step are view properties 53 to 56 and 59.
typedef struct ISL_Display3D {
    int32_t viewMode;       // 0 drawing, 1 model: what the view is switched to after an edit
    int32_t drawingWord;    // 1 after a switch to drawing, 0 after one to model
    int32_t perspective;
    int32_t initialView;
    int32_t centreMode;     // 1 to 9, row by row from the top left
    float interval;         // seconds between two automatic rotation steps
    uint32_t partColour;    // engine colour of parts without one of their own
    int32_t rendering;      // surface rendering, 0 or 1
    int32_t reserved;
    MPL_Matrix3D rotation;  // one automatic rotation step
} ISL_Display3D;
