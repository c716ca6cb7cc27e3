// Rasterizing a page: the utility object's own view of the page set to the asked resolution
// and size, the merge into one raster, and the new raster layer made from a result.
#include "isl_pageutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/sdf/sdf_internal.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "raster/render/rndr_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/pil_pageops.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::pageutil;

namespace {

constexpr MSGID kMsgRasterName = 1276;
// Declared ahead because ISL_PageUtilApply, outside this namespace, and ApplyPass itself call
// these before their bodies.
int32_t ApplyPass(OBJ_Object* o, const CSL_RasterizeRecord* opts);
int32_t DynamicPrePass(OBJ_Object* o, CSL_RasterizeRecord* opts);
int32_t DirectSave(OBJ_Object* o, const CSL_RasterizeRecord* opts);
// Returned when the page has nothing to rasterize. It is positive, so callers that care can tell
// it from the -1 and -2 of a failed render.
constexpr int32_t kNoRasterize = 7005;

// The module's one counter of new raster layer names; never reset while the process runs.
struct PageUtilState {
    int32_t nameCounter = 0;
} g_pageutil;

int32_t Kind(OBJ_Object* l) { return int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)); }
bool IsRasterKind(int32_t k) { return k == 1 || k == 10; }
Header* HeaderOf(OBJ_Object* layer) {
    return HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
}
bool Shown(OBJ_Object* view, OBJ_Object* l) { return ISL_GetViewProperty(view, l, DOC_VIEW_VISIBLE) != 0; }
bool ValidLayer(OBJ_Object* l) { return DOC_Validate(l, 8, 0, 0) == 0; }
bool HoldsDynamicLayer(OBJ_Object* page) {
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (Kind(l) == DOC_LAYER_DYNAMIC) return true;
    return false;
}

// The first match in child order. Visibility is per view, so when the object's own view is asked,
// OwnView has to have run before.
OBJ_Object* FirstShownRaster(OBJ_Object* view, OBJ_Object* page) {
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (IsRasterKind(Kind(l)) && Shown(view, l)) return l;
    return nullptr;
}

const CFG_FileSettings* File() { return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

// The own view's maps at the record's scale, aspect, rotation and mirror, the page's
// extents placed at the centre of the output; the output size, when not given, the
// extents' display size plus one.
bool PlaceView(OBJ_Object* o) {
    // Needs SetRendering to have filled in scale, aspect, rotation and mirror. The maps are sized
    // and moved in a second loop, because the output size may not be known until the first loop
    // has measured the extents.
    ISL_UtilInfo* u = InfoOf(o);
    SEL_DSP& d = u->display;
    MPL_Rect ext{};
    if (!vx::render::PageExtents(u->page, &ext)) return false;
    MPL_Rect shown{};
    bool have = false;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        MPL_Map* map = MapIn(o, l);
        if (!map) continue;
        MPL_SetMapExact(d.scale, d.aspect, d.rotation, d.mirror, map, 4096);
        // The first layer with a map measures the extents for the whole page.
        if (!have) {
            // The extents are page units: through work units onto the display.
            MPL_Rect work{}, disp{};
            MPL_PAGEtoWORK(&ext, &work, map);
            MPL_WORKtoDISP(&work, &disp, map);
            // A turn or mirror can swap the corners, so they are put back in order before sizes
            // are taken.
            shown = {std::min(disp.x1, disp.x2), std::max(disp.x1, disp.x2), std::min(disp.y1, disp.y2),
                     std::max(disp.y1, disp.y2)};
            have = true;
        }
    }
    if (!have) return false;
    if (u->outWidth <= 0 || u->outHeight <= 0) {
        // The edges are inclusive: 0 to 1699 is 1700 pixels wide.
        u->outWidth = shown.x2 - shown.x1 + 1;
        u->outHeight = shown.y2 - shown.y1 + 1;
    }
    // Half the room left over goes before the page: an output 1800 wide around a span of 1699
    // starts it at 101 / 2 = 50.
    const int32_t left = (u->outWidth - (shown.x2 - shown.x1)) / 2, top = (u->outHeight - (shown.y2 - shown.y1)) / 2;
    // Each layer is moved from where its own map shows the extents once resized: a resize
    // keeps a map's centre, so layers whose windows gave them other sizes (one added after
    // the window placed its maps has none) would land apart by the same move.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (MPL_Map* map = MapIn(o, l)) {
            MPL_SetDISPsize(u->outWidth, u->outHeight, map);
            MPL_Rect work{}, disp{};
            MPL_PAGEtoWORK(&ext, &work, map);
            MPL_WORKtoDISP(&work, &disp, map);
            // The move is the distance between where this map shows the extents and where they
            // belong, so each layer ends with the same corner at left, top.
            MPL_MoveDISPloc(std::min(disp.x1, disp.x2) - left, std::min(disp.y1, disp.y2) - top, map);
        }
    d.displayWidth = u->outWidth;
    d.displayHeight = u->outHeight;
    // The whole output is marked for drawing, with inclusive edges.
    vx::render::SetUpdateRect(&d, MPL_Rect{0, u->outWidth - 1, 0, u->outHeight - 1});
    memcpy(d.pageRect, &ext, sizeof d.pageRect);
    memcpy(d.workRect, &ext, sizeof d.workRect);
    return true;
}

// The rendering fields and resolution of the object in its view record; -1 for a scale
// outside (0, 1000].
int32_t SetRendering(OBJ_Object* o, OBJ_Object* source) {
    // Copies the record's choices into the display record. It must run after OwnView, which may
    // overwrite the display record from the window, and before PlaceView, which reads the result.
    ISL_UtilInfo* u = InfoOf(o);
    SEL_DSP& d = u->display;
    d.invert = u->invert;
    d.negative = u->negative;
    d.scaleToGrey = u->scaleToGrey;
    d.rotation = u->rotation;
    d.mirror = u->mirror;
    d.sample = 0;
    // Zero means not given, so the value already in the display record stays.
    d.renderWord1 = u->render1 ? u->render1 : d.renderWord1;
    d.renderWord2 = u->render2 ? u->render2 : d.renderWord2;
    // Checked before the division by yres below.
    if (u->xres <= 0 || u->yres <= 0) return -1;
    const MPL_Map* map = source ? MapIn(o, source) : nullptr;
    const double base = map && map->pageRes > 0 ? double(map->pageRes) : 1200.0;
    // With the default base of 1200, a yres of 200 gives a scale of about 0.167; an xres of 400
    // beside it gives an aspect of 2.
    double scale = double(u->yres) / base, aspect = double(u->xres) / double(u->yres);
    // A factor near zero counts as not given, so a freshly zeroed record renders at full size. The
    // yscale is looked at just when xscale is given.
    if (u->xscale > 1e-5 && Finite(u->xscale)) {
        scale *= u->xscale;
        if (u->yscale > 1e-5 && Finite(u->yscale)) aspect *= u->xscale / u->yscale;
    }
    if (!Finite(scale) || !Finite(aspect) || scale <= 0 || scale > 1000 || aspect <= 0) return -1;
    d.scale = scale;
    d.aspect = aspect;
    d.scaleMode = 2;
    d.colourMode = u->outputKind == 6 ? 0x4005 : u->outputKind == 7 ? 0x4009 : 0x4001;
    return 0;
}

// The merge of the prepared view into the object's result layer.
int32_t Merge(OBJ_Object* o, int32_t operation) {
    // Returns -2 when the merge reported an error, -1 for other failures and 0 with u->resultLayer
    // set.
    ISL_UtilInfo* u = InfoOf(o);
    const int32_t bits = BitsFor(u->colours);
    int32_t w = 0, l = 0;
    SEL_CLOR* colours = nullptr;
    u->error = 0;
    auto* raster = static_cast<OBJ_Object*>(
        PIL_Merge(o, u->page, &l, &w, operation, &u->error, bits, &colours, u->scaleToGrey));
    int32_t r = -1;
    if (!raster) r = u->error != 0 ? -2 : -1;
    else if (ISL_UtilMakeResultLayer(o, raster, colours) == 0) r = 0;
    else OBJ_DestroyObjectTrace(raster, VX_HERE);
    // Freed after success and failure alike, since the result layer holds its own copy.
    if (colours) SEL_CLOR_Free(colours);
    return r;
}

// The own view made from the document window's record of the page and prepared with flags.
bool OwnView(OBJ_Object* o, int32_t flags) {
    ISL_UtilInfo* u = InfoOf(o);
    const auto* from = u->window ? reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(u->window, u->page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
    if (!MakeOwnView(o, u->window, from)) return false;
    if (u->window && COM_NewPrepElems(u->window, o, u->page, nullptr, nullptr, flags) != 0) return false;
    // With no window to copy from, each layer takes its map from the null view and is made
    // visible. The second pass of DynamicPrePass depends on this.
    if (!u->window)
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            if (MPL_Map* m = MapIn(nullptr, l)) ISL_SetViewProperty(o, l, DOC_VIEW_MAP_COPY, VXLPARAM(m));
            ISL_SetViewProperty(o, l, DOC_VIEW_VISIBLE, 1);
        }
    return true;
}

} // namespace

namespace vx::pageutil {

// The steps build on each other: the own view supplies maps and visibility, the first shown raster
// gives the base resolution, and placing uses the scale derived from it.
int32_t PrepareView(OBJ_Object* o) {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page) return -1;
    if (!OwnView(o, 0x40)) return -1;
    if (SetRendering(o, FirstShownRaster(o, u->page)) != 0 || !PlaceView(o)) return -1;
    return 0;
}

// Renders the whole page, then cuts the region out of it. The caller owns the returned raster and
// the colour map left in colours.
OBJ_Object* RenderRegion(OBJ_Object* o, const MPL_Rect* region, int32_t* width, int32_t* lines, SEL_CLOR** colours) {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page || !colours) return nullptr;
    if (u->colours == 0) u->colours = 2;
    if (!OwnView(o, 0x40)) return nullptr;
    OBJ_Object* first = FirstShownRaster(o, u->page);
    if (SetRendering(o, first) != 0 || !PlaceView(o)) return nullptr;
    // Overrides the mode SetRendering picked from outputKind.
    u->display.colourMode = 0x4001;
    // Where the region falls in the rendered page.
    MPL_Rect disp{};
    // No region means the whole page, so there is nothing to locate.
    bool found = !region;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l && !found; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (MPL_Map* m = MapIn(o, l)) {
            MPL_Rect work{};
            // The region is in page units, and the first layer with a map is enough to place it,
            // since PlaceView has lined the layers up.
            MPL_PAGEtoWORK(region, &work, m);
            MPL_WORKtoDISP(&work, &disp, m);
            found = true;
        }
    if (!found) return nullptr;
    int32_t w = 0, l = 0;
    u->error = 0;
    auto* whole = static_cast<OBJ_Object*>(
        PIL_Merge(o, u->page, &l, &w, 305, &u->error, BitsFor(u->colours), colours, 0));
    if (!whole) return nullptr;
    if (!region) {
        *width = w;
        *lines = l;
        return whole;
    }
    const int32_t x1 = std::min(disp.x1, disp.x2), y1 = std::min(disp.y1, disp.y2);
    const int32_t rw = std::abs(disp.x2 - disp.x1), rl = std::abs(disp.y2 - disp.y1);
    MPL_Map* map = MPL_AllocMap();
    OBJ_Object* cut = nullptr;
    // A region that shrinks to no pixels leaves cut null, which the caller sees as failure.
    if (map && rw > 0 && rl > 0) {
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        // A scratch map laid over the merged raster from 0,0; it serves to express the pixel
        // rectangle in work units for the clip.
        MPL_SetCOMPloc(0, 0, w, l, map);
        // Inclusive edges: a start of 100 and a width of 50 give 100 to 149.
        MPL_Rect pixels{x1, x1 + rw - 1, y1, y1 + rl - 1}, clip{};
        MPL_COMPtoWORK(&pixels, &clip, map);
        int32_t cancel = 0;
        cut = static_cast<OBJ_Object*>(PIL_RastProcess(&u->gui, whole, map, 0.0, 0, &clip, lines, width, colours, &cancel));
    }
    if (map) MPL_FreeMap(map);
    // The full render goes whether or not the cut worked.
    OBJ_DestroyObjectTrace(whole, VX_HERE);
    return cut;
}

} // namespace vx::pageutil

// Returns 1 for vector content, 0 for none and -1 when a layer kind leaves the question open, so
// callers must compare with 1 rather than test for nonzero. A null page gives 0.
int32_t ISL_PageHasVectorContent(OBJ_Object* page, const MPL_Rect* rect) {
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        // A layer that fails validation ends the walk with 0, whatever follows it.
        if (!ValidLayer(l)) return 0;
        const int32_t k = Kind(l);
        // These two kinds are passed over. Kinds outside the range test below, such as 5, 9 or 10,
        // end the walk with -1.
        if (k == 1 || k == 11) continue;
        if ((k >= 2 && k <= 4) || (k >= 6 && k <= 8)) {
            if (!vx::later::Get().elements.objectsPresent(l)) continue;
            if (!rect) return 1;
            const auto* mer = reinterpret_cast<const int32_t*>(ISL_GetProperty(l, DOC_PROP_EXTENT));
            if (!mer) continue;
            // Extents are ordered x1, x2, y1, y2, and rect must be in the same units. Rectangles
            // that merely touch count as overlapping.
            if (mer[0] <= rect->x2 && rect->x1 <= mer[1] && mer[2] <= rect->y2 && rect->y1 <= mer[3]) return 1;
            continue;
        }
        return -1;
    }
    return 0;
}

// Decides whether the result stays in the stored orientation of a single source raster. ApplyPass
// asks before rendering and ISL_UtilMakeResultLayer afterwards, so a changed rule here affects
// both the drawing and the header written for it.
int32_t ISL_UtilKeepHeaderRotation(OBJ_Object* o) {
    ISL_UtilInfo* u = InfoOf(o);
    // Mode 36 takes its rotation from the caller, and the veto is set while DynamicPrePass renders
    // its intermediate page.
    if (!u || u->rasterizeMode == 36 || u->rotationVeto != 0) return 0;
    OBJ_Object* raster = nullptr;
    int32_t rasters = 0, others = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!Shown(o, l)) continue;
        if (IsRasterKind(Kind(l))) ++rasters, raster = l;
        else ++others;
    }
    // With no shown raster, or several, there is no single orientation to keep.
    if (rasters != 1) return 0;
    const auto* rd = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(o, raster, DOC_VIEW_DISPLAY_PARAMS));
    // Other layers drawn along with a mirrored raster rule out keeping its header's mirror.
    if (others && rd && rd->mirror) return 0;
    const int32_t rotation = rd ? rd->rotation : 0;
    return u->resultRotation == -1 || rotation == u->resultRotation ? 1 : 0;
}

// Builds a 16-step ramp from the background to the layer's colour. The caller owns the map;
// without a utility record it comes back unfilled.
SEL_CLOR* ISL_UtilMakeGreyColourMap(OBJ_Object* o, OBJ_Object* layer) {
    ISL_UtilInfo* u = InfoOf(o);
    SEL_CLOR* map = SEL_CLOR_Alloc(16);
    if (!map || !u) return map;
    const bool inverted = u->window && ISL_GetViewProperty(u->window, u->page, DOC_VIEW_INVERT);
    uint32_t colour = layer && u->window ? uint32_t(ISL_GetViewProperty(u->window, layer, DOC_VIEW_COLOUR)) : 0;
    // White ink would vanish against the white background, so it is treated as black.
    if ((colour & 0xFFFFFF) == 0xFFFFFF) colour = 0;
    uint32_t first = inverted ? 0 : 0xFFFFFF, last = colour;
    // On an inverted view the background is black, so black ink becomes white: the ramp runs from
    // 0 to 0xFFFFFF.
    if (inverted && colour == 0) last = 0xFFFFFF;
    map->coloursUsed = 16;
    SEL_CLOR_SetContinuosColours(map, first, last, 1);
    return map;
}

// Wraps a raster in a new layer with header, palette and maps, and stores it in u->resultLayer. On
// success the raster belongs to the layer. The -1 returns come before it is attached, so the
// caller must destroy it then. The colours passed in are copied and remain the caller's.
VXSTATUS ISL_UtilMakeResultLayer(OBJ_Object* o, OBJ_Object* raster, SEL_CLOR* colours) try {
    ISL_UtilInfo* u = InfoOf(o);
    Rast* r = raster ? static_cast<Rast*>(OBJ_PrivateDataTrace(raster, VX_HERE)) : nullptr;
    if (!u || !r) return -1;
    const bool f26 = CFG_UIconfigured(26) != 0;
    // The window's active raster supplies the grey map's colour and, with feature 26, the source
    // and target storage.
    OBJ_Object* oldRaster = u->window ? RasterLayerIn(u->window, u->page) : nullptr;
    SEL_CLOR* own = nullptr;
    // Only data with grey levels takes the grey map: over two-level data its second entry,
    // near white, would be the ink, and the layer would count as grey, unsavable in the
    // bilevel format it came in.
    if (colours && SEL_CLOR_GetNumBits(colours) <= 1 && r->dataType == TRL_8BIT && u->window &&
        ISL_GetViewProperty(u->window, u->page, DOC_VIEW_SCALE_TO_GREY))
        colours = own = ISL_UtilMakeGreyColourMap(o, oldRaster);
    // The counter moves on for a layer that is not a revision's.
    if (!u->resultPage) ++g_pageutil.nameCounter;
    char base[128] = "";
    MSG_LoadStringEx(0, kMsgRasterName, base, sizeof base);
    // The name still needs a word when the string table yields none.
    if (!base[0]) snprintf(base, sizeof base, "%s", "Raster");
    char name[160];
    snprintf(name, sizeof name, "%s %ld", base, long(g_pageutil.nameCounter));
    const int32_t mode = CFG_UIconfigured(99) || CFG_UIconfigured(104) ? 3 : 1;
    OBJ_Object* layer = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, mode);
    if (!layer) {
        if (own) SEL_CLOR_Free(own);
        return -1;
    }
    DOC_Set(layer, DOC_SET_NEW, 0, 0);
    if (f26 && oldRaster) {
        for (int32_t id : {DOC_PROP_SOURCE, DOC_PROP_TARGET})
            if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(oldRaster, id))) {
                // The old and the new layer both refer to the storage, so the new one needs a
                // reference of its own.
                OBJ_AddReferenceTrace(s, VX_HERE);
                ISL_SetProperty(layer, id, VXLPARAM(s));
            }
    }
    OBJ_Object* ho = HEL_AllocateHeader();
    Header* h = HEL_Data(ho);
    if (!h) {
        // The header may have been allocated without data, so the object is released as well as
        // the layer.
        if (ho) OBJ_DestroyObjectTrace(ho, VX_HERE);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        if (own) SEL_CLOR_Free(own);
        return -1;
    }
    const CFG_FileSettings* file = File();
    OBJ_Object* shownRaster = FirstShownRaster(o, u->page);
    const Header* from = shownRaster ? HeaderOf(shownRaster) : nullptr;
    const int32_t bits = colours ? SEL_CLOR_GetNumBits(colours) : 1;
    int32_t format = bits < 2 ? (file ? file->outputRasterFormat : 0x304) : (file ? file->outputColorRasterFormat : 0x2109);
    // The source's format replaces the configured one when feature 26 or the file setting asks for
    // it.
    if (from && (f26 || (file && file->newRasterWithCarriedFormat))) format = from->format;
    h->format = format & 0xFFFF;
    // A quarter turn exchanges the axes: a render at 400 by 200 with rotation 1 is recorded as 200
    // by 400.
    const bool swapped = u->display.rotation == 1 || u->display.rotation == 3;
    const int32_t xres = u->xres > 0 ? u->xres : 200, yres = u->yres > 0 ? u->yres : 200;
    h->xres = swapped ? yres : xres;
    h->yres = swapped ? xres : yres;
    h->length = r->length;
    h->width = r->width;
    // Equal to length and width, so a later Prepare on this layer finds no difference and sets no
    // clip.
    h->imageLength = uint32_t(r->length);
    h->imageWidth = uint32_t(r->width);
    h->stripCount = 1;
    // A result rendered in the source's stored orientation keeps its turn and mirror, and is
    // placed by them as a loaded layer is; otherwise it was rendered as shown.
    const bool kept = from && ISL_UtilKeepHeaderRotation(o);
    h->rotation = kept ? from->rotation : 0;
    h->mirror = kept ? from->mirror : 0;
    // An explicit turn wins over the kept one, in degrees: 1 becomes 90.
    if (u->resultRotation > 0) h->rotation = u->resultRotation * 90;
    SEL_CLOR_Free(h->colours);  // the fresh header's own two colours
    h->colours = colours ? SEL_CLOR_Copy(colours) : SEL_CLOR_Alloc(2);
    ISL_SetProperty(layer, DOC_PROP_FORMAT, h->format);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, h->format);
    // A save takes the header's turn from these: without them it would write the turned
    // result unturned.
    ISL_SetProperty(layer, DOC_PROP_SOURCE_ORIENTATION, h->rotation);
    ISL_SetProperty(layer, DOC_PROP_TARGET_ORIENTATION, h->rotation);
    // From here the layer holds the header, so there is no separate release of ho any more.
    ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(ho));
    ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(raster));
    ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 1);
    ISL_SetProperty(layer, DOC_PROP_CREATED_LAYER, 1);
    ISL_SetProperty(layer, DOC_PROP_LOAD_STATE, 1);
    ISL_SetProperty(layer, DOC_PROP_INITIAL_LOAD_STATE, 2);
    // The null view gets its own copy, apart from the one in the header.
    if (h->colours) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Copy(h->colours)));
    // The layer's own map: one pixel per pixel at the result's resolution, turned as its header.
    MPL_Map* map = MPL_AllocMap();
    if (map) {
        // Brings any multiple of 90, negative ones included, to 0 to 3: -90 becomes 270 and then
        // 3.
        const int32_t turn = ((h->rotation % 360 + 360) % 360) / 90;
        MPL_SetElemMap(ToInt(h->xres), ToInt(h->yres), turn, h->mirror == 1 ? 4 : 0, map);
        MPL_SetCOMPloc(0, 0, r->width, r->length, map);
        // Extents are page units, as a loaded layer's are.
        MPL_Rect ext{};
        MPL_GetMER(&ext, map);
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&ext));
        if (f26 && u->window) {
            // The window's view gets a map object of its own, since the original is handed to the
            // null view below.
            MPL_Map* copy = MPL_AllocMap();
            if (copy) {
                *copy = *map;
                ISL_SetViewProperty(u->window, layer, DOC_VIEW_MAP, VXLPARAM(copy));
            }
        }
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    }
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
    if (own) SEL_CLOR_Free(own);
    // An earlier pointer here is overwritten without being released, so callers take it out first,
    // as Prepare and DynamicPrePass do.
    u->resultLayer = layer;
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PageRaster(OBJ_Object* o) try {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page) return -1;
    // Watermark merging stays off until this goes out of scope, so the setting is restored on each
    // return and on an exception.
    WatermarkOff noWatermark;
    const bool f1039 = CFG_UIconfigured(1039) != 0;
    OBJ_Object* source = u->window ? RasterLayerIn(u->window, u->page) : nullptr;
    // With feature 1039 any undeleted layer will do; without it the window must have an active
    // raster.
    if (f1039 ? DOC_CountUndeletedChildren(u->page) < 1 : !source) return -1;
    u->resultRotation = -1;
    if (u->colours == 0) u->colours = 2;
    if (!OwnView(o, f1039 ? 0x40 : 0x80)) return -1;
    SEL_DSP& d = u->display;
    if (d.scaleToGrey) {
        // A count such as 16 drops to 2, while 256 and above stay.
        if (u->colours < 256) u->colours = 2;
        d.scaleToGrey = 0;
    }
    if (u->xres <= 0 || u->yres <= 0) {
        const MPL_Map* m = source ? MapIn(u->window, source) : nullptr;
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        const int32_t dpi = sys && sys->mergeDpi > 0 ? sys->mergeDpi : 200;
        // The source raster's own resolution, rounded to the nearest whole number, so the result
        // matches it; the configured merge resolution otherwise.
        u->xres = m ? ToInt(MapXRes(m) + 0.5) : dpi;
        u->yres = m ? ToInt(MapYRes(m) + 0.5) : dpi;
    }
    if (SetRendering(o, source ? source : FirstShownRaster(o, u->page)) != 0) return -1;
    if (!PlaceView(o)) return -1;
    const int32_t bits = BitsFor(u->colours);
    // The width limit in pixels depends on the depth: far wider rows are allowed for one-bit
    // output.
    const int32_t limit = bits == 1 ? 500000 : 64000;
    if (u->outWidth > limit && u->outWidth > u->outHeight) {
        // Too wide and wider than high: the page is rendered a quarter turn back so its long side
        // runs down the raster, and the header records the turn. From rotation 0, back is 3 and
        // resultRotation (3 + 2) % 4 = 1, stored as 90 degrees.
        const int32_t back = (d.rotation + 3) % 4;
        d.rotation = back;
        u->resultRotation = (back + 2) % 4;
        std::swap(u->outWidth, u->outHeight);
        // The maps were built for the old rotation and size, so they are placed again.
        // SetRendering is not repeated, as it would put u->rotation back into d.
        if (!PlaceView(o)) return -1;
    }
    return Merge(o, 305);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PageUtilApply(OBJ_Object* o, void* options) try {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page) return -1;
    auto* opts = static_cast<CSL_RasterizeRecord*>(options);
    // These options ask for a two-level result; with a dynamic layer on the page that takes the
    // two-pass route.
    if (opts && (opts->colourMode == 1 || (opts->colourMode == 8 && opts->sourceBits == 1)) && HoldsDynamicLayer(u->page))
        return DynamicPrePass(o, opts);
    return ApplyPass(o, opts);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

namespace {

int32_t ApplyPass(OBJ_Object* o, const CSL_RasterizeRecord* opts) {
    ISL_UtilInfo* u = InfoOf(o);
    if (DOC_CountUndeletedChildren(u->page) < 1) return kNoRasterize;
    // With this content bit a page whose layers are all hidden in the window counts as having
    // nothing to rasterize.
    if (opts && (opts->content & 32) && u->window) {
        bool shown = false;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l && !shown; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            shown = Shown(u->window, l);
        if (!shown) return kNoRasterize;
    }
    if (u->colours == 0) u->colours = 2;
    if (!OwnView(o, u->rasterizeMode ? u->rasterizeMode : 0x40)) return -1;
    // In this mode rotation, mirror and output size are used as the caller set them.
    if (u->rasterizeMode == 36) {
        u->resultRotation = 0;
    } else {
        u->resultRotation = opts ? 0 : -1;
        OBJ_Object* first = FirstShownRaster(o, u->page);
        const MPL_Map* m = first ? MapIn(o, first) : nullptr;
        // Turns that undo the map's own: code 1 needs 3 and 3 needs 1. Codes 4 to 7 are the
        // mirrored ones and map to 0 to 3, with the mirror set separately.
        static const int32_t kTurn[8] = {0, 3, 2, 1, 0, 1, 2, 3};
        const int32_t code = m ? (m->compRotation & 7) : 0;
        if (ISL_UtilKeepHeaderRotation(o)) {
            u->rotation = kTurn[code];
            u->mirror = code >= 4 ? 4 : 0;
            // An odd code is a quarter turn, so the requested width and height change places with
            // it.
            if (code & 1) std::swap(u->outWidth, u->outHeight);
        } else {
            // Rendered as displayed, so neither the drawing nor the header carries a turn.
            u->resultRotation = 0;
            u->rotation = 0;
        }
        // The options' turn of the output; the caller sized the output for it.
        if (opts) {
            MPL_Rect ext{};
            // Strictly wider than high; a square page counts as tall.
            const bool wide = vx::render::PageExtents(u->page, &ext) && (ext.x2 - ext.x1) > (ext.y2 - ext.y1);
            int32_t add = 0;
            switch (opts->orientation) {
            case 2: add = 1; break;
            case 3: add = 2; break;
            case 4: add = 3; break;
            // 5 turns just wide pages and 6 just the others, so all pages come out the same way
            // up.
            case 5: add = wide ? 1 : 0; break;
            case 6: add = wide ? 0 : 1; break;
            default: break;
            }
            // Adds to the turn chosen above and wraps: 3 + 2 gives 1.
            u->rotation = (u->rotation + add) & 3;
        }
    }
    if (u->xres <= 0 || u->yres <= 0) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        u->xres = u->yres = sys && sys->mergeDpi > 0 ? sys->mergeDpi : 200;
    }
    if (SetRendering(o, FirstShownRaster(o, u->page)) != 0) return -1;
    if (!PlaceView(o)) return -1;
    // A direct save writes the file and leaves u->resultLayer untouched.
    if (opts && opts->save) return DirectSave(o, opts);
    return Merge(o, 302);
}

// The prepared view written straight to the page's target storage: a temporary beside the
// target, renamed over it once the whole file is written.
int32_t DirectSave(OBJ_Object* o, const CSL_RasterizeRecord* opts) {
    // Returns 0 or -1. The header is built from the first shown raster's, then format, resolution
    // and colours are replaced by those asked for.
    ISL_UtilInfo* u = InfoOf(o);
    const CSL_SaveOptions& so = *opts->save;
    int32_t count = 0, grey = 0;
    // Settles the size of the colour map; other modes are refused before any storage is opened.
    switch (opts->colourMode) {
    case 1: count = 2; break;
    case 3: count = 256, grey = 1; break;
    case 4: count = 256; break;
    case 5: count = 1 << 24; break;
    default: return -1;
    }
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(u->page, DOC_PROP_TARGET));
    if (!target) return -1;
    // Releases the header on each of the returns below.
    struct Hold {
        OBJ_Object* header = HEL_AllocateHeader();
        ~Hold() {
            if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
        }
    } hold;
    Header* hd = HEL_Data(hold.header);
    if (!hd) return -1;
    const Header* source = nullptr;
    if (OBJ_Object* first = FirstShownRaster(o, u->page)) source = HeaderOf(first);
    if (source) HEL_CopyHeader(const_cast<Header*>(source), hd, so.format & 0xFF00);
    hd->format = so.format;
    hd->xres = u->xres;
    hd->yres = u->yres;
    // The copied header may bring colours of its own, which must go before the pointer is
    // replaced.
    if (hd->colours) SEL_CLOR_Free(hd->colours);
    hd->colours = SEL_CLOR_Alloc(count);
    if (!hd->colours) return -1;
    if (grey) SEL_CLOR_SetDefault(hd->colours, SEL_CLOR_DEFAULT_GREY);
    PIL_PageOps ops{};
    ops.deltaRed = so.deltaRed, ops.deltaBlue = so.deltaBlue, ops.deltaGreen = so.deltaGreen;
    ops.brightness = so.brightness;
    ops.sharpen = so.sharpen;
    // A memory target is written in place: only files take the temporary and the rename.
    const bool inMemory = FLR_GetStorageType(target) == FLR_KIND_MEMORY;
    vx::doc::SaveTarget out;
    OBJ_Object* f = nullptr;
    if (inMemory) {
        if (FLR_Open(target, FLR_WRITE | FLR_RANDOM, &f) != 0) f = nullptr;
    } else {
        if (out.begin(target) != 0) return -1;
        f = out.open();
    }
    if (!f) return -1;
    int32_t r = PIL_SaveRastWithOperations(o, u->page, f, hold.header, so.format, 0, &u->display, nullptr, nullptr,
                                           nullptr, &ops);
    // A forwarding entry without the mark library answers 0 having written nothing.
    if (r == 0 && vx::doc::fileTell(f) <= 0) r = -1;
    // A close can fail when buffered data is flushed, so it counts as a failed save and comes
    // before the commit. A file target is thus replaced only after a complete write.
    if (FLR_Close(f) != 0) r = -1;
    if (r == 0 && !inMemory && out.commit() != 0) r = -1;
    return r == 0 ? 0 : -1;
}

// A page with a layer another library draws is rendered in grey first, and the bilevel
// result made from that intermediate page; the caller's page stays the record's page.
int32_t DynamicPrePass(OBJ_Object* o, CSL_RasterizeRecord* opts) {
    // The first pass makes a 256-colour layer at full size, and the second reduces it to two
    // levels with the caller's scale. The fields changed for the first pass are put back before
    // its result is looked at, so a failed render leaves the caller's values in place.
    ISL_UtilInfo* u = InfoOf(o);
    const double scale = u->xscale, yscale = u->yscale;
    const bool scaled = scale > 1e-5 && Finite(scale);
    const int32_t kind = opts->colourMode, w = u->outWidth, h = u->outHeight;
    if (scaled) {
        // Undoes the scale for the intermediate: an output 850 wide at 0.5 is first rendered 1700
        // wide.
        u->outWidth = ToInt(w / scale);
        u->outHeight = ToInt(h / scale);
    }
    u->xscale = u->yscale = 1.0;
    u->colours = 256;
    opts->colourMode = 4;
    CSL_SaveOptions* save = opts->save;
    // Without this ApplyPass would write the grey intermediate to the target instead of leaving a
    // layer.
    opts->save = nullptr;
    int32_t r = ApplyPass(o, opts);
    opts->save = save;
    opts->colourMode = kind;
    u->xscale = scale;
    u->yscale = yscale;
    // The second pass is the two-level one.
    u->colours = 2;
    u->outWidth = w, u->outHeight = h;
    // Nothing to rasterize, 7005, is folded into -1 on this route.
    if (r != 0) return r == -2 ? -2 : -1;
    OBJ_Object* original = u->page;
    OBJ_Object* keptPage = u->resultPage;
    // Cleared so that a page found here afterwards is the new one; the caller's own is put back on
    // both paths.
    u->resultPage = nullptr;
    if (ISL_DocCreateNextRev(u) != 0 || !u->resultPage) {
        u->resultPage = keptPage;
        return -1;
    }
    OBJ_Object* intermediate = u->resultPage;
    u->resultPage = keptPage;
    ISL_SetViewProperty(nullptr, intermediate, DOC_VIEW_SCALE_MODE, ISL_GetViewProperty(u->window, original, DOC_VIEW_SCALE_MODE));
    // The intermediate layer now belongs to the intermediate page alone.
    u->resultLayer = nullptr;
    OBJ_Object* window = u->window;
    u->page = intermediate;
    // The window has no view of the intermediate page, so OwnView must use the null view's maps
    // and show all its layers.
    u->window = nullptr;
    // The intermediate already has its turn, so keeping a header rotation would apply it twice.
    u->rotationVeto = 1;
    // The real pass takes no options but a direct save's.
    CSL_RasterizeRecord saving{};
    saving.colourMode = kind;
    saving.save = save;
    r = ApplyPass(o, save ? &saving : nullptr);
    // Put back before the intermediate page is destroyed, so the record is not left pointing at
    // it.
    u->page = original;
    u->window = window;
    u->rotationVeto = 0;
    OBJ_DestroyObjectTrace(intermediate, VX_HERE);
    return r;
}

} // namespace

namespace vx::pageutil {

// Gives the watermark the page's scale and rotation and lines it up with the first layer.
// PlaceView must have run before, since that layer's map is the reference.
void UtilPlaceWatermark(OBJ_Object* view, OBJ_Object* page) {
    ISL_UtilInfo* u = InfoOf(view);
    auto* w = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_WATERMARK)) : nullptr;
    OBJ_Object* first = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    MPL_Map* wm = MapIn(view, w);
    MPL_Map* fm = MapIn(view, first);
    MPL_Rect ext{};
    // A page with no watermark, or whose first layer has no map in this view, is left as it is.
    if (!u || !wm || !fm || !vx::render::PageExtents(page, &ext)) return;
    const SEL_DSP& d = u->display;
    // The watermark's elements are in its own work units (its default map's), whatever
    // the page's first layer measures in.
    if (const auto* own = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, w, DOC_VIEW_MAP)))
        MPL_SetElemMap(MPL_GetXres(own), MPL_GetYres(own), 0, 0, wm);
    if (MPL_SetMapExact(d.scale, d.aspect, d.rotation, d.mirror, wm, 4096) != 0) return;
    MPL_SetDISPsize(fm->dispWidth, fm->dispHeight, wm);
    // The top left display corner of the page extents as a given map shows them.
    auto corner = [&ext](const MPL_Map* m) {
        MPL_Rect work{}, disp{};
        MPL_PAGEtoWORK(&ext, &work, m);
        MPL_WORKtoDISP(&work, &disp, m);
        return MPL_Point{std::min(disp.x1, disp.x2), std::min(disp.y1, disp.y2)};
    };
    const MPL_Point want = corner(fm), have = corner(wm);
    // A move takes the display window along: what it shows goes the other way.
    MPL_MoveDISPloc(have.x - want.x, have.y - want.y, wm);
}

} // namespace vx::pageutil
