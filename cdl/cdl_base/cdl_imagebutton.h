// The owner-drawn push button with icons, its six colours and its flat state: it paints
// itself, lights up under the pointer in flat mode, repeats its click while held, and on a
// click toggles (check-box mode), drops its menu below itself or opens its link.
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
    // Takes over a button of a dialog: its style decides check-box mode and default-ness,
    // then it becomes owner-drawn and this class paints and answers it.
    void Subclass(HWND button);
    // The menu the button drops on a click (owned: destroyed with the button or the next
    // menu) and the window its command goes to (0: the button's parent).
    void SetMenu(os::Handle menu, HWND owner);
    // Under the pointer: set and repainted (flat mode only), as the pointer's move gives it.
    void SetHover(bool on);
    void SetCursor(os::Handle cursor) { cursor_ = cursor; }

    virtual void OnDrawBackground(os::gdi::HDC dc, const os::window::Rect& r);
    virtual void OnDrawBorder(os::gdi::HDC dc, const os::window::Rect& r);
    // The whole button into a context: state as the owner-draw item state gives it.
    void DrawItem(os::gdi::HDC dc, const os::window::Rect& r, bool pressedNow, bool focusedNow, bool disabledNow);
    // What a click does (the reflected BN_CLICKED).
    void OnClicked();

    int32_t repeat = 0;   // repeated clicks sent while held
    bool mouseOver = false, transparent = false, pressed = false, focused = false, disabled = false;
    bool isDefault = false, hoverWhenInactive = false, menuOpen = false;
    uint32_t styleType = 31;
    os::Handle menu = 0;
    HWND menuOwner = 0;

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
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    os::window::WndProc base_ = nullptr;
    os::Handle cursor_ = 0;
};

} // namespace vx::cdl
