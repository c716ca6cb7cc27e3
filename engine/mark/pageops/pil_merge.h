// The merges: a page as a view shows it into a new raster store or an engine bitmap;
// exported with C linkage, reached through the core's stubs.
#pragma once

#include "vx/icl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// A page utility object's page merged at `bits` (above 8 colour, 8 palette or grey, 1
// bilevel) into a new store; NULL on failure, on cancel and when the memory check refuses
// (the cancel word then reads 1). The colour map of the result is the caller's.
VX_EXPORT OBJ_Object* iPIL_Merge(OBJ_Object* util, OBJ_Object* pageOrLayer, int32_t* lengthOut, int32_t* widthOut,
                                 int32_t textId, int32_t* cancel, int32_t bits, SEL_CLOR** colours,
                                 int32_t scaleToGrey);
VX_EXPORT SEL_BMAP* iPIL_MergeToBitmap(OBJ_Object* util, int32_t mode, int32_t width, int32_t height);

VX_END_DECLS

namespace vx::mark {
// The second scale folded into the scale (the record's second scale becomes 1.0): the old
// second scale, 0 when it was 1.0.
double pil_FoldSecondScale(SEL_DSP* display);
// The map set from the record's scale, second scale, turn and mirror; the record's update
// rectangle and display size become the map's enclosing rectangle in display coordinates.
void pil_PlaceMapFromDisplay(SEL_DSP* display, MPL_Map* map);
// The map that scales a merged width x length back by the folded second scale: a copy of
// `from` at page resolution; width and length become the scaled sizes, and source and
// target the rectangles the scale stage reads and writes. The caller frees it; NULL when
// memory is short.
MPL_Map* pil_FoldedScaleMap(const MPL_Map* from, double folded, int32_t* width, int32_t* length, MPL_Rect* source,
                            MPL_Rect* target);
// The display record of the page in a view: a page utility object's own, or the view's.
SEL_DSP* pil_MergeDisplay(OBJ_Object* view, OBJ_Object* page);
// The record's dither flag: the painting mode word's dither bits.
bool pil_DitherFlag(const SEL_DSP* display);
// Visible layers of the page: raster and other counts; depth bits 0x04 (1 bit), 0x08 (8),
// 0x10 (24) and 0x01 for a watermark the merges draw.
int32_t pil_CountMergeLayers(OBJ_Object* view, OBJ_Object* page, int32_t* rasters, int32_t* others);
// 0 when the page is one visible raster layer the view shows in its stored depth and turn.
int32_t pil_CanMergeSingleLayer(OBJ_Object* view, OBJ_Object* page, int32_t mode);
// The pipeline that reads that layer resized to the view; the result's colours to `colours`.
PipeLine* pil_MergeSingleLayer(OBJ_Object* util, MPL_Map* buffer, SEL_CLOR** colours, int32_t bits, int32_t progress);
} // namespace vx::mark
