// Rendering of a raster layer into an engine bitmap: the store of the layer's chain that
// serves the view's scale, then the read, scale and paint pipeline.
#include "pil_internal.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/trl.h"
#include "os/window.h"
#include "vx/stubs.h"

#include <algorithm>

namespace {

using namespace vx::pil;

Rast* RastOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

double ScaleOf(const Rast* r) { return r->scale > 0 ? r->scale : 1.0; }

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

// The chain's store for display ratio `ratio` (display pixels per full-image pixel) and its
// ratio B: the coarsest store with at least one store pixel per display pixel, else the
// least coarse.
OBJ_Object* Choose(OBJ_Object* chain, double ratio, const SEL_DSP* d, double* bestRatio) {
    Rast* base = RastOf(RSL_GetBaseRast(chain));
    const bool baseOnFile = base && base->fileBacked;
    OBJ_Object* best = nullptr;
    double bestB = 1e300;
    int guard = 0;
    for (OBJ_Object* s = chain; s && guard < 4096; s = RSL_GetNext(s), ++guard) {
        Rast* r = RastOf(s);
        if (!r || r->rastClass == RSL_CLASS_UNUSABLE) continue;
        if (r->rastClass == RSL_CLASS_PREVIEW && !baseOnFile &&
            ((r->negative != 0) != (d && d->negative != 0) || (d && d->scaleToGrey)))
            continue;
        const double B = ratio * ScaleOf(r);
        const bool take = B > PIL_RATIO_TOLERANCE ? B < bestB : (bestB > PIL_RATIO_TOLERANCE || B >= bestB);
        if (take) {
            best = s;
            bestB = B;
        }
    }
    if (bestRatio) *bestRatio = bestB;
    return best;
}

PipeLine* Resize(SEL_CLOR* target, OBJ_Object* layer, MPL_Map* map, SEL_DSP* d, OBJ_Object** chosen,
                 int32_t depth, int32_t progress, bool* empty) {
    *empty = false;
    if (chosen) *chosen = nullptr;
    if (!layer || !map || !d) return nullptr;
    auto chainOf = [&] { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)); };
    OBJ_Object* chain = chainOf();
    auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER));
    auto* source = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    MPL_Map m = *map;
    double o = 1.0;
    MPL_GetScale(&m, &o);
    double B = 0;
    OBJ_Object* best = Choose(chain, o, d, &B);
    Rast* base = RastOf(RSL_GetBaseRast(chain));
    // Without a full-resolution store the full raster is loaded when the previews are too
    // coarse or grey scaling needs the full lines; an unusable base is always replaced.
    const bool noFull = !base || base->rastClass != RSL_CLASS_BASE;
    if ((noFull && (!base || !base->fileBacked) && (B > 1.0 || d->scaleToGrey || !best)) ||
        (base && base->rastClass == RSL_CLASS_UNUSABLE)) {
        ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0);
        chain = chainOf();
        OBJ_Object* b = RSL_GetBaseRast(chain);
        Rast* r = RastOf(b);
        if (r && r->rastClass == RSL_CLASS_BASE) best = b;
        else if (r && r->rastClass == RSL_CLASS_UNUSABLE) best = Choose(chain, o, d, &B);
    }
    Rast* r = RastOf(best);
    if (!r) return nullptr;
    // JPEG stores are read at full size here: the reduced DC-only decoding belongs to the
    // mark library's JPEG stages.
    if (ScaleOf(r) != 1.0) MPL_ConvMap(ScaleOf(r), &m, &m);
    if (chosen) *chosen = best;
    return BuildResize(target, target, source, best, header, &m, d, depth, progress, empty);
}

bool IsDetailWindow(OBJ_Object* window) {
    return window && OBJ_GetTypeTrace(window, VX_HERE) == OBJ_TYPE_DETAILWIN;
}

int32_t CurrentForm(PipeLine* p) {
    Trans* t = p ? ICL_GetCurTrans(p) : nullptr;
    return t ? t->outputForm : TRL_NONE;
}

} // namespace

namespace vx::pil {

MPL_Rect UpdateRect(const SEL_DSP* d) {
    return {d->more[PIL_DSP_UPDATE_LEFT], d->more[PIL_DSP_UPDATE_RIGHT], d->more[PIL_DSP_UPDATE_TOP],
            d->more[PIL_DSP_UPDATE_BOTTOM]};
}

void LogNoPipeline(int32_t routine) { MSG_LogMsg(routine, 34149, 0, 0); }

} // namespace vx::pil

extern "C" {

VX_EXPORT OBJ_Object* pil_ChooseRast(OBJ_Object* chain, double ratio, const SEL_DSP* display) {
    return Choose(chain, ratio, display, nullptr);
}

VX_EXPORT PipeLine* pil_Resize(SEL_CLOR* target, OBJ_Object* layer, MPL_Map* map, SEL_DSP* display,
                               OBJ_Object** chosen, int32_t depth, int32_t progress) {
    bool empty = false;
    return Resize(target, layer, map, display, chosen, depth, progress, &empty);
}

VX_EXPORT PipeLine* pil_ResizePaste(SEL_CLOR* target, OBJ_Object* chain, MPL_Map* elementMap, SEL_DSP* display,
                                    int32_t progress) {
    if (!chain || !elementMap || !display) return nullptr;
    Rast* head = RastOf(chain);
    const CFG_SystemSettings* s = System();
    // Previews of a page drawn from a PDF file go stale with the page: they are dropped.
    if (head && s && (s->optMode & 0x10) && head->fileBacked && (head->family & 0xFF00) == 0x8000) {
        for (OBJ_Object* o = RSL_GetNext(chain); o; o = RSL_GetNext(o)) {
            Rast* r = RastOf(o);
            if (!r) break;
            if (r->rastClass == RSL_CLASS_PREVIEW) {
                r->rastClass = RSL_CLASS_UNUSABLE;
                continue;
            }
            if (r->rastClass == RSL_CLASS_UNUSABLE) {
                OBJ_Object* rest = RSL_GetNext(chain);
                head->next = nullptr;
                while (rest) {
                    OBJ_Object* next = RSL_GetNext(rest);
                    if (Rast* t = RastOf(rest)) t->next = nullptr;
                    OBJ_DestroyObjectTrace(rest, VX_HERE);
                    rest = next;
                }
                break;
            }
        }
    }
    MPL_Map m = *elementMap;
    OBJ_Object* best = Choose(chain, display->scale, display, nullptr);
    Rast* r = RastOf(best);
    if (!r) return nullptr;
    if (ScaleOf(r) != 1.0) MPL_ConvMap(ScaleOf(r), &m, &m);
    bool empty = false;
    return BuildResize(target, target, r->colours, best, nullptr, &m, display,
                       target ? target->bits : 1, progress, &empty);
}

VX_EXPORT PipeLine* pil_ResizeRaster(SEL_CLOR* target, SEL_CLOR* displayColours, SEL_CLOR* source,
                                     OBJ_Object* store, OBJ_Object* header, MPL_Map* map, SEL_DSP* display,
                                     int32_t depth, int32_t progress) {
    bool empty = false;
    return BuildResize(target, displayColours ? displayColours : target, source, store, header, map, display,
                       depth, progress, &empty);
}

// Lines a window shows at a time while a page loads into it.
constexpr int32_t kViewWhileLoadingBand = 8;

VX_EXPORT int32_t pil_PaintBitmap(const COM_GUI* gui, const COM_GUI* windowGui, SEL_BMAP* bitmap,
                                  PipeLine* pipeline, int32_t rotation, const SEL_DSP* display) {
    (void)gui;
    if (!pipeline || !bitmap || !display) return -1;
    const MPL_Rect u = UpdateRect(display);
    const CFG_SystemSettings* s = System();
    if (s && s->enableViewWhileLoading && windowGui && windowGui->hwnd && rotation == 0) {
        os::window::Rect client{};
        if (os::window::GetClientRect(windowGui->hwnd, &client) && client.left == u.x1 && client.top == u.y1 &&
            client.right - 1 == u.x2 && client.bottom - 1 == u.y2) {
            // Lines reach the window as they arrive, on a branch of their own.
            Trans* at = ICL_GetCurTrans(pipeline);
            TRL_OpenPaintDC(pipeline, &u, rotation, windowGui, kViewWhileLoadingBand, bitmap->colours, CurrentForm(pipeline), 0);
            ICL_SetCurTrans(pipeline, at);
        }
    }
    switch (CurrentForm(pipeline)) {
    case TRL_TBL: return TRL_OpenPaintTT(pipeline, &u, rotation, bitmap);
    case TRL_8BIT: return TRL_OpenPaint8Bit(pipeline, &u, rotation, bitmap);
    case TRL_PLANES: return TRL_OpenPaint24Bit(pipeline, &u, rotation, bitmap);
    default: return 0;
    }
}

VX_EXPORT int32_t PIL_RenderRaster(const COM_GUI* gui, SEL_BMAP* bitmap, OBJ_Object* layer, MPL_Map* map,
                                   SEL_DSP* layerDisplay, SEL_DSP* display, OBJ_Object* window) {
    (void)layerDisplay;
    if (!bitmap || !layer || !map || !display) return -1;
    auto* held = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    SEL_CLOR* kept = held ? SEL_CLOR_Duplicate(held) : nullptr;
    const int32_t depth = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS));
    const int32_t progress = IsDetailWindow(window) ? 0 : 1;
    int32_t result = 0;
    // Each pass that meets bad data in a preview retires that preview, so the passes end.
    for (int pass = 0; pass < 64; ++pass) {
        OBJ_Object* chosen = nullptr;
        bool empty = false;
        PipeLine* p = Resize(bitmap->colours, layer, map, display, &chosen, depth, progress, &empty);
        if (!p) {
            result = empty ? 0 : -1;
            HandOverPreview(false);
            break;
        }
        int32_t r = pil_PaintBitmap(gui, gui, bitmap, p, MPL_GetRotation(map), display);
        if (r == 0) r = ICL_PoolCopy(p);
        Rast* used = RastOf(chosen);
        const bool badPreview = p->dataError && used && used->rastClass == RSL_CLASS_PREVIEW;
        HandOverPreview(r == 0 && !p->dataError);
        ICL_ClosePipeLine(p);
        if (badPreview) {
            used->rastClass = RSL_CLASS_UNUSABLE;
            continue;
        }
        result = r == 0 ? 0 : -1;
        break;
    }
    // Stages may have changed the layer's colour map: the one it had comes back.
    if (kept) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(kept));
    return result;
}

} // extern "C"
