// A rectangle of a raster store at a zoom factor, coded into the caller's buffer: T.6 with
// the first bit in the top bit (771, 772), raw lines (779) or a baseline JPEG file (9270).
// A tile that does not fit the buffer is refused with the size it needs, never cut.
#include "pil_internal.h"

#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>

namespace {

enum : int32_t { kG4Lsb = 771, kG4Msb = 772, kRaw = 779, kJfif = 9270, kJfifFamily = 9216, kJpegCompression = 54 };

Rast* RastOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

int32_t CurrentForm(PipeLine* p) {
    Trans* t = ICL_GetCurTrans(p);
    return t ? t->outputForm : TRL_NONE;
}

// Everything a tile run makes, released whatever happened.
struct TileRun {
    PipeLine* pipeline = nullptr;
    OBJ_Object* storage = nullptr;
    OBJ_Object* handle = nullptr;
    MPL_Map* map = nullptr;
    OBJ_Object* header = nullptr;
    SEL_CLOR* cube = nullptr;  // the grey path's palette of colour lines
    SEL_CLOR* ramp = nullptr;  // and its white-to-black ramp
    ~TileRun() {
        if (pipeline) ICL_ClosePipeLine(pipeline);
        SEL_CLOR_Free(cube);
        SEL_CLOR_Free(ramp);
        if (handle) FLR_Close(handle);
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
        if (storage) FLR_Close(storage);
        if (map) MPL_FreeMap(map);
    }
};

// The JFIF header of the tile, written where the coded data will follow.
int32_t WriteJfifHeader(TileRun& run, int32_t width, int32_t height, int32_t* quality) {
    run.header = HEL_AllocateHeader();
    Header* h = run.header ? HEL_Data(run.header) : nullptr;
    if (!h || HEL_NewHeader(h, kJfifFamily) != 0) return -1;
    h->xres = h->yres = 200.0;
    h->length = height;
    h->imageLength = uint32_t(height);
    h->width = width;
    h->imageWidth = uint32_t(width);
    HEL_SetHeaderData(h, kJpegCompression);
    HEL_TiffArea area;
    memcpy(&area, h->formatArea, sizeof area);
    area.quality[0] = 32;
    memcpy(h->formatArea, &area, sizeof area);
    for (int i = 0; i < 3; ++i) quality[i] = area.quality[i];
    return HEL_WriteHeader(h, run.handle);
}

int32_t OpenGreyOfColour(TileRun& run, PipeLine* p, int32_t storeWidth, int32_t width, const MPL_Rect* whole,
                         const MPL_Rect* target) {
    run.cube = SEL_CLOR_Alloc(256);
    run.ramp = SEL_CLOR_Alloc(256);
    if (!run.cube || !run.ramp) return -1;
    SEL_CLOR_SetDefault(run.cube, SEL_CLOR_DEFAULT_STOCK_CUBE);
    run.ramp->greyKind = 2;
    run.ramp->coloursUsed = 256;
    SEL_CLOR_SetDefault(run.ramp, SEL_CLOR_DEFAULT_GREY);
    int32_t r = TRL_OpenBitPlanestoRGB(p, storeWidth, 1);
    if (r == 0) r = TRL_OpenRGBTo8Bit(p, run.cube, 1);
    if (r == 0) r = TRL_Open8Bit2MSB(p, storeWidth, 128, run.cube);
    if (r == 0) r = TRL_OpenMSBtoTBL(p, storeWidth);
    if (r == 0) r = TRL_OpenScaleToGray(p, whole, target, run.map, 256, 0, 0, 0);
    if (r == 0) r = TRL_Open8Bit2RGB(p, width, run.ramp->entries, 256);
    return r;
}

} // namespace

extern "C" {

VX_EXPORT int32_t PIL_GetRasterTile(OBJ_Object* store, int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t scaleToGrey, double zoom, int32_t format, int32_t maximum,
                                    void* buffer, int32_t* byteCount) {
    if (!store || !buffer || !byteCount || width <= 0 || height <= 0 || !(zoom > 0) || maximum < 0) return -1;
    Rast* r = RastOf(store);
    if (!r || x < 0 || y < 0 || x > r->width || y > r->length) return -1;
    if (int64_t(x) + width - 1 > INT32_MAX || int64_t(y) + height - 1 > INT32_MAX) return -1;
    TileRun run;
    run.map = MPL_AllocMap();
    if (!run.map) return -1;
    // The store at 1 / zoom, its top-left corner at display (0, 0).
    MPL_SetElemMap(1200, 1200, 0, 0, run.map);
    MPL_SetCOMPloc(0, 0, r->width, r->length, run.map);
    if (MPL_SetMap(1.0 / zoom, 1.0, 0, 0, run.map) != 0) return -1;
    MPL_SetDISPsize(width, height, run.map);
    for (int i = 0; i < 2; ++i) {
        MPL_Rect c{0, r->width - 1, 0, r->length - 1}, wk, ds;
        MPL_COMPtoWORK(&c, &wk, run.map);
        MPL_WORKtoDISP(&wk, &ds, run.map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), run.map);
    }
    run.storage = FLR_CreateMemoryStorage();
    if (!run.storage) return -1;
    run.pipeline = ICL_OpenPipeLine();
    if (!run.pipeline) return -1;
    PipeLine* p = run.pipeline;
    RSL_Rect all{0, r->width - 1, 0, r->length - 1};
    MPL_Rect whole{0, r->width - 1, 0, r->length - 1};
    MPL_Rect target{x, x + width - 1, y, y + height - 1};
    int32_t form = TRL_NONE, lines = r->length, pixels = r->width;
    int32_t status = TRL_OpenRSLRead(p, &form, &all, &lines, &pixels, 0, store, nullptr);
    if (status != 0) return -1;
    switch (form) {
    case TRL_TBL:
        status = scaleToGrey ? TRL_OpenScaleToGray(p, &whole, &target, run.map, 256, 0, 0, 0)
                             : TRL_OpenScaleTT(p, &whole, &target, run.map, 0, 0);
        break;
    case TRL_8BIT: status = TRL_OpenScale8Bit(p, &whole, &target, run.map, nullptr, 0, 0); break;
    case TRL_PLANES:
        if (!scaleToGrey) {
            status = TRL_OpenScale24Bit(p, &whole, &target, run.map, 0x00FFFFFF, 0);
            break;
        }
        // Grey tiles of colour stores: the lines thresholded through the colour cube, scaled
        // to grey shares, and given back as colour planes of a white-to-black ramp.
        status = OpenGreyOfColour(run, p, r->width, width, &whole, &target);
        break;
    default: return -1;
    }
    if (status != 0) return -1;
    const int32_t scaled = CurrentForm(p);
    if (FLR_Open(run.storage, FLR_WRITE, &run.handle) != 0) return -1;
    switch (format) {
    case kG4Lsb:
    case kG4Msb:
        if (scaled != TRL_TBL) return -1;
        status = TRL_OpenTBLtoGR4MSB(p, height, width);
        break;
    case kRaw:
        if (scaled == TRL_TBL) status = TRL_OpenTBLtoMSB(p, width);
        // The disk writer keeps one message a line: colour planes go out as red, green and
        // blue bytes of each pixel, not as the red plane alone. Grey tiles keep their first
        // plane, the grey itself.
        else if (scaled == TRL_PLANES && !scaleToGrey) status = TRL_OpenBitPlanestoRGB(p, width, 1);
        break;
    case kJfif: {
        // Colour stores only: their grey tiles come back as planes too.
        if (form != TRL_PLANES || scaled != TRL_PLANES) return -1;
        int32_t quality[3] = {32, 0, 0};
        if (WriteJfifHeader(run, width, height, quality) != 0) return -1;
        OBJ_DestroyObjectTrace(run.header, VX_HERE);
        run.header = nullptr;
        int32_t scale = 256, hs = 1, vs = 1;
        HEL_JpegSettings(quality, &scale, &hs, &vs);
        status = TRL_Open24BitPlaneToYUV(p, width) | TRL_OpenYUVtoSample(p, width, 0, hs, vs) |
                 TRL_OpenSampletoDCT(p, scale) | TRL_OpenDCTtoHuffman(p);
        break;
    }
    default: return -1;
    }
    if (status != 0 || TRL_OpenWriteDisk(p, run.handle) != 0) return -1;
    if (ICL_PoolCopy(p) != 0) return -1;
    FLR_Close(run.handle);
    run.handle = nullptr;
    if (FLR_Open(run.storage, FLR_READ, &run.handle) != 0) return -1;
    FLR_StatusRecord st{};
    if (FLR_Stat(run.handle, &st) != 0 || st.size > uint64_t(INT32_MAX)) return -1;
    const int32_t size = int32_t(st.size);
    if (size > maximum) {
        // The caller learns what it needs instead of a cut tile that no decoder reads.
        *byteCount = size;
        return -1;
    }
    if (size > 0 && FLR_Read(run.handle, buffer, size) != size) return -1;
    *byteCount = size;
    return 0;
}

} // extern "C"
