// Merging a page as a view shows it into one raster store or an engine bitmap: the output
// depth, the one-raster-layer shortcut, the second scale folded into the merge and scaled
// back after it, dithering, and the store written at the end.
#include <algorithm>
#include <cstring>

#include "pil_merge.h"
#include "pil_pageops.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/sel_bmap.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr MSGID kNoPipeline = 34149;
constexpr MSGID kRunFailed = 34151;
constexpr uint32_t kTimer = 0x20;
constexpr uint32_t kWhite = 0xFFFFFF;

void Log(MSGID id) { MSG_LogMsg_Named(0, id, 0, 0, "pilmerge", 0); }

bool Visible(OBJ_Object* view, OBJ_Object* layer) { return ISL_GetViewProperty(view, layer, DOC_VIEW_VISIBLE) != 0; }
// Asked with a null view, so the palette is the same for every view. The depth tests rest on it.
SEL_CLOR* DefaultColours(OBJ_Object* layer) { return reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE)); }
MPL_Map* MapIn(OBJ_Object* view, OBJ_Object* layer) { return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP)); }
bool IsLayer(OBJ_Object* o) { return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_LAYER; }
Header* HeaderOf(OBJ_Object* layer) {
    return HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
}

// Index of the entry closest to white, used as the background for palette images. A missing
// palette or an index outside 0 to 255 gives 255.
int32_t NearestWhite(const SEL_CLOR* c) {
    if (!c || !c->entries) return 255;
    const int32_t i = SEL_CLOR_GetNearestIndex(c, kWhite, 0);
    return i >= 0 && i < 256 ? i : 255;
}

// True for exact white, all three channels at 255. Paired with NearestWhite it tells whether a
// palette holds real white or just something close to it.
bool IsWhite(const SEL_CLOR* c, int32_t i) {
    if (!c || !c->entries || i < 0 || i > 255) return false;
    const SEL_CLOR_Entry& e = c->entries[i];
    return e.red == 255 && e.green == 255 && e.blue == 255;
}

// The page and first layer a walk starts from: the object given when it is a layer, else
// the page's first child.
OBJ_Object* FirstLayer(OBJ_Object* pageOrLayer) {
    if (IsLayer(pageOrLayer)) return pageOrLayer;
    return pageOrLayer ? OBJ_GetFirstChildTrace(pageOrLayer, VX_HERE) : nullptr;
}

// Stops and writes the timing in its destructor, so the many early returns of iPIL_Merge are timed
// too.
struct Timer {
    Timer() { SEL_TIME_Start(kTimer, "Merge"); }
    ~Timer() {
        SEL_TIME_Stop(kTimer);
        SEL_TIME_Write(kTimer);
    }
};

// Owns the scale-back map until iPIL_Merge returns. The pipeline that was given the map is closed
// before then, so the map outlives its user.
struct MapHolder {
    MPL_Map* map = nullptr;
    ~MapHolder() {
        if (map) MPL_FreeMap(map);
    }
};

} // namespace

namespace vx::mark {

double pil_FoldSecondScale(SEL_DSP* d) {
    const double a = d->aspect;
    if (a == 1.0 || a <= 0) return 0;
    d->aspect = 1.0;
    d->scale = a > 1.0 ? d->scale * a : d->scale / a;
    return a;
}

void pil_PlaceMapFromDisplay(SEL_DSP* d, MPL_Map* map) {
    MPL_Rect mer{};
    // The rectangle is read before MPL_SetMap changes the map, then carried through the new scale
    // to find the display area.
    MPL_GetMER(&mer, map);
    MPL_SetMap(d->scale, d->aspect, d->rotation, d->mirror, map);
    MPL_Rect work{}, disp{};
    MPL_PAGEtoWORK(&mer, &work, map);
    MPL_WORKtoDISP(&work, &disp, map);
    // Rotation or mirroring can swap the corners, so they are put in order first. The rectangle
    // lists both x values before both y values.
    const MPL_Rect u{std::min(disp.x1, disp.x2), std::max(disp.x1, disp.x2), std::min(disp.y1, disp.y2),
                     std::max(disp.y1, disp.y2)};
    d->more[PIL_DSP_UPDATE_LEFT] = u.x1, d->more[PIL_DSP_UPDATE_RIGHT] = u.x2;
    d->more[PIL_DSP_UPDATE_TOP] = u.y1, d->more[PIL_DSP_UPDATE_BOTTOM] = u.y2;
    // Edges are inclusive, hence the added one: 0 to 99 is 100 pixels wide.
    d->displayWidth = u.x2 - u.x1 + 1;
    d->displayHeight = u.y2 - u.y1 + 1;
}

// Builds the map that scales the merged raster back to the aspect it had before
// pil_FoldSecondScale. Width and length go in as the merged size and come out as the scaled size;
// source and target receive the matching inclusive rectangles. The caller frees the map; null
// means it could not be allocated.
MPL_Map* pil_FoldedScaleMap(const MPL_Map* from, double folded, int32_t* width, int32_t* length, MPL_Rect* source,
                            MPL_Rect* target) {
    MPL_Map* m = MPL_AllocMap();
    if (!m) return nullptr;
    *m = *from;
    MPL_SetElemMap(from->pageRes, from->pageRes, 0, 0, m);
    MPL_SetCOMPloc(0, 0, *width, *length, m);
    // Both branches restore the old scale and aspect. Scale 2 with aspect 1.5 was folded to 3, and
    // 3 times 1/1.5 is 2 again; scale 2 with aspect 0.5 was folded to 4, and 4 times 0.5 is 2
    // again. The aspect is the folded value in either case.
    if (folded > 1.0) MPL_SetMapExact(1.0 / folded, folded, 0, 0, m, 32767);
    else MPL_SetMapExact(folded, folded, 0, 0, m, 32767);
    *source = MPL_Rect{0, *width - 1, 0, *length - 1};
    MPL_Rect work{}, disp{};
    MPL_COMPtoWORK(source, &work, m);
    MPL_WORKtoDISP(&work, &disp, m);
    // The distance is taken without its sign because the mapped corners may come out reversed; one
    // is added for the inclusive edge.
    const int32_t w = std::abs(disp.x2 - disp.x1) + 1, l = std::abs(disp.y2 - disp.y1) + 1;
    *width = w;
    *length = l;
    MPL_SetDISPsize(w, l, m);
    MPL_Rect mer{};
    MPL_GetMER(&mer, m);
    MPL_SetDISPloc(&mer, m);
    *target = MPL_Rect{0, w - 1, 0, l - 1};
    return m;
}

// A utility object carries its own display record; other views are asked for theirs by property.
// The result points into that record and is not a copy, so what callers write through it stays
// there.
SEL_DSP* pil_MergeDisplay(OBJ_Object* view, OBJ_Object* page) {
    if (!view || !page) return nullptr;
    if (OBJ_GetTypeTrace(view, VX_HERE) == OBJ_TYPE_UTILINFO) {
        auto* info = static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(view, VX_HERE));
        return info ? &info->display : nullptr;
    }
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS));
}

bool pil_DitherFlag(const SEL_DSP* d) { return d && d->more[PIL_DSP_DITHER_FLAG] != 0; }

// Returns a bit mask of the depths found on visible layers: 0x08 for 8 bits, 0x10 for 24, 0x04 for
// others. One visible 8-bit raster plus one visible 1-bit layer of another kind gives 0x0C, one
// raster and one other. Either count pointer may be null.
int32_t pil_CountMergeLayers(OBJ_Object* view, OBJ_Object* page, int32_t* rasters, int32_t* others) {
    int32_t depths = 0, r = 0, o = 0;
    for (OBJ_Object* l = FirstLayer(page); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!Visible(view, l)) continue;
        const int32_t bits = SEL_CLOR_GetNumBits(DefaultColours(l));
        depths |= bits == 8 ? 0x08 : bits == 24 ? 0x10 : 0x04;
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) ++r;
        else ++o;
    }
    // A watermark set to merge counts as one more non-raster layer, and its 0x01 bit rules out the
    // single-layer shortcut.
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (wm && wm->hasMessages && wm->merge) {
        ++o;
        depths |= 0x01;
    }
    if (rasters) *rasters = r;
    if (others) *others = o;
    return depths;
}

// Returns 0 when the page can be merged from one raster layer and 1 when it cannot, so callers
// test for zero. The counts leave at most one visible layer, and the loop finds it and checks its
// depth and rotation. Mode 1 fits no depth and is always refused.
int32_t pil_CanMergeSingleLayer(OBJ_Object* view, OBJ_Object* page, int32_t mode) {
    int32_t rasters = 0, others = 0;
    const int32_t depths = pil_CountMergeLayers(view, page, &rasters, &others);
    if (others != 0 || rasters > 1 || (depths & 0x01)) return 1;
    const SEL_DSP* d = pil_MergeDisplay(view, page);
    if (!d) return 1;
    for (OBJ_Object* l = FirstLayer(page); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!Visible(view, l)) continue;
        const Header* h = HeaderOf(l);
        if (!h) continue;
        const int32_t bits = SEL_CLOR_GetNumBits(DefaultColours(l));
        const bool depthFits = (bits == 8 && mode == 2) || (bits == 24 && mode == 3) ||
                               (bits != 8 && bits != 24 && mode == 0);
        if (!depthFits) return 1;
        // Header degrees that match display rotations 0 to 3. The remainder is made positive
        // before comparing: a header at -90 becomes 270 and matches rotation 1. A display rotation
        // outside 0 to 3 is not compared.
        static const int32_t kDegrees[4] = {0, 270, 180, 90};
        const int32_t r = d->rotation;
        if (r >= 0 && r <= 3 && ((h->rotation % 360) + 360) % 360 != kDegrees[r]) return 1;
        return 0;
    }
    return 1;
}

// Opens a pipeline that resizes the first visible layer straight to the display size. On success
// the caller owns both the pipeline and *colours, and buffer holds the map used; on failure null
// is returned and *colours is left untouched.
PipeLine* pil_MergeSingleLayer(OBJ_Object* util, MPL_Map* buffer, SEL_CLOR** colours, int32_t bits, int32_t progress) {
    auto* info = util ? static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(util, VX_HERE)) : nullptr;
    if (!info || !info->page || !buffer || !colours) return nullptr;
    SEL_DSP* d = pil_MergeDisplay(util, info->page);
    OBJ_Object* layer = nullptr;
    for (OBJ_Object* l = FirstLayer(info->page); l && !layer; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (Visible(util, l)) layer = l;
    if (!layer || !d) return nullptr;
    OBJ_Object* source = info->window ? info->window : util;
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(source, layer, DOC_VIEW_PALETTE));
    if (!map) map = DefaultColours(layer);
    SEL_CLOR* result = nullptr;
    // An 8-bit palette without exact white is combined with a standard one instead of being
    // copied. If the standard palette cannot be allocated, result stays null and the merge is
    // given up below.
    if (bits == 8 && map && !IsWhite(map, NearestWhite(map))) {
        SEL_CLOR* standard = SEL_CLOR_Alloc(256);
        if (standard) {
            SEL_CLOR_SetDefault(standard, SEL_CLOR_DEFAULT_STANDARD16);
            result = SEL_CLOR_Combine(standard, map, 256);
            SEL_CLOR_Free(standard);
        }
    } else if (map) {
        result = SEL_CLOR_Copy(map);
    }
    if (!result) return nullptr;
    OBJ_Object* chain = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
    OBJ_Object* base = chain ? RSL_GetBaseRast(chain) : nullptr;
    const int32_t cls = base ? RSL_GetClass(static_cast<Rast*>(OBJ_PrivateDataTrace(base, VX_HERE))) : -1;
    // Unless the base raster has class 0, the full raster is requested before the resize opens on
    // it. A layer with no raster data has class -1 here and takes this path too.
    if (cls != 0) ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0);
    auto* view = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(util, layer, DOC_VIEW_MAP_COPY));
    if (!view) view = MapIn(source, layer);
    if (!view) {
        SEL_CLOR_Free(result);
        return nullptr;
    }
    *buffer = *view;
    // Scale and size are set on the caller's copy, so the view's own map keeps its values.
    MPL_SetMapExact(d->scale, d->aspect, d->rotation, d->mirror, buffer, 32767);
    MPL_SetDISPsize(d->displayWidth, d->displayHeight, buffer);
    // The displayed area, page coordinates; a record without one keeps the view's placing.
    const MPL_Rect shown{d->pageRect[0], d->pageRect[1], d->pageRect[2], d->pageRect[3]};
    if (shown.x2 > shown.x1 && shown.y2 > shown.y1) MPL_SetDISPloc(&shown, buffer);
    OBJ_Object* chosen = nullptr;
    PipeLine* p = pil_Resize(result, layer, buffer, d, &chosen, bits, progress);
    if (!p) {
        SEL_CLOR_Free(result);
        return nullptr;
    }
    *colours = result;
    return p;
}

} // namespace vx::mark

// Merges through the single-layer shortcut or the general pipeline, then writes the result to a
// new store that the caller owns. The output sizes and *colours are filled on the way. Null means
// failure or cancel; *cancel is 1 when the user stopped the run or a memory check refused it.
OBJ_Object* iPIL_Merge(OBJ_Object* util, OBJ_Object* pageOrLayer, int32_t* lengthOut, int32_t* widthOut,
                       int32_t textId, int32_t* cancel, int32_t bits, SEL_CLOR** colours, int32_t scaleToGrey) {
    auto* info = util ? static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(util, VX_HERE)) : nullptr;
    if (!info || !lengthOut || !widthOut || !colours) return nullptr;
    int32_t ownCancel = 0;
    // The update box needs somewhere to report a cancel, so a local flag stands in when the caller
    // gives none.
    if (!cancel) cancel = &ownCancel;
    OBJ_Object* page = info->page ? info->page : pageOrLayer;
    SEL_DSP* d = pil_MergeDisplay(util, page);
    OBJ_Object* first = FirstLayer(pageOrLayer);
    Timer timer;
    const bool dither = pil_DitherFlag(d);
    // Modes: 0 is one bit, 1 grey, 2 eight bits and 3 twenty-four. One-bit output with dithering
    // stays at mode 2, because the diffusion stage needs 8-bit input to reduce at the end.
    int32_t mode = 2;
    if (bits > 8) mode = 3;
    else if (scaleToGrey) mode = 1;
    else if (bits <= 1 && !dither) {
        mode = 0;
        if (d) d->more[RNDR_DSP_NO_GREY] = 1;
    }
    bool shortcut = false;
    if (d && pil_CanMergeSingleLayer(util, page, mode) == 0 && d->mirror == 0 && mode != 1 && !dither &&
        ISL_GetProperty(util, ISL_WINPROP_UTIL_LAYER) == 0) {
        const SEL_CLOR* map = first ? DefaultColours(first) : nullptr;
        if (bits <= 1) shortcut = true;
        else if (map && map->greyKind == 1) mode = 1;
        else shortcut = true;
    }
    PipeLine* p = nullptr;
    MPL_Map buffer{};
    MapHolder scaleMap;
    int32_t form = TRL_NONE;
    double folded = 0;   // the second scale folded into the merge, 0 when none
    if (shortcut) {
        p = pil_MergeSingleLayer(util, &buffer, colours, bits, 0);
        if (!p) return nullptr;
        *lengthOut = d->displayHeight;
        *widthOut = d->displayWidth;
    } else {
        p = ICL_OpenPipeLine();
        if (!p) {
            Log(kNoPipeline);
            return nullptr;
        }
        // Unequal scales on an unrotated display need the map placed again. They are folded too
        // when a raster layer is rotated or its header cannot be read, and one such layer is
        // enough.
        if (d && d->aspect != 1.0 && d->rotation == 0) {
            MPL_Map* map = first ? MapIn(util, first) : nullptr;
            if (!map) {
                ICL_ClosePipeLine(p);
                return nullptr;
            }
            MPL_Rect mer{};
            MPL_GetMER(&mer, map);
            bool turned = false;
            for (OBJ_Object* l = first; l && !turned; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
                if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) continue;
                OBJ_Object* ho = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_HEADER));
                const Header* h = HEL_Data(ho);
                turned = !h || !HEL_QueryUsefulInfo(ho) || h->rotation != 0;
            }
            if (turned) folded = pil_FoldSecondScale(d);
            // Comes after the fold because it reads the scale and aspect the fold may have
            // changed.
            pil_PlaceMapFromDisplay(d, map);
        }
        if (TRL_OpenMerge(util, p, page, lengthOut, widthOut, &form, mode, colours, nullptr) != 0 || form == TRL_NONE) {
            ICL_ClosePipeLine(p);
            return nullptr;
        }
        MPL_Rect source{}, target{};
        // The scale-back map needs the merged size, which TRL_OpenMerge has just set; from here on
        // the output sizes are the scaled ones.
        if (folded != 0) {
            MPL_Map* from = first ? MapIn(util, first) : nullptr;
            scaleMap.map = from ? pil_FoldedScaleMap(from, folded, widthOut, lengthOut, &source, &target) : nullptr;
            if (!scaleMap.map) {
                ICL_ClosePipeLine(p);
                return nullptr;
            }
        }
        // Flipped before the scale stage below, which takes d->negative as an argument.
        if (d && d->invert) d->negative = d->negative == 0 ? 1 : 0;
        int32_t err = 0;
        if (form == TRL_TBL) {
            // Estimated in 64 bits and capped, so a huge page cannot overflow the 32-bit argument.
            // Length 6000 by width 4800 gives 200 * 4800 / 8 = 120000 bytes.
            const int64_t need = int64_t(*lengthOut / 30) * *widthOut / 8;
            if (COM_MemoryCheckBytes(1271, 1262, int32_t(std::min<int64_t>(need, INT32_MAX))) == -1) {
                ICL_ClosePipeLine(p);
                *cancel = 1;
                return nullptr;
            }
            // A nonzero fold implies a display record, so d needs no test here.
            if (folded != 0) err |= TRL_OpenScaleTT(p, &source, &target, scaleMap.map, d->sample, d->negative);
        } else {
            if (folded != 0) {
                // 24-bit data takes white as a colour value; palette data needs the index of the
                // entry nearest to white.
                if (form == TRL_PLANES) err |= TRL_OpenScale24Bit(p, &source, &target, scaleMap.map, kWhite, d->sample);
                else err |= TRL_OpenScale8Bit(p, &source, &target, scaleMap.map, nullptr, NearestWhite(*colours), d->sample);
            }
            const int64_t need = int64_t(*lengthOut / 32) * *widthOut / 32;
            if (COM_MemoryCheckBytes(1271, 1262, int32_t(std::min<int64_t>(need, INT32_MAX))) == -1) {
                ICL_ClosePipeLine(p);
                *cancel = 1;
                return nullptr;
            }
            // Diffusion follows the scale-back, so scaling works on 8-bit values and not on
            // finished dots.
            if (dither) {
                err |= TRL_OpenDiffuse(p, *widthOut, *colours, nullptr, d->more[PIL_DSP_DIFFUSION]);
                form = TRL_TBL;
            }
        }
        if (err != 0) {
            ICL_ClosePipeLine(p);
            return nullptr;
        }
    }
    *cancel = 0;
    char name[FLR_NAME_SIZE] = " ";
    if (first)
        if (auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(first, DOC_PROP_SOURCE)))
            FLR_GetBaseFilename(storage, name);
    OBJ_Object* store = nullptr;
    // The stages opened so far only describe the work; ICL_PoolCopy runs them, and the update box
    // can set *cancel meanwhile.
    int32_t err = TRL_OpenUpdateBox(p, textId, *lengthOut, 1, cancel, name, nullptr, 0);
    err |= TRL_OpenRSLWrite(p, *lengthOut, *widthOut, *lengthOut, *widthOut, &store);
    if (err == 0) err = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // Diffusion left one bit per pixel, so the palette is cut to two colours to match the store.
    if (dither && *colours) {
        (*colours)->bits = 1;
        (*colours)->coloursUsed = 2;
    }
    if (err != 0) {
        Log(kRunFailed);
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        return nullptr;
    }
    // A cancelled run can end without an error. Its partial store is dropped the same way, but
    // nothing is logged.
    if (*cancel == 1) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        return nullptr;
    }
    // The sizes reported are those of the raster actually written, when the store has one.
    if (Rast* r = pil_Store(store)) {
        *lengthOut = r->length;
        *widthOut = r->width;
    }
    return store;
}

// Merges the page into a new bitmap of the given size, which the caller frees. Palettes and
// pipeline are released here on success and failure alike; null means bad input or a failed step.
SEL_BMAP* iPIL_MergeToBitmap(OBJ_Object* util, int32_t mode, int32_t width, int32_t height) {
    auto* info = util ? static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(util, VX_HERE)) : nullptr;
    if (!info || !info->page || width <= 0 || height <= 0) return nullptr;
    SEL_DSP* own = pil_MergeDisplay(util, info->page);
    if (!own) return nullptr;
    // Painting gets a copy of the display record, while the merge itself works from the original.
    SEL_DSP copy = *own;
    const int32_t screenBits = SEL_SCRN_GetColours() <= 256 ? 8 : 24;
    int32_t bits = 1;   // the resize takes 1, 8 or 24 bits
    SEL_BMAP* bitmap = nullptr;
    if (mode == 3) {
        bits = 24;
        // On a screen of 256 colours or fewer the bitmap gets a palette even for mode 3. bits
        // stays 24 because the merge still delivers 24-bit data, reduced by a later stage.
        bitmap = screenBits == 8 ? SEL_BMAP_Alloc(width, height, 32, 1, 0, 256)
                                 : SEL_BMAP_Alloc(width, height, 32, 1, 0, 16777216);
    } else if (mode == 1 || mode == 2) {
        bits = 8;
        bitmap = SEL_BMAP_Alloc(width, height, 32, 1, 0, 256);
    } else {
        bitmap = SEL_BMAP_Alloc(width, height, 16, 1, 0, 2);
    }
    if (!bitmap) return nullptr;
    SEL_CLOR* colours = nullptr;
    SEL_CLOR* palette = nullptr;
    MPL_Map buffer{};
    PipeLine* p = nullptr;
    int32_t err = 0;
    if (pil_CanMergeSingleLayer(info->window ? info->window : util, info->page, mode) == 0) {
        p = pil_MergeSingleLayer(util, &buffer, &colours, bits, 1);
        if (!p) err = -1;
    } else {
        p = ICL_OpenPipeLine();
        if (!p) {
            Log(kNoPipeline);
            SEL_BMAP_Free(bitmap);
            return nullptr;
        }
        // TRL_OpenMerge writes sizes back through its pointers, so it gets copies and the bitmap's
        // width and height stay as asked.
        int32_t h = height, w = width, form = TRL_NONE;
        err |= TRL_OpenMerge(util, p, info->page, &h, &w, &form, mode, &colours, nullptr);
    }
    // One-bit bitmaps keep the palette they were allocated with. For the rest, a low-colour screen
    // adds a stage that maps the pixels to the stock palette, and the bitmap must then carry that
    // palette and not the merge's.
    if (err == 0 && mode != 0) {
        SEL_CLOR* shown = colours;
        if (screenBits == 8) {
            palette = SEL_CLOR_Alloc(256);
            if (!palette) err = -1;
            else {
                SEL_CLOR_SetDefault(palette, SEL_CLOR_DEFAULT_STOCK_CUBE);
                if (mode == 3) err |= TRL_Open24BitTo8Bit(p, width, palette, 1);
                else err |= TRL_OpenPalToPal(p, width, colours, palette);
                shown = palette;
            }
        }
        SEL_BMAP_SetAttrib(bitmap, SEL_BMAP_ATTR_ROW_ORDER, 2);
        auto* own = reinterpret_cast<SEL_CLOR*>(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_COLOUR_MAP));
        // The bit test keeps the copy to bitmaps that use a palette; 256 entries are copied
        // whatever number is in use, so both tables must be that long.
        if (own && own->entries && shown && shown->entries && own->bits <= 8) {
            memcpy(own->entries, shown->entries, 256 * sizeof(SEL_CLOR_Entry));
            own->coloursUsed = shown->coloursUsed;
            own->greyKind = shown->greyKind;
        }
    }
    // Painting is the last stage opened, and no pixels reach the bitmap until ICL_PoolCopy runs.
    if (err == 0) err = pil_PaintBitmap(nullptr, nullptr, bitmap, p, 0, &copy);
    if (err == 0) err = ICL_PoolCopy(p);
    // The pipeline is closed before the palettes are freed, since its stages were given pointers
    // to them.
    if (p) ICL_ClosePipeLine(p);
    if (err != 0) {
        SEL_BMAP_Free(bitmap);
        bitmap = nullptr;
    }
    if (colours) SEL_CLOR_Free(colours);
    if (palette) SEL_CLOR_Free(palette);
    return bitmap;
}
