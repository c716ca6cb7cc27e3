// One page saved as a window shows it, with the page operations on the way: zoom and shift,
// a region kept in sight, colour balance, brightness and sharpening; the core's raster save
// steps write the header, the data and the final header.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters.h"
#include "pil_pageops.h"
#include "pil_phone.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/pil.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/trl.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Renders a page or layer through a pipeline into a raster file. The display record and the
// layer's map are set first, because the merge stage is opened on them; the colour and sharpening
// stages follow, then the header is saved and the data steps are opened. Nothing is known of the
// strips until the pipeline has run, so the header is written once before the data and again after
// it. The steps change the display record in place, be it the caller's or the window's. Small
// holder structs release what each early return leaves behind.
constexpr MSGID kCancelled = 34153;

using vx::mark::Tell;

// The WATERMARK merge switch is off for the call and back as it was on every path; so is
// the message mode, which a cancel must not leave without its boxes for the process.
struct Guards {
    // These initialisers run in order before the constructor's body, so merge keeps the old value
    // before the switch is cleared. A null record is left alone at both ends.
    CFG_WatermarkSettings* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    int32_t merge = wm ? wm->merge : 0;
    int32_t mode = MSG_GetCurMode();
    Guards() {
        if (wm) wm->merge = 0;
    }
    ~Guards() {
        if (wm) wm->merge = merge;
        MSG_ChangeMode(mode);
    }
};

struct Owned {
    OBJ_Object* o = nullptr;
    ~Owned() {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    }
};

// Closes the pipeline on early returns. The save closes it itself after the run and nulls p, so
// that it is not closed twice.
struct Pipe {
    PipeLine* p = ICL_OpenPipeLine();
    ~Pipe() {
        if (p) ICL_ClosePipeLine(p);
    }
};

struct Progress {
    SEL_UPDATE_Box* box = nullptr;
    ~Progress() {
        // SEL_UPDATE_BUSY is a marker and not a box, so it must not be ended.
        if (box && box != SEL_UPDATE_BUSY) SEL_UPDATE_End(box);
    }
};

struct Colours {
    SEL_CLOR* c = nullptr;
    ~Colours() {
        if (c) SEL_CLOR_Free(c);
    }
};

// A utility window keeps its display record in its private data; for other windows it is a view
// property of the page. The result can be null, which the caller checks.
SEL_DSP* PageDisplay(OBJ_Object* window, OBJ_Object* page) {
    if (OBJ_GetTypeTrace(window, VX_HERE) == OBJ_TYPE_UTILINFO) {
        auto* info = static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(window, VX_HERE));
        return info ? &info->display : nullptr;
    }
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(window, page, DOC_VIEW_DISPLAY_PARAMS));
}

// Stores the edges sorted, so that right minus left plus 1 is a true width even when a turn or
// mirror hands the corners over reversed.
void SetUpdate(SEL_DSP* d, const MPL_Rect& u) {
    d->more[PIL_DSP_UPDATE_LEFT] = std::min(u.x1, u.x2), d->more[PIL_DSP_UPDATE_RIGHT] = std::max(u.x1, u.x2);
    d->more[PIL_DSP_UPDATE_TOP] = std::min(u.y1, u.y2), d->more[PIL_DSP_UPDATE_BOTTOM] = std::max(u.y1, u.y2);
}
MPL_Rect Update(const SEL_DSP* d) {
    return MPL_Rect{d->more[PIL_DSP_UPDATE_LEFT], d->more[PIL_DSP_UPDATE_RIGHT], d->more[PIL_DSP_UPDATE_TOP],
                    d->more[PIL_DSP_UPDATE_BOTTOM]};
}
// The four numbers run x1, x2, y1, y2, both columns before both lines, and not corner by corner.
MPL_Rect Rect4(const int32_t* r) { return MPL_Rect{r[0], r[1], r[2], r[3]}; }
void Put4(int32_t* r, const MPL_Rect& m) { r[0] = m.x1, r[1] = m.x2, r[2] = m.y1, r[3] = m.y2; }

// The whole layer unrotated at its finer resolution.
bool WholeLayer(SEL_DSP* d, MPL_Map* map) {
    MPL_Rect mer{};
    if (MPL_GetMER(&mer, map) != 0) return false;
    Put4(d->workRect, mer);
    Put4(d->pageRect, mer);
    d->colourMode = 0x4001;
    d->invert = d->negative = d->rotation = d->mirror = 0;
    // The finer resolution over the page's own gives the scale, so no pixel is lost on the finer
    // axis: 300 over 1200 gives 0.25. Without both figures the scale is 1.0.
    const int32_t res = std::max(MPL_GetXres(map), MPL_GetYres(map)), page = MPL_GetPAGEres(map);
    d->scale = page > 0 && res > 0 ? double(res) / page : 1.0;
    d->aspect = 1.0;
    // The map needs the new scale before the conversions below, which work through it.
    MPL_SetMap(d->scale, 1.0, 0, 0, map);
    MPL_Rect work{}, disp{};
    MPL_PAGEtoWORK(&mer, &work, map);
    MPL_WORKtoDISP(&work, &disp, map);
    SetUpdate(d, disp);
    d->scaleMode = 2;
    const MPL_Rect u = Update(d);
    // Both edges are inclusive: 0 to 99 is 100 pixels.
    d->displayWidth = u.x2 - u.x1 + 1;
    d->displayHeight = u.y2 - u.y1 + 1;
    return true;
}

// Picks the depth the merge is opened with. Grey is tested before the bit count, so a one-bit
// table marked grey gives 1, not 0. The bilevel case also sets the no-grey flag in the display
// record.
int32_t RenderDepth(const SEL_CLOR* c, SEL_DSP* d) {
    const int32_t bits = SEL_CLOR_GetNumBits(c);
    if (bits > 8) return 3;
    if (c && c->greyKind != 0) return 1;
    if (bits <= 1 && !d->more[PIL_DSP_DITHER_FLAG]) {
        d->more[RNDR_DSP_NO_GREY] = 1;
        return 0;
    }
    return 2;
}

// Zoom, offsets and the second scale on the record and the layer's map.
void Geometry(SEL_DSP* d, MPL_Map* map, const PIL_PageOps& ops) {
    const int32_t W = map->compRect.x2 - map->compRect.x1, H = map->compRect.y2 - map->compRect.y1;
    // The layer's rectangle may run backwards, so its extents go in as absolute values.
    const PhoneView v = pil_KeepRegionInSight(ops, std::abs(W), std::abs(H));
    const double Z = 1.0 + v.zoom / 10.0;
    // Zoom counts tenths above life size: 10 doubles the scale and 15 makes it 2.5 times as large.
    // Values outside 0 to 100 leave the scale alone.
    if (v.zoom > 0 && v.zoom <= 100) d->scale *= Z;
    MPL_SetMap(d->scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, map);
    MPL_Rect disp{0, d->displayWidth - 1, 0, d->displayHeight - 1}, P{};
    MPL_DISPtoPAGE_Info(&disp, &P, d);
    MPL_Rect e = Rect4(d->workRect);
    const int32_t pw = P.x2 - P.x1, ph = P.y2 - P.y1;
    MPL_Rect n{};
    // Centres the part of the page that the display can hold: a work area from 0 to 1000 with room
    // for 500 gives 250 to 750.
    n.x1 = e.x1 + ((e.x2 - e.x1) - pw) / 2, n.x2 = n.x1 + pw;
    n.y1 = e.y1 + ((e.y2 - e.y1) - ph) / 2, n.y2 = n.y1 + ph;
    // Offsets are measured against the reference size and become the same share of the visible
    // part: 40 of 400 over a part 500 wide moves it by 50. Without a reference size there is no
    // shift.
    const int32_t mx = ops.referenceWidth > 0 ? int32_t(std::trunc(double(v.offsetX) / ops.referenceWidth * (n.x2 - n.x1))) : 0;
    const int32_t my = ops.referenceHeight > 0 ? int32_t(std::trunc(double(v.offsetY) / ops.referenceHeight * (n.y2 - n.y1))) : 0;
    n.x1 += mx, n.x2 += mx, n.y1 += my, n.y2 += my;
    Put4(d->workRect, n);
    Put4(d->pageRect, n);
    MPL_Rect u{};
    MPL_PAGEtoDISP_Info(&n, &u, d);
    SetUpdate(d, u);
    MPL_SetMap(d->scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, map);
    MPL_SetDISPsize(d->displayWidth, d->displayHeight, map);
    MPL_SetDISPloc(&n, map);
    if (d->aspect != 1.0 && d->aspect > 0) {
        const double second = d->aspect;
        const MPL_Rect up = Update(d);
        double fitted = d->scale;
        if (MPL_CalcScale(&n, &up, d->rotation, second, &fitted) == 0 && fitted > 0) d->scale = fitted;
        // Folds the second scale into the main one, which lets aspect return to 1.0. If the fit
        // above fails, the scale already set is used. A second scale of 2.0 turns 0.5 into 1.0.
        d->scale = second > 1.0 ? d->scale * second : d->scale / second;
        d->aspect = 1.0;
        const int32_t uw = up.x2 - up.x1 + 1, uh = up.y2 - up.y1 + 1;
        MPL_SetMap(d->scale, 1.0, d->rotation, d->mirror, map);
        MPL_SetDISPsize(uw, uh, map);
        d->displayWidth = uw;
        d->displayHeight = pil_SecondScaleHeight(uh, second);
        MPL_Rect nu = up;
        nu.y2 = up.y1 + d->displayHeight - 1;
        SetUpdate(d, nu);
    }
}

} // namespace

int32_t iPIL_SaveRastWithOperations(OBJ_Object* window, OBJ_Object* pageOrLayer, OBJ_Object* file, OBJ_Object* header,
                                    int32_t format, int32_t progress, SEL_DSP* display, OBJ_Object** outStore,
                                    OBJ_Object** outHeader, int32_t* chainPosition, const PIL_PageOps* ops) {
    // Declared first and so destroyed last, after the pipeline and the progress box are gone.
    Guards guards;
    if (outStore) *outStore = nullptr;
    if (outHeader) *outHeader = nullptr;
    if (!window || !pageOrLayer || !file || !HEL_Data(header)) return -1;
    const PIL_PageOps none{};
    const PIL_PageOps& o = ops ? *ops : none;
    const int32_t family = format & 0xFF00, sub = format & 0xFF;
    const int64_t headerPosition = Tell(file);
    if (headerPosition < 0) return -1;
    Owned madeStore;
    // Family 13056 needs a store even if the caller wants none; that one is held by madeStore and
    // destroyed on return.
    OBJ_Object** storeSlot = outStore ? outStore : family == 13056 ? &madeStore.o : nullptr;
    Progress box;
    char name[FLR_NAME_SIZE] = "";
    if (progress) {
        FLR_GetBaseFilename(file, name);
        box.box = SEL_UPDATE_Start(306, name, 1, 1, 0);
    }
    Owned created;
    created.o = pil_CreateHeader(header, family);
    Header* h = HEL_Data(created.o);
    if (!h) return -1;
    h->format = format;
    Pipe pipe;
    if (!pipe.p) return -1;
    h->negative = 0;
    const bool isLayer = OBJ_GetTypeTrace(pageOrLayer, VX_HERE) == OBJ_TYPE_LAYER;
    // A page is represented by its first child layer, whose map is used.
    OBJ_Object* layer = isLayer ? pageOrLayer : OBJ_GetFirstChildTrace(pageOrLayer, VX_HERE);
    OBJ_Object* page = isLayer ? OBJ_GetParentTrace(pageOrLayer, VX_HERE) : pageOrLayer;
    auto* map = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP)) : nullptr;
    if (!map) return -1;
    SEL_DSP* d = display;
    // A caller's display record is taken with its own rectangles and scale; only the window's
    // record is reset to the whole layer.
    if (!d) {
        d = PageDisplay(window, page);
        if (!d || !WholeLayer(d, map)) return -1;
    }
    if (family == 8448 || family == 17152) {
        // Must come before Geometry, which hands rotation and mirror to the map. The header is
        // given the matching 180 and mirror below.
        d->rotation = MPL_RotAdd(d->rotation, 2) & 3;
        d->mirror = d->mirror ? 0 : 4;
    }
    // Read from the old colour table before it is freed; the merge then fills in the table of what
    // it delivers.
    const int32_t depth = RenderDepth(h->colours, d);
    if (h->colours) SEL_CLOR_Free(h->colours);
    h->colours = nullptr;
    Geometry(d, map, o);

    int32_t lines = 0, width = 0, form = TRL_NONE;
    if (TRL_OpenMerge(window, pipe.p, pageOrLayer, &lines, &width, &form, depth, &h->colours,
                      reinterpret_cast<void*>(1)) != 0 ||
        lines <= 0 || width <= 0)
        return -1;
    h->length = lines, h->imageLength = uint32_t(lines);
    h->width = width, h->imageWidth = uint32_t(width);
    h->tileLength = uint32_t(lines), h->tileWidth = uint32_t(width);
    h->xres = h->yres = std::max(h->xres, h->yres);
    h->pageNumber = -1;
    if (family == 768 || family == 5120) {
        HEL_TiffArea a{};
        memcpy(&a, h->formatArea, sizeof a);
        a.prevNextPos = chainPosition ? *chainPosition : 0;
        // The base is the header's position only for the first page of a chain that starts inside
        // a file: at position 512 with no chain it is 512, otherwise 0.
        a.base = (chainPosition && *chainPosition) || headerPosition == 0 ? 0 : headerPosition;
        a.dirOffset = 0;
        a.dataBegin = 0;
        memcpy(h->formatArea, &a, sizeof a);
    }
    const bool bottomUp = family == 8448 || family == 17152;
    h->rotation = bottomUp ? 180 : 0;
    h->mirror = bottomUp ? 1 : 0;

    Colours sharpened;
    int32_t err = 0;
    // Lines in other forms, such as bilevel ones, pass without these operations.
    if (form == TRL_8BIT || form == TRL_PLANES) {
        if (o.deltaRed || o.deltaGreen || o.deltaBlue)
            err |= rgbchange_Apply(pipe.p, h->colours, width, o.deltaRed, o.deltaGreen, o.deltaBlue);
        if (o.brightness) err |= rgbchange_Apply(pipe.p, h->colours, width, o.brightness, o.brightness, o.brightness);
        if (o.sharpen) {
            if (form == TRL_8BIT) {
                // Copied after the colour changes were opened on h->colours. The stages below are
                // handed this copy, so it has to live until the pipeline has run.
                sharpened.c = h->colours ? SEL_CLOR_Copy(h->colours) : nullptr;
                if (!sharpened.c) err = -1;
                else err |= TRL_Open8Bit2RGB(pipe.p, width, sharpened.c->entries, 256);
            }
            err |= TRL_OpenBitPlanestoRGB(pipe.p, width, 0);
            err |= sharpen_OpenStage(pipe.p, width, lines, o.sharpen);
            err |= TRL_OpenRGBtoBitPlanes(pipe.p, 24, width, 8448, 0);
            if (form == TRL_8BIT && sharpened.c) err |= TRL_Open24BitTo8Bit(pipe.p, width, sharpened.c, 0);
        }
    }
    if (err != 0) return -1;
    if (HEL_SetHeaderData(h, sub) != 0) return -1;
    if (pil_ClipHeader(pipe.p, h, &lines, &width, form) != 0) return -1;
    if (pil_SaveHeader(h, file, headerPosition) != 0) return -1;
    // Read before the strip offsets are replaced below, because the rewrite needs the data's start
    // as first saved.
    const int64_t dataStart = h->stripOffsets ? int64_t(h->stripOffsets[0]) : 0;
    const uint32_t strips = h->stripCount ? h->stripCount : 1;
    std::vector<int32_t> offsets(size_t(strips) + 1), counts(size_t(strips) + 1);
    int32_t cancelled = 0;
    int32_t result = pil_SaveData(pipe.p, h, &lines, &width, &cancelled, form, file, storeSlot, progress,
                                  name[0] ? name : nullptr, offsets.data(), counts.data());
    // This runs the pipeline; the calls before it only set up its stages.
    if (result == 0 && ICL_PoolCopy(pipe.p) != 0) result = -1;
    ICL_ClosePipeLine(pipe.p);
    pipe.p = nullptr;
    if (cancelled) {
        MSG_LogMsg_Named(-1, kCancelled, 0, 0, "pilphone", 0);
        // The slot is nulled so that neither the caller nor madeStore reaches the destroyed store.
        if (storeSlot && *storeSlot) OBJ_DestroyObjectTrace(*storeSlot, VX_HERE), *storeSlot = nullptr;
        return -1;
    }
    if (result != 0) {
        if (storeSlot && *storeSlot) OBJ_DestroyObjectTrace(*storeSlot, VX_HERE), *storeSlot = nullptr;
        return -1;
    }
    // Counts that are all zero mean no strips were recorded, and the header keeps the values it
    // has.
    const bool indexed = std::any_of(counts.begin(), counts.end(), [](int32_t c) { return c != 0; });
    if (indexed && h->stripOffsets && h->stripByteCounts)
        for (uint32_t i = 0; i < strips; ++i) {
            h->stripOffsets[i] = uint32_t(offsets[i]);
            h->stripByteCounts[i] = uint32_t(counts[i]);
        }
    // Copied after the strip tables are filled in, so the caller's header describes the data as
    // written.
    if (outHeader) {
        OBJ_Object* copy = HEL_AllocateHeader();
        if (!copy || HEL_CopyHeader(h, HEL_Data(copy), family) != 0) {
            if (copy) OBJ_DestroyObjectTrace(copy, VX_HERE);
            return -1;
        }
        *outHeader = copy;
    }
    h->previewType = 0;
    const int32_t rewrite = pil_RewriteHeader(h, file, headerPosition, dataStart, 0);
    if (rewrite == 0 && (family == 768 || family == 5120) && chainPosition) {
        HEL_TiffArea a;
        memcpy(&a, h->formatArea, sizeof a);
        const int64_t next = a.base + a.prevNextPos;
        // The link for the next page's call, passed back only if it fits an int32_t; otherwise the
        // old value stays.
        if (next >= 0 && next <= 0x7FFFFFFFll) *chainPosition = int32_t(next);
    }
    return rewrite == 0 ? 0 : -1;
}
