// Combos of fixed choices: each filler adds its items by message id with their values as
// item data, then widens the drop-down to the longest text.
#pragma once

#include "cdl_base.h"

struct CFG_DashRecord;

namespace vx::cdl {

class SPresetCombo : public SComboBox {
public:
    // One item per entry of the dash style table: its name, data the style number.
    void FillDashStyles(const CFG_DashRecord* table) const;
    void FillHatches() const;
    // Restricted: only transparent (3) and none (0).
    void FillFillStyles(int32_t restricted) const;
    void FillRotations() const;
    // With the symbol flag also symbol (2) and icon (24).
    void FillAreaKinds(int32_t symbols) const;
    void FillMeasureTools() const;
    void FillDimensionStyles() const;
};

} // namespace vx::cdl
