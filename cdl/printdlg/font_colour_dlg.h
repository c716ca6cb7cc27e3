// The font and colour dialog: face, font type, script and size (a length or a percentage of
// a base length), and a colour from the fixed palette; with the two font combo boxes.
#pragma once

#include <cstdint>

#include "cdl_base.h"
#include "cdl_fonts.h"
#include "cdl_supp.h"

namespace vx::cdl {

class SFontColourDlg : public SDialog {
public:
    explicit SFontColourDlg(HWND owner) : SDialog(315, owner) {}
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;

    MeasureValue size{0, 10.0};
    char16_t face[80] = {};
    int32_t fontType = 0;
    int32_t script = 0;
    uint32_t colour = 0;
    uint32_t flags = 0;
    uint32_t unitsMask = 31;
    double baseLength = 0;   // tenths of a millimetre

    // A new unit for the size: a percentage goes through millimetres; into percent the
    // size is the share of the base length, at most 20.
    static MeasureValue ChangeUnit(const MeasureValue& size, int32_t unit, double baseLength);
    // The palette: the icon resource shown for a colour ("IDD_COLOR_BLACK" for any other).
    static const char* IconOfColour(uint32_t colour);
    static bool PaletteColour(int32_t button, uint32_t* colour);

private:
    void LineUp();
    void ShowSize();
    // The sample shows the swatch of the colour chosen.
    void ShowSample();
    void ReadSize();
    SFontNameCombo faces_;
    SFontTypeCombo types_;
    SScriptCombo scripts_;
    SUnitsCombo units_;
    SNumEdit sizeEdit_;
    int32_t shownUnit_ = 0;
};

} // namespace vx::cdl
