// Buttons: push and default push buttons, check boxes (two and three states), radio
// buttons and group boxes; clicked by mouse, the space bar or BM_CLICK. A push button may
// show an icon (BM_SETIMAGE): in its middle, or left of its text.
#include <algorithm>
#include <map>

#include "ctl_internal.h"
#include "os/icon.h"
#include "os/never_destroyed.h"
#include "os/rtl.h"

namespace os::controls::detail {
namespace {

// Keeps one record per button window and runs the window procedure that reads and changes it. A
// completed click by mouse, space bar or BM_CLICK ends in Clicked, which updates the automatic
// kinds and then tells the parent. The pressed look goes through BM_SETSTATE, and a change of
// state invalidates the window so that Paint, which is handed to Common, can redraw from the
// record. A record appears with a window's first message and goes at WM_NCDESTROY, so the release
// handlers look it up again before they pass it to Clicked.
struct Button {
    // Stays within the three BST check values, because BM_SETCHECK normalises its input; kinds
    // other than check boxes and radio buttons ignore that message.
    uint32_t check = BST_UNCHECKED;
    bool pushed = false;
    // True from a mouse press until its release or the loss of capture. It can be true while
    // pushed is false, when the mouse is dragged off the button.
    bool tracking = false;
    Handle icon = 0;   // the image given, an icon; the caller keeps it
};

// A std::map keeps references to its elements valid while others are added or erased. ButtonProc
// needs that, since it holds a Button& while the messages it sends may create records for other
// windows.
struct ButtonState {
    std::map<HWND, Button> buttons;
};
os::BuiltAtLoad<ButtonState> g_btnStore{};
ButtonState& g_btn = g_btnStore.value();

// The kind is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared whole.
uint32_t Kind(HWND h) { return StyleOf(h) & BS_TYPEMASK; }
bool IsCheck(uint32_t k) {
    return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
}
bool IsRadio(uint32_t k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }

void SetCheck(HWND h, Button& b, uint32_t state) {
    if (b.check == state) return;
    b.check = state;
    os::window::InvalidateRect(h, nullptr, false);
}

// An automatic radio button clears the others of its group when it is checked.
void CheckInGroup(HWND h) {
    HWND dialog = os::window::GetParent(h);
    if (!dialog) return;
    // Every sibling of the group, enabled or not.
    std::vector<HWND> kids;
    // The list is complete before any message is sent, so the walk does not depend on the sibling
    // chain while handlers run.
    for (HWND c = os::window::GetFirstChild(dialog); c; c = os::window::GetNextSibling(c)) kids.push_back(c);
    size_t at = 0;
    while (at < kids.size() && kids[at] != h) ++at;
    if (at == kids.size()) return;
    size_t start = at;
    while (start > 0 && !(StyleOf(kids[start]) & WS_GROUP)) --start;
    for (size_t i = start; i < kids.size(); ++i) {
        if (i > start && (StyleOf(kids[i]) & WS_GROUP)) break;
        // Style bits mean different things in other window classes, so the class is checked before
        // the kind is read.
        if (kids[i] == h || os::window::GetClassName(kids[i]) != kButton) continue;
        if ((StyleOf(kids[i]) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            os::window::SendMessage(kids[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The check state changes before the parent is notified, so a BN_CLICKED handler that asks for it
// gets the new one. Kinds that are not automatic only notify, and their owner sets the check.
void Clicked(HWND h, Button& b) {
    uint32_t k = Kind(h);
    if (k == BS_AUTOCHECKBOX) SetCheck(h, b, b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    else if (k == BS_AUTO3STATE) SetCheck(h, b, (b.check + 1) % 3);
    else if (k == BS_AUTORADIOBUTTON) {
        SetCheck(h, b, BST_CHECKED);
        CheckInGroup(h);
    }
    Notify(h, BN_CLICKED);
}

void Paint(HWND h, os::gdi::HDC dc) {
    auto it = g_btn.buttons.find(h);
    // Works on a copy, and uses find rather than [] so that painting never adds a record; a window
    // without one is drawn in the default state.
    Button b = it == g_btn.buttons.end() ? Button{} : it->second;
    Rect c;
    os::window::GetClientRect(h, &c);
    Handle font = FontOf(h);
    uint32_t k = Kind(h);
    uint32_t style = StyleOf(h);
    bool enabled = os::window::IsWindowEnabled(h);
    bool focus = os::window::GetFocus() == h;
    std::string text = os::window::GetWindowText(h);
    os::gdi::COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    TextCell cell = CellOf(font);
    if (k == BS_OWNERDRAW) {
        os::window::DrawItemStruct d;
        d.ctlType = ODT_BUTTON;
        d.ctlId = uint32_t(os::window::GetDlgCtrlID(h));
        d.itemId = 0;
        d.itemAction = os::window::ODA_DRAWENTIRE;
        d.itemState = (b.pushed ? os::window::ODS_SELECTED : 0u) | (focus ? os::window::ODS_FOCUS : 0u);
        d.item = h;
        d.dc = dc;
        d.rcItem = c;
        // The parent draws the whole button during this call. The struct lives on the stack, so
        // its address is good only until SendMessage returns.
        os::window::SendMessage(os::window::GetParent(h), os::window::WM_DRAWITEM, d.ctlId, intptr_t(&d));
        return;
    }
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    if (k == BS_GROUPBOX) {
        // The frame's top line runs through the middle of the label: with a text height of 16 it
        // lies 8 below the top.
        int32_t mid = c.top + cell.height / 2;
        Rect box{c.left, mid, c.right, c.bottom};
        Frame(dc, box, GetSysColor(COLOR_BTNSHADOW));
        // The highlight frame sits one pixel right and down, and the shadow frame after it must
        // come last to cover it where they cross, which gives the etched line.
        Frame(dc, Rect{box.left + 1, box.top + 1, box.right, box.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
        Frame(dc, Rect{box.left, box.top, box.right - 1, box.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
        if (!text.empty()) {
            // A right-to-left frame has its label at the right end, in visual order.
            const uint32_t exStyle = uint32_t(os::window::GetWindowLongPtr(h, os::window::GWL_EXSTYLE));
            const std::string shown =
                (exStyle & os::rtl::WS_EX_RTLREADING) ? os::rtl::VisualOrder(text, true) : text;
            int32_t w = TextWidth(font, shown);
            Rect label{c.left + cell.aveWidth, c.top, c.left + cell.aveWidth + w + 2, c.top + cell.height};
            if (exStyle & os::rtl::WS_EX_RIGHT) label = Rect{c.right - cell.aveWidth - w - 2, c.top, c.right - cell.aveWidth, c.top + cell.height};
            // Wipes the frame line behind the label, with one pixel to spare on each side of the
            // text.
            Fill(dc, label, GetSysColor(COLOR_BTNFACE));
            DrawLabel(dc, font, Rect{label.left + 1, label.top, label.right, label.bottom}, shown, kPrefix, ink);
        }
        return;
    }
    if (IsCheck(k) || IsRadio(k)) {
        int32_t size = 13;
        // Centres the box vertically: in a client area 21 high, the 13-pixel box starts at 4.
        int32_t top = c.top + (c.bottom - c.top - size) / 2;
        bool left = style & BS_LEFTTEXT;
        int32_t bx = left ? c.right - size : c.left;
        Rect box{bx, top, bx + size, top + size};
        Rect label = left ? Rect{c.left, c.top, box.left - 4, c.bottom} : Rect{box.right + 4, c.top, c.right, c.bottom};
        if (IsRadio(k)) {
            os::gdi::HBRUSH white = os::gdi::CreateSolidBrush(GetSysColor(b.pushed ? COLOR_BTNFACE : COLOR_WINDOW));
            os::gdi::HPEN edge = os::gdi::CreatePen(os::gdi::PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            os::gdi::HGDIOBJ ob = os::gdi::SelectObject(dc, white), op = os::gdi::SelectObject(dc, edge);
            os::gdi::Ellipse(dc, box.left, box.top, box.right, box.bottom);
            // The old brush and pen go back in before the deletes, as GDI objects must not be
            // deleted while selected into a device context.
            os::gdi::SelectObject(dc, ob);
            os::gdi::SelectObject(dc, op);
            os::gdi::DeleteObject(white);
            os::gdi::DeleteObject(edge);
            if (b.check == BST_CHECKED) {
                os::gdi::HBRUSH dot = os::gdi::CreateSolidBrush(ink);
                os::gdi::HGDIOBJ od = os::gdi::SelectObject(dc, dot);
                os::gdi::HGDIOBJ np = os::gdi::SelectObject(dc, os::gdi::GetStockObject(os::gdi::NULL_PEN));
                os::gdi::Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
                os::gdi::SelectObject(dc, od);
                os::gdi::SelectObject(dc, np);
                os::gdi::DeleteObject(dot);
            }
        } else {
            Fill(dc, box, GetSysColor(b.pushed || b.check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW));
            Edge(dc, box, false);
            if (b.check != BST_UNCHECKED) {
                os::gdi::COLORREF mark = b.check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNSHADOW) : ink;
                // Three copies of the tick, each one pixel lower, make a stroke three pixels
                // thick.
                for (int32_t i = 0; i < 3; ++i) {
                    Line(dc, box.left + 3, box.top + 5 + i, box.left + 5, box.top + 7 + i, mark);
                    Line(dc, box.left + 5, box.top + 7 + i, box.left + 10, box.top + 2 + i, mark);
                }
            }
        }
        DrawLabel(dc, font, label, text, kPrefix | kVCenter, ink);
        if (focus && !text.empty()) {
            int32_t w = TextWidth(font, text);
            int32_t ty = label.top + (label.bottom - label.top - cell.height) / 2;
            os::gdi::Rect f{label.left - 1, ty - 1, label.left + w + 1, ty + cell.height + 1};
            os::gdi::DrawFocusRect(dc, &f);
        }
        return;
    }
    // Push buttons: a default one has a black frame outside its edge.
    bool isDefault = k == BS_DEFPUSHBUTTON;
    Rect body = c;
    if (isDefault) {
        Frame(dc, c, GetSysColor(COLOR_3DDKSHADOW));
        body = Rect{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    }
    if (b.pushed) {
        Frame(dc, body, GetSysColor(COLOR_BTNSHADOW));
    } else {
        Edge(dc, body, true);
    }
    Rect label{body.left + 2, body.top + 2, body.right - 2, body.bottom - 2};
    // Moves the content one pixel right and down, so it seems to sink with the button.
    if (b.pushed) label = Rect{label.left + 1, label.top + 1, label.right + 1, label.bottom + 1};
    if (b.icon) {
        os::icon::Image image;
        const bool known = os::icon::GetIconImage(b.icon, &image);
        // An icon larger than the label area is shrunk to fit, each side on its own. An unknown
        // one counts as 0 wide and is not drawn.
        const int32_t iw = known ? std::min(image.width, label.right - label.left) : 0;
        const int32_t ih = known ? std::min(image.height, label.bottom - label.top) : 0;
        const int32_t x = text.empty() ? label.left + (label.right - label.left - iw) / 2 : label.left + 2;
        if (iw > 0 && ih > 0)
            os::icon::DrawIconEx(dc, x, label.top + (label.bottom - label.top - ih) / 2, b.icon, iw, ih, 0, 0, os::icon::DI_NORMAL);
        // The text starts after the icon and a gap: a 16-pixel icon puts it 2 + 16 + 4 = 22 pixels
        // in.
        if (!text.empty()) label.left = x + iw + 4;
    }
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so it also serves as the mask; neither
    // bit or both give centred text.
    uint32_t align = (style & BS_CENTER) == BS_LEFT ? kLeft : (style & BS_CENTER) == BS_RIGHT ? kRight : kCenter;
    DrawLabel(dc, font, label, text, align | kVCenter | kPrefix, ink);
    if (focus) {
        os::gdi::Rect f{body.left + 3, body.top + 3, body.right - 3, body.bottom - 3};
        os::gdi::DrawFocusRect(dc, &f);
    }
}

bool Inside(HWND h, intptr_t lParam) {
    Rect c;
    os::window::GetClientRect(h, &c);
    // The halves are signed: under capture the mouse can be left of or above the window, and
    // 0xFFFF must read as -1, not 65535.
    int32_t x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
    return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

} // namespace

intptr_t ButtonProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    // Returns before the lookup below, which would create the record again for a window that is
    // going away.
    if (m == WM_NCDESTROY) {
        g_btn.buttons.erase(h);
        return Common(h, m, wp, lp, Paint);
    }
    Button& b = g_btn.buttons[h];
    uint32_t k = Kind(h);
    switch (m) {
    case WM_GETDLGCODE:
        if (k == BS_GROUPBOX) return DLGC_STATIC;
        if (IsRadio(k)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (k == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (k == BS_PUSHBUTTON || k == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case BM_GETCHECK: return IsCheck(k) || IsRadio(k) ? intptr_t(b.check) : 0;
    case BM_SETCHECK:
        if (IsCheck(k) || IsRadio(k)) {
            uint32_t want = uint32_t(wp);
            // A two-state button cannot show the third state, so it becomes checked; any value
            // above the known ones does too.
            if (want == BST_INDETERMINATE && k != BS_3STATE && k != BS_AUTO3STATE) want = BST_CHECKED;
            SetCheck(h, b, want > BST_INDETERMINATE ? BST_CHECKED : want);
        }
        return 0;
    case BM_GETSTATE:
        return intptr_t(b.check | (b.pushed ? BST_PUSHED : 0u) | (GetFocus() == h ? BST_FOCUS : 0u));
    case BM_SETSTATE:
        if (b.pushed != (wp != 0)) {
            b.pushed = wp != 0;
            InvalidateRect(h, nullptr, false);
        }
        return 0;
    case BM_SETSTYLE: {
        // Replaces only the low 16 bits, the button's own styles; window styles such as WS_GROUP
        // in the upper half are kept.
        uint32_t style = (StyleOf(h) & ~0xFFFFu) | uint32_t(wp & 0xFFFF);
        SetWindowLong(h, GWL_STYLE, int32_t(style));
        if (lp) InvalidateRect(h, nullptr, true);
        return 0;
    }
    case BM_GETIMAGE: return wp == IMAGE_ICON ? intptr_t(b.icon) : 0;
    case BM_SETIMAGE: {
        if (wp != IMAGE_ICON) return 0;
        const Handle old = b.icon;
        b.icon = Handle(lp);
        InvalidateRect(h, nullptr, true);
        // The previous handle goes back to the caller and is not destroyed here.
        return intptr_t(old);
    }
    case BM_CLICK:
        // A click by the program: the press and release a mouse would give.
        if (!IsWindowEnabled(h)) return 0;
        // An lParam of 0 is the point (0, 0), which lies inside any client area that is not empty,
        // so the release counts as a click. A group box ignores the press and therefore the
        // release.
        SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessage(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handling it as a press lets both
    // count as clicks.
    case WM_LBUTTONDBLCLK:
        if (k == BS_GROUPBOX) return 0;
        if (GetFocus() != h) SetFocus(h);
        SetCapture(h);
        b.tracking = true;
        SendMessage(h, BM_SETSTATE, 1, 0);
        if (m == WM_LBUTTONDBLCLK && (IsRadio(k) || k == BS_OWNERDRAW || (StyleOf(h) & BS_NOTIFY)))
            Notify(h, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        if (b.tracking) SendMessage(h, BM_SETSTATE, Inside(h, lp) ? 1 : 0, 0);
        return 0;
    case WM_LBUTTONUP: {
        if (!b.tracking) return 0;
        // Cleared before the capture is released, so that a WM_CAPTURECHANGED that follows finds
        // nothing to cancel.
        b.tracking = false;
        // Read before BM_SETSTATE clears it.
        bool was = b.pushed;
        SendMessage(h, BM_SETSTATE, 0, 0);
        if (GetCapture() == h) ReleaseCapture();
        // The messages just sent can run other code that destroys this window, and its record with
        // it.
        auto again = g_btn.buttons.find(h);
        if (was && again != g_btn.buttons.end() && Inside(h, lp)) Clicked(h, again->second);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture midway cancels the press: a later release finds tracking false and
        // does not click.
        if (b.tracking) {
            b.tracking = false;
            SendMessage(h, BM_SETSTATE, 0, 0);
        }
        return 0;
    case WM_KEYDOWN:
        // Key repeat is harmless, since BM_SETSTATE does nothing when the state is unchanged.
        if (wp == VK_SPACE && k != BS_GROUPBOX) SendMessage(h, BM_SETSTATE, 1, 0);
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE && b.pushed) {
            SendMessage(h, BM_SETSTATE, 0, 0);
            auto again = g_btn.buttons.find(h);
            if (again != g_btn.buttons.end()) Clicked(h, again->second);
        }
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(h, nullptr, false);
        if (StyleOf(h) & BS_NOTIFY) Notify(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Drops a press begun with the space bar, so letting the key go later does not click.
        if (b.pushed) SendMessage(h, BM_SETSTATE, 0, 0);
        InvalidateRect(h, nullptr, false);
        if (StyleOf(h) & BS_NOTIFY) Notify(h, BN_KILLFOCUS);
        return 0;
    case WM_SETTEXT: {
        // The default procedure handles the new text first, and the repaint is requested after it.
        intptr_t r = DefWindowProc(h, m, wp, lp);
        InvalidateRect(h, nullptr, true);
        return r;
    }
    default: return Common(h, m, wp, lp, Paint);
    }
}

} // namespace os::controls::detail
