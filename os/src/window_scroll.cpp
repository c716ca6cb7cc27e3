// A window's own scroll bars: range, page and position, enabled arrows, and the tracking
// of a press on a bar, which sends the window its WM_HSCROLL and WM_VSCROLL codes.
#include <algorithm>
#include <map>

#include "os/never_destroyed.h"
#include "window_internal.h"

namespace os::window {
namespace {

// Keeps the range, page, position and disabled arrows of each window's two bars, and turns a mouse
// press on a bar into scroll messages. All state sits in g_scroll: a map of bars keyed by window
// and direction, and one Track for the press in progress. GeometryOf works out arrows and thumb
// from that state for both painting and tracking, so what is drawn and what is hit agree. A press
// runs through ScrollTrackStart, then ScrollTrackMove or the Repeat timer, and ends in
// ScrollTrackUp. Positions are only reported during this; the window stores a new one itself
// through SetScrollInfo.
struct Bar {
    ScrollInfo info{0, 0, 0, 0, 0, 0};
    uint32_t disabled = 0;   // ESB_ bits
};

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

struct Track {
    bool active = false;
    HWND window = 0;
    int bar = SB_VERT;
    Part part = Part::None;
    int32_t grab = 0;       // pointer offset into the thumb
    // Kept apart from the bar's stored position, which changes only when the window sets it.
    int32_t trackPos = 0;
    // The latest pointer position, which Repeat needs because a timer call brings none.
    Point last;
};

constexpr uintptr_t kRepeatTimer = 0xFFFF5C01u;
// The first repeat waits longer than the later ones, so a short click gives a single step.
constexpr uint32_t kFirstDelay = 400, kRepeatDelay = 50;

struct ScrollState {
    // Entries appear on first use with range 0 to 0, which Scrollable refuses until a range is
    // set.
    std::map<std::pair<HWND, int>, Bar> bars;
    Track track;
};
os::BuiltAtLoad<ScrollState> g_scrollStore{};
ScrollState& g_scroll = g_scrollStore.value();

uint32_t StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The last position at which the page still ends at max: range 0 to 99 with page 10 gives 90, and
// page 0 gives 99. It never falls below min, so min and MaxPos are valid bounds for a clamp. The
// 64-bit steps keep extreme ranges from overflowing.
int32_t MaxPos(const ScrollInfo& i) {
    return int32_t(std::max<int64_t>(i.min, int64_t(i.max) - std::max<int64_t>(int64_t(i.page) - 1, 0)));
}

// There must be something outside the page: with range 0 to 99, a page of 99 scrolls and a page of
// 100 does not.
bool Scrollable(const ScrollInfo& i) {
    int64_t range = int64_t(i.max) - i.min + 1;
    return i.max > i.min && int64_t(i.page) < range;
}

// Moves and sizes nothing; the call only makes the window work out its frame again after a bar
// came or went.
void FrameChanged(HWND window) {
    SetWindowPos(window, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// True only if the style bit really changed, which tells the caller whether FrameChanged is due.
bool SetShown(HWND window, int bar, bool show) {
    detail::Extra* x = detail::ExtraOf(window);
    if (!x) return false;
    uint32_t bit = StyleBit(bar);
    if (bool(x->style & bit) == show) return false;
    x->style = show ? x->style | bit : x->style & ~bit;
    return true;
}

// The bar's extent along its axis, in screen coordinates, and its parts.
struct Geometry {
    bool ok = false;
    int32_t start = 0, end = 0, arrow = 0, thumbStart = 0, thumbLen = 0;   // thumbLen 0: no thumb
};

// Leaves ok false when the bar has no area. A bar with ok set may still have no thumb, and its
// arrows are valid all the same.
Geometry GeometryOf(HWND window, int bar) {
    Geometry g;
    Rect r = detail::ScrollBarRect(window, bar), wr;
    if (r.right <= r.left || r.bottom <= r.top || !GetWindowRect(window, &wr)) return g;
    g.ok = true;
    g.start = bar == SB_VERT ? wr.top + r.top : wr.left + r.left;
    g.end = bar == SB_VERT ? wr.top + r.bottom : wr.left + r.right;
    int32_t len = g.end - g.start;
    // On a short bar the arrows share the length: a bar 20 long with arrows of 16 gets two of 10
    // and no track.
    g.arrow = std::min(GetSystemMetrics(bar == SB_VERT ? SM_CYVSCROLL : SM_CXHSCROLL), len / 2);
    const Bar& b = g_scroll.bars[{window, bar}];
    int32_t trackLen = len - 2 * g.arrow;
    if (!Scrollable(b.info) || b.disabled == ESB_DISABLE_BOTH || trackLen <= 0) return g;
    int64_t range = int64_t(b.info.max) - b.info.min + 1;
    // The thumb takes the page's share of the track: a track of 168, range 0 to 99 and page 25
    // give 42. Without a page it has the fixed system size.
    int32_t thumb = b.info.page ? int32_t(int64_t(trackLen) * b.info.page / range)
                                : GetSystemMetrics(bar == SB_VERT ? SM_CYVTHUMB : SM_CXHTHUMB);
    thumb = std::max(thumb, 8);
    if (thumb > trackLen) return g;
    g.thumbLen = thumb;
    int64_t span = int64_t(MaxPos(b.info)) - b.info.min;
    // While the thumb is dragged it is placed by the tracked position, so it follows the pointer
    // even if the window has not stored that position yet.
    int32_t pos = g_scroll.track.active && g_scroll.track.window == window && g_scroll.track.bar == bar &&
                          g_scroll.track.part == Part::Thumb
                      ? g_scroll.track.trackPos
                      : b.info.pos;
    // Continuing with a track of 168 and a thumb of 42, position 30 of at most 75 puts the thumb
    // 30 * 126 / 75 = 50 pixels after the arrow.
    g.thumbStart = g.start + g.arrow +
                   (span > 0 ? int32_t((int64_t(pos) - b.info.min) * (trackLen - thumb) / span) : 0);
    return g;
}

// For a bar from 0 to 200 with arrows of 16 and a thumb from 66 to 108, 10 is LineUp, 40 PageUp,
// 70 Thumb, 150 PageDown and 190 LineDown. Without a thumb the middle of the bar divides the two
// page areas.
Part PartAt(const Geometry& g, int32_t c) {
    if (c < g.start || c >= g.end) return Part::None;
    if (c < g.start + g.arrow) return Part::LineUp;
    if (c >= g.end - g.arrow) return Part::LineDown;
    if (!g.thumbLen) return c < (g.start + g.end) / 2 ? Part::PageUp : Part::PageDown;
    if (c < g.thumbStart) return Part::PageUp;
    if (c >= g.thumbStart + g.thumbLen) return Part::PageDown;
    return Part::Thumb;
}

// Thumb has no code here; callers deal with it before they ask.
uint32_t CodeOf(Part p) {
    switch (p) {
    case Part::LineUp: return SB_LINEUP;
    case Part::LineDown: return SB_LINEDOWN;
    case Part::PageUp: return SB_PAGEUP;
    case Part::PageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
    }
}

// The message holds only the low 16 bits of the position, so 70000 arrives as 4464. During a drag
// the window can read the full value with SIF_TRACKPOS.
void Notify(HWND window, int bar, uint32_t code, int32_t pos) {
    SendMessage(window, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, (code & 0xFFFF) | (uint32_t(pos & 0xFFFF) << 16), 0);
}

int32_t Along(int bar, Point p) { return bar == SB_VERT ? p.y : p.x; }

void Repeat(HWND window, uint32_t, uintptr_t id, uint32_t) {
    // The timer is stopped each time and set anew below, which is how the first delay gives way to
    // the shorter one.
    KillTimer(window, id);
    Track& t = g_scroll.track;
    if (!t.active || t.window != window || t.part == Part::Thumb) return;
    // Paging stops once the thumb has reached the pointer.
    if (PartAt(GeometryOf(window, t.bar), Along(t.bar, t.last)) != t.part) return;
    Notify(window, t.bar, CodeOf(t.part), 0);
    // The message is handled before Notify returns, and the handler may have ended the tracking,
    // so the state is read again.
    if (g_scroll.track.active) SetTimer(window, kRepeatTimer, kRepeatDelay, Repeat);
}

} // namespace

namespace detail {

// Tells only whether the style asks for the bar; LayoutOf may still leave it out.
bool ScrollBarVisible(HWND window, int bar) {
    const Extra* x = ExtraOf(window);
    return x && (x->style & StyleBit(bar));
}

void ScrollTrackStart(HWND window, int32_t hit, Point screen) {
    int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    Geometry g = GeometryOf(window, bar);
    const Bar& b = g_scroll.bars[{window, bar}];
    if (!g.ok || !Scrollable(b.info) || b.disabled == ESB_DISABLE_BOTH) return;
    Part p = PartAt(g, Along(bar, screen));
    if (p == Part::None) return;
    // A disabled arrow also blocks the page area on its side.
    if ((p == Part::LineUp || p == Part::PageUp) && (b.disabled & ESB_DISABLE_LTUP)) return;
    if ((p == Part::LineDown || p == Part::PageDown) && (b.disabled & ESB_DISABLE_RTDN)) return;
    // Presses and releases are queued for the window, but a release ends the tracking as it
    // comes in: one that came before the window took its press leaves nothing held, so the
    // press is one step, never a press held with no release left to end it.
    if (GetAsyncKeyState(VK_LBUTTON) >= 0) {
        if (p == Part::Thumb) {
            Notify(window, bar, SB_THUMBTRACK, b.info.pos);
            Notify(window, bar, SB_THUMBPOSITION, b.info.pos);
        } else {
            Notify(window, bar, CodeOf(p), 0);
        }
        Notify(window, bar, SB_ENDSCROLL, 0);
        return;
    }
    Track& t = g_scroll.track;
    // For a thumb starting at 66 and a press at 70, grab is 4; subtracting it later keeps the
    // thumb from jumping to the pointer. The track is filled in before the first message, so a
    // handler already sees it.
    t = Track{true, window, bar, p, Along(bar, screen) - g.thumbStart, b.info.pos, screen};
    // Capture keeps the mouse messages coming when the pointer leaves the window.
    SetCapture(window);
    if (p == Part::Thumb) {
        Notify(window, bar, SB_THUMBTRACK, t.trackPos);
        return;
    }
    Notify(window, bar, CodeOf(p), 0);
    if (g_scroll.track.active) SetTimer(window, kRepeatTimer, kFirstDelay, Repeat);
}

// True means that a press is being tracked and the move belongs to it, even if nothing was sent.
bool ScrollTrackMove(Point screen) {
    Track& t = g_scroll.track;
    if (!t.active) return false;
    if (!IsWindow(t.window)) {
        t.active = false;
        return false;
    }
    t.last = screen;
    if (t.part != Part::Thumb) return true;
    Geometry g = GeometryOf(t.window, t.bar);
    const ScrollInfo& i = g_scroll.bars[{t.window, t.bar}].info;
    // The distance the thumb can travel, not the whole track; zero would divide by zero below.
    int32_t trackLen = g.end - g.start - 2 * g.arrow - g.thumbLen;
    if (!g.ok || trackLen <= 0) return true;
    int32_t offset = std::clamp(Along(t.bar, screen) - t.grab - (g.start + g.arrow), 0, trackLen);
    int64_t span = int64_t(MaxPos(i)) - i.min;
    // The inverse of the thumb placement in GeometryOf, rounded to nearest. Offset 50 of 126 with
    // a span of 75 gives (3750 + 63) / 126 = 30; without the rounding it would give 29, and a
    // thumb pressed but not moved would slip by one.
    int64_t at = int64_t(i.min) + (int64_t(offset) * span + trackLen / 2) / trackLen;
    int32_t pos = int32_t(std::clamp<int64_t>(at, i.min, MaxPos(i)));
    if (pos != t.trackPos) {
        t.trackPos = pos;
        Notify(t.window, t.bar, SB_THUMBTRACK, pos);
    }
    return true;
}

bool ScrollTrackUp(Point screen) {
    Track& t = g_scroll.track;
    if (!t.active) return false;
    // Takes in the release point first, so the final position matches where the button came up.
    ScrollTrackMove(screen);
    // A copy is kept and the track ended before any message goes out, so a handler that asks for
    // the bar's state finds no drag in progress.
    Track done = t;
    t.active = false;
    KillTimer(done.window, kRepeatTimer);
    if (IsWindow(done.window)) {
        if (done.part == Part::Thumb) Notify(done.window, done.bar, SB_THUMBPOSITION, done.trackPos);
        Notify(done.window, done.bar, SB_ENDSCROLL, 0);
    }
    // A handler may have given the capture to another window, which must keep it.
    if (GetCapture() == done.window) ReleaseCapture();
    return true;
}

void ScrollForget(HWND window) {
    g_scroll.bars.erase({window, SB_HORZ});
    g_scroll.bars.erase({window, SB_VERT});
    if (g_scroll.track.window == window) g_scroll.track = Track{};
}

void ScrollReset() { g_scroll = ScrollState{}; }

// For painting: the offset counts from the start of the bar, first arrow included, and length 0
// means no thumb. With just one arrow disabled the bar still counts as enabled.
bool ScrollThumb(HWND window, int bar, int32_t* arrow, int32_t* offset, int32_t* length, bool* enabled) {
    Geometry g = GeometryOf(window, bar);
    if (!g.ok) return false;
    auto it = g_scroll.bars.find({window, bar});
    *arrow = g.arrow;
    *offset = g.thumbLen ? g.thumbStart - g.start : 0;
    *length = g.thumbLen;
    *enabled = it == g_scroll.bars.end() || it->second.disabled != ESB_DISABLE_BOTH;
    return true;
}

} // namespace detail

int32_t SetScrollInfo(HWND window, int bar, const ScrollInfo& in, bool) {
    if (!IsWindow(window) || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    Bar& b = g_scroll.bars[{window, bar}];
    ScrollInfo& i = b.info;
    if (in.mask & SIF_RANGE) {
        i.min = in.min;
        i.max = in.max;
    }
    if (in.mask & SIF_PAGE) i.page = in.page;
    if (in.mask & SIF_POS) i.pos = in.pos;
    // A range with max below min counts as empty, which brings the page to 0 and the position to
    // min.
    int64_t range = std::max<int64_t>(int64_t(i.max) - i.min + 1, 0);
    if (int64_t(i.page) > range) i.page = uint32_t(range);
    // Runs whatever the mask says, because a new range or page can strand the old position: at 90
    // in 0 to 99 with page 10, raising the page to 40 brings it to 60.
    i.pos = std::clamp(i.pos, i.min, MaxPos(i));
    // Setting the position alone never shows or hides a bar. When nothing is left to scroll,
    // SIF_DISABLENOSCROLL keeps the bar and disables it; otherwise the bar is hidden.
    if (in.mask & (SIF_RANGE | SIF_PAGE)) {
        bool changed;
        if (Scrollable(i)) {
            if (in.mask & SIF_DISABLENOSCROLL) b.disabled = ESB_ENABLE_BOTH;
            changed = SetShown(window, bar, true);
        } else if (in.mask & SIF_DISABLENOSCROLL) {
            b.disabled = ESB_DISABLE_BOTH;
            changed = false;
        } else {
            changed = SetShown(window, bar, false);
        }
        if (changed) FrameChanged(window);
    }
    return i.pos;
}

// The mask in out is input: it must be set by the caller, and fields it does not name stay
// untouched.
bool GetScrollInfo(HWND window, int bar, ScrollInfo* out) {
    if (!out || !IsWindow(window) || (bar != SB_HORZ && bar != SB_VERT)) return false;
    const ScrollInfo& i = g_scroll.bars[{window, bar}].info;
    if (out->mask & SIF_RANGE) {
        out->min = i.min;
        out->max = i.max;
    }
    if (out->mask & SIF_PAGE) out->page = i.page;
    if (out->mask & SIF_POS) out->pos = i.pos;
    if (out->mask & SIF_TRACKPOS) {
        const Track& t = g_scroll.track;
        out->trackPos = t.active && t.window == window && t.bar == bar && t.part == Part::Thumb ? t.trackPos : i.pos;
    }
    return true;
}

// Returns the position before the change; the new one is clamped by SetScrollInfo.
int32_t SetScrollPos(HWND window, int bar, int32_t pos, bool redraw) {
    int32_t old = GetScrollPos(window, bar);
    ScrollInfo i;
    i.mask = SIF_POS;
    i.pos = pos;
    SetScrollInfo(window, bar, i, redraw);
    return old;
}

// 0 can be a real position or mean that the call failed.
int32_t GetScrollPos(HWND window, int bar) {
    ScrollInfo i;
    i.mask = SIF_POS;
    return GetScrollInfo(window, bar, &i) ? i.pos : 0;
}

bool SetScrollRange(HWND window, int bar, int32_t min, int32_t max, bool redraw) {
    // The difference is taken in 64 bits: -1 to INT32_MAX is refused, 0 to INT32_MAX is accepted.
    if (!IsWindow(window) || (bar != SB_HORZ && bar != SB_VERT) || int64_t(max) - min > INT32_MAX) return false;
    ScrollInfo i;
    i.mask = SIF_RANGE;
    i.min = min;
    i.max = max;
    // As the range is set, this can also move the position and show or hide the bar.
    SetScrollInfo(window, bar, i, redraw);
    return true;
}

bool GetScrollRange(HWND window, int bar, int32_t* min, int32_t* max) {
    ScrollInfo i;
    i.mask = SIF_RANGE;
    if (!GetScrollInfo(window, bar, &i)) return false;
    // Either pointer may be null for a caller who wants one end only.
    if (min) *min = i.min;
    if (max) *max = i.max;
    return true;
}

bool EnableScrollBar(HWND window, int bar, uint32_t arrows) {
    if (!IsWindow(window)) return false;
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != SB_BOTH && bar != b) continue;
        Bar& s = g_scroll.bars[{window, b}];
        // Compared before the value is overwritten; the result is true if at least one of the
        // chosen bars changed.
        changed = changed || s.disabled != (arrows & 3);
        s.disabled = arrows & 3;
    }
    return changed;
}

bool ShowScrollBar(HWND window, int bar, bool show) {
    if (!IsWindow(window)) return false;
    bool changed = false;
    // SetShown stands before the || so that the second bar is still handled when the first has
    // changed.
    for (int b : {SB_HORZ, SB_VERT})
        if (bar == SB_BOTH || bar == b) changed = SetShown(window, b, show) || changed;
    // One frame update covers both bars.
    if (changed) FrameChanged(window);
    return true;
}

} // namespace os::window
