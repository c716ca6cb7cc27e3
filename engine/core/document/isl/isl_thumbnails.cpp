// Pictures of a page that leave the document as it is: a preview raster file, a cached
// thumbnail bitmap, and the pixel count of a bilevel layer.
#include "isl_pageutil.h"

#include <algorithm>
#include <cstring>

#include "document/sdf/sdf_internal.h"
#include "vx/alloc_guard.h"
#include "raster/render/rndr_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/pil.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

using namespace vx::pageutil;

namespace {

// Renders a page at a small size without touching its own view, either into a bitmap cached on the
// page or into a raster file. A thumbnail request answers from the cache if size and validity
// agree; otherwise it loads the page, builds a temporary view scaled to fit, merges the layers and
// stores a copy. The preview takes its page and size from a view the caller has prepared, renders
// it, pads the raster to the asked size and commits the file only after a successful save. In both
// paths the temporary objects are released before returning.
bool Loaded(OBJ_Object* page) { return DOC_Validate(page, 11, 1, 0) != 0; }

// Returns a separate bitmap that the caller owns, or null. The colour count passed to the
// allocation follows the palette's bits: 24 or more gives 16777216, 8 gives 256, and anything
// else, or no palette, gives 2.
SEL_BMAP* CopyBitmap(const SEL_BMAP* from) {
    if (!from) return nullptr;
    const int32_t bits = from->colours ? from->colours->bits : 1;
    const int32_t colours = bits >= 24 ? 16777216 : bits == 8 ? 256 : 2;
    SEL_BMAP* b = SEL_BMAP_Alloc(from->width, from->height, from->rowAlignment, from->kindWord, from->secondFlag, colours);
    if (!b) return nullptr;
    // The pixels are copied as one block, which is right only if both bitmaps use the same row
    // length.
    if (b->rowBytes != from->rowBytes || !b->pixels || !from->pixels) {
        SEL_BMAP_Free(b);
        return nullptr;
    }
    memcpy(b->pixels, from->pixels, size_t(from->rowBytes) * size_t(from->height));
    if (from->colours) SEL_BMAP_SetColours(from->colours, b);
    return b;
}

// The thumbnail's rendering view: the page's extents scaled into the asked size. The
// watermark word is kept as it was, whatever happens.
OBJ_Object* MakeThumbnailView(OBJ_Object* view, OBJ_Object* page, int32_t colours, int32_t height, int32_t width) {
    OBJ_Object* o = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = InfoOf(o);
    if (!u) return nullptr;
    u->window = view;
    u->page = page;
    u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(view), 0));
    u->rasterizeMode = 32;
    u->xres = u->yres = 1200;
    u->colours = colours;
    u->yscale = 1.0;
    u->operation = 1;
    u->outWidth = width;
    u->outHeight = height;
    if (width <= 0 || height <= 0) return o;
    MPL_Rect ext{};
    if (!vx::render::PageExtents(page, &ext)) {
        ISL_UtilInfoFree(o);
        return nullptr;
    }
    // Extents are inclusive, hence the + 1. A page from 0 to 10199 by 0 to 13199 in a 100 by 110
    // thumbnail gives sx 11.76 and sy 10; the smaller one wins, so the scale is 10 / 1200 and the
    // page fills 85 by 110 pixels.
    const double sx = double(width) * 1200.0 / (double(ext.x2) - ext.x1 + 1);
    const double sy = double(height) * 1200.0 / (double(ext.y2) - ext.y1 + 1);
    const double scale = std::min(sx, sy) / 1200.0;
    u->xscale = scale;
    const auto* from = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS));
    // A scale that isn't finite or lies outside 1/4096 to 4096 is refused before maps are built
    // from it. Each failure here releases the half-built view.
    if (!Finite(scale) || scale < 1.0 / 4096 || scale > 4096 || !MakeOwnView(o, view, from) ||
        COM_NewPrepElems(view, o, page, nullptr, nullptr, 32) != 0) {
        ISL_UtilInfoFree(o);
        return nullptr;
    }
    // Visibility is taken from the caller's view, so the thumbnail shows the same layers as the
    // window.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        ISL_SetViewProperty(o, l, DOC_VIEW_VISIBLE, ISL_GetViewProperty(view, l, DOC_VIEW_VISIBLE));
    SEL_DSP& d = u->display;
    d.scale = scale;
    d.aspect = 1.0;
    d.displayWidth = width;
    d.displayHeight = height;
    vx::render::SetUpdateRect(&d, MPL_Rect{0, width - 1, 0, height - 1});
    memcpy(d.pageRect, &ext, sizeof d.pageRect);
    memcpy(d.workRect, &ext, sizeof d.workRect);
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (MPL_Map* m = MapIn(o, l)) {
            // A layer with its own resolution has its scale adjusted by pageRes / 1200: at 600 the
            // factor is 0.5. Without a positive resolution the factor is 1.
            MPL_SetMapExact(scale * (m->pageRes > 0 ? m->pageRes / 1200.0 : 1.0), 1.0, d.rotation, d.mirror, m, 4096);
            MPL_SetDISPsize(width, height, m);
            MPL_Rect disp{};
            MPL_WORKtoDISP(&ext, &disp, m);
            // Rotation or mirroring can swap the corners, so the origin is the smaller coordinate
            // and the size an absolute difference.
            const int32_t x = std::min(disp.x1, disp.x2), y = std::min(disp.y1, disp.y2);
            const int32_t w = std::abs(disp.x2 - disp.x1), h = std::abs(disp.y2 - disp.y1);
            // Centres the page in the bitmap: 85 pixels in a width of 100, starting at 0, move
            // right by 7.
            MPL_MoveDISPloc((width - w) / 2 - x, (height - h) / 2 - y, m);
        }
    return o;
}

// Unloads at most one page per call, the first loaded one in document order other than the page
// just loaded. With the default limit of 9, loading the ninth page brings the count back to 8. A
// page without a separate root is left alone.
void UnloadSurplusPages(OBJ_Object* page) {
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    if (!root || root == page) return;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const int32_t max = sys && sys->unloadMax > 0 ? sys->unloadMax : 9;
    int32_t loaded = 0;
    OBJ_Object* other = nullptr;
    for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_FIRST_PAGE, 0, 0)); p;
         p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0))) {
        if (!Loaded(p)) continue;
        ++loaded;
        if (!other && p != page) other = p;
    }
    if (loaded >= max && other) DOC_UnloadObject(other);
}

} // namespace

// The caller owns the returned bitmap, both when it comes from the cache and when it is freshly
// rendered. A failed allocation ends in null.
SEL_BMAP* ISL_GetPageThumbnail(OBJ_Object* view, OBJ_Object* page, int32_t width, int32_t height, int32_t loadMode) try {
    if (!view || !page || width <= 0 || height <= 0) return nullptr;
    const auto* cached = reinterpret_cast<const SEL_BMAP*>(ISL_GetProperty(page, DOC_PROP_THUMBNAIL));
    if (cached && cached->width == width && cached->height == height && DOC_Validate(page, 5, 1, 0) != 0)
        return CopyBitmap(cached);
    // Load mode 2 refuses to load a page just for its thumbnail. A page that has a cached picture
    // of the wrong size or state is loaded all the same, so that the picture can be renewed.
    if (cached) loadMode = 1;
    if (!Loaded(page)) {
        if (loadMode == 2) return nullptr;
        if (DOC_LoadAllData(page) != 0) return nullptr;
        UnloadSurplusPages(page);
    }
    int32_t kind = 1;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!ISL_GetViewProperty(view, l, DOC_VIEW_VISIBLE)) continue;
        const int32_t bits = SEL_CLOR_GetNumBits(reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(view, l, DOC_VIEW_PALETTE)));
        if (bits == 8) {
            if (kind == 1) kind = 2;
        } else if (bits == 24) {
            kind = 3;
        } else {
            kind = 2;
        }
    }
    SEL_BMAP* bitmap = nullptr;
    {
        // The block limits the guard's life to building the view and merging the layers, and the
        // early return ends it too.
        WatermarkOff noWatermark;
        OBJ_Object* o = MakeThumbnailView(view, page, kind == 2 ? 256 : kind == 3 ? 16777216 : 0, height, width);
        if (!o) return nullptr;
        if (kind == 1) {
            InfoOf(o)->scaleToGrey = 1;
            InfoOf(o)->display.scaleToGrey = 1;
        }
        bitmap = static_cast<SEL_BMAP*>(PIL_MergeToBitmap(o, kind, width, height));
        ISL_UtilInfoFree(o);
    }
    if (!bitmap) return nullptr;
    // The palette is replaced by a ramp of 256 entries from the first to the last colour in use,
    // so black and white become 256 greys. Each colour is packed with red in the lowest byte: red
    // 255, green 128, blue 0 gives 0x0080FF.
    if (kind == 1 && bitmap->colours && bitmap->colours->coloursUsed > 0) {
        SEL_CLOR* grey = SEL_CLOR_Alloc(256);
        if (grey) {
            const SEL_CLOR_Entry& a = bitmap->colours->entries[0];
            const SEL_CLOR_Entry& b = bitmap->colours->entries[bitmap->colours->coloursUsed - 1];
            grey->coloursUsed = 256;
            SEL_CLOR_SetContinuosColours(grey, uint32_t(a.red) | uint32_t(a.green) << 8 | uint32_t(a.blue) << 16,
                                         uint32_t(b.red) | uint32_t(b.green) << 8 | uint32_t(b.blue) << 16, 1);
            SEL_BMAP_SetColours(grey, bitmap);
            SEL_CLOR_Free(grey);
        }
    }
    // The cache gets its own copy, because the caller frees the returned bitmap. If the copy
    // fails, the thumbnail is still returned and just isn't stored.
    if (SEL_BMAP* copy = CopyBitmap(bitmap)) ISL_SetProperty(page, DOC_PROP_THUMBNAIL, VXLPARAM(copy));
    return bitmap;
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t ISL_GetRasterPixelCount(OBJ_Object* layer, int32_t* black, int32_t* white) {
    return PIL_RastCount(layer, black, white);
}

// Needs a view with a page and a positive output size, and a file name that isn't empty. The
// render resolution, the scale and a zero colour count in the caller's view are overwritten.
VXSTATUS ISL_CreatePreviewFile(OBJ_Object* o, int32_t flags, int32_t format, const char* name) try {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page || !name || !*name || u->outWidth <= 0 || u->outHeight <= 0) return -1;
    (void)flags;
    if (DOC_LoadAllData(u->page) != 0) return -1;
    MPL_Rect ext{};
    if (!vx::render::PageExtents(u->page, &ext)) return -1;
    // Extents of 10200 by 13200 units in an asked size of 170 by 110 give 0.01667 and 0.00833; the
    // smaller scale is used, so the page comes out about 85 by 110 pixels.
    const double ew = double(ext.x2) - ext.x1, eh = double(ext.y2) - ext.y1;
    if (ew <= 0 || eh <= 0) return -1;
    // One display pixel per page unit, scaled so that the page fits the asked size.
    const double scale = std::min(u->outWidth / ew, u->outHeight / eh);
    if (!Finite(scale) || scale <= 0) return -1;
    u->xres = u->yres = 1200;
    u->xscale = u->yscale = scale;
    if (u->colours == 0) u->colours = 2;
    SEL_CLOR* colours = nullptr;
    int32_t w = 0, l = 0;
    OBJ_Object* store = RenderRegion(o, nullptr, &w, &l, &colours);
    if (!store) {
        if (colours) SEL_CLOR_Free(colours);
        // An error recorded in the view gives -2, so callers can tell it from the other failures,
        // which give -1.
        return u->error != 0 ? -2 : -1;
    }
    int32_t result = -1;
    if (w != u->outWidth || l != u->outHeight) {
        // Centred in a raster of the asked size, the margin split evenly.
        MPL_Map* map = MPL_AllocMap();
        OBJ_Object* placed = nullptr;
        if (map) {
            MPL_SetElemMap(1200, 1200, 0, 0, map);
            MPL_SetCOMPloc(0, 0, w, l, map);
            const int32_t left = (u->outWidth - w) / 2, top = (u->outHeight - l) / 2;
            // The rectangle starts at negative pixels to create the margin. For a raster 85 wide
            // in a width of 170, left is 42 and the columns run from -42 to 127, which makes 170.
            MPL_Rect pixels{-left, u->outWidth - left - 1, -top, u->outHeight - top - 1}, clip{};
            MPL_COMPtoWORK(&pixels, &clip, map);
            int32_t cancel = 0, pw = 0, pl = 0;
            placed = static_cast<OBJ_Object*>(PIL_RastProcess(&u->gui, store, map, 0.0, 0, &clip, &pl, &pw, &colours, &cancel));
            MPL_FreeMap(map);
            if (placed) w = pw, l = pl;
        }
        // The first raster is released whether or not the placing worked. If it didn't, store
        // becomes null, no header is allocated and the result stays -1.
        OBJ_DestroyObjectTrace(store, VX_HERE);
        store = placed;
    }
    OBJ_Object* header = store ? HEL_AllocateHeader() : nullptr;
    if (Header* hd = HEL_Data(header)) {
        hd->format = format & 0xFFFF;
        hd->xres = hd->yres = 96;
        hd->length = l;
        hd->width = w;
        hd->imageLength = uint32_t(l);
        hd->imageWidth = uint32_t(w);
        hd->stripCount = 1;
        SEL_CLOR_Free(hd->colours);  // the fresh header's own two colours
        // The header gets its own copy, since the palette is freed separately at the end.
        hd->colours = colours ? SEL_CLOR_Copy(colours) : SEL_CLOR_Alloc(2);
        FLR_FileSpec spec{};
        vx::doc::SaveTarget out;
        if (FLR_SplitPath(name, spec.folder, spec.name) == 0 && out.begin(spec) == 0)
            if (OBJ_Object* file = out.open()) {
                int32_t r = PIL_SaveRast(store, file, header, nullptr, format, 0, nullptr, nullptr, nullptr, 0, nullptr);
                // A failed close counts as a failed save, because data may not have reached the
                // file. The target is committed only when saving and closing both succeeded.
                if (FLR_Close(file) != 0) r = -1;
                if (r == 0 && out.commit() == 0) result = 0;
            }
    }
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
    if (colours) SEL_CLOR_Free(colours);
    return result;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
