// The Symbol page and the symbol controls of the Hotspot page: the symbol file's name and
// document id, read through the vector file hub.
#include <cstring>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/window.h"
#include "parmsdlg.h"
#include "vx/com.h"
#include "vx/dlg.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

namespace oc = os::controls;
namespace ow = os::window;

constexpr int32_t kSymbolKind = 2, kHotspotKind = 96;
constexpr int32_t kReadFailed = 1121, kNoId = 1321;

struct SymbolIds {
    int32_t kind, nameLabel, edit, idLabel, id, browse, browseTitle;
};
const SymbolIds kSymbolPages[] = {{kSymbolKind, 2413, 2414, 2415, 2416, 2417, 545},
                                  {kHotspotKind, 2438, 2439, 2440, 2441, 2442, 532}};

const SymbolIds* PageOf(const ToolParmsRequest* q) { return dlg_PageRowOf(q, kSymbolPages); }

// A file spec of a full name; false when it does not fit.
bool SpecOf(const char* fullName, FLR_FileSpec* spec) {
    std::memset(spec, 0, sizeof *spec);
    if (!fullName[0] || std::strlen(fullName) >= FLR_FULLNAME_SIZE) return false;
    return FLR_SplitPath(fullName, spec->folder, spec->name) == 0;
}

void EditText(VXHANDLE d, int32_t edit, char (&out)[514]) {
    out[0] = 0;
    dlg_GetDlgItemTextInCharset(0, d, edit, out, sizeof out);
    out[sizeof out - 1] = 0;
}

} // namespace

void dlg_ShowSymbolId(VXHANDLE d, int32_t control, FLR_FileSpec* spec) {
    if (!spec || !spec->name[0] || !FLR_FileExists(spec)) {
        dlg_SetWindowTextUI(ow::GetDlgItem(d, control), "");
        return;
    }
    char id[128] = {};
    if (COM_GetID(spec, id, sizeof id) == COM_ERR_NO_ID) {
        char full[FLR_FULLNAME_SIZE] = {};
        FLR_FullFileName(full, spec->folder, spec->name);
        COM_MakeID(full, id);
    }
    id[sizeof id - 1] = 0;
    if (id[0]) dlg_SetWindowTextUI(ow::GetDlgItem(d, control), id);
    else dlg_SetControlTextId(d, control, kNoId);
}

int32_t dlg_ReadSymbolFile(ToolParmsRequest* q, FLR_FileSpec* spec) {
    if (!q || !q->defaults || !spec || !FLR_FileExists(spec)) return 0;
    os::Handle old = os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
    const int32_t r = EFL_ReadSymbol(spec, 0);
    if (r == 0) {
        char full[FLR_FULLNAME_SIZE] = {};
        FLR_FullFileName(full, spec->folder, spec->name);
        char (&field)[260] = q->defaults->tool.symbolFile;
        std::strncpy(field, full, sizeof field - 1);
        field[sizeof field - 1] = 0;
        q->flags |= kFlagChanged;
    } else {
        MSG_DispError_Named(-1, kReadFailed, MSGID(kReadFailed), VXLPARAM(spec), 0, "parmsdlg", __LINE__);
    }
    os::resource::SetCursor(old);
    return r;
}

bool dlg_SymbolPageLabels(VXHANDLE d, ToolParmsRequest* q) {
    const SymbolIds* p = PageOf(q);
    if (!p) return false;
    dlg_SetControlTextId(d, p->nameLabel, p->kind == kSymbolKind ? 668 : 677);
    dlg_SetControlTextId(d, p->idLabel, 214);
    dlg_SetControlTextId(d, p->browse, 2965);
    return p->kind == kSymbolKind;
}

bool dlg_SymbolPageLoad(VXHANDLE d, ToolParmsRequest* q) {
    const SymbolIds* p = PageOf(q);
    if (!p || !q->defaults) return false;
    char (&name)[260] = q->defaults->tool.symbolFile;
    name[sizeof name - 1] = 0;
    const bool marked = !std::strcmp(name, "egf_unassigned") || !std::strcmp(name, "egf_multiple");
    dlg_SetWindowTextUI(ow::GetDlgItem(d, p->edit), marked ? "" : name);
    FLR_FileSpec spec;
    if (!marked && SpecOf(name, &spec)) dlg_ShowSymbolId(d, p->id, &spec);
    return p->kind == kSymbolKind;
}

bool dlg_SymbolPageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    const SymbolIds* p = PageOf(q);
    if (!p || !q->defaults) return false;
    FLR_FileSpec spec;
    if (control == p->edit) {
        char text[514];
        EditText(d, p->edit, text);
        const bool made = SpecOf(text, &spec);
        dlg_ShowSymbolId(d, p->id, made ? &spec : nullptr);
        if (code == oc::EN_KILLFOCUS && made && dlg_ReadSymbolFile(q, &spec) == 0) q->flags |= kFlagChanged;
        return true;
    }
    if (control != p->browse || code != oc::BN_CLICKED) return false;
    DLG_OpenRequest r{};
    r.gui.hwnd = d;
    r.one = 2;   // the symbols' folder
    r.title = p->browseTitle;
    r.help = 1;
    r.dialogId = 1128;
    char** names = nullptr;
    if (DLG_OpenDialog(&names, &r) == 0 && names) {
        if (names[0]) {
            dlg_SetWindowTextUI(ow::GetDlgItem(d, p->edit), names[0]);
            if (SpecOf(names[0], &spec)) {
                dlg_ShowSymbolId(d, p->id, &spec);
                if (dlg_ReadSymbolFile(q, &spec) == 0) q->flags |= kFlagChanged;
            }
        }
        for (char** n = names; *n; ++n) RMM_Free(*n);
        RMM_Free(names);
    }
    return true;
}
