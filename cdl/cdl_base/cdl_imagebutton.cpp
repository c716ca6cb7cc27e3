// The image button's state: its icons (owned, replaced whole), colours and link.
#include "cdl_imagebutton.h"

#include "os/controls.h"
#include "os/icon.h"
#include "os/resource.h"

namespace vx::cdl {

namespace oc = os::controls;

SImageButton::SImageButton() { SetDefaultColors(false); }
SImageButton::~SImageButton() { Drop(); }

void SImageButton::Drop() {
    for (Slot& s : images) {
        if (s.icon) os::icon::DestroyIcon(s.icon);
        s = Slot{};
    }
}

int32_t SImageButton::SetIcons(os::Handle normal, os::Handle second) {
    Drop();
    const os::Handle given[2] = {normal, second};
    for (int k = 0; k < 2; ++k) {
        if (!given[k]) continue;
        os::icon::IconInfo info;
        if (!os::icon::GetIconInfo(given[k], &info)) {
            Drop();
            if (given[k]) os::icon::DestroyIcon(given[k]);
            if (k == 0 && second) os::icon::DestroyIcon(second);
            return 1;
        }
        // the copies of the icon's bitmaps are not kept
        if (info.mask) os::gdi::DeleteObject(info.mask);
        if (info.colour) os::gdi::DeleteObject(info.colour);
        images[k] = Slot{given[k], int32_t(info.xHotspot * 2), int32_t(info.yHotspot * 2)};
    }
    if (hwnd_) os::window::InvalidateRect(hwnd_, nullptr, false);
    return 0;
}

void SImageButton::LoadBitmaps(uint32_t normal, uint32_t second) {
    const os::Handle a = os::resource::LoadIcon(Instance(), normal);
    const os::Handle b = second ? os::resource::LoadIcon(Instance(), second) : 0;
    SetIcons(a, b);
}

void SImageButton::SetState(bool on, bool repaint) {
    flat = on;
    if (repaint && hwnd_) os::window::InvalidateRect(hwnd_, nullptr, false);
}

int32_t SImageButton::SetColor(uint32_t slot, os::gdi::COLORREF colour, bool repaint) {
    if (slot >= 6) return 3;
    colours[slot] = colour;
    if (repaint && hwnd_) os::window::InvalidateRect(hwnd_, nullptr, false);
    return 0;
}

void SImageButton::SetDefaultColors(bool repaint) {
    for (int k = 0; k < 6; ++k) colours[k] = oc::GetSysColor(k % 2 ? oc::COLOR_BTNTEXT : oc::COLOR_BTNFACE);
    if (repaint && hwnd_) os::window::InvalidateRect(hwnd_, nullptr, false);
}

void SImageButton::SetLink(const char16_t* text) {
    // a link of the buffer's size or more is cut to fit with its terminator
    size_t n = 0;
    if (text)
        for (; text[n] && n + 1 < std::size(link); ++n) link[n] = text[n];
    link[n] = 0;
}

} // namespace vx::cdl
