// What the maps and measures read from other modules of the core: settings values,
// language texts, number texts and display parameter records.
#pragma once

#include "vx/mpl.h"

#include <cstddef>
#include <cstdint>

namespace vx::mpl {

// A user-defined unit of the Locale settings.
struct UserUnit {
    char name[40];
    int32_t base;   // unit code 0 to 7
    double factor;  // base units per user unit
};

// The fields of a page's display parameter record that the conversions read.
struct DspView {
    int32_t rotation;  // 0 to 3
    int32_t mirror;
    double scale;
    double aspect;
    int32_t width, height;
    MPL_Rect extent;  // image extent, PAGE
    MPL_Rect shown;   // shown rectangle, PAGE
};

// What the maps and measures read from the settings and the language file.
int32_t DecimalAccuracy();           // System "Decimal Accuracy"
int32_t MeasureAccuracy();           // Measurement window "accuracy"
const char* ListSeparator();         // Session sList
// User-defined unit 0 to 2 of the Locale settings; false when it has no name.
bool LocaleUnit(int index, UserUnit* out);
// A language text by message id; the built-in English unit names while no language file
// has one; NULL when the id has no text. The pointer stays valid.
const char* UnitText(int32_t id);
// Logs message 33983 ("Translation from unknown type %ld") with the code.
void LogUnknownUnit(int32_t code);
// The locale's number text with the given decimals (positive: at most, zero or negative:
// exactly), cut to size; and its parse (false when the text is no number).
void FormatNumber(char* out, size_t size, double value, int32_t decimals);
bool ParseNumber(const char* text, double* value);
// Reads a display parameter record; false when it cannot.
bool ReadDsp(const SEL_DSP* dsp, DspView* out);

// The measure formatter of a typed value (10 measure, 12 pair, 14 coordinates; the value
// as MPL_Meas or MPL_Meas2), for the number formatters' measure hook. Its result, -1 for
// another type. text holds MPL_MEAS_TEXT_SIZE bytes.
int32_t FormatGenericMeasure(int32_t type, const void* value, char* text);


} // namespace vx::mpl
