// The 3D group's pages: view options, tools and markup colours.
#include "threed_pages.h"

#include "opt_dialog.h"

#include <cmath>
#include <cstdio>

#include "os/controls.h"
#include "os/dialog.h"
#include "vx/cfg_rec.h"
#include "vx/mpl.h"
#include "vx/isl.h"
#include "vx/isl_display3d.h"
#include "vx/sel_num.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

// Degrees handles these two units itself; any other unit goes through the measure library.
constexpr int32_t kUnitDegrees = 16, kUnitRadians = 17;

// Both getters can return null, and the pages test for it: Load then keeps the fields as they are
// and Store writes nothing.
CFG_ViewSettings* View(uint32_t reload = 0) {
    return static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, reload));
}
CFG_3DSettings* ThreeD(uint32_t reload = 0) {
    return static_cast<CFG_3DSettings*>(CFG_GetDefaults(CFG_Category(CFG_3D), reload));
}

// Each row is a string id and its item data. The pages keep the data, not the row position, so
// rows may be listed in any order: in kStyles the third row carries 3 and the fourth 2.
void AddIds(ow::HWND page, int32_t combo, std::initializer_list<std::pair<int32_t, int32_t>> rows) {
    SComboBox c;
    c.Attach(ow::GetDlgItem(page, combo));
    for (const auto& [id, data] : rows) c.AddStringId(id, data);
    c.Detach();
}

// A value already in degrees comes back untouched, without rounding. Radians are scaled directly,
// so 0.7854 gives about 45.
double Degrees(const MeasureValue& m) {
    MPL_Meas from{m.unit, m.value}, to{kUnitDegrees, 0.0};
    if (m.unit == kUnitDegrees) return m.value;
    if (m.unit == kUnitRadians) return m.value * 180.0 / M_PI;
    MPL_XlatMEAStoMEAS(&from, &to, nullptr);
    return to.value;
}

} // namespace

// The sign is dropped and a shrinking step is inverted: -2 gives 2, 0.8 gives 1.25. 0.995 inverts
// to about 1.005 and is then raised to 1.01. Values under 0.000001 skip the division, which would
// make a huge step or divide by zero, and end at 1.01 as well.
double ScaleStepRule(double v) {
    v = std::fabs(v);
    if (v >= 0.000001 && v < 1.0) v = 1.0 / v;
    if (v < 1.01) v = 1.01;
    return v;
}

// ---- view options --------------------------------------------------------------------

S3DViewOptionsPage::S3DViewOptionsPage() : SSettingsPage(481, 1271, kChanged3D) {
    rows_.colour = 9151;
    colour_ = 0xC0C0C0;
    // The base's width row carries the rotation step on this page, so its value is an angle.
    width_.editId = 5392, width_.spinId = 5394, width_.unitsId = 5393, width_.mask = 512;
    widthValue_ = {kUnitDegrees, 15.0};
    labels_ = {{5366, 3353}, {5172, 3354}, {5173, 3355}, {1028, 3356}, {5368, 3357}, {1029, 3358},
               {1030, 3359}, {5169, 3360}, {5376, 3362}, {5377, 3363}, {5375, 3364}, {9153, 3672}, {9154, 3673}};
    // The pair and the checks below hold addresses of this object's own fields. A copied or moved
    // page would still point into the first one.
    pairs_.push_back({5172, 5173, 0, 1, &viewMode_});
    checks_.push_back({5169, 1, 0, &autoRotate_});
    checks_.push_back({5376, 1, 0, &boundingBox_});
    checks_.push_back({5377, 1, 0, &perspective_});
}

// Replaces the fields only; the controls follow when ShowValues runs.
void S3DViewOptionsPage::Load(uint32_t reload) {
    const CFG_ViewSettings* v = View(reload);
    if (!v) return;
    viewMode_ = uint32_t(v->view3DMode);
    boundingBox_ = uint32_t(v->boundingBox3D);
    autoRotate_ = uint32_t(v->autoRotate3D);
    initialView_ = v->modelInitialView3D;
    animation_ = v->animationStyle3D;
    drawing_ = v->drawingStyle3D;
    widthValue_ = {kUnitDegrees, double(v->rotateStep3D)};
    for (int i = 0; i < 3; ++i) autoStep_[i] = v->autoRotateStep3D[i];
    interval_ = v->autoRotateInterval3D;
    perspective_ = uint32_t(v->perspective3D);
    colour_ = v->defaultPartColor3D;
    rendering_ = v->surfaceRendering3D;
}

// Writes the fields, not the controls, so ReadControls must have run first for the user's last
// input to be included.
void S3DViewOptionsPage::Store() {
    CFG_ViewSettings* v = View();
    if (!v) return;
    v->view3DMode = int32_t(viewMode_);
    v->boundingBox3D = int32_t(boundingBox_);
    v->autoRotate3D = int32_t(autoRotate_);
    v->modelInitialView3D = initialView_;
    v->animationStyle3D = animation_;
    v->drawingStyle3D = drawing_;
    // The settings hold this step as a bare number of degrees, while widthValue_ carries its own
    // unit, so it is converted here. Load labels it as degrees again.
    v->rotateStep3D = float(Degrees(widthValue_));
    for (int i = 0; i < 3; ++i) v->autoRotateStep3D[i] = autoStep_[i];
    v->autoRotateInterval3D = interval_;
    v->perspective3D = int32_t(perspective_);
    v->defaultPartColor3D = colour_;
    v->surfaceRendering3D = rendering_;
}

// Fills the same fields as Load, but from one view. Part comes from its display record and part
// from separate view properties; a view without the record leaves the fields alone.
void S3DViewOptionsPage::LoadView(OBJ_Object* w, OBJ_Object* page) {
    const auto* d = reinterpret_cast<const ISL_Display3D*>(ISL_GetViewProperty(w, page, ISL_VIEWPROP_DISPLAY3D));
    if (!d) return;
    viewMode_ = uint32_t(d->viewMode);
    boundingBox_ = uint32_t(ISL_GetViewProperty(w, page, DOC_VIEW_3D_BOUNDING_BOX));
    autoRotate_ = uint32_t(ISL_GetViewProperty(w, page, DOC_VIEW_3D_AUTO_ROTATE));
    perspective_ = uint32_t(d->perspective);
    animation_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_3D_ANIMATION_STYLE));
    drawing_ = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_3D_DRAWING_STYLE));
    // This property is a pointer to a float, unlike the integer properties above. When it is null
    // the step already held stays.
    if (const auto* step = reinterpret_cast<const float*>(ISL_GetViewProperty(w, page, DOC_VIEW_3D_STEP)))
        widthValue_ = {kUnitDegrees, double(*step)};
    double scale = 0.0;
    MPL_Vec3 angles{}, shift{};
    // The view keeps its automatic rotation step as a matrix, so the three angles are worked out
    // from it. The scale and shift are not used.
    MPL_MTX3D_Decompose(&d->rotation, &scale, &angles, &shift);
    autoStep_[0] = angles.x, autoStep_[1] = angles.y, autoStep_[2] = angles.z;
    // Remembers the angles as decomposed, for ApplyView to tell an edited step from an untouched
    // one.
    for (int i = 0; i < 3; ++i) viewStep_[i] = autoStep_[i];
    interval_ = d->interval;
    initialView_ = d->initialView;
    colour_ = d->partColour;
    rendering_ = d->rendering;
}

// The counterpart of LoadView, which should have run for the same view first: the matrix test
// below compares against the angles it saved.
void S3DViewOptionsPage::ApplyView(OBJ_Object* w, OBJ_Object* page, bool) {
    auto* d = reinterpret_cast<ISL_Display3D*>(ISL_GetViewProperty(w, page, ISL_VIEWPROP_DISPLAY3D));
    if (!d) return;
    // The word after the view mode follows a switch first.
    if (int32_t(viewMode_) != d->viewMode) d->drawingWord = viewMode_ == 0 ? 1 : 0;
    // Must stay after the comparison above, which needs the old mode. Switching to mode 0 sets
    // drawingWord to 1, switching to another mode sets it to 0, and an unchanged mode leaves it
    // alone.
    d->viewMode = int32_t(viewMode_);
    d->perspective = int32_t(perspective_);
    d->interval = interval_;
    d->initialView = initialView_;
    d->partColour = colour_;
    d->rendering = rendering_;
    // An untouched step keeps its matrix to the bit: its angles went through the decomposition.
    if (autoStep_[0] != viewStep_[0] || autoStep_[1] != viewStep_[1] || autoStep_[2] != viewStep_[2])
        MPL_MTX3D_SetRotate(&d->rotation, autoStep_[0], autoStep_[1], autoStep_[2]);
    ISL_SetViewProperty(w, page, DOC_VIEW_3D_BOUNDING_BOX, boundingBox_);
    ISL_SetViewProperty(w, page, DOC_VIEW_3D_AUTO_ROTATE, autoRotate_);
    ISL_SetViewProperty(w, page, DOC_VIEW_3D_ANIMATION_STYLE, animation_);
    ISL_SetViewProperty(w, page, DOC_VIEW_3D_DRAWING_STYLE, drawing_);
    // Passed by address and read back by LoadView as a float, so the local has to be a float and
    // not the double that Degrees returns.
    float step = float(Degrees(widthValue_));
    ISL_SetViewProperty(w, page, DOC_VIEW_3D_STEP, VXLPARAM(&step));
}

void S3DViewOptionsPage::ShowValues() {
    if (!Initialised()) return;
    // filling_ is up while the page itself, and not the user, changes the selections.
    filling_ = true;
    SelectData(5367, initialView_);
    SelectData(5372, drawing_);
    SelectData(5373, animation_);
    SelectData(9152, rendering_);
    filling_ = false;
    SToolPage::ShowValues();
    // Comes last so that the initial view list is enabled or disabled to match the mode just
    // shown.
    InitialViewRule();
}

void S3DViewOptionsPage::ReadControls() {
    if (!Initialised()) return;
    SToolPage::ReadControls();
    // Only the first entry spells out std::pair and the others take its type, so each target added
    // here must be an int32_t.
    for (auto [id, value] : {std::pair{5367, &initialView_}, {5372, &drawing_}, {5373, &animation_}, {9152, &rendering_}}) {
        const intptr_t d = SelectedData(id, -1);
        // -1 stands for no selection, and the field then keeps its value.
        if (d >= 0) *value = int32_t(d);
    }
}

// The initial view can be chosen only in view mode 1. Outside the global mode OnPageInit hides the
// list, so there is nothing to enable.
void S3DViewOptionsPage::InitialViewRule() {
    if (GetMode() == kModeGlobal) Enable(5367, viewMode_ == 1);
}

void S3DViewOptionsPage::OnPageInit() {
    static const std::initializer_list<std::pair<int32_t, int32_t>> kStyles = {{3327, 0}, {3328, 1}, {3330, 3}, {3329, 2}};
    // The drawing and animation lists offer the same four styles, so a row added to kStyles
    // appears in both.
    AddIds(hwnd_, 5372, kStyles);
    AddIds(hwnd_, 5373, kStyles);
    AddIds(hwnd_, 5367, {{3338, 0}, {3331, 1}, {3332, 2}, {3333, 3}, {3334, 4}, {3335, 5}, {3336, 6}});
    AddIds(hwnd_, 9152, {{3674, 0}, {3675, 1}});
    Spin(5394, 0, 360);
    // The first entry stays: the colour list of this page is filled in full.
    SColorCombo c;
    c.Attach(ow::GetDlgItem(hwnd_, 9151));
    c.SetColourMode(GetColourMode());
    c.Fill(0);
    c.Detach();
    if (GetMode() != kModeGlobal) {
        Hide(1028);
        Hide(5367);
        const CFG_3DSettings* t = ThreeD();
        // The document of the dialog's window: the parent of the page it shows.
        OBJ_Object* page = Options() ? Options()->currentPage : nullptr;
        OBJ_Object* doc = page ? OBJ_GetParentTrace(page, __FILE__, __LINE__) : nullptr;
        const uint32_t flags = doc ? uint32_t(ISL_GetProperty(doc, DOC_PROP_FORMAT)) : 0;
        // Both flag bits are needed, with nativeAcisRender off: 0x4800000 passes, 0x4000000 alone
        // does not. Missing settings count as off. Without a page or document flags is 0, so the
        // part colour and rendering controls are hidden.
        const bool native = (flags & 0x4000000) && (flags & 0x800000) && !(t && t->nativeAcisRender);
        if (!native)
            for (int32_t id : {9153, 9151, 9154, 9152}) Hide(id);
    }
    MarkChanged(-int32_t(kChanged3D));
}

// Returning true means the command was dealt with here. The initial view and animation lists have
// no branch, so they return false, and their values are picked up in ReadControls.
bool S3DViewOptionsPage::OnPageCommand(int32_t id, int32_t code) {
    const bool select = code == oc::CBN_SELCHANGE, click = code == oc::BN_CLICKED;
    if ((id == 5172 || id == 5173) && click) {
        // The field is set at once because InitialViewRule looks at viewMode_, not at the buttons.
        viewMode_ = id == 5173 ? 1 : 0;
        InitialViewRule();
        MarkChanged(int32_t(kChanged3D) | 0x2001);
        return true;
    }
    if (id == 5372 && select) {
        const intptr_t d = SelectedData(id, -1);
        if (d >= 0) drawing_ = int32_t(d);
        MarkChanged(int32_t(kChanged3D) | 0x1);
        return true;
    }
    if ((id == 5376 || id == 5377) && click) {
        // Only the change is noted here; the new check state is not read in this handler.
        MarkChanged(int32_t(kChanged3D) | 0x1);
        return true;
    }
    if (id == 5169 && click) {
        MarkChanged(int32_t(kChanged3D) | 0x4000);
        return true;
    }
    if (id == 9151 && select) {
        const uint32_t before = colour_;
        const intptr_t d = SelectedData(id, -1);
        // Choosing the colour already held marks nothing, so reopening the list and picking the
        // same row leaves the page unchanged.
        if (d >= 0 && uint32_t(d) != before) {
            colour_ = uint32_t(d);
            MarkChanged(int32_t(kChanged3D) | 0x8000);
        }
        return true;
    }
    if (id == 9152 && select) {
        const intptr_t d = SelectedData(id, -1);
        if (d >= 0) rendering_ = int32_t(d);
        MarkChanged(int32_t(kChanged3D) | 0x10000);
        return true;
    }
    return false;
}

namespace {

// ---- tools ---------------------------------------------------------------------------

class S3DToolsPage : public SSettingsPage {
public:
    // Two measures with units share this page: width_ holds the translation step and second_ the
    // rotation step. The values set here last until Load finds settings.
    S3DToolsPage() : SSettingsPage(496, 1287, kChanged3D) {
        width_.editId = 5398, width_.spinId = 5399, width_.unitsId = 5400, width_.mask = 3;
        second_.editId = 5395, second_.spinId = 5396, second_.unitsId = 5397, second_.mask = 512;
        widthValue_ = {1, 1.0};
        secondValue_ = {kUnitDegrees, 45.0};
        labels_ = {{9110, 3515}, {5377, 3623}, {5376, 3364}, {9112, 3543}, {9114, 3462}, {9115, 3633},
                   {9116, 2248}, {9117, 2924}, {9198, 2841}};
        checks_.push_back({9115, 1, 0, &face_});
    }
    const char* ClassName() const override { return "S3DToolsPage"; }
    void Load(uint32_t reload) override {
        const CFG_3DSettings* t = ThreeD(reload);
        if (!t) return;
        widthValue_ = {t->translationUnits, t->translationStep};
        secondValue_ = {t->rotationUnits, t->rotationStep};
        scale_ = t->scaleStep;
        face_ = uint32_t(t->displayFaceInformation);
        unit_ = t->linearUnit;
        accuracy_ = t->accuracy;
    }
    void Store() override {
        CFG_3DSettings* t = ThreeD();
        if (!t) return;
        // Unit and value are stored together and unconverted, unlike the rotation step of the view
        // options page. Writing one without the other would change the size of the step.
        t->translationUnits = widthValue_.unit;
        t->translationStep = widthValue_.value;
        t->rotationUnits = secondValue_.unit;
        t->rotationStep = secondValue_.value;
        t->scaleStep = scale_;
        t->displayFaceInformation = int32_t(face_);
        t->linearUnit = unit_;
        t->accuracy = accuracy_;
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        // Setting the edit's text sends EN_CHANGE, which OnPageCommand answers with Mark, so it is
        // done with filling_ up.
        ShowScale();
        SelectData(9118, unit_);
        SelectData(9197, accuracy_);
        filling_ = false;
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        // Applies the scale rule to the field without rewriting the edit, so the text may still
        // read 0.5 while scale_ is 2.
        ReadScale();
        const intptr_t u = SelectedData(9118, -1), a = SelectedData(9197, -1);
        if (u >= 0) unit_ = int32_t(u);
        if (a >= 0) accuracy_ = int32_t(a);
    }
    double ScaleStep() const { return scale_; }

protected:
    void OnPageInit() override {
        Spin(5399, 0, 1000);
        Spin(5396, 0, 360);
        SUnitsCombo u;
        u.Attach(ow::GetDlgItem(hwnd_, 9118));
        u.Fill(3);
        u.Detach();
        SComboBox c;
        c.Attach(ow::GetDlgItem(hwnd_, 9197));
        // The item data k is what accuracy_ holds, so a stored accuracy outside 1 to 4 has no row
        // here.
        for (int32_t k = 1; k <= 4; ++k) {
            char text[32] = {};
            SEL_OS_ftoa(text, int32_t(sizeof text), 0.0, -k);
            c.AddItemA(text, k);
        }
        c.Detach();
        MarkChanged(-int32_t(kChanged3D));
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        // Leaving the edit tidies the entry: a typed 0.5 is read as 2 and shown as 2.00. filling_
        // is put back to its former value, not simply cleared, so an outer fill in progress stays
        // marked.
        if (id == 9113 && code == oc::EN_KILLFOCUS) {
            ReadScale();
            const bool was = filling_;
            filling_ = true;
            ShowScale();
            filling_ = was;
            return true;
        }
        // Typing only marks the page. Applying the rule at each key would turn a half-typed 0.
        // into 1.01 under the user's hands.
        if (id == 9113 && code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }

private:
    // Shows two decimals, and ReadScale reads this same text back, so 1.234 is shown as 1.23 and
    // read as 1.23.
    void ShowScale() {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", scale_);
        SetText(9113, text);
    }
    void ReadScale() {
        const std::string t = Text(9113);
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        // When strtod finds no number, end stays at the start and the old step is kept, so an
        // emptied edit does no harm. Text after a number is ignored: 1.5x gives 1.5.
        if (end != t.c_str()) scale_ = ScaleStepRule(v);
    }
    double scale_ = 1.2;
    uint32_t face_ = 1;
    int32_t unit_ = 3, accuracy_ = 3;
};

// ---- markup colours ------------------------------------------------------------------

class S3DDisplaySettingsPage : public SSettingsPage {
public:
    S3DDisplaySettingsPage() : SSettingsPage(498, 1286, kChanged3D) {
        labels_ = {{9174, 3703}, {1029, 649}, {9172, 3702}, {9176, 649}, {9175, 3500}, {1031, 649}, {1033, 673},
                   {1035, 671}};
    }
    const char* ClassName() const override { return "S3DDisplaySettingsPage"; }
    void Load(uint32_t reload) override {
        const CFG_3DSettings* t = ThreeD(reload);
        if (!t) return;
        dimension_ = t->dimensionMarkupColor, text_ = t->textMarkupColor, vertex_ = t->vertexColor;
        size_ = t->vertexSize, shape_ = t->vertexShape;
    }
    void Store() override {
        CFG_3DSettings* t = ThreeD();
        if (!t) return;
        t->dimensionMarkupColor = dimension_, t->textMarkupColor = text_, t->vertexColor = vertex_;
        t->vertexSize = size_, t->vertexShape = shape_;
    }
    // The constructor sets up no checks, pairs or measures, so the five lists are handled here
    // without the base's ShowValues; ReadControls does the same.
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SelectData(9173, dimension_);
        SelectData(1030, text_);
        SelectData(1032, vertex_);
        SelectData(1034, size_);
        SelectData(1036, shape_);
        filling_ = false;
    }
    void ReadControls() override {
        if (!Initialised()) return;
        // The colours are uint32_t and fit one loop; size and shape are int32_t and are read
        // separately below.
        for (auto [id, v] : {std::pair{9173, &dimension_}, {1030, &text_}, {1032, &vertex_}}) {
            const intptr_t d = SelectedData(id, -1);
            if (d >= 0) *v = uint32_t(d);
        }
        const intptr_t s = SelectedData(1034, -1), h = SelectedData(1036, -1);
        if (s >= 0) size_ = int32_t(s);
        if (h >= 0) shape_ = int32_t(h);
    }

protected:
    void OnPageInit() override {
        for (int32_t id : {9173, 1030, 1032}) {
            SColorCombo c;
            c.Attach(ow::GetDlgItem(hwnd_, id));
            c.SetColourMode(GetColourMode());
            c.Fill(0);
            c.Detach();
        }
        AddIds(hwnd_, 1034, {{2991, 1}, {2992, 2}, {2993, 3}});
        AddIds(hwnd_, 1036, {{3706, 0}, {629, 1}, {3705, 2}});
        // The shape list is hidden but was still filled above, so ShowValues and ReadControls can
        // carry the stored shape through unchanged. Dropping the fill would leave it no row to
        // select.
        Hide(1035);
        Hide(1036);
    }
    // Any list's selection just marks the page, whatever its id; the values wait for ReadControls.
    bool OnPageCommand(int32_t, int32_t code) override {
        if (code == oc::CBN_SELCHANGE) {
            Mark();
            return true;
        }
        return false;
    }

private:
    // These values stand until Load finds settings to replace them.
    uint32_t dimension_ = 0xFF0000, text_ = 0xFF0000, vertex_ = 0xFFFF00;
    int32_t size_ = 2, shape_ = 1;
};

// These objects register the pages as the program's static objects are built. Each name equals
// what the page's ClassName returns, so change the two together.
PageRegistrar<S3DViewOptionsPage> rView("S3DViewOptionsPage");
PageRegistrar<S3DToolsPage> rTools("S3DToolsPage");
PageRegistrar<S3DDisplaySettingsPage> rMarkup("S3DDisplaySettingsPage");

} // namespace

} // namespace vx::cdl
