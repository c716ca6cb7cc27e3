// The bar controls: scroll bar, trackbar, up-down and progress bar. Scroll bars and
// trackbars tell their parent with WM_HSCROLL or WM_VSCROLL (the control as lParam), the
// up-down control asks with UDN_DELTAPOS first and moves its buddy's number.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "os/never_destroyed.h"
#include "ctl_internal.h"

namespace os::controls::detail {
namespace {

// Runs four kinds of control from one window procedure each, all keeping their state in a Bar per
// window in g_bars. Of creates the record on first use and Forget erases it at WM_NCDESTROY.
// Positions on screen are worked out afresh from the record and the client size, both for painting
// and for mouse hits, so the two must agree. The user's actions on a scroll bar only notify the
// parent, which must set the new position itself, whereas the trackbar and up-down move pos first
// and then notify. The progress bar changes only by messages sent to it.
struct Bar {
    int32_t min = 0, max = 100, pos = 0;
    // For a scroll bar, how many positions are visible at once; for a trackbar, the distance of
    // one page step.
    uint32_t page = 0;
    // The trackbar's step for an arrow key.
    int32_t line = 1;
    // How far PBM_STEPIT moves a progress bar.
    int32_t step = 10;
    // The window whose text shows an up-down's number; 0 when there is none.
    HWND buddy = 0;
    bool set = false;   // an up-down's range as the platform starts it: 100 down to 0
    // A thumb being dragged: where in the thumb it was taken, and the position it shows.
    bool dragging = false;
    // A scroll bar measures grab from the thumb's start, a trackbar from its centre. Only the
    // scroll bar uses trackPos, as the trackbar moves pos itself while dragging.
    int32_t grab = 0, trackPos = 0;
    int32_t ticFrequency = 1;   // a trackbar's ticks (not drawn)
};

struct BarState {
    std::map<HWND, Bar> bars;
};
os::BuiltAtLoad<BarState> g_barsStore{};
BarState& g_bars = g_barsStore.value();

// Looking up an unknown window adds a default record, so each procedure handles WM_NCDESTROY
// before calling this. References stay valid while other windows come and go, because map nodes do
// not move.
Bar& Of(HWND h) { return g_bars.bars[h]; }

// SendMessage returns after the parent's handler has run, so the parent may change or even destroy
// the control during this call. Without a parent nothing is sent.
void Tell(HWND h, bool vertical, uint32_t code, int32_t pos) {
    HWND parent = os::window::GetParent(h);
    if (!parent) return;
    os::window::SendMessage(parent, vertical ? os::window::WM_VSCROLL : os::window::WM_HSCROLL,
                            MakeWParam(code, uint32_t(pos)), intptr_t(h));
}

// Accepts a range given backwards, as an up-down's 100 to 0. Taking v in 64 bits lets callers add
// a step to pos without overflow.
int32_t Clamp(const Bar& b, int64_t v) {
    int32_t lo = std::min(b.min, b.max), hi = std::max(b.min, b.max);
    return int32_t(std::clamp<int64_t>(v, lo, hi));
}

void Arrow(os::gdi::HDC dc, const Rect& r, int dir, bool enabled) {
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    Edge(dc, r, true);
    int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    os::gdi::COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // Three strips, each one pixel thick, make the triangle: for up they are 1, 3 and 5 pixels
    // wide from the top.
    for (int32_t i = 0; i < 3; ++i) {
        switch (dir) {
        case 0: Fill(dc, Rect{cx - i, cy - 1 + i, cx + i + 1, cy + i}, ink); break;        // up
        case 1: Fill(dc, Rect{cx - 2 + i, cy - 1 + i, cx + 3 - i, cy + i}, ink); break;    // down
        case 2: Fill(dc, Rect{cx - 1 + i, cy - i, cx + i, cy + i + 1}, ink); break;        // left
        default: Fill(dc, Rect{cx - 1 + i, cy - 2 + i, cx + i, cy + 3 - i}, ink); break;   // right
        }
    }
}

// ---- scroll bar ----

bool Vertical(HWND h) { return StyleOf(h) & SBS_VERT; }

// A scroll bar's parts along its length: arrow size, track length, thumb length and offset
// (from the track's start) for a position; no thumb when the track is too short.
struct ScrollParts {
    int32_t arrow = 0, track = 0, thumb = 0, off = 0;
    int64_t range = 0;   // positions the thumb can take, less one
    bool hasThumb = false;
};
// pos is separate from b so that painting can pass the dragged position. A vertical bar 16 wide
// and 200 high has arrows of 16 and a track of 168. With range 0 to 99 and page 10 the thumb is
// 168 * 10 / 100 = 16 and range is 90, so position 45 puts it at (168 - 16) * 45 / 90 = 76.
ScrollParts PartsOf(HWND h, const Bar& b, int32_t pos) {
    Rect c;
    os::window::GetClientRect(h, &c);
    bool v = Vertical(h);
    ScrollParts p;
    // Arrows are square but take at most half the length each, so both still fit in a very short
    // bar.
    p.arrow = v ? std::min(c.right - c.left, (c.bottom - c.top) / 2) : std::min(c.bottom - c.top, (c.right - c.left) / 2);
    p.track = (v ? c.bottom - c.top : c.right - c.left) - 2 * p.arrow;
    int64_t span = int64_t(b.max) - b.min + 1;
    if (p.track <= 8 || span <= 0) return p;
    // The thumb is at least 8 long so it can be grabbed, which is why a track of 8 or less has
    // none. Without a page size it is as long as an arrow.
    p.thumb = b.page ? int32_t(std::max<int64_t>(8, p.track * int64_t(b.page) / span)) : std::max(8, p.arrow);
    p.thumb = std::min(p.thumb, p.track);
    // The last page starts at max - page + 1, so a larger page leaves fewer positions. A page of 0
    // counts as 1.
    p.range = span - std::max<int64_t>(b.page, 1);
    // When the page covers the whole range there is nowhere to go, and the thumb stays at the
    // start.
    p.off = p.range > 0 ? int32_t((p.track - p.thumb) * (int64_t(pos) - b.min) / p.range) : 0;
    p.hasThumb = true;
    return p;
}

void PaintScroll(HWND h, os::gdi::HDC dc) {
    const Bar& b = Of(h);
    Rect c;
    os::window::GetClientRect(h, &c);
    bool v = Vertical(h);
    bool enabled = os::window::IsWindowEnabled(h);
    Fill(dc, c, os::gdi::RGB(224, 224, 224));
    // During a drag the thumb is drawn where the pointer holds it, while b.pos keeps the value
    // last set by message.
    ScrollParts p = PartsOf(h, b, b.dragging ? b.trackPos : b.pos);
    int32_t a = p.arrow;
    Rect first = v ? Rect{c.left, c.top, c.right, c.top + a} : Rect{c.left, c.top, c.left + a, c.bottom};
    Rect last = v ? Rect{c.left, c.bottom - a, c.right, c.bottom} : Rect{c.right - a, c.top, c.right, c.bottom};
    Arrow(dc, first, v ? 0 : 2, enabled);
    Arrow(dc, last, v ? 1 : 3, enabled);
    // A disabled bar shows no thumb, and the press handler likewise refuses to take one.
    if (!p.hasThumb || !enabled) return;
    Rect t = v ? Rect{c.left, c.top + a + p.off, c.right, c.top + a + p.off + p.thumb}
               : Rect{c.left + a + p.off, c.top, c.left + a + p.off + p.thumb, c.bottom};
    Fill(dc, t, GetSysColor(COLOR_BTNFACE));
    Edge(dc, t, true);
}

// The highest position that still shows a full page: max 99 with page 10 gives 90, and with page 0
// or 1 gives 99. It is never below min, which std::clamp in the callers depends on.
int32_t ScrollMax(const Bar& b) {
    int64_t top = int64_t(b.max) - std::max<int64_t>(int64_t(b.page) - 1, 0);
    return int32_t(std::max<int64_t>(top, b.min));
}

// ---- trackbar ----

constexpr int32_t kTrackMargin = 8, kThumbLen = 11;

// The trackbar thumb's centre along the control for its position, and the position of a
// centre.
int32_t TrackLength(HWND h) {
    Rect c;
    os::window::GetClientRect(h, &c);
    return (StyleOf(h) & TBS_VERT) ? c.bottom - c.top : c.right - c.left;
}
// A control 216 long leaves 200 usable between the margins, so position 25 in 0 to 100 has its
// centre at 8 + 50 = 58. An empty range puts the thumb at the start margin.
int32_t ThumbAt(HWND h, const Bar& b) {
    int64_t span = int64_t(b.max) - b.min;
    int32_t usable = TrackLength(h) - 2 * kTrackMargin;
    return span > 0 ? int32_t(kTrackMargin + usable * (int64_t(b.pos) - b.min) / span) : kTrackMargin;
}
// The inverse of ThumbAt. Adding usable / 2 rounds to the nearest position: in the 216 long
// control above, centre 58 gives 25 and centre 59, halfway on, gives 26.
int64_t ValueAt(HWND h, const Bar& b, int32_t centre) {
    int64_t span = int64_t(b.max) - b.min;
    int32_t usable = TrackLength(h) - 2 * kTrackMargin;
    // A control no longer than its two margins has no usable length, and this avoids dividing by
    // it.
    if (usable <= 0) return b.min;
    int64_t along = std::clamp<int64_t>(centre - kTrackMargin, 0, usable);
    return b.min + (span * along + usable / 2) / usable;
}

void PaintTrack(HWND h, os::gdi::HDC dc) {
    const Bar& b = Of(h);
    Rect c;
    os::window::GetClientRect(h, &c);
    bool v = StyleOf(h) & TBS_VERT;
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    int32_t thumbLen = kThumbLen, margin = kTrackMargin;
    Rect channel = v ? Rect{(c.left + c.right) / 2 - 2, c.top + margin, (c.left + c.right) / 2 + 2, c.bottom - margin}
                     : Rect{c.left + margin, (c.top + c.bottom) / 2 - 2, c.right - margin, (c.top + c.bottom) / 2 + 2};
    Fill(dc, channel, GetSysColor(COLOR_WINDOW));
    Edge(dc, channel, false);
    int32_t at = ThumbAt(h, b);
    // The thumb covers 11 pixels, from 5 before the centre to 5 after it. The press test and
    // TBM_GETTHUMBRECT use the same figures, so change them together.
    Rect thumb = v ? Rect{c.left + 2, c.top + at - thumbLen / 2, c.right - 2, c.top + at + thumbLen / 2 + 1}
                   : Rect{c.left + at - thumbLen / 2, c.top + 2, c.left + at + thumbLen / 2 + 1, c.bottom - 2};
    Fill(dc, thumb, GetSysColor(COLOR_BTNFACE));
    Edge(dc, thumb, true);
    if (os::window::GetFocus() == h) {
        os::gdi::Rect f{c.left, c.top, c.right, c.bottom};
        os::gdi::DrawFocusRect(dc, &f);
    }
}

// Stores the new position before telling the parent, so a handler that asks with TBM_GETPOS reads
// the new value. The parent is told even if clamping left the position unchanged, as with End at
// the upper limit.
void TrackTo(HWND h, int64_t pos, uint32_t code) {
    Bar& b = Of(h);
    int32_t p = Clamp(b, pos);
    bool v = StyleOf(h) & TBS_VERT;
    if (p != b.pos) {
        b.pos = p;
        os::window::InvalidateRect(h, nullptr, false);
    }
    // Only the two thumb codes carry the position; for the others the parent has to ask.
    Tell(h, v, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? p : 0);
}

// ---- up-down ----

bool Horizontal(HWND h) { return StyleOf(h) & UDS_HORZ; }

void PaintUpDown(HWND h, os::gdi::HDC dc) {
    Rect c;
    os::window::GetClientRect(h, &c);
    bool enabled = os::window::IsWindowEnabled(h);
    if (Horizontal(h)) {
        // The halves must match the press test in UpDownProc, which splits at the same middle.
        int32_t mid = (c.left + c.right) / 2;
        Arrow(dc, Rect{c.left, c.top, mid, c.bottom}, 2, enabled);
        Arrow(dc, Rect{mid, c.top, c.right, c.bottom}, 3, enabled);
    } else {
        int32_t mid = (c.top + c.bottom) / 2;
        Arrow(dc, Rect{c.left, c.top, c.right, mid}, 0, enabled);
        Arrow(dc, Rect{c.left, mid, c.right, c.bottom}, 1, enabled);
    }
}

// Writes the number as plain digits without separators, and only for a control that has both a
// buddy and the UDS_SETBUDDYINT style.
void ShowInBuddy(HWND h) {
    const Bar& b = Of(h);
    if (!b.buddy || !(StyleOf(h) & UDS_SETBUDDYINT)) return;
    char text[32];
    std::snprintf(text, sizeof text, "%d", b.pos);
    os::window::SendMessage(b.buddy, os::window::WM_SETTEXT, 0, intptr_t(text));
}

// The buddy's number when it holds one, so a typed value is stepped from.
void ReadBuddy(HWND h) {
    Bar& b = Of(h);
    if (!b.buddy || !(StyleOf(h) & UDS_SETBUDDYINT)) return;
    std::string t = os::window::GetWindowText(b.buddy);
    // Grouped numbers are accepted: "1,234" is read as 1234.
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // The whole text must be a number. Empty or mixed text such as "12a" leaves pos as it was, and
    // a number outside the range is pulled to its nearest end.
    if (!t.empty() && end && *end == 0) b.pos = Clamp(b, v);
}

// One step toward the upper end (up or right) or the lower, as the user's arrow.
void Step(HWND h, bool up) {
    ReadBuddy(h);
    Bar& b = Of(h);
    // Up means toward max, which may be the smaller number: with the initial range of 100 to 0, up
    // lowers the value.
    int32_t dir = b.max >= b.min ? 1 : -1;
    int32_t delta = up ? dir : -dir;
    os::controls::NmUpDown nm;
    nm.hdr.from = h;
    nm.hdr.id = uintptr_t(os::window::GetDlgCtrlID(h));
    nm.hdr.code = UDN_DELTAPOS;
    nm.pos = b.pos;
    nm.delta = delta;
    HWND parent = os::window::GetParent(h);
    // The parent is asked before anything moves. A nonzero answer cancels the step, and the parent
    // may also change nm.delta, which is read back below.
    if (parent && os::window::SendMessage(parent, os::window::WM_NOTIFY, nm.hdr.id, intptr_t(&nm))) return;
    // Looked up again because the parent's handler may have destroyed the control. find is used
    // since Of would create a new record for the dead window.
    auto it = g_bars.bars.find(h);
    if (it == g_bars.bars.end()) return;
    Bar& k = it->second;
    // Starts from the record's present position, not nm.pos, as the parent may have set another
    // while handling the notification.
    int64_t next = int64_t(k.pos) + nm.delta;
    int32_t lo = std::min(k.min, k.max), hi = std::max(k.min, k.max);
    if (next < lo || next > hi) {
        // In a range of 0 to 100, a step of 1 up from 100 stays at 100, or goes to 0 with
        // UDS_WRAP. Wrapping lands on the opposite end whatever the overshoot: 99 plus 5 also
        // gives 0.
        if (!(StyleOf(h) & UDS_WRAP)) next = std::clamp<int64_t>(next, lo, hi);
        else next = next < lo ? hi : lo;
    }
    k.pos = int32_t(next);
    ShowInBuddy(h);
    bool vertical = !Horizontal(h);
    Tell(h, vertical, os::window::SB_THUMBPOSITION, k.pos);
    Tell(h, vertical, os::window::SB_ENDSCROLL, k.pos);
}

// ---- progress ----

void PaintProgress(HWND h, os::gdi::HDC dc) {
    const Bar& b = Of(h);
    Rect c;
    os::window::GetClientRect(h, &c);
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    Edge(dc, c, false);
    Rect in{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
    int64_t span = int64_t(b.max) - b.min;
    // Also guards the division below against an empty range.
    if (span <= 0 || in.right <= in.left) return;
    bool v = StyleOf(h) & PBS_VERTICAL;
    int32_t len = v ? in.bottom - in.top : in.right - in.left;
    // The fill is in proportion: 100 pixels for 0 to 200 at position 50 fill 25.
    int32_t filled = int32_t(len * (int64_t(b.pos) - b.min) / span);
    if (StyleOf(h) & PBS_SMOOTH) {
        // A vertical bar fills from the bottom up, so its distances are subtracted from the bottom
        // edge.
        Fill(dc, v ? Rect{in.left, in.bottom - filled, in.right, in.bottom} : Rect{in.left, in.top, in.left + filled, in.bottom},
             GetSysColor(COLOR_HIGHLIGHT));
        return;
    }
    // Blocks two thirds of the bar's thickness wide, with a pixel between them.
    int32_t block = std::max(2, ((v ? in.right - in.left : in.bottom - in.top) * 2) / 3);
    // A block is drawn whole as soon as the fill reaches past its start, so the bar grows in
    // jumps. With blocks of 12, starting at 0, 13, 26 and so on, a fill of 14 paints up to pixel
    // 25. Only the bar's own end cuts a block short.
    for (int32_t at = 0; at < filled; at += block + 1) {
        int32_t end = std::min(at + block, len);
        Fill(dc, v ? Rect{in.left, in.bottom - end, in.right, in.bottom - at} : Rect{in.left + at, in.top, in.left + end, in.bottom},
             GetSysColor(COLOR_HIGHLIGHT));
    }
}

// Drops the record, then passes the message on so Common still does its own part of the teardown.
intptr_t Forget(HWND h, uint32_t m, uintptr_t wp, intptr_t lp, PaintFn paint) {
    g_bars.bars.erase(h);
    return Common(h, m, wp, lp, paint);
}

} // namespace

intptr_t ScrollBarProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) return Forget(h, m, wp, lp, PaintScroll);
    Bar& b = Of(h);
    bool v = Vertical(h);
    switch (m) {
    // Starts with the empty range 0 to 0, unlike the 0 to 100 that Bar begins with, so nothing
    // scrolls until a range is set.
    case WM_CREATE: b.min = 0, b.max = 0, b.pos = 0; return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case SBM_SETPOS: {
        int32_t old = b.pos;
        // The cast through intptr_t keeps the sign, so negative positions work in ranges that
        // start below zero.
        b.pos = std::clamp(int32_t(intptr_t(wp)), b.min, ScrollMax(b));
        if (lp) InvalidateRect(h, nullptr, false);
        return old;
    }
    case SBM_GETPOS: return b.pos;
    case SBM_SETRANGE:
        b.min = int32_t(intptr_t(wp));
        b.max = int32_t(lp);
        // The old position is kept if it still fits the new range; otherwise it moves to the
        // nearest end.
        b.pos = std::clamp(b.pos, b.min, std::max(b.min, ScrollMax(b)));
        InvalidateRect(h, nullptr, false);
        return b.pos;
    case SBM_GETRANGE:
        if (wp) *reinterpret_cast<int32_t*>(wp) = b.min;
        if (lp) *reinterpret_cast<int32_t*>(lp) = b.max;
        return 0;
    case SBM_SETSCROLLINFO: {
        const ScrollInfo* si = reinterpret_cast<const ScrollInfo*>(lp);
        if (!si) return b.pos;
        // Range, page and position are applied in this order, so that one call can set all three:
        // the page is limited by the new range and the position by both. A max below min is raised
        // to min.
        if (si->mask & SIF_RANGE) b.min = si->min, b.max = std::max(si->max, si->min);
        // A page cannot exceed the number of positions: at most 100 for 0 to 99.
        if (si->mask & SIF_PAGE) b.page = std::min<uint32_t>(si->page, uint32_t(int64_t(b.max) - b.min + 1));
        if (si->mask & SIF_POS) b.pos = si->pos;
        // Done whichever fields were given, since a new range or page alone can leave the old
        // position out of bounds.
        b.pos = std::clamp(b.pos, b.min, std::max(b.min, ScrollMax(b)));
        if (wp) InvalidateRect(h, nullptr, false);
        return b.pos;
    }
    case SBM_GETSCROLLINFO: {
        ScrollInfo* si = reinterpret_cast<ScrollInfo*>(lp);
        if (!si) return 0;
        if (si->mask & SIF_RANGE) si->min = b.min, si->max = b.max;
        if (si->mask & SIF_PAGE) si->page = b.page;
        if (si->mask & SIF_POS) si->pos = b.pos;
        // Outside a drag this reports the settled position, so the caller gets a usable value
        // either way.
        if (si->mask & SIF_TRACKPOS) si->trackPos = b.dragging ? b.trackPos : b.pos;
        return 1;
    }
    case WM_LBUTTONDBLCLK:   // a quick second press acts as a press
    case WM_LBUTTONDOWN: {
        Rect c;
        GetClientRect(h, &c);
        int32_t at = v ? int16_t((lp >> 16) & 0xFFFF) : int16_t(lp & 0xFFFF);
        int32_t len = v ? c.bottom : c.right;
        ScrollParts p = PartsOf(h, b, b.pos);
        int32_t a = p.arrow;
        if (p.hasThumb && IsWindowEnabled(h) && at >= a + p.off && at < a + p.off + p.thumb) {
            // The thumb is taken: it follows the pointer until the button comes up.
            b.dragging = true;
            // Remembering where in the thumb it was taken keeps it from jumping to the pointer on
            // the first move.
            b.grab = at - (a + p.off);
            b.trackPos = b.pos;
            SetCapture(h);
            return 0;
        }
        // Paging goes by which side of the thumb's middle was pressed. Without a thumb, the middle
        // of the bar decides.
        int32_t thumbMid = p.hasThumb ? a + p.off + p.thumb / 2 : len / 2;
        uint32_t code = at < a ? SB_LINEUP : at >= len - a ? SB_LINEDOWN : at < thumbMid ? SB_PAGEUP : SB_PAGEDOWN;
        // The bar itself does not move: the parent works out the new position from the code and
        // sets it by message.
        Tell(h, v, code, 0);
        Tell(h, v, SB_ENDSCROLL, 0);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!b.dragging) return 0;
        // With the mouse captured the pointer may be left of or above the control. The 16-bit cast
        // keeps such coordinates negative: 0xFFFB is -5.
        int32_t at = v ? int16_t((lp >> 16) & 0xFFFF) : int16_t(lp & 0xFFFF);
        // Only the track, thumb and range are used here, and they do not depend on the position
        // passed.
        ScrollParts p = PartsOf(h, b, b.pos);
        int32_t room = p.track - p.thumb;
        int32_t start = std::clamp(at - b.grab - p.arrow, 0, std::max(room, 0));
        // Turns the thumb's offset back into a position, rounded to the nearest: with a room of
        // 152 and a range of 90, offset 76 gives (6840 + 76) / 152 = 45. A thumb that fills the
        // track has no room and stays at min.
        int32_t pos = room > 0 ? int32_t(b.min + (int64_t(start) * p.range + room / 2) / room) : b.min;
        pos = std::clamp(pos, b.min, std::max(b.min, ScrollMax(b)));
        // Several pixels can stand for one position, so the parent hears only of real changes.
        if (pos != b.trackPos) {
            b.trackPos = pos;
            InvalidateRect(h, nullptr, false);
            Tell(h, v, SB_THUMBTRACK, pos);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:   // taken away mid-drag: the drag ends
        // lParam is the window gaining the capture. The position is not restored by a message: the
        // thumb is simply drawn at b.pos again.
        if (b.dragging && HWND(lp) != h) {
            b.dragging = false;
            InvalidateRect(h, nullptr, false);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!b.dragging) return 0;
        // Cleared before the capture is released, so that the WM_CAPTURECHANGED this causes finds
        // no drag to end.
        b.dragging = false;
        if (GetCapture() == h) ReleaseCapture();
        // b.pos is not changed here. Unless the parent answers SB_THUMBPOSITION by setting the
        // position, the thumb falls back to where it was before the drag.
        int32_t pos = b.trackPos;
        InvalidateRect(h, nullptr, false);
        Tell(h, v, SB_THUMBPOSITION, pos);
        Tell(h, v, SB_ENDSCROLL, 0);
        return 0;
    }
    case WM_KEYDOWN: {
        uint32_t code;
        switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
        }
        Tell(h, v, code, 0);
        return 0;
    }
    case WM_KEYUP:
        // A held key repeats WM_KEYDOWN and its code, while the end is told once, when the key
        // comes up.
        if (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT || wp == VK_PRIOR || wp == VK_NEXT ||
            wp == VK_HOME || wp == VK_END)
            Tell(h, v, SB_ENDSCROLL, 0);
        return 0;
    default: return Common(h, m, wp, lp, PaintScroll);
    }
}

intptr_t TrackbarProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) return Forget(h, m, wp, lp, PaintTrack);
    Bar& b = Of(h);
    switch (m) {
    // The Bar default of 0 would make page steps go nowhere.
    case WM_CREATE: b.page = 20; return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return b.pos;
    case TBM_GETRANGEMIN: return b.min;
    case TBM_GETRANGEMAX: return b.max;
    case TBM_SETPOS:
        b.pos = Clamp(b, lp);
        if (wp) InvalidateRect(h, nullptr, false);
        return 0;
    // Both limits come packed as signed 16-bit halves, min in the low one. Wider ranges need
    // TBM_SETRANGEMIN and TBM_SETRANGEMAX.
    case TBM_SETRANGE:
        b.min = int16_t(lp & 0xFFFF);
        b.max = int16_t((lp >> 16) & 0xFFFF);
        b.pos = Clamp(b, b.pos);
        if (wp) InvalidateRect(h, nullptr, false);
        return 0;
    case TBM_SETRANGEMIN: b.min = int32_t(lp); b.pos = Clamp(b, b.pos); return 0;
    case TBM_SETRANGEMAX: b.max = int32_t(lp); b.pos = Clamp(b, b.pos); return 0;
    case TBM_SETPAGESIZE: {
        int32_t old = int32_t(b.page);
        // A negative size becomes 0, as page is unsigned.
        b.page = uint32_t(std::max<intptr_t>(lp, 0));
        return old;
    }
    case TBM_GETPAGESIZE: return intptr_t(b.page);
    case TBM_SETTICFREQ: b.ticFrequency = int32_t(wp); return 0;
    case TBM_GETTHUMBRECT: {
        if (!lp) return 0;
        Rect c;
        GetClientRect(h, &c);
        const int32_t at = ThumbAt(h, b);
        *reinterpret_cast<Rect*>(lp) = (StyleOf(h) & TBS_VERT)
            ? Rect{c.left + 2, c.top + at - kThumbLen / 2, c.right - 2, c.top + at + kThumbLen / 2 + 1}
            : Rect{c.left + at - kThumbLen / 2, c.top + 2, c.left + at + kThumbLen / 2 + 1, c.bottom - 2};
        return 0;
    }
    case TBM_SETLINESIZE: {
        int32_t old = b.line;
        b.line = int32_t(lp);
        return old;
    }
    case TBM_GETLINESIZE: return b.line;
    case WM_KEYDOWN:
        switch (wp) {
        // Computed in 64 bits, so a step past the end of the int32 range reaches Clamp as a true
        // value and not a wrapped one.
        case VK_LEFT: case VK_UP: TrackTo(h, int64_t(b.pos) - b.line, TB_LINEUP); break;
        case VK_RIGHT: case VK_DOWN: TrackTo(h, int64_t(b.pos) + b.line, TB_LINEDOWN); break;
        case VK_PRIOR: TrackTo(h, int64_t(b.pos) - b.page, TB_PAGEUP); break;
        case VK_NEXT: TrackTo(h, int64_t(b.pos) + b.page, TB_PAGEDOWN); break;
        case VK_HOME: TrackTo(h, b.min, TB_TOP); break;
        case VK_END: TrackTo(h, b.max, TB_BOTTOM); break;
        default: break;
        }
        return 0;
    case WM_KEYUP:
        if (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT ||
            wp == VK_HOME || wp == VK_END)
            Tell(h, StyleOf(h) & TBS_VERT, TB_ENDTRACK, 0);
        return 0;
    case WM_LBUTTONDOWN: {
        // A press on the thumb takes it; beside it pages toward the press.
        if (GetFocus() != h) SetFocus(h);
        Rect c;
        GetClientRect(h, &c);
        bool v = StyleOf(h) & TBS_VERT;
        int32_t at = v ? int16_t((lp >> 16) & 0xFFFF) : int16_t(lp & 0xFFFF);
        int32_t centre = ThumbAt(h, b);
        if (at >= centre - kThumbLen / 2 && at <= centre + kThumbLen / 2) {
            b.dragging = true;
            // Measured from the centre because ValueAt takes a centre; the thumb keeps its place
            // under the pointer.
            b.grab = at - centre;
            SetCapture(h);
            return 0;
        }
        // 16 and 8 match two and one kTrackMargin, so they must change with it.
        int32_t len = (v ? c.bottom : c.right) - 16;
        int64_t span = int64_t(b.max) - b.min;
        int64_t value = len > 0 ? b.min + span * (at - 8) / len : b.min;
        // A page step stops at the pressed value and does not overshoot it: from 10 with page 20,
        // a press at 25 moves to 25 and a press at 80 moves to 30.
        if (value < b.pos) TrackTo(h, std::max<int64_t>(int64_t(b.pos) - b.page, value), TB_PAGEUP);
        else if (value > b.pos) TrackTo(h, std::min<int64_t>(int64_t(b.pos) + b.page, value), TB_PAGEDOWN);
        Tell(h, v, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!b.dragging) return 0;
        bool v = StyleOf(h) & TBS_VERT;
        int32_t at = v ? int16_t((lp >> 16) & 0xFFFF) : int16_t(lp & 0xFFFF);
        int32_t p = Clamp(b, ValueAt(h, b, at - b.grab));
        // TrackTo tells the parent every time it is called, so moves within one position are
        // filtered out here.
        if (p != b.pos) TrackTo(h, p, TB_THUMBTRACK);
        return 0;
    }
    case WM_CAPTURECHANGED:   // taken away mid-drag: the drag ends
        if (b.dragging && HWND(lp) != h) {
            // The trackbar's pos has followed the drag, so it stays where the thumb last was.
            b.dragging = false;
            InvalidateRect(h, nullptr, false);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!b.dragging) return 0;
        // As in the scroll bar, the flag goes first so that losing the capture is not taken for an
        // interruption.
        b.dragging = false;
        if (GetCapture() == h) ReleaseCapture();
        bool v = StyleOf(h) & TBS_VERT;
        Tell(h, v, TB_THUMBPOSITION, b.pos);
        Tell(h, v, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, false); return 0;
    default: return Common(h, m, wp, lp, PaintTrack);
    }
}

intptr_t UpDownProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) return Forget(h, m, wp, lp, PaintUpDown);
    Bar& b = Of(h);
    switch (m) {
    case WM_CREATE: {
        b.min = 100;
        b.max = 0;
        if (StyleOf(h) & UDS_AUTOBUDDY) {
            // The buddy is the sibling made just before.
            HWND parent = GetParent(h), prev = 0;
            // Walks the siblings up to this control, keeping the last one passed. If the control
            // is the first child, prev stays 0 and there is no buddy.
            for (HWND c = GetFirstChild(parent); c && c != h; c = GetNextSibling(c)) prev = c;
            b.buddy = prev;
        }
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case UDM_SETRANGE:
        // The halves are the other way round from TBM_SETRANGE: max is in the low word and min in
        // the high one. UDM_GETRANGE packs them the same way.
        b.min = int16_t((lp >> 16) & 0xFFFF);
        b.max = int16_t(lp & 0xFFFF);
        b.pos = Clamp(b, b.pos);
        return 0;
    case UDM_GETRANGE: return intptr_t(uint32_t((b.max & 0xFFFF) | ((b.min & 0xFFFF) << 16)));
    case UDM_SETRANGE32: b.min = int32_t(intptr_t(wp)); b.max = int32_t(lp); b.pos = Clamp(b, b.pos); return 0;
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int32_t*>(wp) = b.min;
        if (lp) *reinterpret_cast<int32_t*>(lp) = b.max;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int32_t old = b.pos;
        // The 16-bit message uses only the low word, read as signed; the other takes the full
        // value.
        b.pos = Clamp(b, m == UDM_SETPOS ? int16_t(lp & 0xFFFF) : int32_t(lp));
        ShowInBuddy(h);
        return old;
    }
    case UDM_GETPOS:
        // Reading the buddy first makes a number the user has typed count, and also stores it in
        // pos, clamped to the range.
        ReadBuddy(h);
        return intptr_t(b.pos & 0xFFFF);
    case UDM_GETPOS32:
        ReadBuddy(h);
        // The zero tells the caller that the position was retrieved without error.
        if (lp) *reinterpret_cast<int32_t*>(lp) = 0;
        return b.pos;
    case UDM_SETBUDDY: {
        HWND old = b.buddy;
        b.buddy = HWND(wp);
        return intptr_t(old);
    }
    case UDM_GETBUDDY: return intptr_t(b.buddy);
    case WM_LBUTTONDOWN: {
        Rect c;
        GetClientRect(h, &c);
        // Up is the right half of a horizontal control and the top half of a vertical one: at
        // height 20, y of 9 steps up and 10 steps down.
        bool up = Horizontal(h) ? int16_t(lp & 0xFFFF) >= c.right / 2 : int16_t((lp >> 16) & 0xFFFF) < c.bottom / 2;
        Step(h, up);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_UP || wp == VK_RIGHT) Step(h, true);
        else if (wp == VK_DOWN || wp == VK_LEFT) Step(h, false);
        return 0;
    default: return Common(h, m, wp, lp, PaintUpDown);
    }
}

intptr_t ProgressProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) return Forget(h, m, wp, lp, PaintProgress);
    Bar& b = Of(h);
    // Shared ending of the position messages: repaints only if the position really changed and
    // answers with the old one.
    auto moved = [&](int32_t old) {
        if (old != b.pos) InvalidateRect(h, nullptr, false);
        return intptr_t(old);
    };
    switch (m) {
    case PBM_SETRANGE: {
        // Packed before the limits change. Each keeps only its low 16 bits, so a wider range set
        // by PBM_SETRANGE32 comes back shortened.
        intptr_t old = intptr_t(uint32_t((b.min & 0xFFFF) | ((b.max & 0xFFFF) << 16)));
        // Read as unsigned, unlike the trackbar's limits: 0xFFFF means 65535, not -1.
        b.min = int32_t(lp & 0xFFFF);
        b.max = int32_t((lp >> 16) & 0xFFFF);
        b.pos = Clamp(b, b.pos);
        InvalidateRect(h, nullptr, false);
        return old;
    }
    case PBM_SETRANGE32: {
        intptr_t old = intptr_t(uint32_t((b.min & 0xFFFF) | ((b.max & 0xFFFF) << 16)));
        b.min = int32_t(intptr_t(wp));
        b.max = int32_t(lp);
        b.pos = Clamp(b, b.pos);
        InvalidateRect(h, nullptr, false);
        return old;
    }
    case PBM_GETRANGE: {
        struct Range {
            int32_t low, high;
        };
        if (lp) *reinterpret_cast<Range*>(lp) = Range{b.min, b.max};
        // A nonzero wParam asks for the low limit, zero for the high one. The Range is filled only
        // when a pointer is given.
        return wp ? b.min : b.max;
    }
    case PBM_SETPOS: {
        int32_t old = b.pos;
        b.pos = Clamp(b, int32_t(intptr_t(wp)));
        return moved(old);
    }
    case PBM_DELTAPOS: {
        int32_t old = b.pos;
        // The 64-bit sum lets a large delta be clamped to the end and not wrap around.
        b.pos = Clamp(b, int64_t(b.pos) + int32_t(intptr_t(wp)));
        return moved(old);
    }
    case PBM_SETSTEP: {
        int32_t old = b.step;
        b.step = int32_t(intptr_t(wp));
        return old;
    }
    case PBM_STEPIT: {
        // Past the end the bar starts again from the beginning.
        int32_t old = b.pos;
        int64_t next = int64_t(b.pos) + b.step;
        // The overshoot carries over: in 0 to 100, 95 plus a step of 10 gives 105, which becomes
        // 5. With a negative step the next line mirrors this: 5 minus 10 gives -5, which becomes
        // 95.
        if (next > b.max) next = b.min + (next - b.max);
        if (next < b.min) next = b.max - (b.min - next);
        // Needed when a step is longer than the range: from 0, a step of 250 leaves 150 after the
        // wrap, and this limits it to 100.
        b.pos = Clamp(b, next);
        return moved(old);
    }
    case PBM_GETPOS: return b.pos;
    default: return Common(h, m, wp, lp, PaintProgress);
    }
}

} // namespace os::controls::detail
