// The raster utility commands' shared pieces: the busy cursor, the gates, the way a visible
// rectangle follows an operation, and the command door's entry for their ids.
#pragma once

#include <cstdint>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "views/csl/csl_internal.h"
#include "vx/mpl.h"

namespace vx::views {

constexpr int32_t kBusyCursorSlot = 194;

// The busy cursor (the configured one of slot 194, else the system's hourglass) for the
// life of the holder; the previous cursor comes back on every way out.
class BusyCursor {
public:
    explicit BusyCursor(bool configured);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    VXHANDLE previous_ = 0;
};

// A window's context made ready for a sketch drawn in NOT-XOR, so that drawing it twice
// erases it: the sketch colour's pen and no brush, all put back when the holder goes. dc()
// is 0 when the window gives none.
class SketchDC {
public:
    explicit SketchDC(VXHANDLE hwnd);
    ~SketchDC();
    SketchDC(const SketchDC&) = delete;
    SketchDC& operator=(const SketchDC&) = delete;
    os::bitmap::HDC dc() const { return dc_; }

private:
    VXHANDLE hwnd_ = 0;
    os::bitmap::HDC dc_ = 0;
    os::gdi::HPEN pen_ = 0;
    os::gdi::HGDIOBJ oldPen_ = 0, oldBrush_ = 0;
    int rop_ = 0;
};

// The page's raster layer in the window (view property 19) and a layer's map there.
OBJ_Object* RasterLayerOf(OBJ_Object* window, OBJ_Object* page);
MPL_Map* LayerMap(OBJ_Object* window, OBJ_Object* layer);
// The workers' gate: a good window and page and the command enabled.
bool WorkerGate(int32_t id, OBJ_Object* window, OBJ_Object* page);
// Information 2806: there is no skew to correct. Answers 0.
int32_t ShowNoSkew();

// The visible rectangle V of the old page (extents A) moved onto the new raster (extents
// B): 0 shifted by A's minimum corner, 1 turned with the page (rotation and mirror codes),
// 2 scaled with the raster, 3 unchanged.
MPL_Rect FollowRect(int32_t follow, const MPL_Rect& v, const MPL_Rect& a, const MPL_Rect& b, int32_t rotation,
                    int32_t mirror);

// The raster utility ids of the command door (extra: the out page for the handlers that
// make one, else unused); CSU_NOT_HANDLED for an id that is not theirs.
int32_t RasterUtilCommand(int32_t id, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra);

// The workers the automatic deskew and the resize dialog hand their values to (CSL_UtilDeskew
// and CSL_UtilResize by default); tests watch them.
struct RasterUtilServices {
    int32_t (*deskew)(OBJ_Object* page, OBJ_Object* window, double angle, OBJ_Object** out);
    int32_t (*resize)(OBJ_Object* page, OBJ_Object* window, int32_t xres, int32_t yres, double scale, double aspect,
                      const MPL_Meas2* target, OBJ_Object** out);
};
const RasterUtilServices& UtilServices();
void SetRasterUtilServices(const RasterUtilServices& given, RasterUtilServices* previous = nullptr);

} // namespace vx::views
