// What clients learn of and change in the layers of a page: named raster properties,
// resolutions, a window's colour override, counts, pixel counts and the memory statistics.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "views/csl/csl_handlers.h"
#include "vx/api.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include "impl/api_frame.h"

namespace {

constexpr int32_t kLayerKind = 106;
constexpr int32_t kRasterHeader = 122;
constexpr int32_t kLayerList = 101;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kViewMap = 24;
constexpr int32_t kViewColour = 8;
constexpr size_t kNameChars = 63;
constexpr size_t kMostNames = 64;

int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
bool IsLayer(OBJ_Object* o) { return TypeOf(o) == OBJ_TYPE_LAYER; }
bool IsRaster(OBJ_Object* layer) { return IsLayer(layer) && ISL_GetProperty(layer, kLayerKind) == DOC_LAYER_RASTER; }
Header* HeaderOf(OBJ_Object* layer) {
    return IsRaster(layer) ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kRasterHeader))) : nullptr;
}
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}

// The request's names: split at "|", blanks dropped, empty names skipped.
std::vector<std::string> Names(const char* request) {
    std::vector<std::string> out;
    std::string name;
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
    flush();
    return out;
}

bool Is(const std::string& name, const char* a, const char* b = nullptr) {
    return strcasecmp(name.c_str(), a) == 0 || (b && strcasecmp(name.c_str(), b) == 0);
}

std::string Piece(const std::string& name, long value) { return name + "=" + std::to_string(value) + ", "; }

} // namespace

int32_t IMPL_GetLayerProperties(uint32_t layerID, const char* request, int32_t bufferSize, char* resBuf) {
    VN_IMPL_FRAME("GetLayerProperties", "layerID=%ld, request=%s, bufferSize=%d, resBuf=%#lX", long(layerID),
                  request ? request : "", int(bufferSize), long(uintptr_t(resBuf)));
    const std::vector<std::string> names = Names(request);
    call.Check(!names.empty(), VN_ERR_INVALID_TAGLIST);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    std::string text;
    if (IsRaster(layer)) {
        Header* h = HeaderOf(layer);
        if (call.Check(h != nullptr, VN_ERR_INVALID_LAYER).Failed()) return call.Result();
        const SEL_CLOR* palette = h->colours;
        const int32_t bits = palette ? palette->bits : 0;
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
        for (const std::string& n : names) {
            const bool known = Is(n, "numBits") || Is(n, "greyScale", "grayScale") || Is(n, "numColors", "numColours");
            text += n + (known ? "=-1, " : "=\"NULL\", ");
        }
    }
    const int32_t copied = API_CopyText(resBuf, bufferSize, text.c_str());
    API_TraceReturnValues("GetLayerInfo", VX_HERE, "resBuf=%s", resBuf && bufferSize > 0 ? resBuf : "");
    return call.Finish(copied);
}

int32_t IMPL_GetLayerResolution(uint32_t layerID, int32_t* xres, int32_t* yres) {
    VN_IMPL_FRAME("GetLayerResolution", "layerID=%ld, xres=%#lX, yres=%#lX", long(layerID), long(uintptr_t(xres)),
                  long(uintptr_t(yres)));
    if (xres) *xres = 0;
    if (yres) *yres = 0;
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    double x = 0, y = 0;
    if (IsRaster(layer)) {
        Header* h = call.Need(HeaderOf(layer), VN_ERR_INVALID_LAYER);
        if (h) x = h->xres, y = h->yres;
    } else {
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, kViewMap));
        call.Check(map != nullptr, VN_ERR_INVALID_LAYER);
        if (map) x = MPL_GetXres(map), y = MPL_GetYres(map);
    }
    call.Out(xres, int32_t(x), "*xres=%d");
    call.Out(yres, int32_t(y), "*yres=%d");
    return call.Finish(0);
}

int32_t IMPL_SetLayerRGBColor(uint32_t docwinID, uint32_t layerID, int16_t red, int16_t green, int16_t blue) {
    VN_IMPL_FRAME("SetLayerRGBColor", "docwinID=%ld, layerID=%ld, red=%d, green=%d, blue=%d", long(docwinID),
                  long(layerID), int(red), int(green), int(blue));
    auto part = [](int16_t v) { return uint32_t(uint16_t(v) > 255 ? 255 : uint16_t(v)); };
    // A red above 255 asks for no override at all.
    const uint32_t colour =
        uint16_t(red) < 256 ? (uint32_t(red) << 16) | (part(green) << 8) | part(blue) : uint32_t(DOC_NO_OVERRIDE);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* page = call.Need(CurrentPage(docwin), VN_ERR_INVALID_PAGE);
    OBJ_Object* layer = ObjectOf(layerID);
    call.Check(TypeOf(layer) == OBJ_TYPE_LAYER || TypeOf(layer) == OBJ_TYPE_CADLAYER, VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    return call.Finish(CSU_LayerSetColour(docwin, page, layer, colour) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_GetLayerRGBColor(uint32_t docwinID, uint32_t layerID, int16_t* red, int16_t* green, int16_t* blue) {
    VN_IMPL_FRAME("GetLayerRGBColor", "docwinID=%ld, layerID=%ld, red=%#lX, green=%#lX, blue=%#lX", long(docwinID),
                  long(layerID), long(uintptr_t(red)), long(uintptr_t(green)), long(uintptr_t(blue)));
    OBJ_Object* docwin = nullptr;
    if (docwinID != uint32_t(-1)) docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    OBJ_Object* layer = ObjectOf(layerID);
    call.Check(TypeOf(layer) == OBJ_TYPE_LAYER || TypeOf(layer) == OBJ_TYPE_CADLAYER, VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    const auto colour = uint32_t(ISL_GetViewProperty(docwin, layer, kViewColour));
    if (call.Check((colour & DOC_NO_OVERRIDE) == 0, VN_ERR_NO_COLOR_OVERRIDE).Failed()) return call.Result();
    call.Out(red, int16_t((colour >> 16) & 0xFF), "*red=%d");
    call.Out(green, int16_t((colour >> 8) & 0xFF), "*green=%d");
    call.Out(blue, int16_t(colour & 0xFF), "*blue=%d");
    return call.Finish(0);
}

int32_t IMPL_GetNumberLayers(uint32_t docwinID, uint32_t objectID, int16_t* count) {
    VN_IMPL_FRAME("GetNumberLayers", "docwinID=%ld, objectID=%ld, count=%#lX", long(docwinID), long(objectID),
                  long(uintptr_t(count)));
    OBJ_Object* o = nullptr;
    if (objectID != 0) {
        o = call.Need(ObjectOf(objectID), VN_ERR_INVALID_OBJECT);
    } else {
        o = call.Need(CurrentPage(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_PAGE);
    }
    if (call.Failed()) return call.Result();
    if (call.Check(true, 0).Finish(API_CheckDocwinShows(docwinID, OBJ_GetRootTrace(o, VX_HERE))) != 0)
        return call.Result();
    call.Check(TypeOf(o) == OBJ_TYPE_PAGE || TypeOf(o) == OBJ_TYPE_LAYER, VN_ERR_INVALID_OBJECT);
    if (call.Failed()) return call.Result();
    if (call.Check(DOC_LoadAllData(o) == 0, VN_ERR_FAILURE).Failed()) return call.Result();
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kLayerList));
    const int32_t n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0;
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    call.Out(count, int16_t(n), "*count=%d");
    return call.Finish(0);
}

int32_t IMPL_GetRasterPixelCount(int32_t* black, int32_t* white, uint32_t layerID) {
    VN_IMPL_FRAME("GetRasterPixelCount", "black=%#lX, white=%#lX, layerID=%ld", long(uintptr_t(black)),
                  long(uintptr_t(white)), long(layerID));
    OBJ_Object* o = call.Need(ObjectOf(layerID), VN_ERR_INVALID_LAYER);
    call.Check(IsLayer(o), VN_ERR_INVALID_OBJECT).Check(IsRaster(o), VN_ERR_INVALID_LAYER);
    if (call.Failed()) return call.Result();
    int32_t b = 0, w = 0;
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
    int32_t v[5] = {};
    RMM_GetRMMStatistics(&v[0], &v[1], &v[2], &v[3], &v[4]);
    int32_t* out[5] = {active, total, peak, totalSize, peakSize};
    for (int i = 0; i < 5; i++)
        if (out[i]) *out[i] = v[i];
    return call.Finish(0);
}
