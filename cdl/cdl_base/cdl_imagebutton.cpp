// The image button: its icons (owned, replaced whole), colours and link; its painting,
// hover, auto-repeat and click.
#include "cdl_imagebutton.h"

#include <map>
#include <sys/stat.h>

#include "os/controls.h"
#include "os/font.h"
#include "os/help.h"
#include "os/icon.h"
#include "os/menu.h"
#include "os/resource.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace ow = os::window;
namespace og = os::gdi;

namespace {

// Turns an existing dialog button into an owner-drawn one by swapping its window procedure and
// finding the object again through a map keyed by window handle. The previous procedure still
// tracks the pushed state and notifies the parent; this code asks it for that state, paints
// through DrawItem and adds hover, repeat and click actions. Subclass must run before any message
// gets here, and WM_NCDESTROY or the destructor, whichever comes first, ends the link. Setters
// change the fields DrawItem reads and, where a repaint is wanted, invalidate the window.
struct ImageButtonState {
    std::map<HWND, SImageButton*> buttons;   // the subclassed ones
} g_imageButtons;

constexpr uintptr_t kRepeatTimer = 1;
constexpr uint32_t kFirstRepeatMs = 500, kRepeatMs = 100;
constexpr uint32_t kMouseLeave = 0x02A3, kCancelMode = 0x001F, kSysColorChange = 0x0015;
constexpr int kColor3dLight = 22;

og::Rect G(const ow::Rect& r) { return og::Rect{r.left, r.top, r.right, r.bottom}; }

void FillColour(og::HDC dc, const ow::Rect& r, og::COLORREF c) {
    og::HBRUSH b = og::CreateSolidBrush(c);
    const og::Rect g = G(r);
    og::FillRect(dc, &g, b);
    og::DeleteObject(b);
}
void FrameColour(og::HDC dc, const ow::Rect& r, og::COLORREF c) {
    og::HBRUSH b = og::CreateSolidBrush(c);
    const og::Rect g = G(r);
    og::FrameRect(dc, &g, b);
    og::DeleteObject(b);
}
// Top and left in one colour, bottom and right in another, one pixel wide.
void Bevel(og::HDC dc, const ow::Rect& r, og::COLORREF topLeft, og::COLORREF bottomRight) {
    // Right and bottom edges are exclusive. For a 10 by 10 rectangle at 0,0 the first two strips
    // cover x 0 to 8 and y 0 to 8, and the last two cover row 9 and column 9 in full, so the top
    // right and bottom left corners take the second colour.
    FillColour(dc, ow::Rect{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillColour(dc, ow::Rect{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillColour(dc, ow::Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillColour(dc, ow::Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// A link is opened only when it names a file of ours by absolute path: it goes to the help
// viewer with an argument vector; a URL, a relative name or anything else opens nothing.
bool OpenLink(HWND h, const std::string& link) {
    if (link.empty() || link[0] != '/') return false;
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file passes while a directory does not.
    if (::stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return os::help::WinHelp(h, link, os::help::HELP_CONTENTS, 0);
}

} // namespace

SImageButton::SImageButton() { SetDefaultColors(false); }
SImageButton::~SImageButton() {
    Drop();
    if (menu) os::menu::DestroyMenu(menu);
    if (hwnd_) {
        // The window is given back only if the map still names this object; if another object has
        // subclassed it since, putting base_ back would cut that one off.
        auto it = g_imageButtons.buttons.find(hwnd_);
        if (it != g_imageButtons.buttons.end() && it->second == this) {
            // the window outlives the object: it answers as a plain button again
            ow::SetWindowLongPtr(hwnd_, ow::GWLP_WNDPROC, intptr_t(base_));
            g_imageButtons.buttons.erase(it);
        }
    }
}

void SImageButton::Subclass(HWND button) {
    hwnd_ = button;
    // The style has to be read before the type bits are overwritten below; from then on the window
    // reports BS_OWNERDRAW and its former kind lives only in checkMode, isDefault and styleType.
    const uint32_t style = uint32_t(ow::GetWindowLong(button, ow::GWL_STYLE));
    styleType = style & 0x1F;
    if (styleType & oc::BS_CHECKBOX) checkMode = true;
    if ((style & oc::BS_TYPEMASK) == oc::BS_DEFPUSHBUTTON) {
        isDefault = true;
        styleType = 0;
    }
    ow::SetWindowLong(button, ow::GWL_STYLE, int32_t((style & ~oc::BS_TYPEMASK) | oc::BS_OWNERDRAW));
    base_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(button, ow::GWLP_WNDPROC, intptr_t(&SImageButton::Proc)));
    g_imageButtons.buttons[button] = this;
}

void SImageButton::SetMenu(os::Handle m, HWND owner) {
    // Passing the handle already held changes only the owner; destroying it here would leave the
    // button with a dead menu.
    if (menu && menu != m) os::menu::DestroyMenu(menu);
    menu = m;
    menuOwner = owner;
}

void SImageButton::SetHover(bool on) {
    // Mouse moves arrive in streams, so only a real change causes a repaint.
    if (mouseOver == on) return;
    mouseOver = on;
    if (hwnd_) ow::InvalidateRect(hwnd_, nullptr, false);
}

void SImageButton::OnDrawBackground(og::HDC dc, const ow::Rect& r) {
    // Hover or press wins over focus: slot 0, then 4 for focus, then 2 at rest.
    FillColour(dc, r, colours[mouseOver || pressed ? 0 : focused ? 4 : 2]);
}

void SImageButton::OnDrawBorder(og::HDC dc, const ow::Rect& r) {
    // Swapping the two colours makes the border look sunken while pressed and raised otherwise.
    if (pressed) Bevel(dc, r, oc::GetSysColor(oc::COLOR_BTNSHADOW), oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
    else Bevel(dc, r, oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT), oc::GetSysColor(oc::COLOR_BTNSHADOW));
}

void SImageButton::DrawItem(og::HDC dc, const ow::Rect& item, bool pressedNow, bool focusedNow, bool disabledNow) {
    // A checked box keeps the pressed look after release, and a menu button keeps it while its
    // menu is open. The result is stored in fields because OnDrawBackground and OnDrawBorder read
    // them, so this must come before either call.
    pressed = checkMode ? (pressedNow || checked) : (pressedNow || menuOpen);
    focused = focusedNow;
    disabled = disabledNow;
    ow::Rect r = item;
    if (!flat && (focused || isDefault)) {
        FrameColour(dc, r, 0);
        // The black frame takes one pixel on each side and everything but the focus rectangle is
        // laid out inside it.
        r = ow::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    OnDrawBackground(dc, r);
    // Four looks: raised has two nested bevels, flat at rest has a border only under the pointer,
    // pressed has a plain shadow frame, and pressed flat has the sunken border.
    if (!pressed && !flat) {
        Bevel(dc, r, oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT), oc::GetSysColor(oc::COLOR_3DDKSHADOW));
        Bevel(dc, ow::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, oc::GetSysColor(kColor3dLight),
              oc::GetSysColor(oc::COLOR_BTNSHADOW));
    } else if (!pressed && flat) {
        if (mouseOver && drawFlatBorder) OnDrawBorder(dc, r);
    } else if (!flat) {
        FrameColour(dc, r, oc::GetSysColor(oc::COLOR_BTNSHADOW));
    } else if (drawFlatBorder) {
        OnDrawBorder(dc, r);
    }

    const std::string text = hwnd_ ? ow::GetWindowText(hwnd_) : std::string();
    // A push moves the contents by one pixel. Check-box mode is left out because there the pressed
    // look can last, and the contents would stay displaced.
    const bool shift = pressed && !checkMode;
    // the second image while resting, the normal one while pressed or (outside check-box
    // mode) hovered
    const Slot& image = (images[1].icon && !pressed && (checkMode || !mouseOver)) ? images[1] : images[0];
    ow::Rect textArea{r.left, r.top, r.right, r.bottom};
    if (image.icon) {
        const int32_t w = image.width, hgt = image.height;
        // Centred first, then one axis is moved if there is text. With r 100 by 30 at 0,0 and a 16
        // by 16 icon this gives x 42, y 7. Alignment 0 moves x to 3 and starts the text at 22;
        // alignment 1 moves y to 3 and starts the text at 19; any other value moves x to 81 and
        // ends the text there.
        int32_t x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - hgt) / 2;
        if (!text.empty()) {
            if (alignment == 0) {
                x = r.left + 3;
                textArea.left = x + w + 3;
            } else if (alignment == 1) {
                y = r.top + 3;
                textArea.top = y + hgt;
            } else {
                x = r.right - 3 - w;
                textArea.right = x;
            }
        } else if (alignment == 2) {
            y = r.top;
        }
        if (shift) ++x, ++y;
        os::icon::DrawIconEx(dc, x, y, image.icon, w, hgt, 0, 0, 3);   // DI_NORMAL
        if (disabled) {
            // the disabled look: the icon's pixels toned towards the face colour
            for (int32_t yy = y; yy < y + hgt; ++yy)
                for (int32_t xx = x; xx < x + w; ++xx)
                    if (((xx + yy) & 1) == 0) og::SetPixel(dc, xx, yy, oc::GetSysColor(oc::COLOR_BTNFACE));
        }
    }
    if (!text.empty()) {
        ow::Rect box = textArea;
        if (shift) ++box.left, ++box.top, ++box.right, ++box.bottom;
        // Font, background mode and text colour are changed below; RestoreDC undoes them together,
        // so the caller's context comes back as it was.
        og::SaveDC(dc);
        const os::Handle font = hwnd_ ? os::Handle(ow::SendMessage(hwnd_, oc::WM_GETFONT, 0, 0)) : 0;
        if (font) og::SelectObject(dc, font);
        og::SetBkMode(dc, og::TRANSPARENT);
        og::Rect calc = G(box);
        // DrawText centres vertically only for a single line, so wrapped text is measured first
        // and placed by hand. Only the measured height is used; the width stays that of the box,
        // for DT_CENTER to work in. A box 30 high with text 13 high gives dy 8 and a text box from
        // 8 to 21.
        os::font::DrawTextA(dc, text.c_str(), -1, &calc, os::font::DT_WORDBREAK | os::font::DT_CENTER | os::font::DT_CALCRECT);
        const int32_t dy = ((box.bottom - box.top) - (calc.bottom - calc.top)) / 2;
        box.top += dy;
        box.bottom = box.top + (calc.bottom - calc.top);
        const uint32_t flags = os::font::DT_WORDBREAK | os::font::DT_CENTER;
        if (disabled) {
            // The highlight copy lies one pixel right and down and is drawn first; the shadow copy
            // over it gives the etched look.
            og::Rect raised{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
            og::SetTextColor(dc, oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
            os::font::DrawTextA(dc, text.c_str(), -1, &raised, flags);
            og::SetTextColor(dc, oc::GetSysColor(oc::COLOR_BTNSHADOW));
        } else {
            og::SetTextColor(dc, colours[mouseOver || pressed ? 1 : 3]);
        }
        og::Rect g = G(box);
        os::font::DrawTextA(dc, text.c_str(), -1, &g, flags);
        og::RestoreDC(dc, -1);
    }
    if (focused && (!flat || focusRectWhenFlat)) {
        // Measured from item, not r, so the rectangle stays in place whether or not the outer
        // frame was drawn.
        og::Rect f{item.left + 3, item.top + 3, item.right - 3, item.bottom - 3};
        og::DrawFocusRect(dc, &f);
    }
}

// The first action that applies wins: a check box toggles and never opens its menu or link, and a
// button with a menu ignores its link.
void SImageButton::OnClicked() {
    if (checkMode) {
        checked = !checked;
        if (hwnd_) ow::InvalidateRect(hwnd_, nullptr, false);
        return;
    }
    if (menu) {
        ow::Rect w;
        ow::GetWindowRect(hwnd_, &w);
        // TrackPopupMenu returns only when the menu has closed, so the flag spans its whole life.
        // Each change is followed by a repaint because DrawItem turns the flag into the pressed
        // look.
        menuOpen = true;
        ow::InvalidateRect(hwnd_, nullptr, false);
        HWND owner = menuOwner ? menuOwner : ow::GetParent(hwnd_);
        // GetWindowRect gives screen coordinates, which the menu call expects, so the menu opens
        // at the button's lower left corner.
        os::menu::TrackPopupMenu(menu, os::menu::TPM_LEFTBUTTON, w.left, w.bottom, 0, owner, nullptr);
        menuOpen = false;
        ow::InvalidateRect(hwnd_, nullptr, false);
        return;
    }
    if (link[0]) OpenLink(hwnd_, Utf8(link));
}

intptr_t SImageButton::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_imageButtons.buttons.find(h);
    if (it == g_imageButtons.buttons.end()) return ow::DefWindowProc(h, m, wp, lp);
    SImageButton& b = *it->second;
    // Kept in a local so that the previous procedure can still be called after a handler has ended
    // the object's link with the window.
    const ow::WndProc base = b.base_;
    switch (m) {
    case ow::WM_PAINT:
    case oc::WM_PRINTCLIENT: {
        // WM_PRINTCLIENT brings the caller's context in wp, which is neither fetched nor released
        // here.
        og::HDC dc = m == ow::WM_PAINT ? og::GetDC(h) : og::HDC(wp);
        if (!dc) return 0;
        ow::Rect c;
        ow::GetClientRect(h, &c);
        const intptr_t state = ow::CallWindowProc(base, h, oc::BM_GETSTATE, 0, 0);
        b.DrawItem(dc, c, state & oc::BST_PUSHED, ow::GetFocus() == h, !ow::IsWindowEnabled(h));
        if (m == ow::WM_PAINT) {
            og::ReleaseDC(h, dc);
            return ow::DefWindowProc(h, m, wp, lp);   // validates
        }
        return 0;
    }
    case oc::WM_GETDLGCODE:
        // The style bits now say owner-drawn, so the dialog manager learns from isDefault whether
        // Enter belongs to this button.
        return oc::DLGC_BUTTON | (b.isDefault ? oc::DLGC_DEFPUSHBUTTON : oc::DLGC_UNDEFPUSHBUTTON);
    case oc::BM_SETSTYLE: {
        const uint32_t type = uint32_t(wp) & oc::BS_TYPEMASK;
        // The dialog manager sends this message to move the default mark. The mark is noted, but
        // the type passed on stays BS_OWNERDRAW, or the button would fall back to its standard
        // painting.
        if (type == oc::BS_DEFPUSHBUTTON || type == oc::BS_PUSHBUTTON) b.isDefault = type == oc::BS_DEFPUSHBUTTON;
        return ow::CallWindowProc(base, h, m, (wp & ~uintptr_t(oc::BS_TYPEMASK)) | oc::BS_OWNERDRAW, lp);
    }
    case ow::WM_MOUSEMOVE: {
        if (!b.flat) break;
        // A drag that began elsewhere does not light the button as it passes over.
        if ((wp & ow::MK_LBUTTON) && !b.mouseOver) break;
        ow::Rect c;
        ow::GetClientRect(h, &c);
        // The casts keep the sign: with the mouse captured, a point left of the button arrives as
        // 0xFFFB and must read as -5, not 65531.
        const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        if (inside && (b.hoverWhenInactive || ow::GetActiveWindow())) b.SetHover(true);
        else if (!inside) b.SetHover(false);
        break;
    }
    case kMouseLeave:
    case kCancelMode:
    case ow::WM_KILLFOCUS:
        b.SetHover(false);
        break;
    case ow::WM_ACTIVATE:
        if ((wp & 0xFFFF) == 0) b.SetHover(false);
        break;
    case ow::WM_ENABLE:
        if (!wp) {
            b.SetHover(false);
            if (ow::GetFocus() == h) {
                HWND parent = ow::GetParent(h);
                HWND next = parent ? os::dialog::GetNextDlgTabItem(parent, h, false) : 0;
                // A disabled window that kept the focus would swallow the keyboard.
                // GetNextDlgTabItem can return the button itself when there is no other stop; the
                // parent then takes the focus.
                ow::SetFocus(next && next != h ? next : parent);
            }
        }
        break;
    case kSysColorChange: break;   // no background is cached: nothing to drop
    case ow::WM_SETCURSOR:
        if (b.cursor_) {
            os::resource::SetCursor(b.cursor_);
            // A nonzero answer ends the cursor handling; passing the message on would let the
            // class cursor replace this one.
            return 1;
        }
        break;
    case ow::WM_LBUTTONDBLCLK:
        // a double click presses once more
        return Proc(h, ow::WM_LBUTTONDOWN, wp, lp);
    case ow::WM_LBUTTONDOWN:
        b.repeat = 0;
        ow::SetTimer(h, kRepeatTimer, kFirstRepeatMs);
        break;
    case ow::WM_TIMER:
        if (wp != kRepeatTimer) break;
        if (ow::CallWindowProc(base, h, oc::BM_GETSTATE, 0, 0) & oc::BST_PUSHED) {
            // Setting the same timer id again replaces the period, so a held button repeats at
            // about 500, 600 and 700 ms. If the pointer is dragged off, the timer runs on without
            // sending, and repeats resume when the button is pushed again.
            ow::SetTimer(h, kRepeatTimer, kRepeatMs);
            // Repeats go to the parent alone; OnClicked is not run, so a toggle, menu or link acts
            // once, on release.
            ow::SendMessage(ow::GetParent(h), ow::WM_COMMAND,
                            uintptr_t(uint32_t(ow::GetDlgCtrlID(h)) & 0xFFFF) | (uintptr_t(oc::BN_CLICKED) << 16),
                            intptr_t(h));
            ++b.repeat;
        }
        return 0;
    case ow::WM_LBUTTONUP: {
        ow::KillTimer(h, kRepeatTimer);
        // Must be read before the base sees the release, because the base then clears the pushed
        // state.
        const bool wasPushed = ow::CallWindowProc(base, h, oc::BM_GETSTATE, 0, 0) & oc::BST_PUSHED;
        const intptr_t r = ow::CallWindowProc(base, h, m, wp, lp);
        // the base told the parent; the click's own action follows, as a reflection would
        auto again = g_imageButtons.buttons.find(h);
        // The parent's handler may have destroyed the button during the base call, so the object
        // is looked up again instead of using b.
        if (wasPushed && again != g_imageButtons.buttons.end() && !(ow::CallWindowProc(base, h, oc::BM_GETSTATE, 0, 0) & oc::BST_PUSHED)) {
            ow::Rect c;
            ow::GetClientRect(h, &c);
            const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) again->second->OnClicked();
        }
        return r;
    }
    case ow::WM_NCDESTROY: {
        ow::KillTimer(h, kRepeatTimer);
        // Clearing the handle keeps a later destructor or setter away from a window that is gone.
        b.hwnd_ = 0;
        g_imageButtons.buttons.erase(it);
        return ow::CallWindowProc(base, h, m, wp, lp);
    }
    default: break;
    }
    return ow::CallWindowProc(base, h, m, wp, lp);
}

void SImageButton::Drop() {
    for (Slot& s : images) {
        if (s.icon) os::icon::DestroyIcon(s.icon);
        s = Slot{};
    }
}

int32_t SImageButton::SetIcons(os::Handle normal, os::Handle second) {
    // The old icons are destroyed before the new ones are looked at, so a handle already in a slot
    // must not be passed in again.
    Drop();
    const os::Handle given[2] = {normal, second};
    for (int k = 0; k < 2; ++k) {
        // A zero handle is not an error; its slot just stays empty.
        if (!given[k]) continue;
        os::icon::IconInfo info;
        if (!os::icon::GetIconInfo(given[k], &info)) {
            // On failure both handles are still used up: Drop frees what has reached a slot, and
            // the next lines free the unreadable icon and a second one not yet reached.
            Drop();
            if (given[k]) os::icon::DestroyIcon(given[k]);
            if (k == 0 && second) os::icon::DestroyIcon(second);
            return 1;
        }
        // the copies of the icon's bitmaps are not kept
        if (info.mask) os::gdi::DeleteObject(info.mask);
        if (info.colour) os::gdi::DeleteObject(info.colour);
        // An icon's hotspot is its centre, so doubling it gives the size: 16 becomes 32.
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
    // Even slots are backgrounds and odd slots are text.
    for (int k = 0; k < 6; ++k) colours[k] = oc::GetSysColor(k % 2 ? oc::COLOR_BTNTEXT : oc::COLOR_BTNFACE);
    if (repaint && hwnd_) os::window::InvalidateRect(hwnd_, nullptr, false);
}

// Null gives an empty link, which OnClicked takes as none; of a longer text the first 259 units
// are kept.
void SImageButton::SetLink(const char16_t* text) {
    // a link of the buffer's size or more is cut to fit with its terminator
    size_t n = 0;
    if (text)
        for (; text[n] && n + 1 < std::size(link); ++n) link[n] = text[n];
    link[n] = 0;
}

} // namespace vx::cdl
