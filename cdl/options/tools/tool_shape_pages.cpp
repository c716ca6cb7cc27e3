// The filled-shape tool pages: box, circle, ellipse, polygon, path and highlight area.
#include <algorithm>

#include "os/controls.h"
#include "tool_shapes.h"

namespace vx::cdl {

namespace ow = os::window;

namespace {
// Moves shape tool settings between their records and the page controls. Each page's Load copies a
// record into the members that the base page shows, and Store writes those members back, leaving
// the other bits of packed words as they were. ArrangeRows works on real controls, so it runs from
// OnPageInit; it measures them with Place, which gives client coordinates, or an empty rectangle
// for a missing control. The path page gets its record through LoadPathPage and StorePathPage
// instead of the tool settings.
ow::Rect Place(ow::HWND page, int32_t id) {
    ow::Rect r{};
    ow::HWND c = ow::GetDlgItem(page, id);
    if (!c) return r;
    ow::GetWindowRect(c, &r);
    ow::Point a{r.left, r.top}, b{r.right, r.bottom};
    ow::ScreenToClient(page, &a);
    ow::ScreenToClient(page, &b);
    return ow::Rect{a.x, a.y, b.x, b.y};
}
} // namespace

// The tops of all four rows become slots, which are handed out again to the visible rows in order.
// With fill at 20, fill kind at 40, thickness at 60 and line style at 80, thickness moves by 20 -
// 60 = -40 and line style by 40 - 80 = -40.
void SShapePage::ArrangeRows() {
    if (CFG_UIconfigured(1018)) return;
    const int32_t fillRow[] = {rows_.fillLabel, rows_.fill, rows_.fillKindLabel, rows_.fillKind};
    // Nothing has been hidden or moved yet, so a page that lacks one of the fill controls keeps
    // its layout.
    for (int32_t id : fillRow)
        if (!id || !ow::GetDlgItem(hwnd_, id)) return;
    // The rows in their order down the page; the hidden ones give their places to the rest.
    struct Row {
        std::vector<int32_t> ids;
        bool hidden;
        int32_t top;
    };
    std::vector<Row> rows = {{{rows_.fillLabel, rows_.fill}, true, 0},
                             {{rows_.fillKindLabel, rows_.fillKind}, true, 0},
                             {{rows_.widthLabel, width_.editId, width_.spinId, width_.unitsId}, false, 0},
                             {{rows_.lineStyleLabel, rows_.lineStyle}, false, 0}};
    // Index 1 is the control and index 0 its label; the control's top stands for the whole row.
    for (Row& r : rows) r.top = Place(hwnd_, r.ids[1]).top;
    // Sorting by measured position means that the list above need not follow the order on the
    // template.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
    std::vector<int32_t> slots;
    for (const Row& r : rows) slots.push_back(r.top);
    size_t slot = 0;
    for (const Row& r : rows) {
        if (r.hidden) {
            for (int32_t id : r.ids) ow::ShowWindow(ow::GetDlgItem(hwnd_, id), ow::SW_HIDE);
            continue;
        }
        // The slot advances for visible rows only, so a hidden row uses up no place. One dy serves
        // the whole row and keeps its label, edit, spin and units aligned with each other.
        const int32_t dy = slots[slot++] - r.top;
        for (int32_t id : r.ids) {
            const ow::Rect p = Place(hwnd_, id);
            if (id) ow::MoveWindow(ow::GetDlgItem(hwnd_, id), p.left, p.top + dy, p.right - p.left, p.bottom - p.top, true);
        }
    }
}

// A hatch id of 0 means that the page has no hatch control. OnFillKindChanged runs the same rule,
// so fillKind_ must hold the new kind before that call.
void SShapePage::ApplyRules() {
    if (rows_.hatch) Enable(rows_.hatch, fillKind_ == 4);
}

void SShapePage::OnFillKindChanged() { ApplyRules(); }

namespace {

// The page constructors fill this by position, so a change in the field order must be made in each
// of their number lists too.
struct ShapeIds {
    int32_t outline, outlineLabel, fill, fillLabel, edit, spin, units, widthLabel, style, styleLabel, fillKind,
        fillKindLabel, hatch, hatchLabel, sample;
};

void SetRows(SShapePage& p, ToolRows& rows, MeasureRow& width, std::vector<std::pair<int32_t, int32_t>>& labels,
             const ShapeIds& ids) {
    (void)p;
    rows.outline = ids.outline, rows.outlineLabel = ids.outlineLabel;
    rows.fill = ids.fill, rows.fillLabel = ids.fillLabel;
    rows.lineStyle = ids.style, rows.lineStyleLabel = ids.styleLabel;
    rows.fillKind = ids.fillKind, rows.fillKindLabel = ids.fillKindLabel;
    rows.hatch = ids.hatch, rows.sample = ids.sample, rows.widthLabel = ids.widthLabel;
    width.editId = ids.edit, width.spinId = ids.spin, width.unitsId = ids.units;
    labels = {{ids.outlineLabel, 656}, {ids.fillLabel, 652}, {ids.widthLabel, 658}, {ids.styleLabel, 657},
              {ids.fillKindLabel, 653}};
    // The path page passes 0 for both hatch ids and so gets no hatch label entry.
    if (ids.hatch) labels.push_back({ids.hatchLabel, 3789});
}

// Box, circle, ellipse and polygon: one shape record each.
class SFilledPage : public SShapePage {
public:
    // The member pointer picks the record this page edits, such as the box record; LoadTool and
    // StoreTool apply it to whichever settings object they are given.
    SFilledPage(int32_t templateId, int32_t helpId, const ShapeIds& ids, CFG_ToolShape CFG_ToolSettings::*record)
        : SShapePage(templateId, helpId), record_(record) {
        SetRows(*this, rows_, width_, labels_, ids);
    }
    void Load(const CFG_ToolShape& r) {
        widthValue_ = ToMeasure(r.thickness);
        colour_ = r.lineColour;
        fill_ = r.fillColour;
        lineStyle_ = r.lineStyle;
        // The fill kind is the low four bits: a fill word of 0x34 gives 4, the kind that enables
        // the hatch control.
        fillKind_ = int32_t(GetBits(r.fill, 0, 4));
        hatch_ = r.hatchStyle;
    }
    void Store(CFG_ToolShape& r) const {
        PutMeasure(r.thickness, widthValue_);
        r.lineColour = colour_;
        r.fillColour = fill_;
        r.lineStyle = lineStyle_;
        // The old word is the base, so its upper bits stay: 0x34 with kind 2 becomes 0x32.
        r.fill = PutBits(r.fill, uint32_t(fillKind_), 0, 4);
        r.hatchStyle = hatch_;
    }
    void LoadTool(const CFG_ToolSettings& r) override {
        const CFG_ToolSettings* t = &r;
        Load(t->*record_);
    }
    void StoreTool(CFG_ToolSettings& r) override {
        CFG_ToolSettings* t = &r;
        Store(t->*record_);
    }

protected:
    void OnPageInit() override { ArrangeRows(); }

private:
    CFG_ToolShape CFG_ToolSettings::*record_;
};

// Control numbers need to be unique within one page only: 1106 is the hatch here and the sample on
// the circle page, and lookups go through the page's own window.
class SBoxPropPage : public SFilledPage {
public:
    SBoxPropPage()
        : SFilledPage(107, 1156, {1095, 1094, 1092, 1091, 1099, 1100, 1101, 1098, 1103, 1102, 1097, 1096, 1106, 1104, 1093},
                      &CFG_ToolSettings::box) {}
    const char* ClassName() const override { return "SBoxPropPage"; }
};
class SCirclePropPage : public SFilledPage {
public:
    SCirclePropPage()
        : SFilledPage(108, 1157, {1108, 1107, 1105, 1104, 1112, 1113, 1114, 1111, 1116, 1115, 1110, 1109, 1118, 1117, 1106},
                      &CFG_ToolSettings::circle) {}
    const char* ClassName() const override { return "SCirclePropPage"; }
};
class SEllipsePropPage : public SFilledPage {
public:
    SEllipsePropPage()
        : SFilledPage(109, 1158,
                      {1121, 1120, 1118, 1117, 1125, 1126, 1127, 1124, 1129, 1128, 1123, 1122, 10131, 10130, 1119},
                      &CFG_ToolSettings::ellipse) {}
    const char* ClassName() const override { return "SEllipsePropPage"; }
};
class SPolygonPropPage : public SFilledPage {
public:
    SPolygonPropPage()
        : SFilledPage(110, 1161,
                      {1134, 1133, 1131, 1130, 1138, 1139, 1140, 1137, 1142, 1141, 1136, 1135, 10129, 10128, 1132},
                      &CFG_ToolSettings::polygon) {}
    const char* ClassName() const override { return "SPolygonPropPage"; }
};

// The path page: filled from a layer or the selection, never from the Tool settings.
class SPathPropPage : public SShapePage {
public:
    SPathPropPage() : SShapePage(500, 1167) {
        SetRows(*this, rows_, width_, labels_,
                {9334, 9329, 9333, 9328, 9336, 9338, 9337, 9331, 9339, 9332, 9335, 9330, 0, 0, 9340});
        labels_.push_back({9341, 3768});
        // The entry holds the address of closed_, the member that Load fills and Store writes.
        checks_.push_back({9341, 1, 0, &closed_});
    }
    const char* ClassName() const override { return "SPathPropPage"; }
    // With both settings hooks empty, a general load or store of the options neither replaces the
    // figure's values nor writes them to the defaults.
    void LoadSettings(int32_t) override {}
    void StoreSettings() override {}
    void Load(const ToolPathRecord& r) {
        widthValue_ = ToMeasure(r.thickness);
        colour_ = r.lineColour;
        fill_ = r.fillColour;
        lineStyle_ = r.lineStyle;
        fillKind_ = int32_t(GetBits(r.fill, 0, 4));
        // Any non-zero value of the two-bit field counts as closed, so a 2 read here is stored
        // back as 1.
        closed_ = GetBits(r.check, 0, 2) ? 1 : 0;
    }
    void Store(ToolPathRecord& r) const {
        PutMeasure(r.thickness, widthValue_);
        r.lineColour = colour_;
        r.fillColour = fill_;
        r.lineStyle = lineStyle_;
        r.fill = PutBits(r.fill, uint32_t(fillKind_), 0, 4);
        r.check = PutBits(r.check, closed_, 0, 2);
        // For other kinds the flag stays as the caller's record has it.
        if (fillKind_ == 4) r.hatchFlag = 1;
    }

protected:
    void OnPageInit() override { ArrangeRows(); }
    void ApplyRules() override {}

private:
    uint32_t closed_ = 0;
};

// The highlight area page: the area kind, outline, fill and thickness; its fill style is
// read for the sample and never written.
class SHighlightAreaPropPage : public SShapePage {
public:
    SHighlightAreaPropPage() : SShapePage(111, 1163) {
        rows_.outline = 1149, rows_.fill = 1146, rows_.sample = 1147;
        width_.editId = 1151, width_.spinId = 1152, width_.unitsId = 1153;
        labels_ = {{1143, 671}, {1148, 656}, {1145, 652}, {1150, 658}};
        fillKind_ = 1;
    }
    const char* ClassName() const override { return "SHighlightAreaPropPage"; }
    void Load(const CFG_ToolSettings& t) {
        kind_ = t.highlightTool;
        widthValue_ = ToMeasure(t.highlightThickness);
        colour_ = t.highlightLineColour;
        fill_ = t.highlightFillColour;
    }
    void Store(CFG_ToolSettings& t) const {
        t.highlightTool = kind_;
        PutMeasure(t.highlightThickness, widthValue_);
        t.highlightLineColour = colour_;
        t.highlightFillColour = fill_;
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
        if (Initialised()) SelectData(1144, kind_);
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        // A result of -1 means that no entry is selected; kind_ then keeps its earlier value.
        const intptr_t k = SelectedData(1144, -1);
        if (k >= 0) kind_ = int32_t(k);
    }

protected:
    void OnPageInit() override {
        // The wrapper borrows the combo's window just to fill the list, and Detach lets go of it
        // before c is destroyed.
        SPresetCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, 1144));
        c.FillAreaKinds(0);
        c.Detach();
    }

private:
    int32_t kind_ = 3;
};

// These objects register the pages during static initialisation. Each string equals the
// ClassName() of its page, so change the two together.
PageRegistrar<SBoxPropPage> rBox("SBoxPropPage");
PageRegistrar<SCirclePropPage> rCircle("SCirclePropPage");
PageRegistrar<SEllipsePropPage> rEllipse("SEllipsePropPage");
PageRegistrar<SPolygonPropPage> rPolygon("SPolygonPropPage");
PageRegistrar<SPathPropPage> rPath("SPathPropPage");
PageRegistrar<SHighlightAreaPropPage> rArea("SHighlightAreaPropPage");

} // namespace

// The cast gives null for a null page or one of another class, and the call then does nothing.
// These two functions are the way in for other files, since the page class is local to this one.
void LoadPathPage(CInsertedDlg* page, const ToolPathRecord& r) {
    if (auto* p = dynamic_cast<SPathPropPage*>(page)) p->Load(r);
}
void StorePathPage(const CInsertedDlg* page, ToolPathRecord& r) {
    if (auto* p = dynamic_cast<const SPathPropPage*>(page)) p->Store(r);
}

} // namespace vx::cdl
