// The control wrappers: edits with numbers in the locale's notation, combo boxes with item
// data, the colour and script lists.
#include <algorithm>
#include <cstring>
#include <map>

#include "cdl_base.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "vx/fnt.h"
#include "vx/res.h"
#include "vx/sel_num.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace ow = os::window;

// An unattached wrapper answers 0 to any message, so Count is 0 and the loops over items end at
// once.
intptr_t SWnd::Send(uint32_t m, uintptr_t wp, intptr_t lp) const { return hwnd_ ? ow::SendMessage(hwnd_, m, wp, lp) : 0; }
void SWnd::SetText(const std::string& utf8) const {
    if (hwnd_) ow::SetWindowText(hwnd_, utf8);
}
std::string SWnd::GetText() const { return hwnd_ ? ow::GetWindowText(hwnd_) : std::string(); }
void SWnd::Enable(bool on) const {
    if (hwnd_) ow::EnableWindow(hwnd_, on);
}
bool SWnd::IsEnabled() const { return hwnd_ && ow::IsWindowEnabled(hwnd_); }

// Hides the base's SetText, which is not virtual; the call below names SWnd to reach it. A zero
// lParam clears both margins.
void SEdit::SetText(const char16_t* text) const {
    Send(oc::EM_SETMARGINS, oc::EC_LEFTMARGIN | oc::EC_RIGHTMARGIN, 0);
    SWnd::SetText(Utf8(text));
}
void SEdit::SetTextA(const char* text) const {
    Send(oc::EM_SETMARGINS, oc::EC_LEFTMARGIN | oc::EC_RIGHTMARGIN, 0);
    SWnd::SetText(FromUiAnsi(text));
}

void SNumEdit::SetValuePrec(double v, int32_t decimals) const {
    char text[81] = {};
    SEL_OS_ftoa_intl(text, int32_t(sizeof text), v, decimals);
    SetTextA(text);
}

double SNumEdit::GetValue(int32_t strict) const {
    char text[80] = {};
    cdl_GetWindowTextA(hwnd_, text, int32_t(sizeof text));
    double v = 0;
    const int32_t ok = SEL_OS_atof_intl(text, &v);
    // An empty field gives -1e-11 when strict and 0 otherwise. Without strict, a text that cannot
    // be read gives whatever the parser left in v, which starts at 0.
    if (strict && (!ok || !text[0])) return kNoValue;
    return text[0] ? v : 0.0;
}

void SNumEdit::SetInt(int32_t v) const { SWnd::SetText(std::to_string(v)); }
int32_t SNumEdit::GetInt() const {
    char text[80] = {};
    cdl_GetWindowTextA(hwnd_, text, int32_t(sizeof text));
    // Takes the leading number and ignores the rest: "12ab" gives 12, and an empty field gives 0.
    return int32_t(strtol(text, nullptr, 10));
}
void SNumEdit::Clamp() const {
    // Both bounds at 0 mean no range is set. With 1 to 10, a field of 12 becomes 10 and an empty
    // one, read as 0, becomes 1; a value in range keeps its text as typed.
    if (!min && !max) return;
    const int32_t v = GetInt();
    if (v < min) SetInt(min);
    else if (v > max) SetInt(max);
}

namespace {
// The original window procedures by window, needed because the static Proc receives a handle and
// no object.
struct NumEditState {
    std::map<HWND, os::window::WndProc> bases;
} g_numEdits;
// The emulated system's default locale writes a point; the engine's own settings may use
// another separator, which the field does not take by typing.
constexpr char kSystemDecimal = '.';
} // namespace

// Call it once per window: a second call would record Proc as its own base, and CallWindowProc
// would then recurse without end.
void SNumEdit::Subclass(HWND edit) {
    hwnd_ = edit;
    base_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(edit, ow::GWLP_WNDPROC, intptr_t(&SNumEdit::Proc)));
    g_numEdits.bases[edit] = base_;
}

intptr_t SNumEdit::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_numEdits.bases.find(h);
    if (it == g_numEdits.bases.end()) return ow::DefWindowProc(h, m, wp, lp);
    // Copied out because the entry is erased at WM_NCDESTROY, before the base gets that message.
    const ow::WndProc base = it->second;
    if (m == ow::WM_CHAR) {
        // Tests single characters, not the number as a whole, so "1-2" can be typed. Text set by
        // SetText does not pass this filter. 8 is backspace.
        const bool ok = (wp >= '0' && wp <= '9') || wp == '-' || wp == uintptr_t(kSystemDecimal) || wp == 8;
        if (!ok) {
            ow::MessageBeep(0xFFFFFFFFu);
            return 0;
        }
    }
    if (m == ow::WM_NCDESTROY) g_numEdits.bases.erase(h);
    return ow::CallWindowProc(base, h, m, wp, lp);
}

void SButton::SetIconId(int32_t id) const {
    // When no icon loads, the button keeps the image it has.
    if (VXHANDLE icon = RES_LoadIcon(id)) Send(oc::BM_SETIMAGE, oc::IMAGE_ICON, intptr_t(icon));
}

intptr_t SComboBox::AddItemUtf8(const std::string& text, intptr_t data) const {
    // The index returned is where the item landed, which in a sorted list need not be the end, so
    // the data is set through it. A negative answer becomes -1.
    const intptr_t i = Send(oc::CB_ADDSTRING, 0, intptr_t(text.c_str()));
    if (i < 0) return -1;
    Send(oc::CB_SETITEMDATA, uintptr_t(i), data);
    return i;
}
// Adds the text without setting item data; use AddItemA where FindData must find the entry.
intptr_t SComboBox::AddStringA(const char* text) const {
    const std::string t = FromUiAnsi(text);
    return Send(oc::CB_ADDSTRING, 0, intptr_t(t.c_str()));
}
intptr_t SComboBox::AddStringId(int32_t id, intptr_t data) const { return AddItemUtf8(MessageText(id, 256), data); }
intptr_t SComboBox::AddItem(const char16_t* text, intptr_t data) const { return AddItemUtf8(Utf8(text), data); }
intptr_t SComboBox::AddItemA(const char* text, intptr_t data) const { return AddItemUtf8(FromUiAnsi(text), data); }
intptr_t SComboBox::FindExactA(intptr_t start, const char* text) const {
    const std::string t = FromUiAnsi(text);
    return Send(oc::CB_FINDSTRINGEXACT, uintptr_t(start), intptr_t(t.c_str()));
}
intptr_t SComboBox::Count() const { return Send(oc::CB_GETCOUNT); }
// A linear search; among items with equal data the first one wins.
intptr_t SComboBox::FindData(intptr_t data) const {
    const intptr_t n = Count();
    for (intptr_t i = 0; i < n; ++i)
        if (Send(oc::CB_GETITEMDATA, uintptr_t(i)) == data) return i;
    return -1;
}
// When nothing matches, the -1 from FindData clears the selection. SelectByDataIfFound leaves the
// current one in place instead.
void SComboBox::SelectByData(intptr_t data) const { Send(oc::CB_SETCURSEL, uintptr_t(FindData(data))); }
void SComboBox::SelectByDataIfFound(intptr_t data) const {
    const intptr_t i = FindData(data);
    if (i >= 0) Send(oc::CB_SETCURSEL, uintptr_t(i));
}
// Without a selection *out is left alone, so a caller can preset a default there. A returned -1 is
// ambiguous if an item's data can itself be -1.
intptr_t SComboBox::GetSelData(intptr_t* out) const {
    const intptr_t i = Send(oc::CB_GETCURSEL);
    if (i < 0) return -1;
    const intptr_t v = Send(oc::CB_GETITEMDATA, uintptr_t(i));
    if (out) *out = v;
    return v;
}
int32_t SComboBox::GetTextA(char* buffer, int32_t size) const {
    return cdl_GetWindowTextA(hwnd_, buffer, std::min(size, 1024));
}
std::string SComboBox::ItemText(intptr_t index) const {
    const intptr_t n = Send(oc::CB_GETLBTEXTLEN, uintptr_t(index));
    if (n < 0) return {};
    // The reported length leaves out the terminator, hence the extra byte; the string is then cut
    // at the first zero.
    std::string t(size_t(n) + 1, '\0');
    Send(oc::CB_GETLBTEXT, uintptr_t(index), intptr_t(t.data()));
    t.resize(strlen(t.c_str()));
    return t;
}
void SComboBox::FitDropWidth() const {
    if (!hwnd_) return;
    const os::Handle font = os::Handle(Send(oc::WM_GETFONT));
    int32_t widest = 0;
    for (intptr_t i = 0, n = Count(); i < n; ++i) widest = std::max(widest, oc::TextWidth(font, ItemText(i)));
    ow::Rect c;
    ow::GetClientRect(hwnd_, &c);
    // The list is widened when an item is wider than the control; otherwise its dropped width is
    // left as it was.
    if (widest > c.right - c.left) Send(oc::CB_SETDROPPEDWIDTH, uintptr_t(widest));
}

void SColorCombo::Fill(int32_t noFirst) const {
    static const struct {
        int32_t id;
        uint32_t colour;
    // Engine colours, red in the high byte, so each name draws as what it says.
    } kColours[] = {{963, 0xFF0000}, {975, 0xFFFF00}, {1073, 0x0000FF}, {1091, 0x00FFFF}, {1041, 0x00FF00},
                    {1062, 0xFF00FF}, {1042, 0xC0C0C0}, {976, 0x800000}, {977, 0x808000}, {981, 0x000080},
                    {982, 0x008080}, {978, 0x008000}, {980, 0x800080}, {979, 0x808080}, {1038, 0xFFFFFF}};
    Send(oc::CB_RESETCONTENT);
    // The optional first entry carries 0, a value no colour in the table has, so FindData can tell
    // it apart.
    if (!noFirst) AddStringId(962, 0);
    for (const auto& c : kColours) AddStringId(c.id, intptr_t(c.colour));
    FitDropWidth();
}

namespace {
int32_t AddScript(int32_t, const char* name, void* context) {
    auto* combo = static_cast<const SScriptCombo*>(context);
    // A name already listed is not added twice, and a null name is skipped.
    if (name && combo->FindExactA(-1, name) < 0) combo->AddStringA(name);
    return 1;
}
} // namespace

// Does not empty the list first, and judges success by its growth: if the names found are all
// there already, the answer is 1.
int32_t SScriptCombo::Fill(int32_t fontType) const {
    const intptr_t before = Count();
    FNT_FontEnumFontLanguageGroups(fontType, &AddScript, const_cast<SScriptCombo*>(this));
    FitDropWidth();
    return Count() > before ? 0 : 1;
}

void SScriptCombo::SelectNameA(const char* name) const {
    // A null name and these two markers stand for no single script, so the selection is cleared
    // and no entry is added.
    if (!name || !strcmp(name, "egf_unassigned") || !strcmp(name, "egf_multiple")) {
        Send(oc::CB_SETCURSEL, uintptr_t(-1));
        return;
    }
    intptr_t i = FindExactA(-1, name);
    // A name the list lacks is added so that it can be shown as selected. If adding fails too, the
    // first item is selected.
    if (i < 0) i = AddStringA(name);
    Send(oc::CB_SETCURSEL, uintptr_t(i < 0 ? 0 : i));
}

} // namespace vx::cdl
