// The property sheet and page bases on os/propsheet: the engine's dialog font, the standard
// buttons' texts, the extra button of mode 0x20, the question before a modified sheet is
// closed, and pages that read their controls on OK and may refuse to be left.
#include <map>

#include "cdl_base.h"
#include "os/controls.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace od = os::dialog;
namespace ow = os::window;
namespace ps = os::propsheet;

namespace {
// Ties window handles to C++ objects so that messages for sheets and their pages reach the right
// SPropertySheet or SPropertyPage. DoModal puts each page's template, title and object pointer
// into a header and runs the sheet. A page finds its object through that pointer at WM_INITDIALOG,
// while the sheet's hook takes it from starting; both then go into the maps until WM_NCDESTROY
// removes them. Pages report edits through SetModified, and that flag on the sheet decides whether
// closing asks a question first.
struct SheetState {
    std::map<HWND, SPropertySheet*> sheets;
    std::map<HWND, SPropertyPage*> pages;
    SPropertySheet* starting = nullptr;   // the sheet being made: its hook's first message
} g_sheets;

constexpr uint32_t kSysCommand = 0x0112, kScClose = 0xF060;
constexpr int32_t kCloseQuestion = 454, kCloseBoxStyle = 296, kUiSave = 49, kUiSetAll = 66, kPropCurrentPage = 107;
} // namespace

SPropertyPage::SPropertyPage(uint32_t id, int32_t titleId, int32_t) : templateId(id) { title = MessageText(titleId, 90); }

bool SPropertyPage::OnInitDialog() {
    DLG_InitDialogFont(hwnd_, 0);
    DLG_InitDialogFont(hwnd_, 0);
    shown = true;
    return true;
}

void SPropertyPage::SetModified(bool on) {
    if (sheet) sheet->modified = on;
    // The message names the page by its window, so the sheet can be told only once the page has
    // one; the flag above is kept even before that.
    if (hwnd_) ow::SendMessage(ow::GetParent(hwnd_), on ? ps::PSM_CHANGED : ps::PSM_UNCHANGED, uintptr_t(hwnd_), 0);
}

// Zero until DoModal has linked the page to its sheet.
uint32_t SPropertyPage::GetSheetMode() const { return sheet ? sheet->mode : 0; }

intptr_t SPropertyPage::Proc(HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == od::WM_INITDIALOG) {
        // The lp of a page's first message points to the Page that DoModal filled. Messages that
        // come before it find no map entry and get 0.
        auto* self = reinterpret_cast<SPropertyPage*>(reinterpret_cast<const ps::Page*>(lp)->param);
        self->hwnd_ = d;
        g_sheets.pages[d] = self;
        return self->OnInitDialog() ? 1 : 0;
    }
    auto it = g_sheets.pages.find(d);
    if (it == g_sheets.pages.end()) return 0;
    SPropertyPage* self = it->second;
    intptr_t answer = 0;
    // OnMessage has the first look, except at WM_NCDESTROY, which must reach the cleanup below or
    // the map would keep a dead handle. A handled message with answer 0 still returns 1, because 0
    // from a dialog procedure means not handled; the real answer to a notification travels in
    // DWLP_MSGRESULT.
    if (m != ow::WM_NCDESTROY && self->OnMessage(m, wp, lp, &answer)) {
        if (m == ow::WM_NOTIFY) ow::SetWindowLongPtr(d, od::DWLP_MSGRESULT, answer);
        return answer ? answer : 1;
    }
    switch (m) {
    case ow::WM_COMMAND: return self->OnCommand(int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) ? 1 : 0;
    case ow::WM_NCDESTROY:
        g_sheets.pages.erase(d);
        self->hwnd_ = 0;
        return 0;
    case ow::WM_NOTIFY:
        switch (reinterpret_cast<const ps::PshNotify*>(lp)->hdr.code) {
        // The result's meaning depends on the code: -1 refuses activation here, while for
        // PSN_KILLACTIVE a nonzero value keeps the user on the page, so a false from Validate
        // blocks leaving it.
        case ps::PSN_SETACTIVE: answer = self->OnSetActive() ? 0 : -1; break;
        case ps::PSN_KILLACTIVE: answer = self->Validate() ? 0 : 1; break;
        case ps::PSN_APPLY:
            self->GetData();
            self->OnOK();
            break;
        case ps::PSN_RESET: self->OnCancel(); break;
        case ps::PSN_HELP: self->OnHelp(); break;
        default: return 0;
        }
        ow::SetWindowLongPtr(d, od::DWLP_MSGRESULT, answer);
        return 1;
    default: return 0;
    }
}

SPropertySheet::SPropertySheet(int32_t captionId, uint32_t modeBits, int32_t setAllAllowed)
    : mode(modeBits), setAll(setAllAllowed) {
    caption = MessageText(captionId, 90);
    COM_SetDialogId(0);
}

bool SPropertySheet::OnInitDialog() {
    DLG_InitDialogFont(hwnd_, 0);
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDOK, 377);
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDCANCEL, 151);
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDHELP, 314);
    dashStyles = CFG_GetDefaults(CFG_DASHED_LINES, 1);
    // SetAll needs a page that has layers to set, or pages after it
    if (HWND setAllButton = os::window::GetDlgItem(hwnd_, kSetAllButton)) {
        // Without a document window or a current page the button is there but disabled.
        auto* page = documentWindow ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(documentWindow, kPropCurrentPage)) : nullptr;
        const bool valid = page && (DOC_Validate(page, 14, 0, 0) || DOC_Validate(page, 15, 0, 0) ||
                                    OBJ_GetNextSiblingTrace(page, __FILE__, __LINE__));
        os::window::EnableWindow(setAllButton, valid);
    }
    return true;
}

intptr_t SPropertySheet::Hook(HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == od::WM_INITDIALOG) {
        SPropertySheet* self = g_sheets.starting;
        if (!self) return 0;
        self->hwnd_ = d;
        g_sheets.sheets[d] = self;
        self->OnInitDialog();
        return 0;
    }
    auto it = g_sheets.sheets.find(d);
    if (it == g_sheets.sheets.end()) return 0;
    SPropertySheet* self = it->second;
    // Handled ahead of OnMessage, so an override cannot keep the entry alive.
    if (m == ow::WM_NCDESTROY) {
        g_sheets.sheets.erase(d);
        self->hwnd_ = 0;
        return 0;
    }
    if (self->OnMessage(m, wp, lp)) return 1;
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
    // still counts as 0xF060.
    if (m == kSysCommand && (wp & 0xFFF0) == kScClose && self->modified) {
        const int32_t answer = MSG_DispInfo(kCloseQuestion, kCloseBoxStyle, 0, 0);
        // No presses OK for the user, so the pages validate and apply as usual, and this close is
        // swallowed. The closing flag is set first because SendMessage returns only after that
        // handling has run. Retry swallows the close and leaves the sheet open; other answers let
        // it close.
        if (answer == od::IDNO) {
            self->closing = true;
            ow::SendMessage(d, ps::PSM_PRESSBUTTON, ps::PSBTN_OK, 0);
            return 1;
        }
        return answer == od::IDRETRY ? 1 : 0;
    }
    return 0;
}

intptr_t SPropertySheet::DoModal(HWND owner) {
    ps::Header h;
    h.flags = ps::PSH_NOAPPLYNOW | ps::PSH_HASHELP;
    h.owner = owner;
    h.caption = caption;
    h.name = name;
    for (SPropertyPage* p : pages_) {
        p->sheet = this;
        ps::Page page;
        page.flags = ps::PSP_USETITLE | ps::PSP_HASHELP;
        page.instance = Instance();
        // A template is named by its number in text form: id 120 becomes "#120".
        page.templateName = "#" + std::to_string(p->templateId);
        page.proc = &SPropertyPage::Proc;
        page.param = intptr_t(p);
        page.title = p->title;
        h.pages.push_back(page);
    }
    // the first case that applies only: mode 0x1 without the save feature adds nothing
    if (mode & 0x1) {
        if (CFG_UIconfigured(kUiSave))
            h.commandButtons = {{kSaveButton, MessageText(516, 80)}, {kResetButton, MessageText(490, 80)}};
    } else if (mode & 0x20) {
        h.extraId = kExtraButton;
        h.extraText = MessageText(1555, 80);
    } else if (setAll && CFG_UIconfigured(kUiSetAll)) {
        h.commandButtons = {{kSetAllButton, MessageText(741, 80)}};
    }
    h.hook = &SPropertySheet::Hook;
    // The sheet's WM_INITDIALOG arrives inside PropertySheet, so this must be set before the call;
    // the hook ignores that message when it is null.
    g_sheets.starting = this;
    const intptr_t r = ps::PropertySheet(h);
    g_sheets.starting = nullptr;
    return r;
}

} // namespace vx::cdl
