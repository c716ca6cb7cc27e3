// File preferences: document and symbol folders, open and save modes, the formats and
// extensions of new output, and the buttons to the extension, pen, formatted text and font
// dialogs; the File, HPGL and FormattedText settings are stored together on confirmation.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "filepref.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/fnt.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Shows the File settings and lets the user change them along with the HPGL and formatted text
// groups, all reached through g_file. Init fetches the live File and HPGL records and makes a
// private copy of the formatted text settings, then Fill loads the controls. Command notes edits
// in g_changed; OK and Save use Validate to move the controls into the File record, and Store then
// passes on the three groups together. The buttons open other dialogs on the same records or on
// the copy. iDLG_FilePrefs empties the state once the dialog is gone.
enum : int32_t {
    kHelpId = 1121, kTitle = 802, kSave = 3100, kReload = 3101, kExts = 3102, kPens = 3103, kFtext = 3130,
    kFonts = 3131, kDocLabel = 3104, kDocDir = 3105, kSymLabel = 3106, kSymDir = 3107, kOpenGroup = 3108,
    kOpenFirst = 3109, kSaveGroup = 3113, kSaveFirst = 3114, kOutputGroup = 3116,
    kMsgNoFolder = 49, kMostFolder = 255,
};
constexpr uint32_t kInfoStyle = 17;

// An output row: label, extension edit, format combo, the kind of formats, the field.
struct OutputRow {
    int32_t label, edit, combo, message;
    uint32_t kind;
    int32_t CFG_FileSettings::*field;
};
// The row number also indexes formats and edited in g_file, the on array in FillControls and the
// row argument of the helpers, so a moved or added row must be matched in each of them.
constexpr OutputRow kRows[4] = {
    {3119, 3120, 3132, 267, 0x200400, &CFG_FileSettings::outputDocumentFormat},
    {3121, 3122, 3133, 275, 0x100008, &CFG_FileSettings::outputVectorFormat},
    {3127, 3129, 3128, 270, 0x100001, &CFG_FileSettings::outputRasterFormat},
    {3135, 3136, 3134, 276, 0x100002, &CFG_FileSettings::outputColorRasterFormat},
};

struct FilePrefsState {
    // Both pointers are borrowed from the settings store and are set only while the dialog runs.
    // Without a File record the procedure does nothing but close.
    CFG_FileSettings* file = nullptr;
    CFG_HpglSettings* hpgl = nullptr;
    // The bytes of the HPGL record as Init found it. The pen dialog works on the live record, so
    // Cancel needs these to put it back.
    std::vector<unsigned char> hpglCopy;
    CFG_FormattedTextSettings ftext{};   // the dialog's own copy, with a table of its own
    // Entry i of a list is position i of that row's combo. Typed extensions also wait here until
    // Validate passes them to the master list.
    std::vector<FMT_FormatEntry> formats[4];
    // Raised by typing and lowered when the edit loses the focus, so an extension is parsed once
    // and not at every key.
    bool edited[4] = {};
    // The record's folder-changed flags live here: the settings record has no room for them.
    bool documentDirChanged = false, symbolDirChanged = false;
} g_file;
// Lives on between runs, as users of the dialog expect a change to stay pending.
bool g_changed = false;
// Filling the controls notifies as typing does; that is no change.
bool g_filling = false;

// A trailing separator goes, but a drive root's or the second byte of a double-byte
// character stays.
void DropTrailingSeparator(char* path) {
    const size_t n = std::strlen(path);
    if (n == 0 || (path[n - 1] != '\\' && path[n - 1] != '/')) return;
    if (n == 1 && path[0] == '/') return;
    if (n >= 2 && path[n - 2] == ':') return;
    const uint32_t cp = os::text::GetACP();
    // Whether the last byte is half of a character can only be told by walking from the start.
    // With a lead byte followed by a backslash byte, n is 2, the lead is found at 0 and its
    // partner is the last byte, so the path is kept. Other pairs are stepped over whole.
    for (size_t i = 0; i + 1 < n; ++i)
        if (os::text::IsDBCSLeadByteEx(cp, uint8_t(path[i]))) {
            if (i + 1 == n - 1) return;
            ++i;
        }
    path[n - 1] = 0;
}

bool Probe(uint32_t kind) {
    FMT_FormatEntry* list = FMT_GetPossibleFormats(kind);
    const int32_t n = LST_Count(list);
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), int32_t(sizeof(FMT_FormatEntry)), 0, n);
    return n > 0;
}

// The entries are copied by value, so the LST list can be released at once and later edits touch
// only the dialog's copy.
std::vector<FMT_FormatEntry> Formats(uint32_t kind) {
    std::vector<FMT_FormatEntry> out;
    FMT_FormatEntry* list = FMT_GetPossibleFormats(kind);
    const int32_t n = LST_Count(list);
    for (int32_t i = 0; i < n; ++i) out.push_back(list[i]);
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), int32_t(sizeof(FMT_FormatEntry)), 0, n);
    return out;
}

void NewFtextCopy() {
    // A table from an earlier copy is released first, which lets Reload call this again while the
    // dialog is open.
    if (g_file.ftext.remapTable) FNT_RemapTblDestroy(static_cast<RemapTbl*>(g_file.ftext.remapTable));
    const auto* live = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    g_file.ftext = live ? *live : CFG_FormattedTextSettings{};
    RemapTbl* own = FNT_RemapTblCreate();
    if (own && live && live->remapTable) FNT_RemapTblCopy(own, static_cast<const RemapTbl*>(live->remapTable));
    // The assignment above also copied the live table's pointer. It must be replaced, or
    // DropFtextCopy would destroy the table that belongs to the live settings.
    g_file.ftext.remapTable = own;
}

void DropFtextCopy() {
    if (g_file.ftext.remapTable) FNT_RemapTblDestroy(static_cast<RemapTbl*>(g_file.ftext.remapTable));
    // Clearing the pointer makes a second call do nothing. That happens regularly: OK and Cancel
    // drop the copy, and iDLG_FilePrefs does so again afterwards.
    g_file.ftext.remapTable = nullptr;
}

void SetText(VXHANDLE d, int32_t id, const char* text) { dlg_SetDlgItemTextInCharset(0, d, id, text); }

void Off(VXHANDLE d, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) dlg_DisableControl(d, id);
}

void ShowExtension(VXHANDLE d, int32_t row, intptr_t at) {
    const auto& list = g_file.formats[row];
    // A combo with no selection reports a negative position, which leaves the edit as it is.
    if (at < 0 || size_t(at) >= list.size()) return;
    char ext[sizeof list[0].extension + 1] = {};
    std::memcpy(ext, list[size_t(at)].extension, sizeof list[0].extension);
    SetText(d, kRows[row].edit, ext);
}

void FillControls(VXHANDLE d);
// Used by Init and by Reload. While the flag is up Command returns at once, so texts set here
// raise neither g_changed nor edited.
void Fill(VXHANDLE d) {
    g_filling = true;
    FillControls(d);
    g_filling = false;
}

void FillControls(VXHANDLE d) {
    CFG_FileSettings& f = *g_file.file;
    // The last byte of both folders is forced to zero before DropTrailingSeparator measures them
    // with strlen.
    f.documentDir[sizeof f.documentDir - 1] = f.symbolDir[sizeof f.symbolDir - 1] = 0;
    DropTrailingSeparator(f.documentDir);
    DropTrailingSeparator(f.symbolDir);
    const bool vectors = Probe(8), documents = Probe(0x600);
    if (!CFG_UIconfigured(50)) {
        for (const OutputRow& r : kRows) Off(d, {r.label, r.edit, r.combo});
        Off(d, {kOutputGroup});
    } else {
        // In the order of kRows. The document and vector rows also need at least one format of
        // their kind, and the two raster rows share feature 53.
        const bool on[4] = {CFG_UIconfigured(52) && documents, CFG_UIconfigured(55) && vectors,
                            CFG_UIconfigured(53) != 0, CFG_UIconfigured(53) != 0};
        for (int k = 0; k < 4; ++k)
            if (!on[k]) Off(d, {kRows[k].label, kRows[k].edit, kRows[k].combo});
    }
    if (!CFG_UIconfigured(39)) Off(d, {kExts});
    if (!CFG_UIconfigured(40)) Off(d, {kPens});
    if (!CFG_UIconfigured(1048)) Off(d, {kFtext});
    if (!CFG_UIconfigured(1049)) Off(d, {kFonts});
    if (!CFG_UIconfigured(49)) Off(d, {kSave, kReload});
    const std::pair<int32_t, int32_t> folders[2] = {{kDocDir, kDocLabel}, {kSymDir, kSymLabel}};
    const char* texts[2] = {f.documentDir, f.symbolDir};
    for (int k = 0; k < 2; ++k) {
        // Feature 41 is the document folder and 42 the symbol folder; Validate tests the same two
        // before it reads the edits.
        if (CFG_UIconfigured(41 + k)) {
            dlg_SendDlgItemMessageUI(d, folders[k].first, oc::EM_LIMITTEXT, kMostFolder, 0);
            SetText(d, folders[k].first, texts[k]);
        } else {
            Off(d, {folders[k].first, folders[k].second});
        }
    }
    if (CFG_UIconfigured(43)) {
        if (!CFG_UIconfigured(44)) {
            Off(d, {kOpenFirst});
            // Mode 0 can't stay selected when its button is off, so the record itself moves on to
            // mode 1.
            if (f.openMode == 0) f.openMode = 1;
        }
        if (!CFG_UIconfigured(45)) Off(d, {kOpenFirst + 1});
        if (!CFG_UIconfigured(46)) Off(d, {kOpenFirst + 2});
        if (!CFG_UIconfigured(47)) Off(d, {kOpenFirst + 3});
    } else {
        Off(d, {kOpenFirst, kOpenFirst + 1, kOpenFirst + 2, kOpenFirst + 3, kOpenGroup});
    }
    if (!CFG_UIconfigured(48)) Off(d, {kSaveGroup, kSaveFirst, kSaveFirst + 1});
    static const uint16_t labels[] = {3119, 3121, 3127, 3135, 0}, edits[] = {3120, 3122, 3129, 3136, 0},
                          combos[] = {3132, 3133, 3128, 3134, 0};
    dlg_CloseUpDisabled(d, labels);
    dlg_CloseUpDisabled(d, edits);
    dlg_CloseUpDisabled(d, combos);
    // Three characters is also the longest extension dlg_ParseExtensionList accepts.
    for (const OutputRow& r : kRows) dlg_SendDlgItemMessageUI(d, r.edit, oc::EM_LIMITTEXT, 3, 0);
    for (int k = 0; k < 4; ++k) od::CheckDlgButton(d, kOpenFirst + k, f.openMode == k ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    for (int k = 0; k < 2; ++k) od::CheckDlgButton(d, kSaveFirst + k, f.saveMode == k ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    for (int k = 0; k < 4; ++k) {
        const OutputRow& r = kRows[k];
        // Reload fills combos that already have entries. Without the reset the old ones would stay
        // in front, and positions would no longer match formats.
        od::SendDlgItemMessage(d, r.combo, oc::CB_RESETCONTENT, 0, 0);
        g_file.formats[k] = Formats(r.kind);
        for (size_t i = 0; i < g_file.formats[k].size(); ++i) {
            char label[sizeof g_file.formats[k][i].label + 1] = {};
            std::memcpy(label, g_file.formats[k][i].label, sizeof g_file.formats[k][i].label);
            // Added at the end: a position maps back to its own entry.
            od::SendDlgItemMessage(d, r.combo, oc::CB_INSERTSTRING, uintptr_t(-1), intptr_t(label));
            // If no entry has the stored id, the combo stays without a selection, and Validate
            // then leaves the stored format alone.
            if (int32_t(g_file.formats[k][i].id) == f.*(r.field)) {
                od::SendDlgItemMessage(d, r.combo, oc::CB_SETCURSEL, i, 0);
                ShowExtension(d, k, intptr_t(i));
            }
        }
    }
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{kSave, 516},      {kReload, 490},     {kExts, 792},      {kPens, 803},
                                        {kFtext, 801},     {kFonts, 790},      {kDocLabel, 244},  {kSymLabel, 245},
                                        {kOpenGroup, 795}, {kOpenFirst, 385},  {3110, 383},       {3111, 384},
                                        {3112, 388},       {kOutputGroup, 800}, {3119, 267},      {3121, 275},
                                        {3127, 270},       {3135, 276},        {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    od::SetDlgItemText(d, kSaveFirst, "Keep the format");
    od::SetDlgItemText(d, kSaveFirst + 1, "Use the output format");
    g_file.file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    g_file.hpgl = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    if (g_file.hpgl) {
        const auto* b = reinterpret_cast<const unsigned char*>(g_file.hpgl);
        // Taken before any button can open the pen dialog, so it holds the values from before this
        // run's edits.
        g_file.hpglCopy.assign(b, b + sizeof *g_file.hpgl);
    }
    NewFtextCopy();
    if (g_file.file) Fill(d);
    ow::SetFocus(ow::GetDlgItem(d, vx::dlg::kIdOk));
}

// A folder edit's text, one trailing separator dropped, must be a folder.
bool ReadFolder(VXHANDLE d, int32_t edit, char (&field)[260], bool* changed) {
    char text[257] = {};
    dlg_GetDlgItemTextInCharset(0, d, edit, text, 257);
    text[256] = 0;
    const size_t n = std::strlen(text);
    if (n && (text[n - 1] == '\\' || text[n - 1] == '/') && !(n == 1 && text[0] == '/')) text[n - 1] = 0;
    // The field is written only after the folder is found. On a refusal it keeps its old value,
    // and the focus returns to the edit.
    if (FLR_IsDir(text) != 1) {
        MSG_DispInfo(MSGID(kMsgNoFolder), kInfoStyle, VXLPARAM(text), 0);
        ow::SetFocus(ow::GetDlgItem(d, edit));
        return false;
    }
    // A path that differs only in case is stored with its new spelling but does not count as a
    // changed folder.
    if (strcasecmp(text, field) != 0) *changed = true;
    std::memset(field, 0, sizeof field);
    // At most 256 characters go into a cleared field of 260, so the terminator is kept.
    std::memcpy(field, text, std::strlen(text));
    return true;
}

// Moves the controls into the live File record and returns false to keep the dialog open. Only the
// folders can be refused, and they are read first, so formats, extensions and modes are untouched
// when that happens.
bool Validate(VXHANDLE d) {
    CFG_FileSettings& f = *g_file.file;
    if (CFG_UIconfigured(41) && !ReadFolder(d, kDocDir, f.documentDir, &g_file.documentDirChanged)) return false;
    if (CFG_UIconfigured(42) && !ReadFolder(d, kSymDir, f.symbolDir, &g_file.symbolDirChanged)) return false;
    for (int k = 0; k < 4; ++k) {
        const intptr_t at = od::SendDlgItemMessage(d, kRows[k].combo, oc::CB_GETCURSEL, 0, 0);
        if (at >= 0 && size_t(at) < g_file.formats[k].size()) f.*(kRows[k].field) = int32_t(g_file.formats[k][size_t(at)].id);
    }
    // Passes on the extension of each listed format, changed or not. A format listed in two rows
    // is passed twice and the later row wins, which is why ReadOutputExtension keeps the lists in
    // step.
    for (const auto& list : g_file.formats)
        for (const FMT_FormatEntry& e : list) {
            char ext[sizeof e.extension + 1] = {};
            std::memcpy(ext, e.extension, sizeof e.extension);
            FMT_EditMasterListFormat(e.id, nullptr, ext, 0);
        }
    // A group whose feature is off is not read, so its stored mode is kept.
    if (CFG_UIconfigured(43))
        for (int k = 0; k < 4; ++k)
            if (od::IsDlgButtonChecked(d, kOpenFirst + k) == oc::BST_CHECKED) f.openMode = k;
    if (CFG_UIconfigured(48)) {
        if (od::IsDlgButtonChecked(d, kSaveFirst) == oc::BST_CHECKED) f.saveMode = 0;
        else if (od::IsDlgButtonChecked(d, kSaveFirst + 1) == oc::BST_CHECKED) f.saveMode = 1;
    }
    return true;
}

// OK passes the answer of feature 1013 as write, Save passes 1. The wait cursor appears only when
// write is not 0, and the previous cursor returns afterwards.
void Store(uint32_t write) {
    os::Handle old = write ? os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT)) : 0;
    CFG_SetDefaults(CFG_FILE, g_file.file, write);
    if (g_file.hpgl) CFG_SetDefaults(CFG_HPGL, g_file.hpgl, write);
    CFG_SetDefaults(CFG_FORMATTED_TEXT, &g_file.ftext, write);
    if (write) os::resource::SetCursor(old);
}

// An output extension typed: one extension, given to every entry of that format.
void ReadOutputExtension(VXHANDLE d, int32_t row) {
    char ext[32] = {};
    // On a refusal the parser has already shown its message and moved the focus, so the entries
    // simply keep their extension.
    if (!dlg_ParseExtensionList(d, kRows[row].edit, ext, 1, "Raster Output")) return;
    const intptr_t at = od::SendDlgItemMessage(d, kRows[row].combo, oc::CB_GETCURSEL, 0, 0);
    if (at >= 0 && size_t(at) < g_file.formats[row].size()) {
        const FMT_FormatId id = g_file.formats[row][size_t(at)].id;
        // The same format can be listed in several rows. Changing it in all of them keeps a stale
        // extension in one row from overwriting the new one in Validate.
        for (auto& list : g_file.formats)
            for (FMT_FormatEntry& e : list)
                if (e.id == id) {
                    std::memset(e.extension, 0, sizeof e.extension);
                    std::memcpy(e.extension, ext, std::min(std::strlen(ext), sizeof e.extension - 1));
                }
    }
    g_changed = true;
}

// The extension and pen dialogs receive the live records, the formatted text and font dialogs the
// private copy. Any result other than 0 counts as a change, except the code for a failed template.
void SubDialog(VXHANDLE d, int32_t id) {
    COM_GUI gui{};
    gui.hwnd = d;
    int32_t r = 0;
    if (id == kExts) r = dlg_FileExtsDialog(d, g_file.file);
    else if (id == kPens) r = DLG_VectorPenPrefs(&gui, g_file.hpgl);
    else if (id == kFtext) r = DLG_FtextPrefs(&gui, &g_file.ftext);
    else r = DLG_FontPrefs(&gui, &g_file.ftext, 0);
    if (r != 0 && r != vx::dlg::kMsgTemplateFailed) g_changed = true;
    // The nested dialog runs under a help id of its own, so this dialog's id is set again when it
    // returns.
    COM_SetDialogId(kHelpId);
}

bool Command(VXHANDLE d, int32_t id, int32_t code) {
    if (g_filling) return true;
    switch (id) {
    case vx::dlg::kIdOk:
        // With nothing changed the controls aren't checked, so a stored folder that has since
        // vanished doesn't stop OK from closing. After a refusal g_changed is still true, and the
        // next OK checks again.
        if (g_changed) {
            if (!Validate(d)) return true;
            Store(CFG_UIconfigured(1013) ? 1 : 0);
            g_changed = false;
        }
        DropFtextCopy();
        od::EndDialog(d, 1);
        return true;
    case vx::dlg::kIdCancel:
        DropFtextCopy();
        // The size comparison fails when Init found no HPGL record, as the copy is then empty.
        if (g_file.hpgl && g_file.hpglCopy.size() == sizeof *g_file.hpgl)
            std::memcpy(g_file.hpgl, g_file.hpglCopy.data(), sizeof *g_file.hpgl);
        od::EndDialog(d, 0);
        return true;
    case kSave:
        // Save checks the controls even when nothing has changed, but stores only after a change.
        // The dialog stays open either way.
        if (code != oc::BN_CLICKED || !Validate(d)) return true;
        if (g_changed) Store(1);
        g_changed = false;
        return true;
    case kReload:
        if (code != oc::BN_CLICKED) return true;
        g_file.file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 1));
        g_file.hpgl = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 1));
        // The formatted text settings are reloaded before NewFtextCopy reads them, since that
        // function asks with 0 and would otherwise copy the values from before the reload.
        CFG_GetDefaults(CFG_FORMATTED_TEXT, 1);
        NewFtextCopy();
        if (g_file.file) Fill(d);
        g_changed = false;
        // A reload may bring in another symbol folder, so the symbol window is brought up to date
        // when the dialog is destroyed.
        g_file.symbolDirChanged = true;
        return true;
    case kExts:
    case kPens:
    case kFtext:
    case kFonts:
        if (code == oc::BN_CLICKED) SubDialog(d, id);
        return true;
    case kDocDir:
    case kSymDir:
        if (code == oc::EN_CHANGE) g_changed = true;
        return true;
    default: break;
    }
    // The open modes are ids 3109 to 3112 and the save modes 3114 and 3115. Only the change is
    // noted here; Validate reads which button is checked.
    if ((id >= kOpenFirst && id < kOpenFirst + 4) || id == kSaveFirst || id == kSaveFirst + 1) {
        if (code == oc::BN_CLICKED) g_changed = true;
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (id == kRows[k].combo && code == oc::CBN_SELCHANGE) {
            ShowExtension(d, k, od::SendDlgItemMessage(d, id, oc::CB_GETCURSEL, 0, 0));
            g_changed = true;
            return true;
        }
        if (id != kRows[k].edit) continue;
        if (code == oc::EN_CHANGE) g_file.edited[k] = true;
        if (code == oc::EN_KILLFOCUS && g_file.edited[k]) {
            // Lowered before parsing, because a refusal moves the focus back to this edit. Leaving
            // it again without typing then doesn't repeat the message.
            g_file.edited[k] = false;
            ReadOutputExtension(d, k);
        }
        return true;
    }
    return false;
}

VXLPARAM FilePrefsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Init(d); return 0;
    case ow::WM_COMMAND:
        if (!g_file.file) {
            // Without a File record Command would use a null pointer, so only OK and Cancel are
            // handled, and both end the dialog with 0.
            if ((wp & 0xFFFF) == vx::dlg::kIdOk || (wp & 0xFFFF) == vx::dlg::kIdCancel) od::EndDialog(d, 0);
            return 1;
        }
        return Command(d, int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) ? 1 : 0;
    case ow::WM_DESTROY:
        // Both a changed symbol folder and a reload raise this flag. It is read only as the window
        // goes away, so several changes cause one update.
        if (g_file.symbolDirChanged) COM_UpdateSymbolWnd();
        return 0;
    default: return 0;
    }
}

} // namespace

int32_t iDLG_FilePrefs(const COM_GUI* gui) {
    // The flags survive the previous run, so they are cleared before the dialog can read them.
    g_file.documentDirChanged = g_file.symbolDirChanged = false;
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "FilePrefs", FilePrefsProc, 0);
    // Covers endings that pass through neither OK nor Cancel, such as a failed template. After
    // those two buttons it finds nothing left to release.
    DropFtextCopy();
    for (auto& list : g_file.formats) list.clear();
    g_file.file = nullptr;
    g_file.hpgl = nullptr;
    g_file.hpglCopy.clear();
    // The window that had the focus may have been destroyed while the dialog was open.
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    // OK and Cancel both give 0, so the caller can only tell a failed template apart.
    return r == -1 ? vx::dlg::kMsgTemplateFailed : 0;
}
