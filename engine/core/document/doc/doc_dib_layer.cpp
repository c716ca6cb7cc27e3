// A raster layer made from a device-independent bitmap handed over in a global memory block
// (from the clipboard, a drop or a scanner). The block is outside data: its header, colour
// table and rows are checked against the block's size before anything is copied.
#include "doc_internal.h"
#include "doc_view_records.h"
#include "vx/pil_paint.h"

#include "os/bitmap.h"
#include "os/gmem.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"

#include <cmath>
#include <cstring>

namespace vx::doc {
namespace {

constexpr int32_t kBmpFormat = 0x2109;  // BMP, uncompressed
constexpr int32_t kBmpFamily = 0x2100;
constexpr char kLayerName[] = "New layer";

struct DibLayout {
    os::bitmap::BitmapInfoHeader header;
    const uint8_t* table;  // 2^bits entries of 4 bytes, or NULL above 8 bits
    int32_t colours;
    const uint8_t* rows;
    uint32_t rowBytes;
    int32_t height;        // rows, top-down or bottom-up
};

// The bitmap's parts inside the block; false for anything that does not fit in it.
bool layout(const uint8_t* data, size_t size, DibLayout& d) {
    if (!os::bitmap::ReadInfoHeader(data, size, &d.header)) return false;
    const uint16_t bits = d.header.bitCount;
    // The engine's bitmaps hold 1, 8 and 24 bits a pixel.
    if (bits != 1 && bits != 8 && bits != 24) return false;
    if (d.header.width <= 0 || d.header.height == 0 || d.header.height == INT32_MIN) return false;
    d.height = d.header.height < 0 ? -d.header.height : d.header.height;
    d.rowBytes = os::bitmap::DibRowBytes(d.header.width, bits);
    if (d.rowBytes == 0 || d.header.size > size) return false;
    size_t at = d.header.size;
    d.colours = 1 << bits;
    d.table = bits <= 8 ? data + at : nullptr;
    if (d.table) at += size_t(d.colours) * 4;
    if (at > size) return false;
    if (uint64_t(d.rowBytes) * uint64_t(d.height) > size - at) return false;
    d.rows = data + at;
    return true;
}

// The layer's raster: an engine bitmap of the rows made into a store.
OBJ_Object* storeOf(const DibLayout& d) {
    SEL_BMAP* b = SEL_BMAP_Alloc(d.header.width, d.height, 32, 0, 1, d.colours);
    if (!b) return nullptr;
    OBJ_Object* store = nullptr;
    if (b->rowBytes == d.rowBytes && b->pixels) {
        memcpy(b->pixels, d.rows, size_t(d.rowBytes) * size_t(d.height));
        SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ROW_ORDER,
                           d.header.height < 0 ? SEL_BMAP_ROWS_TOP_DOWN : SEL_BMAP_ROWS_BOTTOM_UP);
        if (d.table && b->colours) {
            b->colours->coloursUsed = d.colours;
            for (int32_t i = 0; i < d.colours; ++i)
                b->colours->entries[i] = SEL_CLOR_Entry{d.table[4 * i], d.table[4 * i + 1], d.table[4 * i + 2], 0};
        }
        if (PIL_BMAPToRSL(b, &store) != 0) store = nullptr;
    }
    SEL_BMAP_Free(b);
    return store;
}

// A new BMP header of the bitmap's size and resolution, with a colour map of its own.
OBJ_Object* headerOf(const DibLayout& d, int32_t xres, int32_t yres) {
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    if (!h) {
        release(header);
        return nullptr;
    }
    h->format = kBmpFormat;
    if (HEL_NewHeader(h, kBmpFamily) != 0) {
        release(header);
        return nullptr;
    }
    h->width = d.header.width;
    h->imageWidth = uint32_t(d.header.width);
    h->length = d.height;
    h->imageLength = uint32_t(d.height);
    h->xres = xres;
    h->yres = yres;
    h->rotation = 0;
    h->mirror = 0;
    if (h->colours) SEL_CLOR_Free(h->colours);
    h->colours = SEL_CLOR_Alloc(d.colours);
    if (h->colours && d.table) {
        h->colours->coloursUsed = d.colours;
        for (int32_t i = 0; i < d.colours; ++i)
            h->colours->entries[i] = SEL_CLOR_Entry{d.table[4 * i], d.table[4 * i + 1], d.table[4 * i + 2], 0};
    }
    HEL_SetHeaderData(h, kBmpFormat & 0xFF);
    return header;
}

OBJ_Object* layerOf(OBJ_Object* page, const DibLayout& d, int32_t xres, int32_t yres) {
    DocRecord* p = docRec(page);
    if (!p || !isPage(page) || xres <= 0 || yres <= 0) return nullptr;
    OBJ_Object* store = storeOf(d);
    OBJ_Object* header = store ? headerOf(d, xres, yres) : nullptr;
    OBJ_Object* layer = header ? DOC_CreateLayer(kLayerName, p->source, DOC_LOADED, 0, DOC_LAYER_RASTER, 0) : nullptr;
    LayerRecord* l = layerRec(layer);
    if (!l) {
        release(header);
        release(store);
        return nullptr;
    }
    Header* h = HEL_Data(header);
    l->header = header;
    l->content = store;
    l->format = l->saveFormat = kBmpFormat;
    l->dataPresent = 1;
    l->createdLayer = 1;
    l->sourceOrientation = l->targetOrientation = h->rotation;
    if (h->colours) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Copy(h->colours)));
    // Shown in the window that shows the page, else in the page's own view.
    auto* window = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_OF_TYPE, OBJ_TYPE_DOCWIN, 0));
    if (window) DOC_NewView(window, layer);
    if (auto* element = reinterpret_cast<EEL_OBJECT*>(ISL_GetViewProperty(window, layer, DOC_VIEW_DISPLAY_PARAMS))) HEL_HdrToElem(h, element);
    if (MPL_Map* map = layerMap(window, layer)) {
        MPL_SetElemMap(xres, yres, 0, 0, map);
        MPL_SetCOMPloc(0, 0, h->width, h->length, map);
        MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
    }
    OBJ_Object* last = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
    if (OBJ_InsertObjectTrace(page, last ? last : page, layer, VX_HERE) != 0) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return nullptr;
    }
    return layer;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

OBJ_Object* DOC_CreateRasterLayerFromDIB(OBJ_Object* page, VXHANDLE block, int32_t xres, int32_t yres) {
    const size_t size = os::gmem::GlobalSize(block);
    const auto* data = static_cast<const uint8_t*>(os::gmem::GlobalLock(block));
    if (!data) return nullptr;
    DibLayout d{};
    OBJ_Object* layer = layout(data, size, d) ? layerOf(page, d, xres, yres) : nullptr;
    os::gmem::GlobalUnlock(block);
    return layer;
}
