// Icon files from outside bytes: read, each image made an icon, drawn at its size and
// stretched, described and made again from its bitmaps.
#include "os/gdi.h"
#include "os/icon.h"

#include <climits>
#include <cstdint>
#include <vector>

// Reads the input both as a single image and as an icon file, and sends each image found through
// the same round: create, draw three ways, take apart, rebuild and destroy. All of them draw on
// one 48 by 48 surface.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace os;
    std::vector<icon::Image> images;
    icon::Image one;
    if (icon::ReadIconImage(data, size, &one)) images.push_back(one);
    std::vector<icon::Image> listed;
    if (icon::ReadIconFile(data, size, &listed)) images.insert(images.end(), listed.begin(), listed.end());
    if (images.empty()) return 0;
    icon::Nearest(images, 32, 32);
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    bitmap::HBITMAP surface = bitmap::CreateBitmap(48, 48, 1, 32, nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, surface);
    for (const icon::Image& im : images) {
        // Colour and mask must each hold one entry per pixel; a reader that breaks this stops the
        // run here.
        if (im.colour.size() != size_t(im.width) * size_t(im.height) || im.mask.size() != im.colour.size())
            __builtin_trap();
        icon::HICON h = icon::CreateIconFromImage(im);
        if (!h) __builtin_trap();
        icon::DrawIconEx(dc, -3, 5, h, 0, 0, 0, 0, icon::DI_NORMAL);
        icon::DrawIconEx(dc, 7, -2, h, 40, 17, 0, 0, icon::DI_MASK);
        // 32768 added to INT32_MAX - 9 passes the 32-bit range, so the far edge can't be found in
        // plain int32_t arithmetic.
        icon::DrawIconEx(dc, INT32_MIN + 3, INT32_MAX - 9, h, 1 << 15, 1 << 15, 0, 0, icon::DI_NORMAL);
        icon::IconInfo info;
        if (icon::GetIconInfo(h, &info)) {
            icon::HICON again = icon::CreateIconIndirect(&info);
            icon::DrawIcon(dc, 1, 1, again);
            icon::DestroyIcon(again);
            // GetIconInfo hands its caller two bitmaps, so both are deleted here.
            gdi::DeleteObject(info.colour);
            gdi::DeleteObject(info.mask);
        }
        icon::DestroyIcon(h);
    }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(surface);
    gdi::DeleteDC(dc);
    return 0;
}
