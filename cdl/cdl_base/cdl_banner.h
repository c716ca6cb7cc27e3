// The title banner over the options dialog's page: the face colour darkening to black at
// the left in 128 strips, the page's title on the left and the group's name shadowed on
// the right.
#pragma once

#include <cstdint>
#include <string>

#include "os/window.h"

namespace vx::cdl {

inline constexpr const char* kBannerClass = "VxOptTitleBanner";
inline constexpr int32_t kBannerStrips = 128;
// A colour channel of the strip at distance d from the banner's right edge, of width w: it
// falls off with the square of the distance.
inline int32_t BannerLevel(int32_t c, int32_t d, int32_t w) {
    if (w <= 0) return c;
    return c - int32_t(int64_t(c) * d * d / (int64_t(w) * w));
}
// The width of a strip: a 128th of the banner, at least one pixel.
inline int32_t BannerStripWidth(int32_t w) { return w / kBannerStrips > 0 ? w / kBannerStrips : 1; }

// Each banner keeps its group text, title colour, fonts and background (made on demand,
// destroyed with the window); the title is its window text.
class STitleBanner {
public:
    static void Register();
    static void SetTitle(os::window::HWND banner, const std::string& title);
    // The group text; the background is built again with it.
    static void SetGroupText(os::window::HWND banner, const std::string& text);
    static std::string GroupText(os::window::HWND banner);
    // The background bitmap of the client size: strips, then the group text.
    static void Rebuild(os::window::HWND banner);
};

} // namespace vx::cdl
