// Icons: pictures with a transparency mask, read from icon files (a directory of images,
// each a device-independent bitmap of twice its height: the colour rows, then a one-bit
// AND mask) and painted through a device context as the mask ANDed and the colours
// XORed in, or blended by their alpha when 32-bit images carry one.
#pragma once

#include "os/export.h"
#include "os/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

OS_API_BEGIN
namespace os::icon {

using HICON = Handle;
using os::gdi::HBRUSH;
using os::gdi::HDC;
using os::bitmap::HBITMAP;

// One image of an icon, top-down. colour: 0xAARRGGBB (alpha 0 where the image has none);
// mask: 1 where the surface shows through.
struct Image {
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    bool alpha = false;   // 32-bit colours whose alpha is used
    std::vector<uint32_t> colour;
    std::vector<uint8_t> mask;
};

constexpr int32_t kMaxSide = 256;

// An icon or cursor file from outside bytes: every entry whose image is a well-formed
// bitmap of at most 256 x 256 pixels (PNG images are passed over). False when the
// directory is malformed or no entry can be read.
bool ReadIconFile(const uint8_t* data, size_t size, std::vector<Image>* out);
// One image as an icon resource keeps it: header, colour table, colour rows, mask rows.
bool ReadIconImage(const uint8_t* data, size_t size, Image* out);
// The image nearest a size (by the larger side's difference, then the deeper colours).
const Image* Nearest(const std::vector<Image>& images, int32_t width, int32_t height);
// The image resampled to a size (nearest pixel centres).
Image Resized(const Image& image, int32_t width, int32_t height);

// As the platform describes an icon: its hot spot and copies of its mask (one bit per
// pixel, white where the surface shows through) and colour bitmaps, which the caller deletes.
struct IconInfo {
    bool icon = true;
    uint32_t xHotspot = 0, yHotspot = 0;
    HBITMAP mask = 0, colour = 0;
};

HICON CreateIconFromImage(const Image& image);
// From bitmaps (read, not kept): the colour bitmap gives the size, the mask's white pixels
// are transparent; without a colour bitmap nothing is made.
HICON CreateIconIndirect(const IconInfo* info);
bool GetIconInfo(HICON icon, IconInfo* out);
bool GetIconImage(HICON icon, Image* out);
bool DestroyIcon(HICON icon);

enum : uint32_t { DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3, DI_DEFAULTSIZE = 8 };
// At (x, y) in logical units; cx, cy 0: the icon's own size, or with DI_DEFAULTSIZE the
// system's icon size. A brush fills the rectangle first. step (animation frames) is unused.
bool DrawIconEx(HDC dc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy, uint32_t step, HBRUSH brush,
                uint32_t flags);
// At the system's icon size.
bool DrawIcon(HDC dc, int32_t x, int32_t y, HICON icon);

} // namespace os::icon
OS_API_END
