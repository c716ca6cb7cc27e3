// The non-client area: caption, frame, edge and scroll bars around the client area, hit
// codes, the default handling of the messages that go with them, and maximised placement.
#include <algorithm>
#include <cstring>

#include "controls/ctl_internal.h"
#include "os/gdi.h"
#include "os/journal.h"
#include "os/resource.h"
#include "window_internal.h"

namespace os::window {
namespace {

// Measures a window's outer parts and uses that one measurement for hit codes, scroll bar places,
// the client area, painting and maximised placement. LayoutOf builds a Layout afresh on each call
// from the raw rectangle, the style bits and the system metrics, so a style change shows at the
// next call. Its rectangles count from the window's own top left corner: HitTest subtracts the
// screen position first, and the painting code adds the target position with Moved.
// DefWindowProcEx turns hit codes into cursors, scroll tracking and system commands. The point
// lookups take their stacking order from ByZ.
struct Layout {
    Rect window;    // 0, 0, width, height
    Rect frame;     // inside the border and frame
    Rect caption;   // empty without one
    Rect client;
    Rect vscroll, hscroll, sizeBox;   // empty when not shown
};

// Compares without regard to case, and the length test comes first so that std::equal never reads
// past the eight letters.
bool IsComboBox(HWND h) {
    const std::string c = GetClassName(h);
    return c.size() == 8 && (c[0] == 'C' || c[0] == 'c') &&
           std::equal(c.begin(), c.end(), "COMBOBOX", [](char a, char b) { return std::toupper(uint8_t(a)) == b; });
}

// Right and bottom are exclusive, so neighbouring parts never both claim a pixel and an empty
// rectangle holds no point.
bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Peels the window from the outside in: r starts as the area inside the frame and loses the
// caption, the client edge and the bars in turn, and what is left is the client area. With a
// border of 1, an edge of 2 and bars of 16, a 200 by 100 window with both bars gets the client
// 3,3,181,81, the vertical bar 181,3,197,81, the horizontal bar 3,81,181,97 and the size box
// 181,81,197,97.
Layout LayoutOf(HWND h) {
    Layout L;
    Rect raw;
    if (!detail::RawRect(h, &raw)) return L;
    int32_t w = std::max(raw.right - raw.left, 0), ht = std::max(raw.bottom - raw.top, 0);
    L.window = Rect{0, 0, w, ht};
    const detail::Extra* x = detail::ExtraOf(h);
    uint32_t st = x ? x->style : 0, ex = x ? x->exStyle : 0;
    int fx = 0, fy = 0;
    // Only the first matching style sets the thickness, the sizing frame before the dialog frame
    // before the plain border; they do not add up.
    if (st & WS_THICKFRAME) fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    else if (st & WS_DLGFRAME) fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
    else if (st & WS_BORDER) fx = GetSystemMetrics(SM_CXBORDER), fy = GetSystemMetrics(SM_CYBORDER);
    Rect r{fx, fy, w - fx, ht - fy};
    L.frame = r;
    // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so the whole mask must match; a
    // plain nonzero test would give every bordered window a caption.
    if ((st & WS_CAPTION) == WS_CAPTION) {
        int cy = GetSystemMetrics(ex & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
        L.caption = Rect{r.left, r.top, r.right, r.top + cy};
        r.top += cy;
    }
    if (ex & WS_EX_CLIENTEDGE) {
        int e = GetSystemMetrics(SM_CXEDGE), f = GetSystemMetrics(SM_CYEDGE);
        r = Rect{r.left + e, r.top + f, r.right - e, r.bottom - f};
    }
    bool v = detail::ScrollBarVisible(h, SB_VERT), hz = detail::ScrollBarVisible(h, SB_HORZ);
    // A combo box's scroll styles are its dropped list's, not bars of its own.
    if ((v || hz) && (st & WS_CHILD) && IsComboBox(h)) v = hz = false;
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // A bar that does not fit is dropped altogether. Clearing the flag matters, since it also
    // decides below whether the bar and the size box get a rectangle.
    if (v && r.right - r.left >= cx) r.right -= cx;
    else v = false;
    if (hz && r.bottom - r.top >= cy) r.bottom -= cy;
    else hz = false;
    // The bar rectangles are taken only after both bars have been cut from r, so each ends where
    // the size box begins.
    if (v) L.vscroll = Rect{r.right, r.top, r.right + cx, r.bottom};
    if (hz) L.hscroll = Rect{r.left, r.bottom, r.right, r.bottom + cy};
    if (v && hz) L.sizeBox = Rect{r.right, r.bottom, r.right + cx, r.bottom + cy};
    // When the frame is larger than the window the sides would cross; this leaves a client area of
    // zero size instead of a negative one.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    L.client = r;
    return L;
}

// Goes from the inside out: client area, bars, caption, then whatever is left as edge or border.
// The point is in screen coordinates.
int32_t HitTest(HWND h, Point screen) {
    Rect wr;
    if (!GetWindowRect(h, &wr)) return HTNOWHERE;
    int32_t x = screen.x - wr.left, y = screen.y - wr.top;
    Layout L = LayoutOf(h);
    if (!Inside(L.window, x, y)) return HTNOWHERE;
    // A minimised window counts as caption all over, so none of its buttons or borders can be hit.
    if (IsIconic(h)) return HTCAPTION;
    if (Inside(L.client, x, y)) return HTCLIENT;
    if (Inside(L.sizeBox, x, y)) return HTSIZE;
    if (Inside(L.vscroll, x, y)) return HTVSCROLL;
    if (Inside(L.hscroll, x, y)) return HTHSCROLL;
    const detail::Extra* e = detail::ExtraOf(h);
    uint32_t st = e ? e->style : 0;
    if (Inside(L.caption, x, y)) {
        int b = GetSystemMetrics(SM_CXSIZE);
        // The right edge moves inwards past each button that is present. With a caption from 4 to
        // 196 and buttons 18 wide, close takes 178 to 195, maximise 160 to 177 and minimise 142 to
        // 159; without a maximise box, minimise moves up to 160 to 177.
        int right = L.caption.right;
        if (st & WS_SYSMENU) {
            if (x < L.caption.left + b) return HTSYSMENU;
            if (x >= right - b) return HTCLOSE;
            right -= b;
        }
        if (st & WS_MAXIMIZEBOX && st & WS_SYSMENU) {
            if (x >= right - b) return HTMAXBUTTON;
            right -= b;
        }
        if (st & WS_MINIMIZEBOX && st & WS_SYSMENU && x >= right - b) return HTMINBUTTON;
        return HTCAPTION;
    }
    // Only a sizing frame that is not maximised yields the sizing codes.
    if (!(st & WS_THICKFRAME) || IsZoomed(h)) return HTBORDER;
    // Corners reach along the edges as far as a caption button is wide.
    int corner = GetSystemMetrics(SM_CXSIZE) + L.frame.left;
    // With a frame 4 thick and a button width of 18, corner is 22: the point 2,15 is on the left
    // frame and near the top, so it gives HTTOPLEFT, while 2,30 gives HTLEFT in a window tall
    // enough.
    bool left = x < L.frame.left, right = x >= L.frame.right, top = y < L.frame.top, bottom = y >= L.frame.bottom;
    bool nearLeft = x < corner, nearRight = x >= L.window.right - corner;
    bool nearTop = y < corner, nearBottom = y >= L.window.bottom - corner;
    // Corners are tested before the sides, because a point in a corner zone also satisfies a side
    // test. In a window so small that the zones overlap, the first match wins.
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    // Reached for points inside the frame but outside caption, bars and client area, such as the
    // strip of the client edge.
    return HTBORDER;
}

uint32_t SizeCursor(int32_t hit) {
    switch (hit) {
    case HTLEFT: case HTRIGHT: return resource::IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return resource::IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: case HTSIZE: return resource::IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return resource::IDC_SIZENESW;
    default: return resource::IDC_ARROW;
    }
}

// Needs the style as well as a parent, so a window without WS_CHILD handles its messages itself
// even if GetParent returns something.
bool IsChild(HWND h) {
    const detail::Extra* x = detail::ExtraOf(h);
    return x && (x->style & WS_CHILD) && GetParent(h);
}

// Sorts front to back on a copy, so the caller's list keeps its order. Windows with equal keys
// stay in the order they came in, and a window without an Extra gets key 0.
std::vector<HWND> ByZ(std::vector<HWND> v) {
    // Topmost windows come before all others.
    auto z = [](HWND h) -> uint64_t {
        const detail::Extra* x = detail::ExtraOf(h);
        if (!x) return 0;
        // Bit 63 outweighs the stacking number below it: a topmost window with z 3 comes before an
        // ordinary one with z 5.
        return x->z | ((x->exStyle & WS_EX_TOPMOST) ? (uint64_t(1) << 63) : 0);
    };
    std::stable_sort(v.begin(), v.end(), [&](HWND a, HWND b) { return z(a) > z(b); });
    return v;
}

// Descends into the frontmost visible child under the point and repeats from there. Once a child
// is chosen its siblings are not looked at again, and h itself is the answer when no child
// matches.
HWND Deepest(HWND h, Point screen) {
    Point origin;
    ClientToScreen(h, &origin);
    Rect c;
    GetClientRect(h, &c);
    // A point on the window's own frame, caption or bars belongs to the window, even where a
    // child's rectangle reaches under it.
    if (!Inside(Rect{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom}, screen.x, screen.y)) return h;
    for (HWND k : ByZ(detail::ChildrenOf(h))) {
        Rect r;
        if (!IsWindowVisible(k) || !GetWindowRect(k, &r) || !Inside(r, screen.x, screen.y)) continue;
        return Deepest(k, screen);
    }
    return h;
}

} // namespace

Rect ClientAreaOf(HWND window) {
    if (IsIconic(window)) return Rect{};
    return LayoutOf(window).client;
}

namespace detail {

// Where a window's scroll bar lies, window coordinates (window_scroll.cpp asks).
Rect ScrollBarRect(HWND window, int bar) {
    Layout L = LayoutOf(window);
    return bar == SB_VERT ? L.vscroll : L.hscroll;
}

// Several messages lead to others sent through SendMessage rather than acting at once, so the
// window's own procedure can step in at each stage: a press on the close button becomes
// WM_SYSCOMMAND, then WM_CLOSE, and only the default for that destroys the window.
intptr_t DefWindowProcEx(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_NCCREATE: return 1;
    // The coordinates are read as signed words, since screen positions left of or above the origin
    // are negative.
    case WM_NCHITTEST: return HitTest(window, Point{LoSigned(lParam), HiSigned(lParam)});
    case WM_SETCURSOR: {
        int32_t hit = LoSigned(lParam);
        uint32_t mouse = uint32_t(lParam >> 16) & 0xFFFF;
        // The parent is asked first and a nonzero answer ends the matter, so a parent can override
        // the cursor of its children.
        if (IsChild(window) && SendMessage(GetParent(window), WM_SETCURSOR, wParam, lParam)) return 1;
        if (hit == HTERROR) {
            if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
            return 0;
        }
        if (hit == HTCLIENT) {
            const WndClass* c = ClassOf(GetClassName(window));
            // Returning 0 leaves the cursor as it is, for windows that have no class cursor.
            if (!c || !c->cursor) return 0;
            resource::SetCursor(c->cursor);
            return 1;
        }
        resource::SetCursor(resource::LoadSystemCursor(SizeCursor(hit)));
        return 1;
    }
    // Climbs through the parents by way of their procedures; a window that is no child answers 1,
    // which is MA_ACTIVATE.
    case WM_MOUSEACTIVATE: return IsChild(window) ? SendMessage(GetParent(window), message, wParam, lParam) : 1;
    case WM_MOUSEWHEEL: return IsChild(window) ? SendMessage(GetParent(window), message, wParam, lParam) : 0;
    case WM_NCLBUTTONDOWN: {
        int32_t hit = int32_t(wParam);
        Point pt{LoSigned(lParam), HiSigned(lParam)};
        if (hit == HTVSCROLL || hit == HTHSCROLL) ScrollTrackStart(window, hit, pt);
        else if (hit == HTCLOSE) SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, lParam);
        else if (hit == HTMAXBUTTON) SendMessage(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else if (hit == HTMINBUTTON) SendMessage(window, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system, so they are masked
        // off before comparing: 0xF063 still matches SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(window, WM_CLOSE, 0, 0); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: return SetWindowText(window, lParam ? reinterpret_cast<const char*>(lParam) : "") ? 1 : 0;
    // Counts bytes without the terminator, so a caller's buffer needs one more than this.
    case WM_GETTEXTLENGTH: return intptr_t(GetWindowText(window).size());
    case WM_GETTEXT: {
        // At most wParam - 1 bytes of whole characters, then the terminator.
        char* out = reinterpret_cast<char*>(lParam);
        // With a zero size wParam - 1 would wrap round to a huge count.
        if (!out || wParam == 0) return 0;
        std::string t = GetWindowText(window);
        // A cut must not split a UTF-8 character, so n steps back while the first byte left out is
        // a continuation byte. For a text of "a" and a two-byte letter with wParam 3, n starts at
        // 2, finds the letter's second byte there and drops to 1. A text that fits whole skips the
        // loop.
        size_t n = std::min<size_t>(t.size(), wParam - 1);
        while (n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
        std::memcpy(out, t.data(), n);
        out[n] = 0;
        return intptr_t(n);
    }
    default: return 0;
    }
}

namespace {

namespace cd = os::controls::detail;
using os::controls::GetSysColor;

// Turns window coordinates into those of the target context; an empty rectangle stays empty.
Rect Moved(const Rect& r, int32_t x, int32_t y) { return Rect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

// An arrow button of a window's scroll bar: raised, with a small triangle.
void ArrowButton(os::gdi::HDC dc, const Rect& r, int dir, bool enabled) {
    cd::Fill(dc, r, GetSysColor(os::controls::COLOR_BTNFACE));
    cd::Edge(dc, r, true);
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const os::gdi::COLORREF ink = GetSysColor(enabled ? os::controls::COLOR_BTNTEXT : os::controls::COLOR_GRAYTEXT);
    // Four lines one pixel thick make the triangle, growing through 1, 3, 5 and 7 pixels for up
    // and left and shrinking from 7 to 1 for down and right.
    for (int32_t i = 0; i < 4; ++i) {
        switch (dir) {
        case 0: cd::Fill(dc, Rect{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}, ink); break;   // up
        case 1: cd::Fill(dc, Rect{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}, ink); break;   // down
        case 2: cd::Fill(dc, Rect{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}, ink); break;   // left
        default: cd::Fill(dc, Rect{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}, ink); break; // right
        }
    }
}

void PaintBar(HWND h, os::gdi::HDC dc, int bar, const Rect& r) {
    int32_t arrow = 0, off = 0, len = 0;
    bool enabled = true;
    // The empty test comes first because PaintFrame passes both bars, shown or not.
    if (r.right <= r.left || !detail::ScrollThumb(h, bar, &arrow, &off, &len, &enabled)) return;
    const bool v = bar == SB_VERT;
    cd::Fill(dc, r, os::gdi::RGB(224, 224, 224));
    const Rect first = v ? Rect{r.left, r.top, r.right, r.top + arrow} : Rect{r.left, r.top, r.left + arrow, r.bottom};
    const Rect last = v ? Rect{r.left, r.bottom - arrow, r.right, r.bottom} : Rect{r.right - arrow, r.top, r.right, r.bottom};
    ArrowButton(dc, first, v ? 0 : 2, enabled);
    ArrowButton(dc, last, v ? 1 : 3, enabled);
    if (!len || !enabled) return;
    // The offset from ScrollThumb already includes the first arrow: with an arrow of 16 and the
    // position at its minimum, off is 16.
    const Rect t = v ? Rect{r.left, r.top + off, r.right, r.top + off + len} : Rect{r.left + off, r.top, r.left + off + len, r.bottom};
    cd::Fill(dc, t, GetSysColor(os::controls::COLOR_BTNFACE));
    cd::Edge(dc, t, true);
}

} // namespace

// What the layer paints around a child's client area: a plain border, the client edge and
// the scroll bars. A caption or a sizing frame is left to the window, which draws its own.
bool PaintsFrame(HWND window) {
    const Extra* e = ExtraOf(window);
    if (!e) return false;
    const uint32_t st = e->style;
    if ((st & WS_CAPTION) == WS_CAPTION || (st & (WS_THICKFRAME | WS_DLGFRAME))) return false;
    return (st & (WS_BORDER | WS_VSCROLL | WS_HSCROLL)) || (e->exStyle & WS_EX_CLIENTEDGE);
}

// x and y say where the window's outer top left corner falls in the context.
void PaintFrame(HWND window, Handle dcHandle, int32_t x, int32_t y) {
    const os::gdi::HDC dc = os::gdi::HDC(dcHandle);
    if (!dc || !PaintsFrame(window)) return;
    const Layout L = LayoutOf(window);
    // No null test is needed here, as PaintsFrame has already refused a window without an Extra.
    const Extra* e = ExtraOf(window);
    if (e->style & WS_BORDER) cd::Frame(dc, Moved(L.window, x, y), GetSysColor(os::controls::COLOR_3DDKSHADOW));
    // The sunken edge lies between the border and the client area with its bars.
    if (e->exStyle & WS_EX_CLIENTEDGE) cd::Edge(dc, Moved(L.frame, x, y), false);
    PaintBar(window, dc, SB_VERT, Moved(L.vscroll, x, y));
    PaintBar(window, dc, SB_HORZ, Moved(L.hscroll, x, y));
    if (L.sizeBox.right > L.sizeBox.left) cd::Fill(dc, Moved(L.sizeBox, x, y), GetSysColor(os::controls::COLOR_BTNFACE));
}

// Paints the window's own frame on its parent and those of its direct children on the window
// itself; deeper levels are not visited. The parent's context is used because a child's frame lies
// outside the child's client area.
void PaintFrames(HWND window) {
    auto paintOn = [](HWND parent, HWND child) {
        const Extra* e = ExtraOf(child);
        if (!e || !(e->style & WS_CHILD) || !IsWindowVisible(child) || !PaintsFrame(child)) return;
        Rect raw;
        if (!RawRect(child, &raw)) return;
        os::gdi::HDC dc = os::gdi::GetDC(parent);
        if (!dc) return;
        // The raw rectangle is relative to the parent's client area, so its corner serves directly
        // as the paint position.
        PaintFrame(child, Handle(dc), raw.left, raw.top);
        os::gdi::ReleaseDC(parent, dc);
    };
    if (HWND p = GetParent(window)) paintOn(p, window);
    for (HWND k : ChildrenOf(window)) paintOn(window, k);
}

// Expects the new show state to be set already, with the two flags telling the state before.
void PlaceForShow(HWND window, bool wasZoomed, bool wasIconic) {
    Extra* x = ExtraOf(window);
    if (!x) return;
    Rect raw;
    RawRect(window, &raw);
    bool zoomed = IsZoomed(window), iconic = IsIconic(window);
    // The rectangle is saved only on leaving the normal state. Going from minimised to maximised
    // must not overwrite it with a rectangle that is not the normal one.
    if ((zoomed || iconic) && !wasZoomed && !wasIconic) {
        x->normal = raw;
        x->hasNormal = true;
    }
    if (zoomed) {
        // The client area fills the parent's (or the work area): the frame lies outside it.
        Rect target;
        if (HWND p = GetParent(window)) GetClientRect(p, &target);
        else SystemParametersInfo(SPI_GETWORKAREA, 0, &target, 0);
        // The frame, caption and edge fall outside; the window's own scroll bars stay inside.
        Layout L = LayoutOf(window);
        Rect inner = L.client;
        if (L.vscroll.right > L.vscroll.left) inner.right = L.vscroll.right;
        if (L.hscroll.bottom > L.hscroll.top) inner.bottom = L.hscroll.bottom;
        // These are the margins around the part that must fill the target. With a frame of 4, a
        // caption of 18 and a work area of 1024 by 740, the margins are 4, 22, 4 and 4, so the
        // window goes to -4,-22 with a size of 1032 by 766.
        int32_t l = inner.left, t = inner.top, r = L.window.right - inner.right, b = L.window.bottom - inner.bottom;
        MinMaxInfo mm;
        mm.maxPosition = {target.left - l, target.top - t};
        mm.maxSize = {target.right - target.left + l + r, target.bottom - target.top + t + b};
        mm.minTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mm.maxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        // The window may change the proposal in place; position and size are read back from mm
        // straight after.
        SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&mm));
        SetRawRect(window, Rect{mm.maxPosition.x, mm.maxPosition.y, mm.maxPosition.x + mm.maxSize.x,
                                mm.maxPosition.y + mm.maxSize.y});
    } else if (!iconic && x->hasNormal) {
        SetRawRect(window, x->normal);
        // The saved rectangle is used once, so showing a normal window again later does not move
        // it back.
        x->hasNormal = false;
    }
    // Measured after the rectangle has been set, so that WM_SIZE carries the new client size.
    Rect c;
    GetClientRect(window, &c);
    SendMessage(window, WM_SIZE, zoomed ? SIZE_MAXIMIZED : iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                MakeLParam(c.right, c.bottom));
    InvalidateRect(window, nullptr, true);
}

} // namespace detail

// Changes only the stacking number; the topmost bit in ByZ still outweighs it, so an ordinary
// window stays behind topmost ones.
bool BringWindowToTop(HWND window) {
    detail::Extra* x = detail::ExtraOf(window);
    if (!x) return false;
    x->z = detail::NextZ();
    return true;
}

// Only the frontmost visible top-level window under the point is searched; 0 means that there is
// none.
HWND WindowFromPoint(Point screen) {
    for (HWND top : ByZ(detail::TopLevelWindows())) {
        Rect r;
        if (!IsWindowVisible(top) || !GetWindowRect(top, &r) || !Inside(r, screen.x, screen.y)) continue;
        return Deepest(top, screen);
    }
    return 0;
}

// Looks one level down only and, unlike WindowFromPoint, also finds hidden children. The point is
// in the parent's client coordinates.
HWND ChildWindowFromPoint(HWND parent, Point client) {
    if (!IsWindow(parent)) return 0;
    Point s = client;
    ClientToScreen(parent, &s);
    for (HWND k : ByZ(detail::ChildrenOf(parent))) {
        Rect r;
        if (GetWindowRect(k, &r) && Inside(r, s.x, s.y)) return k;
    }
    Rect c;
    GetClientRect(parent, &c);
    // With no child hit, the parent is the answer for a point in its client area and 0 for one
    // outside.
    return Inside(c, client.x, client.y) ? parent : 0;
}

} // namespace os::window
