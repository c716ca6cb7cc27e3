// The status bar, tool bar and tool tip: a row of text parts along the parent's bottom, a
// row of image buttons that tell their parent their command, and a popup that shows the
// text of the tool under the pointer.
#include <algorithm>
#include <map>
#include <vector>

#include "ctl_internal.h"
#include "os/never_destroyed.h"
#include "os/text.h"

namespace os::controls::detail {
namespace {

struct Status {
    std::vector<int32_t> parts{-1};
    std::vector<std::string> texts{""};
};
struct Tools {
    std::vector<TbButton> buttons;
    HIMAGELIST images = 0;
    int32_t pressed = -1;
};
struct Tips {
    std::vector<TtToolInfo> tools;
    bool active = true;
    int32_t maxWidth = -1;
    int32_t current = -1;
    int32_t pending = -1;   // the tool under the resting pointer, shown when the delay ends
    os::window::Point at;   // where the pointer rests, in the pending tool's window
    uint32_t delay = kToolTipInitialDelay;
};
// A window that tips watch for their TTF_SUBCLASS tools: its own procedure, called after them.
struct Watch {
    os::window::WndProc proc = nullptr;
    std::vector<HWND> tips;
};
struct BarsState {
    std::map<HWND, Status> status;
    std::map<HWND, Tools> tools;
    std::map<HWND, Watch> watched;
    std::map<HWND, Tips> tips;
};
os::BuiltAtLoad<BarsState> g_bars2Store{};
BarsState& g_bars2 = g_bars2Store.value();

// ---- status bar ----
Rect PartRect(HWND h, const Status& s, size_t i) {
    Rect c;
    os::window::GetClientRect(h, &c);
    const int32_t left = i == 0 ? 0 : s.parts[i - 1];
    const int32_t right = s.parts[i] < 0 ? c.right : std::min(s.parts[i], c.right);
    return Rect{left, 0, right, c.bottom};
}
void PaintStatus(HWND h, os::gdi::HDC dc) {
    Status& s = g_bars2.status[h];
    Rect c;
    os::window::GetClientRect(h, &c);
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    for (size_t i = 0; i < s.parts.size(); ++i) {
        const Rect r = PartRect(h, s, i);
        Edge(dc, Rect{r.left, r.top + 2, r.right - 2, r.bottom}, false);
        DrawLabel(dc, FontOf(h), Rect{r.left + 4, r.top + 2, r.right - 4, r.bottom}, s.texts[i], kVCenter,
                  GetSysColor(COLOR_BTNTEXT));
    }
}

// ---- tool bar ----
int32_t ButtonSize(HWND h, const Tools& t) {
    int32_t cx = 16, cy = 16;
    if (t.images) ImageList_GetIconSize(t.images, &cx, &cy);
    (void)h;
    return std::max(cx, cy) + 7;
}
Rect ButtonRect(HWND h, const Tools& t, size_t i) {
    int32_t x = 0;
    const int32_t size = ButtonSize(h, t);
    for (size_t k = 0; k < i; ++k) x += t.buttons[k].style & TBSTYLE_SEP ? 8 : size;
    return Rect{x, 0, x + (t.buttons[i].style & TBSTYLE_SEP ? 8 : size), size};
}
void PaintTools(HWND h, os::gdi::HDC dc) {
    Tools& t = g_bars2.tools[h];
    Rect c;
    os::window::GetClientRect(h, &c);
    Fill(dc, c, GetSysColor(COLOR_BTNFACE));
    for (size_t i = 0; i < t.buttons.size(); ++i) {
        const TbButton& b = t.buttons[i];
        if (b.style & TBSTYLE_SEP) continue;
        const Rect r = ButtonRect(h, t, i);
        if ((b.state & TBSTATE_CHECKED) || int32_t(i) == t.pressed) Edge(dc, r, false);
        if (t.images && b.image >= 0) ImageList_Draw(t.images, b.image, dc, r.left + 3, r.top + 3, 0);
    }
}

// ---- tool tip ----
void PaintTip(HWND h, os::gdi::HDC dc) {
    Rect c;
    os::window::GetClientRect(h, &c);
    Fill(dc, c, os::gdi::COLORREF(0xE1FFFF));
    Frame(dc, c, GetSysColor(COLOR_WINDOWTEXT));
    DrawLabel(dc, FontOf(h), Rect{c.left + 3, c.top, c.right - 3, c.bottom}, os::window::GetWindowText(h), kVCenter,
              GetSysColor(COLOR_WINDOWTEXT));
}


constexpr uintptr_t kShowTimer = 1;

int32_t ToolAt(const Tips& t, HWND window, os::window::Point p, bool watchedOnly) {
    int32_t hit = -1;
    for (size_t i = 0; i < t.tools.size(); ++i) {
        const TtToolInfo& x = t.tools[i];
        if (watchedOnly && !(x.flags & TTF_SUBCLASS)) continue;
        if (x.window == window && p.x >= x.rect.left && p.x < x.rect.right && p.y >= x.rect.top && p.y < x.rect.bottom)
            hit = int32_t(i);
    }
    return hit;
}

void Hide(HWND h, Tips& t) {
    os::window::KillTimer(h, kShowTimer);
    os::window::ShowWindow(h, os::window::SW_HIDE);
    t.current = t.pending = -1;
}

void ShowTool(HWND h, Tips& t, int32_t index, os::window::Point p) {
    using namespace os::window;
    t.current = index;
    const TtToolInfo& tool = t.tools[size_t(index)];
    SetWindowText(h, tool.text);
    int32_t w = TextWidth(FontOf(h), tool.text) + 8;
    if (t.maxWidth > 0) w = std::min(w, t.maxWidth);
    Point at = p;
    ClientToScreen(tool.window, &at);
    SetWindowPos(h, 0, at.x + 12, at.y + 20, w, CellOf(FontOf(h)).height + 4, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(h, SW_SHOWNOACTIVATE);
}

intptr_t WatchedProc(HWND w, uint32_t m, uintptr_t wp, intptr_t lp);

void WatchWindow(HWND tip, HWND window) {
    using namespace os::window;
    auto it = g_bars2.watched.find(window);
    if (it == g_bars2.watched.end()) {
        Watch watch;
        watch.proc = reinterpret_cast<WndProc>(GetWindowLongPtr(window, GWLP_WNDPROC));
        if (!watch.proc) return;
        it = g_bars2.watched.emplace(window, watch).first;
        SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&WatchedProc));
    }
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end())
        it->second.tips.push_back(tip);
}

// A tip that goes stops watching; a window none watches gets its procedure back when ours
// is still the one it calls.
void Unwatch(HWND tip) {
    using namespace os::window;
    for (auto it = g_bars2.watched.begin(); it != g_bars2.watched.end();) {
        auto& tips = it->second.tips;
        tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
        if (tips.empty()) {
            if (IsWindow(it->first) &&
                GetWindowLongPtr(it->first, GWLP_WNDPROC) == reinterpret_cast<intptr_t>(&WatchedProc))
                SetWindowLongPtr(it->first, GWLP_WNDPROC, reinterpret_cast<intptr_t>(it->second.proc));
            it = g_bars2.watched.erase(it);
        } else {
            ++it;
        }
    }
}

void Observe(HWND tip, HWND window, uint32_t m, intptr_t lp) {
    using namespace os::window;
    auto found = g_bars2.tips.find(tip);
    if (found == g_bars2.tips.end()) return;
    Tips& t = found->second;
    if (m == WM_MOUSEMOVE) {
        const Point p{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)};
        const int32_t hit = ToolAt(t, window, p, true);
        if (!t.active || hit < 0) {
            if (t.current >= 0 || t.pending >= 0) Hide(tip, t);
            return;
        }
        if (hit == t.current) return;
        if (t.current >= 0) ShowWindow(tip, SW_HIDE), t.current = -1;
        if (hit != t.pending) {
            t.pending = hit;
            t.at = p;
            SetTimer(tip, kShowTimer, t.delay);
        }
    } else if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_MOUSEWHEEL ||
               m == WM_KEYDOWN || m == WM_DESTROY) {
        if (t.current >= 0 || t.pending >= 0) Hide(tip, t);
    }
}

intptr_t WatchedProc(HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    auto it = g_bars2.watched.find(w);
    if (it == g_bars2.watched.end()) return DefWindowProc(w, m, wp, lp);
    const WndProc proc = it->second.proc;
    const std::vector<HWND> tips = it->second.tips;
    for (HWND tip : tips) Observe(tip, w, m, lp);
    if (m == WM_NCDESTROY) {
        for (HWND tip : tips)
            if (auto t = g_bars2.tips.find(tip); t != g_bars2.tips.end())
                t->second.tools.erase(std::remove_if(t->second.tools.begin(), t->second.tools.end(),
                                                     [&](const TtToolInfo& x) { return x.window == w; }),
                                      t->second.tools.end());
        g_bars2.watched.erase(w);
        SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(proc));
    }
    return CallWindowProc(proc, w, m, wp, lp);
}

} // namespace

intptr_t StatusProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) {
        g_bars2.status.erase(h);
        return Common(h, m, wp, lp, PaintStatus);
    }
    Status& s = g_bars2.status[h];
    switch (m) {
    case SB_SETPARTS: {
        const size_t n = std::min<size_t>(wp, 256);
        if (!n || !lp) return 0;
        const auto* edges = reinterpret_cast<const int32_t*>(lp);
        s.parts.assign(edges, edges + n);
        s.texts.resize(n);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case SB_GETPARTS: {
        if (lp)
            for (size_t i = 0; i < std::min<size_t>(wp, s.parts.size()); ++i) reinterpret_cast<int32_t*>(lp)[i] = s.parts[i];
        return intptr_t(s.parts.size());
    }
    case SB_SETTEXTA: {
        const size_t i = wp & 0xFF;
        if (i >= s.texts.size()) return 0;
        s.texts[i] = lp ? reinterpret_cast<const char*>(lp) : "";
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case SB_GETTEXTLENGTHA: {
        const size_t i = wp & 0xFF;
        return i < s.texts.size() ? intptr_t(s.texts[i].size()) : 0;
    }
    case SB_GETTEXTA: {
        // the caller's buffer holds the text and its terminator (SB_GETTEXTLENGTHA tells)
        const size_t i = wp & 0xFF;
        if (i >= s.texts.size() || !lp) return 0;
        CopyOut(s.texts[i], reinterpret_cast<char*>(lp), s.texts[i].size() + 1);
        return intptr_t(s.texts[i].size());
    }
    case SB_GETRECT: {
        if (wp >= s.parts.size() || !lp) return 0;
        *reinterpret_cast<Rect*>(lp) = PartRect(h, s, wp);
        return 1;
    }
    default: return Common(h, m, wp, lp, PaintStatus);
    }
}

intptr_t ToolBarProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) {
        g_bars2.tools.erase(h);
        return Common(h, m, wp, lp, PaintTools);
    }
    Tools& t = g_bars2.tools[h];
    auto find = [&](int32_t command) {
        for (size_t i = 0; i < t.buttons.size(); ++i)
            if (t.buttons[i].command == command) return int32_t(i);
        return -1;
    };
    switch (m) {
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ADDBUTTONSA: {
        if (!lp) return 0;
        const auto* b = reinterpret_cast<const TbButton*>(lp);
        for (size_t i = 0; i < std::min<size_t>(wp, 1024); ++i) t.buttons.push_back(b[i]);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case TB_BUTTONCOUNT: return intptr_t(t.buttons.size());
    case TB_SETIMAGELIST: {
        const HIMAGELIST old = t.images;
        t.images = HIMAGELIST(lp);
        InvalidateRect(h, nullptr, false);
        return intptr_t(old);
    }
    case TB_GETIMAGELIST: return intptr_t(t.images);
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON: {
        const int32_t i = find(int32_t(wp));
        if (i < 0) return 0;
        const uint8_t bit = m == TB_ENABLEBUTTON ? TBSTATE_ENABLED : TBSTATE_CHECKED;
        TbButton& b = t.buttons[size_t(i)];
        b.state = uint8_t((lp & 0xFFFF) ? (b.state | bit) : (b.state & ~bit));
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
        const int32_t i = find(int32_t(wp));
        if (i < 0) return 0;
        return (t.buttons[size_t(i)].state & (m == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) ? 1 : 0;
    }
    case TB_GETITEMRECT: {
        if (wp >= t.buttons.size() || !lp) return 0;
        *reinterpret_cast<Rect*>(lp) = ButtonRect(h, t, wp);
        return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
        int32_t hit = -1;
        for (size_t i = 0; i < t.buttons.size(); ++i) {
            const Rect r = ButtonRect(h, t, i);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) hit = int32_t(i);
        }
        if (m == WM_LBUTTONDOWN) {
            t.pressed = hit;
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        const int32_t was = t.pressed;
        t.pressed = -1;
        InvalidateRect(h, nullptr, false);
        if (hit < 0 || hit != was) return 0;
        TbButton& b = t.buttons[size_t(hit)];
        if (!(b.state & TBSTATE_ENABLED) || (b.style & TBSTYLE_SEP)) return 0;
        if (b.style & TBSTYLE_CHECK) b.state ^= TBSTATE_CHECKED;
        const int32_t command = b.command;
        if (HWND parent = GetParent(h)) SendMessage(parent, WM_COMMAND, MakeWParam(uint32_t(command), 0), intptr_t(h));
        return 0;
    }
    default: return Common(h, m, wp, lp, PaintTools);
    }
}

intptr_t ToolTipProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) {
        Unwatch(h);
        g_bars2.tips.erase(h);
        return Common(h, m, wp, lp, PaintTip);
    }
    Tips& t = g_bars2.tips[h];
    auto add = [&](const TtToolInfo& info) {
        t.tools.push_back(info);
        if ((info.flags & TTF_SUBCLASS) && info.window) WatchWindow(h, info.window);
        return intptr_t(1);
    };
    switch (m) {
    case TTM_ACTIVATE:
        t.active = wp != 0;
        if (!t.active) Hide(h, t);
        return 0;
    case TTM_ADDTOOLA:
        if (!lp) return 0;
        return add(*reinterpret_cast<const TtToolInfo*>(lp));
    case TTM_ADDTOOLW: {
        if (!lp) return 0;
        const auto& w = *reinterpret_cast<const TtToolInfoW*>(lp);
        TtToolInfo info;
        info.window = w.window, info.id = w.id, info.rect = w.rect, info.flags = w.flags;
        info.text = os::text::Utf16ToUtf8(w.text);
        return add(info);
    }
    case TTM_DELTOOLA: {
        if (!lp) return 0;
        const auto* info = reinterpret_cast<const TtToolInfo*>(lp);
        t.tools.erase(std::remove_if(t.tools.begin(), t.tools.end(),
                                     [&](const TtToolInfo& x) { return x.window == info->window && x.id == info->id; }),
                      t.tools.end());
        Hide(h, t);
        return 0;
    }
    case TTM_GETTOOLCOUNT: return intptr_t(t.tools.size());
    case TTM_ENUMTOOLSA:
        if (wp >= t.tools.size() || !lp) return 0;
        *reinterpret_cast<TtToolInfo*>(lp) = t.tools[wp];
        return 1;
    case TTM_SETDELAYTIME:
        if (wp == TTDT_INITIAL || wp == TTDT_AUTOMATIC) t.delay = lp < 0 ? kToolTipInitialDelay : uint32_t(lp & 0xFFFF);
        return 0;
    case TTM_SETMAXTIPWIDTH: {
        const int32_t old = t.maxWidth;
        t.maxWidth = int32_t(lp);
        return old;
    }
    case TTM_GETCURRENTTOOLA:
        if (t.current < 0) return 0;
        if (lp) *reinterpret_cast<TtToolInfo*>(lp) = t.tools[size_t(t.current)];
        return 1;
    case TTM_UPDATE:
        if (t.current >= 0) {
            SetWindowText(h, t.tools[size_t(t.current)].text);
            InvalidateRect(h, nullptr, false);
        }
        return 0;
    case TTM_POP:
        Hide(h, t);
        return 0;
    case WM_TIMER:
        if (wp != kShowTimer) return 0;
        KillTimer(h, kShowTimer);
        if (t.active && t.pending >= 0 && size_t(t.pending) < t.tools.size()) {
            const int32_t index = t.pending;
            t.pending = -1;
            ShowTool(h, t, index, t.at);
        }
        return 0;
    case TTM_RELAYEVENT: {
        // a mouse message of a tool's window: the tip shows that tool's text while over it
        const auto* msg = reinterpret_cast<const Message*>(lp);
        if (!msg || msg->message != WM_MOUSEMOVE) return 0;
        const Point p{int16_t(msg->lParam & 0xFFFF), int16_t((msg->lParam >> 16) & 0xFFFF)};
        const int32_t hit = ToolAt(t, msg->window, p, false);
        if (!t.active || hit < 0) {
            Hide(h, t);
            return 0;
        }
        if (hit != t.current) ShowTool(h, t, hit, p);
        return 0;
    }
    default: return Common(h, m, wp, lp, PaintTip);
    }
}

void ForgetBars2() {
    g_bars2.status.clear();
    g_bars2.tools.clear();
    for (auto& [window, watch] : g_bars2.watched)
        if (os::window::IsWindow(window) &&
            os::window::GetWindowLongPtr(window, os::window::GWLP_WNDPROC) == reinterpret_cast<intptr_t>(&WatchedProc))
            os::window::SetWindowLongPtr(window, os::window::GWLP_WNDPROC, reinterpret_cast<intptr_t>(watch.proc));
    g_bars2.watched.clear();
    g_bars2.tips.clear();
}

} // namespace os::controls::detail
