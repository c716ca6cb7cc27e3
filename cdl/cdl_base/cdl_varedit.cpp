// The variables' context menu: the usual edit commands, greyed by the edit's state, and a
// submenu of variables whose command replaces the selection with the variable's token.
#include "cdl_varedit.h"

#include <map>

#include "os/clipboard.h"
#include "os/controls.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;
namespace om = os::menu;

namespace {
// Subclasses an edit control and answers its context menu message with a menu built afresh from
// the edit's state. The edit itself owns the popup, so the choice comes back to Proc as
// WM_COMMAND, and Command turns it into an edit message or inserts a token. IsBanner decides how
// much of the variables table counts, and the menu and the command lookup must agree on that. The
// map leads Proc from the window to its object, from Subclass until the window or the object ends.
struct VarEditState {
    std::map<HWND, SVarEdit*> edits;
} g_edits;

constexpr uint32_t kContextMenu = 0x007B, kCut = 0x0300, kCopy = 0x0301, kPaste = 0x0302, kClear = 0x0303;
constexpr uint32_t kCfText = 1;
enum : uint32_t { kUndoCmd = 1075, kCutCmd = 1077, kCopyCmd = 1078, kPasteCmd = 1079, kDeleteCmd = 1297,
                  kSelectAllCmd = 1288 };
constexpr int32_t kVariablesLabel = 404;

// The variables in menu order: command (its label's message too) and token message.
const struct {
    uint32_t command;
    int32_t token;
} kVariables[] = {{414, 34227}, {421, 34233}, {416, 34229}, {417, 34230}, {415, 34228},
                  {403, 34226}, {400, 34235}, {422, 34234}, {420, 34232}, {419, 34231}};
// The last two of the ten entries, 420 and 419, are offered only when IsBanner is true, so they
// must stay at the end of the table.
constexpr size_t kPlainVariables = 8;
} // namespace

SVarEdit::~SVarEdit() {
    if (hwnd_) g_edits.edits.erase(hwnd_);
}

void SVarEdit::Subclass(HWND edit) {
    hwnd_ = edit;
    g_edits.edits[edit] = this;
    base_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(edit, ow::GWLP_WNDPROC, intptr_t(&SVarEdit::Proc)));
}

om::HMENU SVarEdit::BuildMenu() const {
    uint32_t start = 0, end = 0;
    Send(oc::EM_GETSEL, uintptr_t(&start), intptr_t(&end));
    // Equal positions are a bare caret: 3 and 3 grey cut, copy and delete, while 3 and 5 enable
    // them.
    const uint32_t noSelection = start < end ? 0 : uint32_t(om::MF_GRAYED);
    auto add = [](om::HMENU m, uint32_t flags, uint32_t id, int32_t label) {
        const std::string text = MessageText(label, 49);
        // An entry whose label cannot be loaded is left out instead of showing up blank.
        if (!text.empty()) om::AppendMenu(m, flags, id, text);
    };
    om::HMENU menu = om::CreatePopupMenu();
    add(menu, Send(oc::EM_CANUNDO) ? 0 : uint32_t(om::MF_GRAYED), kUndoCmd, 1544);
    om::AppendMenu(menu, om::MF_SEPARATOR, 0, "");
    add(menu, noSelection, kCutCmd, 1532);
    add(menu, noSelection, kCopyCmd, 1529);
    add(menu, os::clipboard::IsClipboardFormatAvailable(kCfText) ? 0 : uint32_t(om::MF_GRAYED), kPasteCmd, 1539);
    add(menu, noSelection, kDeleteCmd, 1622);
    om::AppendMenu(menu, om::MF_SEPARATOR, 0, "");
    // Two or more lines already mean there is content, so the text is fetched only for a single
    // line.
    const bool empty = Send(oc::EM_GETLINECOUNT) < 2 && GetText().empty();
    add(menu, empty ? uint32_t(om::MF_GRAYED) : 0, kSelectAllCmd, 1631);
    om::AppendMenu(menu, om::MF_SEPARATOR, 0, "");
    om::HMENU vars = om::CreatePopupMenu();
    const size_t n = IsBanner() ? std::size(kVariables) : kPlainVariables;
    for (size_t i = 0; i < n; ++i) add(vars, 0, kVariables[i].command, int32_t(kVariables[i].command));
    // The submenu now belongs to the menu, so destroying the menu destroys both.
    om::AppendMenu(menu, om::MF_POPUP, uintptr_t(vars), MessageText(kVariablesLabel, 49));
    return menu;
}

bool SVarEdit::Command(uint32_t id) const {
    switch (id) {
    case kUndoCmd: Send(oc::EM_UNDO); return true;
    case kCutCmd: Send(kCut); return true;
    case kCopyCmd: Send(kCopy); return true;
    case kPasteCmd: Send(kPaste); return true;
    case kDeleteCmd: Send(kClear); return true;
    case kSelectAllCmd:
        Send(oc::EM_SETSEL, 0, -1);
        Send(oc::EM_SCROLLCARET);
        return true;
    default: break;
    }
    // A banner command in a plain edit is not found here, so Command returns false and Proc passes
    // the message on.
    const size_t n = IsBanner() ? std::size(kVariables) : kPlainVariables;
    for (size_t i = 0; i < n; ++i)
        if (kVariables[i].command == id) {
            const std::string token = MessageText(kVariables[i].token, 49);
            Send(oc::EM_REPLACESEL, 0, intptr_t(token.c_str()));
            return true;
        }
    return false;
}

intptr_t SVarEdit::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_edits.edits.find(h);
    if (it == g_edits.edits.end()) return ow::DefWindowProc(h, m, wp, lp);
    SVarEdit& e = *it->second;
    const ow::WndProc base = e.base_;
    if (m == kContextMenu) {
        ow::SetFocus(h);
        om::HMENU menu = e.BuildMenu();
        // WM_CONTEXTMENU carries screen coordinates, as the popup wants them. They are signed,
        // since a monitor left of the primary one has negative x.
        om::TrackPopupMenu(menu, om::TPM_RIGHTBUTTON, int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF), 0, h, nullptr);
        om::DestroyMenu(menu);
        return 0;
    }
    // A menu choice has lp 0; a control's notification has its window there and goes on to the
    // edit.
    if (m == ow::WM_COMMAND && lp == 0 && e.Command(uint32_t(wp & 0xFFFF))) return 0;
    if (m == ow::WM_NCDESTROY) {
        g_edits.edits.erase(h);
        e.hwnd_ = 0;
    }
    return ow::CallWindowProc(base, h, m, wp, lp);
}

} // namespace vx::cdl
