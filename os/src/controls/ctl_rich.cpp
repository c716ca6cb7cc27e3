// The rich edit: the edit's text and editing, with character formats kept beside it as a
// default format and runs over character ranges; a later run wins where runs overlap.
#include <map>
#include <vector>

#include "ctl_internal.h"

namespace os::controls {
namespace {

struct Run {
    int32_t from = 0, to = 0;
    CharFormat format;
};
struct Rich {
    CharFormat base;
    std::vector<Run> runs;
};
struct RichState {
    std::map<HWND, Rich> edits;
} g_rich;

void Merge(CharFormat& into, const CharFormat& f) {
    if (f.mask & CFM_COLOR) into.colour = f.colour;
    if (f.mask & CFM_SIZE) into.height = f.height;
    if (f.mask & CFM_FACE) into.face = f.face;
    const uint32_t effects = f.mask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED);
    into.effects = (into.effects & ~effects) | (f.effects & effects);
    into.mask |= f.mask;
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
    case WM_SETTEXT: g_rich.edits[h].runs.clear(); return EditProc(h, m, wp, lp);
    case WM_NCDESTROY: g_rich.edits.erase(h); return EditProc(h, m, wp, lp);
    default: return EditProc(h, m, wp, lp);
    }
}

void ForgetRichEdits() { g_rich.edits.clear(); }

} // namespace detail
} // namespace os::controls
