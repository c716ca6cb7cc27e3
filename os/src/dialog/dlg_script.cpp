// Headless answers: what a person does in a dialog, replayed as focus changes, keys and
// clicks, so the dialog procedure hears what it would hear from a person.
#include <algorithm>
#include <deque>

#include "dlg_internal.h"
#include "os/controls.h"
#include "os/journal.h"
#include "os/never_destroyed.h"
#include "../controls/ctl_internal.h"

namespace os::dialog {
namespace {

using namespace os::window;

struct ScriptState {
    std::deque<DialogAnswer> answers;
};
os::BuiltAtLoad<ScriptState> g_scriptStore{};
ScriptState& g_script = g_scriptStore.value();

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

DialogAnswer& Add(DialogAnswer& a, DialogAnswer::Step::Kind kind, int32_t id, std::string text, intptr_t value) {
    DialogAnswer::Step s;
    s.kind = kind;
    s.id = id;
    s.text = std::move(text);
    s.value = value;
    a.steps.push_back(std::move(s));
    return a;
}

bool Ended(HWND dialog) {
    detail::Running* d = detail::Find(dialog);
    return !d || d->ended || !IsWindow(dialog);
}

// A click in the middle of a control, as the mouse gives it.
void ClickAt(HWND control, int32_t x, int32_t y) {
    intptr_t at = intptr_t(uint32_t((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
    PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessage(control, WM_LBUTTONUP, 0, at);
}

void ClickControl(HWND control) {
    Rect c;
    GetClientRect(control, &c);
    ClickAt(control, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
}

bool IsClass(HWND h, const char* name) { return SameNoCase(GetClassName(h), name); }

intptr_t IndexOf(HWND control, const DialogAnswer::Step& s) {
    bool combo = IsClass(control, os::controls::kComboBox);
    uint32_t count = combo ? uint32_t(os::controls::CB_GETCOUNT) : uint32_t(LB_GETCOUNT);
    uint32_t data = combo ? uint32_t(os::controls::CB_GETITEMDATA) : uint32_t(LB_GETITEMDATA);
    uint32_t exact = combo ? uint32_t(os::controls::CB_FINDSTRINGEXACT) : uint32_t(LB_FINDSTRINGEXACT);
    intptr_t n = SendMessage(control, count, 0, 0);
    switch (s.kind) {
    case DialogAnswer::Step::SelectIndex: return s.value >= 0 && s.value < n ? s.value : -1;
    case DialogAnswer::Step::SelectData:
        for (intptr_t i = 0; i < n; ++i)
            if (SendMessage(control, data, uintptr_t(i), 0) == s.value) return i;
        return -1;
    default: return SendMessage(control, exact, uintptr_t(-1), intptr_t(s.text.c_str()));
    }
}

// A control of the dialog, else of one of its visible child dialogs (a sheet's shown page).
HWND ItemOf(HWND dialog, int32_t id) {
    if (HWND c = GetDlgItem(dialog, id)) return c;
    for (HWND k = GetFirstChild(dialog); k; k = GetNextSibling(k))
        if (IsDialog(k) && IsWindowVisible(k))
            if (HWND c = GetDlgItem(k, id)) return c;
    return 0;
}

bool ClickTab(HWND dialog, intptr_t index) {
    for (HWND k = GetFirstChild(dialog); k; k = GetNextSibling(k)) {
        if (!IsClass(k, os::controls::kTabControl)) continue;
        Rect r;
        if (!SendMessage(k, os::controls::TCM_GETITEMRECT, uintptr_t(index), intptr_t(&r))) return false;
        ClickAt(k, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        detail::Pump(dialog);
        return intptr_t(SendMessage(k, os::controls::TCM_GETCURSEL, 0, 0)) == index;
    }
    return false;
}

// One step; false when it could not be done (missing control, item or state).
bool Apply(HWND dialog, const DialogAnswer::Step& s) {
    using K = DialogAnswer::Step;
    if (s.kind == K::End) return EndDialog(dialog, s.value);
    if (s.kind == K::Key) {
        input::Key(uint8_t(s.value), true);
        input::Key(uint8_t(s.value), false);
        detail::Pump(dialog);
        return true;
    }
    if (s.kind == K::Page) return ClickTab(dialog, s.value);
    HWND c = ItemOf(dialog, s.id);
    if (!c || !IsWindowEnabled(c)) return false;
    switch (s.kind) {
    case K::SetText: SendMessage(c, WM_SETTEXT, 0, intptr_t(s.text.c_str())); break;
    case K::Type:
        detail::FocusControl(dialog, c, true);
        detail::Pump(dialog);
        if (GetFocus() != c) return false;
        input::Chars(s.text);
        break;
    case K::Check:
    case K::Uncheck: {
        uint32_t want = s.kind == K::Check ? os::controls::BST_CHECKED : os::controls::BST_UNCHECKED;
        // A three-state box may need two clicks.
        for (int i = 0; i < 3 && !Ended(dialog); ++i) {
            if (uint32_t(SendMessage(c, os::controls::BM_GETCHECK, 0, 0)) == want) return true;
            ClickControl(c);
            detail::Pump(dialog);
        }
        return Ended(dialog) || uint32_t(SendMessage(c, os::controls::BM_GETCHECK, 0, 0)) == want;
    }
    case K::Click: ClickControl(c); break;
    case K::SelectIndex:
    case K::SelectData:
    case K::SelectText: {
        intptr_t i = IndexOf(c, s);
        if (i < 0) return false;
        if (IsClass(c, os::controls::kComboBox)) {
            detail::FocusControl(dialog, c, false);
            detail::Pump(dialog);
            return os::controls::detail::PickComboItem(c, i);
        }
        Rect r;
        if (SendMessage(c, LB_GETITEMRECT, uintptr_t(i), intptr_t(&r)) != 1) return false;
        ClickAt(c, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        break;
    }
    default: return false;
    }
    detail::Pump(dialog);
    return true;
}

} // namespace

DialogAnswer& DialogAnswer::Type(int32_t id, const std::string& text) { return Add(*this, Step::Type, id, text, 0); }
DialogAnswer& DialogAnswer::SetText(int32_t id, const std::string& text) { return Add(*this, Step::SetText, id, text, 0); }
DialogAnswer& DialogAnswer::Check(int32_t id) { return Add(*this, Step::Check, id, {}, 0); }
DialogAnswer& DialogAnswer::Uncheck(int32_t id) { return Add(*this, Step::Uncheck, id, {}, 0); }
DialogAnswer& DialogAnswer::Click(int32_t id) { return Add(*this, Step::Click, id, {}, 0); }
DialogAnswer& DialogAnswer::SelectIndex(int32_t id, intptr_t index) { return Add(*this, Step::SelectIndex, id, {}, index); }
DialogAnswer& DialogAnswer::SelectData(int32_t id, intptr_t data) { return Add(*this, Step::SelectData, id, {}, data); }
DialogAnswer& DialogAnswer::SelectText(int32_t id, const std::string& text) { return Add(*this, Step::SelectText, id, text, 0); }
DialogAnswer& DialogAnswer::Key(uint8_t vk) { return Add(*this, Step::Key, 0, {}, vk); }
DialogAnswer& DialogAnswer::End(intptr_t result) { return Add(*this, Step::End, 0, {}, result); }
DialogAnswer& DialogAnswer::Page(int32_t index) { return Add(*this, Step::Page, 0, {}, index); }

void QueueDialogAnswer(const DialogAnswer& answer) { g_script.answers.push_back(answer); }
void ClearDialogAnswers() { g_script.answers.clear(); }

namespace detail {

namespace {
std::deque<DialogAnswer>::iterator AnswerFor(const std::string& name, bool exact) {
    return std::find_if(g_script.answers.begin(), g_script.answers.end(), [&](const DialogAnswer& a) {
        return (!exact && a.name == "*") || SameNoCase(a.name, name);
    });
}
} // namespace

bool HasAnswer(const std::string& name, bool exact) { return AnswerFor(name, exact) != g_script.answers.end(); }

const char* Answer(HWND dialog, const std::string& name, bool exact) {
    auto it = AnswerFor(name, exact);
    if (it == g_script.answers.end()) return "default";
    DialogAnswer a = std::move(*it);
    g_script.answers.erase(it);
    for (size_t i = 0; i < a.steps.size() && !Ended(dialog); ++i) {
        if (!Apply(dialog, a.steps[i]))
            journal::Record("dialog", "template=" + journal::Quote(name) + " step " + std::to_string(i + 1) +
                                          " not done (control " + std::to_string(a.steps[i].id) + ")");
    }
    return "script";
}

void ForgetAnswers() { g_script.answers.clear(); }

} // namespace detail
} // namespace os::dialog
