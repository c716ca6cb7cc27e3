// Static controls: texts aligned left, centred or right, filled rectangles, frames, etched
// lines, icons and bitmaps; owner-drawn ones ask their parent.
#include <algorithm>

#include "ctl_internal.h"
#include "os/bitmap.h"
#include "os/icon.h"
#include "os/rtl.h"

namespace os::controls::detail {
namespace {

// Draws and runs a control that keeps no record of its own: the kind comes from the style bits,
// the text from the window, and the picture from the window property "os.static.image". StaticProc
// stores what a message brings and invalidates the window, and hands Paint to Common with the
// messages it does not answer itself. Paint branches on the kind. The shape, picture and
// owner-drawn cases return early, and the other kinds reach the text loop at the end.
void Paint(HWND h, os::gdi::HDC dc) {
    Rect c;
    os::window::GetClientRect(h, &c);
    uint32_t style = StyleOf(h);
    // The kinds are numbers within the mask, not separate flags, so they are compared whole;
    // SS_NOPREFIX and SS_CENTERIMAGE are tested on the full style.
    uint32_t kind = style & SS_TYPEMASK;
    switch (kind) {
    case SS_BLACKRECT: Fill(dc, c, GetSysColor(COLOR_3DDKSHADOW)); return;
    case SS_GRAYRECT: Fill(dc, c, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: Fill(dc, c, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
    // A frame's inside is the dialog's face: on a display the parent does not paint under
    // its children, and the inside would stay as the surface was.
    case SS_BLACKFRAME: Fill(dc, c, GetSysColor(COLOR_BTNFACE)); Frame(dc, c, GetSysColor(COLOR_3DDKSHADOW)); return;
    case SS_GRAYFRAME: Fill(dc, c, GetSysColor(COLOR_BTNFACE)); Frame(dc, c, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: Fill(dc, c, GetSysColor(COLOR_BTNFACE)); Frame(dc, c, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
    // With c.top at 0, pixel row 0 is dark and row 1 light, which reads as a groove.
    case SS_ETCHEDHORZ:
        Fill(dc, Rect{c.left, c.top, c.right, c.top + 1}, GetSysColor(COLOR_BTNSHADOW));
        Fill(dc, Rect{c.left, c.top + 1, c.right, c.top + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_ETCHEDVERT:
        Fill(dc, Rect{c.left, c.top, c.left + 1, c.bottom}, GetSysColor(COLOR_BTNSHADOW));
        Fill(dc, Rect{c.left + 1, c.top, c.left + 2, c.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_ETCHEDFRAME:
        // The order matters, as later frames draw over earlier ones: the light frame is moved in
        // at the left and top, the last dark one at the right and bottom, so light and dark lines
        // end up side by side.
        Frame(dc, c, GetSysColor(COLOR_BTNSHADOW));
        Frame(dc, Rect{c.left + 1, c.top + 1, c.right, c.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
        Frame(dc, Rect{c.left, c.top, c.right - 1, c.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
        return;
    case SS_OWNERDRAW: {
        os::window::DrawItemStruct d;
        d.ctlType = ODT_STATIC;
        d.ctlId = uint32_t(os::window::GetDlgCtrlID(h));
        d.itemId = 0;
        d.itemAction = os::window::ODA_DRAWENTIRE;
        d.item = h;
        d.dc = dc;
        d.rcItem = c;
        // The struct lives on this stack frame; that works because SendMessage returns after the
        // parent has handled the message.
        os::window::SendMessage(os::window::GetParent(h), os::window::WM_DRAWITEM, d.ctlId, intptr_t(&d));
        return;
    }
    case SS_ICON: {
        // The icon given (STM_SETICON), as large as the control holds, in its middle.
        Fill(dc, c, GetSysColor(COLOR_BTNFACE));
        const Handle icon = Handle(os::window::GetProp(h, "os.static.image"));
        // The square takes the shorter side: a 40 by 30 control gives side 30, drawn 5 pixels from
        // the left and 0 from the top.
        const int32_t side = std::min(c.right - c.left, c.bottom - c.top);
        if (icon && side > 0)
            os::icon::DrawIconEx(dc, c.left + (c.right - c.left - side) / 2, c.top + (c.bottom - c.top - side) / 2, icon, side,
                                 side, 0, 0, os::icon::DI_NORMAL);
        return;
    }
    case SS_BITMAP: {
        // The bitmap given (STM_SETIMAGE) at the top left, as it is.
        Fill(dc, c, GetSysColor(COLOR_BTNFACE));
        const Handle bitmap = Handle(os::window::GetProp(h, "os.static.image"));
        os::bitmap::BitmapObject b;
        if (bitmap && os::bitmap::GetObject(bitmap, &b)) {
            os::gdi::HDC from = os::bitmap::CreateCompatibleDC(dc);
            const Handle old = os::bitmap::SelectObject(from, bitmap);
            // Copied without scaling: a larger bitmap is cropped at the control's right and
            // bottom, a smaller one leaves the face colour around it.
            os::gdi::BitBlt(dc, c.left, c.top, std::min(b.width, c.right - c.left), std::min(b.height, c.bottom - c.top), from, 0,
                            0, os::gdi::SRCCOPY);
            // The DC's former bitmap goes back in first, so that the caller's bitmap is no longer
            // selected when the DC is deleted.
            os::bitmap::SelectObject(from, old);
            os::bitmap::DeleteDC(from);
        }
        return;
    }
    default: break;
    }
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    uint32_t flags = kind == SS_CENTER ? kCenter : kind == SS_RIGHT ? kRight : kLeft;
    if (!(style & SS_NOPREFIX)) flags |= kPrefix;
    if (style & SS_CENTERIMAGE) flags |= kVCenter;
    // Right-to-left: aligned right, each line drawn in visual order.
    const uint32_t exStyle = uint32_t(os::window::GetWindowLongPtr(h, os::window::GWL_EXSTYLE));
    const bool rtlReading = exStyle & os::rtl::WS_EX_RTLREADING;
    // Only SS_LEFT is turned round; centred text stays centred.
    if ((exStyle & os::rtl::WS_EX_RIGHT) && kind == SS_LEFT) flags = (flags & ~uint32_t(kLeft)) | kRight;
    bool enabled = os::window::IsWindowEnabled(h);
    // Longer texts wrap at words onto further lines of the control.
    std::string text = os::window::GetWindowText(h);
    Handle font = FontOf(h);
    TextCell cell = CellOf(font);
    // A width of 200 with an average of 8 gives 25, so the loop below measures at most 25 * 4 + 4
    // = 104 bytes at a time instead of a whole long text.
    int32_t perLine = std::max(1, (c.right - c.left) / cell.aveWidth);   // a bound on what one line can hold
    bool wrap = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
    int32_t y = c.top;
    size_t at = 0;
    while (at <= text.size() && y < c.bottom) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (wrap && end - at > size_t(perLine) * 4 + 4) end = at + size_t(perLine) * 4 + 4;
        std::string line = text.substr(at, end - at);
        // At least one character is taken, so that a control narrower than a character still moves
        // on through the text.
        size_t fit = wrap ? std::max<size_t>(FitChars(font, line, c.right - c.left), 1) : 0;
        if (wrap && CharCount(line) > fit) {
            size_t cut = ByteOfChar(line, fit);
            // For "hello world" with 8 characters fitting, the last space at or before the cut is
            // at 5: "hello" is drawn and the next line starts at 6. A space at 0 is passed over,
            // as it would give an empty line.
            size_t space = line.rfind(' ', cut);
            if (space != std::string::npos && space > 0) cut = space;
            end = at + cut;
            line = text.substr(at, cut);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Rect box{c.left, y, c.right, (flags & kVCenter) ? c.bottom : y + cell.height};
        DrawLabel(dc, font, box, rtlReading ? os::rtl::VisualOrder(line, true) : line, flags, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        y += cell.height;
        // The newline or space that ended the line is swallowed; a word cut in the middle goes on
        // at the very next byte.
        at = end < text.size() && (text[end] == '\n' || text[end] == ' ') ? end + 1 : end;
        if (end >= text.size()) break;
    }
}

} // namespace

intptr_t StaticProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    switch (m) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the mouse passes through to the window beneath.
    case WM_NCHITTEST: return (StyleOf(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (StyleOf(h) & SS_NOTIFY) Notify(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(h) & SS_NOTIFY) Notify(h, STN_DBLCLK);
        return 0;
    case WM_SETTEXT: {
        // The default handling stores the text first, since Paint reads it back from the window.
        intptr_t r = DefWindowProc(h, m, wp, lp);
        InvalidateRect(h, nullptr, true);
        return r;
    }
    case STM_SETICON:
    case STM_SETIMAGE: {
        intptr_t old = GetProp(h, "os.static.image");
        // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. Both share one slot,
        // and the previous handle goes back to the sender; it is not destroyed here.
        SetProp(h, "os.static.image", intptr_t(m == STM_SETICON ? wp : uintptr_t(lp)));
        InvalidateRect(h, nullptr, true);
        return old;
    }
    case STM_GETICON:
    case STM_GETIMAGE: return GetProp(h, "os.static.image");
    default: return Common(h, m, wp, lp, Paint);
    }
}

} // namespace os::controls::detail
