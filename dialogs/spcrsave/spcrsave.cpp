// The save-as targets dialog. Every edit takes effect on the objects at once (each
// keystroke in the id and file edits, each format choice), so Cancel undoes nothing: the
// core saves afterwards only on OK.
#include "spcrsave.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "entinfo.h"
#include "listman.h"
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
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Shows the object to be saved as a tree of documents, pages and layers, and lets the user give
// each its id, target file and format. iDLG_SaveAs sets up one shared state and runs SaveAsProc;
// Init builds the tree and picks the first line to edit. An edit is written to the current
// object's properties, then the tree marks are worked out again from those properties and the list
// is refilled. The controls must therefore be applied before the current object changes, and the
// marks refreshed before the list is drawn.
enum : int32_t {
    kHeading = 5200, kList = 5201, kIdLabel = 5202, kIdEdit = 5203, kFileLabel = 5204, kFileEdit = 5205,
    kFormatLabel = 5206, kFormatCombo = 5207, kBrowse = 5208, kKind = 5210, kOptions = 5211, kColumn = 5212,
    kHint = 5213,
};
enum : int32_t { kHelpId = 1104, kBrowseTitle = 517, kBrowseHelp = 1194, kMsgCannotSave = 2963 };
constexpr uint32_t kComposite = FMT_DOCUMENT_PACKAGE, kSourceFormat = 0x1130000, kMultiPageSet = FMT_MPAGE_DAS,
                   kPageList = FMT_MPAGE_KZOPAGE, kPdf = FMT_PDF, kPageFileBits = 0x8000000 | 0x2000000;
// Bits of a format's properties. The first means that children keep targets of their own, the
// second that the format can hold children in its own file.
constexpr uint32_t kKeepsChildrenApart = 0x2000, kHoldsChildren = 0x1000;
// Both sizes include the closing zero, so the edits are limited to 513 and 79 characters.
constexpr size_t kFileSize = 514, kIdSize = 80;
constexpr int32_t kSpaceKey = 0x20;
// How many numbered page names are tried before a page keeps the target it has.
constexpr uint32_t kNameTries = 100000;
const char* const kTemplate = "SAVEAS";

// The state owns the tree and the format list, which are released when the dialog ends. The
// request and the current object are borrowed from the caller. An empty format list tells
// UpdateControls that the combo must be built for a newly chosen object.
struct SaveAsState {
    DLG_SaveAsRequest* request = nullptr;
    OBJ_Object* root = nullptr;       // the list tree
    OBJ_Object* current = nullptr;    // the object the controls show
    FMT_FormatEntry* formats = nullptr;
    bool fileShown = false, formatShown = false;
} g_saveAs;

ow::HWND Dlg(VXHANDLE d) { return ow::HWND(d); }
ow::HWND Item(VXHANDLE d, int32_t id) { return ow::GetDlgItem(Dlg(d), id); }
void Show(VXHANDLE d, int32_t id, bool on) {
    // A control the template does not have is passed over silently.
    if (ow::HWND h = Item(d, id)) ow::ShowWindow(h, on ? ow::SW_SHOW : ow::SW_HIDE);
}
intptr_t ToItem(VXHANDLE d, int32_t id, uint32_t m, uintptr_t wp, intptr_t lp) {
    return od::SendDlgItemMessage(Dlg(d), id, m, wp, lp);
}

int32_t TypeOf(OBJ_Object* o) { return OBJ_GetTypeTrace(o, __FILE__, __LINE__); }
OBJ_Object* FirstChild(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, __FILE__, __LINE__); }
OBJ_Object* Next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, __FILE__, __LINE__); }
OBJ_Object* Parent(OBJ_Object* o) { return OBJ_GetParentTrace(o, __FILE__, __LINE__); }
bool IsLayer(OBJ_Object* o) { return TypeOf(o) == OBJ_TYPE_LAYER; }
bool IsPage(OBJ_Object* o) { return TypeOf(o) == OBJ_TYPE_PAGE; }
int32_t Children(OBJ_Object* o) {
    int32_t n = 0;
    for (OBJ_Object* c = FirstChild(o); c; c = Next(c)) ++n;
    return n;
}
uint32_t Target(OBJ_Object* o) { return uint32_t(ISL_GetProperty(o, DOC_PROP_SAVE_FORMAT)); }
// The storage returned still belongs to the object. Callers here only read it, or add a reference
// before giving it to another object.
OBJ_Object* Storage(OBJ_Object* o, int32_t property = DOC_PROP_TARGET) {
    return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, property));
}
bool Raster(uint32_t f) { return FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER; }
// Formats whose objects' children go each into a file of their own.
bool PageFileKind(uint32_t f) { return Raster(f) || (f & kPageFileBits) || f == kComposite; }

std::string FullName(OBJ_Object* storage) {
    char full[FLR_FULLNAME_SIZE + FLR_NAME_SIZE] = "";
    // Without a storage the result is an empty name, so an object that has no target can be
    // compared like the others.
    if (storage) FLR_GetFullFilename(storage, full);
    return full;
}

// The text as a file storage, or NULL when a part would not fit a file spec (refused,
// never cut into another name).
OBJ_Object* StorageOf(const std::string& name) {
    if (name.empty() || name.size() >= kFileSize) return nullptr;
    const size_t k = name.find_last_of("\\/");
    // A separator in first place is the root and is kept as the folder: "/a" gives "/" and "a",
    // while "dir/a" gives "dir" and "a".
    const std::string folder = k == std::string::npos ? std::string() : name.substr(0, k == 0 ? 1 : k);
    const std::string base = k == std::string::npos ? name : name.substr(k + 1);
    FLR_FileSpec spec{};
    if (base.empty() || folder.size() >= sizeof spec.folder || base.size() >= sizeof spec.name) return nullptr;
    memcpy(spec.folder, folder.c_str(), folder.size() + 1);
    memcpy(spec.name, base.c_str(), base.size() + 1);
    // The new storage belongs to the caller, who must hand it to an object or destroy it.
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// The file layer's comparison answers 1 for the same path.
bool SamePath(const std::string& a, const std::string& b) { return FLR_PathCmp(a.c_str(), b.c_str(), 0, 0) != 0; }

bool FileExists(const std::string& full) {
    FLR_FileSpec spec{};
    const size_t k = full.find_last_of("\\/");
    // A name without a folder is never reported as existing, and neither is one too long for the
    // file spec.
    if (k == std::string::npos || k >= sizeof spec.folder || full.size() - k - 1 >= sizeof spec.name) return false;
    memcpy(spec.folder, full.c_str(), k == 0 ? 1 : k);
    // The count includes the closing zero: for "a/b.c" the separator is at 1 and the length is 5,
    // so four bytes are copied.
    memcpy(spec.name, full.c_str() + k + 1, full.size() - k);
    return FLR_FileExists(&spec) != 0;
}

// Everything after the last "." of the last component is replaced, else "." and the
// extension appended; an empty name stays empty.
std::string WithExtension(std::string name, const char* extension) {
    if (name.empty() || !extension || !*extension) return name;
    // The extension may come with or without its dot; exactly one is written.
    const char* bare = *extension == '.' ? extension + 1 : extension;
    const size_t dot = name.rfind('.'), sep = name.find_last_of("\\/");
    // A dot in a folder does not count: "v1.2/page" becomes "v1.2/page.ext" and the folder stays
    // whole.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) name.erase(dot);
    return name + "." + bare;
}

void FreeFormats() {
    if (g_saveAs.formats)
        LST_DeleteItems(reinterpret_cast<void**>(&g_saveAs.formats), sizeof(FMT_FormatEntry), 0,
                        LST_Count(g_saveAs.formats));
    g_saveAs.formats = nullptr;
}

// List and combo are dropped together, because the hint for a combo line is looked up in the list.
// Leaving the list empty also makes the next UpdateControls rebuild both.
void DropFormats(VXHANDLE d) {
    FreeFormats();
    ToItem(d, kFormatCombo, oc::CB_RESETCONTENT, 0, 0);
}

const FMT_FormatEntry* EntryOf(uint32_t id) {
    const int32_t n = g_saveAs.formats ? LST_Count(g_saveAs.formats) : 0;
    for (int32_t i = 0; i < n; ++i)
        if (uint32_t(g_saveAs.formats[i].id) == id) return &g_saveAs.formats[i];
    return nullptr;
}

uint32_t SelectedFormat(VXHANDLE d) {
    const intptr_t at = ToItem(d, kFormatCombo, oc::CB_GETCURSEL, 0, 0);
    // Answers 0 when nothing is selected; callers that store the result must make sure the combo
    // has lines.
    return at < 0 ? 0 : uint32_t(ToItem(d, kFormatCombo, oc::CB_GETITEMDATA, uintptr_t(at), 0));
}

// ---- tree marks ----------------------------------------------------------------------

void SetField(DLG_ListNode* n, uint32_t field, bool on) {
    // Setting only adds bits, while clearing empties the whole field. field & -field is the lowest
    // set bit and places the mask: a field whose lowest bit is 0x100 clears the mask shifted up by
    // 8.
    if (on) n->flags |= field;
    else n->flags &= ~(kNodeFieldMask * (field & -field));
}

// Reaches the direct children only; deeper lines stay as they are.
void ShowChildren(OBJ_Object* node) {
    for (OBJ_Object* c = FirstChild(node); c; c = Next(c))
        if (DLG_ListNode* cd = dlg_NodeData(c)) cd->flags |= kNodeShown;
}

bool Absorbs(OBJ_Object* o) {
    // Relies on documents and pages having type numbers below the layer's. An object without
    // children counts too, since the test is for at most one.
    return (TypeOf(o) < OBJ_TYPE_LAYER) && Children(o) <= 1 && PageFileKind(Target(o));
}

// Absorbed lines: documents and pages stored as their one child, drawn grey and open.
void MarkAbsorbed(OBJ_Object* node) {
    for (OBJ_Object* n = node; n; n = Next(n)) {
        DLG_ListNode* d = dlg_NodeData(n);
        if (!d || !d->object || TypeOf(d->object) > OBJ_TYPE_PAGE) continue;
        const bool absorbed = Absorbs(d->object);
        // The grey mark is set or cleared on each pass, but the open state below is only ever set:
        // a line that stops being absorbed stays open.
        SetField(d, kNodeGrey, absorbed);
        if (absorbed) {
            d->flags |= kNodeExpanded;
            ShowChildren(n);
        }
        if (TypeOf(d->object) < OBJ_TYPE_PAGE) MarkAbsorbed(FirstChild(n));
    }
}

void MarkExpansion(OBJ_Object* node) {
    for (OBJ_Object* n = node; n; n = Next(n)) {
        DLG_ListNode* d = dlg_NodeData(n);
        if (!d || !d->object) continue;
        // For these formats the children have targets of their own, so the line is marked fixed
        // and opened to keep them in view.
        const bool fixed = (FMT_GetFormatProperties(FMT_FormatId(Target(d->object))) & kKeepsChildrenApart) != 0;
        SetField(d, kNodeFixed, fixed);
        if (fixed) {
            d->flags |= kNodeExpanded;
            ShowChildren(n);
        }
        MarkExpansion(FirstChild(n));
    }
}

void MarkFiles(OBJ_Object* node, bool shown) {
    for (OBJ_Object* n = node; n; n = Next(n)) {
        DLG_ListNode* d = dlg_NodeData(n);
        if (!d || !d->object) continue;
        // Reads the grey mark, so MarkAbsorbed must have run before. A grey line shows no file
        // name, because its single child carries it.
        SetField(d, kNodeFileName, shown && !(d->flags & (kNodeFieldMask << 8)));
        const uint32_t f = Target(d->object);
        // Once a format keeps its children inside its own file, no line below it shows a name,
        // however deep it lies. Formats that give each child a separate file do not end the
        // display.
        const bool inside = (FMT_GetFormatProperties(FMT_FormatId(f)) & kHoldsChildren) && !PageFileKind(f);
        MarkFiles(FirstChild(n), shown && !inside);
    }
}

// MarkFiles comes last because it depends on the grey marks set by the step before it.
void MarkTree() {
    MarkExpansion(g_saveAs.root);
    MarkAbsorbed(g_saveAs.root);
    MarkFiles(g_saveAs.root, true);
}

// ---- the list -------------------------------------------------------------------------

void SelectCurrent(VXHANDLE d) {
    OBJ_Object* node = dlg_FindNodeOfObject(g_saveAs.current, g_saveAs.root);
    // The list holds visible lines only, so the node is turned into its visible index. Without a
    // node the selection is left alone.
    if (node) ToItem(d, kList, ow::LB_SETCURSEL, uintptr_t(dlg_GetNodeIndex(node, g_saveAs.root)), 0);
}

void Refill(VXHANDLE d) {
    dlg_ListRefill(d, kList, g_saveAs.root);
    // Refilling replaces the lines, so the current object's line has to be selected again.
    SelectCurrent(d);
}

bool LineAbsorbed(OBJ_Object* o) {
    const DLG_ListNode* n = dlg_NodeData(dlg_FindNodeOfObject(o, g_saveAs.root));
    return n && (n->flags & (kNodeFieldMask << 8));
}

// ---- the controls of the current object ----------------------------------------------

void ShowFileControls(VXHANDLE d, bool on) {
    Show(d, kFileLabel, on);
    Show(d, kFileEdit, on);
    // Option bit 0x40 keeps Browse hidden even when the file name can be edited.
    Show(d, kBrowse, on && !(g_saveAs.request->options & 0x40));
}
void ShowFormatControls(VXHANDLE d, bool on) {
    Show(d, kFormatLabel, on);
    Show(d, kFormatCombo, on);
    Show(d, kHint, on);
}
bool OptionsFor(uint32_t f) { return FMT_IsWritableRasterFormat(FMT_FormatId(f)) && HEL_TestAttrib(int32_t(f), 3); }

// Whether an ancestor's format leaves its children files of their own.
bool StoresApart(OBJ_Object* ancestor, OBJ_Object* object) {
    const uint32_t f = Target(ancestor);
    if ((FMT_GetFormatProperties(FMT_FormatId(f)) & kKeepsChildrenApart) || PageFileKind(f)) return true;
    // A PDF depends on the document the object sits in: if the object's parent has either of these
    // two property bits, the object is stored inside the PDF and has no target of its own.
    if (f != kPdf) return false;
    const uint32_t p = FMT_GetDocumentProperties(Parent(object));
    return !(p & 0x200) && !(p & 0x400);
}

void ShowHint(VXHANDLE d) {
    const FMT_FormatEntry* e = EntryOf(SelectedFormat(d));
    od::SetDlgItemText(Dlg(d), kHint, e && e->hint ? e->hint : "");
}

uint32_t Preselected(OBJ_Object* o) {
    const uint32_t f = Target(o);
    // A page whose target is a raster or page file format is shown as composite, since the page
    // itself is then only the frame around its layer.
    return IsPage(o) && (Raster(f) || (f & kPageFileBits)) ? kComposite : f;
}

void BuildFormats(VXHANDLE d, OBJ_Object* o) {
    uint32_t kind = FMT_GetDocumentProperties(o);
    // A document or page with at most one child is also offered the formats of these two kinds.
    if (!IsLayer(o) && Children(o) <= 1) kind |= 0x20 | 0x40;
    const VXHANDLE combo = VXHANDLE(Item(d, kFormatCombo));
    ToItem(d, kFormatCombo, oc::CB_RESETCONTENT, 0, 0);
    g_saveAs.formats = dlg_FillFormatCombo(combo, kind, int32_t(Preselected(o)));
    // Taken before the source format may be added, so the last branch still knows that the normal
    // list was empty.
    const bool empty = !g_saveAs.formats || LST_Count(g_saveAs.formats) == 0;
    const uint32_t source = uint32_t(ISL_GetProperty(o, DOC_PROP_FORMAT));
    // Keeping the source format is offered only for an object that validates, and then either when
    // its source has this format bit or when there is nothing else to choose.
    if (DOC_Validate(o, 5, 1, 0) == 1 && ((source & 0x2000000) || empty)) {
        if (g_saveAs.formats) FMT_AddSourceFormat(&g_saveAs.formats);
        if (g_saveAs.formats && uint32_t(g_saveAs.formats[0].id) == kSourceFormat) {
            // One byte longer than the label field and zeroed, so a label that fills its field
            // completely still ends.
            char label[sizeof g_saveAs.formats[0].label + 1] = {};
            memcpy(label, g_saveAs.formats[0].label, sizeof g_saveAs.formats[0].label);
            // Goes to the top of the combo, matching its place as the first entry of the list.
            const intptr_t at = ToItem(d, kFormatCombo, oc::CB_INSERTSTRING, 0, intptr_t(label));
            if (at >= 0) ToItem(d, kFormatCombo, oc::CB_SETITEMDATA, uintptr_t(at), intptr_t(kSourceFormat));
            // When it is the only choice it is stored at once, since the user has no other line to
            // change to.
            if (LST_Count(g_saveAs.formats) == 1) ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, VXLPARAM(kSourceFormat));
        }
    }
    if (Target(o) == kSourceFormat) {
        ToItem(d, kFormatCombo, oc::CB_SETCURSEL, 0, 0);
        // Corrects the value UpdateControls worked out earlier; the file controls are shown or
        // hidden only after this call.
        g_saveAs.fileShown = false;
    } else if (empty) {
        ToItem(d, kFormatCombo, oc::CB_SETCURSEL, 0, 0);
    }
}

void SelectPreselected(VXHANDLE d, OBJ_Object* o) {
    const int32_t at = dlg_FindComboData(d, kFormatCombo, int32_t(Preselected(o)));
    if (at >= 0) ToItem(d, kFormatCombo, oc::CB_SETCURSEL, uintptr_t(at), 0);
}

void UpdateControls(VXHANDLE d) {
    OBJ_Object* o = g_saveAs.current;
    if (!o) return;
    const int32_t type = TypeOf(o);
    // The caption names the kind of object: a layer has two texts by its layer kind, a page one,
    // and a document one of two, depending on whether it has a parent.
    const int32_t kind = type == OBJ_TYPE_LAYER ? (ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == 1 ? 507 : 515)
                         : type == OBJ_TYPE_PAGE ? 506
                         : Parent(o)              ? 514
                                                  : 505;
    dlg_SetControlTextId(d, kKind, kind);

    // Saved inside an ancestor's own file, an object has no file or format of its own.
    bool shown = true;
    // The object being saved keeps its own file whatever lies above it. For the others a single
    // ancestor that stores its contents inside itself is enough to hide both file and format.
    if (o != g_saveAs.request->object)
        for (OBJ_Object* a = Parent(o); a; a = Parent(a))
            if (!StoresApart(a, o)) {
                shown = false;
                break;
            }
    g_saveAs.fileShown = g_saveAs.formatShown = shown;
    // Narrows the file only: an absorbed line can still be given a format although its name
    // belongs to its child.
    if (LineAbsorbed(o) || Target(o) == kSourceFormat) g_saveAs.fileShown = false;

    const auto* id = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_SAVE_NAME));
    // Reads at most 79 characters, so a stored name without an end in that range is cut and not
    // read past.
    od::SetDlgItemText(Dlg(d), kIdEdit, id ? std::string(id, strnlen(id, kIdSize - 1)).c_str() : "");
    if (g_saveAs.fileShown) od::SetDlgItemText(Dlg(d), kFileEdit, FullName(Storage(o)).c_str());
    if (g_saveAs.formatShown) {
        // The list is empty after a change of object and is built then; otherwise the combo is
        // kept and just the selection follows the object's format.
        if (!g_saveAs.formats) BuildFormats(d, o);
        else SelectPreselected(d, o);
    }
    Show(d, kOptions, g_saveAs.formatShown && OptionsFor(Target(o)));
    ShowFileControls(d, g_saveAs.fileShown);
    ShowFormatControls(d, g_saveAs.formatShown);
    ShowHint(d);
}

// ---- applying the edits ---------------------------------------------------------------

// The file edit's name becomes the target when it names another file. With `check` a name
// that fails the check (which says why) is not applied and false is returned.
bool ApplyFileEdit(VXHANDLE d, bool check) {
    // A hidden file edit has nothing to apply and counts as success, or OK would be blocked for
    // objects without a file of their own.
    if (!g_saveAs.fileShown || !g_saveAs.current) return true;
    char text[kFileSize] = "";
    dlg_GetDlgItemTextInCharset(0, d, kFileEdit, text, int32_t(sizeof text));
    const std::string name = text;
    if (check && !FLR_CheckValidFilename(name.c_str(), 1, 1)) return false;
    OBJ_Object* s = StorageOf(name);
    // A name that cannot become a file spec, such as a half-typed "folder/", is passed over during
    // typing but stops a checked call.
    if (!s) return !check;
    // An unchanged path keeps the object's present storage. The new one is then destroyed here,
    // because nobody else takes its reference.
    if (!SamePath(FullName(s), FullName(Storage(g_saveAs.current))))
        ISL_SetProperty(g_saveAs.current, DOC_PROP_TARGET, VXLPARAM(s));   // the object takes the reference
    else
        OBJ_DestroyObjectTrace(s, __FILE__, __LINE__);
    return true;
}

void ApplyIdEdit(VXHANDLE d) {
    if (!g_saveAs.current) return;
    char text[kIdSize] = "";
    dlg_GetDlgItemTextInCharset(0, d, kIdEdit, text, int32_t(sizeof text));
    ISL_SetProperty(g_saveAs.current, DOC_PROP_SAVE_NAME, VXLPARAM(text));
}

// A file name that fails the check is not applied; the format and the id are.
bool ApplyShown(VXHANDLE d, bool check) {
    const bool file = ApplyFileEdit(d, check);
    // An empty combo would give format 0 and overwrite the stored one, so it is skipped.
    if (g_saveAs.formatShown && ToItem(d, kFormatCombo, oc::CB_GETCOUNT, 0, 0) > 0)
        ISL_SetProperty(g_saveAs.current, DOC_PROP_SAVE_FORMAT, VXLPARAM(SelectedFormat(d)));
    ApplyIdEdit(d);
    return file;
}

bool TargetOfAnotherPage(OBJ_Object* document, OBJ_Object* page, const std::string& full) {
    // The page asking is left out, since its own present target must not count as taken.
    for (OBJ_Object* p = FirstChild(document); p; p = Next(p))
        if (p != page && Storage(p) && SamePath(FullName(Storage(p)), full)) return true;
    return false;
}

// Pages of a multi-page set: one layer is saved as itself, two or more in a page list of
// their own named after the document.
void PreparePages(VXHANDLE d, OBJ_Object* document) {
    char text[kFileSize] = "";
    dlg_GetDlgItemTextInCharset(0, d, kFileEdit, text, int32_t(sizeof text));
    const std::string documentName = text;
    const char* listExtension = FMT_GetFormatExtension(FMT_FormatId(kPageList));
    // The page names are built from the document's name with the page list's extension:
    // "out/set.x" with extension "lst" gives the folder "out" and the base "set.lst", and the
    // pages then become "1set.lst", "2set.lst" and so on.
    const std::string named = WithExtension(documentName, listExtension);
    const size_t k = named.find_last_of("\\/");
    const std::string folder = k == std::string::npos ? std::string() : named.substr(0, k);
    const std::string base = k == std::string::npos ? named : named.substr(k + 1);
    for (OBJ_Object* page = FirstChild(document); page; page = Next(page)) {
        const int32_t n = Children(page);
        if (n == 0) continue;
        if (n == 1) {
            OBJ_Object* layer = FirstChild(page);
            // The single layer goes back to the format and file it came from, so saving it means
            // leaving it where it is.
            ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(layer, DOC_PROP_FORMAT));
            if (OBJ_Object* source = Storage(layer, DOC_PROP_SOURCE)) {
                // The layer only lends its source, while the target property takes over a
                // reference. One is added first so that both properties hold their own.
                OBJ_AddReferenceTrace(source, __FILE__, __LINE__);
                ISL_SetProperty(layer, DOC_PROP_TARGET, VXLPARAM(source));
            }
            continue;
        }
        ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, VXLPARAM(kPageList));
        const std::string own = WithExtension(FullName(Storage(page)), listExtension);
        // If the page's own name with the list extension already exists on disk, its target is
        // left as it is.
        if (!own.empty() && FileExists(own)) continue;
        char chosen[FLR_FULLNAME_SIZE];
        // With no base name, or no free number, the page keeps its target and the loop goes on
        // with the next page.
        if (base.empty() || !dlg_NumberedPageName(document, page, folder.c_str(), base.c_str(), chosen)) continue;
        if (SamePath(chosen, FullName(Storage(page)))) continue;
        if (OBJ_Object* s = StorageOf(chosen)) ISL_SetProperty(page, DOC_PROP_TARGET, VXLPARAM(s));
    }
    od::SetDlgItemText(Dlg(d), kFileEdit, documentName.c_str());
}

void ApplyFormat(VXHANDLE d) {
    OBJ_Object* o = g_saveAs.current;
    if (!o) return;
    const uint32_t id = SelectedFormat(d);
    // Stored first, because the marks and the list are worked out from the objects' formats and
    // not from the combo.
    ISL_SetProperty(o, DOC_PROP_SAVE_FORMAT, VXLPARAM(id));
    OBJ_Object* first = FirstChild(o);
    // The pages need targets only when a document made of pages is turned into a multi-page set;
    // its first child decides what it is made of.
    if (TypeOf(o) < OBJ_TYPE_PAGE && first && IsPage(first) && id == kMultiPageSet) PreparePages(d, o);
    // A composite or a kept source format writes no file that could be named here, so the name
    // controls disappear.
    g_saveAs.fileShown = id != kComposite && id != kSourceFormat;
    ShowFileControls(d, g_saveAs.fileShown);
    MarkTree();
    Refill(d);
    Show(d, kOptions, OptionsFor(id));
    char text[kFileSize] = "";
    dlg_GetDlgItemTextInCharset(0, d, kFileEdit, text, int32_t(sizeof text));
    // The name follows the format, as when "a.tif" becomes "a.pdf". Nothing here writes the
    // target: the object receives the name when the edit's change is handled or at the next
    // ApplyShown.
    const std::string renamed = WithExtension(text, FMT_GetFormatExtension(FMT_FormatId(id)));
    // A name the edit could not hold is left as it is rather than cut.
    if (renamed.size() < kFileSize && renamed != text) od::SetDlgItemText(Dlg(d), kFileEdit, renamed.c_str());
    ShowHint(d);
    // Filled a second time because the name may have changed since the first.
    Refill(d);
}

// ---- commands -------------------------------------------------------------------------

void Browse(VXHANDLE d) {
    // What has been typed goes to the object first, unchecked, so the save dialog starts from the
    // names on screen.
    ApplyShown(d, false);
    DLG_SaveDialogRequest s{};
    COM_InitGUI(&s.gui);
    s.gui.hwnd = d;
    s.object = g_saveAs.current;
    s.title = kBrowseTitle;
    s.readOnly = 0;
    s.help = 1;
    s.one = 1;
    s.dialogId = kBrowseHelp;
    s.browse = 0;
    // Cancelling is reported in the request and not by the return value, so both must be 0 before
    // the controls are read again.
    if (DLG_SaveDialog(&s) == 0 && s.cancelled == 0) {
        UpdateControls(d);
        Refill(d);
    }
    SelectCurrent(d);
    // The save dialog ran under its own id, so this dialog's id is put back for help.
    COM_SetDialogId(kHelpId);
}

void ImageOptions(VXHANDLE d) {
    OBJ_Object* o = g_saveAs.current;
    const uint32_t f = SelectedFormat(d);
    // Objects without a layer kind, and formats that are not writable rasters, have no such
    // options.
    if (!o || ISL_GetProperty(o, DOC_PROP_LAYER_KIND) == 0 || !FMT_IsWritableRasterFormat(FMT_FormatId(f))) return;
    DLG_RasterAttributes a{};
    a.word = int32_t(ISL_GetProperty(o, DOC_PROP_TARGET_ORIENTATION));
    if (const auto* comment = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_TARGET_INFO))) {
        const size_t n = strlen(comment);
        // The dialog works on a copy of the comment, with room for its closing zero. If the
        // allocation fails, it opens without a comment.
        a.text = static_cast<char*>(RMM_AllocName(n + 1, 1, __FILE__, __LINE__));
        if (a.text) memcpy(a.text, comment, n + 1);
    }
    a.attribute3 = HEL_TestAttrib(int32_t(f), 3) ? 1 : 0;
    a.spare[0] = HEL_TestAttrib(int32_t(f), 2) ? 1 : 0;
    a.spare[1] = 0;
    // Only the answer 1 stores the values; any other leaves the object as it was.
    if (dlg_AdvancedAttributes(d, &a) == 1) {
        ISL_SetProperty(o, DOC_PROP_TARGET_ORIENTATION, VXLPARAM(a.word));
        ISL_SetProperty(o, DOC_PROP_TARGET_INFO, VXLPARAM(a.text));
    }
    // Frees whatever text the attributes hold after the dialog, on both paths.
    if (a.text) RMM_Free(a.text);
    COM_SetDialogId(kHelpId);
}

void SelectionChanged(VXHANDLE d) {
    const intptr_t at = ToItem(d, kList, ow::LB_GETCURSEL, 0, 0);
    const DLG_ListNode* n = dlg_NodeData(dlg_GetVisibleNode(int32_t(at), g_saveAs.root));
    // Choosing the line already shown does nothing, so reselecting it after a refill neither
    // applies nor rebuilds anything.
    if (!n || !n->object || n->object == g_saveAs.current) return;
    // Must run while current is still the old object, or its edits would land on the new one. A
    // bad file name is reported and not applied, but the change of line goes on.
    ApplyShown(d, true);
    g_saveAs.current = n->object;
    // The formats offered depend on the object, so the old list goes before the controls are
    // filled for the new one.
    DropFormats(d);
    UpdateControls(d);
}

void Ok(VXHANDLE d) {
    // A bad file name keeps the dialog open with the edits in place.
    if (!ApplyShown(d, true)) return;
    // The whole request is validated, not just the line on screen; 0 means it can be saved.
    if (DOC_Validate(g_saveAs.request->object, 0, 0, 0) == 0) {
        DropFormats(d);
        od::EndDialog(Dlg(d), 1);
        return;
    }
    UpdateControls(d);
    MSG_DispInfo(MSGID(kMsgCannotSave), MSG_BOX_ERROR, 0, 0);
}

OBJ_Object* FirstNotAbsorbed(OBJ_Object* root) {
    // The index has no upper bound of its own: the loop ends when the tree has no visible node
    // left.
    for (int32_t i = 0;; ++i) {
        OBJ_Object* node = dlg_GetVisibleNode(i, root);
        if (!node) return nullptr;
        const DLG_ListNode* n = dlg_NodeData(node);
        if (n && !(n->flags & (kNodeFieldMask << 8))) return n->object;
    }
}

void Init(VXHANDLE d, DLG_SaveAsRequest* r) {
    g_saveAs.request = r;
    const VXHANDLE editFont = VXHANDLE(ToItem(d, kFileEdit, oc::WM_GETFONT, 0, 0));
    static const int32_t labels[][2] = {{kHeading, 496}, {kColumn, 2635}, {kIdLabel, 130}, {kFileLabel, 128},
                                        {kBrowse, 2965}, {kFormatLabel, 129}, {kOptions, 124},
                                        {vx::dlg::kIdCancel, vx::dlg::kMsgCancel},
                                        {vx::dlg::kIdHelp, vx::dlg::kMsgHelp}, {0, 0}};
    DLG_DialogStart start{kHelpId, r->caption, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    // Puts back the edit's font read before the dialog was started, since the start-up may give
    // the controls another.
    if (editFont) ToItem(d, kFileEdit, oc::WM_SETFONT, uintptr_t(editFont), 0);
    dlg_SetControlTextId(d, vx::dlg::kIdOk, r->okButton);
    ToItem(d, kIdEdit, oc::EM_LIMITTEXT, kIdSize - 1, 0);
    ToItem(d, kFileEdit, oc::EM_LIMITTEXT, kFileSize - 1, 0);
    // One tab stop where the second column's heading starts.
    ow::Rect list{}, column{};
    ow::GetWindowRect(Item(d, kList), &list);
    ow::GetWindowRect(Item(d, kColumn), &column);
    const int32_t units = os::dialog::GetDialogBaseUnits() & 0xFFFF;
    // Tab stops count in dialog units, four to a base width: a column 200 pixels to the right with
    // a base of 8 gives 100. If no base width is known, 100 is used.
    int32_t stop = units > 0 ? (column.left - list.left) * 4 / units : 100;
    ToItem(d, kList, ow::LB_SETTABSTOPS, 1, intptr_t(&stop));

    dlg_CreateListTree(r->object, OBJ_TYPE_LAYER, &g_saveAs.root);
    // The root must be marked as shown before the marks and the list are built, or it would not
    // count as visible.
    if (DLG_ListNode* top = dlg_NodeData(g_saveAs.root)) top->flags |= kNodeShown;
    MarkTree();
    dlg_ListRefill(d, kList, g_saveAs.root);
    g_saveAs.current = FirstNotAbsorbed(g_saveAs.root);
    // If all visible lines are absorbed, the requested object itself becomes current.
    if (!g_saveAs.current) g_saveAs.current = r->object;
    SelectCurrent(d);
    if (r->options & 0x40) Show(d, kBrowse, false);
    UpdateControls(d);
    if (g_saveAs.formatShown) {
        char text[kFileSize] = "";
        dlg_GetDlgItemTextInCharset(0, d, kFileEdit, text, int32_t(sizeof text));
        const std::string renamed = WithExtension(text, FMT_GetFormatExtension(FMT_FormatId(SelectedFormat(d))));
        if (g_saveAs.fileShown && renamed.size() < kFileSize && renamed != text)
            od::SetDlgItemText(Dlg(d), kFileEdit, renamed.c_str());
        // The preselected format is stored on the object as soon as the dialog opens, along with
        // what follows from it: page targets, marks and extension.
        ApplyFormat(d);
    }
}

VXLPARAM SaveAsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    // Messages can arrive before WM_INITDIALOG has set the request; they are left to the default
    // handling.
    if (m != od::WM_INITDIALOG && !g_saveAs.request) return 0;
    switch (m) {
    case od::WM_INITDIALOG: Init(d, reinterpret_cast<DLG_SaveAsRequest*>(lp)); return 1;
    case ow::WM_SETCURSOR:
        if (COM_GetHelpMode() == 1) {
            COM_SetQueryCursor();
            return 1;
        }
        return 0;
    case ow::WM_DRAWITEM: dlg_DrawTreeItem(reinterpret_cast<const void*>(lp)); return 1;
    case od::WM_VKEYTOITEM:
        // -1 lets the list box treat the key itself, while -2 says that it has been fully dealt
        // with.
        if ((wp & 0xFFFF) != kSpaceKey) return -1;
        dlg_ToggleTreeItem(d, kList, g_saveAs.root, nullptr);
        return -2;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        case kFileEdit:
            if (code == int32_t(oc::EN_CHANGE) && g_saveAs.current) {
                // Unchecked on each keystroke, since a check would complain about names that are
                // still being typed.
                ApplyFileEdit(d, false);
                Refill(d);
            }
            return 1;
        case kIdEdit:
            if (code == int32_t(oc::EN_CHANGE) && g_saveAs.current) {
                ApplyIdEdit(d);
                Refill(d);
            }
            return 1;
        case kList:
            if (code == int32_t(ow::LBN_SELCHANGE)) {
                SelectionChanged(d);
            } else if (code == int32_t(ow::LBN_DBLCLK)) {
                dlg_ToggleTreeItem(d, kList, g_saveAs.root, nullptr);
                // The toggle may have closed an absorbed line, which must stay open for its child
                // to be seen, so the marks are set again before the refill.
                MarkAbsorbed(g_saveAs.root);
                Refill(d);
            }
            return 1;
        case kFormatCombo:
            if (code == int32_t(oc::CBN_SELCHANGE)) ApplyFormat(d);
            return 1;
        case kBrowse: Browse(d); return 1;
        case kOptions: ImageOptions(d); return 1;
        case vx::dlg::kIdHelp:
            ow::PostMessage(ow::HWND(COM_GetFrameWnd()), vx::dlg::kHelpRequest, vx::dlg::kHelpRequestDialog, 0);
            return 1;
        case vx::dlg::kIdOk: Ok(d); return 1;
        case vx::dlg::kIdCancel:
            DropFormats(d);
            // Ends with 2, against 1 for OK. The objects keep the edits already made; the caller
            // decides by this answer whether to save.
            od::EndDialog(Dlg(d), 2);
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

} // namespace

bool dlg_NumberedPageName(OBJ_Object* document, OBJ_Object* page, const char* folder, const char* name, char* out) {
    if (!out || !name || !*name) return false;
    // The page's present target is remembered so that the page can be given its own number again.
    const std::string own = FullName(Storage(page));
    // Counted in 32 bits: after 255 the next page gets 256, never a name already given.
    for (uint32_t n = 1; n <= kNameTries; ++n) {
        char candidate[FLR_FULLNAME_SIZE + 16];
        const bool bare = !folder || !*folder;
        // The number stands in front of the name: folder "out", name "set.lst" and n = 2 give
        // "out/2set.lst". Without a folder no separator is written.
        const int w = snprintf(candidate, sizeof candidate, "%s%s%u%s", bare ? "" : folder, bare ? "" : "/", n, name);
        // The buffer is larger than a full name may be, so a name that is too long is noticed
        // here. Higher numbers would be no shorter, so the search ends.
        if (w < 0 || size_t(w) >= FLR_FULLNAME_SIZE) return false;
        const bool mine = !own.empty() && SamePath(candidate, own);
        // A name is refused if its file exists or another page targets it, unless it is the page's
        // own already; repeating the choice therefore does not move the page to a new number.
        if (!mine && (FileExists(candidate) || TargetOfAnotherPage(document, page, candidate))) continue;
        memcpy(out, candidate, size_t(w) + 1);
        return true;
    }
    return false;
}

int32_t iDLG_SaveAs(const COM_GUI* gui, DLG_SaveAsRequest* request) {
    if (!request || !request->object) return -1;
    // The state is global, so a run started while another is open would overwrite it. The outer
    // one is set aside here and put back at the end.
    const SaveAsState outer = g_saveAs;
    g_saveAs = SaveAsState{};
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    dlg_SetListMode(sys && sys->pageNumberingInDialogs ? 12 : 8);
    const int32_t r = int32_t(DLG_RUN(gui, kTemplate, SaveAsProc, VXLPARAM(request)));
    // OK and Cancel have already emptied the list; this covers a dialog that ended in another way,
    // and freeing an empty list does nothing.
    FreeFormats();
    // Destroyed only after the dialog has ended, since the list is drawn from these nodes. The
    // objects they point to belong to the caller.
    if (g_saveAs.root) OBJ_DestroyObjectTrace(g_saveAs.root, __FILE__, __LINE__);
    g_saveAs = outer;
    return r;
}
