// The base of the tool pages: the attribute rows every tool page shares (colours, fill,
// line style, width with units, a second measure, radio pairs, check boxes, font rows) and
// their change handlers. A page names the controls of its rows; a row without a control is
// simply absent. The Global page drives the rows of all pages at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cdl_fonts.h"
#include "cdl_preset.h"
#include "cdl_supp.h"
#include "opt_dialog.h"
#include "opt_page.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace vx::cdl {

class SGlobalPropPage;

inline constexpr int32_t kToolsChange = int32_t(kChangedTools);
inline constexpr uint32_t kNoOperation = 6;

// A measure row: edit, spin and units list, and the text last shown (an untouched text
// keeps the exact value, which the shown decimals would round).
struct MeasureRow {
    int32_t editId = 0, spinId = 0, unitsId = 0;
    uint32_t mask = 31;
    bool alt = false;   // shown in the second display mode
    SNumEdit edit;
    SUnitsCombo units;
    std::string shown;
    // The value as shown: in a unit the list offers, which the record keeps until edited.
    MeasureValue displayed{kNoUnits, 0.0};
};

// Two radios for one value; a value that is neither leaves both clear and is kept.
struct RadioPair {
    int32_t first, second;
    uint32_t firstValue, secondValue;
    uint32_t* value;
};
// A check box for one value: on and off values; any other value leaves the box alone.
struct CheckRow {
    int32_t id;
    uint32_t on, off;
    uint32_t* value;
};

// The controls of a page's rows (0: no such row).
struct ToolRows {
    int32_t colour = 0, outline = 0, fill = 0, fillKind = 0, lineStyle = 0, hatch = 0, sample = 0;
    int32_t rotation = 0, fontName = 0, fontType = 0, script = 0, scriptLabel = 0;
    int32_t outlineLabel = 0, fillLabel = 0, fillKindLabel = 0, lineStyleLabel = 0, widthLabel = 0;
};

// Bits of a packed word: the page's field goes in, the other bits stay.
inline uint32_t PutBits(uint32_t word, uint32_t value, uint32_t shift, uint32_t count) {
    const uint32_t mask = ((count >= 32) ? ~0u : ((1u << count) - 1u)) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}
inline uint32_t GetBits(uint32_t word, uint32_t shift, uint32_t count) {
    return (word >> shift) & ((count >= 32) ? ~0u : ((1u << count) - 1u));
}
inline MeasureValue ToMeasure(const CFG_Measure& m) { return MeasureValue{m.unit, m.value}; }
// Field by field: the record's padding stays as it was, so a stored record compares whole.
inline void PutMeasure(CFG_Measure& to, const MeasureValue& m) {
    to.unit = m.unit;
    to.value = m.value;
}

class SToolPage : public CInsertedDlg {
public:
    SToolPage(int32_t templateId, int32_t helpId) : CInsertedDlg(templateId, helpId) {}

    void ShowValues() override;
    void ReadControls() override;
    // The Tool settings in global mode; a layer's defaults or the selection's block (in the
    // same layout) in the local modes.
    void LoadSettings(int32_t reload) override {
        if (const CFG_ToolSettings* t = Tool(reload)) LoadTool(*t);
    }
    void StoreSettings() override {
        if (CFG_ToolSettings* t = Tool(0)) StoreTool(*t);
    }
    virtual void LoadTool(const CFG_ToolSettings& /*t*/) {}
    virtual void StoreTool(CFG_ToolSettings& /*t*/) {}
    static CFG_ToolSettings* Tool(int32_t reload) {
        return static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, uint32_t(reload)));
    }

    // The rows the Global page sets: the value, and the control once the page is shown.
    bool HasColourRow() const { return rows_.colour != 0; }
    bool HasOutlineRow() const { return rows_.outline != 0; }
    bool HasFillRow() const { return rows_.fill != 0; }
    bool HasFillKindRow() const { return rows_.fillKind != 0; }
    bool HasLineStyleRow() const { return rows_.lineStyle != 0; }
    bool HasWidthRow() const { return width_.editId != 0; }
    void SetColourRow(uint32_t c);
    void SetOutlineRow(uint32_t c);
    void SetFillRow(uint32_t c);
    void SetFillKindRow(int32_t k);
    void SetLineStyleRow(int32_t s);
    void SetWidthRow(const MeasureValue& m);
    uint32_t ColourValue() const { return colour_; }
    uint32_t FillValue() const { return fill_; }
    int32_t FillKindValue() const { return fillKind_; }
    int32_t LineStyleValue() const { return lineStyle_; }
    MeasureValue WidthValue() const { return widthValue_; }

protected:
    void OnInit() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp) override;
    // The page's own rules after its values are shown (enabling, hidden controls).
    virtual void ApplyRules() {}
    virtual void OnPageInit() {}
    virtual bool OnPageCommand(int32_t /*id*/, int32_t /*code*/) { return false; }
    virtual void OnFillKindChanged() {}
    // A spin other than the measure rows' (icon pages).
    virtual bool OnSpin(int32_t /*id*/, int32_t /*delta*/) { return false; }
    virtual void PaintExtra() {}
    void PaintSample() const;
    SGlobalPropPage* Global() const;
    const MPL_Map* Map() const { return reinterpret_cast<const MPL_Map*>(GetMap()); }
    void SelectData(int32_t id, intptr_t data) const;
    intptr_t SelectedData(int32_t id, intptr_t none) const;
    void ShowMeasure(MeasureRow& r, MeasureValue* m);
    void ReadMeasure(MeasureRow& r, MeasureValue* m);
    void AttachMeasure(MeasureRow& r);
    MeasureValue* ValueOf(const MeasureRow* r) {
        return r == &width_ ? &widthValue_ : r == &second_ ? &secondValue_ : &thirdValue_;
    }
    // The font rows: type from its list, then scripts, then names.
    void FontTypeChanged(bool first);
    void RefreshFontNames(bool first);
    void ShowFont();
    void ReadFont();
    void Enable(int32_t id, bool on) const;
    void Hide(int32_t id) const;
    // The label ids of the page, set at start.
    std::vector<std::pair<int32_t, int32_t>> labels_;
    ToolRows rows_;
    MeasureRow width_, second_, third_;
    std::vector<RadioPair> pairs_;
    std::vector<CheckRow> checks_;
    // The change bits the page marks (the Edit group's pages mark their own).
    int32_t changeBits_ = kToolsChange;
    // The values (the no-common-value markers until loaded).
    uint32_t colour_ = kNoColour, fill_ = kNoColour;
    int32_t fillKind_ = kNoFillKind, lineStyle_ = kNoStyle, hatch_ = kNoStyle, rotation_ = 0;
    MeasureValue widthValue_{1, 0.0}, secondValue_{1, 0.0}, thirdValue_{1, 0.0};
    // The font rows: the face name (8-bit), the font type and the character set.
    std::string fontName_;
    int32_t fontType_ = 1;
    uint32_t charset_ = 0;
    SFontNameCombo fontNames_;
    SFontTypeCombo fontTypes_;
    SScriptCombo scripts_;
    bool fontsFilled_ = false;
};

// A font name as the Tool records keep it: the face, or the face with " <script>". The
// suffixed name is used only when it fits the field (`size` bytes with the terminator).
std::string FontFaceOf(const char* stored, size_t size);
std::string FontWithScript(const std::string& face, int32_t fontType, uint32_t charset, size_t size);
void CopyBounded(char* dst, size_t size, const std::string& src);

} // namespace vx::cdl
