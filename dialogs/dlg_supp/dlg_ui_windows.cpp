// The window wrappers: every window, dialog and control text of the engine passes here.
// On the NT family texts become UTF-16 in the right code page (the UI language's, the
// system's, a character set's, or 1252 for names) and the wide call runs; before it the
// 8-bit call runs unchanged. Buffers are on the stack and every copy is bounded.
#include <algorithm>
#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/sel_cp.h"
#include "vx/sel_os.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

constexpr uint32_t kNameCodePage = 1252;
// Both sizes count UTF-16 units with the terminator included, so a kTextChars buffer holds 1023
// units of text and takes 2048 bytes of stack, and a kItemChars one takes 16000.
constexpr int32_t kTextChars = 1024;
constexpr int32_t kItemChars = 8000;

// Which way the text behind lParam travels: In is read from the caller, Out is written to the
// caller's buffer, and None means lParam is passed on without conversion.
enum class Direction { In, Out, None };

Direction DirectionOf(uint32_t message) {
    switch (message) {
    // A message has to be listed here for its text to be converted; one that is left out reaches
    // the 8-bit send as it came. A list message added here also belongs in CarriesText, or its
    // item data could be read as a text.
    case ow::WM_SETTEXT: case oc::CB_ADDSTRING: case oc::CB_INSERTSTRING: case oc::CB_FINDSTRING:
    case oc::CB_SELECTSTRING: case oc::CB_FINDSTRINGEXACT: case ow::LB_ADDSTRING: case ow::LB_INSERTSTRING:
    case ow::LB_SELECTSTRING: case ow::LB_FINDSTRING: case ow::LB_FINDSTRINGEXACT: case od::CDM_SETCONTROLTEXT:
        return Direction::In;
    case ow::WM_GETTEXT: case oc::CB_GETLBTEXT: case ow::LB_GETTEXT: case od::CDM_GETFOLDERPATH:
        return Direction::Out;
    default: return Direction::None;
    }
}

// Whether a list's string messages carry texts: an owner-drawn list without strings keeps
// item data in their place, which must never be read as a text.
bool CarriesText(VXHANDLE window, uint32_t message) {
    uint32_t style = uint32_t(ow::GetWindowLong(window, ow::GWL_STYLE));
    // Combo boxes and list boxes give the same style bits different meanings, so the message
    // decides which set is tested. An owner-drawn combo box without CBS_HASSTRINGS gives false;
    // with that style, or without owner drawing, it gives true.
    switch (message) {
    case oc::CB_ADDSTRING: case oc::CB_INSERTSTRING: case oc::CB_FINDSTRING: case oc::CB_SELECTSTRING:
    case oc::CB_FINDSTRINGEXACT: case oc::CB_GETLBTEXT:
        return !(style & (oc::CBS_OWNERDRAWFIXED | oc::CBS_OWNERDRAWVARIABLE)) || (style & oc::CBS_HASSTRINGS);
    case ow::LB_ADDSTRING: case ow::LB_INSERTSTRING: case ow::LB_SELECTSTRING: case ow::LB_FINDSTRING:
    case ow::LB_FINDSTRINGEXACT: case ow::LB_GETTEXT:
        return !(style & (ow::LBS_OWNERDRAWFIXED | ow::LBS_OWNERDRAWVARIABLE)) || (style & ow::LBS_HASSTRINGS);
    default: return true;
    }
}

// The item's length in UTF-16 units, or -1 for an item that does not exist.
intptr_t ItemLength(VXHANDLE window, uint32_t message, VXWPARAM index) {
    // The two controls have separate length messages; both take the item's index and leave the
    // terminator out of the count.
    uint32_t length = message == oc::CB_GETLBTEXT ? uint32_t(oc::CB_GETLBTEXTLEN) : uint32_t(ow::LB_GETTEXTLEN);
    return od::SendMessageW(window, length, index, 0);
}

// UTF-16 of the wrappers' buffers as the window layer's own text.
std::string Narrow(const VXWCHAR* text) { return os::text::Utf16ToUtf8(std::u16string_view(text)); }
// An 8-bit text of the 8-bit calls, read in the process's code page.
std::string FromAnsi(const char* text) { return text ? os::text::ToUtf8(os::text::CP_ACP, text) : std::string(); }

// Windows lets a small number stand in a name's place, and such a value has nothing above its low
// 16 bits. 100 >> 16 is 0, so 100 is a number, while a pointer such as 0x12340 gives 1 and is a
// name. Null counts as a number too.
bool IsName(const char* p) { return (uintptr_t(p) >> 16) != 0; }

} // namespace

// The open and save calls ask this as well, so all the wrappers change between wide and 8-bit
// calls on the same condition.
bool dlg_WidePlatform() { return SEL_OS_GetPlatform() >= 4; }

// Sorts a message by the direction of its text. Incoming text is widened before a wide send,
// outgoing text is fetched wide and then converted into the caller's buffer, and everything else
// goes to the 8-bit send with its parameters untouched.
VXLPARAM dlg_SendMessageUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    // These cases hold no text to convert: lParam is 0, or it is the item data of an owner-drawn
    // list. The style is read only after the two cheaper tests have passed.
    if (!dlg_WidePlatform() || lParam == 0 || !CarriesText(window, message))
        return od::SendMessageA(window, message, wParam, lParam);
    switch (DirectionOf(message)) {
    case Direction::In: {
        VXWCHAR wide[kTextChars];
        wide[0] = 0;
        SEL_ToWideString(SEL_QueryUICodepage(), reinterpret_cast<const char*>(lParam), -1, wide, kTextChars);
        // The stack buffer is enough because the send returns only after the window has handled
        // the message; a posted message would outlive it.
        return od::SendMessageW(window, message, wParam, intptr_t(wide));
    }
    case Direction::Out: {
        VXWCHAR wide[kTextChars];
        wide[0] = 0;
        // Messages that carry their buffer's size never get more than ours.
        bool sized = message == ow::WM_GETTEXT || message == od::CDM_GETFOLDERPATH;
        // For the sized messages wParam is a buffer size, for the others an item index that must
        // not change. WM_GETTEXT with 4000 is sent with 1024, while LB_GETTEXT for item 4000 keeps
        // 4000.
        VXWPARAM wideParam = sized ? std::min<VXWPARAM>(wParam, kTextChars) : wParam;
        std::u16string longItem;
        VXWCHAR* into = wide;
        // Item messages carry no buffer size and the control copies the whole item, so its length
        // must be known before the fetch.
        if (!sized) {
            intptr_t n = ItemLength(window, message, wParam);
            if (n < 0) return n;   // no such item: the caller's buffer stays as it was
            // The terminator needs a unit too: 1023 units just fit the stack buffer, while 1024
            // need 1025 and go to the heap string.
            if (n >= kTextChars) {
                longItem.assign(size_t(n) + 1, u'\0');
                into = longItem.data();
            }
        }
        intptr_t r = od::SendMessageW(window, message, wideParam, intptr_t(into));
        // On an error nothing was fetched, so the caller's buffer is left as it was.
        if (r == -1) return r;
        // Counted from the buffer because r has no single meaning: WM_GETTEXT leaves the
        // terminator out of its answer, CDM_GETFOLDERPATH includes it.
        size_t length = std::char_traits<char16_t>::length(into);
        if (!sized && length >= kTextChars) length = kTextChars - 1;   // cut as our buffer would
        // Allows two bytes a unit, as a double-byte code page may need, plus the terminator: 5
        // units give 11 bytes. An item message has no caller's size to limit this, so the cut
        // above keeps it to 2 * 1023 + 1 = 2047. For a sized message wParam lowers it further, so
        // 11 becomes 8 when the caller has 8 bytes.
        int32_t room = int32_t(std::min<size_t>(2 * length + 1, INT32_MAX));
        if (sized) room = int32_t(std::min<VXWPARAM>(VXWPARAM(room), wParam));
        // A sized message with a wParam of 0 has no room even for a terminator, so nothing is
        // written.
        if (room > 0)
            SEL_ToAnsiString(SEL_QueryUICodepage(), into, int32_t(length), reinterpret_cast<char*>(lParam), room);
        // This is the control's own answer to the wide call, not the number of bytes written to
        // the caller's buffer.
        return r;
    }
    case Direction::None: break;
    }
    return od::SendMessageA(window, message, wParam, lParam);
}

VXLPARAM dlg_SendDlgItemMessageUI(VXHANDLE dialog, int32_t control, uint32_t message, VXWPARAM wParam,
                                  VXLPARAM lParam) {
    // A missing control gives a null window and the send still runs. A caller that must tell this
    // from a real answer checks the control itself, as dlg_GetComboSelData does.
    return dlg_SendMessageUI(ow::GetDlgItem(dialog, control), message, wParam, lParam);
}

namespace {

// The template given by name in code page 1252, or by number.
template <class Wide, class Narrow8, class Numbered>
auto WithTemplate(VXHANDLE instance, const char* name, Wide wide, Narrow8 narrow, Numbered numbered) {
    // Tested before anything reads the name, since a number used as a pointer would crash.
    // Numbered templates have no text to convert and take the same call on both platforms.
    if (!IsName(name)) return numbered(uint32_t(uintptr_t(name)));
    if (!dlg_WidePlatform()) return narrow(std::string(name));
    VXWCHAR wideName[512];
    wideName[0] = 0;
    SEL_ToWideString(kNameCodePage, name, -1, wideName, 512);
    (void)instance;
    // The converted name lives in this frame, which stays in place until the dialog call returns.
    // All three callables must return the same type, because the result type is deduced from these
    // returns.
    return wide(static_cast<const char16_t*>(wideName));
}

} // namespace

// The lambdas capture by reference, which works because WithTemplate runs one of them before it
// returns and keeps none.
VXLPARAM dlg_DialogBoxParamUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc, VXLPARAM param) {
    auto p = reinterpret_cast<od::DlgProc>(proc);
    return WithTemplate(
        instance, name, [&](const char16_t* w) { return od::DialogBoxParamW(instance, w, owner, p, param); },
        [&](const std::string& n) { return od::DialogBoxParam(instance, n, owner, p, param); },
        [&](uint32_t id) { return od::DialogBoxParam(instance, id, owner, p, param); });
}

namespace {

// Both create entries end here; the one without a parameter passes 0.
VXHANDLE CreateDialogUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc, VXLPARAM param) {
    auto p = reinterpret_cast<od::DlgProc>(proc);
    return WithTemplate(
        instance, name, [&](const char16_t* w) { return od::CreateDialogParamW(instance, w, owner, p, param); },
        [&](const std::string& n) { return od::CreateDialogParam(instance, n, owner, p, param); },
        [&](uint32_t id) { return od::CreateDialogParam(instance, id, owner, p, param); });
}

} // namespace

int32_t dlg_SetWindowTextUI(VXHANDLE window, const char* text) {
    // A null text clears the window's text. It takes the 8-bit call on both platforms, since an
    // empty text needs no code page.
    if (!text || !dlg_WidePlatform())
        return od::SendMessageA(window, ow::WM_SETTEXT, 0, intptr_t(text ? text : "")) ? 1 : 0;
    VXWCHAR wide[kTextChars];
    wide[0] = 0;
    SEL_ToWideString(SEL_QueryUICodepage(), text, -1, wide, kTextChars);
    return od::SetWindowTextW(window, wide) ? 1 : 0;
}

int32_t dlg_SetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, const char* text) {
    if (!text || !dlg_WidePlatform()) return od::SetDlgItemTextA(dialog, control, text ? text : "") ? 1 : 0;
    VXWCHAR wide[kItemChars];
    wide[0] = 0;
    // The code page comes from the caller's character set, not the UI language, so the text must
    // be read back with the same charset to give the same bytes.
    SEL_ToWideString(SEL_XlatCharsetToCodepage(charset), text, -1, wide, kItemChars);
    // Sets both margins to 0 before the text goes in. With an lParam of 0 the message passes
    // through dlg_SendMessageUI unconverted.
    dlg_SendMessageUI(ow::GetDlgItem(dialog, control), oc::EM_SETMARGINS, oc::EC_LEFTMARGIN | oc::EC_RIGHTMARGIN, 0);
    return od::SetDlgItemTextW(dialog, control, wide) ? 1 : 0;
}

int32_t dlg_GetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, char* buffer, int32_t size) {
    // Everything below relies on at least one writable byte, including the terminator written for
    // an empty text.
    if (!buffer || size <= 0) return 0;
    if (!dlg_WidePlatform()) return int32_t(od::GetDlgItemTextA(dialog, control, buffer, size));
    VXWCHAR wide[kItemChars];
    wide[0] = 0;
    uint32_t n = od::GetDlgItemTextW(dialog, control, wide, kItemChars);
    // An empty control and a failed read both answer 0, and both leave the caller with an empty
    // string.
    if (n == 0) {
        buffer[0] = 0;
        return 0;
    }
    // n leaves out the terminator and is passed as the exact length to convert; size limits what
    // is written.
    return SEL_ToAnsiString(SEL_XlatCharsetToCodepage(charset), wide, int32_t(n), buffer, size);
}

// ---- the entries -------------------------------------------------------------------------

DLG_ENTRY VXLPARAM iDLG_SendMessageUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    return dlg_SendMessageUI(window, message, wParam, lParam);
}

DLG_ENTRY VXLPARAM iDLG_SendDlgItemMessageUI(VXHANDLE dialog, int32_t control, uint32_t message, VXWPARAM wParam,
                                             VXLPARAM lParam) {
    return dlg_SendDlgItemMessageUI(dialog, control, message, wParam, lParam);
}

DLG_ENTRY VXLPARAM iDLG_DialogBoxParamUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc,
                                         VXLPARAM param) {
    return dlg_DialogBoxParamUI(instance, name, owner, proc, param);
}

DLG_ENTRY VXHANDLE iDLG_CreateDialogUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc) {
    return CreateDialogUI(instance, name, owner, proc, 0);
}

DLG_ENTRY VXHANDLE iDLG_CreateDialogParamUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc,
                                            VXLPARAM param) {
    return CreateDialogUI(instance, name, owner, proc, param);
}

DLG_ENTRY int32_t iDLG_SetWindowTextUI(VXHANDLE window, const char* text) { return dlg_SetWindowTextUI(window, text); }

DLG_ENTRY int32_t iDLG_SetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, const char* text) {
    return dlg_SetDlgItemTextInCharset(charset, dialog, control, text);
}

DLG_ENTRY int32_t iDLG_GetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, char* buffer,
                                               int32_t size) {
    return dlg_GetDlgItemTextInCharset(charset, dialog, control, buffer, size);
}

DLG_ENTRY uint32_t iDLG_RegisterClassUI(const DLG_WndClassA* record) {
    // A class given by number, or by null, is refused, because the name is read as a string below.
    if (!record || !IsName(record->className)) return 0;
    ow::WndClass c;
    c.style = record->style;
    c.proc = reinterpret_cast<ow::WndProc>(record->proc);
    c.classExtra = record->classExtra;
    c.windowExtra = record->windowExtra;
    c.instance = record->instance;
    c.icon = record->icon;
    c.cursor = record->cursor;
    c.background = record->background;
    if (dlg_WidePlatform()) {
        VXWCHAR wide[kTextChars];
        wide[0] = 0;
        SEL_ToWideString(kNameCodePage, record->className, -1, wide, kTextChars);
        // The name goes from code page 1252 to UTF-16 and then to the window layer's UTF-8: the
        // byte E9 becomes U+00E9 and then C3 A9. iDLG_CreateWindowExUI must convert class names in
        // the same way, or it would look for a class under another name.
        c.name = Narrow(wide);
    } else {
        c.name = FromAnsi(record->className);
    }
    // An empty name or a refused registration answers 0 before any number is asked for.
    if (c.name.empty() || !ow::RegisterClassEx(c)) return 0;
    // The class's number: one per name, in the range of the platform's class atoms.
    return ow::RegisterWindowMessage(c.name);
}

DLG_ENTRY VXHANDLE iDLG_CreateWindowExUI(uint32_t exStyle, const char* className, const char* windowName,
                                         uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                         VXHANDLE parent, VXLPARAM menu, VXHANDLE instance, void* param) {
    if (!IsName(className)) return 0;   // classes are known by name only
    std::string cls, title;
    if (dlg_WidePlatform()) {
        VXWCHAR wide[kTextChars];
        wide[0] = 0;
        SEL_ToWideString(kNameCodePage, className, -1, wide, kTextChars);
        cls = Narrow(wide);
        if (windowName) {
            // The buffer still holds the class name, so it is emptied first; a title conversion
            // that wrote nothing would otherwise show the class name as the title.
            wide[0] = 0;
            SEL_ToWideString(SEL_QueryUICodepage(), windowName, -1, wide, kTextChars);
            title = Narrow(wide);
        }
    } else {
        cls = FromAnsi(className);
        // FromAnsi turns a null title into an empty one, as the wide branch does by leaving title
        // unset.
        title = FromAnsi(windowName);
    }
    // menu is passed on as a plain number; in Windows this argument is a menu handle, or the
    // control id of a child window.
    return ow::CreateWindowEx(exStyle, cls, title, style, x, y, width, height, parent, uintptr_t(menu), instance,
                              param);
}

// A window made by the wrappers is a wide window: its default processing is the wide one,
// which the window layer gives every window (its texts are converted where they are sent).
DLG_ENTRY VXLPARAM iDLG_DefWindowProcUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    return ow::DefWindowProc(window, message, wParam, lParam);
}

DLG_ENTRY VXLPARAM iDLG_DefFrameProcUI(VXHANDLE frame, VXHANDLE client, uint32_t message, VXWPARAM wParam,
                                       VXLPARAM lParam) {
    return ow::DefFrameProc(frame, client, message, wParam, lParam);
}

DLG_ENTRY VXLPARAM iDLG_DefMDIChildProcUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    return ow::DefMDIChildProc(window, message, wParam, lParam);
}

DLG_ENTRY int32_t iDLG_MessageBoxUI(VXHANDLE owner, const char* text, const char* caption, uint32_t style) {
    // Null texts become empty strings through FromAnsi, so the box still opens.
    if (!text || !dlg_WidePlatform()) return od::MessageBox(owner, FromAnsi(text), FromAnsi(caption), style);
    VXWCHAR wideText[2048], wideCaption[256];
    // Both buffers start empty, so a null caption, which skips its conversion, reaches the box as
    // an empty one.
    wideText[0] = wideCaption[0] = 0;
    SEL_ToWideString(SEL_QueryUICodepage(), text, -1, wideText, 2048);
    if (caption) SEL_ToWideString(SEL_QueryUICodepage(), caption, -1, wideCaption, 256);
    // Narrow reads up to the first NUL, so both buffers must be terminated by this point.
    return od::MessageBox(owner, Narrow(wideText), Narrow(wideCaption), style);
}
