// The rich edit: the edit's text and editing, with character formats kept beside it as a
// default format and runs over character ranges; a later run wins where runs overlap. It
// paints each line as pieces of one format, in that format's font and colour, on a common
// baseline.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "ctl_internal.h"
#include "os/font.h"
#include "os/never_destroyed.h"

namespace os::controls {
namespace {

struct Run {
    int32_t from = 0, to = 0;
    CharFormat format;
};
struct Rich {
    CharFormat base;
    std::vector<Run> runs;
    uint32_t eventMask = 0;
    bool ownBackground = false;
    os::gdi::COLORREF background = 0;
};
struct RichState {
    std::map<HWND, Rich> edits;
};
os::BuiltAtLoad<RichState> g_richStore{};
RichState& g_rich = g_richStore.value();

void Merge(CharFormat& into, const CharFormat& f) {
    if (f.mask & CFM_COLOR) into.colour = f.colour;
    if (f.mask & CFM_SIZE) into.height = f.height;
    if (f.mask & CFM_FACE) into.face = f.face;
    if (f.mask & CFM_CHARSET) into.charset = f.charset;
    const uint32_t effects = f.mask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED);
    into.effects = (into.effects & ~effects) | (f.effects & effects);
    into.mask |= f.mask;
}

bool SameLook(const CharFormat& a, const CharFormat& b) {
    return a.effects == b.effects && a.height == b.height && a.face == b.face &&
           (a.mask & CFM_COLOR) == (b.mask & CFM_COLOR) && (!(a.mask & CFM_COLOR) || a.colour == b.colour);
}

// The control's font with the format laid over it; the caller deletes it.
Handle FontFor(HWND h, const CharFormat& f) {
    os::font::LogFontA lf;
    Handle base = detail::FontOf(h);
    if (!base || os::gdi::GetObjectType(base) != 6 ||
        !os::font::GetFontLogFont(os::font::HFONT(base), &lf))
        os::font::GetFontLogFont(os::font::HFONT(os::gdi::GetStockObject(os::font::DEFAULT_GUI_FONT)), &lf);
    // Twips at 96 dpi, up to the largest size rich edits take (1638 points).
    if (f.mask & CFM_SIZE && f.height > 0)
        lf.height = -int32_t(std::clamp<int64_t>((int64_t(f.height) * 96 + 720) / 1440, 1, 1638 * 96 / 72));
    if (f.mask & CFM_FACE && !f.face.empty()) {
        std::memset(lf.faceName, 0, sizeof lf.faceName);
        std::memcpy(lf.faceName, f.face.data(), std::min(f.face.size(), sizeof lf.faceName - 1));
    }
    if (f.mask & CFM_BOLD) lf.weight = (f.effects & CFE_BOLD) ? os::font::FW_BOLD : os::font::FW_NORMAL;
    if (f.mask & CFM_ITALIC) lf.italic = (f.effects & CFE_ITALIC) ? 1 : 0;
    if (f.mask & CFM_UNDERLINE) lf.underline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
    if (f.mask & CFM_STRIKEOUT) lf.strikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
    return os::font::CreateFontIndirectA(&lf);
}

struct Piece {
    std::string text;
    CharFormat format;
    bool selected = false;
    Handle font = 0;
    int32_t ascent = 0, height = 0, width = 0;
};

os::font::TextMetricA MetricsOf(Handle font) {
    os::font::TextMetricA tm;
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    if (!dc) return tm;
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, font);
    os::font::GetTextMetricsA(dc, &tm);
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteDC(dc);
    return tm;
}

void PaintRich(HWND h, os::gdi::HDC dc) {
    using namespace os::window;
    using detail::Rect;
    Rect c;
    GetClientRect(h, &c);
    const uint32_t style = detail::StyleOf(h);
    const bool enabled = IsWindowEnabled(h);
    const CharFormat base = CharFormatAt(h, -1);
    const bool readOnly = (style & ES_READONLY) || (base.effects & CFE_PROTECTED);
    auto own = g_rich.edits.find(h);
    if (own != g_rich.edits.end() && own->second.ownBackground) detail::Fill(dc, c, own->second.background);
    else detail::Fill(dc, c, GetSysColor(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
    uint32_t a = 0, b = 0;
    detail::EditProc(h, EM_GETSEL, uintptr_t(&a), intptr_t(&b));
    if (a > b) std::swap(a, b);
    const bool focus = GetFocus() == h;
    const std::string text = GetWindowText(h);
    const Rect box{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    int32_t y = box.top;
    size_t index = 0, at = 0;   // characters and bytes of the text so far
    while (at <= text.size() && y < box.bottom) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t lineChars = detail::CharCount(line);
        bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        // Pieces of one format and one side of the selection.
        std::vector<Piece> pieces;
        size_t count = detail::CharCount(line);
        for (size_t i = 0; i < count; ++i) {
            CharFormat f = CharFormatAt(h, int32_t(index + i));
            bool sel = focus && index + i >= a && index + i < b;
            std::string ch = line.substr(detail::ByteOfChar(line, i), detail::ByteOfChar(line, i + 1) - detail::ByteOfChar(line, i));
            if (!pieces.empty() && pieces.back().selected == sel && SameLook(pieces.back().format, f))
                pieces.back().text += ch;
            else
                pieces.push_back(Piece{ch, f, sel});
        }
        int32_t ascent = 0, descent = 0;
        if (pieces.empty()) {
            Handle font = FontFor(h, base);
            os::font::TextMetricA tm = MetricsOf(font);
            os::gdi::DeleteObject(font);
            ascent = tm.ascent, descent = tm.height - tm.ascent;
        }
        for (Piece& p : pieces) {
            p.font = FontFor(h, p.format);
            os::font::TextMetricA tm = MetricsOf(p.font);
            p.ascent = tm.ascent, p.height = tm.height;
            p.width = detail::TextX(p.font, p.text, detail::CharCount(p.text), detail::kLeft);
            ascent = std::max(ascent, tm.ascent);
            descent = std::max(descent, tm.height - tm.ascent);
        }
        int32_t x = box.left;
        for (Piece& p : pieces) {
            os::gdi::COLORREF ink = !enabled ? GetSysColor(COLOR_GRAYTEXT)
                                    : p.selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : (p.format.mask & CFM_COLOR) ? p.format.colour
                                                                  : GetSysColor(COLOR_WINDOWTEXT);
            if (p.selected)
                detail::Fill(dc, Rect{x, y, std::min(x + p.width, box.right), std::min(y + ascent + descent, box.bottom)},
                             GetSysColor(COLOR_HIGHLIGHT));
            int32_t top = y + ascent - p.ascent;
            if (x < box.right)
                detail::DrawLabel(dc, p.font, Rect{x, top, box.right, std::min(top + p.height, box.bottom)}, p.text,
                                  detail::kLeft, ink);
            x += p.width;
            os::gdi::DeleteObject(p.font);
        }
        if (!(style & ES_MULTILINE) || end == std::string::npos) break;
        index += lineChars + 1;
        at = end + 1;
        y += ascent + descent;
    }
}


// The size the text needs: its widest line and all its lines, each line in the fonts of its
// characters, with the border the painting leaves.
os::window::Rect NeededSize(HWND h) {
    const std::string text = os::window::GetWindowText(h);
    const bool multi = (detail::StyleOf(h) & ES_MULTILINE) != 0;
    int32_t width = 0, height = 0;
    size_t index = 0, at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t lineChars = detail::CharCount(line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t count = detail::CharCount(line);
        int32_t lineWidth = 0, lineHeight = 0;
        auto measure = [&](const CharFormat& f, const std::string& piece) {
            Handle font = FontFor(h, f);
            lineHeight = std::max(lineHeight, int32_t(MetricsOf(font).height));
            if (!piece.empty()) lineWidth += detail::TextX(font, piece, detail::CharCount(piece), detail::kLeft);
            os::gdi::DeleteObject(font);
        };
        if (count == 0) measure(CharFormatAt(h, -1), {});
        std::string piece;
        CharFormat look;
        for (size_t i = 0; i < count; ++i) {
            const CharFormat f = CharFormatAt(h, int32_t(index + i));
            if (i > 0 && !SameLook(look, f)) measure(look, piece), piece.clear();
            look = f;
            piece += line.substr(detail::ByteOfChar(line, i), detail::ByteOfChar(line, i + 1) - detail::ByteOfChar(line, i));
        }
        if (!piece.empty()) measure(look, piece);
        width = std::max(width, lineWidth);
        height += lineHeight;
        if (!multi || end == std::string::npos) break;
        index += lineChars + 1;
        at = end + 1;
    }
    return os::window::Rect{0, 0, width + 2, height + 2};
}

void TellNeededSize(HWND h) {
    using namespace os::window;
    auto it = g_rich.edits.find(h);
    if (it == g_rich.edits.end() || !(it->second.eventMask & ENM_REQUESTRESIZE)) return;
    HWND parent = GetParent(h);
    if (!parent) return;
    ReqResize r;
    r.hdr.from = h;
    r.hdr.id = uintptr_t(GetDlgCtrlID(h));
    r.hdr.code = EN_REQUESTRESIZE;
    r.rc = NeededSize(h);
    SendMessage(parent, WM_NOTIFY, r.hdr.id, intptr_t(&r));
}

} // namespace

CharFormat CharFormatAt(HWND h, int32_t index) {
    auto it = g_rich.edits.find(h);
    if (it == g_rich.edits.end()) return {};
    CharFormat f = it->second.base;
    if (index < 0) return f;
    for (const Run& r : it->second.runs)
        if (index >= r.from && index < r.to) Merge(f, r.format);
    return f;
}

namespace detail {

intptr_t RichEditProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    switch (m) {
    case EM_SETCHARFORMAT: {
        if (!lp) return 0;
        const auto& f = *reinterpret_cast<const CharFormat*>(lp);
        Rich& r = g_rich.edits[h];
        if (wp == SCF_DEFAULT) {
            Merge(r.base, f);
        } else {
            int32_t from = 0, to = int32_t(CharCount(GetWindowText(h)));
            if (wp & SCF_SELECTION) {
                uint32_t s = 0, e = 0;
                EditProc(h, EM_GETSEL, uintptr_t(&s), intptr_t(&e));
                from = int32_t(s), to = int32_t(e);
            }
            if (from < to) r.runs.push_back(Run{from, to, f});
        }
        if (f.mask & CFM_PROTECTED) EditProc(h, EM_SETREADONLY, (r.base.effects & CFE_PROTECTED) ? 1 : 0, 0);
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case EM_GETCHARFORMAT: {
        if (!lp) return 0;
        uint32_t s = 0, e = 0;
        EditProc(h, EM_GETSEL, uintptr_t(&s), intptr_t(&e));
        *reinterpret_cast<CharFormat*>(lp) = CharFormatAt(h, wp == SCF_DEFAULT ? -1 : int32_t(s));
        return intptr_t(reinterpret_cast<CharFormat*>(lp)->mask);
    }
    case WM_SETTEXT: {
        g_rich.edits[h].runs.clear();
        const intptr_t r = EditProc(h, m, wp, lp);
        TellNeededSize(h);
        return r;
    }
    case EM_SETEVENTMASK: {
        Rich& r = g_rich.edits[h];
        const uint32_t old = r.eventMask;
        r.eventMask = uint32_t(lp);
        return intptr_t(old);
    }
    case EM_GETEVENTMASK: return intptr_t(g_rich.edits[h].eventMask);
    case EM_REQUESTRESIZE: TellNeededSize(h); return 0;
    case EM_SETBKGNDCOLOR: {
        Rich& r = g_rich.edits[h];
        const os::gdi::COLORREF old = r.ownBackground ? r.background : GetSysColor(COLOR_WINDOW);
        r.ownBackground = wp == 0;
        r.background = os::gdi::COLORREF(lp);
        InvalidateRect(h, nullptr, false);
        return intptr_t(old);
    }
    case WM_PAINT: case WM_PRINTCLIENT: return Common(h, m, wp, lp, PaintRich);
    case WM_NCDESTROY: g_rich.edits.erase(h); return EditProc(h, m, wp, lp);
    default: return EditProc(h, m, wp, lp);
    }
}

void ForgetRichEdits() { g_rich.edits.clear(); }

} // namespace detail
} // namespace os::controls
