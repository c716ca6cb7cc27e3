// The save dialogs: the common save dialog for one object, which sets its target file,
// format and id on OK, and the same dialog for a caller with its own file types. One save
// dialog runs at a time; it may run nested in the save-as targets or attribute dialogs.
#include "stndsave.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "opendlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;

constexpr uint32_t kComposite = FMT_DOCUMENT_PACKAGE, kPageFileBits = 0x8000000 | 0x2000000;
constexpr size_t kNameBuffer = 3096, kSaveFile = 1024, kFolder = 256;
enum : int32_t { kFileList = 1120, kNameEdit = 1152, kTypeCombo = 1136, kFolderCombo = 1137, kHelpButton = 1038,
                 kNameLabel = 1090, kFolderLabel = 1091, kTypeLabel = 1089, kReadOnlyBox = 1040, kOptions = 5220,
                 kNetwork = 1037 };
enum : int32_t { kUiOverwriteQuestion = 118, kMsgOverwrite = 2612, kFrameHelp = 2224 };
constexpr uint32_t CDN_HELP = uint32_t(-605), LB_SETTABSTOPS = 0x0192;

// Both hooks work from this one record, so the entry functions fill names, record and filter
// before they open a dialog. The folder and the Document Dir fields outlive a dialog and decide
// where the next one starts.
struct SaveState {
    char folder[kFolder] = {};          // the remembered folder
    // Compared with the current setting to notice that the preferences changed. It means something
    // only once tookDocumentDir is true.
    std::string documentDirTaken;       // "Document Dir" when the folder last took it
    bool tookDocumentDir = false;
    // Borrowed, not owned: it points into the entry function's filter string or the caller's
    // record, so it is good only while that function runs.
    const char* filter = nullptr;       // the running dialog's pairs
    DLG_SaveDialogRequest* record = nullptr;
    char* names = nullptr;              // the hooks' name buffer
    // The procedures that the list and edit controls had before DLG_SaveDlgHook replaced them. The
    // replacements forward every message to these.
    ow::WndProc listProc = nullptr, editProc = nullptr;
    bool firstPaint = false;
} g_save;

// At most `size` bytes of `from` are read, so a fixed field without a terminator is accepted. With
// size 256, a text of 255 characters is copied whole and one of 256 leaves `to` empty.
void CopyBounded(char* to, size_t size, const char* from) {
    const size_t n = strnlen(from, size);
    if (n >= size) {   // what does not fit is nothing, never a cut path
        to[0] = 0;
        return;
    }
    memcpy(to, from, n);
    to[n] = 0;
}

OBJ_Object* Storage(OBJ_Object* o) { return o ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET)) : nullptr; }

// The description of the filter entry at `index` (from 1), or NULL.
const char* Description(const char* filter, uint32_t index) {
    // The filter is a run of description and pattern strings, each ended by a zero, with an empty
    // string closing the list. In "TIFF (*.tif)", "*.tif", "" index 1 gives "TIFF (*.tif)", while
    // index 2 meets the closing string and gives NULL. Index 0, meaning no selection, gives NULL
    // as well.
    if (!filter || index == 0) return nullptr;
    const char* p = filter;
    for (uint32_t i = 1; *p; ++i) {
        if (i == index) return p;
        p += strlen(p) + 1;
        // A description with no pattern after it ends the search, so a returned entry with a later
        // one following it has been stepped over as a full pair.
        if (!*p) return nullptr;
        p += strlen(p) + 1;
    }
    return nullptr;
}

// A hook receives its own child window. The standard controls belong to the parent, so control
// lookups and CDM messages must go there.
ow::HWND CommonDialog(VXHANDLE hook) { return ow::GetParent(ow::HWND(hook)); }

// The name in the file name edit takes the extension, unless it would then hold "*".
void RenameToType(ow::HWND dialog, const char* extension) {
    // The names buffer exists only between an entry function's allocation and FreeNames; without
    // it the edit is left as it is.
    if (!extension || !extension[0] || !g_save.names) return;
    const std::string shown = od::GetDlgItemText(dialog, kNameEdit);
    CopyBounded(g_save.names, kNameBuffer, shown.c_str());
    // When the replacement is refused, the edit is not written and what the user typed stays.
    if (dlg_ReplaceExtension(g_save.names, kNameBuffer, extension)) od::SetDlgItemText(dialog, kNameEdit, g_save.names);
}

uint32_t SelectedType(ow::HWND dialog) {
    const intptr_t at = od::SendDlgItemMessage(dialog, kTypeCombo, os::controls::CB_GETCURSEL, 0, 0);
    // The combo counts from 0 and the filter from 1, so the first line gives 1. No selection is
    // negative and gives 0, for which Description finds nothing.
    return at < 0 ? 0 : uint32_t(at + 1);
}

// The old style takes the extension from the type's pattern, less its "*.".
void OldStyleRename(ow::HWND dialog) {
    const char* description = Description(g_save.filter, SelectedType(dialog));
    if (!description) return;
    // The pattern starts right after the description's terminator.
    const char* pattern = description + strlen(description) + 1;
    std::string p = pattern;
    if (p.rfind("*.", 0) == 0) p.erase(0, 2);
    // Only the first of several patterns counts: "*.tif;*.tiff" loses its "*." and is cut at the
    // semicolon, leaving "tif", which is passed on as ".tif". For "*.*" the result is ".*", which
    // dlg_ReplaceExtension refuses, so the name stays.
    p = p.substr(0, p.find(';'));
    if (p.empty()) return;
    RenameToType(dialog, ("." + p).c_str());
}

void RememberFolder(ow::HWND dialog) {
    char folder[kFolder] = {};
    ow::SendMessage(dialog, od::CDM_GETFOLDERPATH, sizeof folder, intptr_t(folder));
    // The message leaves its result in the dialog's DWLP_MSGRESULT. A result above 256 means the
    // path did not fit, and the folder remembered earlier is kept.
    if (ow::GetWindowLongPtr(dialog, od::DWLP_MSGRESULT) <= intptr_t(sizeof folder)) CopyBounded(g_save.folder, kFolder, folder);
}

// The table holds pairs of control id and message id and must end with a pair whose first number
// is 0. Controls that the running dialog lacks are skipped, so one table can serve different
// layouts.
void SetLabels(ow::HWND dialog, const int32_t (*labels)[2]) {
    for (; labels[0][0]; ++labels)
        if (ow::GetDlgItem(dialog, labels[0][0])) dlg_SetControlTextId(VXHANDLE(dialog), labels[0][0], labels[0][1]);
}

// Hook for the Explorer style. It returns 0 for every notification, so it never holds the dialog
// open; the old style's hook is the one that does so on OK.
VXLPARAM ExplorerHook(VXHANDLE hook, uint32_t message, VXWPARAM, VXLPARAM lParam) {
    const ow::HWND dialog = CommonDialog(hook);
    DLG_SaveDialogRequest* r = g_save.record;
    if (message == od::WM_INITDIALOG) {
        static const int32_t labels[][2] = {{od::IDOK, 516}, {od::IDCANCEL, 151}, {kHelpButton, 314},
                                            {kNameLabel, 128}, {kFolderLabel, 2985}, {kTypeLabel, 2986}, {0, 0}};
        SetLabels(dialog, labels);
        // With `one` at 0 the caller has fixed the format, so the type combo is shown but cannot
        // be changed.
        if (r && !r->one)
            if (ow::HWND combo = ow::GetDlgItem(dialog, kTypeCombo)) ow::EnableWindow(combo, false);
        if (r) COM_SetDialogId(r->dialogId);
        return 1;
    }
    if (message != ow::WM_NOTIFY || !lParam) return 0;
    const auto* n = reinterpret_cast<const ow::NmHdr*>(lParam);
    switch (uint32_t(n->code)) {
    case od::CDN_INITDONE:
        dlg_FitFileDialogLabels(dialog, true);
        COM_CenterWindow(VXHANDLE(dialog));
        break;
    case od::CDN_FOLDERCHANGE: RememberFolder(dialog); break;
    // Posted rather than sent, so the hook returns before the frame handles the request.
    case CDN_HELP: ow::PostMessage(ow::HWND(COM_GetFrameWnd()), kFrameHelp, 60, 0); break;
    case od::CDN_TYPECHANGE: {
        char extension[kNameBuffer];
        // The extension is read from the description, not the pattern. This works because
        // iDLG_SaveDialog writes the pattern into the description in this style; a description
        // without a dot leaves the name unchanged.
        if (dlg_DescriptionExtension(Description(g_save.filter, SelectedType(dialog)), extension, sizeof extension))
            RenameToType(dialog, extension);
        break;
    }
    default: break;
    }
    return 0;
}

bool UseExplorer() { return dlg_UseExplorerOpen(); }

// Accepts a NULL list and leaves the pointer NULL, so a second call does nothing. The whole list
// goes, from item 0 for LST_Count items.
void FreeFormats(FMT_FormatEntry** list) {
    if (*list) LST_DeleteItems(reinterpret_cast<void**>(list), sizeof(FMT_FormatEntry), 0, LST_Count(*list));
    *list = nullptr;
}

// A dialog run from a hook of another keeps the outer one's buffers and records.
struct Nested {
    char* names = g_save.names;
    DLG_SaveDialogRequest* record = g_save.record;
    const char* filter = g_save.filter;
    ~Nested() {
        g_save.names = names;
        g_save.record = record;
        g_save.filter = filter;
    }
};

// Clearing the pointer makes a repeated call harmless and lets RenameToType see that there is no
// buffer.
void FreeNames() {
    if (g_save.names) RMM_Free(g_save.names);
    g_save.names = nullptr;
}

} // namespace

// Takes the text from the first dot up to a semicolon or, if there is none, up to a closing
// bracket or the end. "Images (*.tif;*.tiff)" and "TIFF (*.tif)" both give ".tif", and so does the
// bare pattern "*.tif". Returns the length without the terminator; 0 with an empty `extension`
// means that there was no dot or that the text did not fit.
size_t dlg_DescriptionExtension(const char* description, char* extension, size_t size) {
    if (!extension || size == 0) return 0;
    extension[0] = 0;
    if (!description) return 0;
    const char* dot = strchr(description, '.');
    if (!dot) return 0;
    size_t n = strcspn(dot, ";");
    // Reached when no semicolon follows the dot. If there is no bracket either, strcspn stops at
    // the end of the string, which is what a bare pattern needs.
    if (!dot[n]) n = strcspn(dot, ")");
    if (n >= size) return 0;
    memcpy(extension, dot, n);
    extension[n] = 0;
    return n;
}

// The name is cut at its first dot, then the extension is added, with or without its own leading
// dot: "plan.tif" with "cmp" or ".cmp" becomes "plan.cmp". `size` counts the terminator. On false
// the caller's name is untouched, because the checks come before the copy back.
bool dlg_ReplaceExtension(char* name, size_t size, const char* extension) {
    if (!name || !extension || size == 0) return false;
    std::string s(name, strnlen(name, size));
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.erase(dot);
    // The temporary string lives until the end of this statement, so its characters are still
    // there when they are appended.
    s += extension[0] == '.' ? extension : (std::string(".") + extension).c_str();
    if (s.find('*') != std::string::npos || s.size() >= size) return false;
    memcpy(name, s.c_str(), s.size() + 1);
    return true;
}

// After this, the next iDLG_SaveDialog for an object without a target name starts in Document Dir,
// as the first one did.
void dlg_ForgetSaveFolder() {
    g_save.folder[0] = 0;
    g_save.documentDirTaken.clear();
    g_save.tookDocumentDir = false;
}

// Stands in for the list control's procedure and passes each message on unchanged; 0 is returned
// when no earlier procedure was stored.
VXLPARAM DLG_SaveListProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    return g_save.listProc ? ow::CallWindowProc(g_save.listProc, ow::HWND(window), message, wParam, lParam) : 0;
}
VXLPARAM DLG_SaveEditProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    return g_save.editProc ? ow::CallWindowProc(g_save.editProc, ow::HWND(window), message, wParam, lParam) : 0;
}

// Hook for the old style. Returning 0 leaves a message to the dialog's own handling; on OK, 1
// together with a stored result refuses the file.
VXLPARAM DLG_SaveDlgHook(VXHANDLE hook, uint32_t message, VXWPARAM, VXLPARAM lParam) {
    const ow::HWND dialog = CommonDialog(hook);
    DLG_SaveDialogRequest* r = g_save.record;
    switch (message) {
    case od::WM_INITDIALOG: {
        COM_CenterWindow(VXHANDLE(dialog));
        static const int32_t labels[][2] = {{od::IDOK, 377}, {od::IDCANCEL, 151}, {kHelpButton, 314}, {kNameLabel, 128},
                                            {kTypeLabel, 2986}, {kFolderLabel, 688}, {kReadOnlyBox, 390}, {0, 0}};
        SetLabels(dialog, labels);
        if (r && r->browse) {
            dlg_SetWindowTextId(VXHANDLE(dialog), 692);
            if (ow::GetDlgItem(dialog, kOptions)) dlg_SetControlTextId(VXHANDLE(dialog), kOptions, 124);
        }
        // The name gets the selected type's extension at once, before any type change. With a
        // fixed format it is left alone and the combo is disabled.
        if (!r || r->one) OldStyleRename(dialog);
        else if (ow::HWND combo = ow::GetDlgItem(dialog, kTypeCombo)) ow::EnableWindow(combo, false);
        if (r) COM_SetDialogId(r->dialogId);
        if (ow::HWND list = ow::GetDlgItem(dialog, kFileList)) {
            int32_t stop = 100;
            ow::SendMessage(list, LB_SETTABSTOPS, 1, intptr_t(&stop));
            // SetWindowLongPtr returns the procedure it replaces, and that is what
            // DLG_SaveListProc forwards to. Losing it would leave the list without its normal
            // behaviour.
            g_save.listProc = ow::WndProc(ow::SetWindowLongPtr(list, ow::GWLP_WNDPROC,
                                                               intptr_t(reinterpret_cast<ow::WndProc>(&DLG_SaveListProc))));
        }
        if (ow::HWND edit = ow::GetDlgItem(dialog, kNameEdit))
            g_save.editProc = ow::WndProc(ow::SetWindowLongPtr(edit, ow::GWLP_WNDPROC,
                                                               intptr_t(reinterpret_cast<ow::WndProc>(&DLG_SaveEditProc))));
        // Lets the first WM_PAINT after this set the network button's text; later paints skip it.
        g_save.firstPaint = true;
        return 1;
    }
    case ow::WM_PAINT:
        if (g_save.firstPaint) {
            g_save.firstPaint = false;
            if (ow::GetDlgItem(dialog, kNetwork)) dlg_SetControlTextId(VXHANDLE(dialog), kNetwork, 3018);
        }
        return 0;
    case ow::WM_NOTIFY: {
        if (!lParam) return 0;
        const auto* n = reinterpret_cast<const ow::NmHdr*>(lParam);
        if (uint32_t(n->code) == od::CDN_TYPECHANGE) {
            if (ow::HWND options = ow::GetDlgItem(dialog, kOptions)) {
                (void)options;   // the template's Options button is not built
            }
            OldStyleRename(dialog);
            return 0;
        }
        if (uint32_t(n->code) != od::CDN_FILEOK) return 0;
        // OK: the folder is remembered, and an existing file confirmed when the UI asks it.
        RememberFolder(dialog);
        const std::string name = od::GetDlgItemText(dialog, kNameEdit);
        char full[FLR_FULLNAME_SIZE];
        // The 2 stands for the separator and the terminator: a folder of 100 characters and a name
        // of 10 need 112 bytes. An empty or overlong name gets no question here and goes on to the
        // dialog's own handling.
        if (name.empty() || strlen(g_save.folder) + name.size() + 2 > sizeof full) return 0;
        // A name starting with a slash is a full path already and must not be joined to the
        // folder.
        if (name[0] == '/' ) CopyBounded(full, sizeof full, name.c_str());
        else if (FLR_FullFileName(full, g_save.folder, name.c_str()) < 0) return 0;
        // The question is asked only for a valid name and only when the UI configuration has it
        // switched on.
        if (!FLR_CheckValidFilename(full, 0, 0) || !CFG_UIconfigured(kUiOverwriteQuestion)) return 0;
        FLR_FileSpec spec{};
        FLR_SplitPath(full, spec.folder, spec.name);
        if (!FLR_FileExists(&spec)) return 0;
        const int32_t answer = MSG_DispInfo(MSGID(kMsgOverwrite), MSG_BOX_QUESTION | MSG_BOX_OKCANCEL, VXLPARAM(full), 0);
        if (answer == MSG_RESULT_CANCEL) {   // the dialog stays
            // Both halves are needed: a dialog procedure returns a notification's result through
            // DWLP_MSGRESULT, and returning 1 says that the message was handled. A nonzero result
            // for CDN_FILEOK keeps the dialog open.
            ow::SetWindowLongPtr(ow::HWND(hook), od::DWLP_MSGRESULT, 1);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// Returns 0 on every path; the outcome is in r->cancelled. A NULL request or object returns before
// that field is written, so a caller cannot read an outcome from it then.
int32_t iDLG_SaveDialog(DLG_SaveDialogRequest* r) {
    if (!r || !r->object) return 0;
    OBJ_Object* object = r->object;
    const uint32_t target = uint32_t(ISL_GetProperty(object, DOC_PROP_SAVE_FORMAT));
    FMT_FormatEntry* formats = FMT_GetPossibleFormats(FMT_GetOutputProperties(FMT_GetDocumentProperties(object)));
    char* file = static_cast<char*>(RMM_AllocName(kSaveFile, 1, __FILE__, __LINE__));
    const Nested nested;
    g_save.names = static_cast<char*>(RMM_AllocName(kNameBuffer, 1, __FILE__, __LINE__));
    // Set before anything can fail, and cleared only once a usable file name has come back.
    r->cancelled = 1;
    if (!file || !g_save.names) {   // no dialog without its buffers: as a cancel
        if (file) RMM_Free(file);
        FreeNames();
        FreeFormats(&formats);
        return 0;
    }
    memset(file, 0, kSaveFile);
    memset(g_save.names, 0, kNameBuffer);
    const bool explorer = UseExplorer();
    const std::string title = dlg_MessageText(r->title, 50);

    // The default name: of the first child's target when the object is stored as its
    // children, or is a page stored in a raster or page-file format.
    OBJ_Object* named = object;
    const bool page = OBJ_GetTypeTrace(object, __FILE__, __LINE__) == OBJ_TYPE_PAGE;
    // Only the default name is taken from the child. The target and format chosen below are still
    // set on the object itself, and an object without children keeps its own name.
    if (target == kComposite || (page && (FMT_IsRasterFormat(FMT_FormatId(target)) || (target & kPageFileBits))))
        if (OBJ_Object* child = OBJ_GetFirstChildTrace(object, __FILE__, __LINE__)) named = child;
    char base[FLR_NAME_SIZE] = {};
    if (OBJ_Object* s = Storage(named)) FLR_GetBaseFilename(s, base);
    if (base[0]) {
        char folder[FLR_FOLDER_SIZE] = {};
        // The folder comes from the object's own storage even when the name came from a child.
        if (OBJ_Object* s = Storage(object)) FLR_GetPath(s, folder);
        CopyBounded(g_save.folder, kFolder, folder);
        // The name is offered without its extension: "plan.tif" is shown as "plan". The old
        // style's hook or the default extension then supplies one that suits the format.
        if (char* dot = strchr(base, '.')) *dot = 0;
    } else {
        const auto* settings = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        const std::string dir = settings ? std::string(settings->documentDir, strnlen(settings->documentDir, sizeof settings->documentDir)) : "";
        // Taken afresh when nothing is remembered or the preferences changed it since it
        // was last taken; the first dialog takes the setting as it finds it.
        const bool changed = g_save.tookDocumentDir && dir != g_save.documentDirTaken;
        // If the user moved to /a while the setting stayed /docs, the dialog opens in /a again.
        // Once the setting becomes /new, that wins over /a.
        if (!g_save.folder[0] || changed) CopyBounded(g_save.folder, kFolder, dir.c_str());
        g_save.documentDirTaken = dir;
        g_save.tookDocumentDir = true;
    }
    CopyBounded(file, kSaveFile, base);

    // One filter entry per possible format; the index maps back to its format. The list
    // is as long as the formats need: a fixed buffer would silently drop the last ones.
    std::string filter;
    std::vector<uint32_t> ids;
    uint32_t index = 0;
    const int32_t count = formats ? LST_Count(formats) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const FMT_FormatEntry& e = formats[i];
        const std::string label(e.label, strnlen(e.label, sizeof e.label));
        std::string extension(e.extension, strnlen(e.extension, sizeof e.extension));
        // tolower is defined only for values of an unsigned char, hence the cast before a possibly
        // negative char reaches it.
        for (char& c : extension) c = char(tolower(uint8_t(c)));
        // An entry without extension still needs a pattern, or the list would end there.
        const std::string pattern = extension.empty() ? "*.*" : "*." + extension;
        // Each hook finds the extension in a different place: ExplorerHook in the description,
        // OldStyleRename in the pattern. Label "TIFF" with extension "TIF" gives "TIFF (*.tif)" or
        // "TIFF" as the description, and "*.tif" as the pattern in both.
        filter += explorer ? label + " (" + pattern + ")" : label;
        filter += '\0';
        filter += pattern;
        filter += '\0';
        // One id is added per filter entry, in the same order, so filter index n belongs to ids[n
        // - 1]. Skipping an entry in only one of the two would assign wrong formats.
        ids.push_back(uint32_t(e.id));
        // The first entry with the object's current format is preselected. If none matches, the
        // index stays 0.
        if (uint32_t(e.id) == target && !index) index = uint32_t(ids.size());
    }
    // The empty string that ends the list. The dialog and Description both stop on it, also when
    // there were no formats at all.
    filter += '\0';

    DLG_OpenFileNameA o{};
    o.structSize = sizeof o;
    o.owner = r->gui.hwnd;
    o.instance = dlg_GetInstance();
    // The dialog and g_save.filter both point into this string, so it must not be changed from
    // here until the dialog has returned.
    o.filter = filter.c_str();
    o.filterIndex = index;
    o.file = file;
    o.maxFile = kSaveFile;
    o.initialDir = g_save.folder;
    o.title = title.c_str();
    o.defExt = FMT_GetFormatExtension(FMT_FormatId(target));
    o.custData = VXLPARAM(r);
    if (r->browse) {
        o.flags = od::OFN_PATHMUSTEXIST | od::OFN_ENABLEHOOK | od::OFN_ENABLETEMPLATE;
        o.templateName = "VDSCN_SAVEASBROWSE";
        if (r->help == 1) o.flags |= od::OFN_SHOWHELP;
    } else {
        o.flags = od::OFN_PATHMUSTEXIST | od::OFN_ENABLEHOOK;
        if (explorer) o.flags |= od::OFN_EXPLORER;
        if (r->help == 1 && COM_HelpIDExists(r->dialogId)) o.flags |= od::OFN_SHOWHELP;
    }
    o.hook = explorer ? &ExplorerHook : &DLG_SaveDlgHook;
    if (r->readOnly == 0) o.flags |= od::OFN_HIDEREADONLY;

    // The hooks run inside the call below, so the record and the filter must be in place before
    // it.
    g_save.record = r;
    g_save.filter = filter.c_str();
    COM_SetDialogId(r->dialogId);
    const bool ok = dlg_GetSaveFileNameUI(&o) != 0;

    if (ok) {
        FLR_FileSpec spec{};
        const size_t length = strnlen(file, kSaveFile);
        // Each part is as large as the whole path buffer, so neither half of the split can overrun
        // it.
        char folder[kSaveFile] = {}, name[kSaveFile] = {};
        // A name or folder too long for a file spec is refused, never cut.
        const char* slash = strrchr(file, '/');
        // For "/a/plan.tif" the folder length is 2 and the rest is 9, the slash being counted with
        // the name. Both must stay below the sizes of the file spec's fields.
        const size_t folderLength = slash ? size_t(slash - file) : 0;
        if (length < kSaveFile && folderLength < FLR_FOLDER_SIZE && length - folderLength < FLR_NAME_SIZE &&
            FLR_SplitPath(file, folder, name) == 0) {
            CopyBounded(spec.folder, sizeof spec.folder, folder);
            CopyBounded(spec.name, sizeof spec.name, name);
            // A path that ends in a slash has no name and is treated as a cancel.
            if (spec.name[0]) {
                r->cancelled = 0;
                // The object takes the new storage's reference.
                if (OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0))
                    ISL_SetProperty(object, DOC_PROP_TARGET, VXLPARAM(storage));
                // An index outside the list, such as 0 for no selection, leaves the object's
                // format as it was.
                if (o.filterIndex >= 1 && o.filterIndex <= ids.size())
                    ISL_SetProperty(object, DOC_PROP_SAVE_FORMAT, VXLPARAM(ids[o.filterIndex - 1]));
                char id[96] = {};
                COM_MakeID(spec.name, id);
                ISL_SetProperty(object, DOC_PROP_SAVE_NAME, VXLPARAM(id));
            }
        }
    }
    RMM_Free(file);
    FreeNames();
    FreeFormats(&formats);
    return 0;
}

// Returns -1 for a NULL record or when the name buffer cannot be had, with the record's result not
// written. Otherwise it returns 0, and x->result is 1 for a chosen file or 2 for none.
int32_t iDLG_ExternalSaveDialog(DLG_ExternalSaveRecord* x) {
    if (!x) return -1;
    const bool explorer = UseExplorer();
    // A local request lets the shared hooks serve a caller that has no object. `one` at 1 keeps
    // the type combo usable, and the zeroed `browse` keeps the browse texts out.
    DLG_SaveDialogRequest hooks{};
    hooks.gui = x->gui;
    hooks.dialogId = x->helpId;
    hooks.one = 1;
    const Nested nested;
    g_save.names = static_cast<char*>(RMM_AllocName(kNameBuffer, 1, __FILE__, __LINE__));
    if (!g_save.names) return -1;
    memset(g_save.names, 0, kNameBuffer);
    CopyBounded(g_save.folder, kFolder, x->folder);

    // The caller's filter in place; a filter without its final "||" within the field
    // still ends there.
    for (char& c : x->filter)
        if (c == '|') c = 0;
    // The last two bytes are forced to zero, so the walk in Description cannot leave the field.
    // The caller's filter keeps its zeros in place of the bars after the call.
    x->filter[sizeof x->filter - 1] = x->filter[sizeof x->filter - 2] = 0;
    const std::string title(x->title, strnlen(x->title, sizeof x->title));
    const std::string defaultName(x->defaultName, strnlen(x->defaultName, sizeof x->defaultName));
    const size_t keptName = strnlen(x->file, sizeof x->file);
    // A default name takes precedence over what the file field holds. Without one, the field's
    // text is offered, unless it has no terminator, in which case the name starts empty.
    if (!defaultName.empty()) CopyBounded(x->file, sizeof x->file, defaultName.c_str());
    else if (keptName == sizeof x->file) x->file[0] = 0;
    // Taken after the default name is applied, so a cancel leaves the name first offered, not the
    // field's earlier content.
    const std::string before(x->file);

    DLG_OpenFileNameA o{};
    o.structSize = sizeof o;
    o.owner = x->gui.hwnd;
    o.instance = dlg_GetInstance();
    o.filter = x->filter;
    o.filterIndex = uint32_t(x->filterIndex);
    o.file = x->file;
    o.maxFile = sizeof x->file;
    o.title = title.c_str();
    o.initialDir = g_save.folder;
    o.flags = od::OFN_PATHMUSTEXIST | od::OFN_ENABLEHOOK;
    if (explorer) o.flags |= od::OFN_EXPLORER;
    if ((x->flags & 1) && COM_HelpIDExists(x->helpId)) o.flags |= od::OFN_SHOWHELP;
    if (x->flags & 2) o.flags |= od::OFN_HIDEREADONLY;
    o.hook = explorer ? &ExplorerHook : &DLG_SaveDlgHook;
    o.custData = VXLPARAM(&hooks);

    g_save.record = &hooks;
    g_save.filter = x->filter;
    COM_SetDialogId(x->helpId);
    bool ok = dlg_GetSaveFileNameUI(&o) != 0;

    std::string full;
    if (ok) {
        full.assign(x->file, strnlen(x->file, sizeof x->file));
        // A name without extension takes the selected type's, from its pattern.
        const size_t leaf = full.find_last_of("\\/");
        // The search starts after the last separator, so a dot in a folder does not count:
        // "/a.b/plan" has no extension and takes the type's.
        if (full.find('.', leaf == std::string::npos ? 0 : leaf + 1) == std::string::npos) {
            const char* d = Description(x->filter, o.filterIndex);
            char extension[kNameBuffer] = {};
            // The pattern is passed here, not the description, so this works for any description
            // text. "*.tif;*.tiff" adds ".tif", while "*.*" yields ".*", which is rejected because
            // a wildcard cannot be part of the name.
            if (d && dlg_DescriptionExtension(d + strlen(d) + 1, extension, sizeof extension) &&
                !strpbrk(extension, "*?"))
                full += extension;
        }
        const size_t cut = full.find_last_of("\\/");
        // "/a/plan.tif" gives "/a" and a bare name gives an empty folder. For "/plan.tif" the
        // separator is at 0 and one character is kept, so the root stays "/" rather than becoming
        // empty.
        const std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut == 0 ? 1 : cut);
        // Each text needs room for its terminator. One that does not fit turns the choice into a
        // cancel, before anything is written to the record.
        ok = full.size() < sizeof x->file && folder.size() < sizeof x->folder;
        if (ok) {
            memcpy(x->file, full.c_str(), full.size() + 1);
            memcpy(x->folder, folder.c_str(), folder.size() + 1);
            x->filterIndex = int32_t(o.filterIndex);
            x->result = 1;
        }
    }
    if (!ok) {
        // The dialog writes into x->file directly, so the name must be put back both after a
        // cancel and after a choice that was too long.
        CopyBounded(x->file, sizeof x->file, before.c_str());
        x->result = 2;
    }
    FreeNames();
    // The caller's folder must not become the start of the next object save. Emptied, it makes
    // iDLG_SaveDialog take Document Dir when the object has no name of its own.
    g_save.folder[0] = 0;
    return 0;
}
