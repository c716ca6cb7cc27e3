// Handlers for layers, views and zoom, 3D views, raster operations, raster information and
// scanning.
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/impl.h"
#include "vx/lst.h"
#include "vx/obj.h"

#include "capi/capi_block.h"

namespace vx::capi {

int32_t NewWindowResult(Block& b, uint32_t at, uint32_t docwinID, int32_t r, OBJ_Object* newPage) {
    if (r != 0) return r;
    b.Put32(at, newPage ? IMPL_CreateNewDocwinForNewDocument(docwinID, newPage) : docwinID);
    return r;
}

// ---- views ------------------------------------------------------------------------------------

int32_t CAPI_NewView(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_NewView(b.U32(60), b.S16(68), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_NewExternalView(Block& b) { return IMPL_NewExternalView(b.U32(60), b.S16(68), b.U32(64), b.U16(70)); }
int32_t CAPI_ChangeDetailLevel(Block& b) { return IMPL_ChangeDetailLevel(b.U32(60), b.U16(64)); }
int32_t CAPI_SetDocumentScrollBars(Block& b) { return IMPL_SetDocumentScrollBars(b.U32(60), b.U16(68)); }
int32_t CAPI_SetPageScrollBars(Block& b) { return IMPL_SetPageScrollBars(b.U32(60), b.U32(64), b.U16(68)); }
int32_t CAPI_Refresh(Block& b) { return IMPL_Refresh(b.U32(60)); }
int32_t CAPI_SetDocumentWindowRefresh(Block& b) { return IMPL_SetDocumentWindowRefresh(b.U32(60), b.S16(64)); }

int32_t CAPI_GetDocumentWindowRefresh(Block& b) {
    int16_t ignore = 0;
    const int32_t r = IMPL_GetDocumentWindowRefresh(b.U32(60), &ignore);
    if (r == 0) b.Put16(60, uint16_t(ignore));
    return r;
}

int32_t CAPI_GetVisiblePageArea(Block& b) {
    int16_t units = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const int32_t r = IMPL_GetVisiblePageArea(b.U32(60), b.U32(64), &units, &x1, &y1, &x2, &y2);
    if (r != 0) return r;
    b.Put32(60, uint32_t(x1));
    b.Put32(64, uint32_t(y1));
    b.Put32(68, uint32_t(x2));
    b.Put32(72, uint32_t(y2));
    b.Put16(76, uint16_t(units));
    return r;
}

int32_t CAPI_SetZoomFactor(Block& b) {
    return IMPL_SetZoomFactor(b.U32(72), 0, b.S16(84), b.F64(64), b.S32(76), b.S32(80));
}

int32_t CAPI_GetZoomFactor(Block& b) {
    double scale = 0;
    int32_t x = 0, y = 0;
    const int32_t r = IMPL_GetZoomFactor(b.U32(72), 0, &scale, &x, &y);
    if (r != 0) return r;
    b.PutF64(64, scale);
    b.Put32(72, uint32_t(x));
    b.Put32(76, uint32_t(y));
    return r;
}

int32_t CAPI_SetViewWindow(Block& b) {
    return IMPL_SetViewWindow(b.U32(60), 0, b.S16(80), b.S32(64), b.S32(68), b.S32(72), b.S32(76));
}

// ---- 3D views (the document window with page 0) -------------------------------------------------

int32_t CAPI_ShowCrossSectionWindow(Block& b) { return IMPL_ShowCrossSectionWindow(b.S16(60)); }
int32_t CAPI_SetDisplayStyle(Block& b) { return IMPL_SetDisplayStyle(b.U32(60), 0, b.S32(64), b.S32(68)); }
int32_t CAPI_ShowBoundingBox(Block& b) { return IMPL_ShowBoundingBox(b.U32(64), 0, b.S16(60)); }
int32_t CAPI_Autospin(Block& b) { return IMPL_Autospin(b.U32(64), 0, b.S16(60)); }
int32_t CAPI_StepRotate(Block& b) { return IMPL_StepRotate(b.U32(68), 0, b.S32(60), b.S32(64)); }
int32_t CAPI_SetViewAction(Block& b) { return IMPL_SetViewAction(b.U32(64), b.S32(60)); }
// Clients send 1025 for perspective on and 1024 for off; the engine reads them the other way.
int32_t CAPI_SetViewPosition(Block& b) {
    int32_t position = b.S32(60);
    if (position == 1024 || position == 1025) position = 1024 + 1025 - position;
    return IMPL_SetViewPosition(b.U32(64), 0, position);
}
int32_t CAPI_SetSolidPaneMode(Block& b) { return IMPL_SetSolidPaneMode(b.U32(64), 0, b.S32(60)); }

int32_t CAPI_SetAutospinAngle(Block& b) {
    return IMPL_SetAutospinAngle(b.U32(64), 0, b.F64(72), b.F64(80), b.F64(88), b.S32(96), b.S32(100));
}

int32_t CAPI_SetStepRotateAngle(Block& b) { return IMPL_SetStepRotateAngle(b.U32(76), 0, b.F64(64), b.S32(72)); }

// ---- layers -----------------------------------------------------------------------------------

int32_t CAPI_NewLayer(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_NewLayer(b.U32(60), b.S16(64), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_ImportLayer(Block& b) {
    const char* name = b.Text(68);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    uint32_t id = 0;
    const int32_t r = IMPL_ImportLayer(b.U32(60), b.S16(66), name, &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_ImportLayerToRegion(Block& b) {
    const char* name = b.Text(112);
    const char* label = b.NextText(name);
    if (!name || !label) return VN_ERR_INVALID_PARAMETERS;
    const std::string file = name, text = label;
    uint32_t id = 0;
    const int32_t r = IMPL_ImportLayerToRegion(&id, b.U32(96), b.U32(100), file.c_str(), text.c_str(), b.S16(104),
                                               b.F64(64), b.F64(72), b.F64(80), b.F64(88), b.S16(106), b.S16(110));
    if (r == 0) b.Put32(64, id);
    return r;
}

int32_t CAPI_GetLayerIDs(Block& b) {
    void* list = nullptr;
    int16_t count = 0;
    const int32_t r = IMPL_GetLayerIDs(&count, &list, b.U32(60));
    if (r == 0) {
        const uint16_t most = ListRoom(b, 64, b.U16(64));
        const int32_t held = list ? LST_Count(list) : 0;
        uint16_t n = 0;
        for (; n < most && n < held; ++n) b.Put32(64 + 4u * n, static_cast<uint32_t*>(list)[n]);
        b.Put16(60, n);
    }
    if (list) LST_DeleteItems(&list, 4, 0, LST_Count(list));
    return r;
}

int32_t CAPI_ReorderLayers(Block& b) { return IMPL_ReorderLayers(b.U32(60), b.S16(66)); }

int32_t CAPI_MoveLayer(Block& b) {
    return IMPL_MoveLayer(b.U32(60), b.U32(64), b.S16(84), b.S32(68), b.S32(72), b.S32(76), b.S32(80));
}

int32_t CAPI_GetLayerInfo(Block& b) {
    const uint32_t layer = b.U32(64);
    if (!API_LayerFromID(layer)) return VN_ERR_INVALID_LAYER;
    int16_t type = 0, tiles = 0, format = 0, subPage = 0, rotation = 0;
    int32_t colours = 0, width = 0, length = 0, xres = 0, yres = 0, tileWidth = 0, tileLength = 0, elements = 0,
            selected = 0;
    // The operation writes its texts unbounded: working buffers, each cut to its 100 bytes.
    char header[1040] = {}, data[1040] = {}, file[1040] = {};
    const int32_t r = IMPL_GetLayerInfo(b.U32(60), layer, &type, &colours, &width, &length, &xres, &yres, &tiles,
                                        &tileWidth, &tileLength, &elements, &selected, &format, &subPage, header, data,
                                        file, &rotation);
    if (r != 0) return r;
    b.Put16(60, uint16_t(type));
    b.Put16(62, uint16_t(tiles));
    b.Put32(64, uint32_t(colours));
    b.Put32(68, uint32_t(width));
    b.Put32(72, uint32_t(length));
    b.Put32(76, uint32_t(xres));
    b.Put32(80, uint32_t(yres));
    b.Put32(84, uint32_t(tileWidth));
    b.Put32(88, uint32_t(tileLength));
    b.Put32(92, uint32_t(elements));
    b.Put32(96, uint32_t(selected));
    b.Put16(100, uint16_t(format));
    b.Put16(102, uint16_t(subPage));
    const char* texts[] = {header, data, file};
    for (uint32_t i = 0; i < 3; ++i) API_CopyText(b.Out(104 + 100 * i), 100, texts[i]);
    b.Put16(818, uint16_t(rotation));
    return r;
}

int32_t CAPI_GetLayerProperties(Block& b) {
    const uint32_t layer = b.U32(60);
    if (!API_LayerFromID(layer)) return VN_ERR_INVALID_LAYER;
    const char* request = b.Text(68);
    if (!request) return VN_ERR_INVALID_PARAMETERS;
    const std::string asked = request;
    return TextResult(b, 60, b.U16(64), 1024, [&](int32_t size, char* out) {
        return IMPL_GetLayerProperties(layer, asked.c_str(), size, out);
    });
}

int32_t CAPI_SetLayerRGBColor(Block& b) {
    return IMPL_SetLayerRGBColor(b.U32(60), b.U32(64), b.S16(68), b.S16(70), b.S16(72));
}

int32_t CAPI_GetRasterPixelCount(Block& b) {
    int32_t black = 0, white = 0;
    const int32_t r = IMPL_GetRasterPixelCount(&black, &white, b.U32(60));
    if (r != 0) return r;
    b.Put32(60, uint32_t(black));
    b.Put32(64, uint32_t(white));
    return r;
}

int32_t CAPI_GetMemoryStats(Block& b) {
    int32_t active = 0, total = 0, peak = 0, size = 0, peakSize = 0;
    const int32_t r = IMPL_GetMemoryStats(&active, &total, &peak, &size, &peakSize);
    if (r != 0) return r;
    b.Put32(68, uint32_t(active));
    b.Put32(72, uint32_t(total));
    b.Put32(76, uint32_t(peak));
    b.Put32(80, uint32_t(size));
    b.Put32(84, uint32_t(peakSize));
    return r;
}

int32_t CAPI_GetActiveLayer(Block& b) {
    uint32_t raster = 0, layer = 0;
    const int32_t r = IMPL_GetActiveLayer(b.U32(60), b.U32(64), &raster, &layer);
    if (r != 0) return r;
    b.Put32(60, raster);
    b.Put32(64, layer);
    return r;
}

int32_t CAPI_SetActiveLayer(Block& b) { return IMPL_SetActiveLayer(b.U32(60), b.U32(68), b.S16(72)); }

// ---- raster operations: each shows its new page in a new document window --------------------

int32_t CAPI_Stamp(Block& b) {
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(60);
    const int32_t r = IMPL_Stamp(docwin, b.U32(64), &page);
    return NewWindowResult(b, 60, docwin, r, page);
}

int32_t CAPI_Merge(Block& b) {
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(60);
    const int32_t r = IMPL_Merge(docwin, b.S16(64), b.S16(66), b.S16(68), b.S16(70), b.S16(72), b.S16(74), &page);
    return NewWindowResult(b, 60, docwin, r, page);
}

namespace {
int32_t RasterizeRow(Block& b, int32_t variant) {
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(80);
    const int32_t r = IMPL_Rasterize(docwin, b.U32(84), b.S16(88), b.S16(90), b.S16(92), b.S16(94), b.S16(96),
                                     b.S16(98), b.S16(100), b.F64(64), b.F64(72), b.S16(102), &page, variant);
    return NewWindowResult(b, 64, docwin, r, page);
}
} // namespace

int32_t CAPI_Rasterize(Block& b) { return RasterizeRow(b, 1); }
int32_t CAPI_RasterizeEx(Block& b) { return RasterizeRow(b, 2); }

int32_t CAPI_ChangeRaster(Block& b) {
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(60);
    const int32_t r =
        IMPL_ChangeRaster(docwin, b.U32(64), b.S16(68), b.S16(70), b.S16(72), b.S16(74), b.S16(76), &page);
    return NewWindowResult(b, 60, docwin, r, page);
}

int32_t CAPI_CropLayer(Block& b) {
    const uint32_t layer = b.U32(68);
    if (!API_LayerFromID(layer)) return VN_ERR_INVALID_LAYER;
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(60);
    const int32_t r = IMPL_CropLayer(docwin, layer, b.S16(74), b.S16(72), b.S32(76), b.S32(80), b.S32(84), b.S32(88),
                                     &page);
    return NewWindowResult(b, 60, docwin, r, page);
}

int32_t CAPI_Deskew(Block& b) {
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(72);
    const int32_t r = IMPL_Deskew(docwin, b.F64(64), &page);
    return NewWindowResult(b, 72, docwin, r, page);
}

int32_t CAPI_GetDeskewLimits(Block& b) {
    double angle = 0;
    const int32_t r = IMPL_GetDeskewLimits(b.U32(72), &angle);
    if (r == 0) b.PutF64(64, angle);
    return r;
}

int32_t CAPI_GuessDeskewAngle(Block& b) {
    double angle = 0;
    const int32_t r = IMPL_GuessDeskewAngle(b.U32(72), &angle);
    if (r == 0) b.PutF64(64, angle);
    return r;
}

int32_t CAPI_Despeckle(Block& b) {
    OBJ_Object* page = nullptr;
    const uint32_t docwin = b.U32(60);
    const int32_t r = IMPL_Despeckle(docwin, b.S16(64), &page);
    return NewWindowResult(b, 60, docwin, r, page);
}

int32_t CAPI_DespeckleEx(Block& b) {
    OBJ_Object* page = nullptr;
    const uint32_t object = b.U32(60);
    const int32_t r = IMPL_DespeckleEx(object, b.S16(64), b.S16(66), b.S16(68), b.S16(70), b.S16(72), &page);
    return NewWindowResult(b, 60, object, r, page);
}

int32_t CAPI_OCRRegion(Block& b) {
    const char* name = b.Text(84);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_OCRRegion(b.U32(60), name, b.S16(80), b.S16(82), b.S32(64), b.S32(68), b.S32(72), b.S32(76));
}

int32_t CAPI_CreatePreviewFile(Block& b) {
    const char* name = b.Text(78);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_CreatePreviewFile(b.U32(60), b.S16(64), b.S16(66), b.S32(68), b.S32(72), b.S16(76), name);
}

// ---- raster information -----------------------------------------------------------------------

int32_t CAPI_GetRasterHeaderTag(Block& b) {
    const uint32_t layer = b.U32(60);
    const int32_t tag = b.U16(64);
    return TextResult(b, 60, b.U16(66), 0,
                      [&](int32_t size, char* out) { return IMPL_GetHeaderTagValue(layer, tag, size, out); });
}

int32_t CAPI_GetObjectPalette(Block& b) {
    std::vector<uint32_t> colours(256, 0);
    int32_t count = 0;
    const int32_t r = IMPL_GetObjectPalette(b.U32(60), b.U16(64), &count, colours.data());
    if (r != 0) return r;
    const int32_t n = count < 0 ? 0 : count > 256 ? 256 : count;
    const uint16_t room = ListRoom(b, 64, uint32_t(n));
    b.Put16(60, room);
    for (uint16_t i = 0; i < room; ++i) b.Put32(64 + 4u * i, colours[i]);
    return r;
}

int32_t CAPI_GetRasterTile(Block& b) {
    const uint32_t asked = b.U32(96);
    const uint32_t room = b.size > 68 ? b.size - 68 : 0;
    const int32_t most = int32_t(asked < room ? asked : room);
    std::vector<uint8_t> tile(size_t(most) + 1, 0);
    int32_t count = 0;
    const int32_t r = IMPL_GetRasterTile(b.U32(72), b.S32(76), b.S32(80), b.S32(84), b.S32(88), b.F64(64), b.S16(92),
                                         b.U16(94), most, tile.data(), &count);
    if (r != 0) return r;
    const int32_t n = count < 0 ? 0 : count > most ? most : count;
    b.Put32(64, uint32_t(n));
    memcpy(b.p + 68, tile.data(), size_t(n));
    return r;
}

int32_t CAPI_StartScan(Block& b) { return IMPL_StartScan(b.U32(60)); }
int32_t CAPI_ScanToWindows(Block& b) { return IMPL_ScanToWindows(b.U32(64), b.U32(68)); }
int32_t CAPI_StopScan(Block&) { return IMPL_StopScan(); }

} // namespace vx::capi
