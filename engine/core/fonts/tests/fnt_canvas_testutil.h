// A white 1-bit bitmap in a memory context with the GUI record that draws into it, for
// the tests that look at the ink fonts leave.
#pragma once

#include <cstdint>
#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"

namespace fnttest {

template <int W, int H>
struct MonoCanvas {
    static constexpr int kW = W, kH = H;
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::Handle bm = os::bitmap::CreateBitmap(kW, kH, 1, 1, nullptr);
    os::Handle old = os::gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    MonoCanvas() {
        gui.dc = VXHANDLE(dc);
        Clear();
    }
    ~MonoCanvas() {
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
    }
    MonoCanvas(const MonoCanvas&) = delete;
    MonoCanvas& operator=(const MonoCanvas&) = delete;
    void Clear() { os::gdi::PatBlt(dc, 0, 0, kW, kH, os::gdi::WHITENESS); }
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < kW && y < kH && (os::gdi::GetPixel(dc, x, y) & 0xFFFFFF) == 0;
    }
    int32_t InkCount() const {
        int32_t n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += Ink(x, y);
        return n;
    }
    // Row by row, true for ink.
    std::vector<bool> InkMap() const {
        std::vector<bool> v(size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y * kW + x)] = Ink(x, y);
        return v;
    }
};

} // namespace fnttest
