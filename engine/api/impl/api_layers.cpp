// What clients learn of and change in the layers of a page: named raster properties,
// resolutions, a window's colour override, counts, pixel counts and the memory statistics.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include "impl/api_frame.h"

namespace {

// Property numbers for ISL_GetProperty, except kViewMap and kViewColour, which go to
// ISL_GetViewProperty together with a window, or with null for no particular window.
constexpr int32_t kLayerKind = 106;
constexpr int32_t kRasterHeader = 122;
constexpr int32_t kLayerList = 101;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kViewMap = 24;
constexpr int32_t kViewColour = 8;
// Limits on a property request: a longer name is cut to 63 characters, and names after the 64th
// are dropped without an error.
constexpr size_t kNameChars = 63;
constexpr size_t kMostNames = 64;

// Null gives -1, so callers can compare the type of a failed lookup directly without testing the
// pointer first.
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
bool IsLayer(OBJ_Object* o) { return TypeOf(o) == OBJ_TYPE_LAYER; }
// The type test comes first, so the layer kind is read only from an object that really is a layer.
bool IsRaster(OBJ_Object* layer) { return IsLayer(layer) && ISL_GetProperty(layer, kLayerKind) == DOC_LAYER_RASTER; }
// Null for anything that is not a raster layer. Callers test the result even after IsRaster,
// because the header data itself can be absent.
Header* HeaderOf(OBJ_Object* layer) {
    return IsRaster(layer) ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kRasterHeader))) : nullptr;
}
// Accepts null so that it can be nested around a window lookup that failed; the null then travels
// on to the next check.
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}

// The request's names: split at "|", blanks dropped, empty names skipped.
std::vector<std::string> Names(const char* request) {
    // Blanks go wherever they stand, so "num Bits| greyScale||" yields "numBits" and "greyScale".
    // A null request is read as an empty one and yields no names.
    std::vector<std::string> out;
    std::string name;
    // The name is cleared even when it was not stored, otherwise the names beyond the limit would
    // run together with the next one.
    auto flush = [&] {
        if (!name.empty() && out.size() < kMostNames) out.push_back(name.substr(0, kNameChars));
        name.clear();
    };
    for (const char* s = request ? request : ""; *s; ++s) {
        if (*s == '|')
            flush();
        else if (*s != ' ')
            name += *s;
    }
    // The last name has no bar after it, so it has to be flushed here.
    flush();
    return out;
}

// Compares without regard to case; b is an optional second spelling of the same property.
bool Is(const std::string& name, const char* a, const char* b = nullptr) {
    return strcasecmp(name.c_str(), a) == 0 || (b && strcasecmp(name.c_str(), b) == 0);
}

// The reply repeats the name in the client's own spelling, such as "NUMBITS=24, ". The separator
// follows the last entry too.
std::string Piece(const std::string& name, long value) { return name + "=" + std::to_string(value) + ", "; }

} // namespace

// Builds the whole reply as one string, entry by entry in the order of the request, and copies it
// into the client's buffer at the end. What API_CopyText reports becomes the result of the call.
int32_t IMPL_GetLayerProperties(uint32_t layerID, const char* request, int32_t bufferSize, char* resBuf) {
    VN_IMPL_FRAME("GetLayerProperties", "layerID=%ld, request=%s, bufferSize=%d, resBuf=%#lX", long(layerID),
                  request ? request : "", int(bufferSize), long(uintptr_t(resBuf)));
    const std::vector<std::string> names = Names(request);
    // A request made only of bars and blanks, such as " | ", leaves no names and is refused.
    call.Check(!names.empty(), VN_ERR_INVALID_TAGLIST);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    std::string text;
    if (IsRaster(layer)) {
        Header* h = HeaderOf(layer);
        if (call.Check(h != nullptr, VN_ERR_INVALID_LAYER).Failed()) return call.Result();
        const SEL_CLOR* palette = h->colours;
        // Without a palette the bit depth, grey kind and colour count are all answered as 0.
        const int32_t bits = palette ? palette->bits : 0;
        // A one-bit image is answered with the fixed text "numColors=2", whatever the palette's
        // used count says and whichever spelling was asked for. A name that matches nothing is
        // still answered, with "NULL" as its value, so the reply has an entry for each name kept.
        for (const std::string& n : names) {
            if (Is(n, "numBits"))
                text += Piece(n, bits);
            else if (Is(n, "greyScale", "grayScale"))
                text += Piece(n, palette ? palette->greyKind : 0);
            else if (Is(n, "numColors", "numColours"))
                text += bits == 1 ? std::string("numColors=2, ") : Piece(n, palette ? palette->coloursUsed : 0);
            else
                text += n + "=\"NULL\", ";
        }
    } else {
        // Layers without a raster header know the same property names but have no value for them,
        // so these get -1 and unknown names get "NULL".
        for (const std::string& n : names) {
            const bool known = Is(n, "numBits") || Is(n, "greyScale", "grayScale") || Is(n, "numColors", "numColours");
            text += n + (known ? "=-1, " : "=\"NULL\", ");
        }
    }
    const int32_t copied = API_CopyText(resBuf, bufferSize, text.c_str());
    // The buffer is traced only when it exists and has room; with a size of 0 its content would
    // not be text written here.
    API_TraceReturnValues("GetLayerInfo", VX_HERE, "resBuf=%s", resBuf && bufferSize > 0 ? resBuf : "");
    return call.Finish(copied);
}

// A raster's resolution comes from its image header, another layer's from its map. Fractions are
// cut off, not rounded, so 299.7 is returned as 299.
int32_t IMPL_GetLayerResolution(uint32_t layerID, int32_t* xres, int32_t* yres) {
    VN_IMPL_FRAME("GetLayerResolution", "layerID=%ld, xres=%#lX, yres=%#lX", long(layerID), long(uintptr_t(xres)),
                  long(uintptr_t(yres)));
    // Cleared before the layer is looked up, so a client that passes a bad id reads 0 and not its
    // own old values.
    if (xres) *xres = 0;
    if (yres) *yres = 0;
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    double x = 0, y = 0;
    if (IsRaster(layer)) {
        Header* h = call.Need(HeaderOf(layer), VN_ERR_INVALID_LAYER);
        if (h) x = h->xres, y = h->yres;
    } else {
        // The map is asked for with a null window, since this call is about the layer and no
        // window is named.
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kViewMap));
        call.Check(map != nullptr, VN_ERR_INVALID_LAYER);
        if (map) x = MPL_GetXres(map), y = MPL_GetYres(map);
    }
    call.Out(xres, int32_t(x), "*xres=%d");
    call.Out(yres, int32_t(y), "*yres=%d");
    return call.Finish(0);
}

// Packs the three parts into one 0xRRGGBB value and sets it for the layer as shown on the window's
// current page. A red outside 0 to 255 sends DOC_NO_OVERRIDE instead, and green and blue are then
// ignored.
int32_t IMPL_SetLayerRGBColor(uint32_t docwinID, uint32_t layerID, int16_t red, int16_t green, int16_t blue) {
    VN_IMPL_FRAME("SetLayerRGBColor", "docwinID=%ld, layerID=%ld, red=%d, green=%d, blue=%d", long(docwinID),
                  long(layerID), int(red), int(green), int(blue));
    // Negative values wrap to large unsigned ones and end at 255 like any value that is too big.
    // Red 255, green 128, blue -1 gives 0xFF80FF, while red -1 reads as 65535 and so removes the
    // override.
    auto part = [](int16_t v) { return uint32_t(uint16_t(v) > 255 ? 255 : uint16_t(v)); };
    // A red above 255 asks for no override at all.
    const uint32_t colour =
        uint16_t(red) < 256 ? (uint32_t(red) << 16) | (part(green) << 8) | part(blue) : uint32_t(DOC_NO_OVERRIDE);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Need(CurrentPage(docwin), VN_ERR_INVALID_PAGE);
    // Looked up as a plain object, because a CAD layer is accepted here as well as an ordinary
    // layer.
    OBJ_Object* layer = ObjectOf(layerID);
    call.Check(TypeOf(layer) == OBJ_TYPE_LAYER || TypeOf(layer) == OBJ_TYPE_CADLAYER, VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    return call.Finish(CSU_LayerSetColour(docwin, page, layer, colour) != 0 ? VN_ERR_FAILURE : 0);
}

// The reverse of IMPL_SetLayerRGBColor: reads the packed colour of a layer and splits it. A layer
// without an override is reported as VN_ERR_NO_COLOR_OVERRIDE, and the outputs are then left as
// they were.
int32_t IMPL_GetLayerRGBColor(uint32_t docwinID, uint32_t layerID, int16_t* red, int16_t* green, int16_t* blue) {
    VN_IMPL_FRAME("GetLayerRGBColor", "docwinID=%ld, layerID=%ld, red=%#lX, green=%#lX, blue=%#lX", long(docwinID),
                  long(layerID), long(uintptr_t(red)), long(uintptr_t(green)), long(uintptr_t(blue)));
    OBJ_Object* docwin = nullptr;
    // An id of -1 means no window: the lookup is skipped and the colour is read with a null
    // window.
    if (docwinID != uint32_t(-1)) docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* layer = ObjectOf(layerID);
    call.Check(TypeOf(layer) == OBJ_TYPE_LAYER || TypeOf(layer) == OBJ_TYPE_CADLAYER, VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    const auto colour = uint32_t(ISL_GetViewProperty(docwin, layer, kViewColour));
    // This has to be tested before splitting, since the marker would otherwise be returned as if
    // it were a colour.
    if (call.Check((colour & DOC_NO_OVERRIDE) == 0, VN_ERR_NO_COLOR_OVERRIDE).Failed()) return call.Result();
    // For example 0xFF8000 splits into red 255, green 128 and blue 0.
    call.Out(red, int16_t((colour >> 16) & 0xFF), "*red=%d");
    call.Out(green, int16_t((colour >> 8) & 0xFF), "*green=%d");
    call.Out(blue, int16_t(colour & 0xFF), "*blue=%d");
    return call.Finish(0);
}

// Counts the layers of the object named by objectID or, when that is 0, of the window's current
// page. The object must also belong to a document that the window shows.
int32_t IMPL_GetNumberLayers(uint32_t docwinID, uint32_t objectID, int16_t* count) {
    VN_IMPL_FRAME("GetNumberLayers", "docwinID=%ld, objectID=%ld, count=%#lX", long(docwinID), long(objectID),
                  long(uintptr_t(count)));
    OBJ_Object* o = nullptr;
    if (objectID != 0) {
        o = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    } else {
        // Each step passes null on to the next, so a bad window id ends in a failed check and not
        // in a read through a null pointer.
        o = call.Need(CurrentPage(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_PAGE);
    }
    if (call.Failed()) return call.Result();
    // Check(true, 0) adds no error; it is there only to chain into Finish, which takes the code of
    // the window check. Any code but 0 ends the call.
    if (call.Check(true, 0).Finish(API_CheckDocwinShows(docwinID, OBJ_GetRootTrace(o, VX_HERE))) != 0)
        return call.Result();
    call.Check(TypeOf(o) == OBJ_TYPE_PAGE || TypeOf(o) == OBJ_TYPE_LAYER, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    // The data is loaded before counting, so that layers still only on file are part of the list.
    if (call.Check(DOC_LoadAllData(o) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kLayerList));
    const int32_t n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0;
    // The property hands out a list made for this request, so it must be destroyed here or each
    // call would leave one behind.
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    call.Out(count, int16_t(n), "*count=%d");
    return call.Finish(0);
}

// Counts the black and white pixels of a raster layer. Either output may be null.
int32_t IMPL_GetRasterPixelCount(int32_t* black, int32_t* white, uint32_t layerID) {
    VN_IMPL_FRAME("GetRasterPixelCount", "black=%#lX, white=%#lX, layerID=%ld", long(uintptr_t(black)),
                  long(uintptr_t(white)), long(layerID));
    OBJ_Object* o = call.Need(ObjectOf(layerID), VN_ERR_INVALID_LAYER);
    // The codes differ on purpose of the check: a layer of another kind passes the first test and
    // is refused by the second with VN_ERR_INVALID_LAYER.
    call.Check(IsLayer(o), VN_ERR_INVALID_OBJECT).Check(IsRaster(o), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    int32_t b = 0, w = 0;
    // The counts go into locals first, so null outputs need no care here and the trace has values
    // to show. The outputs are written even when the status is an error, which is converted on
    // return.
    const int32_t status = ISL_GetRasterPixelCount(o, &b, &w);
    if (black) *black = b;
    if (white) *white = w;
    API_TraceReturnValues(call.Label(), VX_HERE, "*black=%d, *white=%d", int(b), int(w));
    return call.Finish(IMPL_ConvertResultToAPI(status));
}

int32_t IMPL_GetMemoryStats(int32_t* active, int32_t* total, int32_t* peak, int32_t* totalSize, int32_t* peakSize) {
    VN_IMPL_FRAME("GetMemoryStats", "active=%#lX, total=%#lX, peak=%#lX, totalSize=%#lX, peakSize=%#lX",
                  long(uintptr_t(active)), long(uintptr_t(total)), long(uintptr_t(peak)), long(uintptr_t(totalSize)),
                  long(uintptr_t(peakSize)));
    // The statistics are fetched into locals because the client may pass null for those it does
    // not want. The order of v and of out below must stay the same, as the loop pairs them by
    // index.
    int32_t v[5] = {};
    RMM_GetRMMStatistics(&v[0], &v[1], &v[2], &v[3], &v[4]);
    int32_t* out[5] = {active, total, peak, totalSize, peakSize};
    for (int i = 0; i < 5; i++)
        if (out[i]) *out[i] = v[i];
    return call.Finish(0);
}

namespace {

// More property numbers. kVisible is again a view property and is read or set with a window, while
// the others belong to the layer itself.
constexpr int32_t kLayerRect = 125;
constexpr int32_t kFormatId = 132;
constexpr int32_t kSource = 135;
constexpr int32_t kSubPage = 146;
constexpr int32_t kVisible = 11;
// Tested in a layer's format id to tell layer type 7 from type 2.
constexpr uint32_t kTextFormatBit = 0x2000000;
// Length without the terminator; the header and data text buffers are one character longer.
constexpr int32_t kTextChars = 99;

// Leaves a null buffer alone, so the text outputs are as optional as the numeric ones.
void CopyOut(char* buffer, int32_t size, const char* text) {
    if (buffer && size > 0) API_CopyText(buffer, size, text);
}

// The layer of a window's current page by id or number, or a CAD layer object.
OBJ_Object* DisplayLayer(OBJ_Object* docwin, uint32_t layerID, bool* cad) {
    *cad = false;
    // The current page is tried first, where layerID may be a number or an id. If the page is
    // missing, fails to load or has no such layer, the id is tried once more as a CAD layer
    // object.
    OBJ_Object* page = CurrentPage(docwin);
    OBJ_Object* layer = nullptr;
    if (page && DOC_LoadAllData(page) == 0) {
        // The page must have a descriptor for this window before its layer is used, so a view is
        // created when there is none yet.
        if (!DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) DOC_NewView(docwin, page);
        layer = API_LayerOfPage(page, layerID);
    }
    if (IsLayer(layer)) return layer;
    OBJ_Object* o = ObjectOf(layerID);
    // The flag tells callers to work on the layer without a window, because its visibility is not
    // kept per window.
    if (TypeOf(o) == OBJ_TYPE_CADLAYER) return *cad = true, o;
    return nullptr;
}

} // namespace

// Collects everything in locals and copies it out in one place, so success and failure fill the
// outputs the same way. Raster layers are described from their image header, other layers from
// their map, elements and rectangle.
int32_t IMPL_GetLayerInfo(uint32_t docwinID, uint32_t layerID, int16_t* layerType, int32_t* numColors,
                          int32_t* width, int32_t* length, int32_t* xres, int32_t* yres, int16_t* numTiles,
                          int32_t* tileWidth, int32_t* tileLength, int32_t* numElements, int32_t* numSelected,
                          int16_t* format, int16_t* subPage, char* headerText, char* dataText, char* fileName,
                          int16_t* headerRotation) {
    VN_IMPL_FRAME("GetLayerInfo", "docwinID=%ld, layerID=%ld", long(docwinID), long(layerID));
    OBJ_Object* docwin = nullptr;
    // Three cases: 0 looks up the window for id 0 and fails with VN_ERR_FAILURE, -1 means no
    // window and leaves docwin null, and any other id must name a window.
    if (docwinID == 0)
        docwin = call.Need(API_DocwinFromID(0), VN_ERR_FAILURE);
    else if (docwinID != uint32_t(-1))
        docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    // With a window given, the layer's document must be one the window shows. Without one there is
    // nothing to compare.
    if (!call.Failed() && docwinID != uint32_t(-1))
        call.Check(true, 0).Finish(API_CheckDocwinShows(OBJ_GetObjectIDTrace(docwin, VX_HERE), OBJ_GetRootTrace(layer, VX_HERE)));
    // Every output starts empty.
    int16_t type = 0, tiles = 0, api = 0, sub = 0, rotation = 0;
    int32_t colours = 0, w = 0, l = 0, xr = 0, yr = 0, tw = 0, tl = 0, elements = 0, selected = 0;
    char header[kTextChars + 1] = "", data[kTextChars + 1] = "", file[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = "";
    // Captures by reference, so it writes the values as they are when it is called. On an early
    // exit that means zeros and empty strings.
    auto write = [&] {
        if (layerType) *layerType = type;
        if (numColors) *numColors = colours;
        if (width) *width = w;
        if (length) *length = l;
        if (xres) *xres = xr;
        if (yres) *yres = yr;
        if (numTiles) *numTiles = tiles;
        if (tileWidth) *tileWidth = tw;
        if (tileLength) *tileLength = tl;
        if (numElements) *numElements = elements;
        if (numSelected) *numSelected = selected;
        if (format) *format = api;
        if (subPage) *subPage = sub;
        if (headerRotation) *headerRotation = rotation;
        // The sizes passed are those of the local buffers, so the client's must be as large: 100
        // characters for each of the two texts and the full size of file for the name.
        CopyOut(headerText, kTextChars + 1, header);
        CopyOut(dataText, kTextChars + 1, data);
        CopyOut(fileName, int32_t(sizeof file), file);
    };
    if (call.Failed()) {
        write();
        return call.Result();
    }
    const auto formatId = int32_t(ISL_GetProperty(layer, kFormatId));
    if (IsRaster(layer)) {
        Header* h = HeaderOf(layer);
        if (call.Check(h != nullptr, VN_ERR_INVALID_LAYER).Failed()) {
            write();
            return call.Result();
        }
        type = 6;
        xr = int32_t(h->xres), yr = int32_t(h->yres);
        // A tiled image's header size is the tile grid's; the image's own size is what is asked.
        w = int32_t(h->imageWidth ? h->imageWidth : uint32_t(h->width));
        l = int32_t(h->imageLength ? h->imageLength : uint32_t(h->length));
        // An image without strips counts as a single tile, so clients can loop over the tiles
        // without a special case.
        tiles = int16_t(h->stripCount > 0 ? h->stripCount : 1);
        tw = int32_t(h->tileWidth ? h->tileWidth : uint32_t(w));
        // Without a tile length the rows are shared among the strips, rounded up so that the last
        // one fits: 1000 rows in 3 strips give (1000 + 2) / 3 = 334.
        tl = int32_t(h->tileLength ? h->tileLength : (h->stripCount ? (uint32_t(l) + h->stripCount - 1) / h->stripCount : uint32_t(l)));
        // Up to 8 bits the count follows from the depth, so 4 bits give 16 colours. Deeper images
        // report the palette's used count, and without a palette the answer is 0.
        colours = h->colours ? (h->colours->bits <= 8 ? (1 << h->colours->bits) : h->colours->coloursUsed) : 0;
        rotation = int16_t(h->rotation);
        HEL_GetHdrString(header, sizeof header, h->format);
        HEL_GetDataString(data, sizeof data, h->format);
        api = int16_t(API_FFConvertToAPI(h->format));
    } else if (IsLayer(layer)) {
        type = (uint32_t(formatId) & kTextFormatBit) ? 7 : 2;
        // A layer without a map keeps a resolution of 0, which is not treated as an error.
        if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, kViewMap)))
            xr = MPL_GetXres(map), yr = MPL_GetYres(map);
        elements = EEL_CountObjects(layer);
        selected = EEL_CountSelectedObjects(layer);
        // Colours are counted as the window shows them, so the count stays 0 when no window was
        // given.
        colours = docwin ? EEL_CountLayerColours(docwin, layer) : 0;
        if (auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer, kLayerRect))) {
            MPL_Rect work = *r;
            // Both edges belong to the rectangle, so x1 = 0 and x2 = 99 make a width of 100.
            w = work.x2 - work.x1 + 1, l = work.y2 - work.y1 + 1;
        }
        api = int16_t(formatId ? API_FFConvertToAPI(formatId) : 0);
        // These layers have one label for their format, which serves as both texts. A format id of
        // 0 leaves them empty.
        if (const char* label = formatId ? FMT_GetFormatLabel(FMT_FormatId(formatId)) : nullptr) {
            API_CopyText(header, sizeof header, label);
            API_CopyText(data, sizeof data, label);
        }
    } else {
        write();
        return call.Finish(VN_ERR_INVALID_LAYER);
    }
    // A layer with no source storage keeps an empty file name.
    if (auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kSource))) FLR_GetFullFilename(storage, file);
    sub = int16_t(ISL_GetProperty(layer, kSubPage));
    write();
    API_TraceReturnValues(call.Label(), VX_HERE, "*layerType=%d, *width=%d, *length=%d, *numTiles=%d", int(type),
                          int(w), int(l), int(tiles));
    return call.Finish(0);
}

// Appends the ids of a page's layers to the client's list and reports how many layers there are.
// Entries already in the list stay in front, and pLayerList may be null when only the count is
// wanted.
int32_t IMPL_GetLayerIDs(int16_t* count, void** pLayerList, uint32_t pageID) {
    VN_IMPL_FRAME("GetLayerIDs", "count=%#lX, pLayerList=%#lX, pageID=%ld", long(uintptr_t(count)),
                  long(uintptr_t(pLayerList)), long(pageID));
    OBJ_Object* page = call.Need(ObjectOf(pageID), VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    // Loaded before the type check below, which therefore judges the object in its loaded state.
    if (!DOC_Validate(page, 10, 0, 0)) DOC_LoadObject(page);
    if (call.Check(TypeOf(page) == OBJ_TYPE_PAGE || IsLayer(page), VN_ERR_INVALID_OBJECT).Failed()) return call.Result();
    if (count) *count = 0;
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, kLayerList));
    if (!list) return call.Finish(0);
    const int32_t n = OBJ_ListGetCountTrace(list, VX_HERE);
    if (count) *count = int16_t(n);
    for (int32_t i = 0; i < n && pLayerList; ++i) {
        // The place is counted anew on each pass, because the list may have held items before the
        // call and grows by one each time.
        const int32_t at = LST_Count(*pLayerList);
        // The insertion gets the address of the list pointer and may change it, so *pLayerList is
        // read again afterwards and must not be kept across this call. The item size 4 is that of
        // a 32-bit id.
        if (LST_InsertItems(pLayerList, 4, at, 1) != 0) break;
        const uint32_t id = OBJ_GetObjectIDTrace(OBJ_ListGetObjectTrace(list, i, VX_HERE), VX_HERE);
        static_cast<uint32_t*>(*pLayerList)[at] = id;
        call.Info("pLayerList[%d]=%ld", int(i), long(id));
    }
    // Only after the loop, which still reads the layers through this list.
    OBJ_DestroyObjectTrace(list, VX_HERE);
    return call.Finish(0);
}

// Moves a layer to a 1-based position among its siblings by finding the sibling it must follow.
int32_t IMPL_ReorderLayers(uint32_t layerID, int16_t position) {
    VN_IMPL_FRAME("ReorderLayers", "layerID=%ld, position=%d", long(layerID), int(position));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    OBJ_Object* page = layer ? call.Need(OBJ_GetParentTrace(layer, VX_HERE), VN_ERR_INVALID_OBJECT) : nullptr;
    // The core counts the siblings before a child; the API counts from 1.
    const int32_t number = layer && page ? API_ChildNumber(layer) + 1 : 0;
    // The number is 0 when the layer or its parent was not found; a real child has at least 1.
    call.Check(number > 0, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    // With layers A B C D, moving B to 4 puts it after D, giving A C D B. Moving D to 2 finds B
    // there and puts D after A, the one before it, giving A D B C. A move to 1 has no predecessor
    // and passes null.
    OBJ_Object* at = OBJ_GetNthChildTrace(page, position, VX_HERE);
    // Before the target the layer goes after it; after the target it takes its place.
    OBJ_Object* after = number < position ? at : (at ? OBJ_GetPrevSiblingTrace(at, VX_HERE) : nullptr);
    // A layer cannot follow itself, so there is nothing to move.
    if (after == layer) return call.Finish(0);
    return call.Finish(OBJ_MoveObjectTrace(page, after, layer, VX_HERE) != 0 ? VN_ERR_FAILURE : 0);
}

// Places a layer at an offset from a sibling, given in hundred-thousandths of the sibling's width
// and height.
int32_t IMPL_MoveLayer(uint32_t layerID, uint32_t relativeID, int32_t units, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2) {
    VN_IMPL_FRAME("MoveLayer", "layerID=%ld, relativeID=%ld, units=%d, x1=%d, y1=%d, x2=%d, y2=%d", long(layerID),
                  long(relativeID), int(units), int(x1), int(y1), int(x2), int(y2));
    OBJ_Object* layer = ObjectOf(layerID);
    OBJ_Object* relative = ObjectOf(relativeID);
    // Both ids must name objects with the same parent, and they must differ. The null tests come
    // first because the parents are read in the same expression.
    call.Check(layer && relative && layer != relative &&
                   OBJ_GetParentTrace(layer, VX_HERE) == OBJ_GetParentTrace(relative, VX_HERE),
               VN_ERR_INVALID_LAYER);
    auto* map = relative ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, relative, kViewMap)) : nullptr;
    call.Check(map != nullptr, VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    MPL_Rect r{};
    MPL_GetMER(&r, map);
    // Held in 64 bits because the products below soon pass the 32-bit range: 50000 times 100000 is
    // already 5000000000.
    int64_t w = int64_t(r.x2) - r.x1, h = int64_t(r.y2) - r.y1;
    // For an odd rotation the sides change places, so x1 is scaled by the stored height and y1 by
    // the stored width.
    if (map->rotation & 1) std::swap(w, h);
    // With a width of 2000 and x1 = 50000 the shift is 2000 * 50000 / 100000 = 1000. Negative
    // offsets move the other way.
    const auto dx = int32_t(w * x1 / 100000), dy = int32_t(h * y1 / 100000);
    // Both edges of an axis shift by the same amount, so the layer receives the sibling's extent
    // at the new place, not its own.
    MPL_Rect moved{r.x1 + dx, r.x2 + dx, r.y1 + dy, r.y2 + dy};
    return call.Finish(CSU_LayerMove(layer, &moved) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_GetDisplayLayer(uint32_t docwinID, uint32_t layerID, int16_t* visible) {
    VN_IMPL_FRAME("GetDisplayLayer", "docwinID=%ld, layerID=%ld, visible=%#lX", long(docwinID), long(layerID),
                  long(uintptr_t(visible)));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    bool cad = false;
    OBJ_Object* layer = docwin ? call.Need(DisplayLayer(docwin, layerID, &cad), VN_ERR_INVALID_LAYER) : nullptr;
    if (call.Failed()) return call.Result();
    // A CAD layer is asked without a window, a page layer for this window alone. The comparison
    // reduces the stored value to 0 or 1.
    call.Out(visible, int16_t(ISL_GetViewProperty(cad ? nullptr : docwin, layer, kVisible) != 0), "*visible=%d");
    return call.Finish(0);
}

int32_t IMPL_SetDisplayLayer(uint32_t docwinID, uint32_t layerID, int32_t visible) {
    VN_IMPL_FRAME("SetDisplayLayer", "docwinID=%ld, layerID=%ld, visible=%d", long(docwinID), long(layerID),
                  int(visible));
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    bool cad = false;
    OBJ_Object* layer = docwin ? call.Need(DisplayLayer(docwin, layerID, &cad), VN_ERR_INVALID_LAYER) : nullptr;
    if (call.Failed()) return call.Result();
    // The same split as in IMPL_GetDisplayLayer: a CAD layer has its property set without a
    // window, with any non-zero value stored as 1, while a page layer is shown or hidden in this
    // window only.
    if (cad)
        ISL_SetViewProperty(nullptr, layer, kVisible, VXLPARAM(visible != 0));
    else if (visible)
        VIW_ShowLayer(docwin, layer);
    else
        VIW_HideLayer(docwin, layer);
    // Needed after each of the branches above, so that the window reflects the change.
    VIW_UpdateWindow(docwin, 1042);
    return call.Finish(0);
}
