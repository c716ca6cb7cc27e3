// The text tool pages: text, annotation and dimension, with their font rows.
#include <cstring>

#include "os/controls.h"
#include "tool_page.h"
#include "vx/fnt.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

namespace {


// Edits the text, annotation and dimension settings, whose records pack several choices into
// shared words and may carry a font's script inside its name. STextBase does the work common to
// text and annotation, and calls LoadStyle, StoreStyle, ShowMore and ReadMore for what differs;
// the dimension page has its own record layout and stands apart. Load unpacks into members,
// ShowValues and ReadControls move those to and from the controls, and Store packs them again over
// the old words. The two masks mark the typeface and attribute bits that the check boxes own.
constexpr uint32_t kTypefaceBits = 0x01 | 0x80 | 0x40 | 0x20, kAttributeBits = 0x1F;

// The text and annotation pages over one text record.
class STextBase : public SToolPage {
public:
    // Filled by position from the constructors' number lists, so the field order and those lists
    // must change together.
    struct Ids {
        int32_t colour, colourLabel, font, fontLabel, type, typeLabel, script, scriptLabel, edit, spin, units,
            heightLabel, rotation, rotationLabel, styleLabel;
        int32_t typeface[4];
    };
    STextBase(int32_t templateId, int32_t helpId, const Ids& ids, CFG_ToolText CFG_ToolSettings::*record)
        : SToolPage(templateId, helpId), record_(record) {
        rows_.colour = ids.colour, rows_.fontName = ids.font, rows_.fontType = ids.type, rows_.script = ids.script;
        rows_.scriptLabel = ids.scriptLabel, rows_.rotation = ids.rotation;
        second_.editId = ids.edit, second_.spinId = ids.spin, second_.unitsId = ids.units, second_.mask = 15;
        // Both arrays hold four int32_t, and their order is the one in which the flag calls and
        // the label loop take the boxes.
        std::memcpy(typefaceIds_, ids.typeface, sizeof typefaceIds_);
        labels_ = {{ids.colourLabel, 649}, {ids.fontLabel, 678},    {ids.typeLabel, 3545}, {ids.scriptLabel, 3546},
                   {ids.heightLabel, 673}, {ids.rotationLabel, 619}, {ids.styleLabel, 676}};
        static const int32_t kTypefaceLabels[4] = {116, 119, 123, 259};
        for (int k = 0; k < 4; ++k) labels_.push_back({ids.typeface[k], kTypefaceLabels[k]});
    }

    void Load(const CFG_ToolText& r) {
        colour_ = r.colour;
        typeface_ = uint32_t(r.typeface);
        secondValue_ = ToMeasure(r.height);
        rotation_ = r.rotation;
        style_ = r.style;
        attributes_ = uint32_t(r.fontAttributes);
        fontName_ = FontFaceOf(r.font, sizeof r.font);
        charset_ = r.charset;
        // type starts at 1 and keeps that value if the call does not set it, since the result is
        // not checked here.
        int32_t type = 1;
        FNT_GetFontType(fontName_.c_str(), uint8_t(charset_), &type);
        fontType_ = type;
        // For font type 1, a character set without a script name falls back to 0, so the script
        // row is not given one that has no name.
        if (type == 1 && charset_ != 1) {
            const char* script = FNT_FontQueryScriptName(1, uint8_t(charset_));
            if (!script || !script[0]) charset_ = 0;
        }
        // This comes after style_ is set, because the overrides unpack their bits from it.
        LoadStyle();
    }
    void Store(CFG_ToolText& r) const {
        r.colour = colour_;
        // The typeface mask is 0xE1; other bits of the record stay. A record of 0x12 with
        // typeface_ 0x21 gives 0x12 | 0x21 = 0x33.
        r.typeface = int32_t((uint32_t(r.typeface) & ~kTypefaceBits) | (typeface_ & kTypefaceBits));
        // 255 and 254 are whole values and not sets of flags. The mask alone would turn 255 over a
        // zero record into 0xE1, so they are written complete.
        if (typeface_ == 255 || typeface_ == 254) r.typeface = int32_t(typeface_);
        PutMeasure(r.height, secondValue_);
        // The width is not edited on the page but follows the height: a height of 12 stores a
        // width of 6.
        PutMeasure(r.width, MeasureValue{secondValue_.unit, secondValue_.value / 2});
        r.rotation = rotation_;
        r.fontAttributes = int32_t((uint32_t(r.fontAttributes) & ~kAttributeBits) | (attributes_ & kAttributeBits));
        StoreStyle(r);
        // Without a font name, the record keeps both its font and its character set.
        if (fontName_.empty()) return;
        const std::string name = FontWithScript(fontName_, fontType_, charset_, sizeof r.font);
        const std::string stored(r.font, strnlen(r.font, sizeof r.font));
        int32_t type = 1;
        const bool known = FNT_GetFontType(stored.c_str(), r.charset, &type) == 0;
        const bool differs = name != stored;
        // The name is written when it changed or when the stored one is not a known font. The
        // character set follows a changed name, and is also written for font type 1, where the
        // script can change while the name stays the same.
        if (differs || !known) CopyBounded(r.font, sizeof r.font, name);
        if (differs || fontType_ == 1) r.charset = uint8_t(charset_);
    }
    void LoadTool(const CFG_ToolSettings& r) override {
        const CFG_ToolSettings* t = &r;
        Load(t->*record_);
    }
    void StoreTool(CFG_ToolSettings& r) override {
        CFG_ToolSettings* t = &r;
        Store(t->*record_);
    }
    void ShowValues() override {
        if (Initialised()) {
            // ShowMore runs inside this bracket as well, so the extra boxes of a derived page are
            // set under the same flag.
            filling_ = true;
            cdl_CheckFlags4(hwnd_, typefaceIds_, typeface_);
            ShowMore();
            filling_ = false;
        }
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        // A special 255 or 254 survives until one of the typeface boxes is clicked; merely opening
        // and storing the page does not turn it into flags. Once touched, the flags start from 0,
        // so boxes that read 0x20 give 0x20. An ordinary 0x12 with the same boxes gives 0x32.
        if (typefaceTouched_ || (typeface_ != 255 && typeface_ != 254)) {
            uint32_t v = 0;
            cdl_GetFlags4(hwnd_, typefaceIds_, &v);
            typeface_ = (typeface_ == 255 || typeface_ == 254 ? 0 : typeface_ & ~kTypefaceBits) | v;
        }
        ReadMore();
    }

protected:
    virtual void LoadStyle() {}
    virtual void StoreStyle(CFG_ToolText& /*r*/) const {}
    virtual void ShowMore() {}
    virtual void ReadMore() {}
    // Notes the click and still returns false, so the command is not claimed here.
    bool OnPageCommand(int32_t id, int32_t code) override {
        for (int32_t t : typefaceIds_)
            if (id == t && code == oc::BN_CLICKED) typefaceTouched_ = true;
        return false;
    }
    CFG_ToolText CFG_ToolSettings::*record_;
    int32_t typefaceIds_[4];
    uint32_t typeface_ = 255, style_ = 0, attributes_ = 0;
    bool typefaceTouched_ = false;
};

class STextPropPage : public STextBase {
public:
    STextPropPage()
        : STextBase(112, 1140,
                    {1155, 1154, 1158, 1157, 1170, 1172, 1171, 1173, 1160, 1161, 1162, 1159, 1164, 1163, 1165,
                     {1166, 1167, 1168, 1169}},
                    &CFG_ToolSettings::text) {
        static const std::pair<int32_t, int32_t> more[] = {{1517, 3232}, {1518, 681},  {1519, 669},  {1520, 3646},
                                                           {1521, 3647}, {1522, 3648}, {1523, 3649}, {1524, 3650},
                                                           {5169, 3106}};
        for (const auto& m : more) labels_.push_back(m);
        checks_.push_back({1517, 2, 0, &background_});
        // The pair ties 1518 to the value 3 and 1519 to 1, both kept in fill_style_.
        pairs_.push_back({1518, 1519, 3, 1, &fill_style_});
        checks_.push_back({5169, 1, 0, &dialogEntry_});
    }
    const char* ClassName() const override { return "STextPropPage"; }

    // The UI preferences are a second source beside the text record; with a null pointer
    // dialogEntry_ keeps its value.
    void Load(const CFG_ToolText& r, const CFG_UIPreferences* ui) {
        STextBase::Load(r);
        if (ui) dialogEntry_ = uint32_t(ui->dialogForTextEntry);
    }
    void Store(CFG_ToolText& r, CFG_UIPreferences* ui) const {
        STextBase::Store(r);
        // The preference belongs to the global settings, so it is written in that mode alone;
        // OnPageInit hides its box in the others.
        if (ui && mode_ == kModeGlobal) ui->dialogForTextEntry = int32_t(dialogEntry_);
    }
    void LoadSettings(int32_t reload) override {
        CFG_ToolSettings* t = Tool(reload);
        if (t) Load(t->text, static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, uint32_t(reload))));
    }
    void StoreSettings() override {
        CFG_ToolSettings* t = Tool(0);
        if (t) Store(t->text, static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0)));
    }
    // A layer's or the selection's text record: the UI Preferences stay with the settings.
    void LoadTool(const CFG_ToolSettings& t) override { STextBase::Load(t.text); }
    void StoreTool(CFG_ToolSettings& t) override { STextBase::Store(t.text); }

protected:
    void LoadStyle() override {
        // Background takes bits 14 to 16 and fill style bits 21 to 23: a style of 0x608000 gives
        // background 2 and fill style 3.
        background_ = GetBits(style_, 14, 3);
        fill_style_ = GetBits(style_, 21, 3);
    }
    void StoreStyle(CFG_ToolText& r) const override {
        // Starts from the target record's word and not from style_, so its remaining bits survive
        // even if the record is not the one loaded.
        uint32_t w = PutBits(r.style, background_, 14, 3);
        r.style = PutBits(w, fill_style_, 21, 3);
    }
    void OnPageInit() override {
        mode_ = GetMode();
        if (mode_ != kModeGlobal) Hide(5169);
    }
    void ShowMore() override { cdl_CheckFlags5(hwnd_, kAttributeIds, attributes_); }
    void ReadMore() override {
        uint32_t v = 0;
        cdl_GetFlags5(hwnd_, kAttributeIds, &v);
        // Attribute bits above the low five are carried over from the loaded value; the five boxes
        // replace the rest.
        attributes_ = (attributes_ & ~kAttributeBits) | v;
    }
    void ApplyRules() override { FillRule(); }
    bool OnPageCommand(int32_t id, int32_t code) override {
        // The base must see the click first, since it records whether a typeface box was touched.
        STextBase::OnPageCommand(id, code);
        if (code != oc::BN_CLICKED) return false;
        // Superscript and subscript, small and all capitals: one of each pair at most.
        static const int32_t kExclusive[][2] = {{1521, 1522}, {1523, 1524}};
        for (const auto& p : kExclusive)
            for (int k = 0; k < 2; ++k)
                if (id == p[k] && Checked(id)) Check(p[1 - k], false);
        if (id == 1520) FillRule();
        return false;
    }

private:
    // Reads the box itself and not attributes_, so the rule follows a click before ReadControls
    // has run.
    void FillRule() const {
        const bool outline = Checked(1520);
        Enable(1518, !outline);
        Enable(1519, !outline);
    }
    static constexpr int32_t kAttributeIds[5] = {1520, 1521, 1522, 1523, 1524};
    uint32_t background_ = 0, fill_style_ = 3, dialogEntry_ = 0;
    int32_t mode_ = kModeGlobal;
};

class SAnnotationPropPage : public STextBase {
public:
    SAnnotationPropPage()
        : STextBase(113, 1164,
                    {1171, 1170, 1174, 1173, 1187, 1189, 1188, 1190, 1176, 1177, 1178, 1175, 1180, 1179, 1181,
                     {1182, 1183, 1184, 1185}},
                    &CFG_ToolSettings::annotation) {
        labels_.push_back({1186, 663});
        checks_.push_back({1186, 1, 0, &iconized_});
    }
    const char* ClassName() const override { return "SAnnotationPropPage"; }

protected:
    // The flag fills a two-bit field from bit 17. Any non-zero value shows as checked, and a
    // checked box is stored as 1, which is 0x20000 in the style word.
    void LoadStyle() override { iconized_ = GetBits(style_, 17, 2) ? 1 : 0; }
    void StoreStyle(CFG_ToolText& r) const override { r.style = PutBits(r.style, iconized_, 17, 2); }
    void OnPageInit() override {
        // When a selection is edited the iconized box is not offered; Store still writes back the
        // value that Load found.
        if (GetMode() == kModeSelection) Hide(1186);
    }

private:
    uint32_t iconized_ = 0;
};

// The dimension page: stroke, arrowhead and text rows; its script travels in the font name.
class SDimensionPropPage : public SToolPage {
public:
    SDimensionPropPage() : SToolPage(114, 1129) {
        rows_.colour = 1188, rows_.lineStyle = 1200, rows_.rotation = 1209;
        rows_.fontName = 1203, rows_.fontType = 1223, rows_.script = 1224, rows_.scriptLabel = 1226;
        width_.editId = 1196, width_.spinId = 1197, width_.unitsId = 1198;
        second_.editId = 1205, second_.spinId = 1206, second_.unitsId = 1207, second_.mask = 15;
        third_.editId = 1214, third_.spinId = 1215, third_.unitsId = 1216, third_.mask = 15;
        labels_ = {{1187, 649}, {1190, 676}, {1201, 648}, {1202, 678}, {1225, 3545}, {1226, 3546}, {1204, 673},
                   {1208, 619}, {1194, 665}, {1195, 683}, {1199, 676}, {1192, 681},  {1193, 669},  {1210, 620},
                   {1211, 673}, {1212, 654}, {1213, 670}, {1218, 672}, {1219, 650},  {1221, 660},  {1222, 674},
                   {1217, 659}, {1220, 676}};
        // Each entry names two buttons, the value for each and the member that holds the choice;
        // 1213, for example, stands for proportional_ 1.
        pairs_ = {{1192, 1193, 1, 0, &op_}, {1212, 1213, 0, 1, &proportional_}, {1218, 1219, 0, 1, &dual_},
                  {1221, 1222, 0, 1, &solid_}};
    }
    const char* ClassName() const override { return "SDimensionPropPage"; }

    void Load(const CFG_ToolSettings& t) {
        widthValue_ = ToMeasure(t.dimThickness);
        thirdValue_ = ToMeasure(t.dimHeadLength);
        colour_ = t.dimColour;
        lineStyle_ = t.dimLineStyle;
        // The style word holds four fields: operation in bits 0 to 2, proportional in 11 and 12,
        // solid in 13 and 14, dual in 15 and 16. A word of 0xA801 gives 1 for each of them. Store
        // must use the same positions.
        op_ = GetBits(t.dimStyleWord, 0, 3);
        proportional_ = GetBits(t.dimStyleWord, 11, 2);
        solid_ = GetBits(t.dimStyleWord, 13, 2);
        dual_ = GetBits(t.dimStyleWord, 15, 2);
        secondValue_ = ToMeasure(t.dimTextHeight);
        rotation_ = t.dimTextRotation;
        dimStyle_ = t.dimStyle;
        const std::string stored(t.dimTextFont, strnlen(t.dimTextFont, sizeof t.dimTextFont));
        int32_t type = 1;
        // The whole stored name is tried as a font first, so a known font is taken as it stands,
        // even if its name contains '<'. Only an unknown name is taken apart into face and script.
        if (FNT_GetFontType(stored.c_str(), 1, &type) == 0) {
            fontName_ = stored;
            charset_ = 0;
            fontType_ = type;
            return;
        }
        fontType_ = type;
        // 1 marks that no script has been found yet; the lookup below replaces it on success, and
        // for font type 1 a remaining 1 becomes 0 at the end.
        charset_ = 1;
        if (stored.find('<') != std::string::npos) {
            uint8_t cs = 1;
            if (FNT_FontGetCharsetFromFontName(1, &cs, stored.c_str(), 0)) charset_ = cs;
        }
        fontName_ = FontFaceOf(stored.c_str(), stored.size());
        if (charset_ == 1 && fontType_ == 1) charset_ = 0;
    }
    void Store(CFG_ToolSettings& t) const {
        PutMeasure(t.dimThickness, widthValue_);
        PutMeasure(t.dimHeadLength, thirdValue_);
        t.dimColour = colour_;
        t.dimLineStyle = lineStyle_;
        // The fields are placed one after another over the old word, so bits outside the four
        // fields are kept.
        uint32_t w = PutBits(t.dimStyleWord, op_, 0, 3);
        w = PutBits(w, proportional_, 11, 2);
        w = PutBits(w, solid_, 13, 2);
        t.dimStyleWord = PutBits(w, dual_, 15, 2);
        PutMeasure(t.dimTextHeight, secondValue_);
        // As with the other text records, the width is half the height.
        PutMeasure(t.dimTextWidth, MeasureValue{secondValue_.unit, secondValue_.value / 2});
        t.dimTextRotation = rotation_;
        t.dimStyle = dimStyle_;
        // The script is joined to the face within the size of the field; an empty name leaves the
        // stored font as it is.
        if (!fontName_.empty())
            CopyBounded(t.dimTextFont, sizeof t.dimTextFont, FontWithScript(fontName_, fontType_, charset_, sizeof t.dimTextFont));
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
        if (Initialised()) SelectData(1191, dimStyle_);
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        // With no entry selected the result is negative, and dimStyle_ keeps its value.
        const intptr_t s = SelectedData(1191, -1);
        if (s >= 0) dimStyle_ = int32_t(s);
    }

protected:
    void OnPageInit() override {
        // The list must be filled before ShowValues can select dimStyle_ in it; Detach lets go of
        // the combo before the wrapper ends.
        SPresetCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, 1191));
        c.FillDimensionStyles();
        c.Detach();
        // Without this UI feature the solid_ buttons and their caption are hidden, but the loaded
        // value is still stored.
        if (!CFG_UIconfigured(1018))
            for (int32_t id : {1220, 1221, 1222}) Hide(id);
    }
    void ApplyRules() override { HeadRule(); }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if ((id == 1212 || id == 1213) && code == oc::BN_CLICKED) {
            // The member is updated at once from the button, because HeadRule reads proportional_
            // and would otherwise apply the previous choice.
            proportional_ = Checked(1213) ? 1 : 0;
            HeadRule();
            MarkChanged(kToolsChange);
            return true;
        }
        return false;
    }

private:
    // The head length controls are usable while proportional_ is 0. Disabling them does not clear
    // thirdValue_, which Store writes in both cases.
    void HeadRule() const {
        for (int32_t id : {1214, 1215, 1216}) Enable(id, proportional_ == 0);
    }
    uint32_t op_ = kNoOperation, proportional_ = 0, solid_ = 0, dual_ = 0;
    int32_t dimStyle_ = 0;
};

// Each registered string equals the ClassName() of its page.
PageRegistrar<STextPropPage> rText("STextPropPage");
PageRegistrar<SAnnotationPropPage> rAnnotation("SAnnotationPropPage");
PageRegistrar<SDimensionPropPage> rDimension("SDimensionPropPage");

} // namespace

} // namespace vx::cdl
