/*
 * Icon pictures are decoded from DIB and icon-file bytes, kept in memory as top-down arrays of
 * 0xAARRGGBB colours and mask values, and drawn or turned back into bitmaps on request. The
 * readers, Nearest and Resized work on plain images and touch no shared state. A picture gets a
 * handle through Keep, or is attached under a handle that already exists, and the drawing and
 * query calls then look it up in one shared table. That table has no lock here. The mask holds 1
 * where the surface shows through and 0 where the icon covers it.
 */
#include "os/icon.h"

#include "icon_internal.h"
#include "os/never_destroyed.h"
#include "os/resource.h"
#include "os/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace os::icon {
namespace {

constexpr Handle kIconBase = 0x34000000u;

// A handle in icons but not in own belongs to an attached picture. Keep writes both maps together,
// and DestroyIcon relies on that to decide who ends the icon's life.
struct IconState {
    std::map<Handle, Image> icons;    // made here, or attached to resource pictures
    std::map<Handle, bool> own;       // made here: DestroyIcon forgets them itself
    Handle next = kIconBase;
};
os::BuiltAtLoad<IconState> g_iconsStore{};
IconState& g_icons = g_iconsStore.value();

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Rows are padded to whole 32-bit units: 33 one-bit pixels give (33 + 31) / 32 * 4 = 8 bytes. The
// 64-bit arithmetic keeps the later size checks from wrapping.
uint64_t RowBytes(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// A colour row's pixel x as 0xAARRGGBB.
uint32_t Pixel(const uint8_t* row, int32_t x, uint16_t bits, const std::vector<uint32_t>& table) {
    switch (bits) {
    case 1: case 4: case 8: {
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 2 is in byte 1
        // with shift (2 - 1 - 0) * 4 = 4, and x = 3 has shift 0.
        uint32_t per = 8 / bits, shift = (per - 1 - uint32_t(x) % per) * bits;
        uint32_t index = (row[uint32_t(x) / per] >> shift) & ((1u << bits) - 1);
        // The table may be shorter than the depth allows, so an index past its end reads as black.
        return index < table.size() ? table[index] : 0;
    }
    case 16: {
        uint32_t v = Get16(row + size_t(x) * 2);
        // Repeating the top bits in the low ones spreads 0..31 over the full 0..255: 31 becomes
        // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return five(v >> 10 & 31) << 16 | five(v >> 5 & 31) << 8 | five(v & 31);
    }
    case 24: {
        const uint8_t* p = row + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    default: {
        const uint8_t* p = row + size_t(x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    }
}

HICON Keep(Image image) {
    Handle h = g_icons.next++;
    g_icons.icons[h] = std::move(image);
    g_icons.own[h] = true;
    return h;
}

// The pointer leads into the map itself. It stays good while other icons come and go, but not
// after this icon is erased.
const Image* Find(HICON icon) {
    auto it = g_icons.icons.find(icon);
    return it == g_icons.icons.end() ? nullptr : &it->second;
}

// A bitmap of the image's colours (32 bits, alpha dropped) or of its mask (one bit).
HBITMAP MakeBitmap(const Image& im, bool mask) {
    bitmap::BitmapInfoHeader h;
    h.width = im.width;
    // A negative height asks for a top-down bitmap, which matches the row order of Image, so no
    // flip is needed below.
    h.height = -im.height;
    h.bitCount = mask ? 1 : 32;
    const uint32_t row = bitmap::DibRowBytes(im.width, h.bitCount);
    std::vector<uint8_t> bits(size_t(row) * size_t(im.height));
    for (int32_t y = 0; y < im.height; ++y)
        for (int32_t x = 0; x < im.width; ++x) {
            size_t i = size_t(y) * size_t(im.width) + size_t(x);
            if (mask) {
                if (im.mask[i]) bits[size_t(y) * row + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                uint32_t c = im.colour[i];
                if (im.alpha && (c >> 24) == 0) c = 0;   // see-through parts add nothing to the XOR
                uint8_t* p = &bits[size_t(y) * row + size_t(x) * 4];
                p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
            }
        }
    // A set mask bit becomes white and a clear one black, which is what the AND step in DrawIconEx
    // needs.
    bitmap::RGBQuad mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    return bitmap::CreateDIBitmap(0, &h, bitmap::CBM_INIT, bits.data(), mask ? mono : nullptr,
                                  bitmap::DIB_RGB_COLORS);
}

} // namespace

// Decodes one DIB laid out as header, colour table, colour rows, mask rows. A 32x32 image at 4
// bits with a 40-byte header has its table end at 40 + 16 * 4 = 104, its colours at 104 + 16 * 32
// = 616 and its mask at 616 + 4 * 32 = 744. The target is written on success alone, and PNG data
// is refused.
bool ReadIconImage(const uint8_t* data, size_t size, Image* out) {
    if (!data || !out || size < bitmap::kInfoHeaderSize) return false;
    if (size >= 8 && memcmp(data, kPng, 8) == 0) return false;
    bitmap::BitmapInfoHeader h;
    if (!bitmap::ReadInfoHeader(data, size, &h)) return false;
    // The height counts the colour rows and the mask rows; both run bottom-up.
    if (h.height <= 0 || h.height % 2 || h.width > kMaxSide || h.height / 2 > kMaxSide) return false;
    const int32_t w = h.width, ht = h.height / 2;
    // Depths up to 8 use a table; a count of 0 in the header means the full one, so 8 bits gives
    // 256 entries.
    uint64_t colours = h.bitCount <= 8 ? (h.clrUsed ? h.clrUsed : 1u << h.bitCount) : 0;
    uint64_t at = uint64_t(h.size), tableEnd = at + colours * 4;
    if (tableEnd > size) return false;
    std::vector<uint32_t> table(colours);
    for (uint64_t i = 0; i < colours; ++i) {
        const uint8_t* q = data + at + i * 4;
        table[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
    const uint64_t colourRow = RowBytes(uint64_t(w), h.bitCount), maskRow = RowBytes(uint64_t(w), 1);
    const uint64_t colourEnd = tableEnd + colourRow * uint64_t(ht);
    if (colourEnd > size) return false;
    // A 32-bit image may leave its mask out; its alpha says what shows through then.
    const bool hasMask = colourEnd + maskRow * uint64_t(ht) <= size;
    if (!hasMask && h.bitCount != 32) return false;
    Image im;
    im.width = w;
    im.height = ht;
    im.bitCount = h.bitCount;
    im.colour.resize(size_t(w) * size_t(ht));
    im.mask.resize(size_t(w) * size_t(ht));
    for (int32_t y = 0; y < ht; ++y) {
        // Row 0 of the image is the last one stored, hence the count back from ht - 1.
        const uint8_t* row = data + tableEnd + colourRow * uint64_t(ht - 1 - y);
        for (int32_t x = 0; x < w; ++x) im.colour[size_t(y) * size_t(w) + size_t(x)] = Pixel(row, x, h.bitCount, table);
    }
    // A 32-bit image whose alpha bytes are all zero counts as having no alpha, and is then drawn
    // through its mask instead of vanishing.
    if (h.bitCount == 32)
        for (uint32_t c : im.colour) im.alpha |= (c >> 24) != 0;
    for (int32_t y = 0; y < ht; ++y)
        for (int32_t x = 0; x < w; ++x) {
            size_t i = size_t(y) * size_t(w) + size_t(x);
            if (hasMask) {
                const uint8_t* row = data + colourEnd + maskRow * uint64_t(ht - 1 - y);
                im.mask[i] = (row[x / 8] >> (7 - x % 8)) & 1;
            } else {
                im.mask[i] = (im.colour[i] >> 24) == 0;
            }
        }
    *out = std::move(im);
    return true;
}

// Collects the images that decode and skips entries that don't; the call fails if none is left.
// Sizes and depth come from the images, not from the directory entries.
bool ReadIconFile(const uint8_t* data, size_t size, std::vector<Image>* out) {
    if (!data || !out || size < 6) return false;
    uint32_t type = Get16(data + 2), count = Get16(data + 4);
    if (Get16(data) != 0 || (type != 1 && type != 2) || count == 0 || 6 + uint64_t(count) * 16 > size) return false;
    std::vector<Image> found;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + size_t(i) * 16;
        uint64_t length = Get32(e + 8), offset = Get32(e + 12);
        // The offset is tested first so that size - offset cannot wrap below zero.
        if (offset > size || length > size - offset) continue;
        Image im;
        if (ReadIconImage(data + offset, size_t(length), &im)) found.push_back(std::move(im));
    }
    if (found.empty()) return false;
    *out = std::move(found);
    return true;
}

// The miss is the larger of the width and height differences. Asked for 32x32 with 16x16 and 48x48
// on hand, both miss by 16, so the deeper one wins, or the earlier at equal depth. The result
// points into the caller's vector, and is null when that is empty.
const Image* Nearest(const std::vector<Image>& images, int32_t width, int32_t height) {
    const Image* best = nullptr;
    int64_t bestMiss = 0;
    for (const Image& im : images) {
        int64_t miss = std::max(std::llabs(int64_t(im.width) - width), std::llabs(int64_t(im.height) - height));
        if (!best || miss < bestMiss || (miss == bestMiss && im.bitCount > best->bitCount)) best = &im, bestMiss = miss;
    }
    return best;
}

Image Resized(const Image& image, int32_t width, int32_t height) {
    if ((width == image.width && height == image.height) || width <= 0 || height <= 0 || image.width <= 0 ||
        image.height <= 0)
        return image;
    Image out;
    out.width = width;
    out.height = height;
    out.bitCount = image.bitCount;
    out.alpha = image.alpha;
    out.colour.resize(size_t(width) * size_t(height));
    out.mask.resize(out.colour.size());
    for (int32_t y = 0; y < height; ++y) {
        // Samples the source at the centre of the target pixel. Going from 4 rows to 2 picks rows
        // 1 and 3; going from 2 to 4 picks 0, 0, 1, 1. The result stays below image.height.
        size_t sy = size_t((int64_t(2 * y + 1) * image.height) / (2 * int64_t(height)));
        for (int32_t x = 0; x < width; ++x) {
            size_t sx = size_t((int64_t(2 * x + 1) * image.width) / (2 * int64_t(width)));
            out.colour[size_t(y) * size_t(width) + size_t(x)] = image.colour[sy * size_t(image.width) + sx];
            out.mask[size_t(y) * size_t(width) + size_t(x)] = image.mask[sy * size_t(image.width) + sx];
        }
    }
    return out;
}

HICON CreateIconFromImage(const Image& image) {
    // The drawing code indexes both arrays by width and height without checking, so their lengths
    // must match here.
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide ||
        image.colour.size() != size_t(image.width) * size_t(image.height) || image.mask.size() != image.colour.size())
        return 0;
    return Keep(image);
}

// Copies the pixels out of the caller's bitmaps, which stay the caller's to delete. The colour
// bitmap is required; the mask is optional.
HICON CreateIconIndirect(const IconInfo* info) {
    if (!info || !info->colour) return 0;
    bitmap::BitmapObject c{}, m{};
    if (!bitmap::GetObject(info->colour, &c) || c.width <= 0 || c.height <= 0 || c.width > kMaxSide ||
        c.height > kMaxSide)
        return 0;
    bool mask = info->mask && bitmap::GetObject(info->mask, &m);
    HDC dc = bitmap::CreateCompatibleDC(0);
    if (!dc) return 0;
    Image im;
    im.width = c.width;
    im.height = c.height;
    im.bitCount = c.bitsPixel;
    im.colour.resize(size_t(c.width) * size_t(c.height));
    // Zero means covered, so with no mask, or beyond the edge of a smaller one, the icon is
    // opaque.
    im.mask.assign(im.colour.size(), 0);
    Handle old = bitmap::SelectObject(dc, info->colour);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            uint32_t v = gdi::GetPixel(dc, x, y);   // 0x00BBGGRR
            // Swaps red and blue: 0x00332211 becomes 0x00112233. The alpha byte stays 0.
            im.colour[size_t(y) * size_t(c.width) + size_t(x)] = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        }
    if (mask && bitmap::SelectObject(dc, info->mask))
        for (int32_t y = 0; y < std::min(c.height, m.height); ++y)
            for (int32_t x = 0; x < std::min(c.width, m.width); ++x)
                im.mask[size_t(y) * size_t(c.width) + size_t(x)] = gdi::GetPixel(dc, x, y) != 0;
    bitmap::SelectObject(dc, old);
    bitmap::DeleteDC(dc);
    return Keep(std::move(im));
}

bool GetIconImage(HICON icon, Image* out) {
    const Image* im = Find(icon);
    if (!im || !out) return false;
    *out = *im;
    return true;
}

// Hands out two new bitmaps that the caller must delete; if either cannot be made, the other is
// freed. The hotspot is worked out as the centre.
bool GetIconInfo(HICON icon, IconInfo* out) {
    const Image* im = Find(icon);
    if (!im || !out) return false;
    IconInfo info;
    info.xHotspot = uint32_t(im->width / 2);
    info.yHotspot = uint32_t(im->height / 2);
    info.colour = MakeBitmap(*im, false);
    info.mask = MakeBitmap(*im, true);
    if (!info.colour || !info.mask) {
        if (info.colour) bitmap::DeleteObject(info.colour);
        if (info.mask) bitmap::DeleteObject(info.mask);
        return false;
    }
    *out = info;
    return true;
}

bool DestroyIcon(HICON icon) {
    // The erase doubles as the ownership test: it removes nothing for an attached picture, which
    // goes to the resource code instead.
    if (g_icons.own.erase(icon)) return g_icons.icons.erase(icon) != 0;
    return resource::DestroyPicture(icon);
}

bool DrawIconEx(HDC dc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy, uint32_t, HBRUSH brush,
                uint32_t flags) {
    const Image* im = Find(icon);
    if (!im || !(flags & DI_NORMAL)) return false;
    // A zero size means the system icon size with DI_DEFAULTSIZE, and the image's own size without
    // it.
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? window::GetSystemMetrics(window::SM_CXICON) : im->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? window::GetSystemMetrics(window::SM_CYICON) : im->height;
    if (cx <= 0 || cy <= 0 || cx > 1 << 15 || cy > 1 << 15) return false;
    if (brush) {
        gdi::Rect r{x, y, x + cx, y + cy};
        gdi::FillRect(dc, &r, brush);
    }
    if (im->alpha && (flags & DI_NORMAL) == DI_NORMAL) {
        // Blended by alpha, pixel by pixel, over the part the clip lets through.
        gdi::Rect box{};
        if (gdi::GetClipBox(dc, &box) == gdi::ERROR) return false;
        // Turns the clip box into a range of icon columns, so hidden pixels are never visited:
        // with x = 10 and box.left = 14, drawing starts at column 4. The 64-bit subtraction avoids
        // overflow.
        const int64_t i0 = std::clamp<int64_t>(int64_t(box.left) - x, 0, cx), i1 = std::clamp<int64_t>(int64_t(box.right) - x, 0, cx);
        const int64_t j0 = std::clamp<int64_t>(int64_t(box.top) - y, 0, cy), j1 = std::clamp<int64_t>(int64_t(box.bottom) - y, 0, cy);
        bool any = false;
        for (int32_t j = int32_t(j0); j < j1; ++j) {
            size_t sy = size_t((int64_t(2 * j + 1) * im->height) / (2 * int64_t(cy)));
            for (int32_t i = int32_t(i0); i < i1; ++i) {
                size_t sx = size_t((int64_t(2 * i + 1) * im->width) / (2 * int64_t(cx)));
                uint32_t c = im->colour[sy * size_t(im->width) + sx], a = c >> 24;
                if (a == 0) continue;
                uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                if (a < 255) {
                    uint32_t under = gdi::GetPixel(dc, x + i, y + j);
                    if (under == bitmap::CLR_INVALID) continue;
                    // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives
                    // (25600 + 12700 + 127) / 255 = 150.
                    auto mix = [a](uint32_t s, uint32_t d) { return (s * a + d * (255 - a) + 127) / 255; };
                    r = mix(r, under & 0xFF), g = mix(g, under >> 8 & 0xFF), b = mix(b, under >> 16 & 0xFF);
                }
                any |= gdi::SetPixel(dc, x + i, y + j, bitmap::RGB(uint8_t(r), uint8_t(g), uint8_t(b))) !=
                       bitmap::CLR_INVALID;
            }
        }
        (void)any;
        return true;
    }
    // The mask ANDed in, then the colours XORed: black and white of the mask are the
    // surface's own, whatever text and background colours the context holds.
    HBITMAP mask = MakeBitmap(*im, true), colour = MakeBitmap(*im, false);
    HDC mem = bitmap::CreateCompatibleDC(dc);
    bool ok = mask && colour && mem;
    if (ok) {
        // Clear mask bits take the text colour and set bits the background colour. Black then
        // clears the surface under the icon, and white leaves it as it was for the XOR.
        bitmap::COLORREF text = gdi::SetTextColor(dc, 0), back = gdi::SetBkColor(dc, 0xFFFFFF);
        int stretch = gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
        const bool both = (flags & DI_NORMAL) == DI_NORMAL;
        Handle old = bitmap::SelectObject(mem, mask);
        // With one flag alone there is nothing to combine, so that part is copied plainly.
        if (flags & DI_MASK) ok &= gdi::StretchBlt(dc, x, y, cx, cy, mem, 0, 0, im->width, im->height,
                                                   both ? gdi::SRCAND : gdi::SRCCOPY);
        bitmap::SelectObject(mem, colour);
        if (flags & DI_IMAGE) ok &= gdi::StretchBlt(dc, x, y, cx, cy, mem, 0, 0, im->width, im->height,
                                                    both ? gdi::SRCINVERT : gdi::SRCCOPY);
        // The bitmaps must be out of the memory context before they are deleted, and the caller's
        // context gets its own settings back.
        bitmap::SelectObject(mem, old);
        gdi::SetStretchBltMode(dc, stretch);
        gdi::SetBkColor(dc, back);
        gdi::SetTextColor(dc, text);
    }
    if (mem) bitmap::DeleteDC(mem);
    if (mask) bitmap::DeleteObject(mask);
    if (colour) bitmap::DeleteObject(colour);
    return ok;
}

bool DrawIcon(HDC dc, int32_t x, int32_t y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, 0, DI_NORMAL | DI_DEFAULTSIZE);
}

namespace detail {

// Replaces an image already held for this picture. It sets no own flag, so DestroyIcon passes the
// handle on.
void Attach(Handle picture, Image image) { g_icons.icons[picture] = std::move(image); }
void Detach(Handle picture) {
    // Icons made by Keep are left alone; DestroyIcon ends those.
    if (!g_icons.own.count(picture)) g_icons.icons.erase(picture);
}

} // namespace detail
} // namespace os::icon
