// EEL3D_Draw: the frame render of a 3D layer into a document window, a print window or a
// page utility object's bitmap, and the off-screen contexts print and bitmap frames use.
#pragma once

#include <stdint.h>

#include "vx/en3d.h"
#include "vx/obj.h"

// An off-screen frame: a memory device context holding a 24-bit bottom-up DIB section whose
// longer side is 1,024 pixels in the shape of width x height, with its own rendering context.
typedef struct E3D_OffscreenFrame {
    uint32_t dc;        // the memory device context
    uint32_t bitmap;    // the DIB section selected into it
    uint32_t previous;  // the bitmap it held before
    uint32_t context;   // the rendering context of dc
    int32_t width, height;
    void* bits;
} E3D_OffscreenFrame;

enum { E3D_OFFSCREEN_CAP = 1024 };

// 0, or -1 with nothing made (a zero width or height makes nothing); every resource made on
// the way is released on failure.
int32_t eel3dutl_CreatePrintContext(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out);
int32_t egfvport_CreateBitmapContext(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out);
// The same at width x height when neither is above 1,024 (a viewport's frame at its visible size).
int32_t egf3dvp_CreateFrameContext(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out);
void eel3dutl_FreeOffscreen(E3D_OffscreenFrame* frame);

// The first child of an object (a page's layers) whose edit data holds a 3D scene, or NULL.
OBJ_Object* eel3dutl_FindScene(OBJ_Object* object);

// A viewport element on the display: its visible part (left, right, top, bottom) and that
// part's width and height, the full rectangle's aspect, the orthographic box trimmed to the
// visible part, and the quarter turn (1 to 4, 5 off the display's axes) read from the order
// of its corners.
typedef struct E3D_ElementGeometry {
    int32_t width, height;
    double aspect;
    double box[6];
    int32_t visible[4];
    int32_t quarterTurn, mirrored;
} E3D_ElementGeometry;
struct EEL_OBJECT;
struct MPL_Map;
struct SEL_DSP;
// 0, or -1 without a map, a viewport element or a scene. Writes the element's up vector.
int32_t egfvport_ViewGeometry(OBJ_Object* layer, struct EEL_OBJECT* element, const struct MPL_Map* map,
                              const struct SEL_DSP* params, E3D_ElementGeometry* geometry);
// The element's scene drawn off screen at width x height (at most 1,024 on the longer side)
// through the projection box: `out` holding the frame, or NULL with nothing kept.
E3D_OffscreenFrame* egf3dvp_RenderOffscreen(OBJ_Object* window, OBJ_Object* layer, struct EEL_OBJECT* element,
                                            uint32_t dc, const struct SEL_DSP* params, const double box[6],
                                            int32_t width, int32_t height, E3D_OffscreenFrame* out);

// Mode 2: a viewport element drawn off screen at its visible part and copied onto the drawing
// record's device (BitBlt at the visible size, StretchBlt from the capped one); -1 with nothing
// drawn for an element of no width or height.
struct EEL_DrwContext;
int32_t egf3dvp_CopyToDevice(struct EEL_OBJECT* element, const struct EEL_DrwContext* context);
// Mode 1: a paste element of the element's scene for the vector file hub, at the element's
// display size (width or height 0) or the size asked for, 256 pixels on the longer side when
// either is outside 1 to 256; its extent the element's first and third corners. A missing
// window is the document's first, a missing map or parameters the window's view of the layer.
// NULL without a scene, a document window or a size. (The entry answers 0 for mode 1: a pointer
// does not fit its 32-bit result.)
struct EEL_OBJECT* egfvport_DrawImage(OBJ_Object* window, OBJ_Object* layer, struct EEL_OBJECT* element,
                                      const struct MPL_Map* map, const struct SEL_DSP* params, int32_t width,
                                      int32_t height, int32_t depth);
// Mode 0: one frame of the request's layer into its target.
void eel3ddrw_RenderFrame(E3D_DrawRequest* request);
// The entry: 0 for every mode (mode 1 included, see above).
int32_t eel3ddrw_Draw(void* element, int32_t mode, E3D_DrawRequest* request, int32_t depth);

// The layer's 3D viewport in a target: made at its first frame from the scene box, the default
// camera and the page's 3D view record (kept for the process, by the objects' ids).
E3D_Viewport* eel3ddrw_Viewport(OBJ_Object* window, OBJ_Object* layer);
// Tests: the last off-screen frame's rows (24-bit, bottom-up) kept as they were copied out.
void eel3ddrw_KeepOffscreenForTests(int32_t on);
const uint8_t* eel3ddrw_KeptOffscreen(int32_t* width, int32_t* height);
// Tests: the report's and frames' counters forgotten, the viewports dropped.
void eel3ddrw_ResetForTests(void);
