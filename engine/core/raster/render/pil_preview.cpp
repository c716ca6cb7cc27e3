// Preview stores: a reduced copy of the base store made on demand, or written beside the
// full store while a file loads, so that low-zoom display reads few lines.
#include "pil_preview.h"
#include "pil_internal.h"
#include "raster/store/pil_load_shared.h"

#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/rsl.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <optional>
#include <climits>
#include <cmath>

namespace {

using vx::pil::WholeMap;

// Null comes back both for a null handle and for an object of another type, so a single test of
// the result covers both cases.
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

// Rounds up rather than down, forgiving a fraction below about 0.00001: 100.3 gives 101, while
// 100.000005 stays 100. The cap keeps the conversion to int32_t in range.
int32_t Truncated(double v) { return int32_t(std::min<double>(INT32_MAX, std::floor(v + 0.99999))); }

// Joins a finished preview right behind `after`, keeping what followed it.
void ChainBehind(OBJ_Object* after, OBJ_Object* preview, double scale, int32_t negative) {
    // Neither handle is tested here, so callers must have checked that both are raster stores.
    // `scale` is full pixels per preview pixel, the inverse of the reduction: a preview at 0.25 is
    // recorded as 4.
    Rast* r = RastOf(preview);
    r->rastClass = RSL_CLASS_PREVIEW;
    r->scale = scale;
    r->negative = negative;
    r->imageLength = r->length;
    r->imageWidth = r->width;
    // RSL_SetNext appends at the chain's end: the links are set here directly.
    r->next = RSL_GetNext(after);
    RastOf(after)->next = preview;
}

// Stages a preview of the current node's lines; -1 for a form without a scaler.
int32_t AddScaler(PipeLine* p, const WholeMap& wm, int32_t negative, const SEL_CLOR* colours, bool palette) {
    // The scaler follows the form actually at the current node, and each case stages onto that
    // same node.
    switch (CurrentForm(p)) {
    case TRL_TBL: return TRL_OpenScaleTT(p, &wm.comp, &wm.disp, wm.map, 0, negative);
    case TRL_8BIT: {
        // Index of the palette entry nearest to white, or 255 when the store has no palette.
        const int32_t white = colours ? SEL_CLOR_GetNearestIndex(colours, 0xFFFFFF, 0) : 255;
        return TRL_OpenScale8Bit(p, &wm.comp, &wm.disp, wm.map, nullptr, white, 0);
    }
    case TRL_PLANES: {
        int32_t r = TRL_OpenScale24Bit(p, &wm.comp, &wm.disp, wm.map, negative ? 0 : 0xFFFFFF, 0);
        // With `palette`, the scaled colour lines are mapped back to indexes of `colours`, so the
        // preview is stored with 8 bits a pixel.
        if (r == 0 && palette) r = TRL_Open24BitTo8Bit(p, wm.Width(), const_cast<SEL_CLOR*>(colours), 0);
        return r;
    }
    default: return -1;
    }
}

// The engine's load pipeline builder: decoded lines at the current node, the full store
// written on a branch.
int32_t EngineLoadStages(OBJ_Object* file, OBJ_Object* header, PipeLine* pipeline, OBJ_Object** full) {
    // Cleared first, so a failure on the header leaves the caller no stale handle to destroy.
    if (full) *full = nullptr;
    const Header* h = HEL_Data(header);
    if (!h) return -1;
    int32_t length = h->length, width = h->width;
    RSL_Rect rect{0, width - 1, 0, length - 1};
    return pil_BuildLoadPipeline(file, header, pipeline, &rect, &length, &width, PIL_BUILD_DECODE_TOO, full,
                                 nullptr);
}

} // namespace

extern "C" {

// Returns 0 when a preview was made, but also when the chain already has one or the page needs
// none, so 0 does not promise a new store. A preview marked unusable does not count as present.
VX_EXPORT int32_t PIL_BuildPrevRast(OBJ_Object* chain, int32_t negative, int32_t dcOnly, int32_t depth) {
    int guard = 0;
    for (OBJ_Object* s = chain; s && guard < 4096; s = RSL_GetNext(s), ++guard)
        if (Rast* r = RastOf(s); r && r->rastClass == RSL_CLASS_PREVIEW) return 0;
    OBJ_Object* base = RSL_GetBaseRast(chain);
    Rast* b = RastOf(base);
    if (!b || b->length <= 0 || b->width <= 0) return -1;
    const CFG_SystemSettings* set = System();
    int32_t k = set && set->previewImageSizeFactor > 0 ? set->previewImageSizeFactor : 2;
    // The setting is in megabytes and the estimate below in kilobytes: 30 becomes 30720.
    const int64_t limitKb = int64_t(set && set->maximumPreviewImageSize > 0 ? set->maximumPreviewImageSize : 30) * 1024;
    const int32_t screen = std::max<int32_t>(1, SEL_SCRN_GetMaxDimen());
    const int32_t longer = std::max(b->length, b->width);
    // The depth only feeds the size estimate below; the form of the stored preview follows the
    // lines read.
    if (depth <= 0) depth = b->dataType == TRL_PLANES || b->planes == 3 ? 24 : RSL_GetBitsPerSample(b) > 1 ? 8 : 1;
    double s = 0;
    // Lowers the factor until the estimate fits. A 10000 x 8000 colour page on a 1000 pixel screen
    // starts at k = 2: s = 0.2, 2000 x 1600 pixels, 9375 KB. Under a 5 MB limit that fails, and k
    // = 1 gives 1000 x 800 and 2343 KB. With `dcOnly` the scale is fixed at 1/8, so there is
    // nothing smaller to try.
    for (;;) {
        s = dcOnly ? 0.125 : double(k) * screen / longer;
        const int64_t w = Truncated(b->width * s), l = Truncated(b->length * s);
        const int64_t kb = depth == 1 ? w * l / 8192 : depth == 8 ? w * l / 1024 : 3 * w * l / 1024;
        if (kb < limitKb) break;
        if (k <= 1 || dcOnly) return -1;
        --k;
    }
    // A page that is already small needs no reduced copy.
    if (s >= 1.0) return 0;
    WholeMap wm(b->width, b->length, s);
    if (!wm.map) return -1;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        vx::pil::LogNoPipeline(0);
        return -1;
    }
    RSL_Rect whole{0, b->width - 1, 0, b->length - 1};
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    // The read gets a copy of the map, so `wm` keeps its own scale to compare with the one the
    // read leaves.
    MPL_Map readMap = *wm.map;
    int32_t r = TRL_OpenRSLRead(p, &form, &whole, &lines, &pixels, 0, base, &readMap);
    // A colour store read far below its size comes at half size: scale those lines instead.
    double readScale = s;
    MPL_GetScale(&readMap, &readScale);
    std::optional<WholeMap> half;
    // With s = 0.2 and a read map left at 0.4, the lines are taken as half size and scaled by 0.4,
    // which gives the same preview size. Odd dimensions round up: 1001 becomes 501.
    if (r == 0 && readScale > 1.5 * s) half.emplace((b->width + 1) / 2, (b->length + 1) / 2, 2 * s);
    const WholeMap& use = half ? *half : wm;
    if (half && !half->map) r = -1;
    if (r == 0) r = AddScaler(p, use, negative, b->colours, false);
    int32_t cancel = 0;
    if (r == 0) r = TRL_OpenUpdateBox(p, 304, use.Length(), 1, &cancel, " ", nullptr, 0);
    OBJ_Object* preview = nullptr;
    if (r == 0) r = TRL_OpenRSLWrite(p, use.Length(), use.Width(), use.Length(), use.Width(), &preview);
    if (r == 0) r = ICL_PoolCopy(p);
    // Taken before the close, after which the pipeline must not be touched.
    const bool bad = p->dataError != 0;
    ICL_ClosePipeLine(p);
    if (r != 0 || !RastOf(preview)) {
        if (preview) OBJ_DestroyObjectTrace(preview, VX_HERE);
        return r != 0 ? r : -1;
    }
    // Uses `s` even when half-size lines were scaled, because a store's scale is relative to the
    // full image.
    ChainBehind(base, preview, 1.0 / s, negative);
    // A cancelled or damaged read leaves part of the preview white: it is kept out of use.
    if (cancel || bad) RastOf(preview)->rastClass = RSL_CLASS_UNUSABLE;
    return 0;
}

// Full store and preview are filled by one pump. `stages` must leave the decoded lines at the
// current node and return their form; a negative form fails the load. Trouble with the preview
// alone does not.
VX_EXPORT OBJ_Object* pil_LoadWithPreviewBy(OBJ_Object* file, OBJ_Object* header, PIL_LoadStages stages) {
    Header* h = header && OBJ_GetTypeTrace(header, VX_HERE) == OBJ_TYPE_RASTHEADER
                    ? static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE))
                    : nullptr;
    if (!h || !stages || h->width <= 0 || h->length <= 0) return nullptr;
    const CFG_SystemSettings* set = System();
    const int32_t P = set && set->previewImageSize > 100 ? set->previewImageSize : std::max(1, SEL_SCRN_GetMaxDimen());
    // The longer side is brought to P pixels: 5000 pixels with P = 1000 give 0.2. At 1.0 or more
    // no preview is staged.
    double scale = double(P) / std::max(h->length, h->width);
    if (h->dataOffset && file) FLR_Seek(file, int32_t(h->dataOffset), nullptr, FLR_SEEK_SET);
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        vx::pil::LogNoPipeline(0);
        return nullptr;
    }
    OBJ_Object* full = nullptr;
    const int32_t form = stages(file, header, p, &full);
    OBJ_Object* preview = nullptr;
    int32_t r = form < 0 ? -1 : 0;
    bool withPreview = false;
    double previewScale = scale;
    // The reported form must match the node's, since the palette choice uses the first and the
    // scaler the second.
    if (r == 0 && scale < 1.0 && (form == TRL_TBL || form == TRL_8BIT || form == TRL_PLANES) &&
        CurrentForm(p) == form) {
        WholeMap wm(h->width, h->length, scale);
        Trans* at = ICL_GetCurTrans(p);
        const bool palette = h->colours && h->colours->bits <= 8 && form == TRL_PLANES;
        // Kept apart from `r`, so a failed preview stage does not stop the pump of the full store.
        int32_t pr = wm.map ? AddScaler(p, wm, 0, h->colours, palette) : -1;
        if (pr == 0) pr = TRL_OpenRSLWrite(p, wm.Length(), wm.Width(), wm.Length(), wm.Width(), &preview);
        if (pr == 0) {
            withPreview = true;
        } else {
            // No preview: the load goes on alone from the same node.
            ICL_SetCurTrans(p, at);
        }
    }
    if (r == 0) r = ICL_PoolCopy(p);
    const bool bad = p->dataError != 0;
    ICL_ClosePipeLine(p);
    // On failure both stores are destroyed here, as neither has been chained to the other yet.
    if (r != 0 || !RastOf(full)) {
        if (preview) OBJ_DestroyObjectTrace(preview, VX_HERE);
        if (full) OBJ_DestroyObjectTrace(full, VX_HERE);
        return nullptr;
    }
    Rast* f = RastOf(full);
    const bool tiled = f->dataType == TRL_G3TILE || f->dataType == TRL_G4STRIP;
    // For the two tiled types the image size is the header's tile size, falling back to the page
    // size where that is zero.
    RSL_SetImageLength(f, tiled && h->tileLength ? int32_t(h->tileLength) : h->length);
    RSL_SetImageWidth(f, tiled && h->tileWidth ? int32_t(h->tileWidth) : h->width);
    // Bad data costs only the preview; the full store is still returned.
    if (withPreview && RastOf(preview) && !bad) {
        ChainBehind(full, preview, 1.0 / previewScale, 0);
    } else if (preview) {
        OBJ_DestroyObjectTrace(preview, VX_HERE);
    }
    return full;
}

VX_EXPORT OBJ_Object* pil_LoadWithPreview(OBJ_Object* file, OBJ_Object* header) {
    return pil_LoadWithPreviewBy(file, header, EngineLoadStages);
}

} // extern "C"
