// Calls shared by the raster painting files.
#pragma once

#include "vx/pil_paint.h"
#include "vx/mpl.h"
#include "vx/rsl.h"

#include <utility>

namespace vx::pil {

// A map that takes a whole image of width x length pixels to `scale` display pixels per
// pixel, and the image's display rectangle under it.
struct WholeMap {
    MPL_Map* map = nullptr;
    MPL_Rect comp{}, disp{};
    WholeMap(int32_t width, int32_t length, double scale, int32_t precision = 4096) {
        map = MPL_AllocMap();
        if (!map) return;
        // 1,200 units an inch on both sides: the map's scale is the pixel ratio.
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, width, length, map);
        if (MPL_SetMapExact(scale, 1.0, 0, 0, map, precision) != 0) {
            MPL_FreeMap(map);
            map = nullptr;
            return;
        }
        comp = {0, width - 1, 0, length - 1};
        MPL_Rect w{};
        MPL_COMPtoWORK(&comp, &w, map);
        MPL_WORKtoDISP(&w, &disp, map);
        if (disp.x1 > disp.x2) std::swap(disp.x1, disp.x2);
        if (disp.y1 > disp.y2) std::swap(disp.y1, disp.y2);
    }
    WholeMap(const WholeMap&) = delete;
    WholeMap& operator=(const WholeMap&) = delete;
    ~WholeMap() {
        if (map) MPL_FreeMap(map);
    }
    int32_t Width() const { return disp.x2 - disp.x1 + 1; }
    int32_t Length() const { return disp.y2 - disp.y1 + 1; }
};

// The update rectangle of a display record (display coordinates, inclusive).
MPL_Rect UpdateRect(const SEL_DSP* display);
// The stage chain behind pil_ResizeRaster; *empty is set when the update rectangle misses
// the store, which is nothing to paint rather than a failure.
PipeLine* BuildResize(SEL_CLOR* target, SEL_CLOR* shown, SEL_CLOR* source, OBJ_Object* store,
                      OBJ_Object* header, MPL_Map* map, SEL_DSP* display, int32_t depth, int32_t progress,
                      bool* empty);
// A colour preview written during a display joins its base store's chain once the pump
// succeeded, else it is destroyed.
void HandOverPreview(bool pumped);
void LogNoPipeline(int32_t routine);
// The cancel word of the progress stages of painting.
int32_t* CancelWord();

// The raster capabilities the colour tiler may use of its contexts (-1: all they have);
// tests take the stretch capability away.
void SetTilerCapsMask(int32_t mask);

} // namespace vx::pil
