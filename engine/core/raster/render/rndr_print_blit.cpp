// Rendered rasters onto a printer: the band's bitmap (which may be smaller than the band,
// a raster rendered at its own resolution) stretched onto its part of the band, and the
// segment blit for printers that cannot take bitmaps.
#include "rndr_print.h"

#include "os/gdi.h"
#include "os/icm.h"
#include "vx/pil_paint.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/stubs.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/sel_bmap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Contains(const char* text, const char* part) { return text && strstr(text, part) != nullptr; }

int32_t InfoSize(const uint8_t* info) {
    os::bitmap::BitmapInfoHeader h;
    if (!os::bitmap::ReadInfoHeader(info, os::bitmap::kInfoHeaderSize, &h)) return 0;
    const int32_t colours = h.bitCount <= 8 ? (h.clrUsed ? int32_t(h.clrUsed) : 1 << h.bitCount) : 0;
    return int32_t(os::bitmap::kInfoHeaderSize) + colours * 4;
}

// The print's colour transform, from the screen's profile (or sRGB) to the printer's.
struct ColourTransform {
    void* profile = nullptr;
    void* space = nullptr;
    void* transform = nullptr;
    ~ColourTransform() {
        if (transform) PIL_DestroyColorTransform(transform);
        if (profile) PIL_CloseColorProfile(profile);
        RMM_Free(space);
    }
};

// The monitor profile's file name of the active document window's context; empty when it
// has none.
std::string MonitorProfile() {
    OBJ_Object* docwin = COM_GetActiveDocwin();
    if (!docwin) return {};
    const VXHANDLE window = VXHANDLE(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    const VXHANDLE dc = os::bitmap::GetDC(window);
    if (!dc) return {};
    uint32_t size = 0;
    os::icm::GetICMProfileA(dc, &size, nullptr);
    if (size == 0) size = 260;
    std::string name(size_t(size) + 1, '\0');
    const bool ok = os::icm::GetICMProfileA(dc, &size, name.data());
    os::bitmap::ReleaseDC(window, dc);
    if (!ok) return {};
    name.resize(strnlen(name.c_str(), name.size()));
    return name;
}

// Colours of what goes to the printer through the printer's profile, when the mark library
// manages colour and the print asks for it: 24-bit pixels in place, the colour table of an
// 8-bit bitmap's device-independent header (the bitmap's own colour map may be shared).
void ManageColours(const RNDR_PrintStateData* ps, SEL_BMAP* bitmap, uint8_t* info, size_t infoSize, int32_t bits) {
    if (!ps || !ps->colourManagement || !ps->colourProfile[0] || (bits != 24 && bits != 8)) return;
    if (PIL_IsColorMgtAvailable() != 1) return;
    ColourTransform t;
    char printer[sizeof ps->colourProfile + 1] = {};
    memcpy(printer, ps->colourProfile, sizeof ps->colourProfile);
    t.profile = PIL_OpenColorProfileFromFile(printer);
    if (!t.profile) return;
    std::string monitor = MonitorProfile();
    char name[261] = {};
    int32_t made = 0;
    if (!monitor.empty()) {
        memcpy(name, monitor.c_str(), std::min<size_t>(monitor.size(), 260));
        t.space = PIL_GetInputColorSpace(2, name, nullptr, 0, nullptr, nullptr, -1, &made);
    } else {
        t.space = PIL_GetInputColorSpace(0, name, nullptr, 0, nullptr, nullptr, -1, &made);
    }
    if (!t.space) return;
    t.transform = PIL_CreateColorTransform(t.space, t.profile, nullptr);
    if (!t.transform) return;
    if (bits == 24) {
        for (int32_t y = 0; y < bitmap->height; ++y) {
            uint8_t* row = bitmap->pixels + size_t(y) * bitmap->rowBytes;
            PIL_TranslateColor(t.transform, row, int32_t(os::icm::BM_RGBTRIPLETS), bitmap->width, 1, row,
                               int32_t(os::icm::BM_RGBTRIPLETS));
        }
    } else if (infoSize > os::bitmap::kInfoHeaderSize) {
        uint8_t* table = info + os::bitmap::kInfoHeaderSize;
        const int32_t entries = int32_t((infoSize - os::bitmap::kInfoHeaderSize) / 4);
        PIL_TranslateColor(t.transform, table, int32_t(os::icm::BM_xRGBQUADS), entries, 1, table,
                           int32_t(os::icm::BM_xRGBQUADS));
    }
}

} // namespace

namespace vx::rndr {

int32_t PrinterBlit(const COM_GUI* printer, SEL_BMAP* bitmap, const int32_t extents[4], const int32_t update[4],
                    int32_t drawn, const char* deviceName, const RNDR_PrintStateData* colour) {
    if (!printer || !bitmap || !extents || !update) return -1;
    const VXHANDLE dc = printer->dc;
    const int32_t caps = os::gdi::GetDeviceCaps(dc, os::bitmap::RASTERCAPS);
    const auto* pr = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    const bool alternate = pr && pr->alternateStretchMode == 1;
    // Rectangles as left, top, right, bottom (inclusive).
    const int32_t tl = std::max(extents[0], update[0]), tt = std::max(extents[1], update[1]);
    const int32_t tr = std::min(extents[2], update[2]), tb = std::min(extents[3], update[3]);
    if (tr < tl || tb < tt) return 0;
    const int32_t tw = tr - tl + 1, th = tb - tt + 1;
    const double ex = double(bitmap->width) / (update[2] - update[0] + 1);
    const double ey = double(bitmap->height) / (update[3] - update[1] + 1);
    int32_t sx = int32_t(ex * (tl - update[0])), sy = int32_t(ey * (tt - update[1]));
    int32_t sw = int32_t(ex * tw + 0.9999), sh = int32_t(ey * th + 0.9999);
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS));
    uint8_t* info = SEL_GetBitInfoWIN(bitmap);
    if (!info) return -1;
    const size_t infoSize = size_t(InfoSize(info));
    const size_t imageBytes = size_t(bitmap->rowBytes) * size_t(bitmap->height);
    int32_t result = 0;
    VXHANDLE device = 0;
    uint32_t rop = os::gdi::SRCCOPY;
    if (bits == 1) {
        // A plain name test: both words anywhere in the printer's name.
        if (Contains(deviceName, "Acrobat") && Contains(deviceName, "PDFWriter")) {
            SEL_BMAP_FlipVertical(bitmap);
            sx = sy = 0;
            sw = bitmap->width;
            sh = bitmap->height;
        }
        if (alternate && (caps & os::gdi::RC_STRETCHDIB)) {
            // Top-down rows as the bitmap keeps them.
            os::bitmap::BitmapInfoHeader h;
            os::bitmap::ReadInfoHeader(info, os::bitmap::kInfoHeaderSize, &h);
            const bool bottomUp = h.height > 0;
            std::vector<uint8_t> rows(bitmap->pixels, bitmap->pixels + imageBytes);
            if (bottomUp) {
                for (int32_t y = 0; y < bitmap->height / 2; ++y)
                    std::swap_ranges(rows.begin() + ptrdiff_t(y) * bitmap->rowBytes,
                                     rows.begin() + ptrdiff_t(y + 1) * bitmap->rowBytes,
                                     rows.begin() + ptrdiff_t(bitmap->height - 1 - y) * bitmap->rowBytes);
                h.height = -h.height;
                os::bitmap::WriteInfoHeader(h, info);
            }
            if (os::gdi::StretchDIBits(dc, tl, tt, tw, th, sx, sy, sw, sh, rows.data(), rows.size(), info, infoSize,
                                       0, os::gdi::SRCCOPY) == 0)
                result = -1;
            RMM_Free(info);
            return result;
        }
        // Monochrome device bitmaps keep 1 as white, top-down, rows of 2 bytes.
        const size_t row = size_t((bitmap->width + 15) / 16) * 2;
        std::vector<uint8_t> mono(row * size_t(bitmap->height), 0xFF);
        const size_t n = std::min<size_t>(row, size_t(bitmap->rowBytes));
        for (int32_t y = 0; y < bitmap->height; ++y) {
            const int32_t from = bitmap->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? bitmap->height - 1 - y : y;
            const uint8_t* src = bitmap->pixels + size_t(from) * bitmap->rowBytes;
            uint8_t* to = mono.data() + size_t(y) * row;
            if (!bitmap->kindWord) {
                memcpy(to, src, n);
            } else {
                for (size_t i = 0; i < n; ++i) to[i] = uint8_t(~src[i]);
            }
        }
        device = os::bitmap::CreateBitmap(bitmap->width, bitmap->height, 1, 1, mono.data());
        rop = drawn ? os::gdi::SRCAND : os::gdi::SRCCOPY;
    } else if (caps & os::gdi::RC_STRETCHDIB) {
        ManageColours(colour, bitmap, info, infoSize, bits);
        os::bitmap::BitmapInfoHeader h;
        os::bitmap::ReadInfoHeader(info, os::bitmap::kInfoHeaderSize, &h);
        // A bottom-up section counts its source rows from the bottom.
        if (h.height > 0) sy = int32_t((update[3] - tb) * ey);
        if (os::gdi::StretchDIBits(dc, tl, tt, tw, th, sx, sy, sw, sh, bitmap->pixels, imageBytes, info, infoSize,
                                   0, os::gdi::SRCCOPY) == 0)
            result = -1;
        RMM_Free(info);
        return result;
    } else {
        // Before the device bitmap takes the pixels, so that it holds what was translated.
        ManageColours(colour, bitmap, info, infoSize, bits);
        os::bitmap::BitmapInfoHeader h;
        os::bitmap::ReadInfoHeader(info, os::bitmap::kInfoHeaderSize, &h);
        const auto* table = reinterpret_cast<const os::bitmap::RGBQuad*>(info + os::bitmap::kInfoHeaderSize);
        device = os::bitmap::CreateDIBitmap(dc, &h, os::bitmap::CBM_INIT, bitmap->pixels,
                                            infoSize > os::bitmap::kInfoHeaderSize ? table : nullptr, 0);
    }
    RMM_Free(info);
    if (!device) return -1;
    VXHANDLE memory = os::gdi::CreateCompatibleDC(dc);
    if (!memory) {
        os::gdi::DeleteObject(device);
        return -1;
    }
    VXHANDLE old = os::gdi::SelectObject(memory, device);
    if (!os::gdi::StretchBlt(dc, tl, tt, tw, th, memory, sx, sy, sw, sh, rop)) result = -1;
    os::gdi::SelectObject(memory, old);
    os::gdi::DeleteDC(memory);
    os::gdi::DeleteObject(device);
    return result;
}

int32_t RunBlit(const COM_GUI* printer, SEL_BMAP* bitmap, const int32_t update[4]) {
    if (!printer || !bitmap || !update) return -1;
    if (SEL_BMAP_GetAttrib(bitmap, SEL_BMAP_ATTR_BITS) != 1) return 0; // deeper bitmaps draw nothing
    return PIL_BMAPToDC(printer, bitmap, update[0], update[1], bitmap->width, 0);
}

} // namespace vx::rndr
