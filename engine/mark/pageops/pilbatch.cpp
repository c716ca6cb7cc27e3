// The batch pipe: one pipeline per recipe, a reader at its head, one stage per step chosen
// by the data form the pipe carries at that point, a writer at its end.
#include <cmath>

#include "autocrop.h"
#include "deskew.h"
#include "despeck.h"
#include "pil_batch.h"
#include "pil_pageops.h"
#include "vx/rndr.h"
#include "stage_util.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr MSGID kNoPipeline = 34149;
constexpr uint32_t kWhite = 0xFFFFFF;

// Gives nullptr for a null layer. The 8-bit deskew and the angle measurement test the result for
// null before reading its palette; the reader takes the image size from it.
Header* LayerHeader(OBJ_Object* layer) {
    return layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
}

// The palette index that paints uncovered pixels: the entry nearest to white. With no palette, an
// empty one or a result outside 0 to 255 it is 255. The answer belongs to this palette only, so it
// has to be asked again once the lines index another one.
int32_t FillOf(const SEL_CLOR* colours) {
    if (!colours || !colours->entries) return 255;
    const int32_t i = SEL_CLOR_GetNearestIndex(colours, kWhite, 0);
    return i >= 0 && i < 256 ? i : 255;
}

bool IsWhite(const SEL_CLOR_Entry& e) { return e.red == 255 && e.green == 255 && e.blue == 255; }

// The one-step scaling map: scale from the heights, aspect from the widths over it.
MPL_Map* ScaleMap(const MPL_Rect* source, const MPL_Rect* target) {
    if (!source || !target) return nullptr;
    // Both corners of a rectangle belong to it, hence the + 1: x1 = 0 and x2 = 199 make 200
    // pixels. An empty or reversed rectangle is refused below, which also keeps the divisions from
    // a zero size.
    const int32_t sw = source->x2 - source->x1 + 1, sh = source->y2 - source->y1 + 1;
    const int32_t tw = target->x2 - target->x1 + 1, th = target->y2 - target->y1 + 1;
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return nullptr;
    MPL_Map* map = MPL_AllocMap();
    if (!map) return nullptr;
    // A source of 200 x 100 and a target of 300 x 50 give scale 50 / 100 = 0.5 and aspect (300 /
    // 200) / 0.5 = 3. Scale times aspect is the horizontal factor, 1.5.
    const double scale = double(th) / double(sh);
    const double aspect = (double(tw) / double(sw)) / scale;
    MPL_SetCOMPloc(0, 0, sw, sh, map);
    MPL_SetMapExact(scale, aspect, 0, 0, map, 32767);
    MPL_SetDISPsize(tw, th, map);
    // The rectangle is read back from the map, so the scale and the display size must be set
    // before this.
    MPL_Rect mer{};
    MPL_GetMER(&mer, map);
    MPL_SetDISPloc(&mer, map);
    return map;
}

// Picks the scaler by the form the pipe carries now, so it must be called after the stages that go
// before it are open. The two options reach the run table scaler only, the backgrounds and copy
// the 8-bit and plane scalers. No map or any other form gives -1. The map is owned here and freed
// on each path that made it.
int32_t Resize(PipeLine* p, const MPL_Rect* source, const MPL_Rect* target, int32_t tableOption,
               int32_t scalerOption, int32_t background8, uint32_t background24, int32_t copy) {
    MPL_Map* map = ScaleMap(source, target);
    if (!map) return -1;
    int32_t r = -1;
    switch (CurrentForm(p)) {
    case TRL_TBL: r = TRL_OpenScaleTT(p, source, target, map, tableOption, scalerOption); break;
    case TRL_8BIT: r = TRL_OpenScale8Bit(p, source, target, map, nullptr, background8, copy); break;
    case TRL_PLANES: r = TRL_OpenScale24Bit(p, source, target, map, background24, copy); break;
    default: break;
    }
    MPL_FreeMap(map);
    return r;
}

} // namespace

namespace vx::mark {

// The angle, in degrees, as it appears once the vertical to horizontal proportion changes by
// aspect: its slope is multiplied, not the angle itself. With aspect 1 a skew angle stays as it
// is; 45 degrees with aspect 2 becomes atan(2), about 63.4.
double pil_BatchAngle(double angle, double aspect) {
    return std::atan(std::tan(angle * 0.01745329251888889) * aspect) * 57.29577951654374;
}

} // namespace vx::mark

void* iPIL_BatchCreatePipe(void) {
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) MSG_LogMsg_Named(-1, kNoPipeline, 0, 0, "pilbatch", 0);
    return p;
}

int32_t iPIL_BatchClosePipe(PipeLine* pipeline) { return ICL_ClosePipeLine(pipeline); }

int32_t iPIL_BatchRunPipe(PipeLine* pipeline) { return ICL_PoolCopy(pipeline); }

int32_t iPIL_BatchRead(PipeLine* pipeline, OBJ_Object* layer, RSL_Rect* rect, int32_t* lengthOut,
                       int32_t* widthOut) {
    OBJ_Object* raster = pil_LayerRaster(layer);
    if (!pipeline || !raster || !rect) return -1;
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    // The stage is opened with the rectangle as the caller gave it; the trimming below comes later
    // and serves the caller's further steps.
    const int32_t r = TRL_OpenRSLRead(pipeline, &form, rect, &lines, &pixels, 0, raster, nullptr);
    if (lengthOut) *lengthOut = lines;
    if (widthOut) *widthOut = pixels;
    if (const Header* h = LayerHeader(layer)) {
        // Compared in 64 bits because the header's sizes are unsigned: a width of 0 would wrap
        // round when 1 is taken off. For an image 1700 wide, a last pixel of 1999 becomes 1699.
        if (int64_t(rect->lastPixel) > int64_t(h->imageWidth) - 1) rect->lastPixel = int32_t(h->imageWidth) - 1;
        if (int64_t(rect->lastLine) > int64_t(h->imageLength) - 1) rect->lastLine = int32_t(h->imageLength) - 1;
    }
    return r;
}

int32_t iPIL_BatchUpdateBox(PipeLine* pipeline, int32_t textId, int32_t steps, int32_t cancelAllowed,
                            int32_t* cancel, const char* text, void* parent, int32_t delayed) {
    return TRL_OpenUpdateBox(pipeline, textId, steps, cancelAllowed, cancel, text, parent, delayed);
}

// The store exists as soon as the stage is open, before the pipe runs, so its sizes and palette
// are set here. Length and width must therefore be those the last stage before the writer
// delivers. The store gets its own copy of the palette and the caller keeps the one passed in.
int32_t iPIL_BatchWrite(PipeLine* pipeline, OBJ_Object** store, SEL_CLOR* colours, int32_t length, int32_t width) {
    if (!store) return -1;
    const int32_t r = TRL_OpenRSLWrite(pipeline, length, width, length, width, store);
    if (Rast* made = pil_Store(*store)) {
        if (made->colours) SEL_CLOR_Free(made->colours);
        made->colours = colours ? SEL_CLOR_Copy(colours) : nullptr;
        made->length = length;
        made->width = width;
        made->tileLength = length;
        made->tileWidth = width;
    }
    return r;
}

int32_t iPIL_BatchMirror(PipeLine* pipeline, int32_t width) {
    switch (CurrentForm(pipeline)) {
    case TRL_TBL: return TRL_OpenMirror(pipeline, width);
    case TRL_8BIT:
    case TRL_PLANES: return TRL_OpenMirrorc(pipeline, width);
    // Any other form adds no stage and still counts as success.
    default: return 0;
    }
}

int32_t iPIL_BatchNegate(PipeLine* pipeline) { return TRL_OpenNegate(pipeline); }

int32_t iPIL_BatchDespeckle(PipeLine* pipeline, int32_t width, int32_t area, int32_t size, int32_t kind) {
    return despeck_Open(pipeline, area, size, width, kind);
}

// Length and width go in as well as out: the width on entry is the line width for the palette
// stage. A palette handed out through merged belongs to the caller.
int32_t iPIL_BatchDeskew(PipeLine* pipeline, OBJ_Object* layer, int32_t* length, int32_t* width, double angle,
                         double aspect, SEL_CLOR** merged) {
    if (merged) *merged = nullptr;
    if (!length || !width) return -1;
    const double turn = pil_BatchAngle(angle, aspect);
    switch (CurrentForm(pipeline)) {
    case TRL_TBL: return deskew2_OpenSigned(pipeline, length, width, turn, 0, aspect);
    case TRL_8BIT: {
        int32_t r = 0, fill = 255;
        const Header* h = LayerHeader(layer);
        SEL_CLOR* table = h ? h->colours : nullptr;
        if (table && table->entries) {
            fill = FillOf(table);
            // A colour palette without pure white would leave the uncovered corners tinted. It is
            // combined with the standard colours, and the lines are translated to the result
            // before the turning stage opens. Grey palettes keep their nearest entry.
            if (table->greyKind == 0 && !IsWhite(table->entries[fill])) {
                SEL_CLOR* standard = SEL_CLOR_Alloc(256);
                if (!standard) return -1;
                SEL_CLOR_SetDefault(standard, SEL_CLOR_DEFAULT_STANDARD16);
                SEL_CLOR* combined = SEL_CLOR_Combine(standard, table, 256);
                SEL_CLOR_Free(standard);
                if (!combined) return -1;
                r |= TRL_OpenPalToPal(pipeline, *width, table, combined);
                // The index found in the old palette means nothing in the combined one.
                fill = FillOf(combined);
                // The lines now index the merged palette: the writer must be given it.
                if (merged) *merged = combined;
                else SEL_CLOR_Free(combined);
            }
        }
        // The results are joined by or, so 0 comes back only when both stages opened.
        return r | deskewc_OpenSigned(pipeline, length, width, turn, 0, aspect, fill);
    }
    case TRL_PLANES: return deskewc_OpenSigned(pipeline, length, width, turn, 0, aspect, 255);
    default: return 0;
    }
}

int32_t iPIL_BatchCrop(PipeLine* pipeline, RSL_Rect* rect, int32_t length, int32_t width, int32_t* lengthOut,
                       int32_t* widthOut, SEL_CLOR* colours) {
    switch (CurrentForm(pipeline)) {
    case TRL_TBL: return TRL_OpenClip(pipeline, rect, length, width, lengthOut, widthOut);
    case TRL_8BIT: return TRL_OpenClip8Bit(pipeline, rect, length, width, lengthOut, widthOut, FillOf(colours));
    // Planes share the 8-bit stage, as each plane is a line of bytes. Here 255 is a full colour
    // component, white in all three planes, and not a palette index.
    case TRL_PLANES: return TRL_OpenClip8Bit(pipeline, rect, length, width, lengthOut, widthOut, 255);
    default: return -1;
    }
}

int32_t iPIL_BatchResize(PipeLine* pipeline, const MPL_Rect* source, const MPL_Rect* target, int32_t tableOption,
                         int32_t scalerOption, SEL_CLOR* colours) {
    // scalerOption is passed twice: as the scaler choice for run tables and as the copy argument
    // for the 8-bit and plane forms.
    return Resize(pipeline, source, target, tableOption, scalerOption, FillOf(colours), kWhite, scalerOption);
}

int32_t iPIL_BatchThumbnail(PipeLine* pipeline, SEL_CLOR*, const MPL_Rect* source, const MPL_Rect* target, int32_t,
                            int32_t) {
    return Resize(pipeline, source, target, 0, 0, 255, kWhite, 0);
}

int32_t iPIL_BatchRasterCount(PipeLine* pipeline, int32_t* black, int32_t* white, int32_t width) {
    return rastct_Open32(pipeline, black, white, width);
}

int32_t iPIL_BatchGetCropRectangle(PipeLine* pipeline, int32_t length, int32_t width, int32_t* rect) {
    // Taken before the range stage opens, since opening moves the current position.
    Trans* at = ICL_GetCurTrans(pipeline);
    const int32_t r = autocrop_OpenRange(pipeline, length, width, rect);
    // A side branch: what follows attaches beside the range stage, not behind it.
    ICL_SetCurTrans(pipeline, at);
    return r;
}

// Explicit modes 1, 2 and 3 map to depths 0, 2 and 3's counterpart 1; mode 0 derives the depth
// from the page, and any other mode gives 3.
int32_t iPIL_BatchMerge(PipeLine* pipeline, OBJ_Object* view, int32_t* length, int32_t* width, int32_t mode,
                        SEL_CLOR** colours) {
    const auto* info = view ? static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(view, VX_HERE)) : nullptr;
    OBJ_Object* page = info ? info->page : nullptr;
    if (!page || !length || !width) return -1;
    int32_t depth = 3;
    switch (mode) {
    case 1: depth = 0; break;
    case 2: depth = 2; break;
    case 3: depth = 1; break;
    case 0: {
        OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
        const auto* map = first ? reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, first, DOC_VIEW_PALETTE)) : nullptr;
        // Only the page's first child is asked, and without a palette it counts as 1 bit. The
        // order of the tests matters: more than 8 bits wins over grey, and grey over bilevel. A
        // 4-bit grey palette gives 1, a 4-bit colour one 2, and a bilevel page 2 or 0 by the
        // view's scale to grey setting.
        const int32_t bits = map ? SEL_CLOR_GetNumBits(map) : 1;
        const auto* record = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS));
        if (bits > 8) depth = 3;
        else if (map && map->greyKind != 0) depth = 1;
        else if (bits <= 1) depth = record && record->scaleToGrey != 0 ? 2 : 0;
        else depth = 2;
        break;
    }
    default: depth = 3; break;
    }
    // The caller's old palette is released before the merge receives the pointer, so it must be
    // null or a palette the caller owns.
    if (colours && *colours) {
        SEL_CLOR_Free(*colours);
        *colours = nullptr;
    }
    // Matters for mode 1, which asks for depth 0 whatever the view is set to. The property stays
    // changed on the view after the call.
    if (depth == 0) ISL_SetViewProperty(view, page, DOC_VIEW_SCALE_TO_GREY, 0);
    int32_t form = TRL_NONE;
    return TRL_OpenMerge(view, pipeline, page, length, width, &form, depth, colours, nullptr);
}

int32_t iPIL_BatchGetDeskewAngle(OBJ_Object* layer, double* angle, int32_t negate) {
    // The chain is only tested for presence; the measurement runs on the raster from
    // pil_LayerRaster.
    auto* chain = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)) : nullptr;
    if (!chain || !angle) return -1;
    OBJ_Object* base = pil_LayerRaster(layer);
    Rast* store = pil_Store(base);
    if (!store) return -1;
    // A raster without its own colours borrows the header's for the measurement.
    const Header* h = LayerHeader(layer);
    const bool lent = !store->colours && h && h->colours;
    if (lent) store->colours = h->colours;
    int32_t cancel = 0;
    const int32_t r = PIL_GetDeskewAngle(nullptr, base, angle, &cancel, negate);
    // The loan is taken back whatever the result, or the store and the header would both hold the
    // same palette and freeing one would leave the other dangling.
    if (lent) store->colours = nullptr;
    return r;
}
