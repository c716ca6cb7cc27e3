// A one-bit 96 x 48 surface selected into a memory context, with the GUI record that names
// it, for fuzz targets that draw what they read.
#pragma once

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"

namespace vxfuzz {

struct Surface {
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::Handle bm = os::bitmap::CreateBitmap(96, 48, 1, 1, nullptr);
    os::Handle old = os::gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    Surface() { gui.dc = VXHANDLE(dc); }
    ~Surface() {
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
    }
};

} // namespace vxfuzz
