// The dialog item and document switches (ICFGDialogs, ICFGDocument), ConfigurationSetting, the
// batch message mode and the ASCII template file.
#include <span>
#include <string>
#include <utility>

#include "cfgpane_control.h"
#include "cfgpane_engine.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/isl.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

using Range = std::pair<int32_t, int32_t>;
using Ranges = std::span<const Range>;

// Each pair is an inclusive first and last number, and a single number is written as a pair of
// equal ends. The numbers are those callers pass in; GetItem and PutItem translate them with
// ctl::ToEngineUISetting afterwards. No number stands in two of these tables, so each switch is
// reached through one property only.
constexpr Range kDocumentDlg[] = {{30, 30}, {92, 92}};
// Interleaves with kToolDlg: together the two tables cover 138 to 159 without a gap, so a number
// moved into one has to leave the other.
constexpr Range kEditDlg[] = {{139, 140}, {143, 143}, {145, 145}};
constexpr Range kFaxDlg[] = {{166, 167}};
// The gaps are deliberate refusals: 48, 49, 51 and 54 answer S_FALSE through this property,
// although 49 is reachable through SaveAndReset.
constexpr Range kFileDlg[] = {{14, 14}, {33, 47}, {50, 50}, {52, 53}, {55, 55}};
constexpr Range kFormatDlg[] = {{184, 193}, {200, 201}};
constexpr Range kPrintDlgItems[] = {{84, 90}};
constexpr Range kToolDlg[] = {{138, 138}, {141, 142}, {144, 144}, {146, 159}};
constexpr Range kViewDlg[] = {{56, 58}, {60, 63}, {65, 69}};
constexpr Range kLayers[] = {{15, 20}, {78, 78}, {93, 94}, {106, 121}, {164, 164}};
constexpr Range kLoad[] = {{103, 103}};
constexpr Range kPrintDocs[] = {{96, 98}};
constexpr Range kSave[] = {{79, 79}, {123, 123}};
constexpr Range kRaster[] = {{26, 26}, {82, 82}, {124, 124}, {126, 126}, {160, 163}, {168, 169}, {198, 198}};
constexpr Range kVectorObjects[] = {{127, 134}};

// Lies outside kFileDlg because it is no engine UI switch: the file preferences accessors catch it
// first and use the system settings record instead.
constexpr int32_t kSaveAsViewedChecked = 1081;
// None of these numbers is in a range table above, so the range-checked properties refuse them and
// only their own named properties reach them.
constexpr int32_t kStandardSaveDialog = 81, kRemoveUnused = 32, kSaveReset = 49, kPixelMeasure = 25,
                  kMouseZoom = 194, kContextMenu = 195;
constexpr int32_t kAsciiTemplate = 22;
// Counts the characters of the incoming string before it is narrowed; the byte limit of the
// settings field is checked separately afterwards.
constexpr size_t kMaxTemplateChars = 512;

// A linear scan with both ends included: for kFileDlg, 47 matches {33, 47}, while 48 falls through
// every pair and is refused.
bool Accepts(Ranges accepted, int32_t value) {
    for (const Range& r : accepted)
        if (value >= r.first && value <= r.second) return true;
    return false;
}

// Any nonzero answer of the engine becomes 1, so callers get 1 or 0 here, not the -1 of
// VARIANT_TRUE.
HRESULT GetItem(int32_t setting, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = CFG_UIconfigured(ctl::ToEngineUISetting(setting)) != 0 ? 1 : 0;
    return S_OK;
}

// The refusal of the engine is reported only where asked.
HRESULT PutItem(int32_t setting, VARIANT_BOOL value, bool reportRefusal = false) {
    // Every nonzero value counts as on, so -1 and 1 both reach the engine as 1.
    int32_t r = CFG_UIsetConfigure(ctl::ToEngineUISetting(setting), value != 0 ? 1 : 0);
    return reportRefusal && r != 0 ? S_FALSE : S_OK;
}

// The range check comes before the null check in GetItem: an unaccepted number answers S_FALSE
// even with a null out, and otherwise leaves *out untouched.
HRESULT GetSwitch(Ranges accepted, int32_t value, VARIANT_BOOL* out) {
    return ctl::MemberFrame([&] { return Accepts(accepted, value) ? GetItem(value, out) : S_FALSE; });
}

// An unaccepted number answers S_FALSE without reaching the engine. For an accepted one PutItem
// runs with reportRefusal off, so the result is S_OK even if the engine declines the change.
HRESULT PutSwitch(Ranges accepted, int32_t value, VARIANT_BOOL v) {
    return ctl::MemberFrame([&] { return Accepts(accepted, value) ? PutItem(value, v) : S_FALSE; });
}

// Callers change fields through the returned pointer and must test it for null first; they answer
// S_FALSE when there is no record.
CFG_SystemSettings* System() { return static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }
CFG_PrintSettings* Print() { return static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

// A choice of the print settings record: its field and the code that names it there.
struct PrintChoice {
    // A pointer to member lets one lookup serve several fields; it is applied to the record only
    // when the accessor has fetched it.
    int32_t CFG_PrintSettings::*field;
    // Not read when flag is set, which is why those entries carry 0.
    int32_t code;
    bool flag; // a switch whose field holds the value itself
};

// Returns false and leaves *out unset for a number that is no print choice; the accessors then try
// kPrintDlgItems. These numbers are local to the print dialog: 14 is a mode here, but a UI switch
// in kFileDlg.
bool FindPrintChoice(int32_t value, PrintChoice* out) {
    switch (value) {
    // Items 4, 5, 6, 7 and 10 are alternatives sharing one field, so choosing one replaces the
    // others. Item 10 has code 0, so a zero field reads as item 10 chosen.
    case 4: *out = {&CFG_PrintSettings::bilevel, 4, false}; return true;
    case 5: *out = {&CFG_PrintSettings::bilevel, 2, false}; return true;
    case 6: *out = {&CFG_PrintSettings::bilevel, 3, false}; return true;
    case 7: *out = {&CFG_PrintSettings::bilevel, 1, false}; return true;
    case 10: *out = {&CFG_PrintSettings::bilevel, 0, false}; return true;
    // The mode codes look like bits but are stored and compared as whole values. None is 0, so a
    // zero field means that no mode item reads as chosen.
    case 11: *out = {&CFG_PrintSettings::mode, 4, false}; return true;
    case 12: *out = {&CFG_PrintSettings::mode, 1, false}; return true;
    case 13: *out = {&CFG_PrintSettings::mode, 2, false}; return true;
    case 14: *out = {&CFG_PrintSettings::mode, 8, false}; return true;
    case 15: *out = {&CFG_PrintSettings::mode, 16, false}; return true;
    case 21: *out = {&CFG_PrintSettings::scaleType, 1, false}; return true;
    case 22: *out = {&CFG_PrintSettings::scaleType, 2, false}; return true;
    case 23: *out = {&CFG_PrintSettings::scaleType, 4, false}; return true;
    // The codes do not follow the item order: 24 stands for 16 and 25 for 8, so they cannot be
    // computed from the item number.
    case 24: *out = {&CFG_PrintSettings::scaleType, 16, false}; return true;
    case 25: *out = {&CFG_PrintSettings::scaleType, 8, false}; return true;
    // For the three flag items the field holds the switch itself, written through Square16 and
    // read back without comparing codes.
    case 8: *out = {&CFG_PrintSettings::center, 0, true}; return true;
    case 16: *out = {&CFG_PrintSettings::merge, 0, true}; return true;
    case 64: *out = {&CFG_PrintSettings::banner, 0, true}; return true;
    default: return false;
    }
}

// Turns the usual true of -1 into 1 and keeps 0 and 1 as they are. Widening before multiplying
// keeps the largest case, -32768 squared or 1073741824, inside int32_t.
int32_t Square16(VARIANT_BOOL v) { return int32_t(v) * int32_t(v); }

} // namespace

// ---- ICFGDialogs ----
HRESULT Configuration::get_DocumentPropertiesDlgCfg(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kDocumentDlg, f, r); }
HRESULT Configuration::put_DocumentPropertiesDlgCfg(int32_t f, VARIANT_BOOL v) { return PutSwitch(kDocumentDlg, f, v); }
HRESULT Configuration::get_EditPreferencesDlgCfg(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kEditDlg, f, r); }
HRESULT Configuration::put_EditPreferencesDlgCfg(int32_t f, VARIANT_BOOL v) { return PutSwitch(kEditDlg, f, v); }
HRESULT Configuration::get_FaxDlgCfg(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kFaxDlg, f, r); }
HRESULT Configuration::put_FaxDlgCfg(int32_t f, VARIANT_BOOL v) { return PutSwitch(kFaxDlg, f, v); }

HRESULT Configuration::get_FilePreferencesDlgCfg(int32_t f, VARIANT_BOOL* r) {
    // 1081 has to be routed before the range check, since GetSwitch would refuse it with S_FALSE.
    if (f != kSaveAsViewedChecked) return GetSwitch(kFileDlg, f, r);
    return ctl::MemberFrame([&] {
        if (!r) return E_POINTER;
        CFG_SystemSettings* s = System();
        // A missing record answers S_FALSE and leaves the caller's value unwritten.
        if (!s) return S_FALSE;
        *r = VARIANT_BOOL(int16_t(s->saveDocPrefs));
        return S_OK;
    });
}

HRESULT Configuration::put_FilePreferencesDlgCfg(int32_t f, VARIANT_BOOL v) {
    if (f != kSaveAsViewedChecked) return PutSwitch(kFileDlg, f, v);
    return ctl::MemberFrame([&] {
        CFG_SystemSettings* s = System();
        if (!s) return S_FALSE;
        // Written straight into the record that CFG_GetDefaults returned; a true of -1 is stored
        // as 1, which the getter then hands back.
        s->saveDocPrefs = Square16(v);
        return S_OK;
    });
}

HRESULT Configuration::get_FormatPreferencesDlgCfg(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kFormatDlg, f, r); }
HRESULT Configuration::put_FormatPreferencesDlgCfg(int32_t f, VARIANT_BOOL v) { return PutSwitch(kFormatDlg, f, v); }

HRESULT Configuration::get_PrintDlgCfg(int32_t f, VARIANT_BOOL* r) {
    // Left uninitialised on purpose of the lookup: it is read only after FindPrintChoice has
    // returned true and filled it.
    PrintChoice c;
    // Print choices are matched first and everything else goes on to the UI switches 84 to 90. The
    // two sets do not overlap, so the order decides no result.
    if (!FindPrintChoice(f, &c)) return GetSwitch(kPrintDlgItems, f, r);
    return ctl::MemberFrame([&] {
        if (!r) return E_POINTER;
        // A choice is answered by comparing its field with its code. With bilevel at 2, item 5
        // reads 1 and items 4, 6, 7 and 10 read 0.
        CFG_PrintSettings* p = Print();
        if (!p) return S_FALSE;
        *r = c.flag ? VARIANT_BOOL(int16_t(p->*c.field)) : VARIANT_BOOL(p->*c.field == c.code ? 1 : 0);
        return S_OK;
    });
}

// Choices behave like radio buttons. Putting item 5 to true stores 2 in bilevel, which also
// switches off item 4, 6, 7 or 10.
HRESULT Configuration::put_PrintDlgCfg(int32_t f, VARIANT_BOOL v) {
    PrintChoice c;
    if (!FindPrintChoice(f, &c)) return PutSwitch(kPrintDlgItems, f, v);
    return ctl::MemberFrame([&] {
        CFG_PrintSettings* p = Print();
        if (!p) return S_FALSE;
        // Only a flag item can be cleared. False for a choice such as item 5 leaves the field
        // alone, because it does not say which alternative should replace it; choose another item
        // instead.
        if (c.flag) p->*c.field = Square16(v);
        else if (v) p->*c.field = c.code;
        // Hands the record back to the configuration layer after the field is set, so it must stay
        // behind the assignments. It also runs when a false choice changed nothing.
        CFG_SetDefaults(CFG_PRINT, p, 1);
        return S_OK;
    });
}

HRESULT Configuration::get_SaveAsUsingStandardDlg(VARIANT_BOOL* r) {
    return ctl::MemberFrame([&] { return GetItem(kStandardSaveDialog, r); });
}
// A refusal by the engine is not visible to the caller here, since PutItem is called without
// reportRefusal.
HRESULT Configuration::put_SaveAsUsingStandardDlg(VARIANT_BOOL v) {
    return ctl::MemberFrame([&] { return PutItem(kStandardSaveDialog, v); });
}
HRESULT Configuration::get_ToolPreferencesDlgCfg(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kToolDlg, f, r); }
HRESULT Configuration::put_ToolPreferencesDlgCfg(int32_t f, VARIANT_BOOL v) { return PutSwitch(kToolDlg, f, v); }
HRESULT Configuration::get_ViewPreferencesDlgCfg(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kViewDlg, f, r); }
HRESULT Configuration::put_ViewPreferencesDlgCfg(int32_t f, VARIANT_BOOL v) { return PutSwitch(kViewDlg, f, v); }
HRESULT Configuration::get_RemoveUnusedDialogItems(VARIANT_BOOL* r) {
    return ctl::MemberFrame([&] { return GetItem(kRemoveUnused, r); });
}
HRESULT Configuration::put_RemoveUnusedDialogItems(VARIANT_BOOL v) {
    return ctl::MemberFrame([&] { return PutItem(kRemoveUnused, v); });
}
HRESULT Configuration::get_SaveAndReset(VARIANT_BOOL* r) { return ctl::MemberFrame([&] { return GetItem(kSaveReset, r); }); }
HRESULT Configuration::put_SaveAndReset(VARIANT_BOOL v) { return ctl::MemberFrame([&] { return PutItem(kSaveReset, v); }); }
HRESULT Configuration::get_MeasurementInPixels(VARIANT_BOOL* r) {
    return ctl::MemberFrame([&] { return GetItem(kPixelMeasure, r); });
}
HRESULT Configuration::put_MeasurementInPixels(VARIANT_BOOL v) {
    return ctl::MemberFrame([&] { return PutItem(kPixelMeasure, v); });
}

// ---- ICFGDocument ----
HRESULT Configuration::get_LayerDefinition(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kLayers, f, r); }
HRESULT Configuration::put_LayerDefinition(int32_t f, VARIANT_BOOL v) { return PutSwitch(kLayers, f, v); }
HRESULT Configuration::get_LoadDocuments(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kLoad, f, r); }
HRESULT Configuration::put_LoadDocuments(int32_t f, VARIANT_BOOL v) { return PutSwitch(kLoad, f, v); }
HRESULT Configuration::get_PrintDocuments(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kPrintDocs, f, r); }
HRESULT Configuration::put_PrintDocuments(int32_t f, VARIANT_BOOL v) { return PutSwitch(kPrintDocs, f, v); }
HRESULT Configuration::get_SaveDocuments(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kSave, f, r); }
HRESULT Configuration::put_SaveDocuments(int32_t f, VARIANT_BOOL v) { return PutSwitch(kSave, f, v); }
HRESULT Configuration::get_RasterOperations(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kRaster, f, r); }
HRESULT Configuration::put_RasterOperations(int32_t f, VARIANT_BOOL v) { return PutSwitch(kRaster, f, v); }
HRESULT Configuration::get_VectorObjectPermissions(int32_t f, VARIANT_BOOL* r) { return GetSwitch(kVectorObjects, f, r); }
HRESULT Configuration::put_VectorObjectPermissions(int32_t f, VARIANT_BOOL v) { return PutSwitch(kVectorObjects, f, v); }
HRESULT Configuration::get_AllowMouseZoomInWindow(VARIANT_BOOL* r) {
    return ctl::MemberFrame([&] { return GetItem(kMouseZoom, r); });
}
// Passes true for reportRefusal, so unlike the range-checked setters this one answers S_FALSE when
// the engine returns nonzero.
HRESULT Configuration::put_AllowMouseZoomInWindow(VARIANT_BOOL v) {
    return ctl::MemberFrame([&] { return PutItem(kMouseZoom, v, true); });
}
HRESULT Configuration::get_AllowRightContextMenuInWindow(VARIANT_BOOL* r) {
    return ctl::MemberFrame([&] { return GetItem(kContextMenu, r); });
}
HRESULT Configuration::put_AllowRightContextMenuInWindow(VARIANT_BOOL v) {
    return ctl::MemberFrame([&] { return PutItem(kContextMenu, v, true); });
}

HRESULT Configuration::get_BatchMessageMode(VARIANT_BOOL* status) {
    return ctl::MemberFrame([&] {
        if (!status) return E_POINTER;
        int32_t mode = 0;
        int32_t r = Engine().getBatchMessageMode(&mode);
        *status = (mode & 0x01) ? 1 : 0;
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::put_BatchMessageMode(VARIANT_BOOL value) {
    // Reduces the value to 1 or 0 first, which matches the getter testing only the lowest bit: a
    // true of -1 is set as 1 and read back as 1.
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(Engine().setBatchMessageMode(value != 0 ? 1 : 0)); });
}

HRESULT Configuration::get_AsciiTemplateFilename(BSTR* out) {
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        // The property comes back as an untyped result and may be null, so it is replaced before
        // the BSTR is made.
        const char* name = reinterpret_cast<const char*>(ISL_GetProperty(nullptr, kAsciiTemplate));
        *out = ctl::NewBstrFileName(name ? name : "");
        return S_OK;
    });
}

HRESULT Configuration::put_AsciiTemplateFilename(BSTR value) {
    return ctl::MemberFrame([&] {
        // SysStringLen answers 0 for a null BSTR, so null and empty input are refused alike,
        // before the string is converted.
        size_t chars = SysStringLen(value);
        if (chars == 0 || chars > kMaxTemplateChars) return ctl::MapEngineResult(-100);
        std::string name = ctl::ToNarrowFileName(value);
        // The field's size includes the terminating zero, so a name of exactly that many bytes is
        // already too long. This is measured after narrowing, since the byte count may differ from
        // the character count.
        if (name.size() >= sizeof(CFG_FormattedTextSettings::asciiTemplate)) return ctl::MapEngineResult(-4);
        // A folder or file name the file layer's fields would cut names another file.
        FLR_FileSpec spec{};
        size_t sep = name.find_last_of("/\\");
        // Lengths exclude the last separator: "dir/a.txt" gives a folder of 3 and a file of 5.
        // Without a separator the folder is 0 and the whole name is the file.
        size_t folder = sep == std::string::npos ? 0 : sep, file = name.size() - (sep == std::string::npos ? 0 : sep + 1);
        // The order matters: lengths are checked before FLR_SplitPath fills the fields, and the
        // existence test needs the spec that the split has filled.
        if (folder >= sizeof spec.folder || file >= sizeof spec.name ||
            FLR_SplitPath(name.c_str(), spec.folder, spec.name) != 0 || !FLR_FileExists(&spec))
            return ctl::MapEngineResult(-100);
        // Stores the whole narrowed name; the split spec served only for the check.
        return ctl::MapEngineResult(ISL_SetProperty(nullptr, kAsciiTemplate, VXLPARAM(name.c_str())));
    });
}

// ---- ConfigurationSetting ----
HRESULT Configuration::get_ConfigurationSetting(int32_t setting, int32_t* out) {
    // The number goes to the engine entry without a range table or ctl::ToEngineUISetting, unlike
    // the dialog switches. The state starts at 0 and is written out even on failure, so callers
    // have to look at the result.
    return ctl::MemberFrame([&] {
        if (!out) return E_POINTER;
        int16_t state = 0;
        int32_t r = Engine().getUIConfiguration(int16_t(setting), &state);
        *out = state;
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::put_ConfigurationSetting(int32_t setting, int32_t value) {
    // The value is passed on unchanged, not reduced to 1 or 0 as in PutItem.
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(Engine().setUIConfiguration(int16_t(setting), value)); });
}

} // namespace vx::cfgpane
