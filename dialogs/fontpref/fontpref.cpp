// Font remap preferences: for each foreign font of a remap table the font that replaces it,
// its two scale factors and its style; and the same run over each page of a document that
// carries a table of its own. Cancel gives the table back as it was.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dlg_fields.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc_dyna.h"
#include "vx/fnt.h"
#include "vx/obj.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Control ids, except kHelpId and kTitle, which are a help id and a message id. The numbering
// matters: EnableDetails runs from kGroup to kDelete as one range, and the style boxes are kBold
// and the three ids after it.
enum : int32_t {
    kHelpId = 1181, kTitle = 260, kNamesLabel = 3600, kNames = 3601, kGroup = 3602, kFontLabel = 3603, kFont = 3604,
    kFirstLabel = 3605, kFirstSpin = 3606, kFirst = 3607, kSecondLabel = 3608, kSecondSpin = 3609, kSecond = 3610,
    kBold = 3611, kDelete = 3615, kMakeDefault = 3616,
};
// Both factors stay within 0.1 to 10.0. The step equals the last decimal ShowFactor prints, so one
// click on a spin control shows as a change.
constexpr float kLeast = 0.1f, kMost = 10.0f, kStep = 0.001f;
// Indexed by a box's distance from kBold, so the order must follow the control ids: 3613 - 3611 =
// 2 is underline.
constexpr uint32_t kStyleBits[4] = {FNT_REMAP_BOLD, FNT_REMAP_ITALIC, FNT_REMAP_UNDERLINE, FNT_REMAP_STRIKEOUT};

// State of the one running dialog, shared by its handlers and reset by iDLG_FontPrefs before and
// after the run. A second dialog opened meanwhile would overwrite it.
struct FontPrefsState {
    CFG_FormattedTextSettings* record = nullptr;
    // The table as it was at the start, owned by the dialog; End copies it back on Cancel.
    RemapTbl* backup = nullptr;
    // 0 hides the button that makes a mapping the default; iDLG_PageFontPrefs passes 1, which
    // shows it and enables it together with the details.
    int32_t mode = 0;
    int32_t selected = -1;
    // The selected record, edited in place, so changes are in the table before OK is pressed. Null
    // while nothing is selected, which the handlers check before they write.
    RemapRecord* mapping = nullptr;
    bool changed = false;
    bool edited[2] = {};   // a factor's edit was typed into
} g_font;

// Null without a record or when the record has no table; Init then fills in nothing.
RemapTbl* Table() { return g_font.record ? static_cast<RemapTbl*>(g_font.record->remapTable) : nullptr; }

void ShowFactor(VXHANDLE d, int32_t edit, float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", double(value));
    od::SetDlgItemText(d, edit, text);
}

float Bounded(float v) { return std::clamp(v, kLeast, kMost); }

void EnableDetails(VXHANDLE d, bool on) {
    // The range takes in the style boxes, which lie between kSecond and kDelete. The list itself
    // stays usable, since it is where a selection comes from.
    for (int32_t id = kGroup; id <= kDelete; ++id) ow::EnableWindow(ow::GetDlgItem(d, id), on);
    if (g_font.mode == 1) ow::EnableWindow(ow::GetDlgItem(d, kMakeDefault), on);
}

void Init(VXHANDLE d) {
    static const uint16_t stack[] = {vx::dlg::kIdOk, vx::dlg::kIdCancel, vx::dlg::kIdHelp, 0};
    DLG_DialogStart start{kHelpId, 0, nullptr, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    if (RemapTbl* table = Table()) {
        g_font.backup = FNT_RemapTblCreate();
        // Taken before any control can change the table, because edits go straight into it.
        if (g_font.backup) FNT_RemapTblCopy(g_font.backup, table);
        // Pairs of a control id and the id of the message that becomes its text.
        static const int32_t labels[][2] = {{kNamesLabel, 252}, {kGroup, 255},   {kFontLabel, 256},
                                            {kFirstLabel, 257}, {kSecondLabel, 258}, {kBold, 116},
                                            {kBold + 1, 119},   {kBold + 2, 123},  {kBold + 3, 259},
                                            {kDelete, 2920},    {kMakeDefault, 253}};
        dlg_SetWindowTextId(d, kTitle);
        for (const auto& l : labels) dlg_SetControlTextId(d, l[0], l[1]);
        for (int16_t i = 0;; ++i) {
            const RemapRecord* r = FNT_RemapTblQueryRemap(table, i);
            if (!r) break;
            char name[FNT_REMAP_NAME + 1] = {};
            // The source name may fill its field without a terminator; the extra zero byte of the
            // buffer ends it.
            std::memcpy(name, r->source, FNT_REMAP_NAME);
            od::SendDlgItemMessage(d, kNames, ow::LB_ADDSTRING, 0, intptr_t(name));
        }
        dlg_FillFontCombo(d, kFont, 0, 1);
    }
    // Nothing is selected yet, so there is no mapping the details could edit.
    EnableDetails(d, false);
    ow::ShowWindow(ow::GetDlgItem(d, kMakeDefault), g_font.mode == 0 ? ow::SW_HIDE : ow::SW_SHOW);
    ow::SetFocus(ow::GetDlgItem(d, vx::dlg::kIdOk));
    // Filling the controls does not count as a change by the user.
    g_font.changed = false;
}

void Select(VXHANDLE d) {
    const intptr_t at = od::SendDlgItemMessage(d, kNames, ow::LB_GETCURSEL, 0, 0);
    // A name of exactly FNT_REMAP_NAME characters still fits, as the buffer has one more byte for
    // the terminator.
    if (at < 0 || od::SendDlgItemMessage(d, kNames, ow::LB_GETTEXTLEN, uintptr_t(at), 0) > FNT_REMAP_NAME) return;
    char name[FNT_REMAP_NAME + 1] = {};
    od::SendDlgItemMessage(d, kNames, ow::LB_GETTEXT, uintptr_t(at), intptr_t(name));
    // Looked up by name and not by list index, so the list need not have the table's order.
    g_font.mapping = FNT_RemapTblRemap(Table(), name);
    if (!g_font.mapping) return;
    // Kept for kDelete, which removes this line from the list.
    g_font.selected = int32_t(at);
    EnableDetails(d, true);
    RemapRecord& m = *g_font.mapping;
    ShowFactor(d, kFirst, m.widthFactor);
    ShowFactor(d, kSecond, m.heightFactor);
    char target[FNT_REMAP_NAME + 1] = {};
    std::memcpy(target, m.target, FNT_REMAP_NAME);
    dlg_SetComboText(d, kFont, target);
    for (int k = 0; k < 4; ++k)
        od::CheckDlgButton(d, kBold + k, (m.styleFlags & kStyleBits[k]) ? oc::BST_CHECKED : oc::BST_UNCHECKED);
}

void ReadFactor(VXHANDLE d, int32_t edit, float* factor) {
    char text[48] = {};
    od::GetDlgItemText(d, edit, text, int32_t(sizeof text));
    double value = 0;
    SEL_OS_atof_intl(text, &value);
    *factor = Bounded(float(value));
    // Written back so that the edit shows the value in use and not what was typed.
    ShowFactor(d, edit, *factor);
    g_font.changed = true;
}

void Command(VXHANDLE d, int32_t id, int32_t code) {
    RemapRecord* m = g_font.mapping;
    switch (id) {
    case kNames:
        if (code == ow::LBN_SELCHANGE) Select(d);
        return;
    case kFont: {
        if (code != oc::CBN_SELCHANGE || !m) return;
        const intptr_t at = od::SendDlgItemMessage(d, kFont, oc::CB_GETCURSEL, 0, 0);
        // Stricter than in Select: this buffer has no extra byte, so the name must leave room for
        // its terminator.
        if (at < 0 || od::SendDlgItemMessage(d, kFont, oc::CB_GETLBTEXTLEN, uintptr_t(at), 0) >= FNT_REMAP_NAME) return;
        char name[FNT_REMAP_NAME] = {};
        od::SendDlgItemMessage(d, kFont, oc::CB_GETLBTEXT, uintptr_t(at), intptr_t(name));
        // Choosing the same font again does not mark the table as changed.
        if (std::strncmp(name, m->target, FNT_REMAP_NAME) == 0) return;
        // The whole field is copied; the buffer was zeroed, so nothing of a longer old name
        // remains behind the new one.
        std::memcpy(m->target, name, FNT_REMAP_NAME);
        g_font.changed = true;
        return;
    }
    case kFirst:
    case kSecond: {
        bool& edited = g_font.edited[id == kSecond];
        // ShowFactor's own writes can also raise EN_CHANGE. Clearing the flag on entry means that
        // only a change made while the edit has the focus is read back when it is left.
        if (code == oc::EN_SETFOCUS) edited = false;
        else if (code == oc::EN_CHANGE) edited = true;
        else if (code == oc::EN_KILLFOCUS && edited && m) {
            edited = false;
            ReadFactor(d, id, id == kFirst ? &m->widthFactor : &m->heightFactor);
        }
        return;
    }
    case kDelete: {
        if (code != oc::BN_CLICKED || !m || g_font.selected < 0) return;
        char name[FNT_REMAP_NAME + 1] = {};
        // Copied out first, because the record m points to is the one being deleted.
        std::memcpy(name, m->source, FNT_REMAP_NAME);
        FNT_RemapTblDeleteRemap(Table(), name);
        od::SendDlgItemMessage(d, kNames, ow::LB_DELETESTRING, uintptr_t(g_font.selected), 0);
        // The pointer is stale after the deletion; clearing it makes the other handlers ignore
        // input until a new selection.
        g_font.mapping = nullptr;
        g_font.selected = -1;
        EnableDetails(d, false);
        g_font.changed = true;
        return;
    }
    // Adds this mapping to the stored default table, apart from the table being edited. It does
    // not set changed, and Cancel, which restores only the edited table, does not take it back.
    case kMakeDefault: {
        if (code != oc::BN_CLICKED || !m) return;
        auto* live = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
        if (!live || !live->remapTable) return;
        FNT_RemapTblDefineRemap(static_cast<RemapTbl*>(live->remapTable), m);
        CFG_SetDefaults(CFG_FORMATTED_TEXT, live, 0);
        return;
    }
    default:
        if (id >= kBold && id < kBold + 4 && code == oc::BN_CLICKED && m) {
            // Toggled and not read from the box, so flag and box agree only because Select set the
            // box from the flag.
            m->styleFlags ^= kStyleBits[id - kBold];
            g_font.changed = true;
        }
        return;
    }
}

void Spin(VXHANDLE d, VXHANDLE bar, int32_t code) {
    RemapRecord* m = g_font.mapping;
    const int32_t id = bar ? ow::GetDlgCtrlID(bar) : 0;
    // Only single steps from the two spin controls count, and only with a mapping selected; other
    // scroll codes are ignored.
    if (!m || (id != kFirstSpin && id != kSecondSpin) || (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN)) return;
    float& f = id == kFirstSpin ? m->widthFactor : m->heightFactor;
    // At a limit a step has no effect: 10.0 plus 0.001 is brought back to 10.0.
    f = Bounded(code == ow::SB_LINEUP ? f + kStep : f - kStep);
    ShowFactor(d, id == kFirstSpin ? kFirst : kSecond, f);
    g_font.changed = true;
}

void End(VXHANDLE d, bool confirmed) {
    // The restore has to come before the backup is destroyed.
    if (!confirmed && g_font.backup && Table()) FNT_RemapTblCopy(Table(), g_font.backup);
    if (g_font.backup) FNT_RemapTblDestroy(g_font.backup);
    // Cleared so that iDLG_FontPrefs does not destroy it a second time after the dialog returns.
    g_font.backup = nullptr;
    od::EndDialog(d, confirmed ? 1 : 0);
}

VXLPARAM FontPrefsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    // Returning 0 leaves the focus on OK, where Init put it, instead of on the dialog's default
    // control.
    case od::WM_INITDIALOG: Init(d); return 0;
    case ow::WM_COMMAND: {
        // The low 16 bits carry the control id, the high 16 bits the notification code.
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == vx::dlg::kIdOk || id == vx::dlg::kIdCancel) End(d, id == vx::dlg::kIdOk);
        else Command(d, id, code);
        return 1;
    }
    case ow::WM_VSCROLL: Spin(d, VXHANDLE(lp), int32_t(wp & 0xFFFF)); return 1;
    default: return 0;
    }
}

} // namespace

// Runs the dialog on the record's table, which is edited in place. Returns 1 when OK was pressed
// after a change, 0 otherwise, or a message id when the dialog could not be created.
DLG_ENTRY int32_t iDLG_FontPrefs(const COM_GUI* gui, CFG_FormattedTextSettings* record, int32_t mode) {
    g_font = FontPrefsState{};
    g_font.record = record;
    g_font.mode = mode;
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "FONTPREFS", FontPrefsProc, VXLPARAM(record));
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    // Covers a dialog that ended without passing through End; after End the pointer is null.
    if (g_font.backup) FNT_RemapTblDestroy(g_font.backup);
    // Read before the state is reset on the next line.
    const bool changed = g_font.changed;
    g_font = FontPrefsState{};
    if (r == -1) return vx::dlg::kMsgTemplateFailed;
    return r == 1 && changed ? 1 : 0;
}

// Opens the dialog once for each loaded page that has a table, one after the other. Pages that are
// not loaded are not fetched: the walk stops at the first sibling that is missing from memory.
// Returns 1 if the dialog reported a change for at least one page.
DLG_ENTRY int32_t iDLG_PageFontPrefs(const COM_GUI* gui, OBJ_Object* document) {
    int32_t result = 0;
    if (!document || !OBJ_IsFirstChildLoadedTrace(document, VX_HERE)) return 0;
    for (OBJ_Object* page = OBJ_GetFirstChildTrace(document, VX_HERE); page;
         page = OBJ_IsNextSiblingLoadedTrace(page, VX_HERE) ? OBJ_GetNextSiblingTrace(page, VX_HERE) : nullptr) {
        // The table is the page's resource's, reached through a layer of the page.
        auto* own = static_cast<RemapTbl*>(DOC_DynaGetFontRemapTable(page));
        // Only the page's first child is tried, and only when it is already loaded.
        if (!own && OBJ_IsFirstChildLoadedTrace(page, VX_HERE))
            own = static_cast<RemapTbl*>(DOC_DynaGetFontRemapTable(OBJ_GetFirstChildTrace(page, VX_HERE)));
        if (!own) continue;
        // A zeroed record that carries nothing but the table, as that is the field the dialog
        // works on.
        CFG_FormattedTextSettings record{};
        RemapTbl* table = FNT_RemapTblCreate();
        if (!table) continue;
        // The dialog edits this copy, so the page's own table is not touched while it is open.
        FNT_RemapTblCopy(table, own);
        record.remapTable = table;
        const int32_t r = DLG_FontPrefs(gui, &record, 1);
        result |= r == 1 ? 1 : 0;
        if (result == 1) FNT_RemapTblCopy(own, table);
        FNT_RemapTblDestroy(table);
    }
    return result;
}
