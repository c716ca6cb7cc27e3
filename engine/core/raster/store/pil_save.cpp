// Saving a raster store or layer to a raster file: the target header, the stages that turn
// the store's data into the target coding, the run, and the header rewrite with the final
// strip offsets; multi-page TIFF files link each page's directory to the one before.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pil_save_internal.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/pil.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/alloc_guard.h"
#include "vx/trl.h"
#include "vx/rndr.h"
#include "raster/render/rndr_internal.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/doc.h"
#include "vx/isl.h"

using namespace vx::pilsave;

namespace {

constexpr const char* kModule = "pilsrast";
constexpr int32_t kCancelledId = 34153;

// The watermark's active word is off while a save runs, so none is drawn into the file;
// the message mode comes back too, since a cancel takes its show bit out.
struct SaveScope {
    CFG_WatermarkSettings* watermark;
    int32_t active = 0;
    int32_t mode;
    SaveScope()
        : watermark(static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))),
          mode(MSG_GetCurMode()) {
        if (watermark) {
            active = watermark->merge;
            watermark->merge = 0;
        }
    }
    ~SaveScope() {
        if (watermark) watermark->merge = active;
        MSG_ChangeMode(mode);
    }
};

struct Owned {
    OBJ_Object* o = nullptr;
    ~Owned() {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    }
};

} // namespace

int32_t pil_SaveData(PipeLine* p, Header* h, int32_t* lines, int32_t* width, int32_t* cancelled, int32_t form,
                     OBJ_Object* file, OBJ_Object** outStore, int32_t progress, const char* name,
                     int32_t* offsets, int32_t* counts) {
    if (!p || !lines || !width) return -1;
    int32_t r = 0;
    auto add = [&](int32_t result) {
        r |= result;
        return r == 0;
    };
    const int32_t L = *lines, W = *width;
    if (progress) add(TRL_OpenUpdateBox(p, 306, L, 1, cancelled, name, nullptr, 0));
    if (r == 0 && outStore) {
        Trans* before = ICL_GetCurTrans(p);
        add(TRL_OpenRSLWrite(p, L, W, L, W, outStore));
        ICL_SetCurTrans(p, before);
    }
    if (r != 0 || !h) return r;
    const int32_t family = h->format & 0xFF00, sub = h->format & 0xFF;
    const int32_t strips = int32_t(h->stripCount ? h->stripCount : 1);
    const int32_t rows = int32_t(h->tileLength), stripWidth = int32_t(h->tileWidth);
    const int32_t bits = h->colours ? h->colours->bits : 1;
    const int32_t lineBytes = (W * std::max(bits, 1) + 7) / 8;
    bool disk = true;
    auto index = [&](int32_t perRecord) {
        if (!offsets || !counts) return add(-1);
        return add(TRL_OpenRecordIndex(p, strips, offsets, counts, perRecord));
    };
    auto none = [&] { return true; };
    switch (form) {
    case TRL_TBL:
        switch (sub) {
        case 3:
            if (family == 9472) add(TRL_OpenNegate(p));
            if (r == 0) add(TRL_OpenTBLtoGR4(p, L, W, L, W, 16));
            break;
        case 4: add(TRL_OpenTBLtoGR4MSB(p, L, W)); break;
        case 6: add(TRL_OpenTBLtoCMP(p, W)); break;
        case 7:
            disk = false;
            if (double(L) * W <= 40960000.0 && h->xres > 0 && h->yres > 0 && double(W) / h->xres * L / h->yres <= 400) {
                add(TRL_OpenTBLtoGR4(p, L, W, 64, W, 32)) && add(TRL_OpenFNTBandWrite(p, file, h, 64));
            } else {
                add(TRL_OpenTBLtoGR4(p, L, W, 64, 1024, 32)) && add(TRL_OpenFileNetWrite(p, file, h, 64));
            }
            break;
        case 8:
            // The PCX header's palette names 1 as black, so the lines are not negated.
            add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoPCX(p, int32_t(h->bytesPerLine) * 8, 1));
            break;
        case 9: add(TRL_OpenNegate(p)) && add(TRL_OpenTBLtoMSB(p, W)); break;
        case 11:
            if (family == 17408) add(TRL_OpenNegate(p));
            if (r == 0) add(TRL_OpenTBLtoMSB(p, W));
            break;
        case 12: add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoPBIT(p, W, 1)); break;
        case 14: add(TRL_OpenMirror(p, W)) && add(TRL_OpenTBLtoRLC(p, W, L)); break;
        case 15: add(TRL_OpenTBLtoGR3(p, L, W, 1, 1, 1)); break;
        case 16: add(TRL_OpenTBLtoGR3(p, L, W, 0, 1, 0)); break;
        case 17: add(TRL_OpenNegate(p)) && add(TRL_OpenTBLtoGR4MSB(p, L, W)); break;
        case 18: add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoGEM(p, W)); break;
        case 19:
            add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoRLE(p, W, L, 1, 0)) && index(std::max(rows, 1));
            break;
        case 21: case 23: add(TRL_OpenTBLtoGR4(p, L, W, rows, stripWidth, 32)) && index(1); break;
        case 22: case 24:
            if (add(TRL_OpenTBLtoGR4(p, L, W, rows, stripWidth, 32)) && add(TRL_OpenFlipBits(p, 0))) {
                if (family == 3840 || family == 6656) add(TRL_OpenWriteCals2(p, h));
                else index(1);
            }
            break;
        case 25: add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoCCRF(p, W)); break;
        case 26: add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenMSBtoPBIT(p, W, 1)) && index(std::max(rows, 1)); break;
        case 27: case 28:
            add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenRAWtoTILE(p, lineBytes, (stripWidth + 7) / 8, rows)) &&
                index(1);
            break;
        case 29: add(TRL_OpenTBLtoRLE9(p, W, L, 0)); break;
        case 30:
            disk = false;
            add(TRL_OpenTBLtoGR4MSB(p, L, W)) && add(TRL_OpenWriteS6(p, file));
            break;
        case 31:
            add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenRAWtoTILE(p, lineBytes, (stripWidth + 7) / 8, rows)) &&
                add(TRL_OpenGetaTile(p, W, L, stripWidth, rows)) && add(TRL_OpenTMSBtoRLE(p, stripWidth, rows, rows)) &&
                index(1);
            break;
        case 32: add(TRL_OpenTBLtoRLC(p, W, L)); break;
        case 33:
            if (family == 15360) {
                // Two-colour codes of the page's own bits, as PNG's: the header's table and
                // code size of 2 say what they are.
                add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenNBitTo8Bit(p, 1, 0, 0, 0, W)) &&
                    add(TRL_OpenRAWtoLZW(p, W, L, 1, family));
            } else {
                add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenRAWtoLZW(p, W, L, 1, family));
            }
            break;
        case 34: add(TRL_OpenTBLtoMSB(p, W)) && add(TRL_OpenFlipBytes(p)); break;
        case 40: add(TRL_OpenTBLtoRLE9(p, W, L, 1)); break;
        case 46:
            if (add(TRL_OpenTBLtoMSB(p, W))) {
                if (family == 32768) add(TRL_OpenRAWtoLZ77(p, 1));
                else add(TRL_OpenRAWtoLZ77(p, 0)) && add(TRL_OpenLZ77toCHK(p, nullptr));
            }
            break;
        case 51: add(TRL_OpenTBLtoGR3(p, L, W, 0, 1, 0)) && add(TRL_OpenFlipBits(p, 0)); break;
        case 52: add(TRL_OpenTBLtoNTBL(p)); break;
        case 53: add(TRL_OpenTBLtoVAD(p, L, W)); break;
        default: add(-1); break;
        }
        break;
    case TRL_8BIT:
        switch (sub) {
        case 8: add(TRL_OpenMSBtoPCX(p, int32_t(h->bytesPerLine), 8)); break;
        case 9: case 11: none(); break;
        case 12: add(TRL_OpenMSBtoPBIT(p, W, 8)); break;
        case 26: add(TRL_OpenMSBtoPBIT(p, W, 8)) && index(std::max(rows, 1)); break;
        case 27: case 28: add(TRL_OpenRAWtoTILE(p, W, stripWidth, rows)) && index(1); break;
        case 33: add(TRL_OpenRAWtoLZW(p, W, L, 8, family)); break;
        case 35: case 54: {
            // Grey palettes take one component, colour palettes the header's sampling, with
            // the tables the header writer declared.
            int32_t q[3], scale = 256, hs = 1, vs = 1;
            memcpy(q, h->formatArea + 32, sizeof q);
            HEL_JpegSettings(q, &scale, &hs, &vs);
            const int32_t grey = HEL_JpegGrey(h);
            const auto* palette = h->colours ? reinterpret_cast<const uint8_t*>(h->colours->entries) : nullptr;
            add(TRL_Open8Bit2YUV(p, W, palette, grey)) && add(TRL_OpenYUVtoSample(p, W, grey, hs, vs)) &&
                add(TRL_OpenSampletoDCT(p, scale)) && add(TRL_OpenDCTtoHuffman(p));
            break;
        }
        case 46:
            if (family == 32768) add(TRL_OpenRAWtoLZ77(p, 1));
            else add(TRL_OpenRAWtoLZ77(p, 0)) && add(TRL_OpenLZ77toCHK(p, nullptr));
            break;
        default: add(-1); break;
        }
        break;
    case TRL_PBIT:
        if (sub != 12) add(-1);
        break;
    case TRL_PLANES:
        switch (sub) {
        case 8: {
            // Each plane's line is padded white to the even length the header gives.
            const int32_t plane = (W + 1) / 2 * 2;
            add(TRL_OpenPlanesToLineRGB(p, plane)) && add(TRL_OpenMSBtoPCX(p, plane, 24));
            break;
        }
        case 9: case 11:
            if (add(TRL_OpenBitPlanestoRGB(p, W, family == 8448 || family == 11264 ? 0 : 1)) && family == 8448 &&
                (3 * W) % 4) {
                const int32_t padded = (3 * W + 3) / 4 * 4;
                RSL_Rect rect{0, padded - 1, 0, L - 1};
                int32_t ol = 0, ow = 0;
                add(TRL_OpenClip8Bit(p, &rect, L, 3 * W, &ol, &ow, 255));
            }
            break;
        case 33: add(TRL_OpenBitPlanestoRGB(p, W, 1)) && add(TRL_OpenRAWtoLZW(p, 3 * W, L, 24, family)); break;
        case 35: case 54: {
            int32_t q[3], scale = 256, hs = 1, vs = 1;
            memcpy(q, h->formatArea + 32, sizeof q);
            HEL_JpegSettings(q, &scale, &hs, &vs);
            add(TRL_Open24BitPlaneToYUV(p, W)) && add(TRL_OpenYUVtoSample(p, W, 0, hs, vs)) &&
                add(TRL_OpenSampletoDCT(p, scale)) && add(TRL_OpenDCTtoHuffman(p));
            break;
        }
        case 46:
            if (add(TRL_OpenBitPlanestoRGB(p, W, 1))) {
                if (family == 32768) add(TRL_OpenRAWtoLZ77(p, 1));
                else add(TRL_OpenRAWtoLZ77(p, 0)) && add(TRL_OpenLZ77toCHK(p, nullptr));
            }
            break;
        default: add(-1); break;
        }
        break;
    case TRL_G4:
        if (sub != 4) add(-1);
        break;
    default: add(-1); break;
    }
    if (r == 0 && disk) add(TRL_OpenWriteDisk(p, file));
    return r == 0 ? 0 : -1;
}

namespace {

// What a save reads: a store as it is, or a page as a document window shows it.
struct SaveSource {
    OBJ_Object* store = nullptr;
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;   // the page, or the layer whose page is rendered
    const SEL_DSP* view = nullptr; // the caller's view description, or NULL
    bool render = false;
    bool asViewed = false;
};

// The caller's view description while a page renders: the page's display record in the
// window and every layer's map there take its rotation, mirror and scale; all of it comes
// back when the save ends, whatever happened.
class ViewScope {
public:
    ViewScope(OBJ_Object* docwin, OBJ_Object* page, const SEL_DSP* view) {
        if (!docwin || !page || !view) return;
        display_ = vx::render::PageDisplayOf(docwin, page);
        if (display_) {
            kept_ = *display_;
            display_->rotation = view->rotation;
            display_->mirror = view->mirror;
            if (view->scale > 0) display_->scale = view->scale;
            if (view->aspect > 0) display_->aspect = view->aspect;
        }
        auto take = [&](OBJ_Object* layer) {
            MPL_Map* map = layer ? vx::render::LayerMap(docwin, layer) : nullptr;
            if (!map) return;
            for (const auto& m : maps_)
                if (m.first == map) return;
            maps_.emplace_back(map, *map);
            double scale = 1.0, aspect = 1.0;
            MPL_GetScale(map, &scale);
            MPL_GetAspect(map, &aspect);
            if (view->scale > 0) scale = view->scale;
            if (view->aspect > 0) aspect = view->aspect;
            MPL_SetMap(scale, aspect, view->rotation & 3, view->mirror ? 4 : 0, map);
        };
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) take(l);
        take(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_WATERMARK)));
    }
    ~ViewScope() {
        for (auto& m : maps_) *m.first = m.second;
        if (display_) *display_ = kept_;
    }
    ViewScope(const ViewScope&) = delete;
    ViewScope& operator=(const ViewScope&) = delete;

private:
    SEL_DSP* display_ = nullptr;
    SEL_DSP kept_{};
    std::vector<std::pair<MPL_Map*, MPL_Map>> maps_;
};

// The depth the page is rendered at for the new header's colours: 3 for 24-bit, 1 for grey,
// 2 for a palette, 0 bilevel.
int32_t RenderDepth(const SEL_CLOR* colours) {
    if (!colours || colours->bits <= 1) return 0;
    if (colours->bits >= 9) return 3;
    return colours->greyKind == 1 ? 1 : 2;
}

// The store forms whose read negates the lines of a negative store.
bool ReadTurnsPositive(int32_t type) {
    switch (type) {
    case TRL_PBIT: case TRL_PBITTILE: case TRL_FLATE: case TRL_LZW: case TRL_FILERAW: case TRL_FILERAW2:
    case TRL_G3TILE: case TRL_G3: case TRL_MH: case TRL_G32D: case TRL_G4: case TRL_G4STRIP: case TRL_G4SS:
        return true;
    default: return false;
    }
}

// Reads the store's whole image, its coded data as it is when the target keeps that coding.
int32_t OpenStore(PipeLine* p, OBJ_Object* base, const Rast* r, const Header* source, int32_t family, int32_t sub,
                  int32_t* lines, int32_t* width, int32_t* form) {
    const int32_t imageLength = r->imageLength > 0 ? r->imageLength : r->length;
    const int32_t imageWidth = r->imageWidth > 0 ? r->imageWidth : r->width;
    *lines = imageLength;
    *width = imageWidth;
    RSL_Rect rect{0, imageWidth - 1, 0, imageLength - 1};
    // TIFF keeps G4 and PackBits as they are; a PDF page takes G4 data through its fax filter.
    const bool pdfCopy = family == 32768 && sub == 4 && r->dataType == TRL_G4;
    const bool copyFamily = family == 768 || family == 5120 || family == 12544 || family == 1024 || pdfCopy;
    const bool unpadded = source->length == int32_t(source->imageLength) && source->width == int32_t(source->imageWidth);
    const bool coded = copyFamily && unpadded &&
                       ((sub == 4 && r->dataType == TRL_G4) || (sub == 12 && r->dataType == TRL_PBIT));
    int32_t opened = 0;
    if (coded) {
        int32_t l = 0, w = 0;
        RSL_Con* handle = nullptr;
        opened = TRL_OpenRSLSource(p, &rect, &l, &w, base, &handle);
        *form = r->dataType;
    } else {
        int32_t delivered = 0, l = 0, w = 0;
        opened = TRL_OpenRSLRead(p, &delivered, &rect, &l, &w, 0, base, nullptr);
        *form = delivered;
        if (opened == 0 && (l > imageLength || w > imageWidth)) {
            RSL_Rect cut{0, imageWidth - 1, 0, imageLength - 1};
            int32_t ol = 0, ow = 0;
            if (delivered == TRL_TBL) opened = TRL_OpenClip(p, &cut, l, w, &ol, &ow);
            else if (delivered == TRL_8BIT) opened = TRL_OpenClip8Bit(p, &cut, l, w, &ol, &ow, WhiteIndex(r->colours));
            else opened = TRL_OpenClip8Bit(p, &cut, l, w, &ol, &ow, 255);
        }
    }
    return opened;
}

// The common worker: a store's image (copied, or its coded data as it is) or a rendered page
// into the file.
int32_t pil_iSaveRast(const SaveSource& src, OBJ_Object* file, OBJ_Object* sourceHeader, int32_t format,
                      int32_t progress, OBJ_Object** outStore, OBJ_Object** outHeader, int32_t page,
                      int32_t* chain) try {
    SaveScope scope;
    if (outStore) *outStore = nullptr;
    if (outHeader) *outHeader = nullptr;
    Header* source = HEL_Data(sourceHeader);
    OBJ_Object* store = src.render ? nullptr : src.store;
    OBJ_Object* base = store ? RSL_GetBaseRast(store) : nullptr;
    Rast* r = base ? static_cast<Rast*>(OBJ_PrivateDataTrace(base, VX_HERE)) : nullptr;
    if (!file || !source || (!src.render && !r) || (src.render && (!src.docwin || !src.page))) return -1;
    const int32_t family = format & 0xFF00, sub = format & 0xFF;
    // The EDMICS writer's preview is made from a store of what was written.
    OBJ_Object* madeStore = nullptr;
    OBJ_Object** storeSlot = outStore ? outStore : family == 13056 ? &madeStore : nullptr;
    struct Release {
        OBJ_Object*& o;
        ~Release() {
            if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        }
    } releaseMade{madeStore};
    // A failed save hands back no store of what it wrote.
    struct Outcome {
        OBJ_Object** store;
        bool done = false;
        ~Outcome() {
            if (!done && store && *store) {
                OBJ_DestroyObjectTrace(*store, VX_HERE);
                *store = nullptr;
            }
        }
    } outcome{outStore};
    const int64_t headerPosition = Tell(file);
    if (headerPosition < 0) return -1;
    Owned created;
    created.o = pil_CreateHeader(sourceHeader, family);
    Header* h = HEL_Data(created.o);
    if (!h) return -1;
    h->format = format;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -1;
    struct Close {
        PipeLine* p;
        ~Close() { ICL_ClosePipeLine(p); }
    } closer{p};

    int32_t lines = 0, width = 0, form = TRL_NONE;
    int32_t opened = 0;
    // Held until the save ends: the merge reads the maps while the pipeline runs.
    ViewScope viewed(src.render ? src.docwin : nullptr,
                     src.page && OBJ_GetTypeTrace(src.page, VX_HERE) != OBJ_TYPE_PAGE
                         ? OBJ_GetParentTrace(src.page, VX_HERE)
                         : src.page,
                     src.view);
    // A bilevel render is told to render bilevel: a window showing the page scaled to grey
    // would otherwise refuse to draw its bilevel layers into one-bit lines.
    struct Bilevel {
        SEL_DSP* display = nullptr;
        int32_t grey = 0;
        ~Bilevel() {
            if (display) display->scaleToGrey = grey;
        }
    } bilevel;
    if (src.render) {
        // The page is drawn in reading order; a BMP of it is written top-down (a negative
        // height), which keeps its lines in the order they come.
        SEL_CLOR* colours = nullptr;
        const int32_t depth = RenderDepth(h->colours);
        OBJ_Object* shownPage = OBJ_GetTypeTrace(src.page, VX_HERE) == OBJ_TYPE_PAGE ? src.page : OBJ_GetParentTrace(src.page, VX_HERE);
        if (SEL_DSP* shown = depth == 0 ? vx::render::PageDisplayOf(src.docwin, shownPage) : nullptr) {
            bilevel.display = shown;
            bilevel.grey = shown->scaleToGrey;
            shown->scaleToGrey = 0;
        }
        opened = TRL_OpenMerge(src.docwin, p, src.page, &lines, &width, &form, depth, &colours,
                               reinterpret_cast<void*>(1));
        if (opened == 0 && colours) {
            SEL_CLOR_Free(h->colours);
            h->colours = colours;
        } else if (colours) {
            SEL_CLOR_Free(colours);
        }
        h->rotation = 0;
        h->mirror = 0;
        h->negative = 0;
        if (src.asViewed) h->xres = h->yres = std::max(h->xres, h->yres);
        // The merge draws square display pixels; the larger resolution says what they are.
        else if (h->xres != h->yres) h->xres = h->yres = std::max(h->xres, h->yres);
        h->tileLength = uint32_t(std::max(lines, 0));
        h->tileWidth = uint32_t(std::max(width, 0));
    } else {
        opened = OpenStore(p, base, r, source, family, sub, &lines, &width, &form);
        // The flag says what the written lines are: the store's read turns a negative file's
        // lines positive, while coded lines copied unchanged stay as they are.
        h->negative = r->negative && (form == TRL_G4 || form == TRL_PBIT || !ReadTurnsPositive(r->dataType)) ? 1 : 0;
    }
    if (opened != 0 || lines <= 0 || width <= 0) return -1;
    // The PNG header takes its sample width from the map, and 8-bit lines are compressed a
    // byte a pixel whatever width the file they came from had.
    if (family == 13312 && form == TRL_8BIT && h->colours) h->colours->allocBits = 8;
    h->length = lines;
    h->width = width;
    h->imageLength = uint32_t(lines);
    h->imageWidth = uint32_t(width);

    if (family == 4864 && sub == 40) {
        int32_t one = 1;
        memcpy(h->formatArea, &one, 4);
    }
    if (family == 768 || family == 5120) {
        HEL_TiffArea a{};
        memcpy(&a, h->formatArea, sizeof a);
        a.prevNextPos = chain ? uint32_t(*chain) : 0;
        a.base = (chain && *chain) || headerPosition == 0 ? 0 : headerPosition;
        a.dirOffset = 0;
        a.dataBegin = 0;
        memcpy(h->formatArea, &a, sizeof a);
    }
    if (page >= 0) h->pageNumber = page;
    // The layout may settle the family's own sub-format (JPEG 2000 as BMP, WBMP as raw).
    if (HEL_SetHeaderData(h, sub) != 0) return -1;

    int32_t cancelled = 0;
    if (pil_ClipHeader(p, h, &lines, &width, form) != 0) return -1;
    if (pil_SaveHeader(h, file, headerPosition) != 0) return -1;
    const int64_t dataStart = h->stripOffsets ? int64_t(h->stripOffsets[0]) : 0;
    const uint32_t strips = h->stripCount ? h->stripCount : 1;
    std::vector<int32_t> offsets(size_t(strips) + 1), counts(size_t(strips) + 1);
    const char* name = nullptr;
    int32_t result = pil_SaveData(p, h, &lines, &width, &cancelled, form, file, storeSlot, progress, name,
                                  offsets.data(), counts.data());
    if (result == 0 && ICL_PoolCopy(p) != 0) result = -1;
    closer.p = nullptr;
    ICL_ClosePipeLine(p);
    if (cancelled) {
        MSG_LogMsg_Named(-1, kCancelledId, 0, 0, kModule, __LINE__);
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return -1;
    }
    if (result != 0) return -1;
    // Strips the index stage counted start where the data began.
    const bool indexed = std::any_of(counts.begin(), counts.end(), [](int32_t c) { return c != 0; });
    if (indexed && h->stripOffsets && h->stripByteCounts) {
        for (uint32_t i = 0; i < strips; ++i) {
            h->stripOffsets[i] = uint32_t(offsets[i]);
            h->stripByteCounts[i] = uint32_t(counts[i]);
        }
    }
    // A rendered page has no store to reduce unless one of what was written was kept.
    h->previewType = src.render && !(storeSlot && *storeSlot) ? 0 : 1;
    if (pil_RewriteHeader(h, file, headerPosition, dataStart, 0) != 0) return -1;
    if (h->previewType == 1) {
        OBJ_Object* from = storeSlot && *storeSlot ? *storeSlot : store;
        if (pil_WritePreviewImage(created.o, file, from, progress) != 0) return -1;
    }
    if ((family == 768 || family == 5120) && chain) {
        HEL_TiffArea a;
        memcpy(&a, h->formatArea, sizeof a);
        const int64_t next = a.base + a.prevNextPos;
        if (next < 0 || next > 0x7FFFFFFFll) return -1;
        *chain = int32_t(next);
    }
    if (family == 32768 && page != -1 && h->pdfObjects) hel_CopyPDFObjects(h->pdfObjects);
    if (outHeader) {
        OBJ_Object* copy = HEL_AllocateHeader();
        if (!copy || HEL_CopyHeader(h, HEL_Data(copy), family) != 0) {
            if (copy) OBJ_DestroyObjectTrace(copy, VX_HERE);
            return -1;
        }
        *outHeader = copy;
    }
    outcome.done = true;
    return 0;
}
VX_ON_ALLOC_FAILURE(-1)

} // namespace

extern "C" {

int32_t PIL_SaveRastLayer(OBJ_Object* layer, OBJ_Object* file, OBJ_Object* header, void*, int32_t format,
                          int32_t progress, void* view, OBJ_Object** outStore, OBJ_Object** outHeader, int32_t page,
                          int32_t* chainPosition) try {
    if (!layer || OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER ||
        ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER)
        return -1;
    Header* h = HEL_Data(header);
    if (!h) return -1;
    SaveSource src;
    src.store = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA));
    src.render = !src.store;
    if (h->xres != h->yres && !HEL_TestAttrib(format, 5)) src.render = src.asViewed = true;
    const auto* description = static_cast<const SEL_DSP*>(view);
    const bool turned = h->rotation || h->mirror || (description && (description->rotation || description->mirror));
    if (turned && !HEL_TestAttrib(format, 2)) src.render = true;
    src.view = description;
    // The bottom-up families (BMP, JPEG 2000) are copied from the store too: the copy writes
    // their lines in the order they keep, which the merge's view cannot turn.
    if (!src.render) return pil_iSaveRast(src, file, header, format, progress, outStore, outHeader, page, chainPosition);
    // A layer is rendered as the active document window shows its page, that layer alone
    // visible: the others are hidden in the window while it renders.
    OBJ_Object* docwin = COM_GetActiveDocwin();
    OBJ_Object* onPage = OBJ_GetParentTrace(layer, VX_HERE);
    if (!docwin || !onPage || OBJ_GetTypeTrace(onPage, VX_HERE) != OBJ_TYPE_PAGE) return -1;
    src.docwin = docwin;
    src.page = onPage;
    std::vector<std::pair<OBJ_Object*, VXLPARAM>> shown;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(onPage, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        shown.emplace_back(l, ISL_GetViewProperty(docwin, l, DOC_VIEW_VISIBLE));
        ISL_SetViewProperty(docwin, l, DOC_VIEW_VISIBLE, l == layer ? 1 : 0);
    }
    const int32_t r = pil_iSaveRast(src, file, header, format, progress, outStore, outHeader, page, chainPosition);
    for (const auto& v : shown) ISL_SetViewProperty(docwin, v.first, DOC_VIEW_VISIBLE, v.second);
    return r;
}
VX_ON_ALLOC_FAILURE(-1)

int32_t PIL_MergeAndSave(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* file, OBJ_Object* header, void*,
                         int32_t format, int32_t progress, void* view, OBJ_Object** outStore, OBJ_Object** outHeader,
                         int32_t pageNumber, int32_t* chainPosition) {
    SaveSource src;
    src.docwin = docwin;
    src.page = page;
    src.render = true;
    src.view = static_cast<const SEL_DSP*>(view);
    return pil_iSaveRast(src, file, header, format, progress, outStore, outHeader, pageNumber, chainPosition);
}

int32_t PIL_SaveRastAsViewed(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* file, OBJ_Object* header, void*,
                             int32_t format, int32_t progress, void* view, OBJ_Object** outStore, OBJ_Object** outHeader,
                             int32_t pageNumber, int32_t* chainPosition) {
    SaveSource src;
    src.docwin = docwin;
    src.page = page;
    src.render = src.asViewed = true;
    src.view = static_cast<const SEL_DSP*>(view);
    return pil_iSaveRast(src, file, header, format, progress, outStore, outHeader, pageNumber, chainPosition);
}

int32_t PIL_SaveRast(OBJ_Object* store, OBJ_Object* file, OBJ_Object* header, void*, int32_t format,
                     int32_t progress, void*, OBJ_Object** outStore, OBJ_Object** outHeader, int32_t page,
                     int32_t* chainPosition) {
    SaveSource src;
    src.store = store;
    return pil_iSaveRast(src, file, header, format, progress, outStore, outHeader, page, chainPosition);
}

int32_t PIL_SavePdfPage(OBJ_Object* store, OBJ_Object* layer, OBJ_Object* file, OBJ_Object* header, int32_t format,
                        int32_t index, int32_t total, void** pdf) try {
    Header* source = HEL_Data(header);
    if (!source || !file || !pdf || (format & 0xFF00) != 32768 || total < 1 || index < 0 || index >= total ||
        !store == !layer || (index == 0) != (*pdf == nullptr))
        return -1;
    // The page's header under the PDF family; the running object tree travels in it.
    Owned stage;
    stage.o = HEL_AllocateHeader();
    Header* sh = HEL_Data(stage.o);
    if (!sh || HEL_CopyHeader(source, sh, source->format & 0xFF00) != 0) return -1;
    if (sh->pdfObjects) hel_DestroyPDFObjects(&sh->pdfObjects);
    sh->format = format;
    memset(sh->formatArea, 0, sizeof sh->formatArea);
    memcpy(sh->formatArea, &total, sizeof total);
    sh->pageNumber = index;
    if (*pdf) hel_CopyPDFObjects(*pdf);
    sh->pdfObjects = *pdf;
    Owned out;
    OBJ_Object** outHeader = *pdf ? nullptr : &out.o;
    const int32_t r = layer ? PIL_SaveRastLayer(layer, file, stage.o, nullptr, format, 0, nullptr, nullptr, outHeader,
                                                index, nullptr)
                            : PIL_SaveRast(store, file, stage.o, nullptr, format, 0, nullptr, nullptr, outHeader, index,
                                           nullptr);
    // The first page's header hands over the tree: one reference is the caller's from here on.
    if (!*pdf && out.o && HEL_Data(out.o)->pdfObjects) {
        *pdf = HEL_Data(out.o)->pdfObjects;
        hel_CopyPDFObjects(*pdf);
    }
    // The save keeps one reference for the header it was given; the caller holds its own.
    if (r == 0 && *pdf) {
        void* extra = *pdf;
        hel_DestroyPDFObjects(&extra);
    }
    return r;
}
VX_ON_ALLOC_FAILURE(-1)

void PIL_EndPdf(void** pdf) {
    if (pdf && *pdf) hel_DestroyPDFObjects(pdf);
}

} // extern "C"
