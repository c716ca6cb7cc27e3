// Raster painting: a layer's store chain read, scaled and painted into an engine bitmap for
// one view, the choice of the store of the chain that serves a scale, engine bitmaps and
// device contexts turned into stores, and a view's scale from its scale mode.
//
// Ownership: pipelines from pil_Resize, pil_ResizePaste and pil_ResizeRaster belong to the
// caller, who pumps and closes them. Stores from PIL_BMAPToRSL and PIL_GetRastFromDC are new
// and the caller's; the colour map PIL_GetRastFromDC gives is the store's (borrowed).
#pragma once

#include "vx/com.h"
#include "vx/icl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/types.h"

// Words of the display record's view-owned part (SEL_DSP::more) that painting reads beside
// the update rectangle (more[4..7], display coordinates, inclusive) and the mode word.
enum {
    PIL_DSP_MODE = 0,          // colour display mode word
    PIL_DSP_UPDATE_LEFT = 4,
    PIL_DSP_UPDATE_TOP = 5,
    PIL_DSP_UPDATE_RIGHT = 6,
    PIL_DSP_UPDATE_BOTTOM = 7,
    PIL_DSP_DIFFUSION = 13,    // error diffusion strength for dithered paints
    PIL_DSP_FILL_COLOUR = 14,  // 0x00RRGGBB outside the image; white when 0
    // Not the mode word's bits 0x4 and 0x8, which dither every element's colour to black
    // and white: this one only has reduced raster colour diffused or dithered.
    PIL_DSP_DITHER_FLAG = 15,
};

// Ratio below which a store of the chain counts as fine enough for a view.
#define PIL_RATIO_TOLERANCE 1.0001

VX_BEGIN_DECLS

VX_EXPORT int32_t PIL_RenderRaster(const COM_GUI* gui, SEL_BMAP* bitmap, OBJ_Object* layer, MPL_Map* map,
                                   SEL_DSP* layerDisplay, SEL_DSP* display, OBJ_Object* window);
// One raster layer for a view outside the page render: the store of its chain that serves
// the display record's scale exactly; a preview with bad coded data is retired and the layer
// painted again. 0 also when there is no map (nothing painted).
VX_EXPORT int32_t PIL_DispRastLayer(OBJ_Object* layer, SEL_BMAP* bitmap, SEL_DSP* display, const MPL_Map* map,
                                    const MPL_Xform* xform);
// A tile of a store at a zoom factor (the store shown at 1 / zoom, x and y in those pixels),
// coded as 771 or 772 (T.6, first bit in the top bit), 779 (raw lines) or 9270 (baseline
// JPEG). A tile larger than `maximum` gives -1 with the size it needs in *byteCount.
VX_EXPORT int32_t PIL_GetRasterTile(OBJ_Object* store, int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t scaleToGrey, double zoom, int32_t format, int32_t maximum,
                                    void* buffer, int32_t* byteCount);
// A store tiled rows x columns times into a new device bitmap: monochrome, or at the depth
// of `colours` (a DIB section; one bit without a map). The caller deletes it.
VX_EXPORT VXHANDLE PIL_TileRasterToBitmap(OBJ_Object* store, int32_t rows, int32_t columns);
VX_EXPORT VXHANDLE PIL_TileRasterToColorBitmap(OBJ_Object* store, int32_t rows, int32_t columns,
                                               const SEL_CLOR* colours);
// Raster paste elements (type 12, the caller's): of an engine bitmap over `rect` (extended
// work coordinates), and of a raster layer rendered as its window shows it; an edit layer
// holding such an element. NULL without the element library or a usable colour map.
struct EEL_OBJECT;
VX_EXPORT struct EEL_OBJECT* pil_BitmapToPasteElement(SEL_BMAP* bitmap, uint32_t transparent, const MPL_Rect* rect,
                                                      int32_t transparency, const MPL_Map* map);
VX_EXPORT struct EEL_OBJECT* PIL_ConvertRasterLayerToPaste(OBJ_Object* window, OBJ_Object* layer,
                                                           uint32_t transparent, int32_t transparency);
VX_EXPORT OBJ_Object* PIL_ConvertRasterToVectorLayer(OBJ_Object* window, OBJ_Object* layer, uint32_t transparent,
                                                     int32_t transparency);
VX_EXPORT PipeLine* pil_Resize(SEL_CLOR* target, OBJ_Object* layer, MPL_Map* map, SEL_DSP* display,
                               OBJ_Object** chosen, int32_t depth, int32_t progress);
VX_EXPORT PipeLine* pil_ResizePaste(SEL_CLOR* target, OBJ_Object* chain, MPL_Map* elementMap, SEL_DSP* display,
                                    int32_t progress);
// `displayColours` is the colour map the view shows with (the target's when NULL).
VX_EXPORT PipeLine* pil_ResizeRaster(SEL_CLOR* target, SEL_CLOR* displayColours, SEL_CLOR* source,
                                     OBJ_Object* store, OBJ_Object* header, MPL_Map* map, SEL_DSP* display,
                                     int32_t depth, int32_t progress);
VX_EXPORT int32_t pil_PaintBitmap(const COM_GUI* gui, const COM_GUI* windowGui, SEL_BMAP* bitmap,
                                  PipeLine* pipeline, int32_t rotation, const SEL_DSP* display);
// The store of the chain pil_Resize would read at the map's scale (no demand load), or NULL.
VX_EXPORT OBJ_Object* pil_ChooseRast(OBJ_Object* chain, double ratio, const SEL_DSP* display);

VX_EXPORT int32_t PIL_BMAPToRSL(SEL_BMAP* bitmap, OBJ_Object** store);
VX_EXPORT int32_t PIL_BMAPToDC(const COM_GUI* gui, SEL_BMAP* bitmap, int32_t x, int32_t y, int32_t width,
                               int32_t rotation);
VX_EXPORT OBJ_Object* PIL_GetRastFromDC(VXHANDLE dc, SEL_CLOR** colours, int32_t* bits, int32_t* width,
                                        int32_t* lines);

// `defaultRect` and `sourceRect` are page rectangles.
VX_EXPORT int32_t PIL_CalcScale(SEL_DSP* display, MPL_Map* map, const MPL_Rect* defaultRect,
                                const MPL_Rect* sourceRect);

VX_END_DECLS
