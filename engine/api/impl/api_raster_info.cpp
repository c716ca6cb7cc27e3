// What the engine keeps of raster layers, given to clients: header values as text, colour
// palettes, a rendered tile in a chosen format, a free information text per layer, the
// default save formats of layers; and the scanner plug-in's start and stop.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/window.h"
#include "vx/pil_paint.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

// These numbers are property and type codes given to the engine's generic getters. Several results
// come back as integers that the code casts to pointers, so a changed code would make a cast read
// something else.
constexpr int32_t kLayerKind = 106;
constexpr int32_t kRasterStore = 121;
constexpr int32_t kRasterHeader = 122;
constexpr int32_t kInfoText = 141;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kWindowHandle = 109;
constexpr int32_t kViewColours = 23;
constexpr int32_t kTypePage = 68;
constexpr int32_t kTypeDocwin = 384;
constexpr int32_t kApiRasterLayer = 6;
constexpr uint32_t kRasterProperties = 0x100001, kVectorProperties = 0x100008;

// The null test comes first, so callers can pass the result of a failed lookup straight in and get
// false.
bool IsRaster(OBJ_Object* layer) { return layer && ISL_GetProperty(layer, kLayerKind) == DOC_LAYER_RASTER; }
Header* HeaderOf(OBJ_Object* layer) {
    return HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kRasterHeader)));
}
// A null object gives -1, which equals neither type code above, so callers can compare the type
// without a null test of their own.
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
// A map without an entry array counts as empty. Loops bounded by this count therefore never touch
// a null array.
int32_t CountOf(const SEL_CLOR* c) { return c && c->entries ? c->coloursUsed : 0; }
// Red goes in the lowest byte, then green, then blue. Red 255, green 128, blue 0 gives 255 + 128 *
// 256 = 33023.
uint32_t ColorRef(const SEL_CLOR_Entry& e) { return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16; }

// Writes two decimals, so 300 becomes "300.00". Infinity and NaN are refused and leave the text
// untouched, which the caller turns into a failure.
bool Real(char* text, size_t size, double v) {
    if (!std::isfinite(v)) return false;
    snprintf(text, size, "%.2f", v);
    return true;
}

// The layer code of an API layer type: 1 vector layers, 2 raster layers; 0 for no type.
int32_t LayerCode(int32_t type) { return type == kApiRasterLayer ? 2 : type >= 1 && type < kApiRasterLayer ? 1 : 0; }

} // namespace

int32_t IMPL_GetHeaderTagValue(uint32_t layerID, int32_t tag, int32_t maxSize, char* pBuffer) {
    VN_IMPL_FRAME("GetHeaderTagValue", "layerID=%ld, tag=%d, maxSize=%d, pBuffer=%#lX", long(layerID), int(tag),
                  int(maxSize), long(uintptr_t(pBuffer)));
    OBJ_Object* layer = API_LayerFromID(layerID);
    // The checks record an error without returning, so this one must cope with a null layer. The
    // return comes at the Failed test below, before the header is read.
    call.Check(IsRaster(layer), VN_ERR_INVALID_LAYER);
    call.Check(pBuffer && maxSize >= 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const Header* h = HeaderOf(layer);
    if (!h) return call.Finish(VN_ERR_INVALID_LAYER);
    std::string text;
    char n[64] = "";
    // Both helpers leave their result in the shared string, which the common copy at the end of
    // the function hands to the caller.
    auto integer = [&](long v) { snprintf(n, sizeof n, "%ld", v), text = n; };
    auto real = [&](double v) {
        if (!Real(n, sizeof n, v)) return false;
        text = n;
        return true;
    };
    // Both tile sizes must be set for the image to count as tiled. With a tile width of 256 and a
    // tile length of 0, tags 107 and 108 report the full width and length instead.
    const bool tiled = h->tileWidth != 0 && h->tileLength != 0;
    switch (tag) {
    case 100: {
        // The header holds the engine's own format code. One without a counterpart in the API
        // comes back as -1 and is reported as a failure, not as the text "-1".
        const int32_t api = API_FFConvertToAPI(h->format);
        if (api == -1) return call.Finish(VN_ERR_FAILURE);
        integer(api);
        break;
    }
    case 101: integer(h->length); break;
    case 102: integer(h->width); break;
    case 103:
        if (!real(h->xres)) return call.Finish(VN_ERR_FAILURE);
        break;
    case 104:
        if (!real(h->yres)) return call.Finish(VN_ERR_FAILURE);
        break;
    case 105: integer(h->rotation); break;
    case 106: integer(long(h->stripCount)); break;
    case 107: integer(tiled ? long(h->tileWidth) : long(h->width)); break;
    case 108: integer(tiled ? long(h->tileLength) : long(h->length)); break;
    // An image length of 0 means unset here and falls back to the raster length. Tag 112 does the
    // same for the width.
    case 111: integer(long(h->imageLength ? h->imageLength : uint32_t(h->length))); break;
    case 112: integer(long(h->imageWidth ? h->imageWidth : uint32_t(h->width))); break;
    case 113: integer(long(h->bytesPerLine)); break;
    // The header text is copied straight from its source and skips the shared string. A null text
    // reads as empty, and a copy that does not fit passes on its warning.
    case 114: {
        const int32_t r = API_CopyText(pBuffer, maxSize, h->text ? h->text : "");
        return call.Finish(r == VN_WARN_BUFFER_TOO_SMALL ? r : 0);
    }
    case 115: {
        const SEL_CLOR* c = h->colours;
        const int32_t count = CountOf(c);
        // Only a palette of 1 to 256 entries that is not the default one is listed. The count
        // comes first, then the colours: black and white give "2,0,16777215". Other cases give
        // "0".
        if (count >= 1 && count <= 256 && !c->defaultPalette) {
            integer(count);
            // The list stops once it has reached the caller's room.
            for (int32_t i = 0; i < count && text.size() < size_t(maxSize); i++)
                text += "," + std::to_string(ColorRef(c->entries[i]));
        } else {
            text = "0";
        }
        break;
    }
    case 116: integer(h->negative); break;
    case 117: integer(h->mirror); break;
    case 118: integer(h->pageNumber); break;
    // The four tags map to consecutive entries of the world array, so tag 119 reads entry 0 and
    // tag 122 entry 3.
    case 119: case 120: case 121: case 122:
        if (!real(h->world[tag - 119])) return call.Finish(VN_ERR_FAILURE);
        break;
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    // Only the small-buffer warning is passed on; other outcomes of the copy are reported as
    // success.
    const int32_t r = API_CopyText(pBuffer, maxSize, text.c_str());
    return call.Finish(r == VN_WARN_BUFFER_TOO_SMALL ? r : 0);
}

int32_t IMPL_GetObjectPalette(uint32_t objectID, int32_t flags, int32_t* pNumColours, uint32_t* pColours) {
    VN_IMPL_FRAME("GetObjectPalette", "objectID=%ld, flags=%d, pNumColours=%#lX, pColours=%#lX", long(objectID),
                  int(flags), long(uintptr_t(pNumColours)), long(uintptr_t(pColours)));
    // There is no size parameter for the colour buffer. The caller must provide room for 256
    // colours, the most that either branch below writes.
    call.Check(pNumColours && pColours, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* o = call.Failed() ? nullptr : call.Need(OBJ_GetObjectFromIDTrace(objectID, VX_HERE), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    OBJ_Object *view = nullptr, *object = o;
    const int32_t type = TypeOf(o);
    if (type == kTypeDocwin) {
        // A window stands for its current page: the window becomes the view and the page the
        // object whose colours are read.
        view = o;
        object = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(o, kCurrentPage));
        if (!object) return call.Finish(VN_ERR_INVALID_DOCWIN);
    } else if (type == kTypePage) {
        OBJ_Object* views = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_VIEW_LIST, 0, 0));
        const int32_t n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0;
        // Takes the first document window among the page's views. If there is none, the last view
        // of the list serves instead.
        for (int32_t i = 0; i < n && !view; i++) {
            OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
            if (TypeOf(v) == kTypeDocwin) view = v;
        }
        if (!view && n > 0) view = OBJ_ListGetObjectTrace(views, n - 1, VX_HERE);
        // The list obtained above must be released here, before the error return, so that a page
        // without a view does not leave it behind. The view found is still used afterwards.
        if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
        if (!view) return call.Finish(VN_ERR_INVALID_DOCWIN);
    } else if (ISL_GetProperty(o, kLayerKind) == 0 && !API_LayerFromID(objectID)) {
        return call.Finish(VN_ERR_INVALID_OBJECT);
    }
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(view, object, kViewColours));
    if (!map) return call.Finish(VN_ERR_FAILURE);
    int32_t count = 0;
    const int32_t held = CountOf(map);
    // Bit 1 of the flags asks for the default palette as well. Without it a default palette is
    // skipped and the count stays 0, which is still a success.
    if (held >= 1 && held <= 256 && ((flags & 1) || !map->defaultPalette)) {
        count = held;
        for (int32_t i = 0; i < count; i++) pColours[i] = ColorRef(map->entries[i]);
    }
    // Bit 2 replaces a short or skipped palette of a grey map with a full ramp. A grey map of 16
    // colours with flags 3 first writes 16 entries, then overwrites them with 256. A palette that
    // already has 256 is kept.
    if ((flags & 2) && map->greyKind != 0 && count < 256) {
        if (SEL_CLOR* ramp = SEL_CLOR_Alloc(256)) {
            ramp->coloursUsed = 256;   // the ramp fills as many entries as the map uses
            SEL_CLOR_SetDefault(ramp, SEL_CLOR_DEFAULT_GREY);
            // If the ramp could not be allocated or has no entries, the colours and count from the
            // step above stand.
            count = ramp->entries ? 256 : count;
            for (int32_t i = 0; ramp->entries && i < 256; i++) pColours[i] = ColorRef(ramp->entries[i]);
            SEL_CLOR_Free(ramp);
            call.Info("Generated full grayscale palette");
        }
    }
    call.Out(pNumColours, count, "*pNumColours=%d");
    return call.Finish(0);
}

int32_t IMPL_GetRasterTile(uint32_t layerID, int32_t x, int32_t y, int32_t width, int32_t height, double zoomFactor,
                           int16_t formatID, int32_t scaleToGray, int32_t maxSize, void* pTileBuf, int32_t* pNumBytes) {
    VN_IMPL_FRAME("GetRasterTile",
                  "layerID=%ld, x=%ld, y=%ld, width=%ld, height=%ld, zoomFactor=%f, formatID=%d, scaleToGray=%d, "
                  "maxSize=%ld, pTileBuf=%#lX, pNumBytes=%#lX",
                  long(layerID), long(x), long(y), long(width), long(height), zoomFactor, int(formatID),
                  int(scaleToGray), long(maxSize), long(uintptr_t(pTileBuf)), long(uintptr_t(pNumBytes)));
    call.Check(pTileBuf && pNumBytes, VN_ERR_INVALID_PARAMETERS);
    OBJ_Object* layer = API_LayerFromID(layerID);
    call.Check(IsRaster(layer), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    // Loading is tried only when the validation says no, and the call fails only if the load fails
    // too.
    if (!DOC_Validate(layer, 10, 0, 0) && DOC_LoadObject(layer) != 0) return call.Finish(VN_ERR_FAILURE);
    int32_t w = 0, l = 0;
    // Only width and length are wanted from this long parameter list; they bound the tile's origin
    // in the check below.
    if (IMPL_GetLayerInfo(uint32_t(-1), layerID, nullptr, nullptr, &w, &l, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return call.Finish(VN_ERR_FAILURE);
    call.Check(x >= 0 && y >= 0 && x <= w && y <= l && width > 0 && height > 0 && maxSize >= 0,
               VN_ERR_INVALID_PARAMETERS);
    // The comparison alone would let infinity through, so finiteness is tested as well. NaN fails
    // both.
    call.Check(std::isfinite(zoomFactor) && zoomFactor > 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // The format must convert to an engine code and also suit the properties of this particular
    // layer. A known format that cannot hold them gives the same error as an unknown one.
    const int32_t format = API_FFConvertFromAPI(formatID);
    if (format == -1 || !FMT_IsFormatPossible(FMT_GetDocumentProperties(layer), FMT_FormatId(format)))
        return call.Finish(VN_ERR_INVALID_FORMAT);
    auto* store = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kRasterStore));
    if (!store) return call.Finish(VN_ERR_FAILURE);
    // A tile that does not fit leaves the caller's count and buffer as they were.
    int32_t bytes = 0;
    const int32_t r =
        PIL_GetRasterTile(store, x, y, width, height, scaleToGray, zoomFactor, format, maxSize, pTileBuf, &bytes);
    if (r != 0) return call.Finish(IMPL_ConvertResultToAPI(r));
    call.Out(pNumBytes, bytes, "*pNumBytes=%d");
    return call.Finish(0);
}

int32_t IMPL_GetRasterInfoString(char* pComment, int32_t maxSize, uint32_t layerID) {
    VN_IMPL_FRAME("GetRasterInfoString", "pComment=%#lX, maxSize=%d, layerID=%ld", long(uintptr_t(pComment)),
                  int(maxSize), long(layerID));
    // No raster test is made here, so the information text can be read from other layer kinds too.
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    // No room for the terminator is no buffer at all.
    call.Check(pComment && maxSize >= 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // A layer without a text gives an empty string and success, not an error.
    const char* text = reinterpret_cast<const char*>(ISL_GetProperty(layer, kInfoText));
    const int32_t r = API_CopyText(pComment, maxSize, text ? text : "");
    // The trace follows the copy because only then does the buffer hold the text.
    API_TraceReturnValues(call.Label(), VX_HERE, "pComment=%s", pComment);
    return call.Finish(r == VN_WARN_BUFFER_TOO_SMALL ? r : 0);
}

int32_t IMPL_SetRasterInfoString(uint32_t layerID, const char* pComment) {
    VN_IMPL_FRAME("SetRasterInfoString", "layerID=%ld, pComment=%#lX", long(layerID), long(uintptr_t(pComment)));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(pComment != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pComment=%s", pComment);
    // The text goes to the same property that IMPL_GetRasterInfoString reads.
    return call.Finish(IMPL_ConvertResultToAPI(ISL_SetProperty(layer, kInfoText, VXLPARAM(pComment))));
}

int32_t IMPL_GetDefaultLayerFormat(int32_t* pApiFormat, int32_t layerType) {
    VN_IMPL_FRAME("GetDefaultLayerFormat", "pApiFormat=%#lX, layerType=%d", long(uintptr_t(pApiFormat)),
                  int(layerType));
    call.Check(pApiFormat && LayerCode(layerType) != 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t format = ISL_GetDefaultLayerFormat(LayerCode(layerType));
    // A stored default of 0 counts as no format. It is turned into -1 so that it shares the
    // failure path of a format the API does not know.
    const int32_t api = format ? API_FFConvertToAPI(format) : -1;
    if (api == -1) return call.Finish(VN_ERR_FAILURE);
    call.Out(pApiFormat, api, "*pApiFormat=%d");
    return call.Finish(0);
}

int32_t IMPL_SetDefaultLayerFormat(int32_t layerType, int32_t apiFormat) {
    VN_IMPL_FRAME("SetDefaultLayerFormat", "layerType=%d, apiFormat=%d", int(layerType), int(apiFormat));
    const int32_t code = LayerCode(layerType);
    if (call.Check(code != 0, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t format = API_FFConvertFromAPI(apiFormat);
    // With no layer at hand, a fixed property set for the kind of layer stands in when the format
    // is tested.
    const uint32_t properties = code == 2 ? kRasterProperties : kVectorProperties;
    if (format == -1 || FMT_IsFormatPossible(properties, FMT_FormatId(format)) != 1)
        return call.Finish(VN_ERR_INVALID_FORMAT);
    return call.Finish(IMPL_ConvertResultToAPI(ISL_SetDefaultLayerFormat(code, format)));
}

int32_t IMPL_StartScan(uint32_t docwinID) {
    VN_IMPL_FRAME("StartScan", "docwinID=%ld", long(docwinID));
    // A window ID of 0 is allowed and leaves the target at 0. Otherwise the ID must name a
    // document window, whose window handle is then used.
    VXHANDLE target = 0;
    if (docwinID != 0) {
        OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(docwinID, VX_HERE);
        if (call.Check(TypeOf(docwin) == kTypeDocwin, VN_ERR_INVALID_DOCWIN).Failed()) return call.Result();
        target = VXHANDLE(VIW_GetProperty(docwin, kWindowHandle));
    }
    // The scan interface is shown first, and a failure there ends the call before a scan is
    // started. The casts mean that only the low 16 bits of the two results count.
    if (int16_t(ISI_ShowScanUI(1)) != 0) return call.Finish(VN_ERR_FAILURE);
    return call.Finish(int16_t(ISI_StartScan(target)) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_ScanToWindows(VXHANDLE hDisplayWnd, VXHANDLE h1to1Wnd) {
    VN_IMPL_FRAME("ScanToWindows", "hDisplayWnd=%#lX, h1to1Wnd=%#lX", long(hDisplayWnd), long(h1to1Wnd));
    // A zero handle is accepted for either window; a handle that is given must belong to an
    // existing window.
    call.Check(!hDisplayWnd || os::window::IsWindow(os::window::HWND(hDisplayWnd)), VN_ERR_INVALID_PARAMETERS);
    call.Check(!h1to1Wnd || os::window::IsWindow(os::window::HWND(h1to1Wnd)), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(IMPL_ConvertResultToAPI(ISI_ScanToWindows(hDisplayWnd, h1to1Wnd)));
}

int32_t IMPL_StopScan(void) {
    VN_IMPL_FRAME("StopScan", "%s", "");
    return call.Finish(ISI_StopScan() != 0 ? VN_ERR_FAILURE : 0);
}
