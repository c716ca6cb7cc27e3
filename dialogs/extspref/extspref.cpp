// The open file types dialog: the extension lists that make a file a set, document,
// overlay, raster, text or symbol, stored in the live File settings as each one passes;
// and the check of an extension list or of one extension.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "filepref.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Edits six space-separated extension lists inside the settings record that dlg_FileExtsDialog
// receives. The record is held in the file-wide g_exts while the dialog runs: Init copies each
// list into its edit, and OK sends the enabled edits one after another through
// dlg_ParseExtensionList. The parser touches its destination only when the whole edit has passed;
// a refusal shows a message and keeps the dialog open. The file preferences use the same parser
// for a single extension.
enum : int32_t {
    kHelpId = 1145, kTitle = 794, kMsgTooLong = 50, kMsgEmpty = 51, kMsgTwoPieces = 52,
    kMostRead = 32, kMostTyped = 31, kMostPiece = 3,
};
constexpr uint32_t kInfoStyle = 17;

// One row per list: the message that labels it, the feature that enables it and the record member
// that stores it. The name is inserted in refusal messages.
struct ExtsRow {
    int32_t label, edit, message, feature;
    char (CFG_FileSettings::*field)[32];
    const char* name;
};
constexpr ExtsRow kRows[] = {
    {3050, 3051, 271, 33, &CFG_FileSettings::setExts, "Set"},
    {3052, 3053, 267, 34, &CFG_FileSettings::docExts, "Document"},
    {3054, 3055, 275, 35, &CFG_FileSettings::overlayExts, "Overlay"},
    {3056, 3057, 270, 36, &CFG_FileSettings::rasterExts, "Raster"},
    {3058, 3059, 273, 37, &CFG_FileSettings::textExts, "Text"},
    {3060, 3061, 272, 38, &CFG_FileSettings::symbolExts, "Symbol"},
};

struct ExtsState {
    // Borrowed from the caller. When it is null the controls stay unfilled and OK closes without
    // parsing.
    CFG_FileSettings* record = nullptr;
    bool changed = false;
} g_exts;

// Returns 0 so that the parser can report, move the focus to the refused edit and fail in one
// statement.
int32_t Refuse(VXHANDLE d, int32_t control, int32_t message, const char* name, const char* piece) {
    MSG_DispInfo(MSGID(message), kInfoStyle, VXLPARAM(name), VXLPARAM(piece));
    ow::SetFocus(ow::GetDlgItem(d, control));
    return 0;
}

void Init(VXHANDLE d) {
    static const uint16_t stack[] = {vx::dlg::kIdHelp, vx::dlg::kIdCancel, vx::dlg::kIdOk, 0};
    DLG_DialogStart start{kHelpId, kTitle, nullptr, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    g_exts.changed = false;
    std::vector<uint16_t> labels, edits;
    for (const ExtsRow& r : kRows) {
        labels.push_back(uint16_t(r.label));
        edits.push_back(uint16_t(r.edit));
        if (!CFG_UIconfigured(r.feature)) {
            dlg_DisableControl(d, r.label);
            dlg_DisableControl(d, r.edit);
            continue;
        }
        dlg_SetControlTextId(d, r.label, r.message);
        // A stored list may fill all 32 bytes without a terminator, so the 33rd byte supplies it.
        char text[33] = {};
        std::memcpy(text, g_exts.record->*(r.field), sizeof(g_exts.record->*(r.field)));
        dlg_SetDlgItemTextInCharset(0, d, r.edit, text);
        dlg_SendDlgItemMessageUI(d, r.edit, oc::EM_LIMITTEXT, kMostTyped, 0);
    }
    labels.push_back(0);
    edits.push_back(0);
    dlg_CloseUpDisabled(d, labels.data());
    dlg_CloseUpDisabled(d, edits.data());
    ow::SetFocus(ow::GetDlgItem(d, vx::dlg::kIdOk));
}

bool Accept(VXHANDLE d) {
    for (const ExtsRow& r : kRows) {
        // Init never fills a disabled edit, so it is skipped and the stored list stays.
        if (!ow::IsWindowEnabled(ow::GetDlgItem(d, r.edit))) continue;
        if (!dlg_ParseExtensionList(d, r.edit, g_exts.record->*(r.field), 0, r.name)) return false;
    }
    return true;
}

} // namespace

int32_t dlg_ParseExtensionList(VXHANDLE d, int32_t control, char (&destination)[32], int32_t single,
                               const char* name) {
    char text[36] = {};
    dlg_GetDlgItemTextInCharset(0, d, control, text, kMostRead + 1);
    text[kMostRead] = 0;
    std::string output;
    int32_t pieces = 0;
    for (char* at = text; *at;) {
        while (*at == ' ') ++at;
        if (!*at) break;
        char* end = at;
        while (*end && *end != ' ') ++end;
        std::string piece(at, end);
        at = end;
        ++pieces;
        const size_t dot = piece.find('.');
        // In a list only what follows the first dot counts, so *.tif measures 3 and passes. In
        // single mode the dot counts as well: .tif measures 4 and is refused, while .ps measures 3
        // and is stored as ps.
        const size_t measured = !single && dot != std::string::npos ? piece.size() - dot - 1 : piece.size();
        if (measured > kMostPiece) return Refuse(d, control, kMsgTooLong, name, piece.c_str());
        if (!piece.empty() && piece[0] == '.') piece.erase(0, 1);
        if (single) {
            if (pieces > 1) return Refuse(d, control, kMsgTwoPieces, name, nullptr);
            if (piece.find_first_of("?*.") != std::string::npos)
                return Refuse(d, control, kMsgTooLong, name, piece.c_str());
            output = piece;
            continue;
        }
        output += piece + " ";
    }
    if (single) {
        // A single extension may be left empty and is stored so; an empty list is refused.
        if (pieces == 0) output.clear();
    } else {
        if (output.empty()) return Refuse(d, control, kMsgEmpty, name, nullptr);
        output.pop_back();
    }
    // Reached only after every piece has passed. Clearing first and copying at most 31 bytes keeps
    // the field terminated.
    std::memset(destination, 0, sizeof destination);
    std::memcpy(destination, output.data(), std::min(output.size(), sizeof destination - 1));
    return 1;
}

DLG_ENTRY VXLPARAM DLG_InputExtsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        g_exts.record = reinterpret_cast<CFG_FileSettings*>(lp);
        if (g_exts.record) Init(d);
        return 0;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == vx::dlg::kIdOk) {
            if (!g_exts.record || Accept(d)) od::EndDialog(d, 1);
        } else if (id == vx::dlg::kIdCancel) {
            od::EndDialog(d, 0);
        } else if (code == oc::EN_CHANGE) {
            for (const ExtsRow& r : kRows)
                if (id == r.edit) g_exts.changed = true;
        }
        return 1;
    }
    default: return 0;
    }
}

// Returns 1 only when OK closed the dialog after an edit notified a change, and 0 for Cancel or no
// change. The result is taken before the state is reset, which also drops the borrowed record
// pointer.
int32_t dlg_FileExtsDialog(VXHANDLE owner, CFG_FileSettings* record) {
    COM_GUI gui{};
    gui.hwnd = owner;
    g_exts = ExtsState{};
    const VXLPARAM r = dlg_RunDialog(&gui, "FileExts", DLG_InputExtsProc, VXLPARAM(record), __FILE__, __LINE__);
    const bool changed = g_exts.changed && r == 1;
    g_exts = ExtsState{};
    if (r == -1) return vx::dlg::kMsgTemplateFailed;
    return changed ? 1 : 0;
}
