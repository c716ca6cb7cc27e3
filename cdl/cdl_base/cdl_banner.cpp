// The title banner: strips of the face colour falling to black at the left, the group text
// right-aligned with its highlight and shadow, the title in a 16-pixel semi-bold font.
#include "cdl_banner.h"

#include <map>

#include "os/bitmap.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"

namespace vx::cdl {

namespace ow = os::window;
namespace og = os::gdi;
namespace of = os::font;
namespace oc = os::controls;

namespace {

// Owns its GDI handles but has no destructor: Release must run before an entry is erased. Width
// and height are 0 while there is no background.
struct Banner {
    std::string group;
    og::COLORREF titleColour = 0;
    of::HFONT titleFont = 0, groupFont = 0;
    os::bitmap::HBITMAP background = 0;
    int32_t width = 0, height = 0;   // of the background
};

struct BannerState {
    std::map<ow::HWND, Banner> banners;
} g_banners;

// Finds or makes the window's entry; the title colour is read once, when the entry is made. The
// reference stays good while other banners come and go, as a std::map does not move its elements,
// so Paint can hold it across Rebuild.
Banner& Of(ow::HWND w) {
    auto it = g_banners.banners.find(w);
    if (it != g_banners.banners.end()) return it->second;
    Banner& b = g_banners.banners[w];
    b.titleColour = oc::GetSysColor(oc::COLOR_BTNFACE) & 0xFFFFFF;
    return b;
}

void Release(Banner& b) {
    if (b.titleFont) og::DeleteObject(b.titleFont);
    if (b.groupFont) og::DeleteObject(b.groupFont);
    if (b.background) og::DeleteObject(b.background);
    b.titleFont = b.groupFont = 0;
    b.background = 0;
}

// The dialog font's face: the owner dialog's OK button's font.
of::HFONT MakeFont(ow::HWND w, int32_t height, int32_t weight) {
    of::LogFontA lf;
    // Control 1 of the parent is the OK button. Without it, or without a readable font, the face
    // name keeps the LogFontA default.
    if (ow::HWND ok = ow::GetDlgItem(ow::GetParent(w), 1)) {
        of::LogFontA dialog;
        if (of::GetFontLogFont(of::HFONT(ow::SendMessage(ok, oc::WM_GETFONT, 0, 0)), &dialog))
            std::copy(std::begin(dialog.faceName), std::end(dialog.faceName), lf.faceName);
    }
    // A negative height asks for the character height without internal leading, so 16 is passed as
    // -16.
    lf.height = -height;
    lf.weight = weight;
    return of::CreateFontIndirectA(&lf);
}

// The right edge x1 is outside the filled area, so neighbouring strips can share a coordinate
// without overlapping.
void Fill(og::HDC dc, int32_t x0, int32_t x1, int32_t h, og::COLORREF colour) {
    og::HBRUSH brush = og::CreateSolidBrush(colour);
    const og::Rect strip{x0, 0, x1, h};
    og::FillRect(dc, &strip, brush);
    og::DeleteObject(brush);
}

void Paint(ow::HWND w, og::HDC dc) {
    Banner& b = Of(w);
    ow::Rect r{};
    ow::GetClientRect(w, &r);
    // Catches a first paint and a resize alike. Rebuild changes the same map entry, so b shows the
    // new bitmap and size afterwards; with an empty client area it stays without one.
    if (!b.background || b.width != r.right - r.left || b.height != r.bottom - r.top) STitleBanner::Rebuild(w);
    if (b.background) {
        og::HDC mem = og::CreateCompatibleDC(dc);
        const auto old = og::SelectObject(mem, b.background);
        og::BitBlt(dc, 0, 0, b.width, b.height, mem, 0, 0, og::SRCCOPY);
        // The bitmap has to leave the memory DC before that DC is deleted, so that a later Rebuild
        // can delete or replace it.
        og::SelectObject(mem, old);
        og::DeleteDC(mem);
    }
    if (!b.titleFont) b.titleFont = MakeFont(w, 16, 600);
    const std::string title = ow::GetWindowText(w);
    // Keeps the strips visible behind the letters of the title.
    og::SetBkMode(dc, og::TRANSPARENT);
    og::SetTextColor(dc, b.titleColour);
    const auto old = og::SelectObject(dc, b.titleFont);
    og::Rect t{r.left + 5, r.top, r.right, r.bottom};
    of::DrawTextA(dc, title.c_str(), int(title.size()), &t, of::DT_LEFT | of::DT_VCENTER | of::DT_SINGLELINE);
    og::SelectObject(dc, old);
}

intptr_t BannerProc(ow::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case ow::WM_CREATE: Of(w); return ow::DefWindowProc(w, m, wp, lp);
    case ow::WM_PAINT:
        if (og::HDC dc = og::GetDC(w)) {
            Paint(w, dc);
            og::ReleaseDC(w, dc);
        }
        return ow::DefWindowProc(w, m, wp, lp);
    // The DC comes from the sender in wp, so it is not released here.
    case oc::WM_PRINTCLIENT: Paint(w, og::HDC(wp)); return 0;
    // Claims the background as erased, because Paint covers the client area with the bitmap and an
    // erase before it would flicker.
    case ow::WM_ERASEBKGND: return 1;
    case ow::WM_SETTEXT: {
        // The title repaints on every change of its text.
        const intptr_t r = ow::DefWindowProc(w, m, wp, lp);
        // Comes after DefWindowProc has stored the new text, since Paint reads the title back from
        // the window. SetTitle therefore needs no repaint of its own.
        ow::InvalidateRect(w, nullptr, true);
        return r;
    }
    case ow::WM_DESTROY: {
        // Looked up directly and not through Of, which would make a new entry for a window that is
        // going away.
        auto it = g_banners.banners.find(w);
        if (it != g_banners.banners.end()) {
            Release(it->second);
            g_banners.banners.erase(it);
        }
        return 0;
    }
    default: return ow::DefWindowProc(w, m, wp, lp);
    }
}

} // namespace

void STitleBanner::Register() { ow::RegisterClass(kBannerClass, &BannerProc); }

void STitleBanner::SetTitle(ow::HWND banner, const std::string& title) {
    if (banner) ow::SetWindowText(banner, title);
}

void STitleBanner::SetGroupText(ow::HWND banner, const std::string& text) {
    if (!banner) return;
    Banner& b = Of(banner);
    // The background test lets the first call through even with an empty text, which equals the
    // initial group.
    if (b.group == text && b.background) return;
    b.group = text;
    Rebuild(banner);
    ow::InvalidateRect(banner, nullptr, true);
}

std::string STitleBanner::GroupText(ow::HWND banner) {
    auto it = g_banners.banners.find(banner);
    return it == g_banners.banners.end() ? std::string() : it->second.group;
}

void STitleBanner::Rebuild(ow::HWND w) {
    Banner& b = Of(w);
    ow::Rect r{};
    ow::GetClientRect(w, &r);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // The old bitmap and size are cleared first, so the early returns below leave a state that
    // Paint recognises as having no background.
    if (b.background) og::DeleteObject(b.background);
    b.background = 0;
    b.width = b.height = 0;
    if (width <= 0 || height <= 0) return;
    og::HDC screen = og::GetDC(w);
    og::HDC dc = og::CreateCompatibleDC(screen);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    b.background = os::bitmap::CreateCompatibleBitmap(screen, width, height);
    og::ReleaseDC(w, screen);
    if (!b.background) {
        og::DeleteDC(dc);
        return;
    }
    b.width = width, b.height = height;
    const auto oldBitmap = og::SelectObject(dc, b.background);
    const og::COLORREF face = oc::GetSysColor(oc::COLOR_BTNFACE);
    const int32_t c[3] = {int32_t(face & 0xFF), int32_t((face >> 8) & 0xFF), int32_t((face >> 16) & 0xFF)};
    const int32_t step = BannerStripWidth(width);
    int32_t right = width;
    // At width 640 the step is 5 and d runs from 0 to 635. A channel of 192 starts at 192, is 144
    // at d = 320 and 3 in the last strip. As d stays below the width, a level does not go negative
    // and the shifts below are sound.
    for (int32_t d = 0; right - step >= 0; d += step, right -= step)
        Fill(dc, right - step, right, height,
             og::COLORREF(BannerLevel(c[0], d, width)) | og::COLORREF(BannerLevel(c[1], d, width)) << 8 |
                 og::COLORREF(BannerLevel(c[2], d, width)) << 16);
    // Covers what a whole step could not: width 383 gives step 2, 191 strips fill 382 pixels, and
    // the last column at the left becomes black.
    if (right > 0) Fill(dc, 0, right, height, 0);
    if (!b.group.empty()) {
        if (!b.groupFont) b.groupFont = MakeFont(w, 20, 700);
        const auto oldFont = og::SelectObject(dc, b.groupFont);
        og::SetBkMode(dc, og::TRANSPARENT);
        constexpr uint32_t kAlign = of::DT_RIGHT | of::DT_VCENTER | of::DT_SINGLELINE;
        // The highlight copy is drawn first, one pixel right and down of the shadow copy that then
        // covers most of it; the visible rim gives the raised look.
        og::Rect s{1, 1, width - 5 + 1, height + 1};
        og::SetTextColor(dc, oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
        of::DrawTextA(dc, b.group.c_str(), int(b.group.size()), &s, kAlign);
        og::Rect t{0, 0, width - 5, height};
        og::SetTextColor(dc, oc::GetSysColor(oc::COLOR_BTNSHADOW));
        of::DrawTextA(dc, b.group.c_str(), int(b.group.size()), &t, kAlign);
        og::SelectObject(dc, oldFont);
    }
    // A bitmap can be selected into one DC at a time, so it is released here for Paint to select.
    og::SelectObject(dc, oldBitmap);
    og::DeleteDC(dc);
}

} // namespace vx::cdl
