// The attribute dialog of one document, page or layer: the id, file and format it is saved
// to, and the advanced dialog of a raster layer's rotation and image comment.
#include "entinfo.h"

#include <cstring>
#include <string>

#include "opendlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "stndsave.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

enum : int32_t {
    kIdLabel = 4900, kIdEdit = 4901, kFileLabel = 4902, kFileEdit = 4903, kFormatLabel = 4904, kFormatCombo = 4905,
    kBrowse = 4906, kAdvanced = 4907,
    // The ids do not follow the degrees: 270 is 4955 and 180 is 4956. A range over all four
    // buttons therefore runs from kRot0 to kRot180, and the degrees come from kRadios, not from
    // arithmetic on the id.
    kRotationGroup = 4950, kCommentLabel = 4951, kCommentEdit = 4952, kRot0 = 4953, kRot90 = 4954, kRot270 = 4955,
    kRot180 = 4956,
    kAdvancedHelp = 1153, kAdvancedTitle = 146, kBrowseTitle = 517, kBrowseHelp = 1194, kEmptyId = 1127,
    kCommentOnlyFeature = 1078, kFormatTitleMessage = 136,
};
// The first two sizes include the terminating zero, so an id has at most 79 characters and a file
// name 513. kCommentLimit counts characters alone.
constexpr size_t kIdSize = 80, kFileSize = 514, kCommentLimit = 1024;
constexpr uint32_t kKindAllowAll = 0x800;
const char* const kFull = "ALTERXXXATTRIBUTES";
const char* const kAdvancedName = "ALTERXXXATTRIBUTESADVANCED";
const char* const kCommentOnlyName = "ALTERXXXATTRIBUTESADVANCED_COMMENTONLY";

// State of the attribute dialog now open. The helpers reach it as a global, so iDLG_EditEntityInfo
// saves and restores it around each run, which lets one such dialog open inside another.
struct EntityState {
    DLG_EntityInfoRequest* request = nullptr;
    char* openingComment = nullptr;   // what the advanced record held when the dialog opened
    // The list behind the format combo. It must last as long as the dialog and is released after
    // the dialog has closed.
    FMT_FormatEntry* formats = nullptr;
} g_entity;

// A block the advanced dialog must not release on OK: the attribute dialog's Cancel gives
// it back to the record, so releasing it there would leave the caller a freed comment.
const char* g_keepComment = nullptr;

ow::HWND Item(VXHANDLE d, int32_t id) { return ow::GetDlgItem(ow::HWND(d), id); }
void Show(VXHANDLE d, int32_t id, bool on) {
    // A dialog template may lack a control; a missing one is skipped here and in Enable.
    if (ow::HWND h = Item(d, id)) ow::ShowWindow(h, on ? ow::SW_SHOW : ow::SW_HIDE);
}
void Enable(VXHANDLE d, int32_t id, bool on) {
    if (ow::HWND h = Item(d, id)) ow::EnableWindow(h, on);
}
// Mode bits: 1 offers the advanced button, 2 the format combo, 4 the file name, and 0x40 hides
// Browse. Valid once InitEntity has stored the request, as is Object.
int32_t Flags() { return g_entity.request->mode; }
OBJ_Object* Object() { return g_entity.request->layer; }
// Read from the object each time, so a choice made in the combo or the save dialog counts at once.
int32_t TargetFormat() { return int32_t(ISL_GetProperty(Object(), DOC_PROP_SAVE_FORMAT)); }
bool StoresAttributes(int32_t format) { return HEL_TestAttrib(format, 2) || HEL_TestAttrib(format, 3); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name takes the format's extension: after its last "." when that lies in the last
// component, else appended. A result that would not fit leaves the name as it was.
void ApplyExtension(VXHANDLE d, int32_t format) {
    const char* ext = FMT_GetFormatExtension(FMT_FormatId(format));
    if (!ext || !*ext) return;
    std::string name = od::GetDlgItemText(ow::HWND(d), kFileEdit);
    // An empty name stays empty, so the field never shows a bare extension.
    if (name.empty()) return;
    size_t dot = name.rfind('.'), sep = std::string::npos;
    for (size_t i = 0; i < name.size(); ++i)
        if (IsSeparator(name[i])) sep = i;
    // The table's extension may come with or without its dot; both ".tif" and "tif" end as "tif"
    // here, and the dot is added below.
    const std::string bare = *ext == '.' ? ext + 1 : ext;
    // With "tif", "scan.old" becomes "scan.tif", while in "a.b/scan" the dot at 1 lies before the
    // separator at 3, so the result is "a.b/scan.tif".
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) name.resize(dot);
    name += "." + bare;
    if (name.size() >= kFileSize) return;
    od::SetDlgItemText(ow::HWND(d), kFileEdit, name.c_str());
}

// The edit's text as a file storage, or NULL when the text does not make one whole.
OBJ_Object* StorageOf(const std::string& name) {
    if (name.empty() || name.size() >= kFileSize) return nullptr;
    FLR_FileSpec spec{};
    // Each buffer holds the longest name let through above, so the copies below cannot cut
    // anything and the length test sees the true lengths.
    char folder[kFileSize + 1] = "", base[kFileSize + 1] = "";
    // Called without output buffers, simply to learn whether the path can be split.
    if (FLR_SplitPath(name.c_str(), nullptr, nullptr) < 0) return nullptr;
    // Split into our own buffers first: a part that does not fit the file specification record is refused, never cut.
    const size_t k = name.find_last_of("\\/");
    if (k == std::string::npos) {
        snprintf(base, sizeof base, "%s", name.c_str());
    } else {
        // A separator at position 0 is the root and is kept: "/scan.tif" gives folder "/" and name
        // "scan.tif", while "/in/scan.tif" gives "/in".
        snprintf(folder, sizeof folder, "%s", name.substr(0, k == 0 ? 1 : k).c_str());
        snprintf(base, sizeof base, "%s", name.c_str() + k + 1);
    }
    // A part as long as its field would leave no room for the terminating zero, hence >=.
    if (strlen(folder) >= sizeof spec.folder || strlen(base) >= sizeof spec.name) return nullptr;
    FLR_SplitPath(name.c_str(), spec.folder, spec.name);
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// Shows the object's target as a full path, or an empty field when it has none. The two extra
// characters leave room for a separator and the terminating zero.
void ShowStorage(VXHANDLE d) {
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = "";
    if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(Object(), DOC_PROP_TARGET))) FLR_GetFullFilename(s, full);
    od::SetDlgItemText(ow::HWND(d), kFileEdit, full);
}

// Text that makes no storage leaves the object's present target in place.
void SetStorageFromEdit(VXHANDLE d) {
    if (OBJ_Object* s = StorageOf(od::GetDlgItemText(ow::HWND(d), kFileEdit)))
        ISL_SetProperty(Object(), DOC_PROP_TARGET, VXLPARAM(s));
}

// The item data of the selected entry, which is the format code and not its position in the list.
int32_t SelectedFormat(VXHANDLE d) { return dlg_GetComboSelData(d, kFormatCombo); }

void InitEntity(VXHANDLE d, DLG_EntityInfoRequest* r) {
    // Must come first: Flags and Object read the request through g_entity.
    g_entity.request = r;
    static const int32_t labels[][2] = {{kIdLabel, 130}, {kFileLabel, 128}, {kFormatLabel, 129}, {kBrowse, 2965},
                                        {kAdvanced, 124}, {vx::dlg::kIdCancel, vx::dlg::kMsgCancel},
                                        {vx::dlg::kIdHelp, vx::dlg::kMsgHelp}, {0, 0}};
    static const uint16_t stack[] = {vx::dlg::kIdHelp, vx::dlg::kIdCancel, vx::dlg::kIdOk, 0};
    DLG_DialogStart start{r->dialogId, r->caption, labels, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    dlg_SetControlTextId(d, vx::dlg::kIdOk, r->okButton);
    // The limit binds what the user types, not text set by the program, so OkEntity checks the
    // length of the id again.
    od::SendDlgItemMessage(ow::HWND(d), kIdEdit, oc::EM_LIMITTEXT, kIdSize - 1, 0);
    od::SendDlgItemMessage(ow::HWND(d), kFileEdit, oc::EM_LIMITTEXT, kFileSize - 1, 0);
    const auto* id = reinterpret_cast<const char*>(ISL_GetProperty(Object(), DOC_PROP_SAVE_NAME));
    od::SetDlgItemText(ow::HWND(d), kIdEdit, id ? id : "");
    ShowStorage(d);
    const bool advanced = (Flags() & 1) && r->raster;
    Show(d, kAdvanced, advanced);
    // The button is offered but disabled when the target format stores neither attribute;
    // FormatChanged updates it after another choice.
    if (advanced) Enable(d, kAdvanced, StoresAttributes(TargetFormat()));
    const bool format = Flags() & 2;
    Show(d, kFormatLabel, format);
    Show(d, kFormatCombo, format);
    if (format) {
        uint32_t kind = FMT_GetDocumentProperties(Object());
        if (r->caption == kFormatTitleMessage) kind |= kKindAllowAll;
        g_entity.formats = dlg_FillFormatCombo(VXHANDLE(Item(d, kFormatCombo)), kind, TargetFormat());
        // Works on the text ShowStorage has put into the edit and on the combo's selection, so it
        // has to follow both.
        ApplyExtension(d, SelectedFormat(d));
    }
    const bool file = Flags() & 4;
    Show(d, kFileLabel, file);
    Show(d, kFileEdit, file);
    Show(d, kBrowse, file && !(Flags() & 0x40));
    // The pointer itself is kept, not a copy of the text: a different pointer in the record later
    // means the comment was edited.
    if (r->raster) g_entity.openingComment = r->raster->text;
}

// After OK the record owns the edited comment; the one it held at the start is released.
void KeepEditedComment() {
    DLG_RasterAttributes* a = g_entity.request->raster;
    // If the dialog opened with block A and the advanced dialog was confirmed twice, giving B and
    // then C, B was released by the second OK; A goes here and C stays with the record.
    if (a && a->text != g_entity.openingComment && g_entity.openingComment) RMM_Free(g_entity.openingComment);
    g_entity.openingComment = nullptr;
}

// Checks the fields and writes them to the object; false keeps the dialog open for a correction.
bool OkEntity(VXHANDLE d) {
    if (Flags() & 4) {
        const std::string name = od::GetDlgItemText(ow::HWND(d), kFileEdit);
        if (!FLR_CheckValidFilename(name.c_str(), 1, 1)) return false;
        OBJ_Object* s = StorageOf(name);
        if (!s) return false;
        ISL_SetProperty(Object(), DOC_PROP_TARGET, VXLPARAM(s));
    }
    const std::string id = od::GetDlgItemText(ow::HWND(d), kIdEdit);
    if (id.empty() || id.size() >= kIdSize) {
        MSG_DispError_Named(0, 0, MSGID(kEmptyId), 0, 0, __FILE__, __LINE__);
        ow::SetFocus(Item(d, kIdEdit));
        return false;
    }
    ISL_SetProperty(Object(), DOC_PROP_SAVE_NAME, VXLPARAM(id.c_str()));
    // Without mode bit 2 the combo was never filled, so its selection must not be written.
    if (Flags() & 2) ISL_SetProperty(Object(), DOC_PROP_SAVE_FORMAT, SelectedFormat(d));
    // Last, after every check has passed: a refused OK must leave the opening comment alive for a
    // later Cancel.
    KeepEditedComment();
    return true;
}

// Undoes comment edits: the block from the advanced dialog is released and the opening one goes
// back into the record. The text can be null after a failed allocation. Equal pointers mean there
// is nothing to undo.
void CancelEntity() {
    DLG_RasterAttributes* a = g_entity.request->raster;
    if (a && a->text != g_entity.openingComment) {
        if (a->text) RMM_Free(a->text);
        a->text = g_entity.openingComment;
    }
}

void FormatChanged(VXHANDLE d) {
    const int32_t f = SelectedFormat(d);
    // Stored at once, because Advanced takes the format from the object when it decides whether
    // rotation is available.
    ISL_SetProperty(Object(), DOC_PROP_SAVE_FORMAT, f);
    Enable(d, kAdvanced, FMT_IsWritableRasterFormat(FMT_FormatId(f)) && StoresAttributes(f));
    ApplyExtension(d, f);
}

void Browse(VXHANDLE d) {
    // The save dialog works on the object, so the typed name and chosen format are written there
    // first and its result is read back from there afterwards.
    SetStorageFromEdit(d);
    if (Flags() & 2) ISL_SetProperty(Object(), DOC_PROP_SAVE_FORMAT, SelectedFormat(d));
    DLG_SaveDialogRequest s{};
    COM_InitGUI(&s.gui);
    s.gui.hwnd = d;
    s.object = Object();
    s.title = kBrowseTitle;
    s.readOnly = 0;
    s.help = 1;
    s.one = (Flags() & 2) ? 1 : 0;
    s.dialogId = kBrowseHelp;
    s.browse = 0;
    const int32_t r = iDLG_SaveDialog(&s);
    if (r == 0 && s.cancelled != 1) {
        if (Flags() & 2) {
            // A format that is not in this combo's list gives a negative position and leaves the
            // selection as it is.
            const int32_t at = dlg_FindComboData(d, kFormatCombo, TargetFormat());
            if (at >= 0) od::SendDlgItemMessage(ow::HWND(d), kFormatCombo, oc::CB_SETCURSEL, uint32_t(at), 0);
        }
        ShowStorage(d);
    }
    // The save dialog ran under its own id; this one's is put back whether a file was chosen or
    // not.
    COM_SetDialogId(g_entity.request->dialogId);
}

void Advanced(VXHANDLE d) {
    DLG_RasterAttributes* a = g_entity.request->raster;
    if (!a) return;
    // Worked out at each opening, since the format may have changed in between. 1 leaves the
    // rotation buttons usable, any other value disables them.
    a->spare[0] = (ISL_GetProperty(Object(), DOC_PROP_LAYER_KIND) == 1 && HEL_TestAttrib(TargetFormat(), 2)) ? 1 : 0;
    a->spare[1] = 0;
    const char* const outer = g_keepComment;
    // Holds just for this run and then returns to its former value. Otherwise OkAdvanced would
    // release the block that CancelEntity may have to give back.
    g_keepComment = g_entity.openingComment;
    dlg_AdvancedAttributes(d, a);
    g_keepComment = outer;
    COM_SetDialogId(g_entity.request->dialogId);
}

VXLPARAM EntityProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: InitEntity(d, reinterpret_cast<DLG_EntityInfoRequest*>(lp)); return 1;
    case ow::WM_COMMAND:
        switch (int32_t(wp & 0xFFFF)) {
        case vx::dlg::kIdOk:
            if (OkEntity(d)) od::EndDialog(ow::HWND(d), 1);
            return 1;
        case vx::dlg::kIdCancel:
            CancelEntity();
            od::EndDialog(ow::HWND(d), 2);
            return 1;
        case kFormatCombo: FormatChanged(d); return 1;
        case kBrowse: Browse(d); return 1;
        case kAdvanced: Advanced(d); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// ---- the advanced dialog ----------------------------------------------------------------

struct RadioDegrees {
    int32_t id, degrees;
};
constexpr RadioDegrees kRadios[] = {{kRot0, 0}, {kRot90, 90}, {kRot180, 180}, {kRot270, 270}};

void InitAdvanced(VXHANDLE d, DLG_RasterAttributes* a) {
    // Kept with the window, so AdvancedProc finds the record on later messages without a global.
    ow::SetWindowLongPtr(ow::HWND(d), od::DWLP_USER, intptr_t(a));
    static const int32_t labels[][2] = {{kRotationGroup, 144}, {kRot0, 140}, {kRot90, 142}, {kRot180, 141},
                                        {kRot270, 143}, {kCommentLabel, 139}, {vx::dlg::kIdOk, vx::dlg::kMsgOk},
                                        {vx::dlg::kIdCancel, vx::dlg::kMsgCancel},
                                        {vx::dlg::kIdHelp, vx::dlg::kMsgHelp}, {0, 0}};
    static const uint16_t stack[] = {vx::dlg::kIdHelp, vx::dlg::kIdCancel, vx::dlg::kIdOk, 0};
    DLG_DialogStart start{kAdvancedHelp, kAdvancedTitle, labels, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    // The same procedure serves both templates, so each group is set up only if its controls
    // exist.
    if (Item(d, kRot0)) {
        // The fallback for degrees outside the table: 45 matches no entry and shows as 0. The
        // record keeps its value until a button is clicked.
        int32_t checked = kRot0;
        for (const RadioDegrees& r : kRadios)
            if (r.degrees == a->word) checked = r.id;
        od::CheckRadioButton(ow::HWND(d), kRot0, kRot180, checked);
        if (a->spare[0] != 1) {
            Enable(d, kRotationGroup, false);
            for (const RadioDegrees& r : kRadios) Enable(d, r.id, false);
        }
    }
    if (Item(d, kCommentEdit)) {
        if (a->text) {
            od::SendDlgItemMessage(ow::HWND(d), kCommentEdit, oc::EM_LIMITTEXT, kCommentLimit, 0);
            od::SetDlgItemText(ow::HWND(d), kCommentEdit, a->text);
        }
        if (a->attribute3 == 0 || CFG_UIconfigured(kCommentOnlyFeature)) Enable(d, kCommentEdit, false);
    }
}

void OkAdvanced(VXHANDLE d, DLG_RasterAttributes* a) {
    if (!Item(d, kCommentEdit)) return;
    std::string text = od::GetDlgItemText(ow::HWND(d), kCommentEdit);
    if (text.size() > kCommentLimit) text.resize(kCommentLimit);
    // The new block is filled from a copy of the edit's text, so the old comment can go before the
    // copy. If the allocation fails the record ends with no comment.
    auto* block = static_cast<char*>(RMM_AllocName(text.size() + 2, 1, VX_HERE));
    // A block from an earlier OK is released here. With g_keepComment null, as for a caller
    // outside the attribute dialog, whatever block the record held is released, so it must come
    // from RMM.
    if (a->text && a->text != g_keepComment) RMM_Free(a->text);
    a->text = block;
    if (block) memcpy(block, text.c_str(), text.size() + 1);
}

VXLPARAM AdvancedProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    // Still null when WM_INITDIALOG arrives, which is why that case takes the record from lp and
    // the others test the pointer.
    auto* a = reinterpret_cast<DLG_RasterAttributes*>(ow::GetWindowLongPtr(ow::HWND(d), od::DWLP_USER));
    switch (m) {
    case od::WM_INITDIALOG: InitAdvanced(d, reinterpret_cast<DLG_RasterAttributes*>(lp)); return 1;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF);
        for (const RadioDegrees& r : kRadios)
            if (id == r.id && a) {
                od::CheckRadioButton(ow::HWND(d), kRot0, kRot180, id);
                // The record takes the degrees at the click, which leaves OkAdvanced just the
                // comment to store.
                a->word = r.degrees;
                return 1;
            }
        if (id == vx::dlg::kIdOk) {
            if (a) OkAdvanced(d, a);
            od::EndDialog(ow::HWND(d), 1);
            return 1;
        }
        if (id == vx::dlg::kIdCancel) {
            od::EndDialog(ow::HWND(d), 2);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

} // namespace

// Returns 1 for OK, 2 for Cancel and -1 without a record. A nonzero spare[1] selects the
// comment-only template, so callers must set it beforehand.
int32_t dlg_AdvancedAttributes(VXHANDLE owner, DLG_RasterAttributes* record) {
    if (!record) return -1;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = owner;
    return int32_t(DLG_RUN(&gui, record->spare[1] ? kCommentOnlyName : kAdvancedName, AdvancedProc, VXLPARAM(record)));
}

int32_t iDLG_EditEntityInfo(const COM_GUI* gui, DLG_EntityInfoRequest* request) {
    if (!request || !request->layer) return -1;
    const EntityState outer = g_entity;
    g_entity = EntityState{};
    const int32_t r = int32_t(DLG_RUN(gui, kFull, EntityProc, VXLPARAM(request)));
    // The list is released once the dialog and its combo are gone, and before g_entity is
    // restored, which would lose the pointer.
    if (g_entity.formats) LST_DeleteItems(reinterpret_cast<void**>(&g_entity.formats), sizeof(FMT_FormatEntry), 0,
                                          LST_Count(g_entity.formats));
    g_entity = outer;
    return r;
}
