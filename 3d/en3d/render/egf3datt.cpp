// The paste element of a rendered frame: the raster of the bitmap a device context holds.
#include <cstring>

#include "render.h"
#include "vx/eel.h"
#include "vx/pil_paint.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

EEL_OBJECT* EGF3D_CreatePasteFromDC(VXHANDLE dc, int32_t bits, int32_t width, int32_t height, const int32_t mer[4]) {
    EEL_OBJECT* e = EEL_AllocObject(12);
    if (!e) return nullptr;
    RMM_ChownName(e, "egf3datt", __LINE__);
    EEL_PASTE& p = e->u.paste;
    std::memset(&p, 0, sizeof p);
    if (mer) p.rect = {mer[0], mer[1], mer[2], mer[3]};
    p.colour = 0xFFFFFF, p.colour2 = 0xFFFFFF;
    SEL_CLOR* colours = nullptr;
    int32_t depth = bits, w = width, h = height;
    p.raster = PIL_GetRastFromDC(dc, &colours, &depth, &w, &h);
    // The store's colour map is the store's: the element, which frees its own with it, keeps
    // a copy.
    p.colourTable = colours ? SEL_CLOR_Duplicate(colours) : nullptr;
    p.open3 = 200, p.open4 = 200;
    return e;
}
