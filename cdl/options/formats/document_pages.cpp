// The document and plotter format pages: PostScript and PDF, COLD overlays, HP-GL,
// Gerber, Word documents and raster files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "advanced_pdf.h"
#include "format_page.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/module.h"
#include "vx/cfg_rec.h"
#include "vx/dlg.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

// Six option pages for PostScript and PDF, COLD, HP-GL, Gerber, Word and raster input, each
// written out in full because their settings have little in common. They follow one cycle: Load
// fills members from a configuration record, ShowValues fills the controls, ReadControls reads
// them back and Store writes the record. Simple check boxes are tied to members through checks_,
// and values that depend on one another are kept in step by the command, spin and scroll handlers.
// COLD and HP-GL have records of their own; the other pages use the common file settings.
constexpr double kMillimetresToInches = 0.03937007874015748;

// Each row is a string id and the data stored with the item. Selections are later matched by that
// data, not by position, so rows can be reordered freely.
void AddIds(ow::HWND page, int32_t combo, std::initializer_list<std::pair<int32_t, int32_t>> rows) {
    SComboBox c;
    c.Attach(ow::GetDlgItem(page, combo));
    for (const auto& [id, data] : rows) c.AddStringId(id, data);
    c.Detach();
}

// The open dialog for one file; the chosen name goes into the edit.
bool BrowseFile(ow::HWND page, int32_t edit, int32_t title, int32_t help) {
    // The fields not set below stay zero through the braces.
    DLG_OpenRequest request{};
    request.gui.hwnd = page;
    request.one = 1;
    request.title = title;
    request.help = 1;
    request.dialogId = help;
    char** names = nullptr;
    // A failed or cancelled dialog leaves the edit untouched and returns false, so the callers do
    // not mark their page.
    if (DLG_OpenDialog(&names, &request) != 0 || !names) return false;
    const bool chosen = names[0] != nullptr;
    if (chosen) ow::SetWindowText(ow::GetDlgItem(page, edit), FromUiAnsi(names[0]));
    // The result is an array ended by a null pointer, and the caller owns it: first each name is
    // freed, then the array. The name has already been copied into the edit by then.
    for (char** n = names; *n; ++n) RMM_Free(*n);
    RMM_Free(names);
    return chosen;
}

// The length is bounded because a full field may lack its terminator; the temporary string
// supplies one before the conversion reads it.
std::string Field(const char* f, size_t size) { return FromUiAnsi(std::string(f, strnlen(f, size)).c_str()); }

// ---- PostScript and PDF --------------------------------------------------------------

class SPostScriptPropPage : public SSettingsPage {
public:
    SPostScriptPropPage() : SSettingsPage(472, 1264, kChangedFormats) {
        labels_ = {{5358, 3178}, {5700, 3444}, {5701, 3445}, {5702, 3446}, {5703, 3447}, {5704, 3449}, {9196, 3689},
                   {9182, 3852}, {9183, 3851}, {9184, 3853}, {10134, 3854}, {10135, 3855}, {10136, 34346}, {10118, 124}};
        checks_.push_back({5704, 1, 0, &popup_});
        checks_.push_back({9196, 1, 0, &useSize_});
    }
    // The page size list is the page's own copy and goes with it.
    ~SPostScriptPropPage() override { FreeSizes(); }
    const char* ClassName() const override { return "SPostScriptPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_FileSettings* s = FileSettings(reload);
        if (!s) return;
        password_ = std::string(s->pdfUserPassword, strnlen(s->pdfUserPassword, 33));
        box_ = s->displayPsBoundingBox, popup_ = uint32_t(s->pdfPopupAnnotation), library_ = s->pdfLibraryDisable;
        threshold_ = s->pdfLibraryThreshold, size_ = s->postScriptPageSize, useSize_ = uint32_t(s->postScriptUsePageSize);
        // Load may run again on a reload, so the old copy is released before a new one is made. If
        // there is no list, sizes_ stays null and no size can be picked.
        FreeSizes();
        if (const auto* t = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, reload)); t && t->list)
            sizes_ = static_cast<CFG_PageSizeEntry*>(LST_Copy(t->list, int32_t(sizeof(CFG_PageSizeEntry))));
    }
    void Store() override {
        CFG_FileSettings* s = FileSettings();
        if (!s) return;
        // The 33 includes the terminator, in line with the limit of 32 typed characters and the
        // cut in ReadControls.
        CopyBounded(s->pdfUserPassword, 33, password_);
        s->displayPsBoundingBox = box_, s->pdfPopupAnnotation = int32_t(popup_), s->pdfLibraryDisable = library_;
        s->pdfLibraryThreshold = threshold_, s->postScriptPageSize = size_, s->postScriptUsePageSize = int32_t(useSize_);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SetText(5176, password_);
        // Three neighbouring ids stand for the values 0 to 2: 5701 is checked for 0 and 5703 for
        // 2. The library buttons at 9182 follow the same scheme.
        for (int k = 0; k < 3; ++k) Check(5701 + k, box_ == k);
        for (int k = 0; k < 3; ++k) Check(9182 + k, library_ == k);
        SetInt(9185, threshold_);
        Slider(oc::TBM_SETPOS, 1, threshold_);
        SelectData(9169, size_.id);
        ShowSize();
        filling_ = false;
        SToolPage::ShowValues();
        // Rules reads box 9196 from the screen. That box is filled from checks_ and not by the
        // lines above, so Rules has to come after the base has shown its values.
        Rules();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        password_ = ToUiAnsi(Text(5176)).substr(0, 32);
        // Both loops settle on the lowest checked button, this one by stopping and the next by
        // counting down. With none checked the earlier value stays.
        for (int k = 0; k < 3; ++k)
            if (Checked(5701 + k)) {
                box_ = k;
                break;
            }
        for (int k = 2; k >= 0; --k)
            if (Checked(9182 + k)) library_ = k;
        // The slider is the source, not the edit: its position is a plain number within range, and
        // leaving the edit has already passed a typed value on to it.
        threshold_ = int32_t(Slider(oc::TBM_GETPOS, 0, 0));
    }

protected:
    void OnPageInit() override {
        Limit(5176, 32);
        // The typed password is shown, and journalled, as masks only.
        if (ow::HWND e = ow::GetDlgItem(hwnd_, 5176)) ow::SendMessage(e, oc::EM_SETPASSWORDCHAR, '*', 0);
        // The range message packs the minimum in the low word and the maximum in the high word, so
        // 100 << 16 means 0 to 100. The 1 asks for a redraw.
        Slider(oc::TBM_SETRANGE, 1, 100 << 16);
        Slider(oc::TBM_SETLINESIZE, 0, 1);
        Slider(oc::TBM_SETPAGESIZE, 0, 10);
        SPageSizeCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, 9169));
        // The combo is filled here once from sizes_, so Load has to come before the controls are
        // set up. The holder only wraps the list for this call.
        CFG_PageSizes holder{sizes_};
        c.Fill(VXLPARAM(&holder));
        c.Detach();
        // The stub answers -1 without the raster library: only a positive answer counts.
        if (PIL_IsColorMgtAvailable() <= 0) Hide(10118);
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id >= 9182 && id <= 9184 && code == oc::BN_CLICKED) {
            // The value comes from the id, 9182 for 0 up to 9184 for 2, and is set before Rules,
            // which looks at library_ and not at the buttons.
            library_ = id - 9182;
            Rules();
            Mark();
            return true;
        }
        if (id == 9185 && code == oc::EN_KILLFOCUS) {
            // Typing 150 gives 100, and text without a number is meant to fall back on the current
            // threshold passed as default. The cleaned number is then written to both the edit and
            // the slider.
            threshold_ = std::clamp(Int(9185, threshold_), 0, 100);
            filling_ = true;
            SetInt(9185, threshold_);
            filling_ = false;
            Slider(oc::TBM_SETPOS, 1, threshold_);
            return true;
        }
        if (id == 9169 && code == oc::CBN_SELCHANGE) {
            const intptr_t sid = SelectedData(9169, -1);
            // With nothing selected, no list or an unknown id, size_ keeps its value and ShowSize
            // writes it again. A found entry is copied field by field, so size_ does not depend on
            // the list afterwards.
            if (const CFG_PageSizeEntry* e = sid >= 0 && sizes_ ? CFG_GetPageSize(sizes_, int32_t(sid)) : nullptr)
                size_ = {e->id, e->unit, e->width, e->height};
            ShowSize();
            Mark();
            return true;
        }
        if (id == 10118 && code == oc::BN_CLICKED) {
            // The dialog keeps its own settings: the page takes nothing back from it.
            SAdvancedPDFDlg advanced(0);
            advanced.DoModal();
            return true;
        }
        if (id == 9196 && code == oc::BN_CLICKED) {
            Rules();
            Mark();
            return true;
        }
        // One rule for the edits of the page: a change marks it. The value itself is taken in
        // later, when the edit is left or the page is read.
        if (code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp) override {
        // A slider reports its movement as a scroll message with its own window in lp. Scroll
        // messages from elsewhere go to the base.
        if (m == ow::WM_HSCROLL && ow::HWND(lp) == ow::GetDlgItem(hwnd_, 10132)) {
            threshold_ = int32_t(Slider(oc::TBM_GETPOS, 0, 0));
            filling_ = true;
            SetInt(9185, threshold_);
            filling_ = false;
            Mark();
            return true;
        }
        return SToolPage::OnMessage(m, wp, lp);
    }

private:
    // Answers 0 when the slider is missing, so callers need no test of their own.
    intptr_t Slider(uint32_t m, uintptr_t wp, intptr_t lp) const {
        const ow::HWND s = ow::GetDlgItem(hwnd_, 10132);
        return s ? ow::SendMessage(s, m, wp, lp) : 0;
    }
    // The threshold matters for choice 2 alone, the advanced button for 1 and 2, and the page size
    // controls follow box 9196.
    void Rules() {
        Enable(10132, library_ == 2);
        Enable(9185, library_ == 2);
        Enable(10118, library_ != 0);
        Enable(9169, Checked(9196));
        Enable(9171, Checked(9196));
    }
    void ShowSize() {
        // The edit shows the size as text in the size's own unit; it is made from size_ each time
        // and never read back.
        MPL_Meas2 p{size_.unit, size_.width, size_.height};
        char text[96] = {};
        MPL_XlatMEAS2toSTR(&p, text);
        SetText(9171, text);
    }
    void FreeSizes() {
        // The pointer is cleared afterwards, so a reload followed by the destructor does not free
        // the list twice.
        if (sizes_) LST_DeleteItems(reinterpret_cast<void**>(&sizes_), int32_t(sizeof *sizes_), 0, LST_Count(sizes_));
        sizes_ = nullptr;
    }
    std::string password_;
    int32_t box_ = 0, library_ = 0, threshold_ = 0;
    uint32_t popup_ = 0, useSize_ = 0;
    CFG_PageSize size_{};
    CFG_PageSizeEntry* sizes_ = nullptr;
};

// ---- COLD ----------------------------------------------------------------------------

CFG_ColdSettings* Cold(uint32_t reload = 0) {
    return static_cast<CFG_ColdSettings*>(CFG_GetDefaults(CFG_COLD, reload));
}

// The offsets are held in the unit shown, which may be inches, millimetres or text lines. A length
// in lines depends on the lines per inch, so lpi_ has to be current before a conversion.
class SCOLDPropPage : public SSettingsPage {
public:
    SCOLDPropPage() : SSettingsPage(469, 1265, kChangedFormats) {
        labels_ = {{5126, 3179}, {5211, 3180}, {5129, 3207}, {5130, 3182}, {5210, 3183}, {5127, 3184},
                   {5128, 3185}, {5140, 3190}, {5142, 2965}};
    }
    const char* ClassName() const override { return "SCOLDPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_ColdSettings* c = Cold(reload);
        if (!c) return;
        cpi_ = c->charsPerInch, lpi_ = c->linesPerInch, unit_ = c->unit;
        top_ = c->topOffset, left_ = c->leftOffset, overlay_ = c->overlayType;
        file_ = Field(c->overlayFile, 513);
    }
    void Store() override {
        CFG_ColdSettings* c = Cold();
        if (!c) return;
        c->charsPerInch = int16_t(cpi_), c->linesPerInch = int16_t(lpi_), c->unit = unit_;
        c->topOffset = top_, c->leftOffset = left_, c->overlayType = int16_t(overlay_);
        const std::string a = ToUiAnsi(file_);
        // A file name of more than 512 characters in 8-bit form is not stored, and the earlier one
        // remains rather than a cut name. The other values have been written by then.
        if (a.size() <= 512) CopyBounded(c->overlayFile, 513, a);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SetInt(5088, cpi_);
        SetInt(5090, lpi_);
        SelectData(5134, unit_);
        ShowOffsets();
        Check(5169, overlay_ == 2);
        SetText(5141, file_);
        filling_ = false;
        // The box was set directly just above, so the rule can read it already here, before the
        // base shows its part.
        OverlayRule();
        SToolPage::ShowValues();
    }
    // The unit is not read here: the selection handler keeps unit_ current, because the offsets
    // must be converted at the moment it changes.
    void ReadControls() override {
        if (!Initialised()) return;
        cpi_ = Count(5088, cpi_);
        lpi_ = Count(5090, lpi_);
        ReadOffsets();
        // Only 1 and 2 come out of this: 2 for an overlay file and 1 for none.
        overlay_ = Checked(5169) ? 2 : 1;
        file_ = Text(5141);
    }
    // 0 asks for the top offset, anything else for the left one.
    double Offset(int which) const { return which ? left_ : top_; }

protected:
    void OnPageInit() override {
        SComboBox c;
        c.Attach(ow::GetDlgItem(hwnd_, 5134));
        // The item data is the unit code itself: 1 for inches, 3 for millimetres, and
        // CFG_UNIT_LINES for the entry added after the loop.
        for (int32_t u : {1, 3}) c.AddItemA(MPL_XlatUNITStoSTR(u), u);
        c.AddStringId(3205, CFG_UNIT_LINES);
        c.Detach();
        Spin(5098, 1, 1000);
        Spin(5099, 1, 1000);
        Limit(5141, 512);
        cdl_SetGroupCheckCaption(ow::GetDlgItem(hwnd_, 5136), ow::GetDlgItem(hwnd_, 5169), 3186);
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if ((id == 5088 || id == 5090) && code == oc::EN_KILLFOCUS) {
            // A reference to the matching member lets one branch serve both counts; the clamped
            // number goes back to the edit, so a typed 0 turns into 1.
            int32_t& v = id == 5088 ? cpi_ : lpi_;
            v = Count(id, v);
            filling_ = true;
            SetInt(id, v);
            filling_ = false;
            return true;
        }
        if ((id == 5132 || id == 5133) && code == oc::EN_KILLFOCUS) {
            // Reading and showing again tidies the entry: "1.5" becomes "1.500", and text without
            // a number is replaced by the last good value.
            ReadOffsets();
            filling_ = true;
            ShowOffsets();
            filling_ = false;
            return true;
        }
        if (id == 5134 && code == oc::CBN_SELCHANGE) {
            const intptr_t u = SelectedData(5134, -1);
            if (u >= 0 && int32_t(u) != unit_) {
                // The order matters. The offsets are read while unit_ still names the unit they
                // were typed in, then the line count that Convert divides or multiplies by, and
                // only then does Convert change the unit.
                ReadOffsets();
                lpi_ = Count(5090, lpi_);
                Convert(int32_t(u));
                filling_ = true;
                ShowOffsets();
                filling_ = false;
            }
            Mark();
            return true;
        }
        if (id == 5169 && code == oc::BN_CLICKED) {
            OverlayRule();
            Mark();
            return true;
        }
        if (id == 5142 && code == oc::BN_CLICKED) {
            if (BrowseFile(hwnd_, 5141, 1964, 1265)) Mark();
            return true;
        }
        if (code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        const int32_t dir = delta > 0 ? 1 : -1;
        if (id == 5098 || id == 5099) {
            // The spins have ids of their own, so each is mapped to its edit: 5098 to 5088 and
            // 5099 to 5090.
            const int32_t edit = id == 5098 ? 5088 : 5090;
            int32_t& v = id == 5098 ? cpi_ : lpi_;
            // Counting starts from the typed number, not from the last stored one. At 1000 another
            // step up stays at 1000.
            v = std::clamp(Count(edit, v) + dir, 1, 1000);
            SetInt(edit, v);
            Mark();
            return true;
        }
        if (id == 5131 || id == 5097) {
            ReadOffsets();
            double& v = id == 5131 ? top_ : left_;
            const double step = unit_ == CFG_UNIT_LINES ? 0.1 : cdl_LineWidthStep(unit_);
            // The offset snaps to a whole step and then moves one: with 0.1 for lines, 2.34 rounds
            // to 23 steps and goes up to 2.4 or down to 2.2. The next line keeps it from going
            // negative.
            v = (std::round(v / step) + dir) * step;
            v = unit_ == CFG_UNIT_LINES ? std::clamp(v, 0.0, 999999.0) : std::max(v, 0.0);
            ShowOffsets();
            Mark();
            return true;
        }
        return false;
    }

private:
    // Counts stay within what their spins offer, 1 to 1,000.
    int32_t Count(int32_t id, int32_t def) const { return std::clamp(Int(id, def), 1, 1000); }
    void ShowOffsets() {
        char t[40];
        std::snprintf(t, sizeof t, "%.3f", top_);
        SetText(5132, t);
        std::snprintf(t, sizeof t, "%.3f", left_);
        SetText(5133, t);
    }
    // Values are taken in the current unit_. Text without a number leaves the member alone, and a
    // negative number becomes 0.
    void ReadOffsets() {
        for (auto [id, v] : {std::pair{5132, &top_}, {5133, &left_}}) {
            const std::string t = Text(id);
            char* end = nullptr;
            const double d = std::strtod(t.c_str(), &end);
            if (end == t.c_str()) continue;
            *v = unit_ == CFG_UNIT_LINES ? std::clamp(d, 0.0, 999999.0) : std::max(d, 0.0);
        }
    }
    // Lines are counted at the lines per inch: through inches to and from them.
    void Convert(int32_t to) {
        // The floor of 1 keeps the division below from meeting a zero line count.
        const double lpi = double(std::max(lpi_, 1));
        auto convert = [&](double v, int32_t from, int32_t into) {
            MPL_Meas a{from, v}, b{into, 0.0};
            MPL_XlatMEAStoMEAS(&a, &b, Map());
            return b.value;
        };
        // Each offset passes through inches when lines are involved. At 6 lines per inch, 25.4
        // millimetres are 1 inch and so 6 lines; the other way, 3 lines are 0.5 inch and so 12.7
        // millimetres.
        for (double* v : {&top_, &left_}) {
            int32_t from = unit_;
            if (from == CFG_UNIT_LINES) {
                *v /= lpi;
                // After the division the value is in inches, and the code below has to treat it as
                // such.
                from = 1;
            }
            if (to == CFG_UNIT_LINES) {
                if (from == 3) *v *= kMillimetresToInches;
                else if (from != 1) *v = convert(*v, from, 1);
                *v *= lpi;
            } else if (from != to) {
                *v = convert(*v, from, to);
            }
        }
        // Changed only after the loop, because both offsets start from the old unit.
        unit_ = to;
    }
    void OverlayRule() {
        const bool on = Checked(5169);
        for (int32_t id : {5140, 5141, 5142}) Enable(id, on);
    }
    int32_t cpi_ = 10, lpi_ = 6, unit_ = 1, overlay_ = 1;
    double top_ = 0.0, left_ = 0.0;
    std::string file_;
};

// ---- HP-GL ---------------------------------------------------------------------------

CFG_HpglSettings* Hpgl(uint32_t reload = 0) {
    return static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, reload));
}

constexpr int32_t kPenBoxes[4] = {5102, 5103, 5104, 5105};

// The embedded pens word: 240 with the boxes' bits; anything but all or none keeps the bits.
uint32_t PensFromBoxes(const bool on[4]) {
    uint32_t v = 240;
    for (int k = 0; k < 4; ++k)
        if (on[k]) v |= 1u << k;
    return (v == 255 || v == 240) ? v : (v & 0xF);
}

// Plotter settings with a record of their own. Resolution, ports and pens are handled here,
// inversion and override colour through the inherited helpers, and the two plain boxes through
// checks_.
class SHPGLPropPage : public SSettingsPage {
public:
    SHPGLPropPage() : SSettingsPage(471, 1266, kChangedFormats) {
        labels_ = {{5162, 3191}, {5275, 3192}, {5352, 3159}, {5356, 3161}, {5357, 3162}, {5158, 3193},
                   {5153, 34340}, {5154, 34342}, {5155, 34341}, {5156, 34343}, {5276, 3198}, {5159, 3208},
                   {5102, 3200}, {5103, 3201}, {5104, 3202}, {5105, 3203}, {5169, 3204}};
        checks_.push_back({5276, 1, 0, &inputScale_});
        checks_.push_back({5169, 1, 0, &pageBreak_});
    }
    const char* ClassName() const override { return "SHPGLPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_HpglSettings* h = Hpgl(reload);
        if (!h) return;
        resolution_ = h->resolution;
        port_[0] = h->portX1, port_[1] = h->portY1, port_[2] = h->portX2, port_[3] = h->portY2;
        inputScale_ = uint32_t(h->inputScale), pageBreak_ = uint32_t(h->pageBreakOnIN);
        // The cast through uint16_t stops a negative 16-bit value from filling the upper half of
        // pens_ with ones.
        pens_ = uint32_t(uint16_t(h->useEmbeddedPens)), invert_ = h->invert, override_ = uint32_t(h->colorOverride);
    }
    void Store() override {
        CFG_HpglSettings* h = Hpgl();
        if (!h) return;
        h->resolution = resolution_;
        h->portX1 = port_[0], h->portY1 = port_[1], h->portX2 = port_[2], h->portY2 = port_[3];
        h->inputScale = int32_t(inputScale_), h->pageBreakOnIN = int32_t(pageBreak_);
        h->useEmbeddedPens = int16_t(pens_), h->invert = int16_t(invert_), h->colorOverride = int32_t(override_);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SetInt(5089, resolution_);
        for (int k = 0; k < 4; ++k) SetInt(kPorts[k], port_[k]);
        // Only the low four bits count here, so 255, 240 and the short form such as 5 all show
        // correctly without being told apart.
        for (int k = 0; k < 4; ++k) Check(kPenBoxes[k], (pens_ >> k) & 1);
        ShowInvert(5353, 5356, 5357, invert_);
        ShowOverride(5170, 5171, override_);
        filling_ = false;
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        // Repeats the clamp made on leaving the edit, since the page can be read while that edit
        // still has the focus. The port numbers are taken as typed, with no range.
        resolution_ = std::clamp(Int(5089, resolution_), 1, 999999);
        for (int k = 0; k < 4; ++k) port_[k] = Int(kPorts[k], port_[k]);
        bool on[4];
        for (int k = 0; k < 4; ++k) on[k] = Checked(kPenBoxes[k]);
        pens_ = PensFromBoxes(on);
        invert_ = ReadInvert(5353, 5356, 5357);
        override_ = ReadOverride(5170, 5171);
    }

protected:
    void OnPageInit() override {
        Spin(5163, 1, 999999);
        FillOverride(5171);
        cdl_SetGroupCheckCaption(ow::GetDlgItem(hwnd_, 5354), ow::GetDlgItem(hwnd_, 5353), 3160);
        cdl_SetGroupCheckCaption(ow::GetDlgItem(hwnd_, 5355), ow::GetDlgItem(hwnd_, 5170), 3163);
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id == 5089 && code == oc::EN_KILLFOCUS) {
            resolution_ = std::clamp(Int(5089, resolution_), 1, 999999);
            // The clamped number is written back under filling_, because this write raises
            // EN_CHANGE and the last branch of this method would answer it with Mark.
            filling_ = true;
            SetInt(5089, resolution_);
            filling_ = false;
            return true;
        }
        if (id == 5353 && code == oc::BN_CLICKED) {
            InvertClicked(5353, 5356, 5357);
            Mark();
            return true;
        }
        if (id == 5170 && code == oc::BN_CLICKED) {
            Enable(5171, Checked(5170));
            Mark();
            return true;
        }
        if (code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        if (id != 5163) return false;
        // Starts from the typed number and moves by one whatever the size of delta, staying within
        // 1 to 999999.
        resolution_ = std::clamp(Int(5089, resolution_) + (delta > 0 ? 1 : -1), 1, 999999);
        SetInt(5089, resolution_);
        Mark();
        return true;
    }

private:
    // Same order as port_: X1, Y1, X2, Y2. The ids do not rise in step, so they cannot be computed
    // from the first one.
    static constexpr int32_t kPorts[4] = {5086, 5087, 5161, 5085};
    int32_t resolution_ = 1016, port_[4] = {}, invert_ = 2;
    uint32_t inputScale_ = 0, pageBreak_ = 0, pens_ = 240, override_ = kNoOverride;
};

// ---- Gerber --------------------------------------------------------------------------

class SGerberPropPage : public SSettingsPage {
public:
    SGerberPropPage() : SSettingsPage(489, 1290, kChangedFormats) {
        labels_ = {{5500, 3416}, {5501, 3417}, {5504, 3418}, {5505, 3419}, {5506, 3420}, {5507, 3421},
                   {5508, 3422}, {5509, 3429}, {5510, 3423}, {5511, 3424}, {5512, 2924}, {5513, 1304},
                   {5514, 1309}, {5515, 3425}, {5516, 2773}, {5517, 3426}, {5518, 3427}, {5519, 3428}, {5521, 2965}};
        checks_.push_back({5516, 1, 0, &light_});
        checks_.push_back({5517, 1, 0, &flash_});
        checks_.push_back({5518, 1, 0, &interpolation_});
    }
    const char* ClassName() const override { return "SGerberPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_FileSettings* s = FileSettings(reload);
        if (!s) return;
        integral_ = s->gerberIntegerDigits, fraction_ = s->gerberDecimalDigits, units_ = s->gerberInputUnits;
        zero_ = s->gerberZeroSuppression, relative_ = s->gerberRelative;
        light_ = uint32_t(s->gerberLightModal), flash_ = uint32_t(s->gerberFlashModal);
        interpolation_ = uint32_t(s->gerberInterpolationModal);
        file_ = Field(s->gerberApertureFile, 513);
    }
    void Store() override {
        CFG_FileSettings* s = FileSettings();
        if (!s) return;
        s->gerberIntegerDigits = integral_, s->gerberDecimalDigits = fraction_, s->gerberInputUnits = units_;
        s->gerberZeroSuppression = zero_, s->gerberRelative = relative_;
        s->gerberLightModal = int32_t(light_), s->gerberFlashModal = int32_t(flash_);
        s->gerberInterpolationModal = int32_t(interpolation_);
        const std::string a = ToUiAnsi(file_);
        if (a.size() <= 512) CopyBounded(s->gerberApertureFile, 260, a.size() < 260 ? a : std::string());
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SetInt(5502, integral_);
        SetInt(5503, fraction_);
        // One button of each pair is always on, because a stored value outside the expected ones
        // falls to the second button.
        Check(5513, units_ == 1);
        Check(5514, units_ != 1);
        Check(5507, zero_ == 0);
        Check(5508, zero_ != 0);
        Check(5510, relative_ == 0);
        Check(5511, relative_ != 0);
        SetText(5520, file_);
        filling_ = false;
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        integral_ = Int(5502, integral_), fraction_ = Int(5503, fraction_);
        zero_ = Checked(5508) ? 1 : 0;
        relative_ = Checked(5511) ? 1 : 0;
        // Units are 1 or 3, as on the COLD page. With neither button on, the loaded unit stays,
        // whereas the two choices above fall back to 0.
        if (Checked(5513)) units_ = 1;
        else if (Checked(5514)) units_ = 3;
        file_ = Text(5520);
    }

protected:
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id == 5521 && code == oc::BN_CLICKED) {
            // The browse helper writes the edit itself; file_ picks the name up in ReadControls.
            if (BrowseFile(hwnd_, 5520, 1964, 1290)) Mark();
            return true;
        }
        if (code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }

private:
    int32_t integral_ = 2, fraction_ = 4, units_ = 1, zero_ = 0, relative_ = 0;
    uint32_t light_ = 0, flash_ = 0, interpolation_ = 0;
    std::string file_;
};

// ---- Word ----------------------------------------------------------------------------

struct WordRow {
    int32_t heading, markLabel, mark, colourLabel, colour, group, sample;
    int32_t CFG_FileSettings::*markField;
    int32_t CFG_FileSettings::*colourField;
};
constexpr WordRow kWordRows[4] = {
    {5601, 5602, 5603, 5604, 5605, 5606, 5607, &CFG_FileSettings::wordInsertedTextMark, &CFG_FileSettings::wordInsertedTextColor},
    {5615, 5618, 5619, 5616, 5617, 5620, 5621, &CFG_FileSettings::wordDeletedTextMark, &CFG_FileSettings::wordDeletedTextColor},
    {5608, 5609, 5610, 5611, 5612, 5613, 5614, &CFG_FileSettings::wordChangedFormattingMark,
     &CFG_FileSettings::wordChangedFormattingColor},
    {5622, 5623, 5624, 5625, 5626, 5627, 0, &CFG_FileSettings::wordChangedLinesMark, &CFG_FileSettings::wordChangedLinesColor},
};
// One text for each of the first three rows of kWordRows, in the same order. The fourth row has no
// text sample.
constexpr int32_t kSampleTexts[3] = {3431, 3432, 3433};

// Four rows of mark and colour, driven by kWordRows, so mark_[k] and colour_[k] belong to row k
// throughout. Each change of a combo redraws that row's sample at once.
class SWordPropPage : public SSettingsPage {
public:
    SWordPropPage() : SSettingsPage(490, 1291, kChangedFormats) {
        labels_ = {{5632, 3430}, {5601, 3431}, {5615, 3432}, {5608, 3433}, {5622, 3434}, {5633, 3442}, {9179, 3744}};
        for (const WordRow& r : kWordRows) {
            labels_.push_back({r.markLabel, 3435});
            labels_.push_back({r.colourLabel, 3377});
            labels_.push_back({r.group, 3436});
        }
        checks_.push_back({5632, 1, 0, &tracked_});
        checks_.push_back({5633, 1, 0, &hidden_});
        checks_.push_back({9179, 1, 0, &highlight_});
        // The rich edit's window class comes with its module, a present system module.
        richEdit_ = os::module::LoadLibrary("RICHED20.DLL");
        // The sample texts are cut to 80 characters before they are widened, and kept for the life
        // of the page because Sample hands out pointers into them.
        for (int k = 0; k < 3; ++k) samples_[k] = Wide(cdl_LoadString(kSampleTexts[k]).substr(0, 80));
    }
    ~SWordPropPage() override {
        // Balances the load in the constructor; a load that failed leaves nothing to release.
        if (richEdit_) os::module::FreeLibrary(richEdit_);
    }
    const char* ClassName() const override { return "SWordPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_FileSettings* s = FileSettings(reload);
        if (!s) return;
        tracked_ = uint32_t(s->wordDisplayTrackedChanges);
        hidden_ = uint32_t(s->wordShowHiddenText), highlight_ = uint32_t(s->wordShowHighlight);
        // The member pointers in the row table pick the fields, so a fifth kind would need a new
        // row and larger arrays but no new code here or in Store.
        for (int k = 0; k < 4; ++k) mark_[k] = s->*kWordRows[k].markField, colour_[k] = uint32_t(s->*kWordRows[k].colourField);
    }
    void Store() override {
        CFG_FileSettings* s = FileSettings();
        if (!s) return;
        s->wordDisplayTrackedChanges = int32_t(tracked_);
        s->wordShowHiddenText = int32_t(hidden_), s->wordShowHighlight = int32_t(highlight_);
        for (int k = 0; k < 4; ++k) s->*kWordRows[k].markField = mark_[k], s->*kWordRows[k].colourField = int32_t(colour_[k]);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        for (int k = 0; k < 4; ++k) {
            SelectData(kWordRows[k].mark, mark_[k]);
            SelectData(kWordRows[k].colour, intptr_t(colour_[k]));
            // Draws from mark_ and colour_, not from the combos, so a stored value with no entry
            // in the list still reaches the sample.
            Sample(k);
        }
        filling_ = false;
        SToolPage::ShowValues();
        // Box 5632 is filled from checks_, so the rule that reads it has to wait until the base
        // has shown its values.
        TrackedRule();
    }

protected:
    void OnPageInit() override {
        // The numbers after the string ids are what gets stored. Inserted text and changed
        // formatting share 0 to 3, changed lines use 0 and 8 to 10, and deleted text, filled
        // below, uses 0 and 5 to 7.
        AddIds(hwnd_, 5603, {{1066, 0}, {116, 1}, {119, 2}, {123, 3}});
        AddIds(hwnd_, 5610, {{1066, 0}, {116, 1}, {119, 2}, {123, 3}});
        AddIds(hwnd_, 5624, {{1066, 0}, {3437, 8}, {3438, 9}, {3439, 10}});
        SComboBox d;
        d.Attach(ow::GetDlgItem(hwnd_, 5619));
        d.AddStringId(3441, 0);
        d.AddStringId(259, 5);
        d.AddItemA("^", 6);
        d.AddItemA("#", 7);
        d.Detach();
        for (const WordRow& r : kWordRows) {
            SColorCombo c;
            c.Attach(ow::GetDlgItem(hwnd_, r.colour));
            c.SetColourMode(GetColourMode());
            c.Fill(0);
            c.Detach();
        }
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id == 5632 && code == oc::BN_CLICKED) {
            TrackedRule();
            Mark();
            return true;
        }
        for (int k = 0; k < 4; ++k) {
            if (code != oc::CBN_SELCHANGE || (id != kWordRows[k].mark && id != kWordRows[k].colour)) continue;
            // Both combos of the row are read whichever changed. A result of -1 means no
            // selection, and the member then keeps its value.
            const intptr_t m = SelectedData(kWordRows[k].mark, -1), c = SelectedData(kWordRows[k].colour, -1);
            if (m >= 0) mark_[k] = int32_t(m);
            if (c >= 0) colour_[k] = uint32_t(c);
            Sample(k);
            Mark();
            return true;
        }
        return false;
    }

private:
    void Sample(int k) {
        // samples_ has three entries, so the fourth row must not get here as index 3; its sample
        // id of 0 sends it to the other branch.
        if (kWordRows[k].sample) cdl_SetRichColorSample(hwnd_, kWordRows[k].sample, samples_[k].c_str(), mark_[k], colour_[k]);
        else cdl_SetRevisionSamples(hwnd_, mark_[k], colour_[k]);
    }
    // The rows follow the box; the four small changed-lines samples stay as they are.
    void TrackedRule() {
        // The hidden text and highlight boxes are not in the rows and stay usable whatever this
        // box says.
        const bool on = Checked(5632);
        for (const WordRow& r : kWordRows)
            for (int32_t id : {r.heading, r.markLabel, r.mark, r.colourLabel, r.colour, r.group, r.sample})
                if (id) Enable(id, on);
    }
    os::Handle richEdit_ = 0;
    std::u16string samples_[3];
    uint32_t tracked_ = 1, hidden_ = 0, highlight_ = 0;
    int32_t mark_[4] = {};
    uint32_t colour_[4] = {};
};

// ---- raster --------------------------------------------------------------------------

class SRasterPropPage : public SSettingsPage {
public:
    SRasterPropPage() : SSettingsPage(499, 1292, kChangedFormats) {
        labels_ = {{9180, 34619}, {9181, 626}};
        checks_.push_back({9181, 1, 0, &annotations_});
    }
    const char* ClassName() const override { return "SRasterPropPage"; }
    void Load(uint32_t reload) override {
        if (const CFG_FileSettings* s = FileSettings(reload)) annotations_ = uint32_t(s->tiffShowAnnotations);
    }
    void Store() override {
        if (CFG_FileSettings* s = FileSettings()) s->tiffShowAnnotations = int32_t(annotations_);
    }
    // Showing neither marks nor clears the group.
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        // Set directly, since this method does not call the base that would fill the boxes from
        // checks_. A stored value other than 1 shows as off.
        Check(9181, annotations_ == 1);
        filling_ = false;
    }

private:
    uint32_t annotations_ = 0;
};

// As on the CAD pages, each name has to match the ClassName of its page.
PageRegistrar<SPostScriptPropPage> rPostScript("SPostScriptPropPage");
PageRegistrar<SCOLDPropPage> rCold("SCOLDPropPage");
PageRegistrar<SHPGLPropPage> rHpgl("SHPGLPropPage");
PageRegistrar<SGerberPropPage> rGerber("SGerberPropPage");
PageRegistrar<SWordPropPage> rWord("SWordPropPage");
PageRegistrar<SRasterPropPage> rRaster("SRasterPropPage");

} // namespace

} // namespace vx::cdl
