// The pages of the print sheet. Each loads its fields from the print state and the
// settings before the sheet runs, reads its controls when the sheet is accepted (only when
// it was shown) and stores its fields; they meet only in the print sheet state.
#pragma once

#include <cstdint>
#include <string>

#include "cdl_base.h"
#include "cdl_supp.h"
#include "print_sheet.h"

namespace vx::cdl {

class SPrintPage : public SPropertyPage {
public:
    SPrintPage() : SPropertyPage(312, 3086, 0) {}
    void Load(::PrintState* state, CFG_PrintSettings* print);
    void GetData() override;
    void Store(::PrintState* state, CFG_PrintSettings* print);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool Validate() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnHelp() override;
    // The spooler's status and comment into the sheet state (and the status text).
    void RefreshStatus();
    // The range rules: below 1 becomes 1, above the count the count; the other end follows.
    void ReadFirst(int32_t typed);
    void ReadLast(int32_t typed);
    // The status text's message: one bit each; -1 and 0x1000 unknown; anything else ready.
    static int32_t StatusMessage(int32_t status);
    static constexpr uintptr_t kTimer = 1721973;

    int32_t pageCount = 0, firstPage = 1, lastPage = 1, rangeChoice = 0;
    int32_t copies = 1, collate = 0, printToFile = 0, scaleMode = 1, whatToPrint = 0;
    CFG_PrintSettings* settings = nullptr;

private:
    void FillPrinters(bool reselect);
    void SelectPrinter();
    void FillScale();
    void ShowRange();
    void Properties();
    void ShowStatus();
    SNumEdit first_, last_, copies_;
    SComboBox scale_, printers_;
    int32_t shownStatus_ = -2;
};

class SPagePage : public SPropertyPage {
public:
    SPagePage() : SPropertyPage(311, 3087, 0) {}
    void Load(::PrintState* state, CFG_PrintSettings* print);
    void GetData() override;
    void Store(::PrintState* state, CFG_PrintSettings* print);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void OnHelp() override;

    int32_t paperId = 0, sourceId = 0, orientation = 1, pagesPerSheet = 1, marginUnit = 2;
    double margins[4] = {};   // top, bottom, left, right

private:
    void ShowOrientation();
    void FillPapers();
    void ShowSource();
    void ReadMargin(int32_t index);
    SNumEdit margin_[4];
    SComboBox paper_;
};

class SOptionsPage : public SPropertyPage {
public:
    SOptionsPage();
    ~SOptionsPage() override;
    void Load(::PrintState* state, CFG_PrintSettings* print);
    void GetData() override;
    void Store(::PrintState* state, CFG_PrintSettings* print);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnHelp() override;
    // The slider's position for the fields and back (the colour mode decides which).
    static int32_t SliderFromLightness(int32_t lightness) { return 256 - (lightness + 50) * 256 / 200; }
    static int32_t LightnessFromSlider(int32_t position) { return (256 - position) * 200 / 256 - 50; }
    static int32_t ThresholdFromSlider(int32_t position) { return position > 255 ? 255 : position; }

    int32_t tile = 0, din = 0, centre = 0, raster = 0, colourMode = 1, lightness = 0, threshold = 128;
    int32_t minWidthOn = 0, smallBuffer = 0, annotations = 4, hotspots = 4;
    MeasureValue minWidth{3, 0.0};
    char16_t maskFile[514] = {};
    int32_t cmAvailable = 0, cmOn = 0, notThreeD = 1;
    char16_t profile[256] = {}, documentName[256] = {};
    int32_t dinLayout = 0;
    void* profiles = nullptr;   // the page's own list of profile records

private:
    void Layout();
    void ClassicTileRules();
    void DinActivation();
    void DinCommand(int32_t id);
    void ShowSlider();
    void ColourModeChanged();
    void PrepareProfiles();
    void AddProfile();
    bool DocNameAllowed() const;
    SNumEdit width_;
    SUnitsCombo units_;
    SComboBox colour_, annot_, hot_, profiles_;
    HWND slider_ = 0;
};

// What the banner and stamp pages share: a font with its character set, size and colour.
struct StampFont {
    char16_t name[81] = {};
    MeasureValue size{0, 10.0};
    uint32_t colour = 0;
};
// The character set of a font name: from its script suffix when the font library knows the face.
uint32_t cdl_FontCharset(const char16_t* fontName);
// "%s, %s %s": the name, the size with 3 decimals and the unit's short name.
std::string cdl_FontSample(const StampFont& f);
// The font and colour dialog on a page's font: true after OK (the font then changed).
bool cdl_RunFontDialog(HWND owner, StampFont* font, uint32_t flags, uint32_t unitsMask);

class SBannerPage : public SPropertyPage {
public:
    SBannerPage() : SPropertyPage(313, 423, 0) {}
    void Load(::PrintState* state, CFG_WatermarkSettings* w);
    void GetData() override;
    void Store(::PrintState* state, CFG_WatermarkSettings* w);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void OnHelp() override;

    std::u16string texts[6];
    StampFont font;
    int32_t on = 0, changed = 0;

private:
    void EnableControls();
    void ShowSamples();
};

class SStampPage : public SPropertyPage {
public:
    SStampPage() : SPropertyPage(314, 774, 0) {}
    void Load(CFG_WatermarkSettings* w);
    void GetData() override;
    void Store(::PrintState* state, CFG_WatermarkSettings* w);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void OnHelp() override;

    std::u16string texts[8];   // six margins, across top to bottom, across bottom to top
    StampFont font;
    int32_t on = 0, onTop = 0, changed = 0;

private:
    void EnableControls();
    void ShowSamples();
};

// Text of a wide string for an edit and back, cut to the fields' 2,048 characters.
inline constexpr size_t kStampTextChars = 2048;
std::u16string cdl_EditTextW(HWND control, size_t maxChars);
// A stamp or banner text in the font's character set and back, within the 2,048 characters.
std::string cdl_StampTextToAnsi(uint32_t charset, const std::u16string& text);
std::u16string cdl_StampTextToWide(uint32_t charset, const char* text);
void cdl_SetEditTextW(HWND control, const std::u16string& text);

} // namespace vx::cdl
