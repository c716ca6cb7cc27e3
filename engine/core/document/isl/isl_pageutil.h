// The page utilities' internal side: the calls the page utilities, revisions, merged saves
// and thumbnails share, and the views a utility object offers the page renderer.
#pragma once

#include <cstdint>

#include "vx/isl.h"
#include "vx/mpl.h"

struct SEL_CLOR;

extern "C" {
// Renders the page into a temporary raster layer (the object's result layer), or with an
// options record whose save field is set straight into the page's target storage.
VXSTATUS ISL_PageUtilApply(OBJ_Object* info, void* options);
// The result raster made into the object's new raster layer.
VXSTATUS ISL_UtilMakeResultLayer(OBJ_Object* info, OBJ_Object* raster, SEL_CLOR* colours);
// 1 when a vector layer of the page holds elements (meeting the rectangle when given), 0
// when none, -1 for a layer of a kind the utilities do not handle.
int32_t ISL_PageHasVectorContent(OBJ_Object* page, const MPL_Rect* rect);
int32_t ISL_UtilKeepHeaderRotation(OBJ_Object* info);
SEL_CLOR* ISL_UtilMakeGreyColourMap(OBJ_Object* info, OBJ_Object* layer);
}

namespace vx::pageutil {

// The private record of a page utility object; NULL for anything else.
ISL_UtilInfo* InfoOf(OBJ_Object* object);
// A utility object's own display record of its page, and VDS_Func's display size (4) and
// move (5) on it (0 or -1).
SEL_DSP* UtilDisplay(OBJ_Object* view, OBJ_Object* page);
int32_t UtilVds(OBJ_Object* view, int32_t selector, OBJ_Object* page, int32_t a, int32_t b);
// The page's watermark layer in a utility object's view put on the display as the page's
// first layer is: at the view's scale, its page corner where the first layer's is.
void UtilPlaceWatermark(OBJ_Object* view, OBJ_Object* page);

// A double as an int32: truncated toward zero, saturated at the ends, NaN as 0.
int32_t ToInt(double v);
bool Finite(double v);

// The resolutions a map holds for its layer (dots per inch).
double MapXRes(const MPL_Map* map);
double MapYRes(const MPL_Map* map);

// The first document window that shows the page: the active one, else the first of type 384
// among the page's views.
OBJ_Object* WindowShowing(OBJ_Object* page);
// The page's raster layer in a view (view property 19), its active layer (18).
OBJ_Object* RasterLayerIn(OBJ_Object* view, OBJ_Object* page);
OBJ_Object* ActiveLayerIn(OBJ_Object* view, OBJ_Object* page);
MPL_Map* MapIn(OBJ_Object* view, OBJ_Object* layer);

// The object's own view of the page: a view descriptor of the page and its layers, its
// display record a copy of `from` (when given), the layers' maps and visibility those of
// the window's view.
bool MakeOwnView(OBJ_Object* info, OBJ_Object* window, const SEL_DSP* from);

// The run-time word that merges watermarks into rasters, set for the life of the holder
// and put back on every way out.
class WatermarkOff {
public:
    WatermarkOff();
    ~WatermarkOff();
    WatermarkOff(const WatermarkOff&) = delete;
    WatermarkOff& operator=(const WatermarkOff&) = delete;

private:
    int32_t saved_ = 0;
    bool changed_ = false;
};

// The region (page coordinates; NULL the whole page) of the object's page rendered at its
// resolution into a new store; the store's colour map comes back in *colours.
OBJ_Object* RenderRegion(OBJ_Object* info, const MPL_Rect* region, int32_t* width, int32_t* lines, SEL_CLOR** colours);

// The object's own view of its page made ready to render at the object's resolution,
// rotation and mirror, the output the page's display size plus one (0 or -1).
int32_t PrepareView(OBJ_Object* info);

// Bits per pixel of a result of that many colours.
inline int32_t BitsFor(int32_t colours) { return colours < 3 ? 1 : colours <= 256 ? 8 : 24; }

} // namespace vx::pageutil
