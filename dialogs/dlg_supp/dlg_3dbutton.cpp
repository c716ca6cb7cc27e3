// Owner-drawn push buttons drawn as grey three-dimensional buttons, with an optional
// picture on the face.
#include <cstdlib>
#include <string>

#include "dlg_pages.h"
#include "dlg_supp.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"

namespace {

namespace ow = os::window;
namespace og = os::gdi;
namespace ob = os::bitmap;
namespace oc = os::controls;

constexpr uint32_t kOdsDisabled = 0x4;
// All four are greys with equal colour bytes, so the byte order of a COLORREF does not matter.
constexpr og::COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF, kDarkGrey = 0x7F7F7F, kLightGrey = 0xC0C0C0;

// Right and bottom are exclusive, as in FillRect, so t to t + 1 is a line one pixel high. Empty
// bars are skipped, and the brush is deleted on each call to avoid leaking GDI objects.
void Bar(og::HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, og::COLORREF c) {
    if (r <= l || b <= t) return;
    og::HBRUSH brush = og::CreateSolidBrush(c);
    og::Rect box{l, t, r, b};
    og::FillRect(dc, &box, brush);
    og::DeleteObject(brush);
}

// A named bitmap: "#<number>" of the library's resources.
os::Handle NamedBitmap(const char* name) {
    if (!name || name[0] != '#') return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(name + 1, &end, 10);
    // "#120" gives 120, while "#", "#12x" and "#70000" give no bitmap.
    if (end == name + 1 || *end || id > 0xFFFF) return 0;
    return os::resource::LoadBitmap(dlg_GetInstance(), uint32_t(id));
}

// Copies (or stretches) a bitmap over a rectangle; false when there is none.
bool PutBitmap(og::HDC dc, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool stretch) {
    os::Handle bitmap = NamedBitmap(name);
    if (!bitmap) return false;
    ob::BitmapObject info{};
    bool done = false;
    if (ob::GetObject(bitmap, &info)) {
        og::HDC mem = ob::CreateCompatibleDC(dc);
        og::HGDIOBJ old = ob::SelectObject(mem, bitmap);
        // Only the stretched copy uses the bitmap's own size; the plain one copies w by h pixels
        // unscaled.
        done = stretch ? og::StretchBlt(dc, x, y, w, h, mem, 0, 0, info.width, info.height, og::SRCCOPY)
                       : og::BitBlt(dc, x, y, w, h, mem, 0, 0, og::SRCCOPY);
        // The old bitmap goes back first, so that ours is no longer selected in a device context
        // when it is destroyed below.
        ob::SelectObject(mem, old);
        ob::DeleteDC(mem);
    }
    os::resource::DestroyPicture(bitmap);
    return done;
}

} // namespace

// Works in two ways: with a focus, down or disabled name, one picture covers the whole button;
// with only up, frame and bevel are drawn here and the picture fills the face.
void dlg_Draw3DButton(const void* record, const char* up, const char* focus, const char* down, const char* disabled,
                      int32_t stretch) {
    auto* d = static_cast<const ow::DrawItemStruct*>(record);
    if (!d || !d->dc || d->ctlType != oc::ODT_BUTTON) return;
    // A change of focus alone redraws nothing.
    if (!(d->itemAction & (ow::ODA_DRAWENTIRE | ow::ODA_SELECT))) return;
    og::HDC dc = d->dc;
    const ow::Rect& r = d->rcItem;
    const bool pressed = d->itemState & ow::ODS_SELECTED;
    const bool off = (d->itemState & kOdsDisabled) || (d->item && !ow::IsWindowEnabled(d->item));
    const bool hasFocus = d->itemState & ow::ODS_FOCUS;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    if (focus || down || disabled) {
        // One picture for the whole button, by state.
        if (!(og::GetDeviceCaps(dc, og::RASTERCAPS) & og::RC_BITBLT)) return;
        // Disabled wins over pressed and pressed over focus, but a state counts only if its
        // picture was named; otherwise the up picture serves.
        const char* name = off && disabled ? disabled : pressed && down ? down : hasFocus && focus ? focus : up;
        if (name) PutBitmap(dc, name, r.left, r.top, w, h, stretch != 0);
        return;
    }
    // Pressing moves the face one pixel right and down at the same size. On a button 60 wide it
    // spans 3 to 57 when up and 4 to 58 when pressed, exactly between the side bars drawn below.
    const int32_t inset = pressed ? 4 : 3;
    const int32_t fx = r.left + inset, fy = r.top + inset, fw = w - 6, fh = h - 6;
    // The face picture is stretched whatever the stretch argument says; without one the face is
    // plain light grey.
    if (!PutBitmap(dc, up, fx, fy, fw, fh, true)) {
        og::Rect face{fx, fy, fx + fw, fy + fh};
        og::FillRect(dc, &face, og::HBRUSH(og::GetStockObject(og::LTGRAY_BRUSH)));
    }
    // Every other pixel is greyed, shifted by one on odd rows, so a disabled face shows through a
    // checkerboard.
    if (off)
        for (int32_t y = fy; y < fy + fh; ++y)
            for (int32_t x = fx + ((y - fy) & 1); x < fx + fw; x += 2) og::SetPixel(dc, x, y, kLightGrey);
    const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // The outer frame, corners left out.
    Bar(dc, l + 1, t, rr - 1, t + 1, kBlack);
    Bar(dc, l + 1, b - 1, rr - 1, b, kBlack);
    Bar(dc, l, t + 1, l + 1, b - 1, kBlack);
    Bar(dc, rr - 1, t + 1, rr, b - 1, kBlack);
    // Colour depth is bits per pixel times planes. A one-bit device has no grey, so the shadow
    // turns white there.
    const int bits = og::GetDeviceCaps(dc, og::BITSPIXEL) * og::GetDeviceCaps(dc, og::PLANES);
    const og::COLORREF shadow = bits < 2 ? kWhite : kDarkGrey;
    // The black frame becomes two pixels thick, and the shadow moves to the top and left so the
    // face looks sunk.
    if (pressed) {
        Bar(dc, l + 1, t + 1, rr - 1, t + 2, kBlack);
        Bar(dc, l + 1, b - 2, rr - 1, b - 1, kBlack);
        Bar(dc, l + 1, t + 1, l + 2, b - 1, kBlack);
        Bar(dc, rr - 2, t + 1, rr - 1, b - 1, kBlack);
        Bar(dc, l + 2, t + 2, rr - 2, t + 4, shadow);
        Bar(dc, l + 2, t + 2, l + 4, b - 2, shadow);
    } else {
        // White goes first, so the shadow takes the bottom left and top right corners where the
        // bars overlap.
        Bar(dc, l + 1, t + 1, rr - 1, t + 3, kWhite);
        Bar(dc, l + 1, t + 1, l + 3, b - 1, kWhite);
        Bar(dc, l + 1, b - 3, rr - 1, b - 1, shadow);
        Bar(dc, rr - 3, t + 1, rr - 1, b - 1, shadow);
    }
}
