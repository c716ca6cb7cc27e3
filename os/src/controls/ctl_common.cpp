// What the standard controls share: the classes, the stand-in fonts and text, the classic
// colours and edges, and the default handling of painting, fonts and notifications.
#include <algorithm>
#include <cstring>
#include <map>

#include "ctl_internal.h"
#include "os/dialog.h"
#include "../window_internal.h"

namespace os::controls {
namespace {

constexpr Handle kFontBase = 0x3A000000u;

struct CommonState {
    std::map<Handle, FontSpec> fonts;
    Handle nextFont = kFontBase;
    std::map<HWND, Handle> controlFonts;
} g_ctl;

bool SameNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int32_t ScreenDpi() {
    os::gdi::HDC dc = os::gdi::GetDC(0);
    int dpi = dc ? os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSY) : 96;
    if (dc) os::gdi::ReleaseDC(0, dc);
    return dpi > 0 ? dpi : 96;
}

} // namespace

os::gdi::COLORREF GetSysColor(int index) {
    using os::gdi::RGB;
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    default: return RGB(192, 192, 192);
    }
}

Handle MakeFont(const FontSpec& spec) {
    if (spec.points <= 0 || spec.points > 1000) return 0;
    Handle h = g_ctl.nextFont++;
    g_ctl.fonts[h] = spec;
    return h;
}

bool GetFontSpec(Handle font, FontSpec* out) {
    auto it = g_ctl.fonts.find(font);
    if (it == g_ctl.fonts.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool DeleteFont(Handle font) { return g_ctl.fonts.erase(font) != 0; }

TextCell CellOf(Handle font) {
    FontSpec spec;
    GetFontSpec(font, &spec);   // an unknown font is the default dialog font
    // A face's cell is about 1.22 em high and 6/13 of that wide on average.
    int64_t h = (int64_t(spec.points) * ScreenDpi() * 39 + 72 * 16) / (72 * 32);
    TextCell c;
    c.height = int32_t(std::max<int64_t>(h, 1));
    c.aveWidth = std::max(1, (c.height * 6 + 6) / 13);
    c.ascent = std::max(1, (c.height * 10 + 6) / 13);
    return c;
}

int32_t TextWidth(Handle font, const std::string& text) {
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return CellOf(font).aveWidth * int32_t(detail::CharCount(shown));
}

void ResetAll() {
    g_ctl = CommonState{};
}

namespace detail {

size_t CharCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

size_t ByteOfChar(const std::string& text, size_t i) {
    size_t n = 0;
    for (size_t b = 0; b < text.size(); ++b) {
        if ((static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) continue;
        if (n++ == i) return b;
    }
    return text.size();
}

size_t CopyOut(const std::string& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    // Never leave half a character behind.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

void Fill(os::gdi::HDC dc, const Rect& r, os::gdi::COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    os::gdi::HBRUSH b = os::gdi::CreateSolidBrush(colour);
    os::gdi::Rect g{r.left, r.top, r.right, r.bottom};
    os::gdi::FillRect(dc, &g, b);
    os::gdi::DeleteObject(b);
}

void Frame(os::gdi::HDC dc, const Rect& r, os::gdi::COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    Fill(dc, Rect{r.left, r.top, r.right, r.top + 1}, colour);
    Fill(dc, Rect{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    Fill(dc, Rect{r.left, r.top, r.left + 1, r.bottom}, colour);
    Fill(dc, Rect{r.right - 1, r.top, r.right, r.bottom}, colour);
}

void Line(os::gdi::HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, os::gdi::COLORREF colour) {
    os::gdi::HPEN pen = os::gdi::CreatePen(os::gdi::PS_SOLID, 1, colour);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, pen);
    os::gdi::MoveToEx(dc, x0, y0, nullptr);
    os::gdi::LineTo(dc, x1, y1);
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteObject(pen);
}

void Edge(os::gdi::HDC dc, const Rect& r, bool raised) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    auto side = [&](const Rect& o, os::gdi::COLORREF tl, os::gdi::COLORREF br) {
        Fill(dc, Rect{o.left, o.top, o.right - 1, o.top + 1}, tl);
        Fill(dc, Rect{o.left, o.top, o.left + 1, o.bottom - 1}, tl);
        Fill(dc, Rect{o.left, o.bottom - 1, o.right, o.bottom}, br);
        Fill(dc, Rect{o.right - 1, o.top, o.right, o.bottom}, br);
    };
    Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (raised) {
        side(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        side(inner, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
    } else {
        side(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        side(inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
    }
}

void DrawLabel(os::gdi::HDC dc, Handle font, const Rect& box, const std::string& text, uint32_t flags,
               os::gdi::COLORREF colour) {
    TextCell cell = CellOf(font);
    // What shows, with the prefix character's mark remembered.
    std::string shown;
    size_t underline = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((flags & kPrefix) && text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && underline == std::string::npos) underline = CharCount(shown);
        }
        shown += text[i];
    }
    size_t count = CharCount(shown);
    int32_t width = cell.aveWidth * int32_t(count);
    int32_t x = box.left;
    if ((flags & 3) == kCenter) x = box.left + (box.right - box.left - width) / 2;
    else if ((flags & 3) == kRight) x = box.right - width;
    int32_t y = (flags & kVCenter) ? box.top + (box.bottom - box.top - cell.height) / 2 : box.top;
    os::gdi::SaveDC(dc);
    os::gdi::IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    int32_t base = y + cell.ascent;
    size_t index = 0;
    for (size_t b = 0; b < shown.size(); ++b) {
        unsigned char c = static_cast<unsigned char>(shown[b]);
        if ((c & 0xC0) == 0x80) continue;
        int32_t cx = x + int32_t(index) * cell.aveWidth;
        int32_t w = std::max(cell.aveWidth - 2, 1);
        int32_t top = base;
        if (flags & kPassword) top = base - cell.ascent / 2;
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) top = base - cell.ascent * 8 / 10;
        else if (c >= 'a' && c <= 'z') top = base - cell.ascent * 5 / 10;
        else if (c != ' ') top = base - std::max(cell.ascent / 4, 1);
        if (top < base) Fill(dc, Rect{cx + 1, top, cx + 1 + w, base}, colour);
        if (index == underline) Fill(dc, Rect{cx, base + 1, cx + cell.aveWidth, base + 2}, colour);
        ++index;
    }
    os::gdi::RestoreDC(dc, -1);
}

Handle FontOf(HWND window) {
    auto it = g_ctl.controlFonts.find(window);
    return it == g_ctl.controlFonts.end() ? 0 : it->second;
}

uint32_t StyleOf(HWND window) { return uint32_t(os::window::GetWindowLong(window, os::window::GWL_STYLE)); }

void Notify(HWND window, uint32_t code) {
    HWND parent = os::window::GetParent(window);
    if (!parent) return;
    uint32_t id = uint32_t(os::window::GetDlgCtrlID(window));
    os::window::SendMessage(parent, os::window::WM_COMMAND, MakeWParam(id, code), intptr_t(window));
}

intptr_t Common(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam, PaintFn paint) {
    using namespace os::window;
    switch (message) {
    case WM_PAINT: {
        os::gdi::HDC dc = os::gdi::GetDC(window);
        if (dc) {
            paint(window, dc);
            os::gdi::ReleaseDC(window, dc);
        }
        return DefWindowProc(window, message, wParam, lParam);
    }
    case WM_PRINTCLIENT:
        if (wParam) paint(window, os::gdi::HDC(wParam));
        return 0;
    case WM_SETFONT:
        g_ctl.controlFonts[window] = Handle(wParam);
        if (lParam) InvalidateRect(window, nullptr, true);
        return 0;
    case WM_GETFONT: return intptr_t(FontOf(window));
    case WM_ENABLE: InvalidateRect(window, nullptr, true); return 0;
    case WM_NCDESTROY: g_ctl.controlFonts.erase(window); return DefWindowProc(window, message, wParam, lParam);
    default: return DefWindowProc(window, message, wParam, lParam);
    }
}

void ForgetFonts() { g_ctl.controlFonts.clear(); }

} // namespace detail
} // namespace os::controls

namespace os::window::detail {

bool StandardClass(const std::string& name, WndClass* out) {
    using namespace os::controls;
    struct Entry {
        const char* name;
        WndProc proc;
        uint32_t style;
        int32_t extra;
    } const entries[] = {
        {kButton, controls::detail::ButtonProc, CS_DBLCLKS, 0},
        {kStatic, controls::detail::StaticProc, 0, 0},
        {kEdit, controls::detail::EditProc, CS_DBLCLKS, 0},
        {kComboBox, controls::detail::ComboBoxProc, CS_DBLCLKS, 0},
        {kScrollBar, controls::detail::ScrollBarProc, CS_DBLCLKS, 0},
        {kTrackbar, controls::detail::TrackbarProc, 0, 0},
        {kUpDown, controls::detail::UpDownProc, 0, 0},
        {kProgress, controls::detail::ProgressProc, 0, 0},
        {os::dialog::kDialogClass, os::dialog::DefDlgProc, CS_DBLCLKS, os::dialog::DLGWINDOWEXTRA},
    };
    for (const Entry& e : entries) {
        if (!controls::SameNoCase(name, e.name)) continue;
        if (out) {
            *out = WndClass{};
            out->name = e.name;
            out->proc = e.proc;
            out->style = e.style;
            out->windowExtra = e.extra;
        }
        return true;
    }
    return false;
}

} // namespace os::window::detail
