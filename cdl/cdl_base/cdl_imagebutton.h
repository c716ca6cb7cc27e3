// The owner-drawn push button with icons, its six colours and its flat state.
#pragma once

#include <cstdint>

#include "cdl_base.h"
#include "os/gdi.h"

namespace vx::cdl {

class SImageButton : public SButton {
public:
    SImageButton();
    ~SImageButton() override;
    // Icons of the library's resources (the second may be 0); replaces both image slots.
    void LoadBitmaps(uint32_t normal, uint32_t second);
    // Replaces both slots with icons the button then owns; 1 (and no images) when an icon
    // cannot be read, else 0.
    int32_t SetIcons(os::Handle normal, os::Handle second);
    void SetState(bool flat, bool repaint);
    // Slots 0 to 5: background-in, foreground-in, background-out, foreground-out,
    // background-focus, foreground-focus; 3 for a slot of 6 or more.
    int32_t SetColor(uint32_t slot, os::gdi::COLORREF colour, bool repaint);
    void SetDefaultColors(bool repaint);
    void SetLink(const char16_t* link);

    bool flat = true, drawFlatBorder = true, focusRectWhenFlat = false, checked = false, checkMode = false;
    int32_t alignment = 0;
    os::gdi::COLORREF colours[6] = {};
    char16_t link[260] = {};
    struct Slot {
        os::Handle icon = 0;
        int32_t width = 0, height = 0;
    } images[2];

private:
    void Drop();
};

} // namespace vx::cdl
