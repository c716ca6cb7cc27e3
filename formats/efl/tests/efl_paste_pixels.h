// A paste's raster as a binary PPM, through the raster engine's own bitmap of the store: the
// tests compare what came back with peers' pictures and with the raster that went in.
#pragma once

#include "os/bitmap.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/obj.h"
#include "vx/pil.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" VXHANDLE PIL_TileRasterToColorBitmap(OBJ_Object* store, int32_t rows, int32_t columns, const SEL_CLOR* colours);

namespace efltest {

// False when the store gives no bitmap.
inline bool StoreToPpm(OBJ_Object* store, const SEL_CLOR* colours, const std::string& path) {
    namespace bm = os::bitmap;
    const VXHANDLE b = PIL_TileRasterToColorBitmap(store, 1, 1, colours);
    if (!b) return false;
    bm::HDC dc = bm::CreateCompatibleDC(0);
    bm::BitmapInfoHeader h{};
    std::vector<bm::RGBQuad> table(256);
    bool ok = bm::GetDIBits(dc, b, 0, 0, nullptr, &h, table.data(), bm::DIB_RGB_COLORS) > 0 && h.width > 0 && h.height > 0;
    const uint32_t row = ok ? bm::DibRowBytes(h.width, h.bitCount) : 0;
    std::vector<uint8_t> bits(size_t(row) * size_t(h.height));
    bm::BitmapInfoHeader want = h;
    want.height = -h.height;   // top-down
    ok = ok && row && bm::GetDIBits(dc, b, 0, uint32_t(h.height), bits.data(), &want, table.data(), bm::DIB_RGB_COLORS) > 0;
    bm::DeleteDC(dc);
    bm::DeleteObject(b);
    if (!ok) return false;
    std::string out = "P6\n" + std::to_string(h.width) + " " + std::to_string(h.height) + "\n255\n";
    for (int32_t y = 0; y < h.height; ++y) {
        const uint8_t* r = bits.data() + size_t(y) * row;
        for (int32_t x = 0; x < h.width; ++x) {
            uint8_t red, green, blue;
            if (h.bitCount <= 8) {
                const uint32_t bit = uint32_t(x) * h.bitCount;
                const uint32_t i = (r[bit / 8] >> (8 - h.bitCount - bit % 8)) & ((1u << h.bitCount) - 1);
                red = table[i].red, green = table[i].green, blue = table[i].blue;
            } else {
                const size_t step = h.bitCount / 8;
                blue = r[step * x], green = r[step * x + 1], red = r[step * x + 2];
            }
            out += char(red), out += char(green), out += char(blue);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

// A one-bit store saved by the raster save as a G4 TIFF (its ink black), then a PBM made of
// it by ImageMagick; false when either fails.
inline bool StoreToPbm(OBJ_Object* store, const std::string& path) {
    const Rast* r = store ? static_cast<const Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)) : nullptr;
    if (!r) return false;
    const std::string tif = path + ".tif";
    FLR_FileSpec spec{};
    const size_t slash = tif.rfind('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", tif.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", tif.substr(slash + 1).c_str());
    OBJ_Object* f = nullptr;
    if (FLR_OpenFile(&spec, FLR_CREATE, &f) != 0 || !f) return false;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    h->length = h->imageLength = r->length;
    h->width = h->imageWidth = r->width;
    h->xres = h->yres = 300;
    const bool saved = PIL_SaveRast(store, f, header, nullptr, 768 | 4, 0, nullptr, nullptr, nullptr, -1, nullptr) == 0;
    FLR_Close(f);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    return saved && std::system(("convert '" + tif + "' 'pbm:" + path + "'").c_str()) == 0;
}

} // namespace efltest
