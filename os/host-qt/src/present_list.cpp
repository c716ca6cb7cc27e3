// The shown windows' texts written to a file, for tests that drive the program on a display
// and must read what its windows say: the display shows only pictures of them.
#include "present_list.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "os/controls.h"
#include "os/safefile.h"
#include "os/window.h"

namespace os::present::detail {
namespace {

namespace win = os::window;
namespace ctl = os::controls;

// A line: what it is, where it lies on the screen and its text.
void Line(std::string& out, int depth, const std::string& what, const win::Rect& r, const std::string& text) {
    out.append(size_t(depth) * 2, ' ');
    out += what;
    for (int32_t v : {r.left, r.top, r.right - r.left, r.bottom - r.top}) out += " " + std::to_string(v);
    out += " \"";
    for (char c : text) out += c == '\n' ? ' ' : c == '\r' ? ' ' : c;
    out += "\"\n";
}

// A rectangle of a window's client area on the screen.
win::Rect OnScreen(win::HWND h, const win::Rect& r) {
    win::Point a{r.left, r.top}, b{r.right, r.bottom};
    win::ClientToScreen(h, &a), win::ClientToScreen(h, &b);
    return win::Rect{a.x, a.y, b.x, b.y};
}

constexpr int kMost = 2000;   // a list of files may be long: its first rows tell enough

// The texts of a list box's or a combo box's items, by its messages for the count, a text's
// length and the text (and the item's place, 0 for none).
void Strings(std::string& out, int depth, win::HWND h, uint32_t count, uint32_t length, uint32_t text, uint32_t place) {
    const intptr_t n = win::SendMessage(h, count, 0, 0);
    for (intptr_t i = 0; i < n && i < kMost; ++i) {
        const intptr_t len = win::SendMessage(h, length, uintptr_t(i), 0);
        if (len < 0 || len > 1 << 16) continue;
        std::string s(size_t(len) + 1, '\0');
        win::SendMessage(h, text, uintptr_t(i), intptr_t(s.data()));
        s.resize(s.find('\0'));
        win::Rect r{};
        if (place && win::SendMessage(h, place, uintptr_t(i), intptr_t(&r)) > 0) r = OnScreen(h, r);
        Line(out, depth, "item", r, s);
    }
}

// The items a control holds, one line each: those of lists, combo boxes, tabs, trees and
// list views (owner-drawn lists without texts hold none).
void Items(std::string& out, int depth, win::HWND h, const std::string& cls) {
    const uint32_t style = uint32_t(win::GetWindowLong(h, win::GWL_STYLE));
    if (cls == "LISTBOX") {
        if ((style & (win::LBS_OWNERDRAWFIXED | win::LBS_OWNERDRAWVARIABLE)) && !(style & win::LBS_HASSTRINGS)) return;
        Strings(out, depth, h, win::LB_GETCOUNT, win::LB_GETTEXTLEN, win::LB_GETTEXT, win::LB_GETITEMRECT);
    } else if (cls == "COMBOBOX") {
        if ((style & (ctl::CBS_OWNERDRAWFIXED | ctl::CBS_OWNERDRAWVARIABLE)) && !(style & ctl::CBS_HASSTRINGS)) return;
        Strings(out, depth, h, ctl::CB_GETCOUNT, ctl::CB_GETLBTEXTLEN, ctl::CB_GETLBTEXT, 0);
    } else if (cls == "SysTabControl32") {
        const intptr_t n = win::SendMessage(h, ctl::TCM_GETITEMCOUNT, 0, 0);
        for (intptr_t i = 0; i < n && i < kMost; ++i) {
            ctl::TcItem t;
            win::Rect r{};
            if (!win::SendMessage(h, ctl::TCM_GETITEMA, uintptr_t(i), intptr_t(&t))) continue;
            if (win::SendMessage(h, ctl::TCM_GETITEMRECT, uintptr_t(i), intptr_t(&r))) r = OnScreen(h, r);
            Line(out, depth, "tab", r, t.text);
        }
    } else if (cls == "SysTreeView32") {
        // Depth first, every branch, open or not.
        int n = 0;
        ctl::HTREEITEM item = ctl::HTREEITEM(win::SendMessage(h, ctl::TVM_GETNEXTITEM, ctl::TVGN_ROOT, 0));
        while (item && n++ < kMost) {
            ctl::TvItem t;
            t.mask = ctl::TVIF_TEXT | ctl::TVIF_HANDLE;
            t.item = item;
            if (win::SendMessage(h, ctl::TVM_GETITEMW, 0, intptr_t(&t))) Line(out, depth, "node", {}, t.text);
            ctl::HTREEITEM next = ctl::HTREEITEM(win::SendMessage(h, ctl::TVM_GETNEXTITEM, ctl::TVGN_CHILD, intptr_t(item)));
            for (ctl::HTREEITEM up = item; !next && up;
                 up = ctl::HTREEITEM(win::SendMessage(h, ctl::TVM_GETNEXTITEM, ctl::TVGN_PARENT, intptr_t(up))))
                next = ctl::HTREEITEM(win::SendMessage(h, ctl::TVM_GETNEXTITEM, ctl::TVGN_NEXT, intptr_t(up)));
            item = next;
        }
    } else if (cls == "SysListView32") {
        for (int32_t c = 0; c < 64; ++c) {
            win::LvColumn col;
            col.mask = win::LVCF_TEXT;
            if (!win::SendMessage(h, win::LVM_GETCOLUMN, uintptr_t(c), intptr_t(&col))) break;
            Line(out, depth, "column", {}, col.text);
        }
        const intptr_t n = win::SendMessage(h, win::LVM_GETITEMCOUNT, 0, 0);
        for (intptr_t i = 0; i < n && i < kMost; ++i) {
            win::LvItem it;
            win::SendMessage(h, win::LVM_GETITEMTEXT, uintptr_t(i), intptr_t(&it));
            Line(out, depth, "row", {}, it.text);
        }
    }
}

void Window(std::string& out, int depth, win::HWND h) {
    if (depth > 32) return;
    const std::string cls = win::GetClassName(h);
    win::Rect r{};
    win::GetWindowRect(h, &r);
    Line(out, depth, cls + " " + std::to_string(win::GetDlgCtrlID(h)), r, win::GetWindowText(h));
    if (!win::IsWindowEnabled(h)) out.insert(out.size() - 1, " disabled");
    if (h == win::GetFocus()) out.insert(out.size() - 1, " focus");
    Items(out, depth + 1, h, cls);
    for (win::HWND c = win::GetFirstChild(h); c; c = win::GetNextSibling(c))
        if (win::IsWindowVisible(c)) Window(out, depth + 1, c);
}

} // namespace

void WriteWindowList() {
    static const char* const target = getenv("VX_WINDOW_LIST");
    if (!target || target[0] != '/') return;
    // A few times a second is often enough for a test that waits for a window to show.
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(150)) return;
    last = now;
    std::string out;
    for (win::HWND h : win::TopLevelWindows())
        if (win::IsWindowVisible(h)) Window(out, 0, h);
    static std::string written;
    if (out == written) return;
    if (os::safefile::WriteWhole(target, out, os::safefile::kLinkIsTheFile)) written = out;
}

} // namespace os::present::detail
