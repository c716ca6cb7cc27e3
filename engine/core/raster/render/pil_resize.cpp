// The stages between a store's read and the painter: the area read (the update rectangle
// and a margin), then by target depth and delivered form the scaling and conversions, and
// the colour preview written while a large colour page is first shown.
#include "pil_internal.h"

#include "vx/cfg.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using namespace vx::pil;

// Module state: the progress cancel word and a colour preview waiting for its pump.
struct PaintState {
    int32_t cancel = 0;
    OBJ_Object* preview = nullptr; // written by the running display
    OBJ_Object* base = nullptr;    // the store it reduces
    double scale = 1.0;
} g_paint;

Rast* RastOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

int32_t CurrentForm(PipeLine* p) {
    Trans* t = ICL_GetCurTrans(p);
    return t ? t->outputForm : TRL_NONE;
}

bool LinearRamp(const SEL_CLOR* c) { return c && c->greyKind != 0; }
bool Ramp64(const SEL_CLOR* c) { return LinearRamp(c) && c->coloursUsed == 64; }
bool Differ(const SEL_CLOR* a, const SEL_CLOR* b) { return a && b && SEL_CLOR_ComparePal(a, b) != 0; }

int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Colour preview of a full-resolution store read whole below 0.3 of its size: the largest
// reduction of at least "Preview Image Size Factor" screens that stays below the memory
// limit, written beside the display through a tee.
int32_t AddColourPreview(PipeLine* p, Rast* r, OBJ_Object* store, const SEL_DSP* d,
                         const RSL_Rect& rect, double scale, int32_t pixels, int32_t lines) {
    if (r->scale != 1.0 && r->scale != 0.0) return 0;
    if (rect.firstPixel > 0 || rect.firstLine > 0 || rect.lastPixel < r->width - 1 || rect.lastLine < r->length - 1)
        return 0;
    if (!(scale < 0.3)) return 0;
    const CFG_SystemSettings* s = System();
    const int64_t limitKb = int64_t(s && s->maximumPreviewImageSize > 0 ? s->maximumPreviewImageSize : 30) * 1024;
    const int64_t minSide = int64_t(s && s->previewImageSizeFactor > 0 ? s->previewImageSizeFactor : 2) *
                            std::max<int64_t>(1, SEL_SCRN_GetMaxDimen());
    // Display pixels per store pixel, from what the view reads and fills.
    const MPL_Rect u = UpdateRect(d);
    const int64_t across = int64_t(rect.lastPixel) - rect.firstPixel + 1;
    const double ratio = double(int64_t(u.x2) - u.x1 + 1) / double(across);
    if (!(ratio > 0) || pixels <= 0 || lines <= 0) return 0;
    double chosen = 0;
    for (int k = 1; k <= 1000; ++k) {
        const double f = 0.1 * k;
        const double sc = ratio * f;
        const int64_t tw = int64_t(r->width * sc + 0.99999), th = int64_t(r->length * sc + 0.99999);
        if (tw * th * 3 / 1024 >= limitKb) break; // the previous factor stays
        chosen = f;
        if (std::min(tw, th) >= minSide || sc >= 1.0) break;
    }
    if (chosen <= 0) return 0;
    // The tee sees the lines as read; a whole colour store read far below its size comes
    // at half size (every other pixel and line), its map doubled to match.
    if (scale > ratio * 1.5) pixels = (pixels + 1) / 2, lines = (lines + 1) / 2;
    WholeMap pm(pixels, lines, ratio * chosen * double(across) / pixels);
    if (!pm.map || pm.Width() <= 0 || pm.Length() <= 0) return 0;
    const int32_t w = pm.Width(), h = pm.Length();
    MPL_Rect src{0, pixels - 1, 0, lines - 1};
    MPL_Rect dst{0, w - 1, 0, h - 1};
    Trans* at = ICL_GetCurTrans(p);
    int32_t res = TRL_OpenScale24Bit(p, &src, &dst, pm.map, 0xFFFFFF, 0);
    if (res == 0) res = TRL_OpenRSLWrite(p, h, w, h, w, &g_paint.preview);
    ICL_SetCurTrans(p, at);
    if (res != 0) return res;
    g_paint.base = store;
    g_paint.scale = double(r->width) / w;
    return 0;
}

// The stages from the delivered form to the target depth; -1 for a form or stage that fails.
int32_t AddStages(PipeLine* p, int32_t depth, SEL_CLOR* target, SEL_CLOR* shown, SEL_CLOR* source, Rast* r,
                  OBJ_Object* store, const MPL_Rect& src, const MPL_Rect& u, const MPL_Map* m, const SEL_DSP* d,
                  const RSL_Rect& rect, double scale, int32_t pixels, int32_t lines) {
    const bool dither = d->more[PIL_DSP_DITHER_FLAG] != 0;
    const int32_t diffusion = d->more[PIL_DSP_DIFFUSION];
    const uint32_t fill = d->more[PIL_DSP_FILL_COLOUR] ? uint32_t(d->more[PIL_DSP_FILL_COLOUR]) : 0xFFFFFFu;
    const int32_t outW = Sat(int64_t(u.x2) - u.x1 + 1), outH = Sat(int64_t(u.y2) - u.y1 + 1);
    const int32_t outLine = (MPL_GetRotation(m) & 1) ? outH : outW;
    const int32_t negate = d->negative ? 1 : 0;
    const CFG_SystemSettings* s = System();
    const int32_t optMode = s ? s->optMode : 0;
    auto scaleTT = [&] { return TRL_OpenScaleTT(p, &src, &u, m, 0, negate); };
    auto nearest = [&](const SEL_CLOR* c) { return c ? SEL_CLOR_GetNearestIndex(c, fill, 0) : 0; };
    int32_t res = 0;
    auto add = [&](int32_t v) { res |= v; return res == 0; };
    int32_t form = CurrentForm(p);
    if (depth == 1) {
        if (form == TRL_PLANES && dither) {
            // Colour planes usually come without a table: the diffusion reads them as full colour.
            SEL_CLOR* full = source ? nullptr : SEL_CLOR_Alloc(16777216);
            if (!source && !full) return -1;
            int32_t r = TRL_OpenScale24Bit(p, &src, &u, m, fill, 0);
            if (r == 0) r = TRL_OpenDiffuse(p, outLine, source ? source : full, nullptr, diffusion);
            if (full) SEL_CLOR_Free(full);
            return r;
        }
        if (form == TRL_PLANES) {
            if (source && source->coloursUsed == 0 && !add(TRL_Open24BitToPal(p, source))) return res;
            if (source && source->lookup) add(TRL_Open24BitTo8Bit(p, outLine, source, 0));
            else if (add(TRL_OpenBitPlanestoRGB(p, pixels, 0))) add(TRL_OpenRGBTo8Bit(p, source, 0));
            if (res != 0) return res;
            form = TRL_8BIT;
        }
        if (form == TRL_TBL) return scaleTT();
        if (form != TRL_8BIT) return -1;
        if (d->negative && LinearRamp(source) && !add(TRL_OpenNegate8Bit(p, pixels, 256))) return res;
        if (dither) {
            // The lines hold the layer's indices until a palette change: the fill and the
            // diffusion read them in that palette, and diffuse to the bitmap's two colours.
            if (!add(TRL_OpenScale8Bit(p, &src, &u, m, nullptr, nearest(source), 0))) return res;
            SEL_CLOR* lines = source;
            if (Ramp64(source) && add(TRL_Open8BitShift(p)) && Differ(source, target) &&
                add(TRL_OpenPalToPal(p, outLine, source, target)))
                lines = target;
            if (res == 0) add(TRL_OpenDiffuse(p, outLine, lines, target, diffusion));
            return res;
        }
        if (Ramp64(source) && !add(TRL_Open8BitShift(p))) return res;
        const int32_t threshold = d->greyThreshold > 0 ? d->greyThreshold : 128;
        if (add(TRL_Open8Bit2MSB(p, pixels, threshold, source)) && add(TRL_OpenMSBtoTBL(p, pixels))) add(scaleTT());
        return res;
    }
    if (depth <= 8) {
        if (form == TRL_TBL) {
            if (d->scaleToGrey) {
                const int32_t levels = target && target->coloursUsed > 0 ? target->coloursUsed : 1 << depth;
                return TRL_OpenScaleToGray(p, &src, &u, m, levels, 0, negate, 0);
            }
            if (add(scaleTT())) add(TRL_OpenTBLto8BIT(p, outLine));
            return res;
        }
        if (form == TRL_8BIT) {
            if (Ramp64(source)) {
                if (add(TRL_OpenScale8Bit(p, &src, &u, m, nullptr, nearest(target), 0)) && add(TRL_Open8BitShift(p)) &&
                    Differ(source, shown))
                    add(TRL_OpenPalToPal(p, outLine, source, shown));
            } else {
                if (Differ(source, shown)) add(TRL_OpenPalToPal(p, pixels, source, shown));
                if (res == 0) add(TRL_OpenScale8Bit(p, &src, &u, m, nullptr, nearest(target), 0));
            }
            return res;
        }
        if (form == TRL_PLANES) {
            if (!target || target->coloursUsed <= 0) return -1;
            if (!(optMode & 0x20) || d->scale >= 0.25) {
                if (add(TRL_OpenScale24Bit(p, &src, &u, m, fill, 0))) add(TRL_Open24BitTo8Bit(p, outLine, target, dither));
            } else {
                if (add(TRL_Open24BitTo8Bit(p, pixels, target, dither)))
                    add(TRL_OpenScale8Bit(p, &src, &u, m, nullptr, nearest(target), 0));
            }
            return res;
        }
        return -1;
    }
    if (form == TRL_TBL) {
        if (!add(TRL_OpenTBLto8BIT(p, pixels))) return res;
        form = TRL_8BIT;
    }
    if (form == TRL_8BIT) {
        // A layer without colours of its own reads its bytes as a rising grey ramp.
        static const SEL_CLOR_Entry* ramp = [] {
            static SEL_CLOR_Entry e[256];
            for (int i = 0; i < 256; ++i) e[i] = SEL_CLOR_Entry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
            return e;
        }();
        const bool own = source && source->entries && source->coloursUsed > 0;
        if (!add(TRL_Open8Bit2RGB(p, pixels, own ? source->entries : ramp, own ? std::min(source->coloursUsed, 256) : 256)))
            return res;
        form = TRL_PLANES;
    }
    if (form != TRL_PLANES) return -1;
    if ((optMode & 0x10) && r->fileBacked && !add(AddColourPreview(p, r, store, d, rect, scale, pixels, lines))) return res;
    return TRL_OpenScale24Bit(p, &src, &u, m, fill, 0);
}

} // namespace

namespace vx::pil {

int32_t* CancelWord() { return &g_paint.cancel; }

void HandOverPreview(bool pumped) {
    OBJ_Object* preview = g_paint.preview;
    OBJ_Object* base = g_paint.base;
    g_paint.preview = nullptr;
    g_paint.base = nullptr;
    Rast* r = RastOf(preview);
    if (!r) return;
    if (!pumped || !RastOf(base)) {
        OBJ_DestroyObjectTrace(preview, VX_HERE);
        return;
    }
    r->rastClass = RSL_CLASS_PREVIEW;
    r->scale = g_paint.scale;
    r->imageLength = r->length;
    r->imageWidth = r->width;
    // After the base's previews, before whatever followed it.
    r->next = RSL_GetNext(base);
    RastOf(base)->next = preview;
}

PipeLine* BuildResize(SEL_CLOR* target, SEL_CLOR* shown, SEL_CLOR* source, OBJ_Object* store, OBJ_Object* header,
                      MPL_Map* map, SEL_DSP* d, int32_t depth, int32_t progress, bool* empty) {
    *empty = false;
    Rast* r = RastOf(store);
    if (!r || !map || !d) return nullptr;
    MPL_Map m = *map;
    // The area: the update rectangle and a pixel around it, in store pixels, and one more.
    const MPL_Rect u = UpdateRect(d);
    MPL_Rect grown{Sat(int64_t(u.x1) - 1), Sat(int64_t(u.x2) + 1), Sat(int64_t(u.y1) - 1), Sat(int64_t(u.y2) + 1)};
    MPL_Rect sc{}, wk{}, cp{};
    MPL_DISPtoSCALE(&grown, &sc, &m);
    MPL_SCALEtoWORK(&sc, &wk, &m);
    MPL_WORKtoCOMP(&wk, &cp, &m);
    int64_t x1 = std::min(cp.x1, cp.x2) - 1LL, x2 = std::max(cp.x1, cp.x2) + 1LL;
    int64_t y1 = std::min(cp.y1, cp.y2) - 1LL, y2 = std::max(cp.y1, cp.y2) + 1LL;
    int64_t maxX = int64_t(r->width) - 1, maxY = int64_t(r->length) - 1;
    auto* h = header && OBJ_GetTypeTrace(header, VX_HERE) == OBJ_TYPE_RASTHEADER
                  ? static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE))
                  : nullptr;
    if (r->rastClass != RSL_CLASS_PREVIEW && h && h->width > 0 && h->length > 0) {
        maxX = std::min<int64_t>(maxX, h->width - 1);
        maxY = std::min<int64_t>(maxY, h->length - 1);
    }
    x1 = std::max<int64_t>(x1, 0), y1 = std::max<int64_t>(y1, 0);
    x2 = std::min(x2, maxX), y2 = std::min(y2, maxY);
    if (x1 > x2 || y1 > y2 || u.x1 > u.x2 || u.y1 > u.y2) {
        *empty = true;
        return nullptr;
    }
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        LogNoPipeline(0);
        return nullptr;
    }
    RSL_Rect rect{int32_t(x1), int32_t(x2), int32_t(y1), int32_t(y2)};
    const RSL_Rect asked = rect;
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    int32_t res = TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, store, &m);
    // The stages see the map's own scale and aspect in the display record meanwhile.
    const double keptScale = d->scale, keptAspect = d->aspect;
    double mapScale = 1.0, mapAspect = 1.0;
    MPL_GetScale(&m, &mapScale);
    MPL_GetAspect(&m, &mapAspect);
    d->scale = mapScale;
    d->aspect = mapAspect;
    if (res == 0 && r->fileBacked && progress)
        res |= TRL_OpenUpdateBox(p, 304, lines, 1, CancelWord(), " ", nullptr, 1);
    const MPL_Rect src{rect.firstPixel, rect.lastPixel, rect.firstLine, rect.lastLine};
    if (res == 0)
        res = AddStages(p, depth, target, shown, source, r, store, src, u, &m, d, asked, mapScale, pixels, lines);
    d->scale = keptScale;
    d->aspect = keptAspect;
    if (res != 0) {
        ICL_ClosePipeLine(p);
        HandOverPreview(false);
        return nullptr;
    }
    return p;
}

} // namespace vx::pil
