// The symbol, icon and hotspot tool pages, and the dialog's symbol file service that both
// the symbol and the hotspot page show.
#include <cstring>
#include <string>

#include "os/controls.h"
#include "tool_shapes.h"
#include "vx/dlg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

namespace {


// Keeps one symbol file name in step between the symbol and hotspot pages, and edits the icon and
// hotspot settings. A name typed or browsed on either page goes to COptionsDlg, which tries to
// load it and then hands it to both pages through their shared base SymbolRows. Load and Store run
// the same loading test, so a name that fails replaces neither the kept one nor the stored one.
// The limit below applies to names in wide characters; buffers add one for the terminator.
constexpr size_t kSymbolChars = 513;

// This really loads the file, so callers compare names first where they can. An empty name fails
// without a call.
bool Loads(const std::u16string& name) { return !name.empty() && cdl_LoadSymbolFile(name.c_str()) == 0; }

// The 8-bit name of the Tool settings into wide text and back; a name that does not fit
// the 8-bit field is not stored.
std::u16string WideOf(const char* stored, size_t size) {
    // strnlen stops at the field's size, so a stored name that fills the field without a
    // terminator is not read past its end.
    const std::string s(stored, strnlen(stored, size));
    char16_t wide[kSymbolChars + 1] = {};
    cdl_CopyToWide(wide, kSymbolChars + 1, s.c_str());
    return wide;
}
bool PutAnsi(char* field, size_t size, const std::u16string& name) {
    const char* a = cdl_ToAnsi(name.c_str());
    // The terminator needs a byte too: a field of 8 takes names of up to 7 bytes. On false the
    // field is unchanged.
    if (!a || std::strlen(a) >= size) return false;
    CopyBounded(field, size, a);
    return true;
}

// A page that shows a symbol file: its edit and the resolved file's static.
class SymbolRows {
public:
    SymbolRows(int32_t edit, int32_t resolved) : edit_(edit), resolved_(resolved) {}
    virtual ~SymbolRows() = default;
    // The name is kept even when the page has no window yet; ShowValues puts it into the controls
    // later.
    void ShowSymbol(ow::HWND page, const std::u16string& name) {
        symbol_ = name.substr(0, kSymbolChars);
        if (!page) return;
        // While this is set, the pages' EN_KILLFOCUS handlers skip the edit, so text placed by the
        // program is not taken as a new entry.
        showing_ = true;
        ow::SetWindowText(ow::GetDlgItem(page, edit_), Utf8(symbol_.c_str()));
        ow::SetWindowText(ow::GetDlgItem(page, resolved_), Utf8(cdl_ResolveSymbolFile(symbol_.c_str())));
        showing_ = false;
    }
    // Cuts the text to the same length as ShowSymbol does, so a comparison with symbol_ does not
    // differ merely because the typed name is too long.
    std::u16string EditText(ow::HWND page) const {
        std::u16string w = Wide(ow::GetWindowText(ow::GetDlgItem(page, edit_)));
        return w.substr(0, kSymbolChars);
    }
    // A stored name that does not load leaves symbol_ as it was, and an unchanged name is not
    // loaded again.
    void LoadSymbol(const CFG_ToolSettings& t) {
        const std::u16string n = WideOf(t.symbolFile, sizeof t.symbolFile);
        if (n != symbol_ && Loads(n)) symbol_ = n;
    }
    // An empty symbol_ fails Loads, so a page that never got a usable name leaves the stored one
    // alone. PutAnsi may also refuse a name that is too long, and the field then keeps its old
    // text.
    void StoreSymbol(CFG_ToolSettings& t) const {
        if (symbol_ != WideOf(t.symbolFile, sizeof t.symbolFile) && Loads(symbol_))
            PutAnsi(t.symbolFile, sizeof t.symbolFile, symbol_);
    }
    // Browse: the open dialog's choice goes to the options dialog.
    static void Browse(ow::HWND page, COptionsDlg* o) {
        DLG_OpenRequest request{};
        request.gui.hwnd = page;
        request.one = 1;
        request.title = 545;
        request.help = 1;
        request.dialogId = 1128;
        char** names = nullptr;
        if (DLG_OpenDialog(&names, &request) != 0 || !names) return;
        // The choice must be handed on before the loop below frees the string.
        if (names[0] && o) o->SetSymbolFile(names[0]);
        // The list ends with a null pointer; each name is freed first and the array that holds
        // them last.
        for (char** n = names; *n; ++n) RMM_Free(*n);
        RMM_Free(names);
    }
    int32_t edit_, resolved_;
    std::u16string symbol_;
    bool showing_ = false;
};

// The dialog reaches this page by a cast to SymbolRows, so that base must stay public.
class SSymbolPropPage : public SToolPage, public SymbolRows {
public:
    SSymbolPropPage() : SToolPage(115, 1165), SymbolRows(1224, 1226) {
        labels_ = {{1223, 668}, {1225, 214}, {1227, 2965}};
    }
    const char* ClassName() const override { return "SSymbolPropPage"; }
    void Load(const CFG_ToolSettings& t) { LoadSymbol(t); }
    void Store(CFG_ToolSettings& t) const { StoreSymbol(t); }
    void LoadTool(const CFG_ToolSettings& r) override {
        const CFG_ToolSettings* t = &r;
        Load(*t);
    }
    void StoreTool(CFG_ToolSettings& r) override {
        CFG_ToolSettings* t = &r;
        Store(*t);
    }
    void ShowValues() override {
        if (Initialised()) ShowSymbol(hwnd_, symbol_);
        SToolPage::ShowValues();
    }

protected:
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id == 1227 && code == oc::BN_CLICKED) {
            Browse(hwnd_, Options());
            return true;
        }
        // symbol_ changes when the focus leaves the edit, not with each key. ShowSymbolFile sets
        // it on success; a name that does not load leaves symbol_ unchanged.
        if (id == 1224 && code == oc::EN_KILLFOCUS && !showing_) {
            const std::u16string t = EditText(hwnd_);
            if (t != symbol_)
                if (COptionsDlg* o = Options()) o->ShowSymbolFile(t.c_str());
            return true;
        }
        // Other notifications of the name edit are reported as handled too.
        return id == 1224;
    }
};

class SIconPropPage : public SToolPage {
public:
    SIconPropPage() : SToolPage(117, 0) {}
    const char* ClassName() const override { return "SIconPropPage"; }
    void Load(uint32_t index) { index_ = index; }
    void Store(uint32_t& index) const { index = index_; }
    // The general settings do not pass through this page; its index comes by Load or by LoadTool.
    void LoadSettings(int32_t) override {}
    void StoreSettings() override {}
    void LoadTool(const CFG_ToolSettings& t) override { Load(uint32_t(t.iconIndex)); }
    void StoreTool(CFG_ToolSettings& t) override {
        uint32_t v = 0;
        Store(v);
        t.iconIndex = int32_t(v);
    }
    uint32_t index_ = 1;

protected:
    void OnPageInit() override {
        if (ow::HWND s = ow::GetDlgItem(hwnd_, 1257)) ow::SendMessage(s, oc::UDM_SETRANGE32, 0, 100);
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        if (id != 1257) return false;
        // 65534 and 65535 are not positions in the 1 to 100 range, so stepping starts again from
        // 1: a step up then gives 2, while a step down gives 0, which is refused and leaves 1.
        if (index_ == 65534 || index_ == 65535) index_ = 1;
        // Only the sign of delta counts, so each call moves by one. The sum is signed and wider,
        // so 0 - 1 gives -1 and not a huge unsigned number.
        const int64_t next = int64_t(index_) + (delta > 0 ? 1 : -1);
        if (next >= 1 && next <= 100) {
            index_ = uint32_t(next);
            MarkChanged(kToolsChange);
        }
        PaintExtra();
        return true;
    }
    void PaintExtra() override {
        cdl_DrawHotspotIcon(ow::GetDlgItem(hwnd_, 1255), ow::GetDlgItem(hwnd_, 1256), int32_t(index_));
        // The two special values are drawn but get no number from here.
        if (index_ != 65534 && index_ != 65535) ow::SetWindowText(ow::GetDlgItem(hwnd_, 1256), std::to_string(index_));
    }
};

class SHotspotPropPage : public SShapePage, public SymbolRows {
public:
    SHotspotPropPage() : SShapePage(116, 1166), SymbolRows(1251, 1253) {
        rows_.outline = 1235, rows_.outlineLabel = 1234, rows_.fill = 1232, rows_.fillLabel = 1231;
        rows_.fillKind = 1237, rows_.fillKindLabel = 1236, rows_.lineStyle = 1243, rows_.lineStyleLabel = 1242;
        rows_.widthLabel = 1238, rows_.sample = 1233;
        width_.editId = 1239, width_.spinId = 1240, width_.unitsId = 1241;
        labels_ = {{1228, 671}, {1234, 656}, {1231, 652}, {1238, 658}, {1242, 657}, {1236, 653},
                   {1245, 661}, {1250, 677}, {1252, 214}, {1254, 2965}};
    }
    const char* ClassName() const override { return "SHotspotPropPage"; }
    void Load(const CFG_ToolSettings& t) {
        kind_ = t.hotspotTool;
        widthValue_ = ToMeasure(t.hotspotThickness);
        colour_ = t.hotspotLineColour;
        fill_ = t.hotspotFillColour;
        lineStyle_ = t.hotspotLineStyle;
        fillKind_ = int32_t(GetBits(t.hotspotFill, 0, 4));
        icon_ = t.hotspotIconIndex;
        LoadSymbol(t);
    }
    void Store(CFG_ToolSettings& t) const {
        t.hotspotTool = kind_;
        PutMeasure(t.hotspotThickness, widthValue_);
        t.hotspotLineColour = colour_;
        t.hotspotFillColour = fill_;
        t.hotspotLineStyle = lineStyle_;
        t.hotspotFill = PutBits(t.hotspotFill, uint32_t(fillKind_), 0, 4);
        t.hotspotIconIndex = icon_;
        StoreSymbol(t);
    }
    void LoadTool(const CFG_ToolSettings& r) override {
        const CFG_ToolSettings* t = &r;
        Load(*t);
    }
    void StoreTool(CFG_ToolSettings& r) override {
        CFG_ToolSettings* t = &r;
        Store(*t);
    }
    void ShowValues() override {
        if (Initialised()) {
            SelectData(1229, kind_);
            ShowSymbol(hwnd_, symbol_);
        }
        SToolPage::ShowValues();
    }
    // The base reads its rows; kind_, icon_ and symbol_ are kept current by the command and spin
    // handlers.
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
    }

protected:
    // The kind list is filled before ShowValues has to select an entry in it. ArrangeRows comes
    // last and moves the rows if the fill rows are not offered.
    void OnPageInit() override {
        SPresetCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, 1229));
        c.FillAreaKinds(1);
        c.Detach();
        if (ow::HWND s = ow::GetDlgItem(hwnd_, 1248)) ow::SendMessage(s, oc::UDM_SETRANGE32, 0, 100);
        ArrangeRows();
    }
    void ApplyRules() override {
        SShapePage::ApplyRules();
        KindRule();
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id == 1229 && code == oc::CBN_SELCHANGE) {
            const intptr_t k = SelectedData(1229, -1);
            // kind_ must change before KindRule runs, because the rule reads the member and not
            // the combo.
            if (k >= 0) kind_ = int32_t(k);
            KindRule();
            MarkChanged(kToolsChange);
            return true;
        }
        if (id == 1254 && code == oc::BN_CLICKED) {
            Browse(hwnd_, Options());
            return true;
        }
        if (id == 1251 && code == oc::EN_KILLFOCUS && !showing_) {
            const std::u16string t = EditText(hwnd_);
            if (t != symbol_)
                if (COptionsDlg* o = Options()) o->ShowSymbolFile(t.c_str());
            return true;
        }
        return id == 1251;
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        if (id != 1248) return false;
        const int64_t next = int64_t(icon_) + (delta > 0 ? 1 : -1);
        // At 130 a step up would give 131 and is refused; the icon is painted again either way.
        if (next >= 1 && next <= 130) {
            icon_ = int32_t(next);
            MarkChanged(kToolsChange);
        }
        PaintExtra();
        return true;
    }
    void PaintExtra() override {
        cdl_DrawHotspotIcon(ow::GetDlgItem(hwnd_, 1246), ow::GetDlgItem(hwnd_, 1247), icon_);
        if (icon_ != 65534 && icon_ != 65535) ow::SetWindowText(ow::GetDlgItem(hwnd_, 1247), std::to_string(icon_));
    }

private:
    // Enables the control group that belongs to the kind and disables the others. Kind 6 turns the
    // area group on, kind 2 the symbol group and kind 24 the icon group; a kind in none of the
    // lists turns all three off.
    void KindRule() const {
        const bool symbol = kind_ == 2, area = kind_ == 3 || kind_ == 6 || kind_ == 9 || kind_ == 14, icon = kind_ == 24;
        for (int32_t id = 1249; id <= 1254; ++id) Enable(id, symbol);
        for (int32_t id : {1230, 1231, 1232, 1234, 1235, 1236, 1237, 1238, 1239, 1241, 1242, 1243}) Enable(id, area);
        for (int32_t id : {1244, 1245, 1247, 1248}) Enable(id, icon);
    }
    int32_t kind_ = 3, icon_ = 1;
};

PageRegistrar<SSymbolPropPage> rSymbol("SSymbolPropPage");
PageRegistrar<SIconPropPage> rIcon("SIconPropPage");
PageRegistrar<SHotspotPropPage> rHotspot("SHotspotPropPage");

} // namespace

// A symbol file reaches the symbol and the hotspot page when it loads; one that does not
// is neither shown nor kept.
void COptionsDlg::ShowSymbolFile(const char16_t* name) {
    // A null name becomes an empty one, which Loads refuses, so the pages and changeMask stay
    // untouched.
    const std::u16string n = name ? std::u16string(name).substr(0, kSymbolChars) : std::u16string();
    if (!Loads(n)) return;
    // These names must match the registered ones. The cast goes sideways from the page to its
    // SymbolRows base and gives null if there is no such page.
    for (const char* cls : {"SSymbolPropPage", "SHotspotPropPage"})
        if (auto* rows = dynamic_cast<SymbolRows*>(Page(cls))) rows->ShowSymbol(Page(cls)->Window(), n);
    changeMask = kChangedTools;
}

// Widens the 8-bit name from the open dialog and takes the same path as a typed name; null is
// ignored.
void COptionsDlg::SetSymbolFile(const char* name) {
    if (!name) return;
    char16_t wide[kSymbolChars + 1] = {};
    cdl_CopyToWide(wide, kSymbolChars + 1, name);
    ShowSymbolFile(wide);
}

} // namespace vx::cdl
