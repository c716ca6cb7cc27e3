// The library's free helpers: controls from settings values and back (measures with units,
// radio groups, flag sets), samples, extension lists, path lists, symbol files, string
// converters with their one static buffer each, number formatting; and the units combo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cdl_base.h"
#include "vx/mpl.h"

namespace vx::cdl {

using MeasureValue = MPL_Meas;   // unit, reserved word, value
struct MeasurePair {
    int32_t unit;
    double x, y;
};
inline constexpr int32_t kUnassigned = 255, kMultiple = 254;

// Units, listed by mask in the order of the user's measurement system; unit codes as data.
class SUnitsCombo : public SComboBox {
public:
    void Fill(uint32_t mask) const;
    void FillPaper() const;
    // Selects the record's unit, converting it in place when its unit is not offered;
    // flags bit 1: no remapping by the settings.
    void SelectMeasureUnit(MeasureValue* m, const MPL_Map* map, uint32_t flags) const;
};

// ---- values and controls ----
void cdl_CheckRadioByValue(HWND dialog, uint32_t value, int32_t first, int32_t last, const uint32_t* list);
void cdl_CheckRadioOrNone(HWND dialog, uint32_t value, int32_t first, int32_t last);
void cdl_CheckRadioOrNone2(HWND dialog, uint32_t value, int32_t first, int32_t last);
void cdl_GetRadioValue(HWND dialog, uint32_t* out, int32_t first, int32_t last, const uint32_t* list);
void cdl_CheckFlags4(HWND dialog, const int32_t ids[4], uint32_t flags);
void cdl_GetFlags4(HWND dialog, const int32_t ids[4], uint32_t* out);
void cdl_CheckFlags5(HWND dialog, const int32_t ids[5], uint32_t flags);
void cdl_GetFlags5(HWND dialog, const int32_t ids[5], uint32_t* out);
void cdl_SetSpinRange100(HWND upDown);
void cdl_DisableItem(HWND dialog, int32_t id);
void cdl_PackEnabledItems(HWND dialog, const uint16_t* ids);
void cdl_PackButtonsRight(HWND dialog, const uint16_t* ids);
void cdl_SetTextAndFit(HWND control, int32_t message);
void cdl_SetGroupCheckCaption(HWND group, HWND check, int32_t message);

// ---- measures ----
// The text a measure shows (8 decimals in radians, else the System settings' accuracy).
std::string cdl_MeasureText(const MeasureValue& m);
void cdl_PutMeasure(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map);
void cdl_PutMeasureAlt(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map);
void cdl_PutMeasurePair(const SEdit& a, const SEdit& b, const SUnitsCombo& units, MeasurePair* m, const MPL_Map* map);
void cdl_PutMeasureDefault(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map);
void cdl_PutMeasureEx(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map);
void cdl_PutMeasureExPair(const SEdit& a, const SEdit& b, const SUnitsCombo& units, MeasurePair* m,
                          const MPL_Map* map);
int32_t cdl_GetMeasure(const SEdit& edit, const SUnitsCombo& units, MeasureValue* out);
void cdl_PutLineWidth(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map, int32_t step);
void cdl_PutLineWidthTyped(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map,
                           int32_t step);
void cdl_GetLineWidth(const SEdit& edit, MeasureValue* m, const MPL_Map* map);
void cdl_GetLineWidthTyped(const SEdit& edit, MeasureValue* m, const MPL_Map* map);
int32_t cdl_ClampMeasureMax(MeasureValue* m, double limit, int32_t limitUnit);
double cdl_MeasureToTenthMM(double value, int32_t unit);
void cdl_FormatDouble(char16_t* out, size_t outChars, double value, int32_t decimals);
// The step of a width's unit; 0 for units without one.
double cdl_LineWidthStep(int32_t unit);

// ---- samples ----
void cdl_DrawFillSample(HWND control, uint32_t lineColour, uint32_t fillColour, int32_t style, const void* display,
                        int32_t plain);
void cdl_DrawHotspotIcon(HWND icon, HWND number, int32_t iconNumber);
void cdl_SetRichColorSample(HWND dialog, int32_t id, const char16_t* text, int32_t kind, uint32_t colour);
void cdl_SetRevisionSamples(HWND dialog, int32_t mode, uint32_t colour);

// ---- files and paths ----
int32_t cdl_ValidateExtensionList(HWND edit, std::string* out, int32_t single, VXLPARAM argument);
int32_t cdl_BrowseForPath(HWND owner, HWND edit, int32_t selStart, int32_t selEnd);
const char16_t* cdl_ResolveSymbolFile(const char16_t* fileName);
int32_t cdl_LoadSymbolFile(const char16_t* fileName);

// ---- strings: each converter has one static buffer that the next call overwrites ----
inline constexpr size_t kConvertChars = 2048;
const char16_t* cdl_ToWide(const char* text);
const char* cdl_ToAnsi(const char16_t* text);
const char16_t* cdl_ToWideCharset(uint32_t charset, const char* text);
const char* cdl_ToAnsiCharset(uint32_t charset, const char16_t* text);
char16_t* cdl_LoadStringW(int32_t id, char16_t* buffer, int32_t chars);
// The copies never write past the destination's size and always terminate.
void cdl_CopyToWide(char16_t* dst, size_t dstChars, const char* src);
void cdl_CopyToAnsi(char* dst, size_t dstBytes, const char16_t* src);
void cdl_CopyToWideCharset(char16_t* dst, size_t dstChars, const char* src, uint32_t charset);
void cdl_CopyToAnsiCharset(char* dst, size_t dstBytes, const char16_t* src, uint32_t charset);
void cdl_CopyToWideN(char16_t* dst, const char* src, size_t count);
void cdl_CopyToAnsiN(char* dst, const char16_t* src, size_t count);
void cdl_CopyToAnsiSkipTag(char* dst, size_t dstBytes, const char16_t* src);
template <size_t N> void cdl_CopyToWide(char16_t (&dst)[N], const char* src) { cdl_CopyToWide(dst, N, src); }
template <size_t N> void cdl_CopyToAnsi(char (&dst)[N], const char16_t* src) { cdl_CopyToAnsi(dst, N, src); }
template <size_t N> void cdl_CopyToAnsiSkipTag(char (&dst)[N], const char16_t* src) { cdl_CopyToAnsiSkipTag(dst, N, src); }

// The combo of compiled UI configuration files in the engine folder.
class SCfgFileCombo : public SComboBox {
public:
    void Fill() const;
};

} // namespace vx::cdl
