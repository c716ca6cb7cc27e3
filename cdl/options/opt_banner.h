// The title banner over the options dialog's page: a gradient, the page's title and the
// group's name.
#pragma once

#include <cstdint>
#include <string>

#include "os/window.h"

namespace vx::cdl {

inline constexpr const char* kBannerClass = "VxOptTitleBanner";
inline constexpr int32_t kBannerStrips = 128;
// The banner's colour channel at distance d from its left edge, of width w: it falls off
// with the square of the distance.
inline int32_t BannerLevel(int32_t c, int32_t d, int32_t w) {
    if (w <= 0) return c;
    return c - int32_t(int64_t(c) * d * d / (int64_t(w) * w));
}
void STitleBanner_SetGroupText(os::window::HWND banner, const std::string& text);
void RegisterBannerClass();

} // namespace vx::cdl
