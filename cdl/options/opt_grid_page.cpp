// The view group's grid page: the grid's display, snapping, colour and size, in the View
// settings or in the display record of a document window's view.
#include <cstring>

#include "format_page.h"
#include "vx/cfg_rec.h"
#include "vx/edt.h"
#include "vx/isl.h"

namespace vx::cdl {

namespace {

// Edits the grid's display, snapping, colour and size, held as plain values between the controls
// and one of two stores. Load and Store exchange them with the CFG_VIEW settings, while LoadView
// and ApplyView exchange them with the display record of one document view. A null record leaves
// the page's values as they are, and nothing is written.
CFG_ViewSettings* View(uint32_t reload = 0) {
    return static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, reload));
}

// Every change redraws the view.
class SGridPropPage : public SSettingsPage {
public:
    // SaveGroups looks for kChangedView to store the View group, and COptionsDlg::ApplyView
    // answers 0x1 with the 1035 update.
    SGridPropPage() : SSettingsPage(203, 1243, kChangedView | 0x1) {
        labels_ = {{2306, 742}, {2307, 747}, {2308, 2825}, {2300, 649}, {2302, 2827}};
        rows_.colour = 2301;
        width_.editId = 2303, width_.spinId = 2304, width_.unitsId = 2305, width_.mask = 15;
        // The checks keep addresses of this object's members, so the page must stay where it was
        // constructed.
        checks_.push_back({2306, 1, 0, &display_});
        checks_.push_back({2307, 1, 0, &snap_});
        checks_.push_back({2308, 1, 0, &ortho_});
    }
    const char* ClassName() const override { return "SGridPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_ViewSettings* v = View(reload);
        if (!v) return;
        display_ = uint32_t(v->gridDisplay), snap_ = uint32_t(v->snapToGrid), ortho_ = uint32_t(v->snapOrthogonal);
        colour_ = v->gridColour;
        widthValue_ = ToMeasure(v->gridSize);
    }
    void Store() override {
        // Writes into the live record; GlobalGroup hands that record to CFG_SetDefaults
        // afterwards.
        CFG_ViewSettings* v = View();
        if (!v) return;
        v->gridDisplay = int32_t(display_), v->snapToGrid = int32_t(snap_), v->snapOrthogonal = int32_t(ortho_);
        v->gridColour = colour_;
        PutMeasure(v->gridSize, widthValue_);
    }
    void LoadView(OBJ_Object* w, OBJ_Object* page) override {
        const SEL_DSP* d = Display(w, page);
        if (!d) return;
        display_ = uint32_t(d->more[EDT_DSP_GRID_DISPLAY]), snap_ = uint32_t(d->more[EDT_DSP_SNAP_GRID]);
        ortho_ = uint32_t(d->more[EDT_DSP_SNAP_ORTHO]);
        colour_ = uint32_t(d->more[EDT_DSP_GRID_COLOUR]);
        double size = 0.0;
        // The size is a double stored inside the more array, so its bytes are copied and not read
        // through a cast pointer.
        std::memcpy(&size, &d->more[EDT_DSP_GRID_SIZE], sizeof size);
        widthValue_ = {d->more[EDT_DSP_GRID_UNIT], size};
    }
    void ApplyView(OBJ_Object* w, OBJ_Object* page, bool) override {
        SEL_DSP* d = Display(w, page);
        if (!d) return;
        d->more[EDT_DSP_SNAP_GRID] = int32_t(snap_), d->more[EDT_DSP_SNAP_ORTHO] = int32_t(ortho_);
        d->more[EDT_DSP_GRID_COLOUR] = int32_t(colour_);
        std::memcpy(&d->more[EDT_DSP_GRID_SIZE], &widthValue_.value, sizeof widthValue_.value);
        d->more[EDT_DSP_GRID_UNIT] = widthValue_.unit;
        // The view keeps the display switch beside the record too.
        ISL_SetViewProperty(w, page, DOC_VIEW_GRID_DISPLAY, display_);
    }

protected:
    void OnPageInit() override { Spin(2304, 0, 100); }

private:
    // The property value is used as a pointer to the view's record, so writes through it change
    // the view directly.
    static SEL_DSP* Display(OBJ_Object* w, OBJ_Object* page) {
        return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(w, page, DOC_VIEW_DISPLAY_PARAMS));
    }
    uint32_t display_ = 0, snap_ = 0, ortho_ = 0;
};

// The name must match ClassName() and the entry in kPageClasses, as pages are made and found by
// it.
PageRegistrar<SGridPropPage> g_grid("SGridPropPage");

} // namespace

} // namespace vx::cdl
