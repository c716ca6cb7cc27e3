// The fillers of line styles, font families, font types and language groups, and the line
// style setter.
#include <cstring>
#include <string>

#include "dlg_fields.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/font.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace {

namespace oc = os::controls;

// Fills the combos whose entries come from font enumerations and dash tables rather than fixed
// lists. Each font filler packs the dialog and combo into a context on its own stack and passes it
// with a callback, which adds one entry per call and drops duplicates. Line styles are walked
// directly along a linked table chosen by DashTable, which the line style setter also uses, so
// list and selection come from the same source. None of the fillers clears the combo first;
// entries are added to what is there.
constexpr uint32_t kRasterFontType = 1;
constexpr int32_t kEditDataProperty = 115;

bool Has(VXHANDLE d, int32_t combo, const char* text) {
    return dlg_SendDlgItemMessageUI(d, combo, oc::CB_FINDSTRINGEXACT, VXWPARAM(-1), VXLPARAM(text)) >= 0;
}

// Null and empty names are passed over. The duplicate test compares whole entries, so a name that
// merely begins like another is still added.
void AddOnce(VXHANDLE d, int32_t combo, const char* text) {
    if (text && text[0] && !Has(d, combo, text)) dlg_SendDlgItemMessageUI(d, combo, oc::CB_ADDSTRING, 0, VXLPARAM(text));
}

struct FontContext {
    VXHANDLE dialog;
    int32_t combo;
    uint32_t filter;
    uint32_t charset;
};

// The kind word holds two things: bit 0 flags a raster font and the high 16 bits give the font
// type. A kind of 0x20000 is thus a non-raster font of type 2 and passes a filter of 2.
int32_t AddFamily(const void* logFont, uint32_t kind, void* context) {
    const auto* c = static_cast<const FontContext*>(context);
    const os::font::LogFontA f = os::font::ReadLogFont(static_cast<const uint8_t*>(logFont));
    if (strcmp(f.faceName, "EmbeddedFont") == 0 || (kind & kRasterFontType)) return 0;
    // With a filter the entry is the bare face name, so a family reported for several character
    // sets appears once. Without one the script name is appended, as in "Face <Script>", and the
    // family gets an entry for each script.
    if (c->filter) {
        if ((kind >> 16) != c->filter) return 0;
        if (c->charset != 1 && f.charSet != c->charset) return 0;
        AddOnce(c->dialog, c->combo, f.faceName);
        return 0;
    }
    std::string entry = f.faceName;
    const char* script = FNT_FontQueryScriptName(int32_t(kind >> 16), f.charSet);
    if (script && script[0]) entry += std::string(" <") + script + ">";
    AddOnce(c->dialog, c->combo, entry.c_str());
    return 0;
}

struct ComboContext {
    VXHANDLE dialog;
    int32_t combo;
};

int32_t AddType(const char* name, int32_t kind, void* context) {
    const auto* c = static_cast<const ComboContext*>(context);
    if (!FNT_FontIsResourceEmpty(kind)) AddOnce(c->dialog, c->combo, name);
    return 0;
}

int32_t AddGroup(int32_t, const char* script, void* context) {
    const auto* c = static_cast<const ComboContext*>(context);
    AddOnce(c->dialog, c->combo, script);
    return 0;
}

// The table belongs to the layer or the settings, so callers only read it. Each failed test,
// including a null table pointer, falls through to the default table.
CFG_DashRecord* DashTable(OBJ_Object* layer) {
    // The layer's edit data object holds the element library's record; a block too short
    // for it has no table of its own.
    auto* edit = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kEditDataProperty)) : nullptr;
    if (edit && OBJ_GetTypeTrace(edit, VX_HERE) == OBJ_TYPE_VECTDATA)
        if (auto* p = static_cast<char*>(OBJ_PrivateDataTrace(edit, VX_HERE)))
            if (RMM_Size(edit) >= size_t(p - reinterpret_cast<char*>(edit)) + sizeof(EEL_EDTDESC))
                if (void* table = reinterpret_cast<EEL_EDTDESC*>(p)->dashTable)
                    return static_cast<CFG_DashRecord*>(table);
    return static_cast<CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, 0));
}

} // namespace

void dlg_FillLineStyleCombo(VXHANDLE d, int32_t combo, OBJ_Object* layer) {
    for (CFG_DashRecord* r = DashTable(layer); r; r = r->next) {
        // The record's name field may fill all its bytes without a closing zero; the extra zeroed
        // byte ends the string in that case.
        char name[sizeof r->name + 1] = {};
        memcpy(name, r->name, sizeof r->name);
        dlg_SendDlgItemMessageUI(d, combo, oc::CB_ADDSTRING, 0, VXLPARAM(name));
    }
}

void dlg_SetLineStyleCombo(VXHANDLE d, int32_t combo, int32_t style, OBJ_Object* layer) {
    // The number is turned into a name with the same table that filled the list, so pass the same
    // layer to both calls.
    const char* name = style == kCodeNotSet || style == kCodeMixed ? "" : EGF_XlatLSTYLEtoSTR(DashTable(layer), style);
    const VXLPARAM at = name && name[0]
                            ? dlg_SendDlgItemMessageUI(d, combo, oc::CB_FINDSTRING, VXWPARAM(-1), VXLPARAM(name))
                            : -1;
    // An index of -1, from a marker, a missing name or a failed search, clears the selection.
    dlg_SendDlgItemMessageUI(d, combo, oc::CB_SETCURSEL, VXWPARAM(at), 0);
}

void dlg_FillFontCombo(VXHANDLE d, int32_t combo, uint32_t filter, uint32_t charset) {
    // The context is a local variable, so it is valid only until this function returns; the
    // callbacks have to finish within the enumeration call.
    FontContext c{d, combo, filter, charset};
    FNT_FontEnumFontFamilies(AddFamily, &c);
}

void dlg_FillFontTypeCombo(VXHANDLE d, int32_t combo) {
    ComboContext c{d, combo};
    FNT_InfoEnumFontTypes(AddType, &c);
}

// The font argument picks whose groups are listed; AddGroup ignores its own first argument and
// adds only the script name.
void dlg_FillLanguageGroupCombo(VXHANDLE d, int32_t combo, int32_t font) {
    ComboContext c{d, combo};
    FNT_FontEnumFontLanguageGroups(font, AddGroup, &c);
}
