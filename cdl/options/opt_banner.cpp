// The title banner: 128 strips of the highlight colour darkening to the right, the title in
// a 16-pixel semi-bold font on the left, the group's name shadowed on the right.
#include "opt_banner.h"

#include "opt_state.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"

namespace vx::cdl {

namespace ow = os::window;
namespace og = os::gdi;
namespace of = os::font;

namespace {

void Paint(ow::HWND w, og::HDC dc) {
    ow::Rect r{};
    ow::GetClientRect(w, &r);
    const int32_t width = r.right - r.left;
    const og::COLORREF base = os::controls::GetSysColor(os::controls::COLOR_HIGHLIGHT);
    const int32_t c[3] = {int32_t(base & 0xFF), int32_t((base >> 8) & 0xFF), int32_t((base >> 16) & 0xFF)};
    for (int32_t i = 0; i < kBannerStrips; ++i) {
        const int32_t x0 = i * width / kBannerStrips, x1 = (i + 1) * width / kBannerStrips;
        if (x1 <= x0) continue;
        const og::COLORREF colour = og::COLORREF(BannerLevel(c[0], x0, width)) |
                                    og::COLORREF(BannerLevel(c[1], x0, width)) << 8 |
                                    og::COLORREF(BannerLevel(c[2], x0, width)) << 16;
        og::HBRUSH brush = og::CreateSolidBrush(colour);
        const og::Rect strip{x0, r.top, x1, r.bottom};
        og::FillRect(dc, &strip, brush);
        og::DeleteObject(brush);
    }
    og::SetBkMode(dc, og::TRANSPARENT);
    of::LogFontA lf;
    lf.height = -16;
    lf.weight = 600;
    of::HFONT font = of::CreateFontIndirectA(&lf);
    const auto old = og::SelectObject(dc, font);
    const std::string title = ow::GetWindowText(w);
    og::SetTextColor(dc, 0xFFFFFF);
    og::Rect t{r.left + 6, r.top, r.right - 6, r.bottom};
    of::DrawTextA(dc, title.c_str(), int(title.size()), &t, of::DT_LEFT | of::DT_VCENTER | of::DT_SINGLELINE);
    og::SelectObject(dc, old);
    og::DeleteObject(font);
    auto& groups = State().bannerGroups;
    auto it = groups.find(w);
    if (it != groups.end() && !it->second.empty()) {
        og::Rect s{t.left + 1, t.top + 1, t.right + 1, t.bottom + 1};
        og::SetTextColor(dc, 0);
        of::DrawTextA(dc, it->second.c_str(), int(it->second.size()), &s, of::DT_RIGHT | of::DT_VCENTER | of::DT_SINGLELINE);
        og::SetTextColor(dc, 0xFFFFFF);
        of::DrawTextA(dc, it->second.c_str(), int(it->second.size()), &t, of::DT_RIGHT | of::DT_VCENTER | of::DT_SINGLELINE);
    }
}

intptr_t BannerProc(ow::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case ow::WM_PAINT:
        if (og::HDC dc = og::GetDC(w)) {
            Paint(w, dc);
            og::ReleaseDC(w, dc);
        }
        return ow::DefWindowProc(w, m, wp, lp);
    case os::controls::WM_PRINTCLIENT: Paint(w, og::HDC(wp)); return 0;
    case ow::WM_ERASEBKGND: return 1;
    case ow::WM_DESTROY: State().bannerGroups.erase(w); return 0;
    default: return ow::DefWindowProc(w, m, wp, lp);
    }
}

} // namespace

void STitleBanner_SetGroupText(ow::HWND banner, const std::string& text) {
    if (!banner) return;
    State().bannerGroups[banner] = text;
    ow::InvalidateRect(banner, nullptr, true);
}

void RegisterBannerClass() { ow::RegisterClass(kBannerClass, &BannerProc); }

} // namespace vx::cdl
