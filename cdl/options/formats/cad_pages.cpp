// The CAD import pages: scale (fixed in units, or fitted to a page size), inversion and an
// override colour per format, with each format's own extras.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "format_page.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/fmt.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

// Seven option pages for CAD import formats share one base page, which is told by two small tables
// which controls and which settings fields it works on. Load copies the settings into page
// members, ShowValues puts the members on screen, ReadControls takes them back and Store writes
// them to the settings; in between, the command and spin handlers keep members and controls in
// step and mark the page. What a format has beyond scale and colour hangs on the Extra hooks,
// called from the matching steps of the base. Reference path lists live outside the settings
// record and pass through helpers that check their 8-bit length.
constexpr int32_t kFormats = int32_t(kChangedFormats);
// Counted in 8-bit characters after conversion, not in the characters shown: text whose letters
// take two bytes each in that form reaches the limit at 512 letters. The buffer in XRef is larger,
// which leaves room for the terminator.
constexpr size_t kPathChars = 1024;

// Control ids of one page, filled by position in the tables below, so a field added or moved here
// shifts the ids in all seven tables. A 0 in spinW or spinH means the page has no such spin. Ids
// hold within one page only: 5176 is the fixed button for kDgn but the width edit for kAcad.
struct CadIds {
    int32_t scaleGroup, fixed, scaleLabel, edit, spin, units;
    int32_t fit, width, height, spinW, spinH, fitUnits;
    int32_t colourGroup, invert, invertGroup, first, second, override_, overrideGroup, combo;
};
// Pointers to members let one Load and one Store serve every format: s->*f_.factor is
// cgmInputScaleFactor on one page and dxfInputScaleFactor on another.
struct CadFields {
    int32_t CFG_FileSettings::*autoScale;
    double CFG_FileSettings::*factor;
    int32_t CFG_FileSettings::*units;
    CFG_PageSize CFG_FileSettings::*page;   // null: a fixed size, shown only
    // Runs from 0 to 6 in the order of the page classes below. Two pages with the same index would
    // overwrite each other's inversion and colour.
    int32_t index;                          // into the invert and override arrays
};

// The page is in one of two modes: a fixed scale (edit and units) or fitting to a page size
// (width, height and units). fitMode_ decides, and ScaleModeRule enables one set of controls and
// disables the other.
class SCadPage : public SSettingsPage {
public:
    SCadPage(int32_t templateId, int32_t helpId, const CadIds& ids, const CadFields& f, bool showMarks)
        : SSettingsPage(templateId, helpId, kChangedFormats), ids_(ids), f_(f), showMarks_(showMarks) {
        // The scale borrows the inherited width field: despite the names, width_ and widthValue_
        // hold the scale factor and its unit on these pages.
        width_.editId = ids.edit, width_.spinId = ids.spin, width_.unitsId = ids.units, width_.mask = 35;
        labels_ = {{ids.scaleGroup, 3155}, {ids.fixed, 3156}, {ids.scaleLabel, 3158}, {ids.fit, 3157},
                   {ids.colourGroup, 3159}, {ids.first, 3161}, {ids.second, 3162}};
    }
    // When there are no settings the members keep what they had, so a page that was never loaded
    // shows the defaults given at their declarations.
    void Load(uint32_t reload) override {
        const CFG_FileSettings* s = FileSettings(reload);
        if (!s) return;
        // A stored value other than 1 reads as the fixed mode, and Store then writes it back as 0.
        fitMode_ = s->*f_.autoScale == 1;
        widthValue_ = {s->*f_.units, s->*f_.factor};
        // Without a page field fitSize_ keeps its initial 44 by 34 inches, the same size ShowFit
        // puts on screen.
        if (f_.page) fitSize_ = {(s->*f_.page).unit, (s->*f_.page).width, (s->*f_.page).height};
        invert_ = s->invert[f_.index];
        override_ = uint32_t(s->colorOverride[f_.index]);
        LoadExtra(*s);
    }
    void Store() override {
        CFG_FileSettings* s = FileSettings();
        if (!s) return;
        // Both modes are stored whole: the scale is written even while fitting is chosen, so
        // switching back later finds the old factor.
        s->*f_.autoScale = fitMode_ ? 1 : 0;
        s->*f_.factor = widthValue_.value;
        s->*f_.units = widthValue_.unit;
        if (f_.page) {
            (s->*f_.page).unit = fitSize_.unit;
            (s->*f_.page).width = fitSize_.x;
            (s->*f_.page).height = fitSize_.y;
        }
        s->invert[f_.index] = int16_t(invert_);
        s->colorOverride[f_.index] = int32_t(override_);
        StoreExtra(*s);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        // Writing an edit from code raises EN_CHANGE, just as typing does, and the handlers answer
        // that with Mark. filling_ is up for as long as the controls are being filled.
        filling_ = true;
        Check(ids_.fixed, !fitMode_);
        Check(ids_.fit, fitMode_);
        // Needs fitMode_ alone, not the state of the buttons, so it can also run from the click
        // handler.
        ScaleModeRule();
        ShowFit();
        ShowInvert(ids_.invert, ids_.first, ids_.second, invert_);
        ShowOverride(ids_.override_, ids_.combo, override_);
        ShowExtra();
        filling_ = false;
        SToolPage::ShowValues();
        // These pages enable the override combo through its handler, which marks the group.
        if (showMarks_) Mark();
    }
    // Takes in what the handlers have not yet stored, such as a size typed in an edit that still
    // has the focus. It must run before Store, which looks at members and never at controls.
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        fitMode_ = Checked(ids_.fit);
        // On a page with a fixed size the edits may show another unit than fitSize_ has, so
        // reading them back would mix a number in one unit with the name of another.
        if (f_.page) ReadFit();
        invert_ = ReadInvert(ids_.invert, ids_.first, ids_.second);
        override_ = ReadOverride(ids_.override_, ids_.combo);
        ReadExtra();
    }

protected:
    // Hooks for what a single format adds. The defaults do nothing, so a page with only scale and
    // colour, such as the CGM page, overrides none of them.
    virtual void LoadExtra(const CFG_FileSettings&) {}
    virtual void StoreExtra(CFG_FileSettings&) {}
    virtual void ShowExtra() {}
    virtual void ReadExtra() {}
    virtual void InitExtra() {}
    // Returns true when the command has been dealt with; the shared handling is then skipped.
    virtual bool CommandExtra(int32_t, int32_t) { return false; }

    void OnPageInit() override {
        fitW_.Attach(ow::GetDlgItem(hwnd_, ids_.width));
        fitH_.Attach(ow::GetDlgItem(hwnd_, ids_.height));
        fitUnits_.Attach(ow::GetDlgItem(hwnd_, ids_.fitUnits));
        fitUnits_.FillPaper();
        // The 0 to 100 given here does not cap the size: OnSpin works out the new value itself and
        // holds it at 0 or above, with no upper limit.
        for (int32_t s : {ids_.spinW, ids_.spinH})
            if (s) Spin(s, 0, 100);
        // No settings field stands behind these two edits, so the user may read them but not type.
        // The units combo stays usable and shows the same size in another unit.
        if (!f_.page)
            for (int32_t e : {ids_.width, ids_.height})
                if (ow::HWND c = ow::GetDlgItem(hwnd_, e)) ow::SendMessage(c, oc::EM_SETREADONLY, 1, 0);
        FillOverride(ids_.combo);
        // The invert and override boxes are missing from labels_ because their captions are set
        // here, together with the group frames they belong to.
        cdl_SetGroupCheckCaption(ow::GetDlgItem(hwnd_, ids_.invertGroup), ow::GetDlgItem(hwnd_, ids_.invert), 3160);
        cdl_SetGroupCheckCaption(ow::GetDlgItem(hwnd_, ids_.overrideGroup), ow::GetDlgItem(hwnd_, ids_.override_),
                                 3163);
        InitExtra();
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        // The format's own controls come first, so a derived page can take a command before the
        // shared ids are compared.
        if (CommandExtra(id, code)) return true;
        if ((id == ids_.fixed || id == ids_.fit) && code == oc::BN_CLICKED) {
            fitMode_ = id == ids_.fit;
            // Both buttons are set by hand, so exactly one is on whichever was clicked.
            Check(ids_.fixed, !fitMode_);
            Check(ids_.fit, fitMode_);
            ScaleModeRule();
            Mark();
            return true;
        }
        if (id == ids_.invert && code == oc::BN_CLICKED) {
            // The click changes only the controls; invert_ follows when ReadControls runs. The
            // override box below works the same way with override_.
            InvertClicked(ids_.invert, ids_.first, ids_.second);
            Mark();
            return true;
        }
        if (id == ids_.override_ && code == oc::BN_CLICKED) {
            Enable(ids_.combo, Checked(ids_.override_));
            Mark();
            return true;
        }
        if (id == ids_.edit && code == oc::EN_KILLFOCUS) {
            ScaleFloor();
            return true;
        }
        // A change of unit keeps the physical size and converts the numbers: 44 inches become
        // 1117.6 when millimetres are picked.
        if (id == ids_.fitUnits && code == oc::CBN_SELCHANGE) {
            const intptr_t u = fitUnits_.GetSelectedData();
            // A negative value means that nothing is selected, and the unit already in use needs
            // no conversion.
            if (u >= 0 && int32_t(u) != fitSize_.unit) {
                // Typed numbers are taken in the old unit before converting; otherwise the
                // conversion would start from the last stored size and drop what was typed.
                if (f_.page) ReadFit();
                MPL_Meas a{fitSize_.unit, fitSize_.x}, b{fitSize_.unit, fitSize_.y}, ta{int32_t(u), 0}, tb{int32_t(u), 0};
                MPL_XlatMEAStoMEAS(&a, &ta, Map());
                MPL_XlatMEAStoMEAS(&b, &tb, Map());
                shownFit_ = {int32_t(u), ta.value, tb.value};
                // A fixed size is shown in the new units but stays what it is.
                if (f_.page) fitSize_ = shownFit_;
                PutFit(shownFit_);
            }
            if (f_.page) Mark();
            return true;
        }
        // Leaving an edit takes its number in without marking, since the EN_CHANGE sent during
        // typing has already marked the page.
        if ((id == ids_.width || id == ids_.height) && code == oc::EN_KILLFOCUS) {
            if (f_.page) ReadFit();
            return true;
        }
        if ((id == ids_.width || id == ids_.height) && code == oc::EN_CHANGE) {
            if (f_.page) Mark();
            return true;
        }
        return false;
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        if (!f_.page || (id != ids_.spinW && id != ids_.spinH)) return false;
        // The step starts from what the edit shows now, which may be newer than fitSize_.
        ReadFit();
        double& v = id == ids_.spinW ? fitSize_.x : fitSize_.y;
        const double step = cdl_LineWidthStep(fitSize_.unit);
        // The value snaps to a multiple of the step and then moves one step; how large delta is
        // does not matter. With a step of 0.5, 10.3 rounds to 21 steps, so up gives 11.0 and down
        // gives 10.0. Going down from 0 stays at 0.
        v = std::max(0.0, (std::round(v / step) + (delta > 0 ? 1 : -1)) * step);
        PutFit(fitSize_);
        Mark();
        return true;
    }

    void ScaleModeRule() {
        const bool fixed = !fitMode_;
        for (int32_t id : {ids_.scaleLabel, ids_.edit, ids_.spin, ids_.units}) Enable(id, fixed);
        for (int32_t id : {ids_.width, ids_.height, ids_.spinW, ids_.spinH, ids_.fitUnits}) Enable(id, !fixed);
    }
    // shownFit_ is what the edits display, fitSize_ is what gets stored. They part on pages
    // without a page field, where the constant size is shown and nothing is stored.
    void ShowFit() {
        shownFit_ = f_.page ? fitSize_ : MeasurePair{MPL_UNIT_INCH, 44.0, 34.0};
        fitUnits_.SelectByData(shownFit_.unit);
        PutFit(shownFit_);
    }
    void PutFit(const MeasurePair& p) {
        fitW_.SetValuePrec(p.x, 3);
        fitH_.SetValuePrec(p.y, 3);
    }
    void ReadFit() {
        // Without the width control there is nothing to read, and the loaded size is kept.
        // Negative entries become 0, and so does text for which GetValue falls back to its
        // default.
        if (!fitW_.Handle()) return;
        fitSize_.x = std::max(0.0, fitW_.GetValue(0));
        fitSize_.y = std::max(0.0, fitH_.GetValue(0));
    }
    // A scale below 0.001 reads nothing useful back: it is raised to the floor first.
    void ScaleFloor() {
        // The raw text is tested first: "abc" and "0.0005" are both replaced by "0.001", while
        // "2x" passes this test because strtod finds the 2.
        const std::string t = width_.edit.GetText();
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end == t.c_str() || v < 0.001) {
            ow::SetWindowText(width_.edit.Handle(), "0.001");
            // Setting the text from code leaves the edit unmodified, so the flag is raised by
            // hand. Without it the next test would return and the corrected scale would never
            // reach widthValue_.
            width_.edit.Send(oc::EM_SETMODIFY, 1);
        }
        // Passing through the edit without changing it ends here, so it neither rereads the value
        // nor marks the page.
        if (!width_.edit.Send(oc::EM_GETMODIFY)) return;
        // Reading into a copy keeps the old scale when cdl_GetMeasure answers with something other
        // than 0.
        MeasureValue read = widthValue_;
        if (cdl_GetMeasure(width_.edit, width_.units, &read) == 0) {
            if (read.value < 0.001) read.value = 0.001;
            widthValue_ = read;
            // These two record the number and the text now on screen, so they have to change
            // together with widthValue_.
            width_.displayed = read;
            width_.shown = width_.edit.GetText();
        }
        width_.edit.Send(oc::EM_SETMODIFY, 0);
        Mark();
    }

    CadIds ids_;
    CadFields f_;
    bool showMarks_;
    bool fitMode_ = false;
    MeasurePair fitSize_{MPL_UNIT_INCH, 44.0, 34.0}, shownFit_{MPL_UNIT_INCH, 44.0, 34.0};
    int32_t invert_ = int32_t(kNoInvert);
    uint32_t override_ = kNoOverride;
    SNumEdit fitW_, fitH_;
    SUnitsCombo fitUnits_;
};

// A reference path list edit with Browse; the selection is kept across the focus change.
struct PathRow {
    int32_t label, edit, browse, labelText;
    int32_t selStart = 0, selEnd = 0;
    bool selValid = false;
};

// Shared by the three pages that have a path list. True means the command is used up. EN_CHANGE of
// the edit is left to the caller, which marks the page.
bool PathCommand(SSettingsPage& page, ow::HWND hwnd, PathRow& p, int32_t id, int32_t code) {
    // Clicking Browse takes the focus from the edit first, so this is the last moment at which the
    // user's selection can be read; the Browse branch below uses it.
    if (id == p.edit && code == oc::EN_KILLFOCUS) {
        uint32_t s = 0, e = 0;
        ow::SendMessage(ow::GetDlgItem(hwnd, p.edit), oc::EM_GETSEL, uintptr_t(&s), intptr_t(&e));
        p.selStart = int32_t(s), p.selEnd = int32_t(e), p.selValid = true;
        return true;
    }
    // With no remembered selection the range is 0 to 0. The page is marked only if the text really
    // differs afterwards, so a cancelled browse leaves it as it was.
    if (id == p.browse && code == oc::BN_CLICKED) {
        const ow::HWND edit = ow::GetDlgItem(hwnd, p.edit);
        const std::string before = ow::GetWindowText(edit);
        cdl_BrowseForPath(hwnd, edit, p.selValid ? p.selStart : 0, p.selValid ? p.selEnd : 0);
        // The offsets belong to the text as it was before browsing and would point to the wrong
        // place in the new one.
        p.selValid = false;
        if (ow::GetWindowText(edit) != before) page.MarkChanged(kFormats);
        return true;
    }
    // EN_SETFOCUS comes from edit controls, so moving into another edit forgets the selection
    // while a click on the Browse button does not. False is returned because other handlers may
    // want the same notice.
    if (id != p.edit && code == oc::EN_SETFOCUS) p.selValid = false;
    return false;
}

// A path list as shown; false when its 8-bit form does not fit the field.
bool PathText(const std::string& text, size_t chars, std::string* out) {
    // Exactly `chars` characters still fit. On failure `out` is untouched, which is why the pages'
    // ReadExtra keeps the previous path when the edit holds too much.
    if (ToUiAnsi(text).size() > chars) return false;
    *out = text;
    return true;
}

// The buffer starts out zeroed, so a call that writes nothing yields an empty list.
std::string XRef(int32_t formatId) {
    char buffer[1032] = {};
    CFG_GetXRefPath(formatId, buffer);
    return FromUiAnsi(buffer);
}
// A list that is too long is refused before the configuration is called, so the stored one stays.
// True needs both the length and a 0 from CFG_SetXRefPath.
bool SetXRef(int32_t formatId, const std::string& shown) {
    const std::string a = ToUiAnsi(shown);
    return a.size() <= kPathChars && CFG_SetXRefPath(formatId, a.c_str()) == 0;
}

// A path list too long for its field keeps the page, never cut into another path.
int32_t PathFits(ow::HWND page, int32_t id) {
    // Works on the text in the control, not on the page's member, because the member never takes
    // an over-long list. Returns 1 to let the page go, or 0 after showing the message and putting
    // the focus in the edit.
    std::string t;
    const std::string text = ow::GetWindowText(ow::GetDlgItem(page, id));
    if (PathText(text, kPathChars, &t)) return 1;
    MSG_DispInfo(MSGID(49), 17, VXLPARAM(text.c_str()), 0);
    ow::SetFocus(ow::GetDlgItem(page, id));
    return 0;
}

// The rows follow the field order of CadIds. The zeros for the two spins go with a null page field
// in the constructors below: kAutotrol, kCadra, kIges and kMi have neither, while kCgm, kDgn and
// kAcad have both.
constexpr CadIds kAutotrol{5236, 5172, 5254, 5084, 5096, 5085, 5173, 5279, 5277, 0, 0, 5280,
                           5302, 5306, 5305, 5174, 5175, 5169, 5307, 5170};
constexpr CadIds kCadra{5256, 5257, 5259, 5186, 5185, 5188, 5258, 5282, 5284, 0, 0, 5285,
                        5308, 5314, 5309, 5311, 5312, 5315, 5310, 5313};
constexpr CadIds kCgm{5260, 5261, 5263, 5216, 5215, 5218, 5262, 5286, 5288, 9199, 9200, 5289,
                      5316, 5318, 5317, 5321, 5322, 5319, 5320, 5323};
constexpr CadIds kDgn{5250, 5176, 5360, 5148, 5147, 5359, 5177, 5298, 5300, 5191, 5192, 5301,
                      5324, 5325, 5326, 5178, 5179, 5327, 5328, 5329};
constexpr CadIds kAcad{5251, 5252, 5255, 5121, 5120, 5114, 5253, 5176, 5177, 5191, 5192, 5198,
                       5330, 5331, 5333, 5336, 5337, 5332, 5334, 5335};
constexpr CadIds kIges{5265, 5266, 5268, 5223, 5222, 5225, 5267, 5290, 5292, 0, 0, 5293,
                       5338, 5341, 5339, 5342, 5343, 5170, 5340, 5171};
constexpr CadIds kMi{5269, 5270, 5272, 5230, 5229, 5232, 5271, 5294, 5296, 0, 0, 5297,
                     5344, 5345, 5346, 5349, 5350, 5347, 5348, 5351};

using F = CFG_FileSettings;

class SAutotrolPropPage : public SCadPage {
public:
    SAutotrolPropPage()
        : SCadPage(467, 1257, kAutotrol,
                   {&F::autoTrolInputAutoScale, &F::autoTrolInputScaleFactor, &F::autoTrolInputUnits, nullptr, 0},
                   true) {}
    const char* ClassName() const override { return "SAutotrolPropPage"; }
};

// Adds one reference path list to the shared page. The path goes straight to the configuration
// under FMT_CADRA, so both extra hooks ignore the settings record they are handed.
class SCADRAPropPage : public SCadPage {
public:
    SCADRAPropPage()
        : SCadPage(475, 1258, kCadra, {&F::cadraInputAutoScale, &F::cadraInputScale, &F::cadraInputUnits, nullptr, 1},
                   false) {
        labels_.push_back({5178, 3164});
        labels_.push_back({5180, 2965});
    }
    const char* ClassName() const override { return "SCADRAPropPage"; }
    // A page whose controls were never created has nothing to check and passes. DGN and AutoCAD do
    // the same with their own path edits.
    int32_t Validate() override { return Initialised() ? PathFits(hwnd_, 5179) : 1; }

protected:
    void LoadExtra(const F&) override { path_ = XRef(FMT_CADRA); }
    void StoreExtra(F&) override { SetXRef(FMT_CADRA, path_); }
    void ShowExtra() override { SetText(5179, path_); }
    void ReadExtra() override { PathText(Text(5179), kPathChars, &path_); }
    void InitExtra() override { Limit(5179, int32_t(kPathChars)); }
    bool CommandExtra(int32_t id, int32_t code) override {
        if (PathCommand(*this, hwnd_, row_, id, code)) return true;
        if (id == 5179 && code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }

private:
    std::string path_;
    PathRow row_{5178, 5179, 5180, 3164};
};

class SCGMPropPage : public SCadPage {
public:
    SCGMPropPage()
        : SCadPage(476, 1259, kCgm,
                   {&F::cgmInputAutoScale, &F::cgmInputScaleFactor, &F::cgmInputUnits, &F::cgmPageSize, 2}, true) {}
    const char* ClassName() const override { return "SCGMPropPage"; }
};

class SDGNPropPage : public SCadPage {
public:
    SDGNPropPage()
        : SCadPage(470, 1260, kDgn,
                   {&F::dgnInputAutoScale, &F::dgnInputScaleFactor, &F::dgnInputUnits, &F::dgnPageSize, 3}, false) {
        labels_.insert(labels_.end(), {{5364, 3244}, {5172, 2788}, {5173, 1260}, {5151, 3168}, {5044, 2965},
                                       {9325, 3752}, {9326, 3760}});
        // The rows in pairs_ and checks_ keep the addresses of this object's members, so a page
        // must not be copied or moved once it is built.
        pairs_.push_back({5172, 5173, 1, 2, &layers_});
        checks_.push_back({9325, 1, 0, &multipage_});
        checks_.push_back({9326, 1, 0, &multiView_});
    }
    const char* ClassName() const override { return "SDGNPropPage"; }
    int32_t Validate() override { return Initialised() ? PathFits(hwnd_, 5093) : 1; }

protected:
    void LoadExtra(const F& s) override {
        layers_ = uint32_t(s.dgnLoadLayers);
        multipage_ = uint32_t(s.dgnMultipage);
        multiView_ = uint32_t(s.dgnMultiView);
        path_ = XRef(FMT_DGN);
    }
    void StoreExtra(F& s) override {
        s.dgnLoadLayers = int32_t(layers_);
        // multipage_ is 32 bits wide because the check rows point to uint32_t; the settings field
        // is narrower, hence the cast.
        s.dgnMultipage = int16_t(multipage_);
        s.dgnMultiView = int32_t(multiView_);
        SetXRef(FMT_DGN, path_);
    }
    void ShowExtra() override { SetText(5093, path_); }
    void ReadExtra() override { PathText(Text(5093), kPathChars, &path_); }
    void InitExtra() override { Limit(5093, int32_t(kPathChars)); }
    bool CommandExtra(int32_t id, int32_t code) override {
        if (PathCommand(*this, hwnd_, row_, id, code)) return true;
        if (id == 5093 && code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }

private:
    uint32_t layers_ = 1, multipage_ = 0, multiView_ = 0;
    std::string path_;
    PathRow row_{5151, 5093, 5044, 3168};
};

// The program list keeps names apart by blanks; the edit shows one name a line.
std::string BlanksToLines(const std::string& s) {
    // "AB CD" becomes "AB", a line break and "CD". LinesToBlanks turns it back into the same text.
    std::string out;
    for (char c : s) out += c == ' ' ? std::string("\r\n") : std::string(1, c);
    return out;
}
std::string LinesToBlanks(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A CR LF pair counts as one break and gives one blank; a lone CR or LF gives one as well.
        // Without the skip every line end would leave two blanks and an empty name between them.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        out += (s[i] == '\r' || s[i] == '\n') ? ' ' : s[i];
    }
    return out;
}

// The entries of a ';' list that are not in `minus` (order kept): the second list is shown
// in the same edit and stays a list of its own.
std::string Without(const std::string& list, const std::string& minus) {
    auto split = [](const std::string& s) {
        std::vector<std::string> v;
        // Empty entries vanish, so "a;;b" splits into a and b. The last entry has no ';' after it,
        // so its end is the end of the text, and `at` then steps past the size and ends the loop.
        for (size_t at = 0; at <= s.size();) {
            size_t semi = s.find(';', at);
            if (semi == std::string::npos) semi = s.size();
            if (semi > at) v.push_back(s.substr(at, semi - at));
            at = semi + 1;
        }
        return v;
    };
    const std::vector<std::string> drop = split(minus);
    std::string out;
    // Entries are compared exactly, including case, and each occurrence is dropped: "a;b;c"
    // without "b" gives "a;c".
    for (const std::string& k : split(list))
        if (std::find(drop.begin(), drop.end(), k) == drop.end()) out += (out.empty() ? "" : ";") + k;
    return out;
}

// One edit shows two path lists, FMT_DXF first and FMT_DWG after it. first_ and second_ keep them
// as loaded, paths_ is the text being edited, and shownPaths_ is the joined text against which
// Store detects an edit.
class SAutoCADPropPage : public SCadPage {
public:
    SAutoCADPropPage()
        : SCadPage(468, 1261, kAcad,
                   {&F::dxfInputAutoScale, &F::dxfInputScaleFactor, &F::dxfInputUnits, &F::dxfPageSize, 4}, false) {
        labels_.insert(labels_.end(), {{5123, 3169}, {5201, 3170}, {5109, 3175}, {5090, 3172}, {5200, 3173},
                                       {5113, 3174}, {5117, 2965}, {9193, 3752}});
        checks_.push_back({5123, 1, 0, &frozen_});
        checks_.push_back({9193, 1, 0, &multipage_});
    }
    const char* ClassName() const override { return "SAutoCADPropPage"; }
    int32_t Validate() override { return Initialised() ? PathFits(hwnd_, 5118) : 1; }

protected:
    void LoadExtra(const F& s) override {
        frozen_ = uint32_t(s.removeFrozenObjects);
        multipage_ = uint32_t(s.dwgMultipage);
        rotation_ = s.vizOverlayRotation;
        // The length is bounded because the field may be full without a terminator. The 256
        // matches the cut in ReadExtra and the 257 in StoreExtra, which has one more for the
        // terminator.
        eed_ = std::string(s.dxfEedProgramList, strnlen(s.dxfEedProgramList, 256));
        first_ = XRef(FMT_DXF);
        second_ = XRef(FMT_DWG);
        paths_ = first_.empty() ? second_ : second_.empty() ? first_ : first_ + ";" + second_;
        shownPaths_ = paths_;
    }
    void StoreExtra(F& s) override {
        s.removeFrozenObjects = int32_t(frozen_);
        s.dwgMultipage = int16_t(multipage_);
        s.vizOverlayRotation = rotation_;
        CopyBounded(s.dxfEedProgramList, 257, eed_);
        // Untouched, both lists stay as they were; edited, the second list's entries shown
        // after the first are not stored into the first again.
        if (paths_ != shownPaths_) SetXRef(FMT_DXF, Without(paths_, second_));
    }
    void ShowExtra() override {
        SetText(5118, paths_);
        SetText(5190, BlanksToLines(eed_));
        Check(5090, rotation_ == 90);
        Check(5109, rotation_ != 90);
    }
    void ReadExtra() override {
        PathText(Text(5118), kPathChars, &paths_);
        // The cut to 256 comes after the conversion, when each two-character line break has shrunk
        // to one blank, so it measures the stored form.
        eed_ = LinesToBlanks(Text(5190)).substr(0, 256);
        rotation_ = Checked(5090) ? 90 : 0;
    }
    void InitExtra() override {
        Limit(5118, int32_t(kPathChars));
        Limit(5190, 256);
        // The blank separates names in the stored list: it is not typed.
        if (ow::HWND e = ow::GetDlgItem(hwnd_, 5190)) {
            // The edit's own procedure is replaced by NoBlank. The old one is kept as a window
            // property because a static procedure has no page object to ask.
            old_ = ow::WndProc(ow::SetWindowLongPtr(e, ow::GWLP_WNDPROC, intptr_t(&NoBlank)));
            ow::SetProp(e, "cdl.eed.proc", intptr_t(old_));
        }
    }
    bool CommandExtra(int32_t id, int32_t code) override {
        if (PathCommand(*this, hwnd_, row_, id, code)) return true;
        if ((id == 5118 || id == 5190) && code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }
    static intptr_t NoBlank(ow::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
        const auto old = ow::WndProc(ow::GetProp(w, "cdl.eed.proc"));
        // A typed blank is swallowed with a beep. Other messages go on to the edit's former
        // procedure, or to the default one if the property is not set, as between the two calls in
        // InitExtra.
        if (m == ow::WM_CHAR && wp == ' ') {
            ow::MessageBeep(0);
            return 0;
        }
        return old ? ow::CallWindowProc(old, w, m, wp, lp) : ow::DefWindowProc(w, m, wp, lp);
    }

private:
    uint32_t frozen_ = 0, multipage_ = 0;
    int32_t rotation_ = 0;
    std::string eed_, first_, second_, paths_, shownPaths_;
    PathRow row_{5113, 5118, 5117, 3174};
    ow::WndProc old_ = nullptr;
};

class SIGESPropPage : public SCadPage {
public:
    SIGESPropPage()
        : SCadPage(477, 1262, kIges, {&F::igsInputAutoScale, &F::igsInputScaleFactor, &F::igsInputUnits, nullptr, 5},
                   true) {
        labels_.insert(labels_.end(), {{5169, 3206}, {10137, 3353}, {10138, 3354}, {10139, 3355}});
        checks_.push_back({5169, 1, 0, &pages_});
        // Two buttons share viewMode_, with 0 for the first and 1 for the second.
        pairs_.push_back({10138, 10139, 0, 1, &viewMode_});
    }
    const char* ClassName() const override { return "SIGESPropPage"; }

protected:
    void LoadExtra(const F& s) override {
        pages_ = uint32_t(s.igsInputMultiplePages);
        viewMode_ = uint32_t(s.igsViewMode);
    }
    void StoreExtra(F& s) override {
        s.igsInputMultiplePages = int32_t(pages_);
        s.igsViewMode = int32_t(viewMode_);
    }
    void InitExtra() override {
        // When this part of the interface is configured the layout stays as designed. Otherwise
        // the view mode group is hidden and the multiple pages box moves up into its place.
        if (CFG_UIconfigured(1076)) return;
        const ow::HWND group = ow::GetDlgItem(hwnd_, 10137), box = ow::GetDlgItem(hwnd_, 5169);
        for (int32_t id : {10137, 10138, 10139}) Hide(id);
        if (!group || !box) return;
        ow::Rect g{}, b{};
        ow::GetWindowRect(group, &g);
        ow::GetWindowRect(box, &b);
        // GetWindowRect answers in screen coordinates, while MoveWindow places a child within its
        // parent's client area, so the corner is converted first.
        ow::Point p{b.left, b.top};
        ow::ScreenToClient(hwnd_, &p);
        // The box rises by the group's height plus a third of its own, which stands for the gap
        // between them: a group 60 high and a box 15 high give 65, so a box at 200 moves to 135.
        const int32_t lift = (g.bottom - g.top) + (b.bottom - b.top) / 3;
        ow::MoveWindow(box, p.x, p.y - lift, b.right - b.left, b.bottom - b.top, true);
    }

private:
    uint32_t pages_ = 0, viewMode_ = 0;
};

class SMIPropPage : public SCadPage {
public:
    SMIPropPage()
        : SCadPage(478, 1263, kMi, {&F::miInputAutoScale, &F::miInputScaleFactor, &F::miInputUnits, nullptr, 6}, true) {}
    const char* ClassName() const override { return "SMIPropPage"; }
};

// The registrars are built during static initialisation, without a call from this code. Each name
// repeats what the page's ClassName returns, so the two have to be changed together.
PageRegistrar<SAutotrolPropPage> rAutotrol("SAutotrolPropPage");
PageRegistrar<SCADRAPropPage> rCadra("SCADRAPropPage");
PageRegistrar<SCGMPropPage> rCgm("SCGMPropPage");
PageRegistrar<SDGNPropPage> rDgn("SDGNPropPage");
PageRegistrar<SAutoCADPropPage> rAcad("SAutoCADPropPage");
PageRegistrar<SIGESPropPage> rIges("SIGESPropPage");
PageRegistrar<SMIPropPage> rMi("SMIPropPage");

} // namespace

} // namespace vx::cdl
