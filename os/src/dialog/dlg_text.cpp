// Wide and 8-bit texts at the boundary: window texts are UTF-8 inside; the wide calls take
// UTF-16 and the 8-bit ones the ANSI code page, and a text coming out never passes the
// caller's count.
#include <algorithm>
#include <cstring>

#include "dlg_internal.h"
#include "os/controls.h"
#include "os/text.h"

namespace os::dialog {
namespace {

using namespace os::window;
namespace c = os::controls;

// Sends window messages for wide and ANSI callers and converts their text on the way. The message
// decides the direction: an incoming text is converted and passed on, an outgoing one is fetched
// whole in UTF-8, converted and then cut to the caller's room, and a length is measured on the
// converted text. Messages without text, and item messages to lists that hold data, go through
// untouched. The window and dialog item helpers check their arguments and then mostly rest on
// these two senders.
enum class Dir { In, Out, Length, None };

Dir DirectionOf(uint32_t m) {
    switch (m) {
    case WM_SETTEXT: case c::CB_ADDSTRING: case c::CB_INSERTSTRING: case c::CB_FINDSTRING:
    case c::CB_SELECTSTRING: case c::CB_FINDSTRINGEXACT: case LB_ADDSTRING: case LB_INSERTSTRING:
    case LB_SELECTSTRING: case LB_FINDSTRING: case LB_FINDSTRINGEXACT: case CDM_SETCONTROLTEXT:
        return Dir::In;
    case WM_GETTEXT: case c::CB_GETLBTEXT: case LB_GETTEXT: case CDM_GETFOLDERPATH: case CDM_GETFILEPATH:
    case CDM_GETSPEC:
        return Dir::Out;
    case WM_GETTEXTLENGTH: case c::CB_GETLBTEXTLEN: case LB_GETTEXTLEN: return Dir::Length;
    default: return Dir::None;
    }
}

// Whether a list's items hold strings (owner-drawn lists without them hold data).
bool HoldsStrings(HWND h, uint32_t m) {
    uint32_t style = uint32_t(GetWindowLong(h, GWL_STYLE));
    // Only item messages of combo and list boxes depend on the style. In an owner-drawn list
    // without the has-strings style the item is plain data, and converting it would read memory
    // that is no string.
    if (m == c::CB_ADDSTRING || m == c::CB_INSERTSTRING || m == c::CB_FINDSTRING || m == c::CB_SELECTSTRING ||
        m == c::CB_FINDSTRINGEXACT || m == c::CB_GETLBTEXT || m == c::CB_GETLBTEXTLEN)
        return !(style & (c::CBS_OWNERDRAWFIXED | c::CBS_OWNERDRAWVARIABLE)) || (style & c::CBS_HASSTRINGS);
    if (m == LB_ADDSTRING || m == LB_INSERTSTRING || m == LB_SELECTSTRING || m == LB_FINDSTRING ||
        m == LB_FINDSTRINGEXACT || m == LB_GETTEXT || m == LB_GETTEXTLEN)
        return !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
    return true;
}

// The UTF-8 text a text-out message gives, or false when it answers an error.
bool TextOut(HWND h, uint32_t m, uintptr_t wp, std::string* out) {
    // A text message is paired with the one that asks for its length, using the same item index in
    // wParam for lists. The CDM_ messages have no partner here: 0 marks them, and they get a fixed
    // 8000.
    uint32_t lengthMessage = m == WM_GETTEXT          ? uint32_t(WM_GETTEXTLENGTH)
                             : m == c::CB_GETLBTEXT ? uint32_t(c::CB_GETLBTEXTLEN)
                             : m == LB_GETTEXT      ? uint32_t(LB_GETTEXTLEN)
                                                    : 0u;
    intptr_t n = lengthMessage ? SendMessage(h, lengthMessage, m == WM_GETTEXT ? 0 : wp, 0) : 8000;
    if (n < 0) return false;
    // The length leaves out the terminator, so 5 gives a buffer of 6 bytes. The cap of 1 << 24
    // keeps a huge answer from causing a huge allocation.
    std::string buf(size_t(std::min<intptr_t>(n, 1 << 24)) + 1, '\0');
    intptr_t r = SendMessage(h, m, m == WM_GETTEXT ? buf.size() : wp, intptr_t(buf.data()));
    if (r < 0) return false;
    buf.resize(std::strlen(buf.c_str()));
    *out = buf;
    return true;
}

} // namespace

intptr_t SendMessageW(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    Dir dir = DirectionOf(m);
    // A null pointer leaves nothing to convert, so the window answers for itself. Length messages
    // carry no text pointer and must go on with a zero lParam.
    if (!lp && dir != Dir::Length) return SendMessage(h, m, wp, lp);
    if (!HoldsStrings(h, m)) return SendMessage(h, m, wp, lp);
    switch (dir) {
    case Dir::In: {
        std::string s = os::text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(lp));
        return SendMessage(h, m, wp, intptr_t(s.c_str()));
    }
    case Dir::Out: {
        std::string s;
        if (!TextOut(h, m, wp, &s)) return -1;
        std::u16string w = os::text::Utf8ToUtf16(s);
        auto* out = reinterpret_cast<char16_t*>(lp);
        // WM_GETTEXT's count bounds the copy; the others were sized by their length message.
        size_t room = m == WM_GETTEXT ? size_t(wp) : w.size() + 1;
        // Without room not even the terminator may be written, and room - 1 below would wrap round
        // to a huge count.
        if (room == 0) return 0;
        size_t n = std::min(w.size(), room - 1);
        std::copy(w.begin(), w.begin() + ptrdiff_t(n), out);
        out[n] = 0;
        return intptr_t(n);
    }
    case Dir::Length: {
        // The text itself is fetched because its UTF-8 length is of no use here: é takes two bytes
        // inside but one UTF-16 unit, and a character beyond U+FFFF takes four bytes and two
        // units.
        uint32_t text = m == WM_GETTEXTLENGTH ? uint32_t(WM_GETTEXT)
                        : m == c::CB_GETLBTEXTLEN ? uint32_t(c::CB_GETLBTEXT) : uint32_t(LB_GETTEXT);
        std::string s;
        if (!TextOut(h, text, wp, &s)) return -1;
        return intptr_t(os::text::Utf8ToUtf16(s).size());
    }
    default: return SendMessage(h, m, wp, lp);
    }
}

intptr_t SendMessageA(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    Dir dir = DirectionOf(m);
    if (!lp && dir != Dir::Length) return SendMessage(h, m, wp, lp);
    if (!HoldsStrings(h, m)) return SendMessage(h, m, wp, lp);
    switch (dir) {
    case Dir::In: {
        std::string s = os::text::ToUtf8(os::text::CP_ACP, reinterpret_cast<const char*>(lp));
        return SendMessage(h, m, wp, intptr_t(s.c_str()));
    }
    case Dir::Out: {
        std::string s;
        if (!TextOut(h, m, wp, &s)) return -1;
        std::string a = os::text::FromUtf8(os::text::CP_ACP, s);
        auto* out = reinterpret_cast<char*>(lp);
        size_t room = m == WM_GETTEXT ? size_t(wp) : a.size() + 1;
        if (room == 0) return 0;
        size_t n = std::min(a.size(), room - 1);
        // A double-byte character is never cut in half.
        if (n < a.size()) {
            // Lead bytes are found by walking from the start, as a trail byte can have a lead
            // byte's value. For a single byte followed by a double-byte character, with n at 2, i
            // goes 0, 1, 3; having passed n, it shows a split pair, and n falls back to 1.
            size_t i = 0;
            while (i < n) i += os::text::IsDBCSLeadByteEx(os::text::CP_ACP, uint8_t(a[i])) ? 2 : 1;
            if (i > n) n = i - 2;
        }
        std::memcpy(out, a.data(), n);
        out[n] = 0;
        return intptr_t(n);
    }
    case Dir::Length: {
        uint32_t text = m == WM_GETTEXTLENGTH ? uint32_t(WM_GETTEXT)
                        : m == c::CB_GETLBTEXTLEN ? uint32_t(c::CB_GETLBTEXT) : uint32_t(LB_GETTEXT);
        std::string s;
        if (!TextOut(h, text, wp, &s)) return -1;
        return intptr_t(os::text::FromUtf8(os::text::CP_ACP, s).size());
    }
    default: return SendMessage(h, m, wp, lp);
    }
}

bool SetWindowTextW(HWND window, const char16_t* text) {
    std::string s = text ? os::text::Utf16ToUtf8(text) : std::string();
    // A window may answer WM_SETTEXT with 0, so a window that still exists counts as success too.
    return SendMessage(window, WM_SETTEXT, 0, intptr_t(s.c_str())) != 0 || IsWindow(window);
}

int32_t GetWindowTextW(HWND window, char16_t* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    return int32_t(SendMessageW(window, WM_GETTEXT, uintptr_t(size), intptr_t(buffer)));
}

bool SetDlgItemTextW(HWND dialog, int32_t id, const char16_t* text) {
    HWND c = GetDlgItem(dialog, id);
    return c && SetWindowTextW(c, text);
}

uint32_t GetDlgItemTextW(HWND dialog, int32_t id, char16_t* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        buffer[0] = 0;
        return 0;
    }
    intptr_t r = SendMessageW(c, WM_GETTEXT, uintptr_t(size), intptr_t(buffer));
    // A failed read gives -1, which would look like a huge length once unsigned.
    return r < 0 ? 0 : uint32_t(r);
}

bool SetDlgItemTextA(HWND dialog, int32_t id, const char* text) {
    HWND c = GetDlgItem(dialog, id);
    // A null text becomes an empty one here, because SendMessageA would forward the null pointer
    // as it is.
    return c && SendMessageA(c, WM_SETTEXT, 0, intptr_t(text ? text : "")) != 0;
}

uint32_t GetDlgItemTextA(HWND dialog, int32_t id, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        buffer[0] = 0;
        return 0;
    }
    intptr_t r = SendMessageA(c, WM_GETTEXT, uintptr_t(size), intptr_t(buffer));
    return r < 0 ? 0 : uint32_t(r);
}

} // namespace os::dialog
