// Edit controls, single- and multi-line: typing, selection, limits, margins, read-only,
// number-only and password forms, one level of undo; EN_UPDATE then EN_CHANGE on every
// change, EN_SETFOCUS and EN_KILLFOCUS, EN_MAXTEXT at the limit. Offsets count characters.
#include <algorithm>
#include <cstring>
#include <map>

#include "ctl_internal.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/never_destroyed.h"
#include "os/rtl.h"
#include "os/text.h"

namespace os::controls::detail {
namespace {

constexpr size_t kSingleLimit = 0x7FFFFFFE;

struct Edit {
    size_t selStart = 0, selEnd = 0;   // characters; start may be after end
    size_t limit = kSingleLimit;
    int32_t leftMargin = 0, rightMargin = 0;
    bool modified = false;
    bool readOnly = false;
    bool canUndo = false;
    std::string undo;
    uint32_t password = 0;
};

struct EditState {
    std::map<HWND, Edit> edits;
};
os::BuiltAtLoad<EditState> g_editStore{};
EditState& g_edit = g_editStore.value();

std::string TextOf(HWND h) { return os::window::GetWindowText(h); }

void Changed(HWND h) {
    os::window::InvalidateRect(h, nullptr, true);
    Notify(h, EN_UPDATE);
    Notify(h, EN_CHANGE);
}

// Replaces the selection with `insert` as typing would, within the limit; false when
// nothing could go in.
bool Replace(HWND h, Edit& e, const std::string& insert, bool canUndo, bool notify) {
    std::string text = TextOf(h);
    size_t n = CharCount(text);
    size_t a = std::min(std::min(e.selStart, e.selEnd), n), b = std::min(std::max(e.selStart, e.selEnd), n);
    size_t room = e.limit > n - (b - a) ? e.limit - (n - (b - a)) : 0;
    std::string in = insert;
    bool cut = false;
    if (CharCount(in) > room) {
        in = in.substr(0, ByteOfChar(in, room));
        cut = true;
    }
    if (in.empty() && a == b) {
        if (cut) Notify(h, EN_MAXTEXT);
        return false;
    }
    if (canUndo) {
        e.undo = text;
        e.canUndo = true;
    }
    size_t ba = ByteOfChar(text, a), bb = ByteOfChar(text, b);
    text = text.substr(0, ba) + in + text.substr(bb);
    os::window::SetWindowText(h, text);
    e.selStart = e.selEnd = a + CharCount(in);
    e.modified = true;
    if (notify) Changed(h);
    if (cut) Notify(h, EN_MAXTEXT);
    return true;
}

size_t LineStart(const std::string& text, size_t line) {
    size_t at = 0;
    for (size_t l = 0; l < line; ++l) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return std::string::npos;
        at = nl + 1;
    }
    return at;
}

void Paint(HWND h, os::gdi::HDC dc) {
    auto it = g_edit.edits.find(h);
    Edit e = it == g_edit.edits.end() ? Edit{} : it->second;
    Rect c;
    os::window::GetClientRect(h, &c);
    uint32_t style = StyleOf(h);
    bool enabled = os::window::IsWindowEnabled(h);
    Fill(dc, c, GetSysColor(enabled && !e.readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
    Handle font = FontOf(h);
    TextCell cell = CellOf(font);
    Rect box{c.left + 1 + e.leftMargin, c.top + 1, c.right - 1 - e.rightMargin, c.bottom - 1};
    std::string text = TextOf(h);
    uint32_t flags = (style & 3) == ES_CENTER ? kCenter : (style & 3) == ES_RIGHT ? kRight : kLeft;
    // A right-to-left edit draws each line in visual order, aligned right.
    const uint32_t exStyle = uint32_t(os::window::GetWindowLongPtr(h, os::window::GWL_EXSTYLE));
    const bool rtlReading = exStyle & os::rtl::WS_EX_RTLREADING;
    if (exStyle & os::rtl::WS_EX_RIGHT) flags = kRight;
    if (e.password) flags |= kPassword;
    os::gdi::COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    bool focus = os::window::GetFocus() == h;
    size_t a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
    size_t lineFirst = 0;
    int32_t y = box.top;
    for (size_t line = 0;; ++line) {
        size_t start = LineStart(text, line);
        if (start == std::string::npos || y >= box.bottom) break;
        size_t end = text.find('\n', start);
        std::string shown = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!shown.empty() && shown.back() == '\r') shown.pop_back();
        size_t count = CharCount(shown);
        if (rtlReading && !e.password) shown = os::rtl::VisualOrder(shown, true);
        // The selection shows inverted while the control has the focus.
        if (focus && a < b && b > lineFirst && a < lineFirst + count) {
            size_t s0 = std::max(a, lineFirst) - lineFirst, s1 = std::min(b, lineFirst + count) - lineFirst;
            int32_t x0 = box.left + TextX(font, shown, s0, flags), x1 = box.left + TextX(font, shown, s1, flags);
            Fill(dc, Rect{x0, y, x1, y + cell.height}, GetSysColor(COLOR_HIGHLIGHT));
        }
        DrawLabel(dc, font, Rect{box.left, y, box.right, y + cell.height}, shown, flags, ink);
        if (focus && a < b && b > lineFirst && a < lineFirst + count) {
            // The selected run again in the highlight's text colour, clipped to the run.
            size_t s0 = std::max(a, lineFirst) - lineFirst, s1 = std::min(b, lineFirst + count) - lineFirst;
            int32_t x0 = box.left + TextX(font, shown, s0, flags), x1 = box.left + TextX(font, shown, s1, flags);
            os::gdi::SaveDC(dc);
            os::gdi::IntersectClipRect(dc, x0, y, x1, y + cell.height);
            DrawLabel(dc, font, Rect{box.left, y, box.right, y + cell.height}, shown, flags & kPassword,
                      GetSysColor(COLOR_HIGHLIGHTTEXT));
            os::gdi::RestoreDC(dc, -1);
        }
        if (!(style & ES_MULTILINE) || end == std::string::npos) break;
        lineFirst += count + 1 + (end > start && text[end - 1] == '\r' ? 1 : 0);
        y += cell.height;
    }
}

} // namespace

intptr_t EditProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    if (m == WM_NCDESTROY) {
        g_edit.edits.erase(h);
        return Common(h, m, wp, lp, Paint);
    }
    Edit& e = g_edit.edits[h];
    uint32_t style = StyleOf(h);
    bool multi = style & ES_MULTILINE;
    switch (m) {
    case WM_CREATE:
        e.readOnly = style & ES_READONLY;
        if (style & ES_PASSWORD) e.password = '*';
        return 0;
    case WM_GETDLGCODE: {
        intptr_t code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const Message* msg = reinterpret_cast<const Message*>(lp);
        if (multi && (style & ES_WANTRETURN) && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        std::string t = lp ? reinterpret_cast<const char*>(lp) : "";
        if (CharCount(t) > e.limit && !multi) t = t.substr(0, ByteOfChar(t, e.limit));
        SetWindowText(h, t);
        e.selStart = e.selEnd = 0;
        e.modified = false;
        e.canUndo = false;
        // A single-line edit tells its parent; a multi-line one does not.
        if (!multi) Changed(h);
        else InvalidateRect(h, nullptr, true);
        return 1;
    }
    case WM_CHAR: {
        if (e.readOnly) return 0;
        uint32_t ch = uint32_t(wp);
        if (ch == 8) {   // backspace
            if (e.selStart == e.selEnd && e.selStart > 0) e.selStart = e.selEnd - 1;
            Replace(h, e, "", true, true);
            return 0;
        }
        if (ch == '\r') {
            if (multi) Replace(h, e, "\r\n", true, true);
            return 0;
        }
        if (ch < 0x20 || ch == 0x7F) return 0;
        if ((style & ES_NUMBER) && (ch < '0' || ch > '9')) {
            MessageBeep(0);
            return 0;
        }
        if (style & ES_UPPERCASE) ch = uint32_t(std::toupper(int(ch & 0xFF)));
        if (style & ES_LOWERCASE) ch = uint32_t(std::tolower(int(ch & 0xFF)));
        // Characters arrive as bytes; a UTF-8 sequence is kept whole once complete.
        std::string s(1, char(ch));
        Replace(h, e, s, true, true);
        return 0;
    }
    case WM_KEYDOWN: {
        size_t n = CharCount(TextOf(h));
        bool shift = GetKeyState(VK_SHIFT) < 0;
        size_t to = e.selEnd;
        switch (wp) {
        case VK_LEFT: to = to > 0 ? to - 1 : 0; break;
        case VK_RIGHT: to = std::min(to + 1, n); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n; break;
        case VK_DELETE:
            if (e.readOnly) return 0;
            if (e.selStart == e.selEnd) e.selEnd = std::min(e.selEnd + 1, n);
            Replace(h, e, "", true, true);
            return 0;
        default: return 0;
        }
        e.selEnd = to;
        if (!shift) e.selStart = to;
        InvalidateRect(h, nullptr, false);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h) SetFocus(h);
        int32_t x = int16_t(lp & 0xFFFF) - 1 - e.leftMargin;
        std::string text = TextOf(h);
        size_t n = CharCount(text);
        std::string first = text.substr(0, text.find('\n'));
        e.selStart = e.selEnd = std::min(CharAtX(FontOf(h), first, x, e.password ? uint32_t(kPassword) : 0u), n);
        InvalidateRect(h, nullptr, false);
        return 0;
    }
    case WM_SETFOCUS:
        InvalidateRect(h, nullptr, false);
        Notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, false);
        Notify(h, EN_KILLFOCUS);
        return 0;
    case EM_GETSEL: {
        size_t a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
        if (wp) *reinterpret_cast<uint32_t*>(wp) = uint32_t(a);
        if (lp) *reinterpret_cast<uint32_t*>(lp) = uint32_t(b);
        return intptr_t(std::min<size_t>(a, 0xFFFF) | (std::min<size_t>(b, 0xFFFF) << 16));
    }
    case EM_SETSEL: {
        size_t n = CharCount(TextOf(h));
        intptr_t a = intptr_t(wp), b = lp;
        if (int32_t(a) == -1) {   // removes the selection, keeping the caret
            e.selStart = e.selEnd;
        } else {
            size_t sa = a < 0 ? n : std::min(size_t(a), n);
            size_t sb = b < 0 ? n : std::min(size_t(b), n);
            e.selStart = sa;
            e.selEnd = sb;
        }
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case WM_PASTE: {
        // The clipboard's text replaces the selection, as typed (the limit holds).
        if (e.readOnly || !os::clipboard::OpenClipboard(h)) return 0;
        std::string t;
        if (Handle block = os::clipboard::GetClipboardData(os::clipboard::CF_UNICODETEXT)) {
            const size_t bytes = os::gmem::GlobalSize(block);
            if (const auto* w = static_cast<const char16_t*>(os::gmem::GlobalLock(block))) {
                size_t n = 0;
                while (n < bytes / 2 && w[n]) ++n;
                t = os::text::Utf16ToUtf8(std::u16string_view(w, n));
                os::gmem::GlobalUnlock(block);
            }
        }
        os::clipboard::CloseClipboard();
        if (!multi) t = t.substr(0, t.find_first_of("\r\n"));
        if (!t.empty()) Replace(h, e, t, true, true);
        return 0;
    }
    case EM_REPLACESEL: {
        std::string t = lp ? reinterpret_cast<const char*>(lp) : "";
        Replace(h, e, t, wp != 0, true);
        return 0;
    }
    case EM_LIMITTEXT:
        e.limit = wp ? size_t(wp) : (multi ? size_t(0xFFFFFFFF) : kSingleLimit);
        return 0;
    case EM_GETLIMITTEXT: return intptr_t(e.limit);
    case EM_SETMARGINS: {
        TextCell cell = CellOf(FontOf(h));
        int32_t left = int16_t(lp & 0xFFFF), right = int16_t((lp >> 16) & 0xFFFF);
        if (wp == EC_USEFONTINFO) {
            e.leftMargin = e.rightMargin = cell.aveWidth / 2;
        } else {
            if (wp & EC_LEFTMARGIN) e.leftMargin = std::max(left, 0);
            if (wp & EC_RIGHTMARGIN) e.rightMargin = std::max(right, 0);
        }
        InvalidateRect(h, nullptr, true);
        return 0;
    }
    case EM_GETMARGINS: return intptr_t((e.leftMargin & 0xFFFF) | ((e.rightMargin & 0xFFFF) << 16));
    case EM_GETMODIFY: return e.modified ? 1 : 0;
    case EM_SETMODIFY: e.modified = wp != 0; return 0;
    case EM_SETREADONLY:
        e.readOnly = wp != 0;
        SetWindowLong(h, GWL_STYLE, int32_t(e.readOnly ? style | ES_READONLY : style & ~ES_READONLY));
        InvalidateRect(h, nullptr, true);
        return 1;
    case EM_SETPASSWORDCHAR:
        if (multi) return 0;
        e.password = uint32_t(wp);
        InvalidateRect(h, nullptr, true);
        return 0;
    case EM_GETPASSWORDCHAR: return intptr_t(e.password);
    case EM_CANUNDO: return e.canUndo ? 1 : 0;
    case EM_UNDO: {
        if (!e.canUndo) return 0;
        std::string now = TextOf(h);
        SetWindowText(h, e.undo);
        e.undo = now;
        e.selStart = e.selEnd = 0;
        Changed(h);
        return 1;
    }
    case EM_EMPTYUNDOBUFFER: e.canUndo = false; e.undo.clear(); return 0;
    case EM_GETLINECOUNT: {
        if (!multi) return 1;
        std::string t = TextOf(h);
        return intptr_t(std::count(t.begin(), t.end(), '\n') + 1);
    }
    case EM_LINEINDEX: {
        std::string t = TextOf(h);
        size_t line = intptr_t(wp) < 0 ? size_t(std::count(t.begin(), t.begin() + ptrdiff_t(ByteOfChar(t, e.selEnd)), '\n'))
                                       : size_t(wp);
        size_t at = multi ? LineStart(t, line) : (line == 0 ? 0 : std::string::npos);
        return at == std::string::npos ? -1 : intptr_t(CharCount(t.substr(0, at)));
    }
    case EM_LINELENGTH: {
        std::string t = TextOf(h);
        if (!multi) return intptr_t(CharCount(t));
        size_t at = ByteOfChar(t, intptr_t(wp) < 0 ? e.selEnd : size_t(wp));
        size_t start = t.rfind('\n', at == 0 ? 0 : at - 1);
        start = (start == std::string::npos || start >= at) ? 0 : start + 1;
        if (at > 0 && at <= t.size() && t[at - 1] == '\n') start = at;
        size_t end = t.find('\n', start);
        std::string line = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return intptr_t(CharCount(line));
    }
    case EM_GETLINE: {
        // The first 16-bit word of the buffer holds its size; the line is not terminated.
        if (!lp) return 0;
        uint16_t size;
        std::memcpy(&size, reinterpret_cast<const void*>(lp), 2);
        std::string t = TextOf(h);
        size_t start = multi ? LineStart(t, size_t(wp)) : (wp == 0 ? 0 : std::string::npos);
        if (start == std::string::npos) return 0;
        size_t end = t.find('\n', start);
        std::string line = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t n = std::min<size_t>(line.size(), size);
        std::memcpy(reinterpret_cast<char*>(lp), line.data(), n);
        return intptr_t(n);
    }
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_SCROLLCARET: return 1;
    case EM_GETRECT:
        if (lp) {
            Rect c;
            GetClientRect(h, &c);
            *reinterpret_cast<Rect*>(lp) = Rect{c.left + 1 + e.leftMargin, c.top + 1, c.right - 1 - e.rightMargin, c.bottom - 1};
        }
        return 0;
    default: return Common(h, m, wp, lp, Paint);
    }
}

} // namespace os::controls::detail
