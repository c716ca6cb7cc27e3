// Conversions of a loaded raster: a store tiled rows x columns times into a device bitmap
// (one bit, or the depth of a colour map), and engine bitmaps and raster layers made into
// raster paste elements.
#include "pil_internal.h"

#include "os/gdi.h"
#include "vx/isl_edit_data.h"
#include "vx/later.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/trl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

enum : int32_t { kMsgNoMap = 34142, kMsgNoBitmap = 34143, kMsgNoDc = 34144 };

// Module state: the raster capabilities the colour tiler may use (tests take some away).
struct ConversionsState {
    int32_t capsMask = -1;
} g_conversions;

Rast* RastOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

// The rows of a one-bit engine bitmap top-down and padded to 2 bytes, as monochrome device
// bitmaps keep them (1 white).
std::vector<uint8_t> MonoRows(const SEL_BMAP* b) {
    const size_t rowBytes = size_t((b->width + 15) / 16) * 2;
    std::vector<uint8_t> rows(rowBytes * size_t(b->height), 0xFF);
    const size_t copy = std::min<size_t>(rowBytes, b->rowBytes);
    const bool flip = b->kindWord != 0; // value 0 is white there
    for (int32_t y = 0; y < b->height; ++y) {
        const int32_t from = b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? b->height - 1 - y : y;
        const uint8_t* src = b->pixels + size_t(from) * b->rowBytes;
        uint8_t* dst = rows.data() + size_t(y) * rowBytes;
        for (size_t i = 0; i < copy; ++i) dst[i] = flip ? uint8_t(~src[i]) : src[i];
    }
    return rows;
}

// rows x columns copies of `source` (w x h) into a new monochrome bitmap; 0 on failure.
VXHANDLE TileMono(VXHANDLE source, int32_t w, int32_t h, int32_t rows, int32_t columns, uint32_t rop) {
    if (int64_t(w) * columns > INT32_MAX || int64_t(h) * rows > INT32_MAX) return 0;
    VXHANDLE target = os::bitmap::CreateBitmap(w * columns, h * rows, 1, 1, nullptr);
    VXHANDLE from = os::gdi::CreateCompatibleDC(0), to = os::gdi::CreateCompatibleDC(0);
    if (!target || !from || !to) {
        if (target) os::gdi::DeleteObject(target);
        target = 0;
    } else {
        VXHANDLE oldFrom = os::gdi::SelectObject(from, source), oldTo = os::gdi::SelectObject(to, target);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) os::gdi::BitBlt(to, c * w, r * h, w, h, from, 0, 0, rop);
        os::gdi::SelectObject(from, oldFrom);
        os::gdi::SelectObject(to, oldTo);
    }
    if (from) os::gdi::DeleteDC(from);
    if (to) os::gdi::DeleteDC(to);
    return target;
}

// A map showing a store at its own size, its corner at display (0, 0).
void OwnSizeMap(MPL_Map* m, int32_t width, int32_t length) {
    MPL_SetElemMap(1200, 1200, 0, 0, m);
    MPL_SetCOMPloc(0, 0, width, length, m);
    MPL_SetMap(1.0, 1.0, 0, 0, m);
    MPL_SetDISPsize(width, length, m);
    for (int i = 0; i < 2; ++i) {
        MPL_Rect c{0, width - 1, 0, length - 1}, wk, ds;
        MPL_COMPtoWORK(&c, &wk, m);
        MPL_WORKtoDISP(&wk, &ds, m);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), m);
    }
}

} // namespace

namespace vx::pil {

void SetTilerCapsMask(int32_t mask) { g_conversions.capsMask = mask; }

} // namespace vx::pil

namespace {

// Whether a bilevel bitmap's 1 bits are its lighter colour (its type word when both are alike).
bool OnesAreWhite(const SEL_BMAP* b) {
    const SEL_CLOR* c = b->colours;
    if (c && c->entries && c->coloursUsed >= 2) {
        auto light = [](const SEL_CLOR_Entry& e) { return int32_t(e.red) * 30 + e.green * 59 + e.blue * 11; };
        const int32_t l0 = light(c->entries[0]), l1 = light(c->entries[1]);
        if (l0 != l1) return l1 > l0;
    }
    return b->kindWord == 0;
}

} // namespace

extern "C" {

VX_EXPORT VXHANDLE PIL_TileRasterToBitmap(OBJ_Object* store, int32_t rows, int32_t columns) {
    Rast* r = RastOf(store);
    if (!r || rows <= 0 || columns <= 0) return 0;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    RSL_Rect all{0, r->width - 1, 0, r->length - 1};
    int32_t form = TRL_NONE, lines = r->length, pixels = r->width;
    SEL_BMAP* b = nullptr;
    int32_t status = TRL_OpenRSLRead(p, &form, &all, &lines, &pixels, 0, store, nullptr);
    if (status == 0 && pixels > 0 && lines > 0) b = SEL_BMAP_Alloc(pixels, lines, 16, 0, 0, 2);
    if (b) {
        SEL_DSP d{};
        d.more[PIL_DSP_UPDATE_RIGHT] = pixels - 1;
        d.more[PIL_DSP_UPDATE_BOTTOM] = lines - 1;
        status = pil_PaintBitmap(nullptr, nullptr, b, p, 0, &d);
        if (status == 0) status = ICL_PoolCopy(p);
    }
    ICL_ClosePipeLine(p);
    if (!b || status != 0) {
        if (b) SEL_BMAP_Free(b);
        return 0;
    }
    std::vector<uint8_t> bits = MonoRows(b);
    SEL_BMAP_Free(b);
    VXHANDLE one = os::bitmap::CreateBitmap(pixels, lines, 1, 1, bits.data());
    if (!one) return 0;
    VXHANDLE tiled = TileMono(one, pixels, lines, rows, columns, os::gdi::SRCCOPY);
    os::gdi::DeleteObject(one);
    return tiled;
}

VX_EXPORT VXHANDLE PIL_TileRasterToColorBitmap(OBJ_Object* store, int32_t rows, int32_t columns,
                                               const SEL_CLOR* colours) {
    Rast* r = RastOf(store);
    if (!r || rows <= 0 || columns <= 0 || r->width <= 0 || r->length <= 0) return 0;
    if (int64_t(r->width) * columns > INT32_MAX || int64_t(r->length) * rows > INT32_MAX) return 0;
    VXHANDLE dc = os::gdi::CreateCompatibleDC(0);
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP* d = map ? SEL_AllocDSP() : nullptr;
    VXHANDLE second = dc ? os::gdi::CreateCompatibleDC(0) : 0;
    SEL_CLOR* copy = colours ? SEL_CLOR_Duplicate(colours) : SEL_CLOR_Alloc(2);
    SEL_BMAP* b = nullptr;
    PipeLine* p = nullptr;
    VXHANDLE result = 0, first = 0, palette = 0;
    const int32_t w = r->width, h = r->length;
    const int32_t depth = colours ? colours->bits : 1;
    auto cleanup = [&] {
        if (p) ICL_ClosePipeLine(p);
        if (b) SEL_BMAP_Free(b);
        if (first) os::gdi::DeleteObject(first);
        if (palette) os::gdi::DeleteObject(palette);
        if (second) os::gdi::DeleteDC(second);
        if (dc) os::gdi::DeleteDC(dc);
        if (d) RMM_Free(d);
        if (map) MPL_FreeMap(map);
        if (copy) SEL_CLOR_Free(copy);
    };
    if (!map || !d) {
        MSG_LogMsg(-1, kMsgNoMap, 0, 0);
        cleanup();
        return 0;
    }
    if (!dc || !second || !copy) {
        MSG_LogMsg(-1, kMsgNoDc, 0, 0);
        cleanup();
        return 0;
    }
    OwnSizeMap(map, w, h);
    d->more[PIL_DSP_UPDATE_RIGHT] = w - 1;
    d->more[PIL_DSP_UPDATE_BOTTOM] = h - 1;
    p = pil_ResizeRaster(copy, copy, r->colours, store, nullptr, map, d, depth, 1);
    if (!p) {
        cleanup();
        return 0;
    }
    if (depth > 8) b = SEL_BMAP_Alloc(w, h, 32, 0, 0, 16777216);
    else if (depth > 1) b = SEL_BMAP_Alloc(w, h, 32, 0, 0, 256);
    else b = SEL_BMAP_Alloc(w, h, 16, 0, 0, 2);
    if (!b) {
        MSG_LogMsg(-1, kMsgNoBitmap, 0, 0);
        cleanup();
        return 0;
    }
    if (depth > 1 && depth <= 8) SEL_BMAP_SetColours(copy, b);
    if (pil_PaintBitmap(nullptr, nullptr, b, p, 0, d) != 0 || ICL_PoolCopy(p) != 0) {
        cleanup();
        return 0;
    }
    ICL_ClosePipeLine(p);
    p = nullptr;
    if (depth == 1) {
        std::vector<uint8_t> bits = MonoRows(b);
        first = os::bitmap::CreateBitmap(w, h, 1, 1, bits.data());
        // The painter leaves black as 0 bits; the device copy is inverted into the tiles.
        if (first) result = TileMono(first, w, h, rows, columns, os::gdi::NOTSRCCOPY);
        if (!result) MSG_LogMsg(-1, kMsgNoBitmap, 0, 0);
        cleanup();
        return result;
    }
    palette = SEL_GetPaletteWIN(copy);
    uint8_t* info = SEL_GetBitInfoWIN(b);
    if (!info) {
        MSG_LogMsg(-1, kMsgNoBitmap, 0, 0);
        cleanup();
        return 0;
    }
    os::bitmap::BitmapInfoHeader hdr;
    os::bitmap::ReadInfoHeader(info, SEL_BITINFO_SIZE_TRUECOLOUR, &hdr);
    const int32_t colourCount = hdr.bitCount <= 8 ? (hdr.clrUsed ? int32_t(hdr.clrUsed) : 1 << hdr.bitCount) : 0;
    const auto* table = reinterpret_cast<const os::bitmap::RGBQuad*>(info + os::bitmap::kInfoHeaderSize);
    const size_t infoSize = os::bitmap::kInfoHeaderSize + size_t(colourCount) * 4;
    os::bitmap::BitmapInfoHeader big = hdr;
    big.width = w * columns;
    big.height = -(h * rows);
    big.sizeImage = 0;
    void* bigBits = nullptr;
    result = os::gdi::CreateDIBSection(dc, &big, colourCount ? table : nullptr, 0, &bigBits);
    if (!result) {
        RMM_Free(info);
        MSG_LogMsg(-1, kMsgNoBitmap, 0, 0);
        cleanup();
        return 0;
    }
    VXHANDLE oldTarget = os::gdi::SelectObject(second, result);
    const size_t imageBytes = size_t(b->rowBytes) * size_t(h);
    if (os::gdi::GetDeviceCaps(second, os::bitmap::RASTERCAPS) & g_conversions.capsMask & os::gdi::RC_STRETCHDIB) {
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < columns; ++x)
                os::gdi::StretchDIBits(second, x * w, y * h, w, h, 0, 0, w, h, b->pixels, imageBytes, info,
                                       infoSize, 0, os::gdi::SRCCOPY);
    } else {
        // The section the tiles are copied from is filled from the engine bitmap first.
        os::bitmap::BitmapInfoHeader one = hdr;
        void* oneBits = nullptr;
        first = os::gdi::CreateDIBSection(dc, &one, colourCount ? table : nullptr, 0, &oneBits);
        if (first && oneBits) {
            memcpy(oneBits, b->pixels, std::min<size_t>(imageBytes, size_t(os::bitmap::DibRowBytes(w, hdr.bitCount)) * h));
            VXHANDLE oldSource = os::gdi::SelectObject(dc, first);
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < columns; ++x)
                    os::gdi::BitBlt(second, x * w, y * h, w, h, dc, 0, 0, os::gdi::SRCCOPY);
            os::gdi::SelectObject(dc, oldSource);
        }
    }
    os::gdi::SelectObject(second, oldTarget);
    RMM_Free(info);
    cleanup();
    return result;
}

VX_EXPORT EEL_OBJECT* pil_BitmapToPasteElement(SEL_BMAP* bitmap, uint32_t transparent, const MPL_Rect* rect,
                                               int32_t transparency, const MPL_Map* map) {
    if (!bitmap || !rect || !map) return nullptr;
    const auto& elements = vx::later::Get().elements;
    EEL_OBJECT* e = elements.allocObject(EEL_TYPE_PASTE);
    if (!e) return nullptr;
    EEL_PASTE& p = e->u.paste;
    memset(&p, 0, sizeof p);
    p.rect = *rect;
    p.colour = 0x00FFFFFF;
    p.rop = 0;                        // paste mode
    p.colour2 = transparent;          // transparent colour
    p.rop2 = transparency ? 1 : 0;    // transparency mode
    p.open3 = uint32_t(MPL_GetXres(map));
    p.open4 = uint32_t(MPL_GetYres(map));
    p.colourTable = bitmap->colours ? SEL_CLOR_Duplicate(bitmap->colours) : nullptr;
    // A store keeps black as its 1 bits, as the paste is drawn: a bilevel bitmap whose 1 is
    // white goes in negated, its table with it, or its paper would be pasted as a block.
    const bool whiteOnes = SEL_CLOR_GetNumBits(bitmap->colours) == 1 && OnesAreWhite(bitmap);
    const size_t bytes = size_t(bitmap->rowBytes) * size_t(std::max(bitmap->height, 0));
    auto negate = [&] {
        for (size_t i = 0; i < bytes; ++i) bitmap->pixels[i] = uint8_t(~bitmap->pixels[i]);
    };
    if (whiteOnes) {
        negate();
        if (auto* t = static_cast<SEL_CLOR*>(p.colourTable); t && t->entries) std::swap(t->entries[0], t->entries[1]);
    }
    OBJ_Object* store = nullptr;
    const int32_t made = PIL_BMAPToRSL(bitmap, &store);
    if (whiteOnes) negate();
    if (made != 0 || !store) {
        elements.destroyObject(e);
        return nullptr;
    }
    p.raster = store;
    return e;
}

VX_EXPORT EEL_OBJECT* PIL_ConvertRasterLayerToPaste(OBJ_Object* window, OBJ_Object* layer, uint32_t transparent,
                                                    int32_t transparency) {
    if (!layer) return nullptr;
    auto* layerDisplay = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(window, layer, DOC_VIEW_TRANSFORM));
    // No GUI record: with the window's, a view-while-loading render would paint the lines
    // into the window as well.
    const COM_GUI* gui = nullptr;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP));
    OBJ_Object* page = OBJ_GetParentTrace(layer, VX_HERE);
    auto* d = page ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(window, page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
    auto* colours = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(window, layer, DOC_VIEW_PALETTE));
    if (!map || !d || !colours) return nullptr;
    const int32_t n = SEL_CLOR_GetNumBits(colours);
    if (n < 1) return nullptr;
    // A grey page wants at least 8 bits of the bitmap: a one-bit map cannot give them.
    if (d->scaleToGrey && colours->bits == 1 && n < 8) return nullptr;
    int32_t kept[4];
    memcpy(kept, &d->more[PIL_DSP_UPDATE_LEFT], sizeof kept);
    MPL_Rect pageRect{};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&pageRect));
    MPL_Rect shown{};
    MPL_PAGEtoDISP(&pageRect, &shown, map);
    const MPL_Rect u{std::min(shown.x1, shown.x2), std::max(shown.x1, shown.x2), std::min(shown.y1, shown.y2),
                     std::max(shown.y1, shown.y2)};
    d->more[PIL_DSP_UPDATE_LEFT] = u.x1, d->more[PIL_DSP_UPDATE_RIGHT] = u.x2;
    d->more[PIL_DSP_UPDATE_TOP] = u.y1, d->more[PIL_DSP_UPDATE_BOTTOM] = u.y2;
    const int32_t w = u.x2 - u.x1 + 1, h = u.y2 - u.y1 + 1;
    SEL_BMAP* b = n == 1 ? SEL_BMAP_Alloc(w, h, 16, 0, 0, 2) : SEL_BMAP_Alloc(w, h, 32, 0, 0, 1 << std::min(n, 24));
    EEL_OBJECT* element = nullptr;
    if (b) {
        const int32_t depth = std::min(n, colours->bits);
        if (d->scaleToGrey && colours->bits == 1) {
            SEL_CLOR* grey = SEL_CLOR_Alloc(16);
            if (grey) {
                const bool inverted = d->invert != 0;
                SEL_CLOR_SetContinuosColours(grey, SEL_CLOR_EGFtoSEL(inverted ? 0 : 0xFFFFFF),
                                             SEL_CLOR_EGFtoSEL(inverted ? 0xFFFFFF : 0), 1);
                SEL_BMAP_SetColours(grey, b);
                SEL_CLOR_Free(grey);
            }
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, 8);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, 32);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ROW_ORDER, 2);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_COLOURS_USED, 16);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_MODE, 0);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_KIND, 15);
        } else {
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, depth == 1 ? 16 : 32);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ROW_ORDER, depth == 1 ? 1 : 2);
            SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, depth);
            if (depth == colours->bits) SEL_BMAP_SetColours(colours, b);
        }
        if (PIL_RenderRaster(gui, b, layer, map, layerDisplay, d, window) == 0) {
            MPL_Rect xwork{};
            MPL_DISPtoXWORK(&u, &xwork, map);
            element = pil_BitmapToPasteElement(b, transparent, &xwork, transparency, map);
        }
        SEL_BMAP_Free(b);
    }
    memcpy(&d->more[PIL_DSP_UPDATE_LEFT], kept, sizeof kept);
    return element;
}

VX_EXPORT OBJ_Object* PIL_ConvertRasterToVectorLayer(OBJ_Object* window, OBJ_Object* layer, uint32_t transparent,
                                                     int32_t transparency) {
    EEL_OBJECT* e = PIL_ConvertRasterLayerToPaste(window, layer, transparent, transparency);
    if (!e) return nullptr;
    const auto& elements = vx::later::Get().elements;
    OBJ_Object* edit = DOC_CreateNewLayer(8, 1);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP));
    if (edit && map) {
        auto* editMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(window, edit, DOC_VIEW_MAP));
        if (editMap) MPL_SetElemMap(MPL_GetXres(map), MPL_GetYres(map), MPL_GetRotation(map), 0, editMap);
        DOC_SetNewLayerPerms(edit, layer);
        ISL_SetProperty(edit, DOC_PROP_NAME, ISL_GetProperty(layer, DOC_PROP_NAME));
        // The layer's edit data is an object; the element tree hangs from its root group.
        if (EEL_EDTDESC* d = vx::isl::LayerEditData(edit); d && d->root) elements.putObject(d->root, e, map);
    }
    elements.destroyObject(e);
    return edit;
}

} // extern "C"
