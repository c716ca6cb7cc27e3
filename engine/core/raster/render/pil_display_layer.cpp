// One raster layer painted into an engine bitmap for a view: the store of its chain that
// suits the display scale exactly (no tolerance), the full image loaded when no stored copy
// will do, and a repaint from another store when a preview's coded data is bad.
#include "pil_internal.h"

#include "vx/doc.h"
#include "vx/els.h"
#include "vx/isl.h"
#include "vx/trl.h"

namespace {

Rast* RastOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

double ScaleOf(const Rast* r) { return r->scale > 0 ? r->scale : 1.0; }

OBJ_Object* ChainOf(OBJ_Object* layer) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
}

// The coarsest store with at least one stored pixel per display pixel, else the least
// coarse; equal ratios keep the earlier store. `ratio` is display pixels per full pixel.
OBJ_Object* Choose(OBJ_Object* chain, double ratio, const SEL_DSP* d, double* bestRatio) {
    OBJ_Object* base = RSL_GetBaseRast(chain);
    Rast* b = RastOf(base);
    if (!b) return nullptr;
    OBJ_Object* chosen = base;
    double best = ScaleOf(b) * ratio;
    int guard = 0;
    for (OBJ_Object* s = chain; s && guard < 4096; s = RSL_GetNext(s), ++guard) {
        Rast* r = RastOf(s);
        if (!r || r->rastClass == RSL_CLASS_UNUSABLE) continue;
        if (r->rastClass == RSL_CLASS_PREVIEW && ((r->negative != 0) != (d->negative != 0) || d->scaleToGrey))
            continue;
        const double q = ScaleOf(r) * ratio;
        if (q > 1.0 ? q < best : (q > best || best > 1.0)) {
            best = q;
            chosen = s;
        }
    }
    *bestRatio = best;
    return chosen;
}

} // namespace

extern "C" {

VX_EXPORT int32_t PIL_DispRastLayer(OBJ_Object* layer, SEL_BMAP* bitmap, SEL_DSP* display, const MPL_Map* map,
                                    const MPL_Xform* xform) {
    (void)xform; // copied by callers of old and read by nothing here
    if (!layer || !bitmap || !display) return -1;
    if (!map) return 0;
    auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER));
    auto* source = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    const int32_t depth = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS));
    // Each pass that meets bad data in a preview retires it, so the passes end.
    for (int pass = 0; pass < 64; ++pass) {
        MPL_Map m = *map;
        double second = 1.0;
        MPL_GetAspect(&m, &second);
        const double ratio = display->scale * second;
        OBJ_Object* chain = ChainOf(layer);
        double best = 0;
        OBJ_Object* chosen = Choose(chain, ratio, display, &best);
        Rast* base = RastOf(RSL_GetBaseRast(chain));
        if (!chosen || !base) return -1;
        if (base->rastClass != RSL_CLASS_BASE &&
            (best > 1.0 || display->scaleToGrey || base->rastClass == RSL_CLASS_UNUSABLE)) {
            ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0);
            OBJ_Object* full = RSL_GetBaseRast(ChainOf(layer));
            Rast* f = RastOf(full);
            if (f && f->rastClass == RSL_CLASS_BASE) chosen = full;
        }
        Rast* r = RastOf(chosen);
        if (!r) return -1;
        if (r->rastClass != RSL_CLASS_BASE && ScaleOf(r) != 1.0) MPL_ConvMap(ScaleOf(r), &m, &m);
        bool empty = false;
        PipeLine* p = vx::pil::BuildResize(bitmap->colours, bitmap->colours, source, chosen, header, &m, display,
                                           depth, 0, &empty);
        if (!p) return empty ? 0 : -1;
        int32_t result = pil_PaintBitmap(nullptr, nullptr, bitmap, p, MPL_GetRotation(&m), display);
        if (result == 0) result = ICL_PoolCopy(p);
        const bool badPreview = result == 0 && p->dataError && r->rastClass == RSL_CLASS_PREVIEW;
        vx::pil::HandOverPreview(result == 0 && !p->dataError);
        ICL_ClosePipeLine(p);
        if (badPreview) {
            r->rastClass = RSL_CLASS_UNUSABLE;
            continue;
        }
        return result;
    }
    return -1;
}

} // extern "C"
