// The view selectors of EEL3D_GetView: the scene box, the default camera, the standard views
// and the rendering contexts of windows.
#pragma once

#include <stdint.h>

#include "vx/en3d.h"
#include "vx/mpl.h"
#include "vx/obj.h"

// A window's rendering context in its GUI record: the 32-bit handle at byte 72 of the views'
// state.
enum { E3D_GUI_GL_FIELD = 72 };

// 1 when all six values are defined (none truncates to the empty mark).
int32_t e3dview_BoxDefined(const E3D_Box* box);
// Selector 0: 0 computed, -1 copied from the stored or the default box (or no output), 0
// without output on a page holding converted 3D data.
int32_t e3dview_SceneBox(OBJ_Object* layer, double box[6]);
// Selector 1: eye (0, 0, 1.35 x the largest extent), centre the origin, up (0, 1, 0).
int32_t e3dview_DefaultCamera(OBJ_Object* layer, double eye[9]);
// Selector 2: the rotation of standard view 0 to 6 by the page's format; -1 (identity) above.
int32_t e3dview_StandardView(OBJ_Object* layer, int32_t view, MPL_Matrix3D* matrix);
// A viewport element's body as this library lays it out (the element library copies it
// whole): its standard view's rotation and its camera, as floats, and selector 3's word.
typedef struct E3D_ViewportBody {
    float view[16];
    float camera[9];
    int32_t word3;
    uint32_t reserved[6];
} E3D_ViewportBody;
// Selector 4: the four standard viewports of a newly loaded 3D layer and the sheet's frame
// polygon appended to its root group (none when the layer has 2D elements already, or when
// an element cannot be made); its page gets property 160.
int32_t e3dview_LayoutNewLayer(OBJ_Object* layer, OBJ_Object* editData);
// Selector 5: a context of the window's device context (32-bit os/gl handle), 0 for none.
uint32_t e3dview_CreateWindowContext(uint64_t window, uint32_t format);
// Selector 6: a window's context made not current and deleted. The document windows pass the
// 32-bit handle their GUI record holds (view property 102, byte 72 of its views' state) and
// clear that field themselves.
int32_t e3dview_ReleaseWindowContext(uint32_t context);
