// A pasted raster's pixels as the tests compare them: bilevel rows as P4, any paste as RGB.
#pragma once

#include "vx/eel.h"
#include "vx/icl.h"
#include "vx/obj.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/trl.h"

#include <string>

namespace hpgl_rtl_pixels {

// A sink stage that appends each data message to the string in order of arrival. No row marks are
// kept, so the caller must find its rows by their length in bytes. Messages other than data are
// ignored, as are messages with a null data pointer.
inline int32_t CollectRows(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* rows = static_cast<std::string*>(context);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p))
        if (in->data) rows->append(reinterpret_cast<char*>(in->data), in->length);
    return 0;
}

// A bilevel raster as P4 rows (1 = ink).
inline std::string Bits(OBJ_Object* store, int32_t* w, int32_t* h) {
    auto* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    *w = r->width;
    *h = r->length;
    // The ends are inclusive: a raster of 100 by 50 gives {0, 99, 0, 49}.
    RSL_Rect rect{0, r->width - 1, 0, r->length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    std::string rows;
    PipeLine* p = ICL_OpenPipeLine();
    // Each step runs only if the one before returned 0, yet the pipe is closed either way. After a
    // failure the string comes back empty while width and height are already set.
    int32_t res = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (res == 0 && f == TRL_TBL) res = TRL_OpenTBLtoMSB(p, r->width);
    if (res == 0) res = ICL_AddTransToPipe(p, CollectRows, &rows, 0, ICL_KIND_SINK, TRL_MSB);
    if (res == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return rows;
}

// Three bytes to a pixel in red, green, blue order, row after row from the top. An empty px means
// that the pixels couldn't be read.
struct Rgb {
    int32_t w = 0, h = 0;
    std::string px;
};

// A paste's raster as RGB pixels, through its colour map when it holds indexes.
inline Rgb PastePixels(const EEL_PASTE& paste) {
    auto* r = static_cast<Rast*>(OBJ_PrivateDataTrace(paste.raster, VX_HERE));
    Rgb img;
    img.w = r->width;
    img.h = r->length;
    RSL_Rect rect{0, r->width - 1, 0, r->length - 1};
    // The stream's form, set when the read is opened, later decides how the collected bytes are
    // laid out.
    int32_t form = 0, lines = 0, pixels = 0;
    std::string rows;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t res = TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, paste.raster, nullptr);
    if (res == 0 && form == TRL_TBL) res = TRL_OpenTBLtoMSB(p, r->width);
    if (res == 0) res = ICL_AddTransToPipe(p, CollectRows, &rows, 0, ICL_KIND_SINK, form == TRL_TBL ? TRL_MSB : form);
    if (res == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    const auto* map = static_cast<const SEL_CLOR*>(paste.colourTable);
    const size_t w = size_t(img.w), n = w * size_t(img.h);
    auto colour = [&](uint32_t i) {
        // An index beyond the map, or any index without a map, gives the marker 1, 2, 3 rather
        // than a read past the entries, so it shows up in a comparison.
        if (!map || int32_t(i) >= map->coloursUsed) return std::string("\x01\x02\x03", 3);  // no such colour
        return std::string{char(map->entries[i].red), char(map->entries[i].green), char(map->entries[i].blue)};
    };
    // With w = 4, the blue of pixel 3 in row 1 is at (1 * 3 + 2) * 4 + 3 = 23, the last of the 24
    // bytes of a two-row image.
    if (form == TRL_PLANES && rows.size() >= n * 3) {
        // A line of each of red, green and blue in turn.
        for (size_t y = 0; y < size_t(img.h); y++)
            for (size_t x = 0; x < w; x++)
                for (size_t k = 0; k < 3; k++) img.px += rows[(y * 3 + k) * w + x];
    } else if (form == TRL_MSB && r->planes == 1 && rows.size() < n) {
        // Rows are padded to whole bytes and the leftmost pixel is the high bit. A width of 10
        // takes 2 bytes, and pixel 9 is bit 6 of the second.
        const size_t stride = (w + 7) / 8;
        if (rows.size() < stride * size_t(img.h)) return {};
        for (size_t y = 0; y < size_t(img.h); y++)
            for (size_t x = 0; x < w; x++) img.px += colour((uint8_t(rows[y * stride + x / 8]) >> (7 - x % 8)) & 1);
    } else if (rows.size() >= n) {
        // One byte to a pixel, each an index into the colour map.
        for (size_t i = 0; i < n; i++) img.px += colour(uint8_t(rows[i]));
    }
    return img;
}

}  // namespace hpgl_rtl_pixels
