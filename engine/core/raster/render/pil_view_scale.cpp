// A view's scale from its scale mode: fixed resolutions, fits of the page or its displayed
// area into the update rectangle, or the scale it has.
#include "pil_internal.h"

#include "vx/cfg.h"

#include <algorithm>

namespace {

int32_t Pick(int32_t given1, int32_t given2, int32_t default1, int32_t default2, int32_t* out1, int32_t* out2) {
    const bool use = given1 != 0 || given2 != 0;
    *out1 = use ? given1 : default1;
    *out2 = use ? given2 : default2;
    return 0;
}

} // namespace

extern "C" {

VX_EXPORT int32_t PIL_CalcScale(SEL_DSP* d, MPL_Map* map, const MPL_Rect* defaultRect, const MPL_Rect* sourceRect) {
    if (!d || !map) return -1;
    MPL_Rect src{};
    const MPL_Rect none{};
    const MPL_Rect& def = defaultRect ? *defaultRect : none;
    const MPL_Rect& given = sourceRect ? *sourceRect : none;
    // Each direction falls back to the default where the given one is 0.
    Pick(given.x1, given.x2, def.x1, def.x2, &src.x1, &src.x2);
    Pick(given.y1, given.y2, def.y1, def.y2, &src.y1, &src.y2);
    const MPL_Rect u = vx::pil::UpdateRect(d);
    const int32_t rotation = d->rotation;
    double scale = d->scale;
    auto fit = [&](const MPL_Rect& area, const MPL_Rect& target) {
        double s = scale;
        if (MPL_CalcScale(&area, &target, rotation, d->aspect, &s) == 0) scale = s;
    };
    const auto* system = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    switch (d->scaleMode) {
    case 0: {
        double f = 1.0;
        if (MPL_GetResYFactor(1200, 0, map, &f) == 0) MPL_CheckScale(f, &scale);
        break;
    }
    case 1: fit(src, u); break;
    case 4: MPL_CheckScale(double(system && system->dpi > 0 ? system->dpi : 300) / 1200.0, &scale); break;
    case 5: fit(src, MPL_Rect{u.x1, u.x2, 0, 0xFFFFF}); break;
    case 6: fit(src, MPL_Rect{0, 0xFFFFF, u.y1, u.y2}); break;
    case 8: {
        const MPL_Rect shown{d->pageRect[0], d->pageRect[1], d->pageRect[2], d->pageRect[3]};
        fit(shown, u);
        d->scaleMode = 2;
        break;
    }
    default: break;
    }
    d->scale = scale;
    if (MPL_SetMap(scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, map) != 0) return -1;
    MPL_SetDISPsize(u.x2 - u.x1 + 1, u.y2 - u.y1 + 1, map);
    MPL_SetDISPloc(&src, map);
    // The displayed area again, in work and page coordinates.
    MPL_Rect disp{0, u.x2 - u.x1, 0, u.y2 - u.y1}, sc{}, wk{}, pg{};
    MPL_DISPtoSCALE(&disp, &sc, map);
    MPL_SCALEtoWORK(&sc, &wk, map);
    MPL_WORKtoPAGE(&wk, &pg, map);
    d->workRect[0] = wk.x1, d->workRect[1] = wk.x2, d->workRect[2] = wk.y1, d->workRect[3] = wk.y2;
    d->pageRect[0] = pg.x1, d->pageRect[1] = pg.x2, d->pageRect[2] = pg.y1, d->pageRect[3] = pg.y2;
    return 0;
}

} // extern "C"
