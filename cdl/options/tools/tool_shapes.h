// The pages of filled shapes share the hatch rule and the row arrangement without fills.
#pragma once

#include "tool_page.h"

namespace vx::cdl {

// The path tool's record as a layer's defaults or the selection give it.
struct ToolPathRecord {
    CFG_Measure thickness;
    uint32_t lineColour, fillColour;
    int32_t lineStyle;
    uint32_t fill;        // fill style 0-3
    uint32_t further;
    uint32_t check;       // closed figure 0-1
    uint32_t hatchFlag;
};

class SShapePage : public SToolPage {
public:
    using SToolPage::SToolPage;
    // Without UI feature 1018 the fill rows go and the rows below move up into their places.
    void ArrangeRows();

protected:
    void ApplyRules() override;
    void OnFillKindChanged() override;
};

// The path page is filled only from the selection.
void LoadPathPage(CInsertedDlg* page, const ToolPathRecord& r);
void StorePathPage(const CInsertedDlg* page, ToolPathRecord& r);

} // namespace vx::cdl
