// The 3D group's pages the options dialog reads after OK: the view options page's
// default part colour and surface rendering go to the 3D modelling library.
#pragma once

#include <cstdint>

#include "format_page.h"

namespace vx::cdl {

class S3DViewOptionsPage : public SSettingsPage {
public:
    S3DViewOptionsPage();
    const char* ClassName() const override { return "S3DViewOptionsPage"; }
    void Load(uint32_t reload) override;
    void Store() override;
    void ShowValues() override;
    void ReadControls() override;
    // One 3D view: its display state and 3D view properties.
    void LoadView(OBJ_Object* docwin, OBJ_Object* page) override;
    void ApplyView(OBJ_Object* docwin, OBJ_Object* page, bool shown) override;
    uint32_t PartColour() const { return colour_; }
    int32_t Rendering() const { return rendering_; }


protected:
    void OnPageInit() override;
    bool OnPageCommand(int32_t id, int32_t code) override;

private:
    void InitialViewRule();
    uint32_t viewMode_ = 1, boundingBox_ = 0, autoRotate_ = 0, perspective_ = 0;
    int32_t initialView_ = 0, animation_ = 0, drawing_ = 0, rendering_ = 1;
    double autoStep_[3] = {5.0, 0.0, 0.0};
    double viewStep_[3] = {0.0, 0.0, 0.0};   // the step as a view's matrix gave it
    float interval_ = 0.1f;
};

// The scale step typed on the 3D tools page: positive, a shrinking step turned into the
// growing one, and at least 1.01.
double ScaleStepRule(double v);

} // namespace vx::cdl
