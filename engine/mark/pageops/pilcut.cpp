// Cut: a rectangle of a raster layer, as a document window shows it, copied into a new
// raster of a paste element with its colour map, resolution and orientation. The layer is
// left as it was, and so is the element unless the cut succeeds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pil_cutpaste.h"
#include "pil_pageops.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/trl.h"
#include "vx/alloc_guard.h"

using namespace vx::mark;

namespace {

// Message ids for the log. They name the stage that failed, while the caller gets -1 whichever it
// was.
constexpr MSGID kNoLayer = 34148;
constexpr MSGID kNoPipeline = 34149;
constexpr MSGID kNoTranslator = 34150;
constexpr MSGID kRunFailed = 34151;
constexpr int32_t kProgressText = 297;
constexpr uint32_t kWhite = 0xFFFFFF;

void Log(MSGID id, const char* arg = nullptr) { MSG_LogMsg_Named(0, id, VXLPARAM(arg), 0, "pilcut", 0); }

void Release(OBJ_Object*& o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    o = nullptr;
}

void Free(SEL_CLOR*& m) {
    if (m) SEL_CLOR_Free(m);
    m = nullptr;
}

// Palette index used to pad a cut that reaches past the image: the entry nearest white, or 255
// when there is no map or the index found does not fit a byte.
int32_t FillOf(const SEL_CLOR* m) {
    if (!m) return 255;
    const int32_t i = SEL_CLOR_GetNearestIndex(m, kWhite, 0);
    return i >= 0 && i < 256 ? i : 255;
}

// Tests for exact white only: a nearest match of 250, 250, 250 gives false, and so does a missing
// map or an index outside 0 to 255.
bool IsWhite(const SEL_CLOR* m, int32_t i) {
    if (!m || !m->entries || i < 0 || i >= 256) return false;
    const SEL_CLOR_Entry& e = m->entries[i];
    return e.red == 255 && e.green == 255 && e.blue == 255;
}

// The data form the store's reader gives, from a read of its first line.
int32_t ReaderForm(OBJ_Object* base, int32_t width) {
    // This pipeline is opened and closed without being run. Opening the reader is enough to have
    // it write the form it will deliver, and a failure comes back as TRL_NONE.
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return TRL_NONE;
    RSL_Rect first{0, width - 1, 0, 0};
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    if (TRL_OpenRSLRead(p, &form, &first, &lines, &pixels, 0, base, nullptr) != 0) form = TRL_NONE;
    ICL_ClosePipeLine(p);
    return form;
}

// A blank raster of the cut's size: white run tables, or lines of the fill.
OBJ_Object* BlankRaster(int32_t form, int32_t width, int32_t height, int32_t fill) {
    const int32_t type = form == TRL_TBL ? TRL_TBL : form == TRL_PLANES ? TRL_RGB : TRL_8BIT;
    void* b = PIL_BuildPaste_Open(width, height, type);
    if (!b) return nullptr;
    // One line serves every row. An RGB cut 100 wide needs 300 bytes of 255, an 8-bit one 100
    // bytes of the fill index.
    std::vector<uint8_t> line(size_t(width) * (type == TRL_RGB ? 3 : 1), uint8_t(type == TRL_RGB ? 255 : fill));
    const uint16_t none = 0;
    // The first line refused ends the loop, and r then marks the raster as incomplete.
    int32_t r = 0;
    for (int32_t y = 0; y < height && r == 0; ++y)
        r = type == TRL_TBL ? PIL_BuildPaste_AddDGN88Line(b, 14, 0, &none)
                            : PIL_BuildPaste_AddDGN88Line(b, 11, width, line.data());
    // Closing is what ends the build, so it is done after a failed line too. The partial raster it
    // may give back is then destroyed and null returned.
    auto* store = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(b));
    if (r != 0) Release(store);
    return store;
}

} // namespace

// Returns 0 on success and -1 on failure or cancel. The rectangle is ordered x1, x2, y1, y2 and is
// measured in the coordinates of rectMap, which need not have the layer's resolution.
int32_t iPIL_Cut(void* gui, const int32_t* rect, OBJ_Object* layer, const Rast* negativeSource, EEL_PASTE* paste,
                 int32_t* cancel, MPL_Map* rectMap) try {
    OBJ_Object* view = COM_GetDocWinObject(static_cast<const COM_GUI*>(gui));
    int32_t ownCancel = 0;
    // The progress stage and the test after the run both use this pointer, so a caller that passes
    // none gets a local flag.
    if (!cancel) cancel = &ownCancel;
    *cancel = 0;
    if (!layer) {
        Log(kNoLayer);
        return -1;
    }
    Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
    auto* layerMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP));
    OBJ_Object* base = pil_LayerRaster(layer);
    Rast* store = pil_Store(base);
    if (!h || !layerMap || !store || !rect || !paste || !rectMap) return -1;
    const int32_t length = RSL_GetLength(store), width = RSL_GetWidth(store);

    MPL_Rect xwork{rect[0], rect[1], rect[2], rect[3]}, work{};
    MPL_XWORKtoWORK(&xwork, &work);
    // Work coordinates depend on a map's resolution. When the two maps differ, the rectangle goes
    // through page coordinates, which both can convert.
    if (MPL_GetXres(layerMap) != MPL_GetXres(rectMap) || MPL_GetYres(layerMap) != MPL_GetYres(rectMap)) {
        MPL_Rect page{};
        MPL_WORKtoPAGE(&work, &page, rectMap);
        MPL_PAGEtoWORK(&page, &work, layerMap);
    }
    MPL_Rect read{}, whole{};
    // Two versions of the same rectangle are kept: read chooses the lines to fetch, while whole
    // may run below zero and sets the size and place of the cut.
    MPL_WORKtoCOMP(&work, &read, layerMap);
    MPL_WORKtoCOMPneg(&work, &whole, layerMap);
    // Both ends are inclusive: x1 = 10 and x2 = 19 make a cut 10 pixels wide.
    const int32_t cutWidth = whole.x2 - whole.x1 + 1, cutHeight = whole.y2 - whole.y1 + 1;
    if (cutWidth <= 0 || cutHeight <= 0) return -1;

    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        Log(kNoPipeline);
        return -1;
    }
    // The element's map is replaced only when the cut succeeds: it is built here.
    SEL_CLOR* colours = nullptr;
    OBJ_Object* result = nullptr;
    const int32_t imageRight = int32_t(h->imageWidth) - 1, imageBottom = int32_t(h->imageLength) - 1;
    // The stored raster can be larger than the image the header describes, so the smaller bound
    // wins: a store 1728 wide with an image width of 1700 gives lastX = 1699.
    const int32_t lastX = std::min(width - 1, imageRight), lastY = std::min(length - 1, imageBottom);
    const bool outside = read.x1 > lastX || read.y1 > lastY || whole.x2 < 0 || whole.y2 < 0;
    int32_t form = TRL_NONE, err = 0;
    auto* layerColours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    SEL_CLOR* reindexFrom = nullptr;
    int32_t fill = 255;
    // Sets colours, reindexFrom and fill for the data form. Run tables need nothing here, as their
    // two-entry map is made at the end. It returns -1 only when a map for indexed data cannot be
    // built, and the caller then frees colours.
    auto chooseColours = [&](int32_t f) -> int32_t {
        if (f == TRL_TBL) return 0;
        if (f == TRL_PLANES) {
            colours = h->colours ? SEL_CLOR_Duplicate(h->colours) : nullptr;
            return 0;
        }
        // A colour map with no exact white is combined with a standard one. Entries can move in
        // the combined map, so reindexFrom records that the pixels must be translated from the
        // layer's map.
        if (layerColours && layerColours->greyKind == 0 && layerColours->entries &&
            !IsWhite(layerColours, SEL_CLOR_GetNearestIndex(layerColours, kWhite, 0))) {
            SEL_CLOR* standard = SEL_CLOR_Alloc(256);
            if (!standard) return -1;
            SEL_CLOR_SetDefault(standard, 1);
            colours = SEL_CLOR_Combine(standard, layerColours, 256);
            SEL_CLOR_Free(standard);
            if (!colours) return -1;
            reindexFrom = layerColours;
        } else if (layerColours) {
            colours = SEL_CLOR_Duplicate(layerColours);
        }
        // Looked up last, because the index must belong to the final map and not to the layer's.
        fill = FillOf(colours);
        return 0;
    };

    // With no overlap there is nothing to read, but the blank result still takes the form and
    // colours that a real cut of this layer would have.
    if (outside) {
        ICL_ClosePipeLine(p);
        p = nullptr;
        form = ReaderForm(base, width);
        if (form == TRL_NONE || chooseColours(form) != 0) {
            Free(colours);
            return -1;
        }
        result = BlankRaster(form, cutWidth, cutHeight, form == TRL_TBL ? 0 : form == TRL_PLANES ? 255 : fill);
        if (!result) {
            Log(kNoTranslator, "PIL_CUT");
            Free(colours);
            return -1;
        }
    } else {
        // Whole lines: not every reader cuts columns, the clip below does.
        RSL_Rect area{0, width - 1, read.y1, std::min(read.y2, lastY)};
        int32_t lines = 0, pixels = 0;
        err = TRL_OpenRSLRead(p, &form, &area, &lines, &pixels, 0, base, nullptr);
        // The reader may start earlier than asked (a line above, whole strips): the lines
        // come from the area it wrote back.
        read = MPL_Rect{area.firstPixel, std::min(area.lastPixel, imageRight), area.firstLine,
                        std::min(area.lastLine, imageBottom)};
        // Measured after the write-back above, since the stages below must be told the lines that
        // really arrive.
        const int32_t readHeight = read.y2 - read.y1 + 1, readWidth = read.x2 - read.x1 + 1;
        if (err != 0 || form == TRL_NONE) {
            ICL_ClosePipeLine(p);
            return -1;
        }
        RSL_Rect cut{whole.x1 - read.x1, whole.x2 - read.x1, whole.y1 - read.y1, whole.y2 - read.y1};
        int32_t outHeight = 0, outWidth = 0;
        if (form == TRL_TBL) {
            err |= TRL_OpenClip(p, &cut, readHeight, readWidth, &outHeight, &outWidth);
        } else {
            err |= chooseColours(form);
            // Translation comes before the clip, because fill is already an index into the new map
            // and must not be translated itself.
            if (err == 0 && reindexFrom) err |= TRL_OpenPalToPal(p, readWidth, reindexFrom, colours);
            if (err == 0)
                err |= TRL_OpenClip8Bit(p, &cut, readHeight, readWidth, &outHeight, &outWidth,
                                        form == TRL_PLANES ? 255 : fill);
        }
        if (err == 0) err |= TRL_OpenUpdateBox(p, kProgressText, readHeight, 1, cancel, nullptr, nullptr, 1);
        if (err == 0) err |= TRL_OpenRSLWrite(p, cutHeight, cutWidth, cutHeight, cutWidth, &result);
        if (err != 0) {
            Log(kNoTranslator, "PIL_CUT");
            ICL_ClosePipeLine(p);
            Release(result);
            Free(colours);
            return -1;
        }
        if (ICL_PoolCopy(p) != 0) {
            Log(kRunFailed);
            ICL_ClosePipeLine(p);
            Release(result);
            Free(colours);
            return -1;
        }
        ICL_ClosePipeLine(p);
        // A cancelled run can still end without an error, so the flag is tested separately and the
        // partial raster dropped.
        if (*cancel == 1 || !result) {
            Release(result);
            Free(colours);
            return -1;
        }
    }
    if (negativeSource) RSL_SetNegative(pil_Store(result), RSL_GetNegative(negativeSource));
    // Committed: the element's old map gives way to the new one.
    if (form == TRL_TBL) {
        // The last step that can fail, and it comes before the element is touched.
        colours = SEL_CLOR_Alloc(2);
        if (!colours) {
            Release(result);
            return -1;
        }
    } else {
        // Covers a layer with no palette of its own: the header's colours are used instead. For
        // indexed data the depth is then held to 8 bits.
        if (!colours && h->colours) colours = SEL_CLOR_Duplicate(h->colours);
        if (colours && colours->bits > 8 && form != TRL_PLANES) colours->bits = 8;
    }
    if (paste->colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(paste->colourTable));
    paste->colourTable = colours;
    // The cast drops the fraction: 203.2 is kept as 203.
    paste->open3 = uint32_t(int32_t(h->xres));
    paste->open4 = uint32_t(int32_t(h->yres));
    paste->raster = result;
    paste->orientation = uint8_t(MPL_GetCOMPRotation(layerMap) & 0xFF);
    return 0;
}
VX_ON_ALLOC_FAILURE(-1)
