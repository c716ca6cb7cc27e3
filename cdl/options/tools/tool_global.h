// The Global page of the Tools group: one colour, width, line style, fill colour or fill
// style set on every tool page at once. A tool page that changes one of them on its own
// empties the Global page's value.
#pragma once

#include "tool_page.h"

namespace vx::cdl {

class SGlobalPropPage : public CInsertedDlg {
public:
    SGlobalPropPage() : CInsertedDlg(100, 1176) {}
    const char* ClassName() const override { return "SGlobalPropPage"; }
    void ShowValues() override;

    void ResetColour();
    void ResetWidth();
    void ResetLineStyle();
    void ResetFillColour();
    void ResetFillKind();
    // Set while the Tools group is built: a page with line attributes, a page with a fill.
    bool lineFlag = false, fillFlag = false;
    uint32_t colour = kNoColour, fillColour = kNoColour;
    int32_t lineStyle = kNoStyle, fillKind = kNoFillKind;
    MeasureValue width{kNoUnits, 0.0};

protected:
    void OnInit() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp) override;

private:
    void PaintSample() const;
    void Propagate(int32_t what);
    const MPL_Map* Map() const { return reinterpret_cast<const MPL_Map*>(GetMap()); }
    SNumEdit edit_;
    SUnitsCombo units_;
};

} // namespace vx::cdl
