// What the maps and measures read from other modules of the core: settings values,
// language texts, number texts, device resolution and display parameter records. Each
// has a built-in default; the owning module installs its own with MplSetSeams.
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

struct Seams {
    // System "Decimal Accuracy"; default 3.
    int32_t (*decimalAccuracy)();
    // Measurement window "accuracy"; default 3.
    int32_t (*measureAccuracy)();
    // Session sList; default ",".
    const char* (*listSeparator)();
    // User-defined unit 0 to 2; false when it has no name. Default: none.
    bool (*userUnit)(int index, UserUnit* out);
    // A language text by message id; NULL when the id has no text.
    const char* (*text)(int32_t id);
    // Logs message 33983 ("Translation from unknown type %ld") with the code.
    void (*logUnknownUnit)(int32_t code);
    // Vertical pixels per inch of a GUI record's device; the screen's for NULL.
    double (*deviceDpiY)(const void* gui);
    // The locale's number text with the given decimals (positive: at most, zero or
    // negative: exactly), cut to size; and its parse (false when the text is no number).
    void (*formatNumber)(char* out, size_t size, double value, int32_t decimals);
    bool (*parseNumber)(const char* text, double* value);
    // Reads a display parameter record; false when it cannot.
    bool (*readDsp)(const SEL_DSP* dsp, DspView* out);
};

// The measure formatter of a typed value (10 measure, 12 pair, 14 coordinates; the value
// as MPL_Meas or MPL_Meas2), for the number formatters' measure hook. Its result, -1 for
// another type. text holds MPL_MEAS_TEXT_SIZE bytes.
int32_t FormatGenericMeasure(int32_t type, const void* value, char* text);

// Copies the table; NULL members select the defaults.
void MplSetSeams(const Seams& seams);
const Seams& MplSeams();

} // namespace vx::mpl
