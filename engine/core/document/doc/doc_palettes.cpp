// Palettes of pages and layers in a view: each layer's own colour map adjusted for the
// view, and the page's merge of them; both rebuilt when marked changed.
#include "doc_view_records.h"

#include "vx/isl.h"

using namespace vx::doc;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kNoOverride = 0x8000000;
constexpr uint32_t kNoOverride2 = 0x8100000;

bool deleted(OBJ_Object* o) { return (stateOf(o) & DOC_STATE_DELETED) != 0; }

// Zero, white and the two marker values all mean that the layer has no colour of its own to
// impose.
bool isOverride(uint32_t c) { return c != 0 && c != kWhite && c != kNoOverride && c != kNoOverride2; }

// The layer's own colour map made ready for this view's invert and scale-to-grey switches.
void adjustOwnMap(OBJ_Object* layer, SEL_CLOR* map, uint32_t colour, bool invert, bool grey) {
    LayerRecord* l = layerRec(layer);
    if (l->kind != DOC_LAYER_RASTER) {
        if (map->coloursUsed == 0) map->defaultPalette = 1;
        return;
    }
    // The map is changed in place, on the layer's record, before layerPalette copies it. What one
    // view's switches do here therefore stays in the map that other views start from.
    uint32_t black = SEL_CLOR_EGFtoSEL(0), white = SEL_CLOR_EGFtoSEL(kWhite);
    bool override = colour != kWhite && isOverride(colour);
    uint32_t c = SEL_CLOR_EGFtoSEL(colour);
    // A one-bit map needs a ramp only for scaling to grey; otherwise its two colours stay as they
    // are.
    if (map->bits == 1 && !grey) return;
    if (map->inverted && map->bits >= 2 && map->bits <= 8) {
        // The ramp gets at least 64 entries: a map using 16 goes to 64, one using 200 keeps 200.
        if (map->coloursUsed < 64) map->coloursUsed = 64;
        if (override) SEL_CLOR_SetContinuosColours(map, c, invert ? black : white, 1);
        else if (invert) SEL_CLOR_SetContinuosColours(map, white, black, 1);
        else SEL_CLOR_SetContinuosColours(map, black, white, 1);
        return;
    }
    if (grey && map->bits == 1) {
        // One-bit data scaled to grey takes 16 steps between paper and ink. With an override
        // colour the ramp ends at that colour, starting from black when inverted and from white
        // when not.
        map->coloursUsed = 16;
        if (override) SEL_CLOR_SetContinuosColours(map, invert ? black : white, c, 0);
        else if (invert) SEL_CLOR_SetContinuosColours(map, black, white, 0);
        else SEL_CLOR_SetContinuosColours(map, white, black, 0);
    }
}

// Builds the view's copy of a layer's map. Without a view of the page, invert and grey both count
// as off, and a layer with no map starts from a new two-colour palette.
SEL_CLOR* layerPalette(OBJ_Object* view, OBJ_Object* layer, LayerDesc* d) {
    LayerRecord* l = layerRec(layer);
    OBJ_Object* page = parentOf(layer);
    PageView* p = pageView(exactDescriptor(view, page));
    uint32_t colour = d->colour;
    auto* own = static_cast<SEL_CLOR*>(l->colourMap);
    SEL_CLOR* copy = nullptr;
    if (own) {
        adjustOwnMap(layer, own, colour, p && p->dsp.invert == 1, p && p->dsp.scaleToGrey);
        copy = SEL_CLOR_Copy(own);
    } else {
        copy = SEL_CLOR_Alloc(2);
    }
    // The palette held before is freed only after this test, so a failed copy leaves the
    // descriptor with its old one.
    if (!copy) return nullptr;
    if (isOverride(colour)) SEL_CLOR_AddColour(copy, colour);
    // Marks the copy as not yet merged; pagePalette clears the mark once it has taken the colours
    // in.
    copy->changed = 1;
    if (d->palette) SEL_CLOR_Free(static_cast<SEL_CLOR*>(d->palette));
    d->palette = copy;
    return copy;
}

// Merges the palettes of the page's layers that are not deleted, first rebuilding those missing or
// marked changed. A deleted page gets no merge: its old palette is freed and null is stored.
SEL_CLOR* pagePalette(OBJ_Object* view, OBJ_Object* page, PageView* p) {
    SEL_CLOR* merged = nullptr;
    if (!deleted(page)) {
        for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
            LayerDesc* d = layerDesc(exactDescriptor(view, c));
            if (!d || deleted(c)) continue;
            auto* lp = static_cast<SEL_CLOR*>(d->palette);
            if (!lp || lp->changed) lp = layerPalette(view, c, d);
            if (!lp) continue;
            if (!merged) {
                merged = SEL_CLOR_Alloc(2);
                if (!merged) break;
                merged->defaultPalette = 1;
            }
            // Combining gives a new palette of at most 256 colours, so the earlier merge is freed.
            // If it fails, the earlier merge stays and that layer's colours are left out.
            if (lp->coloursUsed > 0)
                if (SEL_CLOR* both = SEL_CLOR_Combine(merged, lp, 256)) {
                    SEL_CLOR_Free(merged);
                    merged = both;
                }
            lp->changed = 0;
        }
    }
    if (merged) merged->changed = 1;
    if (p->palette && p->palette != merged) SEL_CLOR_Free(p->palette);
    p->palette = merged;
    // The page view keeps this pointer and frees it at the next rebuild, so the caller must not
    // free it.
    return merged;
}

} // namespace

void* DOC_CreatePalette(OBJ_Object* view, OBJ_Object* object) {
    OBJ_Object* d = exactDescriptor(view, object);
    if (PageView* p = pageView(d)) return pagePalette(view, object, p);
    if (LayerDesc* l = layerDesc(d); l && view && isLayer(object)) return layerPalette(view, object, l);
    return nullptr;
}

// The bits of flags choose what goes: 0x10 the page's merge, 1 raster layers, 2 layers of kind 10,
// 8 the vector kinds. So 0x11 drops the merge and the raster palettes. A deleted page returns 0
// with nothing freed.
VXSTATUS DOC_DestroyPagePalettes(OBJ_Object* view, OBJ_Object* page, int32_t flags) {
    PageView* p = isPage(page) ? pageView(exactDescriptor(view, page)) : nullptr;
    if (!p) return -1;
    if (deleted(page)) return 0;
    if ((flags & 0x10) && p->palette) {
        SEL_CLOR_Free(p->palette);
        p->palette = nullptr;
    }
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        LayerRecord* l = layerRec(c);
        LayerDesc* d = layerDesc(exactDescriptor(view, c));
        if (!l || !d || !d->palette) continue;
        int32_t k = l->kind;
        bool vector = k == 2 || k == 3 || k == 4 || k == 6 || k == 7 || k == 8;
        if (((flags & 1) && k == DOC_LAYER_RASTER) || ((flags & 2) && k == 10) || ((flags & 8) && vector)) {
            SEL_CLOR_Free(static_cast<SEL_CLOR*>(d->palette));
            // A null palette is what makes pagePalette build this one again on its next run.
            d->palette = nullptr;
        }
    }
    return 0;
}
