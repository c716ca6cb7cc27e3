// The advanced PDF settings dialog over the File settings record and the colour library's
// two profile lists.
#include "advanced_pdf.h"

#include <cstdio>
#include <cstring>

#include "cdl_app.h"
#include "os/controls.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/dlg.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;

namespace {

constexpr int32_t kTemplate = 507, kHelpId = 1301;
constexpr int32_t kColourBox = 9157, kEmbeddedBox = 5706, kRgbList = 9159, kRgbAdd = 9160, kCmykAdd = 9161,
                  kCmykList = 9163, kIntentList = 9165;
constexpr int32_t kWrongRgb = 3692, kWrongCmyk = 3693;

// The result can be null: OnInitDialog, Browse and OnOK each test it before they read or write a
// field.
CFG_FileSettings* File() { return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

char* LoadedField(CFG_FileSettings* f, int32_t kind) { return kind == 0 ? f->pdfLoadedRgbProfile : f->pdfLoadedCmykProfile; }
char* SelectedField(CFG_FileSettings* f, int32_t kind) {
    return kind == 0 ? f->pdfSelectedRgbProfile : f->pdfSelectedCmykProfile;
}

// At most 255 characters and a closing zero are written; a null text empties the field.
void Put(char* field, const char* text) { std::snprintf(field, 256, "%s", text ? text : ""); }

// Cuts at the last separator of either kind and leaves the separator out: "/c/colour/sRGB.icc"
// gives "/c/colour", and a bare file name gives an empty string. OnOK compares the result with the
// colour directory as plain text.
std::string FolderOf(const std::string& path) {
    const size_t k = path.find_last_of("\\/");
    return k == std::string::npos ? std::string() : path.substr(0, k);
}

} // namespace

SAdvancedPDFDlg::SAdvancedPDFDlg(HWND owner) : SDialog(kTemplate, owner) {
    // A negative result sets the head back to null, which List, FillList, OnOK and the destructor
    // all take as "no list for this kind".
    if (PIL_GetProfileListFromColorDir(&rgb_, 0) < 0) rgb_ = nullptr;
    if (PIL_GetProfileListFromColorDir(&cmyk_, 1) < 0) cmyk_ = nullptr;
}

// The colour library allocates the nodes, so each list goes back through its own call and is not
// deleted here.
SAdvancedPDFDlg::~SAdvancedPDFDlg() {
    if (rgb_) PIL_DestroyProfilesList(rgb_);
    if (cmyk_) PIL_DestroyProfilesList(cmyk_);
}

// The controls are attached first, since every later step sends to them. Then the stored settings
// are read, the stored profiles join the folder's lists, and the lists are shown with the default
// row selected.
bool SAdvancedPDFDlg::OnInitDialog() {
    SDialog::OnInitDialog();
    auto bind = [&](SWnd& w, int32_t id) { w.Attach(Item(id)); };
    bind(frame, 9167), bind(colourBox, kColourBox), bind(embeddedBox, kEmbeddedBox), bind(profileGroup, 9166);
    bind(rgbGroup, 9158), bind(rgbList, kRgbList), bind(rgbAdd, kRgbAdd), bind(cmykGroup, 9162);
    bind(cmykList, kCmykList), bind(cmykAdd, kCmykAdd), bind(intentLabel, 9164), bind(intentList, kIntentList);
    bind(ok, od::IDOK), bind(cancel, od::IDCANCEL), bind(help, 9);
    // 1.
    SetTitleId(34297);
    const std::pair<SWnd*, int32_t> texts[] = {{&ok, 377},        {&cancel, 151},        {&help, 314},
                                               {&colourBox, 3677}, {&embeddedBox, 3678},  {&profileGroup, 3679},
                                               {&rgbGroup, 3680},  {&rgbAdd, 785},        {&cmykGroup, 3681},
                                               {&cmykAdd, 785},    {&intentLabel, 3682}};
    for (const auto& [w, id] : texts) w->SetText(MessageText(id, 80));
    // 2. – 3.
    CFG_FileSettings* f = File();
    // Without a settings record the member defaults from the header stay in force: colour
    // management on, embedded profile on, intent 0.
    if (f) {
        colourManagement = f->pdfColorManagement;
        useEmbeddedProfile = f->pdfUseEmbeddedProfile;
        renderingIntent = f->pdfRenderingIntent;
    }
    colourBox.Send(oc::BM_SETCHECK, colourManagement ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    embeddedBox.Send(oc::BM_SETCHECK, useEmbeddedProfile ? oc::BST_CHECKED : oc::BST_UNCHECKED);
    // 4.
    for (int32_t kind : {0, 1}) {
        if (f) {
            // AddProfile returns early for an empty name or a file that is not a profile of this
            // kind, so stale settings do no more than leave the list as it was.
            AddProfile(kind, LoadedField(f, kind));
            AddProfile(kind, SelectedField(f, kind));
            PdfProfileNode** list = kind == 0 ? &rgb_ : &cmyk_;
            // The default mark must be set before the FillList below, which reads it to choose the
            // row. That call also replaces the selection AddProfile made while adding.
            if (*list) PIL_SetDefaultProfile(list, SelectedField(f, kind), kind);
        }
        FillList(kind);
    }
    // 5.
    if (cmykList.Count() == 0) {
        // The control is empty here only when there is no CMYK list. The blank row gives it
        // something to select; OnOK skips a kind without a list, so the row is never stored.
        cmykList.AddItemUtf8("", 0);
        cmykList.Send(oc::CB_SETCURSEL, 0);
    }
    // 6.
    intentList.Send(oc::CB_RESETCONTENT);
    // Messages 3683 to 3686 carry the data 0 to 3. The data, not the text or the row, is what OnOK
    // stores as the intent.
    for (int32_t k = 0; k < 4; ++k) intentList.AddStringId(3683 + k, k);
    intentList.SelectByDataIfFound(renderingIntent);
    // 7. – 8.
    EnableByColourManagement();
    // Reset after the controls are filled, so that an OK with no further action finds 0 and writes
    // nothing.
    changed = 0;
    rgbList.FitDropWidth();
    cmykList.FitDropWidth();
    intentList.FitDropWidth();
    return true;
}

bool SAdvancedPDFDlg::AddProfile(int32_t kind, const char* path) {
    if (!path || !*path) return false;
    int32_t valid = 0;
    // A handle may come back for a refused file too, so both the refusal and the normal path close
    // it.
    void* h = PIL_IsValidProfile(path, kind, &valid);
    if (!valid) {
        if (h) PIL_CloseColorProfile(h);
        return false;
    }
    PdfProfileNode** list = kind == 0 ? &rgb_ : &cmyk_;
    PIL_AddProfileToList(list, path, h);
    if (h) PIL_CloseColorProfile(h);
    FillList(kind);
    const SComboBox& control = kind == 0 ? rgbList : cmykList;
    if (control.Count() > 0) control.Send(oc::CB_SETCURSEL, uintptr_t(control.Count() - 1));
    return true;
}

// Rows are added in list order, because OnOK uses the selected row's number as an index into the
// same list. With no list the control keeps what it shows.
void SAdvancedPDFDlg::FillList(int32_t kind) const {
    PdfProfileNode* list = List(kind);
    const SComboBox& control = kind == 0 ? rgbList : cmykList;
    if (!list || !control.Handle()) return;
    control.Send(oc::CB_RESETCONTENT);
    for (PdfProfileNode* n = list; n; n = n->next) {
        // The node's description is a 60-byte field that may be full with no closing zero; the
        // 61st byte of the zeroed buffer supplies one.
        char description[61] = {};
        std::memcpy(description, n->description, sizeof n->description);
        control.AddItemA(description, 0);
    }
    // A negative result means no default was found, and the first row is selected instead.
    const int32_t at = PIL_GetDefaultProfile(list, nullptr, nullptr);
    control.Send(oc::CB_SETCURSEL, uintptr_t(at >= 0 ? at : 0));
}

// Reads the check box itself, since the colourManagement member is only brought up to date in
// OnOK.
void SAdvancedPDFDlg::EnableByColourManagement() const {
    const bool on = colourBox.Send(oc::BM_GETCHECK) == oc::BST_CHECKED;
    for (const SWnd* w : std::initializer_list<const SWnd*>{&embeddedBox, &rgbList, &rgbAdd, &cmykList, &cmykAdd, &intentList})
        w->Enable(on);
}

void SAdvancedPDFDlg::Browse(int32_t kind) {
    DLG_OpenRequest request{};
    request.one = 4;   // the colour profiles' folder
    request.title = 3679;
    request.help = 1;
    request.dialogId = 1284;
    char** names = nullptr;
    std::string path;
    if (DLG_OpenDialog(&names, &request) == 0 && names) {
        // Only the first name is used. It is copied out before the names and their array, which
        // ends with a null pointer, are released.
        if (names[0]) path = std::string(names[0]).substr(0, 257);
        for (char** n = names; *n; ++n) RMM_Free(*n);
        RMM_Free(names);
    }
    if (!path.empty()) {
        int32_t valid = 0;
        void* h = PIL_IsValidProfile(path.c_str(), kind, &valid);
        if (valid) {
            PdfProfileNode** list = kind == 0 ? &rgb_ : &cmyk_;
            PIL_AddProfileToList(list, path.c_str(), h);
            // Marking the new profile as default is what makes FillList select its row. The loaded
            // name goes into the record here, while the selected name waits for OnOK.
            PIL_SetDefaultProfile(list, path.c_str(), kind);
            FillList(kind);
            if (CFG_FileSettings* f = File()) Put(LoadedField(f, kind), path.c_str());
        } else {
            MSG_DispError_Named(0, 0, kind == 0 ? kWrongRgb : kWrongCmyk, 0, 0, "cdl/AdvancedPDFPrefs", __LINE__);
        }
        if (h) PIL_CloseColorProfile(h);
    }
    changed = 1;
}

bool SAdvancedPDFDlg::OnCommand(int32_t id, int32_t code) {
    switch (id) {
    case kColourBox:
        // Code 0 is a button click; other notices from the button are left unhandled.
        if (code != 0) return false;
        EnableByColourManagement();
        changed = 1;
        return true;
    case kEmbeddedBox:
        if (code == 0) changed = 1;
        return code == 0;
    case kRgbList:
    case kCmykList:
    case kIntentList:
        if (code == int32_t(oc::CBN_SELCHANGE)) changed = 1;
        return code == int32_t(oc::CBN_SELCHANGE);
    case kRgbAdd:
    case kCmykAdd:
        if (code != 0) return false;
        Browse(id == kRgbAdd ? 0 : 1);
        return true;
    case 9:
        if (code != 0) return false;
        COM_CallHelp(COM_GetFrameWnd(), 1, VXLPARAM(kHelpId));
        return true;
    default: return SDialog::OnCommand(id, code);
    }
}

void SAdvancedPDFDlg::OnOK() {
    // With nothing changed the record is not even fetched, and the method goes straight to closing
    // the dialog.
    CFG_FileSettings* f = changed ? File() : nullptr;
    if (f) {
        // 1.
        colourManagement = colourBox.Send(oc::BM_GETCHECK) == oc::BST_CHECKED ? 1 : 0;
        useEmbeddedProfile = embeddedBox.Send(oc::BM_GETCHECK) == oc::BST_CHECKED ? 1 : 0;
        const intptr_t intent = intentList.GetSelectedData();
        // Data outside 0 to 3 keeps the intent read when the dialog opened.
        if (intent >= 0 && intent <= 3) renderingIntent = int32_t(intent);
        // 2. – 3. a profile from outside the colour folder is the loaded one as well
        char folder[261] = {};
        PIL_GetColorDirectory(folder);
        for (int32_t kind : {0, 1}) {
            PdfProfileNode* list = List(kind);
            const SComboBox& control = kind == 0 ? rgbList : cmykList;
            const intptr_t at = control.Send(oc::CB_GETCURSEL);
            char path[261] = {};
            // Any failure leaves both stored names of this kind as they were. The call gets the
            // address of the local copy, so the member that owns the list cannot be moved.
            if (!list || at < 0 || PIL_GetProfileFromIndex(&list, int32_t(at), path, nullptr) < 0 || !path[0]) continue;
            Put(SelectedField(f, kind), path);
            // With the colour folder "/c/colour", "/c/elsewhere/Rec709.icc" goes into both fields,
            // while "/c/colour/sRGB.icc" leaves the loaded name alone. The match is exact, so a
            // subfolder counts as outside.
            if (FolderOf(path) != std::string(folder)) Put(LoadedField(f, kind), path);
        }
        // 4.
        f->pdfColorManagement = colourManagement;
        f->pdfUseEmbeddedProfile = useEmbeddedProfile;
        f->pdfRenderingIntent = renderingIntent;
        // The last argument is 1 only when feature 1013 is configured; the tests expect the new
        // values in the settings file in that case.
        CFG_SetDefaults(CFG_FILE, f, CFG_UIconfigured(1013) ? 1 : 0);
    }
    EndDialog(od::IDOK);
}

} // namespace vx::cdl
