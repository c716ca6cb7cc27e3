// The line-type tool pages: line, arc, sketch, polyline, highlight pen and arrow.
#include "os/controls.h"
#include "tool_page.h"

namespace vx::cdl {

namespace ow = os::window;

namespace {


// Control ids of a stroke page; 0 for a row it lacks.
struct StrokeIds {
    // The constructors below fill this by position, so their twelve numbers must keep this order;
    // two swapped numbers would still compile and bind the wrong controls.
    int32_t colour, colourLabel, edit, spin, units, widthLabel, style, styleLabel, opFirst, opSecond, capFirst, capSecond;
};

// A page over one stroke record: thickness, colour, line style and the flags word whose
// operation and (on the line page) cap style it edits.
class SStrokePage : public SToolPage {
public:
    SStrokePage(int32_t templateId, int32_t helpId, const StrokeIds& ids, CFG_ToolStroke CFG_ToolSettings::*record,
                bool styleWord)
        : SToolPage(templateId, helpId), record_(record), styleWord_(styleWord) {
        rows_.colour = ids.colour;
        rows_.lineStyle = ids.style;
        width_.editId = ids.edit, width_.spinId = ids.spin, width_.unitsId = ids.units;
        labels_ = {{ids.colourLabel, 649}, {ids.widthLabel, 683}};
        if (ids.style) labels_.push_back({ids.styleLabel, 676});
        // The third and fourth entries of a pair are the values its two buttons stand for: opFirst
        // means 1 and opSecond means 0. The pair keeps the address of op_, so the page object must
        // stay where it was built.
        if (ids.opFirst) {
            labels_.push_back({ids.opFirst, 681});
            labels_.push_back({ids.opSecond, 669});
            pairs_.push_back({ids.opFirst, ids.opSecond, 1, 0, &op_});
        }
        if (ids.capFirst) {
            labels_.push_back({ids.capFirst, 624});
            labels_.push_back({ids.capSecond, 625});
            pairs_.push_back({ids.capFirst, ids.capSecond, 0, 1, &cap_});
        }
        editsCap_ = ids.capFirst != 0;
    }

    // Takes the flags word apart: bits 0 to 2 are the operation and bits 3 to 10 the cap style. A
    // word of 0x11 gives op_ 1 and cap_ 2.
    void Load(const CFG_ToolStroke& r) {
        widthValue_ = ToMeasure(r.thickness);
        colour_ = r.colour;
        if (!styleWord_) return;
        lineStyle_ = r.lineStyle;
        op_ = GetBits(r.style, 0, 3);
        cap_ = GetBits(r.style, 3, 8);
    }
    void Store(CFG_ToolStroke& r) const {
        PutMeasure(r.thickness, widthValue_);
        r.colour = colour_;
        // Load stops at the same point, so for a record without a style word the members still
        // hold their initial values here and must not overwrite the record.
        if (!styleWord_) return;
        r.lineStyle = lineStyle_;
        r.style = PutBits(r.style, op_, 0, 3);
        // Load reads the cap bits on any page with a style word, but they are written back just
        // where the page has cap buttons. Elsewhere the record's own bits stay as they were.
        if (editsCap_) r.style = PutBits(r.style, cap_, 3, 8);
    }
    void LoadTool(const CFG_ToolSettings& r) override {
        const CFG_ToolSettings* t = &r;
        Load(t->*record_);
    }
    void StoreTool(CFG_ToolSettings& r) override {
        CFG_ToolSettings* t = &r;
        Store(t->*record_);
    }

private:
    // Picks the section of the settings this page edits, which lets the same LoadTool and
    // StoreTool serve line, arc, sketch, polyline and highlighter.
    CFG_ToolStroke CFG_ToolSettings::*record_;
    bool styleWord_, editsCap_ = false;
    uint32_t op_ = kNoOperation, cap_ = kNoStyle;
};

// The one stroke page that passes cap button ids, 1025 and 1026, and so the one whose Store
// changes bits 3 to 10.
class SLinePropPage : public SStrokePage {
public:
    SLinePropPage()
        : SStrokePage(101, 1123, {1015, 1014, 1018, 1019, 1020, 1017, 1022, 1021, 1023, 1024, 1025, 1026},
                      &CFG_ToolSettings::line, true) {}
    const char* ClassName() const override { return "SLinePropPage"; }
};

// The two trailing zeros leave out the cap row; the sketch and polyline pages do the same.
class SArcPropPage : public SStrokePage {
public:
    SArcPropPage()
        : SStrokePage(105, 1154, {1074, 1073, 1077, 1078, 1079, 1076, 1081, 1080, 1082, 1083, 0, 0},
                      &CFG_ToolSettings::arc, true) {}
    const char* ClassName() const override { return "SArcPropPage"; }
};

class SSketchPropPage : public SStrokePage {
public:
    SSketchPropPage()
        : SStrokePage(103, 1159, {1052, 1051, 1055, 1056, 1057, 1054, 1059, 1058, 1060, 1061, 0, 0},
                      &CFG_ToolSettings::sketch, true) {}
    const char* ClassName() const override { return "SSketchPropPage"; }
};

class SPolylinePropPage : public SStrokePage {
public:
    SPolylinePropPage()
        : SStrokePage(104, 1160, {1063, 1062, 1066, 1067, 1068, 1065, 1070, 1069, 1071, 1072, 0, 0},
                      &CFG_ToolSettings::polyline, true) {}
    const char* ClassName() const override { return "SPolylinePropPage"; }
};

// Zeros from the style id onwards, together with false for the style word, leave thickness and
// colour as the values that are loaded and stored.
class SHighlightPenPropPage : public SStrokePage {
public:
    SHighlightPenPropPage()
        : SStrokePage(106, 1162, {1085, 1084, 1088, 1089, 1090, 1087, 0, 0, 0, 0, 0, 0},
                      &CFG_ToolSettings::highlighter, false) {}
    const char* ClassName() const override { return "SHighlightPenPropPage"; }
};

// The arrow page: the stroke rows, the arrowhead length, and the three head switches.
class SArrowPropPage : public SToolPage {
public:
    SArrowPropPage() : SToolPage(102, 1155) {
        rows_.colour = 1028;
        rows_.lineStyle = 1035;
        width_.editId = 1031, width_.spinId = 1032, width_.unitsId = 1033;
        second_.editId = 1042, second_.spinId = 1043, second_.unitsId = 1044, second_.mask = 15;
        labels_ = {{1027, 649}, {1030, 683}, {1039, 673}, {1034, 676}, {1036, 681}, {1037, 669}, {1040, 654},
                   {1041, 670}, {1049, 660}, {1050, 674}, {1046, 659}, {1047, 650}, {1045, 672}, {1048, 676},
                   {1038, 621}};
        // The operation pair runs 1 then 0 and the other three run 0 then 1, so 1041, 1050 and
        // 1047 are the buttons that switch their field on.
        pairs_ = {{1036, 1037, 1, 0, &op_}, {1040, 1041, 0, 1, &proportional_}, {1049, 1050, 0, 1, &solid_},
                  {1046, 1047, 0, 1, &dual_}};
    }
    const char* ClassName() const override { return "SArrowPropPage"; }

    void Load(const CFG_ToolSettings& t) {
        widthValue_ = ToMeasure(t.arrowThickness);
        secondValue_ = ToMeasure(t.arrowHeadLength);
        colour_ = t.arrowColour;
        lineStyle_ = t.arrowLineStyle;
        op_ = GetBits(t.arrowStyle, 0, 3);
        // Each of these two-bit fields is reduced to a switch: 0 stays 0, while 1, 2 and 3 all
        // become 1, which is also what Store writes back.
        proportional_ = GetBits(t.arrowStyle, 11, 2) ? 1 : 0;
        solid_ = GetBits(t.arrowStyle, 13, 2) ? 1 : 0;
        dual_ = GetBits(t.arrowStyle, 15, 2) ? 1 : 0;
    }
    void Store(CFG_ToolSettings& t) const {
        PutMeasure(t.arrowThickness, widthValue_);
        PutMeasure(t.arrowHeadLength, secondValue_);
        t.arrowColour = colour_;
        t.arrowLineStyle = lineStyle_;
        // Starts from the stored word and hands the result from step to step, so bits 3 to 10 and
        // those above 16 come through unchanged.
        uint32_t w = PutBits(t.arrowStyle, op_, 0, 3);
        w = PutBits(w, proportional_, 11, 2);
        w = PutBits(w, solid_, 13, 2);
        t.arrowStyle = PutBits(w, dual_, 15, 2);
        // Both heads get the same shape, in two neighbouring three-bit fields: solid gives 2 + (2
        // << 3) = 18, otherwise 1 + (1 << 3) = 9.
        const uint32_t shape = solid_ == 1 ? 2 : 1;
        t.arrowHeads = PutBits(PutBits(t.arrowHeads, shape, 0, 3), shape, 3, 3);
    }
    void LoadTool(const CFG_ToolSettings& r) override {
        const CFG_ToolSettings* t = &r;
        Load(*t);
    }
    void StoreTool(CFG_ToolSettings& r) override {
        CFG_ToolSettings* t = &r;
        Store(*t);
    }

protected:
    void OnPageInit() override {
        const bool solidRow = CFG_UIconfigured(1018) != 0;
        if (!solidRow)
            for (int32_t id : {1048, 1049, 1050}) Hide(id);
        // For a selection the head length, proportional and dual rows are taken away, and the
        // solid row moves up into the space they leave.
        if (GetMode() != kModeSelection) return;
        // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its
        // parent's client coordinates, so both corners are converted.
        auto place = [&](int32_t id) {
            ow::Rect r{};
            ow::GetWindowRect(ow::GetDlgItem(hwnd_, id), &r);
            ow::Point a{r.left, r.top}, b{r.right, r.bottom};
            ow::ScreenToClient(hwnd_, &a);
            ow::ScreenToClient(hwnd_, &b);
            return ow::Rect{a.x, a.y, b.x, b.y};
        };
        const ow::Rect label = place(1039), first = place(1040), second = place(1041), box = place(1038);
        for (int32_t id : {1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047}) Hide(id);
        // With the solid row gone too, 1038 would enclose nothing.
        if (!solidRow) {
            Hide(1038);
            return;
        }
        auto move = [&](int32_t id, const ow::Rect& r) {
            ow::MoveWindow(ow::GetDlgItem(hwnd_, id), r.left, r.top, r.right - r.left, r.bottom - r.top, true);
        };
        move(1048, label);
        move(1050, first);
        move(1049, second);
        // Keeps the top left corner and ends 5 pixels past the second button: if that button ends
        // at 200, 80, the box ends at 205, 85.
        move(1038, ow::Rect{box.left, box.top, second.right + 5, second.bottom + 5});
    }
    void ApplyRules() override { HeadLengthRule(); }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if ((id == 1040 || id == 1041) && code == os::controls::BN_CLICKED) {
            // Button 1041 is read whichever of the two was clicked. The field has to be set before
            // HeadLengthRule, which decides from it whether the length controls are enabled.
            proportional_ = Checked(1041) ? 1 : 0;
            HeadLengthRule();
            MarkChanged(kToolsChange);
            return true;
        }
        return false;
    }

private:
    // The head length means something only for heads of a fixed size.
    void HeadLengthRule() const {
        for (int32_t id : {1042, 1043, 1044}) Enable(id, proportional_ == 0);
    }
    uint32_t op_ = kNoOperation, proportional_ = 0, solid_ = 0, dual_ = 0;
};

// These names are the keys the Global page's lists and the selection table use, so a renamed page
// has to be renamed there as well.
PageRegistrar<SLinePropPage> rLine("SLinePropPage");
PageRegistrar<SArcPropPage> rArc("SArcPropPage");
PageRegistrar<SSketchPropPage> rSketch("SSketchPropPage");
PageRegistrar<SPolylinePropPage> rPolyline("SPolylinePropPage");
PageRegistrar<SHighlightPenPropPage> rPen("SHighlightPenPropPage");
PageRegistrar<SArrowPropPage> rArrow("SArrowPropPage");

} // namespace

} // namespace vx::cdl
