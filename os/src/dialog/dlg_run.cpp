// Running dialogs: made from templates in dialog units, modal with their own loop or
// modeless, the dialog class's default procedure and the dialog keyboard.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "dlg_internal.h"
#include "../window_internal.h"
#include "os/controls.h"
#include "os/journal.h"
#include "os/never_destroyed.h"
#include "os/resource.h"
#include "os/sysinfo.h"
#include "os/text.h"
#include "../controls/ctl_internal.h"

namespace os::dialog {
namespace {

using namespace os::window;
using os::controls::detail::MakeWParam;

// Shared by every dialog in the process. A record waits in pending while its window is being made,
// then lives in running under its window handle until the dialog is over.
struct RunState {
    std::map<HWND, detail::Running> running;
    // There is one slot. DefDlgProc empties it on the new window's first message, so a dialog
    // opened from inside another's creation finds it free again.
    std::unique_ptr<detail::Running> pending;   // adopted by the window being made
    std::function<bool(HWND)> presenter;
};
os::BuiltAtLoad<RunState> g_runStore{};
RunState& g_run = g_runStore.value();

// Rounds to the nearest pixel instead of cutting down: 5 units at base 7 over 4 are 8.75 and give
// 9. The divisor must not be zero; callers here pass 4 across and 8 down.
int32_t MulDiv(int32_t v, int32_t num, int32_t den) {
    return int32_t(std::lround(double(v) * num / den));
}

// True when the window's class reserves enough extra bytes for the result word. A class registered
// without them must not have DWLP_MSGRESULT read or written, so DefDlgProc asks first.
bool HasResultWord(HWND h) {
    WndClass c;
    return GetClassInfo(GetClassName(h), &c) && c.windowExtra >= DWLP_MSGRESULT + int32_t(sizeof(intptr_t));
}

// For these messages the dialog procedure's own return value is the answer; for the others a
// non-zero return only means "handled" and the answer sits in the result word.
bool IsValueMessage(uint32_t m) {
    return (m >= 0x0132 && m <= 0x0138) || m == WM_COMPAREITEM || m == WM_VKEYTOITEM || m == WM_CHARTOITEM ||
           m == WM_QUERYDRAGICON || m == WM_INITDIALOG;
}

// A snapshot of the direct children, hidden and disabled ones included, so callers can send
// messages while looping without following a sibling chain that may change under them.
std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetFirstChild(dialog); c; c = GetNextSibling(c)) out.push_back(c);
    return out;
}

uint32_t Style(HWND h) { return uint32_t(GetWindowLong(h, GWL_STYLE)); }
bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

// The dialog counts as within itself; a null window is within nothing.
bool Within(HWND dialog, HWND h) {
    for (HWND p = h; p; p = GetParent(p))
        if (p == dialog) return true;
    return false;
}

// The dialog's direct child that holds a window (a combo box's own parts and the like).
HWND ControlOf(HWND dialog, HWND h) {
    while (h && GetParent(h) != dialog) h = GetParent(h);
    // Zero when the walk ran off the top: the window was null, was the dialog itself or belongs
    // elsewhere.
    return h;
}

// A child dialog made as a control (a property sheet's page, an options page) is part of its
// parent's keyboard: its controls take their turns among the parent's own.
bool ControlParent(HWND h) {
    const uint32_t style = Style(h);
    // The class is compared too, because the low style bits mean different things in different
    // classes: another control may carry the same bit as DS_CONTROL.
    return (style & WS_CHILD) && (style & DS_CONTROL) && GetClassName(h) == kDialogClass;
}

// The controls in keyboard order: a shown control parent's own stand in its place, a hidden
// one's not at all.
void KeyboardControls(HWND parent, std::vector<HWND>* out) {
    for (HWND c = GetFirstChild(parent); c; c = GetNextSibling(c)) {
        // Ordinary controls are listed even when hidden or disabled, so callers still test Usable.
        // A control parent itself is not listed, only what it holds.
        if (!ControlParent(c)) out->push_back(c);
        else if (Usable(c)) KeyboardControls(c, out);
    }
}
std::vector<HWND> KeyboardControls(HWND dialog) {
    std::vector<HWND> out;
    KeyboardControls(dialog, &out);
    return out;
}

// The control of the keyboard order that holds a window.
HWND KeyboardControlOf(HWND dialog, HWND h) {
    while (h && GetParent(h) != dialog && !ControlParent(GetParent(h))) h = GetParent(h);
    return h;
}

// Asks a control which keys it wants and what kind it is. With a message it can decide for that
// key; without one it answers in general. No window gives no flags, so callers need no null test.
uint32_t DlgCode(HWND h, const Message* m) {
    return h ? uint32_t(SendMessage(h, os::controls::WM_GETDLGCODE, m ? m->wParam : 0, intptr_t(m))) : 0;
}

// The default button is found by asking the buttons, not by the remembered id. Only direct
// children are asked, so a button on a nested page is not found here.
HWND FindDefaultButton(HWND dialog) {
    for (HWND c : Controls(dialog))
        if (DlgCode(c, nullptr) & os::controls::DLGC_DEFPUSHBUTTON) return c;
    return 0;
}

// The private message that starts a modeless dialog's answer.
uint32_t AnswerMessage() { return RegisterWindowMessage("os.dialog.answer"); }

// Takes the record and not the window, so RunModal can still write its line from a copy after the
// window is destroyed.
void Journal(const detail::Running& d, const std::string& what) {
    journal::Record("dialog", "template=" + journal::Quote(d.name) + (d.modal ? " modal " : " modeless ") + what);
}

// The mnemonic character of a label: the one after a single '&'.
int MnemonicOf(const std::string& text) {
    // Stopping one short means a lone '&' at the end marks nothing. In "R&&D &Go" the pair is
    // stepped over as a literal ampersand and the answer is 'g'; a text without a mnemonic gives
    // -1.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            // Skips the second '&' as well, else it would be read as marking the letter after it.
            ++i;
            continue;
        }
        // The cast matters: tolower on a negative char, such as a byte of a UTF-8 sequence, is
        // undefined.
        return std::tolower(static_cast<unsigned char>(text[i + 1]));
    }
    return -1;
}

// Alt+letter, or a letter where the focus takes no characters: the control of that
// mnemonic; a label hands the focus on to the next tab stop.
bool Mnemonic(HWND dialog, int ch) {
    // The first usable match in keyboard order wins; repeated presses do not move on to a second
    // control with the same letter.
    ch = std::tolower(ch);
    for (HWND c : KeyboardControls(dialog)) {
        if (!Usable(c) || MnemonicOf(GetWindowText(c)) != ch) continue;
        uint32_t code = DlgCode(c, nullptr);
        if (code & os::controls::DLGC_STATIC) {
            HWND next = GetNextDlgTabItem(dialog, c, false);
            if (next) detail::FocusControl(dialog, next, true);
            return true;
        }
        if (code & os::controls::DLGC_BUTTON) {
            // Push buttons are clicked without being given the focus here; check boxes and radio
            // buttons get it first and are then clicked.
            uint32_t kind = Style(c) & os::controls::BS_TYPEMASK;
            if (kind != os::controls::BS_PUSHBUTTON && kind != os::controls::BS_DEFPUSHBUTTON)
                detail::FocusControl(dialog, c, false);
            SendMessage(c, os::controls::BM_CLICK, 0, 0);
            return true;
        }
        detail::FocusControl(dialog, c, true);
        return true;
    }
    return false;
}

// Makes the window hidden, sizes and places it, adds the controls, then sends WM_INITDIALOG.
// Returns 0 if a step fails or the dialog procedure destroys the window on the way, so a non-zero
// handle was alive after initialisation. Units become pixels as base / 4 across and base / 8 down:
// with an 8 by 16 cell, 50 by 14 units are 100 by 28 pixels.
HWND Create(const Template& t, Handle instance, HWND owner, DlgProc proc, intptr_t param, const std::string& name,
            bool modal, bool wide) {
    auto d = std::make_unique<detail::Running>();
    d->proc = proc;
    d->modal = modal;
    d->name = name;
    d->wide = wide;
    if (t.style & DS_SETFONT) {
        os::controls::FontSpec spec;
        spec.face = t.face;
        spec.points = t.pointSize;
        spec.weight = t.weight;
        d->font = os::controls::MakeFont(spec);
        // Stays false when no font could be made, so nothing is deleted later.
        d->ownFont = d->font != 0;
        d->templateFont = d->font;
        os::controls::TextCell cell = os::controls::CellOf(d->font);
        d->baseX = cell.aveWidth;
        d->baseY = cell.height;
    } else {
        // The base units come packed in one number, the width in the low word and the height in
        // the high word.
        d->baseX = GetDialogBaseUnits() & 0xFFFF;
        d->baseY = (GetDialogBaseUnits() >> 16) & 0xFFFF;
    }
    // Copied out now because the record is moved into the pending slot below, after which d is
    // null.
    int32_t bx = d->baseX, by = d->baseY;
    Handle font = d->font;
    int32_t x = MulDiv(t.x, bx, 4), y = MulDiv(t.y, by, 8);
    int32_t w = MulDiv(t.cx, bx, 4), h = MulDiv(t.cy, by, 8);
    bool child = t.style & WS_CHILD;
    // A popup's template position is relative to the owner's client area, so it is shifted to
    // screen coordinates. A child's is already relative to its parent, and DS_ABSALIGN asks for
    // screen coordinates as they stand.
    if (owner && !child && !(t.style & DS_ABSALIGN)) {
        Point origin;
        ClientToScreen(owner, &origin);
        x += origin.x;
        y += origin.y;
    }
    std::string cls = t.className.empty() ? std::string(kDialogClass) : t.className;
    // Must happen before the window is created: messages arrive during creation, and DefDlgProc
    // takes the record on the first of them, so the dialog procedure sees even the early ones.
    g_run.pending = std::move(d);
    // WS_VISIBLE is held back so the window does not appear before it is placed, filled and
    // initialised.
    HWND dlg = CreateWindowEx(t.exStyle, cls, t.caption, t.style & ~uint32_t(WS_VISIBLE), x, y, w, h, owner, 0,
                              instance, nullptr);
    if (g_run.pending) {
        // The class never reached the dialog procedure: not a dialog class.
        if (g_run.pending->ownFont) os::controls::DeleteFont(g_run.pending->templateFont);
        // Emptied before the destroy, so no message that the destroy sends can adopt a record
        // whose font is already deleted.
        g_run.pending.reset();
        if (dlg) DestroyWindow(dlg);
        return 0;
    }
    if (!dlg) return 0;
    // The template gives the client area; the frame and caption come on top.
    Rect area = ClientAreaOf(dlg);
    // The window was made at the client size, so whatever the client area lacks is the frame.
    // Asked for 560 and left with 552, the frame takes 8 and the full width becomes 568.
    int32_t fw = w + (w - (area.right - area.left)), fh = h + (h - (area.bottom - area.top));
    // A template at (0, 0) gives no place of its own: it opens centred, as DS_CENTER asks.
    const bool unplaced = t.x == 0 && t.y == 0 && !(t.style & (DS_ABSALIGN | DS_CONTROL));
    if (!child && ((t.style & DS_CENTER) || unplaced)) {
        // Over the owner's top-level window (an ownerless one over the active window), else
        // the screen's middle.
        Rect over = GetScreenRect();
        HWND top = owner ? owner : GetActiveWindow();
        // With neither an owner nor an active window, the first visible top-level window with a
        // caption serves. WS_CAPTION is two bits, so both are compared; a mere border would pass a
        // simple test.
        if (!top)
            for (HWND h : TopLevelWindows())
                if (h != dlg && IsWindowVisible(h) && (GetWindowLong(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
                    top = h;
                    break;
                }
        while (top && GetParent(top)) top = GetParent(top);
        // A hidden or minimised window gives no useful place, so the screen's rectangle stays in
        // use.
        if (top && IsWindowVisible(top) && !IsIconic(top)) GetWindowRect(top, &over);
        // A 568 wide dialog over a window spanning 0 to 1024 starts at 228. One larger than the
        // window below gets a start outside it, evenly on both sides.
        x = over.left + (over.right - over.left - fw) / 2;
        y = over.top + (over.bottom - over.top - fh) / 2;
    }
    if (!child) {
        // A dialog shows whole: its caption is never off the screen.
        const Rect on = KeepOnScreen(Rect{x, y, x + fw, y + fh});
        x = on.left;
        y = on.top;
    }
    SetWindowPos(dlg, 0, x, y, fw, fh, SWP_NOZORDER | SWP_NOACTIVATE);
    if (t.style & DS_SETFONT) SendMessage(dlg, os::controls::WM_SETFONT, font, 0);
    for (const Item& it : t.items) {
        HWND c = CreateWindowEx(it.exStyle, it.className, it.text, it.style | WS_CHILD, MulDiv(it.x, bx, 4),
                                MulDiv(it.y, by, 8), MulDiv(it.cx, bx, 4), MulDiv(it.cy, by, 8), dlg, it.id, instance,
                                nullptr);
        // Creating a control can run the dialog procedure, which may destroy the dialog. A single
        // control that cannot be made fails the whole dialog; it is not shown with a gap.
        if (!c || !IsWindow(dlg)) {
            if (IsWindow(dlg)) DestroyWindow(dlg);
            return 0;
        }
        SendMessage(c, os::controls::WM_SETFONT, font, 0);
    }
    HWND first = GetNextDlgTabItem(dlg, 0, false);
    // The procedure gets the control about to receive the focus. Non-zero asks for that focus to
    // be set; zero means it has placed the focus itself. It may also have destroyed the window or
    // that control, hence the checks that follow.
    intptr_t r = SendMessage(dlg, WM_INITDIALOG, first, param);
    if (!IsWindow(dlg)) return 0;
    if (r && first && IsWindow(first)) detail::FocusControl(dlg, first, true);
    // A modal dialog is not shown here: RunModal shows it, once the owner is disabled.
    if (!modal && (t.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
    // Headless, a modeless dialog's answer is acted out once the caller's loop runs, as a
    // person would act on the dialog after it appears.
    // A control dialog (a sheet's page) is part of its parent's answer, never one of its own.
    if (!modal && !(t.style & DS_CONTROL) && !g_run.presenter && detail::HasAnswer(name))
        PostMessage(dlg, AnswerMessage(), 0, 0);
    return dlg;
}

bool LoadTemplate(Handle instance, const std::string& name, Template* out) {
    Handle res = os::resource::Find(instance, os::resource::RT_DIALOG, name);
    if (!res) return false;
    size_t size = 0;
    const uint8_t* data = os::resource::Lock(res, &size);
    bool ok = data && ParseTemplate(data, size, out);
    // Released only after parsing, which reads the locked bytes, and on failure as well as
    // success.
    os::resource::Free(res);
    return ok;
}

// Numbered templates share the lookup by name: 101 becomes "#101".
std::string NumberName(uint32_t id) { return "#" + std::to_string(id); }

// Runs a dialog to its end and returns what EndDialog was given, -1 when it could not be made, or
// IDCANCEL when nothing ended it. It first pumps waiting messages, then turns to the presenter or,
// headless, to a queued answer followed by the default button, and last to Cancel.
intptr_t RunModal(const Template& t, Handle instance, HWND owner, DlgProc proc, intptr_t param,
                  const std::string& name, bool wide) {
    HWND h = Create(t, instance, owner, proc, param, name, true, wide);
    if (!h) {
        journal::Record("dialog", "template=" + journal::Quote(name) + " modal failed result=-1");
        return -1;
    }
    // Remembered so that an owner already disabled, say by an outer modal dialog, is not enabled
    // when this one ends.
    bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, false);
    const char* how = "ended";
    detail::Running* d = detail::Find(h);
    // The procedure may call EndDialog during WM_INITDIALOG; such a dialog is never shown.
    if (d && !d->ended) {
        ShowWindow(h, SW_SHOWNORMAL);
        SetActiveWindow(h);
        detail::Pump(h);
        // Looked up afresh after anything that runs the caller's code, which may have done away
        // with the dialog.
        d = detail::Find(h);
    }
    if (d && !d->ended && IsWindow(h)) {
        // The presenter is called again after each pump for as long as it returns true and the
        // dialog is still open.
        if (g_run.presenter) {
            how = "presenter";
            while ((d = detail::Find(h)) && !d->ended && IsWindow(h) && g_run.presenter(h)) detail::Pump(h);
        } else {
            how = detail::Answer(h, name);
            d = detail::Find(h);
            if (d && !d->ended && IsWindow(h)) {
                // A script that did not end the dialog is followed by the default button too, but
                // the journal still says "script".
                if (std::string(how) != "script") how = "default";
                detail::PressDefault(h);
                detail::Pump(h);
            }
        }
        d = detail::Find(h);
        if (d && !d->ended && IsWindow(h)) {
            // Nobody ended it: closed as its Cancel.
            SendMessage(h, WM_COMMAND, MakeWParam(IDCANCEL, 0), intptr_t(GetDlgItem(h, IDCANCEL)));
            detail::Pump(h);
        }
    }
    d = detail::Find(h);
    intptr_t result = IDCANCEL;
    // A procedure that ignores even the Cancel command leaves the record not ended, and the caller
    // gets IDCANCEL.
    if (d && d->ended) result = d->result;
    else how = "unanswered";
    // Enabled before the dialog is destroyed, so the owner can take the activation straight back.
    if (disabledOwner) EnableWindow(owner, true);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    // Destroying and erasing end the record d points to, yet the journal line comes last.
    detail::Running copy = d ? *d : detail::Running{};
    copy.name = name;
    copy.modal = true;
    if (IsWindow(h)) DestroyWindow(h);
    // WM_NCDESTROY erases modeless records only; a modal one is kept until here so its result can
    // be read even if the window was destroyed early.
    g_run.running.erase(h);
    Journal(copy, "result=" + std::to_string(result) + " (" + how + ")");
    return result;
}

} // namespace

namespace detail {

// Null for a window that is not a running dialog. The pointer survives other dialogs opening, as a
// map does not move its entries, but not the erasing of its own.
Running* Find(HWND dialog) {
    auto it = g_run.running.find(dialog);
    return it == g_run.running.end() ? nullptr : &it->second;
}

void FocusControl(HWND dialog, HWND control, bool selectText) {
    if (!control) return;
    // Noted before the focus moves, so WM_ACTIVATE and WM_SETFOCUS can bring it back to this
    // control later.
    if (Running* d = Find(dialog)) d->focus = control;
    SetFocus(control);
    // Focus messages may have destroyed the control. Only controls that report DLGC_HASSETSEL get
    // the selection, from 0 to -1, which is the whole text.
    if (selectText && IsWindow(control) && (DlgCode(control, nullptr) & os::controls::DLGC_HASSETSEL))
        SendMessage(control, os::controls::EM_SETSEL, 0, -1);
}

void Pump(HWND dialog) {
    Message m;
    // Headless nothing shows, so nothing is painted until someone asks for a picture.
    auto next = [&m] {
        if (g_run.presenter) return PeekMessage(&m);
        // Two ranges leave out WM_PAINT alone. As the lower range is tried first, its messages are
        // taken ahead of higher-numbered ones that were posted earlier.
        return PeekMessage(&m, 0, 1, WM_PAINT - 1, PM_REMOVE) || PeekMessage(&m, 0, WM_PAINT + 1, 0xFFFFFFFFu, PM_REMOVE);
    };
    // The limit ends the loop for a dialog that keeps posting messages to itself.
    for (int n = 0; n < 100000 && next(); ++n) {
        if (!IsDialogMessage(dialog, m)) {
            TranslateMessage(m);
            DispatchMessage(m);
        }
        Running* d = Find(dialog);
        // Stops at once when the dialog ends, leaving the rest of the queue for the caller's loop.
        if (!d || d->ended || !IsWindow(dialog)) break;
    }
}

void PressDefault(HWND dialog) {
    HWND focus = ControlOf(dialog, GetFocus());
    uint32_t code = DlgCode(focus, nullptr);
    HWND button;
    int32_t id;
    // A push button with the focus is pressed ahead of the dialog's default, as Enter does.
    if (focus && (code & (os::controls::DLGC_UNDEFPUSHBUTTON | os::controls::DLGC_DEFPUSHBUTTON))) {
        button = focus;
        id = GetDlgCtrlID(focus);
    } else {
        intptr_t r = SendMessage(dialog, DM_GETDEFID, 0, 0);
        // The high word says whether the low word holds an id. Without one IDOK is used, so a
        // dialog with no default button still gets an OK command, with a null button handle.
        id = ((r >> 16) & 0xFFFF) == DC_HASDEFID ? int32_t(r & 0xFFFF) : IDOK;
        button = GetDlgItem(dialog, id);
    }
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, MakeWParam(uint32_t(id), os::controls::BN_CLICKED), intptr_t(button));
}

} // namespace detail

// The system font's cell, 8 by 16 at 96 dots per inch, grows with the screen's resolution.
int32_t GetDialogBaseUnits() {
    os::sysinfo::ScreenDpi dpi = os::sysinfo::GetScreenDpi();
    // Rounded to nearest: at 120 dots per inch 8 becomes (960 + 48) / 96 = 10 and 16 becomes 20.
    // Beyond 4800 or at zero and below the value is left unscaled, which also keeps each half
    // within its 16 bits.
    auto scale = [](int32_t v, int32_t d) { return d > 0 && d <= 4800 ? (v * d + 48) / 96 : v; };
    return (scale(16, dpi.y) << 16) | scale(8, dpi.x);
}

// Uses the dialog's own font cell, so the same rectangle can differ between dialogs. With an 8 by
// 16 cell, 4 across is 8 pixels and 8 down is 16. On failure the rectangle is untouched.
bool MapDialogRect(HWND dialog, Rect* rect) {
    detail::Running* d = detail::Find(dialog);
    if (!d || !rect) return false;
    rect->left = MulDiv(rect->left, d->baseX, 4);
    rect->right = MulDiv(rect->right, d->baseX, 4);
    rect->top = MulDiv(rect->top, d->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, d->baseY, 8);
    return true;
}

intptr_t DialogBoxIndirectParam(const uint8_t* data, size_t size, HWND owner, DlgProc proc, intptr_t param,
                                const std::string& name) {
    Template t;
    if (!ParseTemplate(data, size, &t)) {
        journal::Record("dialog", "template=" + journal::Quote(name) + " modal failed result=-1");
        return -1;
    }
    return RunModal(t, 0, owner, proc, param, name, false);
}

intptr_t DialogBoxParam(Handle instance, const std::string& name, HWND owner, DlgProc proc, intptr_t param) {
    Template t;
    if (!LoadTemplate(instance, name, &t)) {
        journal::Record("dialog", "template=" + journal::Quote(name) + " modal failed result=-1");
        return -1;
    }
    return RunModal(t, instance, owner, proc, param, name, false);
}

intptr_t DialogBoxParam(Handle instance, uint32_t id, HWND owner, DlgProc proc, intptr_t param) {
    return DialogBoxParam(instance, NumberName(id), owner, proc, param);
}

HWND CreateDialogIndirectParam(const uint8_t* data, size_t size, HWND owner, DlgProc proc, intptr_t param,
                               const std::string& name) {
    Template t;
    if (!ParseTemplate(data, size, &t)) return 0;
    HWND h = Create(t, 0, owner, proc, param, name, false, false);
    // No record is found for a failed creation, so only dialogs that exist are journalled as
    // created.
    if (detail::Running* d = detail::Find(h)) Journal(*d, "created");
    return h;
}

HWND CreateDialogParam(Handle instance, const std::string& name, HWND owner, DlgProc proc, intptr_t param) {
    Template t;
    if (!LoadTemplate(instance, name, &t)) return 0;
    HWND h = Create(t, instance, owner, proc, param, name, false, false);
    if (detail::Running* d = detail::Find(h)) Journal(*d, "created");
    return h;
}

HWND CreateDialogParam(Handle instance, uint32_t id, HWND owner, DlgProc proc, intptr_t param) {
    return CreateDialogParam(instance, NumberName(id), owner, proc, param);
}

namespace {
// A template name as the wide calls pass it: a number below 0x10000 stands for itself.
std::string WideName(const char16_t* name) {
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    // Tested before the pointer is read, since such a value is no address. A null name becomes
    // "#0".
    if (v < 0x10000) return NumberName(uint32_t(v));
    std::u16string s(name);
    return os::text::Utf16ToUtf8(s);
}
} // namespace

intptr_t DialogBoxParamW(Handle instance, const char16_t* name, HWND owner, DlgProc proc, intptr_t param) {
    std::string n = WideName(name);
    Template t;
    if (!LoadTemplate(instance, n, &t)) {
        journal::Record("dialog", "template=" + journal::Quote(n) + " modal failed result=-1");
        return -1;
    }
    return RunModal(t, instance, owner, proc, param, n, true);
}

HWND CreateDialogParamW(Handle instance, const char16_t* name, HWND owner, DlgProc proc, intptr_t param) {
    std::string n = WideName(name);
    Template t;
    if (!LoadTemplate(instance, n, &t)) return 0;
    HWND h = Create(t, instance, owner, proc, param, n, false, true);
    if (detail::Running* d = detail::Find(h)) Journal(*d, "created");
    return h;
}

// Only marks the dialog. A modal one is destroyed by RunModal once its loop sees the mark; a
// modeless one is hidden and remains for its creator to destroy. A later call replaces the result.
bool EndDialog(HWND dialog, intptr_t result) {
    detail::Running* d = detail::Find(dialog);
    if (!d) return false;
    d->ended = true;
    d->result = result;
    if (!d->modal) ShowWindow(dialog, SW_HIDE);
    return true;
}

bool IsDialog(HWND window) { return detail::Find(window) != nullptr; }

bool IsWindowUnicode(HWND window) {
    detail::Running* d = detail::Find(window);
    return d && d->wide;
}

void SetDialogPresenter(std::function<bool(HWND dialog)> presenter) { g_run.presenter = std::move(presenter); }

// The window procedure behind dialogs. It adopts the pending record, acts out a posted answer,
// offers the message to the caller's dialog procedure and, if that returns zero, applies the
// dialog defaults.
intptr_t DefDlgProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    detail::Running* d = detail::Find(h);
    if (!d && g_run.pending && IsWindow(h)) {
        d = &(g_run.running[h] = std::move(*g_run.pending));
        g_run.pending.reset();
    }
    // The range of registered messages is tested first, so ordinary messages do not cost a name
    // lookup.
    if (d && !d->modal && m >= 0xC000 && m == AnswerMessage()) {
        std::string name = d->name;
        const char* how = detail::Answer(h, name);
        // Acting out the answer may destroy the dialog and its record, which is why the name was
        // copied and the record is looked up again.
        if ((d = detail::Find(h))) Journal(*d, std::string("answered (") + how + ")");
        return 0;
    }
    if (d && d->proc) {
        bool word = HasResultWord(h);
        // Cleared first, so a procedure that returns non-zero without setting a result answers 0
        // and not the value left by an earlier message.
        if (word) SetWindowLongPtr(h, DWLP_MSGRESULT, 0);
        intptr_t r = d->proc(h, m, wp, lp);
        if (r) {
            if (IsValueMessage(m)) return r;
            return word && IsWindow(h) ? GetWindowLongPtr(h, DWLP_MSGRESULT) : 0;
        }
        // The zero goes back to Create, which then leaves the focus where the procedure put it.
        if (m == WM_INITDIALOG) return 0;
        if (!IsWindow(h)) return 0;
        // The procedure may have closed this dialog or opened others; the old pointer is not
        // relied on.
        d = detail::Find(h);
    }
    // Reached only without a dialog procedure: Create then sets the focus to the first tab stop.
    if (m == WM_INITDIALOG) return 1;
    if (!d) return DefWindowProc(h, m, wp, lp);
    switch (m) {
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(h, IDCANCEL);
        // Closing is turned into a Cancel command. A disabled Cancel button blocks it; a dialog
        // with no such button still receives the command.
        if (!cancel || IsWindowEnabled(cancel))
            SendMessage(h, WM_COMMAND, MakeWParam(IDCANCEL, os::controls::BN_CLICKED), intptr_t(cancel));
        return 0;
    }
    case DM_GETDEFID: {
        uint32_t id = d->defId ? d->defId : 0;
        // A button that now reports itself as default wins over the remembered id, which serves
        // when none does.
        if (HWND b = FindDefaultButton(h)) id = uint32_t(GetDlgCtrlID(b));
        return id ? intptr_t(MakeWParam(id, DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID: {
        HWND old = FindDefaultButton(h);
        HWND now = GetDlgItem(h, int32_t(wp));
        // The old default is turned back into a plain button before the new one is set, so two
        // never show as default together.
        if (old && old != now) SendMessage(old, os::controls::BM_SETSTYLE, os::controls::BS_PUSHBUTTON, 1);
        // Only a plain push button is promoted. The id is remembered below even if no control has
        // it.
        if (now && (DlgCode(now, nullptr) & os::controls::DLGC_UNDEFPUSHBUTTON))
            SendMessage(now, os::controls::BM_SETSTYLE, os::controls::BS_DEFPUSHBUTTON, 1);
        if ((d = detail::Find(h))) d->defId = uint32_t(wp);
        return 1;
    }
    // Records the font only: neither the layout nor the controls change. Create sends the font to
    // each control itself.
    case os::controls::WM_SETFONT: d->font = Handle(wp); return 0;
    case os::controls::WM_GETFONT: return intptr_t(d->font);
    case WM_NEXTDLGCTL: {
        // With lParam set, wParam is the control to go to; otherwise wParam non-zero means
        // backwards from the present focus. A target outside the dialog is ignored.
        HWND target = lp ? HWND(wp) : GetNextDlgTabItem(h, KeyboardControlOf(h, GetFocus()), wp != 0);
        if (target && Within(h, target)) detail::FocusControl(h, target, true);
        return 0;
    }
    case WM_ACTIVATE:
        if (wp) {
            HWND to = d->focus && IsWindow(d->focus) ? d->focus : GetNextDlgTabItem(h, 0, false);
            if (to) SetFocus(to);
        } else if (HWND f = GetFocus(); f && Within(h, f)) {
            // On losing the activation the focused control is noted, for the branch above to
            // restore when the dialog becomes active again.
            d->focus = f;
        }
        return 0;
    case WM_SETFOCUS: {
        // The dialog does not keep the focus for itself but hands it to the last control used, or
        // else to the first tab stop.
        HWND to = d->focus && IsWindow(d->focus) ? d->focus : GetNextDlgTabItem(h, 0, false);
        if (to) SetFocus(to);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        // The fill goes through GetDC, which leaves the update region pending for DefWindowProc.
        os::gdi::HDC dc = os::gdi::GetDC(h);
        Rect c;
        GetClientRect(h, &c);
        if (dc) {
            os::controls::detail::Fill(dc, c, os::controls::GetSysColor(os::controls::COLOR_BTNFACE));
            os::gdi::ReleaseDC(h, dc);
        }
        return DefWindowProc(h, m, wp, lp);
    }
    case os::controls::WM_PRINTCLIENT: {
        Rect c;
        GetClientRect(h, &c);
        if (wp) os::controls::detail::Fill(os::gdi::HDC(wp), c, os::controls::GetSysColor(os::controls::COLOR_BTNFACE));
        return 0;
    }
    case WM_NCDESTROY: {
        // WM_SETFONT may have put another's font in place: only the one made from the
        // template is the dialog's to delete.
        if (d->ownFont) os::controls::DeleteFont(d->templateFont);
        // A modal record outlives its window, so the flag must not go on claiming a deleted font.
        d->ownFont = false;
        if (!d->modal) {
            Journal(*d, "closed result=" + std::to_string(d->result));
            // The record is gone after this; what follows uses only the window handle.
            g_run.running.erase(h);
        }
        return DefWindowProc(h, m, wp, lp);
    }
    default: return DefWindowProc(h, m, wp, lp);
    }
}

// The control need not be a tab stop itself: Mnemonic starts from a label to reach the field after
// it. With no tab stop at all the control comes back unchanged.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> kids = KeyboardControls(dialog);
    std::vector<HWND> stops;
    for (HWND c : kids)
        if (Usable(c) && (Style(c) & WS_TABSTOP)) stops.push_back(c);
    if (stops.empty()) return control;
    auto at = std::find(kids.begin(), kids.end(), control);
    // No control, or one outside the keyboard order, starts from the end: the first stop going
    // forwards, the last going backwards.
    if (!control || at == kids.end()) return previous ? stops.back() : stops.front();
    size_t i = size_t(at - kids.begin());
    // Counting up to the full size tries the control itself last, so a lone tab stop returns to
    // itself. With five controls, one step back from index 0 is (0 + 5 - 1) % 5 = 4.
    for (size_t k = 1; k <= kids.size(); ++k) {
        size_t j = previous ? (i + kids.size() - k) % kids.size() : (i + k) % kids.size();
        HWND c = kids[j];
        if (Usable(c) && (Style(c) & WS_TABSTOP)) return c;
    }
    return control;
}

// A group runs from a control with WS_GROUP up to, but not including, the next one that has it.
// Movement wraps inside it and skips unusable controls.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> kids = KeyboardControls(dialog);
    auto at = std::find(kids.begin(), kids.end(), control);
    if (at == kids.end()) return 0;
    size_t i = size_t(at - kids.begin());
    size_t first = i;
    while (first > 0 && !(Style(kids[first]) & os::controls::WS_GROUP)) --first;
    size_t end = i + 1;
    while (end < kids.size() && !(Style(kids[end]) & os::controls::WS_GROUP)) ++end;
    size_t n = end - first;
    for (size_t k = 1; k < n; ++k) {
        // For a group at 3 to 6, n is 4: forwards from 6 gives 3 + (3 + 1) % 4 = 3, backwards from
        // 3 gives 3 + (0 + 4 - 1) % 4 = 6.
        size_t j = first + (previous ? (i - first + n - k) % n : (i - first + k) % n);
        if (Usable(kids[j])) return kids[j];
    }
    return control;
}

// False means the message is not this dialog's and the caller must dispatch it. True means it is
// fully dealt with, ordinary dispatch included, so dispatching it again would deliver it twice.
bool IsDialogMessage(HWND dialog, const Message& msg) {
    if (!IsWindow(dialog) || !msg.window || !Within(dialog, msg.window)) return false;
    using namespace os::controls;
    switch (msg.message) {
    case WM_KEYDOWN: {
        uint32_t code = DlgCode(msg.window, &msg);
        if (code & DLGC_WANTALLKEYS) break;
        HWND focus = KeyboardControlOf(dialog, GetFocus());
        bool shift = GetKeyState(VK_SHIFT) < 0;
        switch (msg.wParam) {
        case VK_TAB: {
            // Leaves the inner switch only; the key then reaches the control through the dispatch
            // at the end.
            if (code & DLGC_WANTTAB) break;
            HWND next = GetNextDlgTabItem(dialog, focus, shift);
            // Into a group of radio buttons the focus goes to the checked one.
            if (next && (DlgCode(next, nullptr) & DLGC_RADIOBUTTON) && !SendMessage(next, BM_GETCHECK, 0, 0)) {
                // Goes once round the group. The start is a usable tab stop, so the walk comes
                // back to it and ends even if no button is checked.
                for (HWND r = GetNextDlgGroupItem(dialog, next, false); r && r != next;
                     r = GetNextDlgGroupItem(dialog, r, false))
                    if ((DlgCode(r, nullptr) & DLGC_RADIOBUTTON) && SendMessage(r, BM_GETCHECK, 0, 0)) {
                        next = r;
                        break;
                    }
            }
            if (next) detail::FocusControl(dialog, next, true);
            return true;
        }
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            HWND next = GetNextDlgGroupItem(dialog, focus, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
            if (next && next != focus) {
                detail::FocusControl(dialog, next, true);
                // Moving onto an automatic radio button checks it.
                if ((DlgCode(next, nullptr) & DLGC_RADIOBUTTON) &&
                    (Style(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return true;
        }
        case VK_RETURN: detail::PressDefault(dialog); return true;
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return true;
            }
            SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), intptr_t(cancel));
            return true;
        }
        default: break;
        }
        break;
    }
    case WM_CHAR: {
        uint32_t code = DlgCode(msg.window, &msg);
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
        // Tab, Enter and Escape act on WM_KEYDOWN, so their characters are swallowed.
        if (msg.wParam == '\t' || msg.wParam == '\r' || msg.wParam == 27) return true;
        if (msg.wParam > ' ' && msg.wParam < 0x7F) Mnemonic(dialog, int(msg.wParam));
        // Swallowed whether or not a mnemonic matched, as the control has said it takes no
        // characters.
        return true;
    }
    case WM_SYSKEYDOWN:   // Alt with a letter or digit
        // A match returns before TranslateMessage, so no WM_SYSCHAR follows to press the same
        // control twice. Without a match the key is dispatched as usual.
        if (((msg.wParam >= 'A' && msg.wParam <= 'Z') || (msg.wParam >= '0' && msg.wParam <= '9')) &&
            Mnemonic(dialog, int(msg.wParam)))
            return true;
        break;
    case 0x0106:   // WM_SYSCHAR: Alt with a letter
        if (msg.wParam > ' ' && msg.wParam < 0x7F && Mnemonic(dialog, int(msg.wParam))) return true;
        break;
    default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

namespace {
// Draws a window's client area with its origin at x, y of the device context, then each visible
// child over it in turn. The clip set here also bounds the children, so none draws outside its
// parent.
void PrintTree(HWND window, Handle dc, int32_t x, int32_t y) {
    os::gdi::SaveDC(dc);
    Rect c;
    GetClientRect(window, &c);
    os::gdi::SetViewportOrgEx(dc, x, y, nullptr);
    os::gdi::IntersectClipRect(dc, 0, 0, c.right, c.bottom);
    SendMessage(window, os::controls::WM_PRINTCLIENT, dc, 0);
    for (HWND k : Controls(window)) {
        if (!IsWindowVisible(k)) continue;
        Point origin;
        ClientToScreen(k, &origin);
        Point base;
        ClientToScreen(window, &base);
        // The child's place is the difference of the two client origins on the screen, added to
        // where the parent is drawn, so it does not matter where the dialog stands.
        int32_t cx = x + origin.x - base.x, cy = y + origin.y - base.y;
        // The child's frame, edge and bars around its client area.
        Rect area = ClientAreaOf(k);
        os::gdi::SaveDC(dc);
        // PaintFrame is given positions from the context's own origin, so the parent's shift is
        // undone for it. The frame starts left of and above the client area by that area's offset:
        // a client at 50 with an offset of 2 has its frame at 48.
        os::gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
        os::window::detail::PaintFrame(k, dc, cx - area.left, cy - area.top);
        os::gdi::RestoreDC(dc, -1);
        PrintTree(k, dc, cx, cy);
    }
    os::gdi::RestoreDC(dc, -1);
}
} // namespace

bool PrintDialog(HWND dialog, Handle dc) {
    if (!IsWindow(dialog) || !dc) return false;
    // The dialog's own client area lands at 0, 0; its frame and caption are not drawn.
    PrintTree(dialog, dc, 0, 0);
    return true;
}

intptr_t SendDlgItemMessage(HWND dialog, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    HWND c = GetDlgItem(dialog, id);
    // A missing control also gives 0, which callers cannot tell from a control that answered 0.
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

bool SetDlgItemText(HWND dialog, int32_t id, const std::string& text) {
    HWND c = GetDlgItem(dialog, id);
    return c && SendMessage(c, WM_SETTEXT, 0, intptr_t(text.c_str())) != 0;
}

std::string GetDlgItemText(HWND dialog, int32_t id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return {};
    intptr_t n = SendMessage(c, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    std::string out(size_t(n) + 1, '\0');
    intptr_t got = SendMessage(c, WM_GETTEXT, out.size(), intptr_t(out.data()));
    // The control may report more or less than the length it first gave, so the count is held
    // between 0 and n. This also drops the extra byte for the terminating NUL.
    out.resize(size_t(std::clamp<intptr_t>(got, 0, n)));
    return out;
}

uint32_t GetDlgItemText(HWND dialog, int32_t id, char* buffer, int32_t size) {
    // A negative size must be stopped here: cast to size_t below, it would become a huge one.
    if (!buffer || size <= 0) return 0;
    return uint32_t(os::controls::detail::CopyOut(GetDlgItemText(dialog, id), buffer, size_t(size)));
}

bool SetDlgItemInt(HWND dialog, int32_t id, uint32_t value, bool isSigned) {
    // The same bits 0xFFFFFFFF are written as -1 when signed and as 4294967295 otherwise.
    std::string t = isSigned ? std::to_string(int32_t(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, t);
}

uint32_t GetDlgItemInt(HWND dialog, int32_t id, bool* translated, bool isSigned) {
    // Set to false at the start so every early return reports failure; the 0 returned then looks
    // just like a real zero.
    if (translated) *translated = false;
    std::string t = GetDlgItemText(dialog, id);
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    // Without isSigned the minus is not consumed, and the text is refused as not a number.
    if (isSigned && i < t.size() && t[i] == '-') negative = true, ++i;
    if (i >= t.size()) return 0;
    uint64_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + uint64_t(t[i] - '0');
        // Checked after every digit, so the 64-bit total cannot overflow however long the text.
        // Signed, 2147483647 and -2147483648 are the limits accepted.
        if (v > (isSigned ? uint64_t(INT32_MAX) + (negative ? 1 : 0) : uint64_t(UINT32_MAX))) return 0;
    }
    while (i < t.size() && t[i] == ' ') ++i;
    // Blanks may stand on both sides, but other trailing text refuses the whole: "12 " is 12,
    // "12a" fails.
    if (i != t.size()) return 0;
    if (translated) *translated = true;
    return negative ? uint32_t(-int64_t(v)) : uint32_t(v);
}

bool CheckDlgButton(HWND dialog, int32_t id, uint32_t check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return false;
    SendMessage(c, os::controls::BM_SETCHECK, check, 0);
    return true;
}

uint32_t IsDlgButtonChecked(HWND dialog, int32_t id) {
    return uint32_t(SendDlgItemMessage(dialog, id, os::controls::BM_GETCHECK, 0, 0));
}

// Both ends of the id range count. Each direct child within it is unchecked except the chosen one,
// so a choice outside the range clears them all. False means no control had an id in the range.
bool CheckRadioButton(HWND dialog, int32_t first, int32_t last, int32_t check) {
    bool any = false;
    for (HWND c : Controls(dialog)) {
        int32_t id = GetDlgCtrlID(c);
        if (id < first || id > last) continue;
        SendMessage(c, os::controls::BM_SETCHECK, id == check ? 1 : 0, 0);
        any = true;
    }
    return any;
}

namespace detail {
// Drops the records only: no window is destroyed here, and the presenter stays set.
void ForgetRunning() {
    g_run.running.clear();
    g_run.pending.reset();
}
} // namespace detail

} // namespace os::dialog
