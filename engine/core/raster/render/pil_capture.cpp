// Engine bitmaps and device contexts turned into raster stores, and one-bit bitmaps drawn
// onto a device context.
#include "pil_internal.h"

#include "os/bitmap.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace vx::pil;

int32_t CurrentForm(PipeLine* p) {
    Trans* t = ICL_GetCurTrans(p);
    return t ? t->outputForm : TRL_NONE;
}

// The bitmap a memory context holds, swapped out for a 1 x 1 one while it is read.
struct Borrowed {
    os::bitmap::HDC dc = 0;
    os::bitmap::HBITMAP temp = 0, held = 0;
    explicit Borrowed(VXHANDLE context) : dc(context) {
        temp = os::bitmap::CreateCompatibleBitmap(dc, 1, 1);
        if (temp) held = os::bitmap::SelectObject(dc, temp);
    }
    ~Borrowed() {
        if (held) os::bitmap::SelectObject(dc, held);
        if (temp) os::bitmap::DeleteObject(temp);
    }
};

} // namespace

extern "C" {

VX_EXPORT int32_t PIL_BMAPToRSL(SEL_BMAP* bitmap, OBJ_Object** store) {
    if (store) *store = nullptr;
    if (!bitmap || !store) return -1;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        LogNoPipeline(0);
        return -1;
    }
    int32_t r = TRL_OpenBMAPtoLine(p, bitmap);
    const int32_t width = bitmap->width, height = bitmap->height;
    if (r == 0) {
        switch (CurrentForm(p)) {
        case TRL_TBL: r = TRL_OpenMSBtoTBL(p, width); break;
        case TRL_8BIT: break;
        case TRL_RGB: r = TRL_OpenRGBtoBitPlanes(p, 24, width, 8448, 0); break;
        case TRL_NONE: ICL_ClosePipeLine(p); return r;
        default: r = -1; break;
        }
    }
    if (r == 0) r = TRL_OpenRSLWrite(p, height, width, height, width, store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0 && *store) {
        OBJ_DestroyObjectTrace(*store, VX_HERE);
        *store = nullptr;
    }
    return r;
}

VX_EXPORT int32_t PIL_BMAPToDC(const COM_GUI* gui, SEL_BMAP* bitmap, int32_t x, int32_t y, int32_t width,
                               int32_t rotation) {
    if (!gui || !bitmap) return -1;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        LogNoPipeline(0);
        return -1;
    }
    int32_t r = TRL_OpenBMAPtoLine(p, bitmap);
    if (r == 0) {
        switch (CurrentForm(p)) {
        case TRL_TBL: break;
        case TRL_8BIT: case TRL_RGB: case TRL_NONE:
            // Only one-bit bitmaps are drawn this way.
            ICL_ClosePipeLine(p);
            return r;
        default: ICL_ClosePipeLine(p); return -1;
        }
        r = TRL_OpenMSBtoTBL(p, bitmap->width);
        // The bitmap's 1 bits are white: black runs come out after the swap.
        if (r == 0 && bitmap->kindWord == 0) r = TRL_OpenNegate(p);
        if (r == 0) r = TRL_OpenTblToRotDC(p, gui, x, y, 0, rotation, 0, width);
        if (r == 0) r = ICL_PoolCopy(p);
    }
    ICL_ClosePipeLine(p);
    return r;
}

VX_EXPORT OBJ_Object* PIL_GetRastFromDC(VXHANDLE dc, SEL_CLOR** colours, int32_t* bits, int32_t* width,
                                        int32_t* lines) {
    if (!dc || !colours || !bits || !width || !lines) return nullptr;
    *colours = nullptr;
    Borrowed b(dc);
    if (!b.held) return nullptr;
    os::bitmap::BitmapInfoHeader info{};
    info.size = 40;
    if (os::bitmap::GetDIBits(dc, b.held, 0, 0, nullptr, &info, nullptr, os::bitmap::DIB_RGB_COLORS) <= 0 ||
        info.width <= 0 || info.height == 0)
        return nullptr;
    const int32_t own = info.bitCount, ownHeight = info.height < 0 ? -info.height : info.height;
    if (*width <= 0 || *width > info.width) *width = info.width;
    if (*lines <= 0 || *lines > ownHeight) *lines = ownHeight;
    if (*bits <= 0 || *bits > own) *bits = own;
    *bits = std::min(*bits, 24);
    const int32_t want = *bits == 1 ? 1 : *bits <= 8 ? 8 : 24;
    *bits = want;
    // The engine bitmap keeps the context's own depth up to 8 bits, else 24-bit colour.
    const int32_t keep = own == 1 ? 1 : own <= 8 ? 8 : 24;
    const int32_t count = keep == 1 ? 2 : keep == 8 ? 256 : 16777216;
    SEL_BMAP* bm = SEL_BMAP_Alloc(info.width, ownHeight, 32, keep == 1 ? 1 : 0, 0, count);
    if (!bm) return nullptr;
    bm->rowOrder = SEL_BMAP_ROWS_BOTTOM_UP;
    // Rows as the context holds them, bottom-up, at its own depth; wider pixels are cut
    // down to three bytes here.
    os::bitmap::BitmapInfoHeader read = info;
    read.height = ownHeight;
    read.compression = os::bitmap::BI_RGB;
    const uint32_t ownRow = os::bitmap::DibRowBytes(info.width, uint32_t(own));
    std::vector<uint8_t> rows;
    std::vector<os::bitmap::RGBQuad> table(256);
    OBJ_Object* store = nullptr;
    bool ok = ownRow > 0;
    try {
        if (ok) rows.assign(size_t(ownRow) * size_t(ownHeight), 0);
    } catch (...) {
        ok = false;
    }
    if (ok)
        ok = os::bitmap::GetDIBits(dc, b.held, 0, uint32_t(ownHeight), rows.data(), &read, table.data(),
                                   os::bitmap::DIB_RGB_COLORS) > 0;
    if (ok) {
        const size_t copy = std::min<size_t>(ownRow, bm->rowBytes);
        for (int32_t y = 0; y < ownHeight; ++y) {
            const uint8_t* from = rows.data() + size_t(y) * ownRow;
            uint8_t* to = bm->pixels + size_t(y) * bm->rowBytes;
            if (own == 32) {
                for (int32_t x = 0; x < info.width; ++x) memcpy(to + size_t(x) * 3, from + size_t(x) * 4, 3);
            } else if (own == 16) {
                for (int32_t x = 0; x < info.width; ++x) {
                    const uint32_t v = uint32_t(from[x * 2]) | uint32_t(from[x * 2 + 1]) << 8;
                    const uint8_t bl = uint8_t((v & 31) << 3), g = uint8_t(((v >> 5) & 31) << 3),
                                  rd = uint8_t(((v >> 10) & 31) << 3);
                    to[x * 3] = bl, to[x * 3 + 1] = g, to[x * 3 + 2] = rd;
                }
            } else if (own == 24 || own == 8 || own == 1) {
                memcpy(to, from, copy);
            } else {
                ok = false;
            }
        }
        if (keep <= 8) {
            const int32_t n = std::min(256, 1 << keep);
            for (int32_t i = 0; i < n; ++i) {
                bm->colours->entries[i].blue = table[size_t(i)].blue;
                bm->colours->entries[i].green = table[size_t(i)].green;
                bm->colours->entries[i].red = table[size_t(i)].red;
            }
        }
    }
    // Only the asked lines and width: the bitmap is cut before it is read.
    if (ok) {
        bm->height = *lines;
        bm->width = *width;
        // Bottom-up rows: the top lines are the last ones.
        const size_t skip = size_t(ownHeight - *lines) * bm->rowBytes;
        if (skip) memmove(bm->pixels, bm->pixels + skip, size_t(*lines) * bm->rowBytes);
    }
    SEL_CLOR* map = nullptr;
    if (ok) {
        map = want == 1 ? SEL_CLOR_Alloc(2) : want == 8 ? SEL_CLOR_Alloc(256) : SEL_CLOR_Alloc(16777216);
        if (map) {
            if (want == 1) SEL_CLOR_SetDefault(map, 2);
            else if (want == 8) SEL_CLOR_SetDefault(map, 3);
        }
        ok = map != nullptr;
    }
    PipeLine* p = ok ? ICL_OpenPipeLine() : nullptr;
    if (ok && !p) LogNoPipeline(0);
    int32_t r = p ? TRL_OpenBMAPtoLine(p, bm) : -1;
    if (r == 0) {
        const int32_t form = CurrentForm(p);
        if (form == TRL_TBL) {
            r = TRL_OpenMSBtoTBL(p, *width);
            // Run tables count 1 bits as black; a context whose 1 bits are white is swapped.
            const int lum0 = table[0].red + table[0].green + table[0].blue;
            const int lum1 = table[1].red + table[1].green + table[1].blue;
            if (r == 0 && lum1 > lum0) r = TRL_OpenNegate(p);
        } else if (form == TRL_8BIT) {
            if (want == 1) r = TRL_OpenDiffuse(p, *width, map, nullptr, 50);
            else if (want == 8) {
                SEL_CLOR* copy = SEL_CLOR_Duplicate(bm->colours);
                if (copy) {
                    SEL_CLOR_Free(map);
                    map = copy;
                }
            }
        } else if (form == TRL_RGB) {
            r = TRL_OpenRGBtoBitPlanes(p, 24, *width, 11520, 0);
            if (r == 0 && want == 1) r = TRL_OpenDiffuse(p, *width, map, nullptr, 50);
        } else {
            r = -1;
        }
    }
    if (r == 0) r = TRL_OpenRSLWrite(p, *lines, *width, *lines, *width, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    if (p) ICL_ClosePipeLine(p);
    SEL_BMAP_Free(bm);
    Rast* rs = store ? static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)) : nullptr;
    if (r != 0 || !rs) {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        if (map) SEL_CLOR_Free(map);
        return nullptr;
    }
    if (rs->colours) SEL_CLOR_Free(rs->colours);
    rs->colours = map;
    *colours = map;
    return store;
}

} // extern "C"
