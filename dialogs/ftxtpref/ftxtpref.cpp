// Formatted text preferences: page presentation, borders and the text template file of a
// FormattedText settings record; Cancel puts the record back as it was.
#include <cstring>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg_rec.h"
#include "vx/dlg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Edits a caller's settings record in place through one dialog. iDLG_FtextPrefs puts the record
// into the shared g_ftext, Init copies it to a backup and fills the controls, and FtextPrefsProc
// and Browse write each choice straight into the record. OK therefore has nothing left to store,
// while Cancel copies the backup over the record. The state serves one dialog at a time and must
// be set before the dialog runs.
enum : int32_t {
    kHelpId = 1178, kTitle = 791, kPresentationLabel = 3550, kPresentation = 3551, kBordersLabel = 3552,
    kBorders = 3553, kTemplateLabel = 3554, kTemplate = 3555, kBrowse = 3556,
    kBrowseTitle = 546, kBrowseHelp = 1200,
};

// The presentation list: its text (or message) and value.
struct Presentation {
    // Null when `message` supplies the list text, as for the value 3.
    const char* text;
    int32_t message;
    int16_t value;
};
// Entries go into the combo box in this order, so its selection index is also the index here: row
// 4, 2X4, gives the value 8.
constexpr Presentation kPresentations[] = {{"1X1", 0, 1}, {"1X2", 0, 2}, {nullptr, 1224, 3}, {"2X2", 0, 4},
                                           {"2X4", 0, 8}, {"3X3", 0, 9}, {"4X4", 0, 16}};

struct FtextState {
    CFG_FormattedTextSettings* record = nullptr;
    CFG_FormattedTextSettings backup{};
    bool changed = false;
} g_ftext;

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{kPresentationLabel, 265}, {kBordersLabel, 263}, {kTemplateLabel, 262},
                                        {kBrowse, 2965}, {0, 0}};
    static const uint16_t stack[] = {vx::dlg::kIdOk, vx::dlg::kIdCancel, vx::dlg::kIdHelp, kBrowse, 0};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    CFG_FormattedTextSettings& r = *g_ftext.record;
    // Taken before anything below touches the record, so Cancel restores each byte, the template's
    // last one included.
    g_ftext.backup = r;
    od::SendDlgItemMessage(d, kPresentation, oc::CB_RESETCONTENT, 0, 0);
    // A value without an entry shows the first row, but the record keeps it until the user picks
    // another.
    int32_t shown = 0;
    for (size_t k = 0; k < sizeof kPresentations / sizeof kPresentations[0]; ++k) {
        const Presentation& p = kPresentations[k];
        if (p.text) od::SendDlgItemMessage(d, kPresentation, oc::CB_ADDSTRING, 0, intptr_t(p.text));
        else dlg_AddComboString(d, kPresentation, p.message);
        if (p.value == r.pagePresentation) shown = int32_t(k);
    }
    od::SendDlgItemMessage(d, kPresentation, oc::CB_SETCURSEL, uintptr_t(shown), 0);
    od::CheckDlgButton(d, kBorders, r.borders ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    r.asciiTemplate[sizeof r.asciiTemplate - 1] = 0;
    dlg_SetWindowTextUI(ow::GetDlgItem(d, kTemplate), r.asciiTemplate);
    ow::SetFocus(ow::GetDlgItem(d, vx::dlg::kIdOk));
    g_ftext.changed = false;
}

void Browse(VXHANDLE d) {
    DLG_OpenRequest request{};
    request.gui.hwnd = d;
    request.one = 1;   // the documents' folder kind
    request.title = kBrowseTitle;
    request.help = 1;
    request.dialogId = kBrowseHelp;
    char** names = nullptr;
    if (DLG_OpenDialog(&names, &request) != 0 || !names) return;
    // Needs room for the terminator too; a name that fills the array or is longer leaves the old
    // template in place.
    if (names[0] && std::strlen(names[0]) < sizeof g_ftext.record->asciiTemplate) {
        dlg_SetWindowTextUI(ow::GetDlgItem(d, kTemplate), names[0]);
        std::memset(g_ftext.record->asciiTemplate, 0, sizeof g_ftext.record->asciiTemplate);
        std::memcpy(g_ftext.record->asciiTemplate, names[0], std::strlen(names[0]));
        g_ftext.changed = true;
    }
    // The names and the array holding them are separate blocks, the array ended by a null entry.
    for (char** n = names; *n; ++n) RMM_Free(*n);
    RMM_Free(names);
}

VXLPARAM FtextPrefsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    if (m == od::WM_INITDIALOG) {
        Init(d);
        // Zero keeps the focus that Init put on OK.
        return 0;
    }
    if (m != ow::WM_COMMAND) return 0;
    const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
    CFG_FormattedTextSettings& r = *g_ftext.record;
    switch (id) {
    case vx::dlg::kIdOk: od::EndDialog(d, 1); break;
    case vx::dlg::kIdCancel:
        r = g_ftext.backup;
        // The result comes from this flag, so Cancel must clear it.
        g_ftext.changed = false;
        od::EndDialog(d, 0);
        break;
    case kPresentation:
        if (code == oc::CBN_SELCHANGE) {
            const intptr_t at = od::SendDlgItemMessage(d, kPresentation, oc::CB_GETCURSEL, 0, 0);
            if (at >= 0 && size_t(at) < sizeof kPresentations / sizeof kPresentations[0]) {
                r.pagePresentation = kPresentations[at].value;
                g_ftext.changed = true;
            }
        }
        break;
    case kBorders:
        if (code == oc::BN_CLICKED) {
            r.borders = r.borders ? 0 : 1;
            g_ftext.changed = true;
        }
        break;
    case kBrowse:
        if (code == oc::BN_CLICKED) Browse(d);
        break;
    default: break;
    }
    return 1;
}

} // namespace

DLG_ENTRY int32_t iDLG_FtextPrefs(const COM_GUI* gui, CFG_FormattedTextSettings* record) {
    if (!record) return 0;
    g_ftext = FtextState{};
    g_ftext.record = record;
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "FTEXTPREFS", FtextPrefsProc, VXLPARAM(record));
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    // Read before the state is reset. OK without a change gives 0, just like Cancel; switching the
    // borders twice still gives 1.
    const bool changed = g_ftext.changed;
    g_ftext = FtextState{};
    return r == -1 ? vx::dlg::kMsgTemplateFailed : (changed ? 1 : 0);
}
