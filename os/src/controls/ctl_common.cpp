// What the standard controls share: the classes, the dialog fonts and text, the classic
// colours and edges, and the default handling of painting, fonts and notifications.
#include <algorithm>
#include <cstring>
#include <map>

#include "ctl_internal.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/never_destroyed.h"
#include "os/text.h"
#include "../window_internal.h"

namespace os::controls {
namespace {

struct CommonState {
    std::map<Handle, FontSpec> fonts;   // the fonts made here (real font objects)
    std::map<HWND, Handle> controlFonts;
};
os::BuiltAtLoad<CommonState> g_ctlStore{};
CommonState& g_ctl = g_ctlStore.value();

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
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    default: return RGB(192, 192, 192);
    }
}

Handle MakeFont(const FontSpec& spec) {
    if (spec.points <= 0 || spec.points > 1000) return 0;
    os::font::LogFontA lf;
    lf.height = -static_cast<int32_t>((int64_t(spec.points) * ScreenDpi() + 36) / 72);
    lf.weight = spec.weight;
    lf.pitchAndFamily = os::font::VARIABLE_PITCH | os::font::FF_SWISS;
    detail::CopyOut(spec.face, lf.faceName, sizeof lf.faceName);
    Handle h = os::font::CreateFontIndirectA(&lf);
    if (h) g_ctl.fonts[h] = spec;
    return h;
}

bool GetFontSpec(Handle font, FontSpec* out) {
    auto it = g_ctl.fonts.find(font);
    if (it == g_ctl.fonts.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool DeleteFont(Handle font) {
    if (!g_ctl.fonts.erase(font)) return false;
    os::gdi::DeleteObject(font);
    return true;
}

namespace {

// The font object text is drawn in: a font handle as given, else the default dialog font.
Handle RealFont(Handle font) {
    if (font && os::gdi::GetObjectType(font) == 6) return font;   // OBJ_FONT
    return os::gdi::GetStockObject(os::font::DEFAULT_GUI_FONT);
}

// A screen-compatible context with the font selected, for measuring.
struct Measurer {
    os::gdi::HDC dc = 0;
    os::gdi::HGDIOBJ old = 0;
    explicit Measurer(Handle font) {
        dc = os::gdi::CreateCompatibleDC(0);
        if (dc) old = os::gdi::SelectObject(dc, RealFont(font));
    }
    ~Measurer() {
        if (!dc) return;
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteDC(dc);
    }
    int32_t Width(const std::u16string& s) const {
        os::gdi::Size z{};
        if (!dc || s.empty() || !os::font::GetTextExtentPoint32W(dc, s.data(), int(s.size()), &z)) return 0;
        return z.cx;
    }
};

std::u16string Wide(const std::string& s) { return os::text::ToUtf16(os::text::CP_UTF8, s); }

// What shows of a text: prefixes taken out (the marked character's index kept), or a
// password's stars.
std::string Shown(const std::string& text, uint32_t flags, size_t* underline) {
    std::string shown;
    if (underline) *underline = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((flags & detail::kPrefix) && text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && underline && *underline == std::string::npos) *underline = detail::CharCount(shown);
        }
        shown += text[i];
    }
    if (flags & detail::kPassword) shown.assign(detail::CharCount(shown), '*');
    return shown;
}

} // namespace

TextCell CellOf(Handle font) {
    Measurer m(font);
    TextCell c;
    os::font::TextMetricA tm;
    if (m.dc && os::font::GetTextMetricsA(m.dc, &tm)) {
        c.height = tm.height;
        c.ascent = tm.ascent;
    }
    // Dialog units follow the average width of the Latin letters, rounded.
    int32_t letters = m.Width(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    c.aveWidth = (letters / 26 + 1) / 2;
    c.height = std::max(c.height, 1);
    c.ascent = std::max(c.ascent, 1);
    c.aveWidth = std::max(c.aveWidth, 1);
    return c;
}

int32_t TextWidth(Handle font, const std::string& text) {
    return Measurer(font).Width(Wide(Shown(text, detail::kPrefix, nullptr)));
}

void ResetAll() {
    for (auto& [h, spec] : g_ctl.fonts) os::gdi::DeleteObject(h);
    g_ctl = CommonState{};
    detail::ForgetTabs();
    detail::ForgetRichEdits();
    detail::ForgetTrees();
    detail::ForgetBars2();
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

int32_t TextX(Handle font, const std::string& text, size_t chars, uint32_t flags) {
    std::string shown = Shown(text, flags & kPassword, nullptr);
    return Measurer(font).Width(Wide(shown.substr(0, ByteOfChar(shown, chars))));
}

size_t CharAtX(Handle font, const std::string& text, int32_t x, uint32_t flags) {
    std::string shown = Shown(text, flags & kPassword, nullptr);
    Measurer m(font);
    size_t n = CharCount(shown);
    int32_t prev = 0;
    for (size_t i = 1; i <= n; ++i) {
        int32_t at = m.Width(Wide(shown.substr(0, ByteOfChar(shown, i))));
        if (x < (prev + at + 1) / 2) return i - 1;
        prev = at;
    }
    return n;
}

size_t FitChars(Handle font, const std::string& text, int32_t width) {
    Measurer m(font);
    size_t n = CharCount(text), fit = 0;
    for (size_t i = 1; i <= n; ++i) {
        if (m.Width(Wide(text.substr(0, ByteOfChar(text, i)))) > width) break;
        fit = i;
    }
    return fit;
}

void DrawLabel(os::gdi::HDC dc, Handle font, const Rect& box, const std::string& text, uint32_t flags,
               os::gdi::COLORREF colour) {
    size_t underline = std::string::npos;
    std::string shown = Shown(text, flags, &underline);
    std::u16string wide = Wide(shown);
    if (!os::gdi::SaveDC(dc)) return;
    os::gdi::SelectObject(dc, RealFont(font));
    os::font::TextMetricA tm;
    if (!os::font::GetTextMetricsA(dc, &tm)) {
        os::gdi::RestoreDC(dc, -1);
        return;
    }
    os::gdi::Size ext{};
    if (!wide.empty()) os::font::GetTextExtentPoint32W(dc, wide.data(), int(wide.size()), &ext);
    int32_t x = box.left;
    if ((flags & 3) == kCenter) x = box.left + (box.right - box.left - ext.cx) / 2;
    else if ((flags & 3) == kRight) x = box.right - ext.cx;
    int32_t y = (flags & kVCenter) ? box.top + (box.bottom - box.top - tm.height) / 2 : box.top;
    os::gdi::IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    os::gdi::SetBkMode(dc, os::gdi::TRANSPARENT);
    os::gdi::SetTextColor(dc, colour);
    os::font::SetTextAlign(dc, os::font::TA_TOP | os::font::TA_LEFT);
    if (!wide.empty()) os::font::ExtTextOutW(dc, x, y, 0, nullptr, wide.data(), uint32_t(wide.size()), nullptr);
    if (underline != std::string::npos && underline < CharCount(shown)) {
        std::u16string before = Wide(shown.substr(0, ByteOfChar(shown, underline)));
        std::u16string upto = Wide(shown.substr(0, ByteOfChar(shown, underline + 1)));
        os::gdi::Size a{}, b{};
        if (!before.empty()) os::font::GetTextExtentPoint32W(dc, before.data(), int(before.size()), &a);
        os::font::GetTextExtentPoint32W(dc, upto.data(), int(upto.size()), &b);
        int32_t base = y + tm.ascent;
        Fill(dc, Rect{x + a.cx, base + 1, x + b.cx, base + 2}, colour);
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
        {kTabControl, controls::detail::TabProc, 0, 0},
        {kRichEdit, controls::detail::RichEditProc, CS_DBLCLKS, 0},
        {kTreeView, controls::detail::TreeProc, CS_DBLCLKS, 0},
        {kStatusBar, controls::detail::StatusProc, 0, 0},
        {kToolBar, controls::detail::ToolBarProc, 0, 0},
        {kToolTip, controls::detail::ToolTipProc, 0, 0},
        {controls::detail::kComboList, controls::detail::ComboListProc, 0, 0},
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
