// Built-in defaults of what the maps and measures read from elsewhere.
#include "objects/coords/mpl_seams.h"

#include "vx/msg.h"
#include "vx/sel_num.h"
#include "vx/sel_os.h"

#include <cmath>
#include <cstdint>

namespace vx::mpl {
namespace {

int32_t DefaultDecimals() { return 3; }
const char* DefaultListSeparator() { return ","; }
bool DefaultUserUnit(int, UserUnit*) { return false; }
void DefaultLog(int32_t code) {
    MSG_LogMsg(0, 33983, code, 0); // "Translation from unknown type %ld"
}

// Texts that stand in for the language file's unit names until one is loaded.
const char* DefaultText(int32_t id) {
    switch (id) {
    case 1086: return "unknown";
    case 1244: return " cu";
    case 1291: return "dots per cm";
    case 1292: return "dots per inch";
    case 1293: return " sq";
    case 1298: return "cm";
    case 1299: return "degrees";
    case 1301: return "feet";
    case 1302: return "'";
    case 1303: return "foot";
    case 1305: return "inches";
    case 1306: return "\"";
    case 1307: return "inch";
    case 1308: return "metres";
    case 1310: return "mm";
    case 1311: return "pixels";
    case 1312: return "pix";
    case 1313: return "points";
    case 1314: return "pt";
    case 1315: return "radians";
    case 1318: return "twips";
    case 2949: return "%";
    default: return nullptr;
    }
}

// The GUI record's device context is not known here yet: every device is the screen.
double DefaultDeviceDpiY(const void*) { return SEL_DEVICE_GetDPI(0); }

void DefaultFormat(char* out, size_t size, double value, int32_t decimals) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!std::isfinite(value)) value = 0.0;
    SEL_OS_ftoa_intl(out, size > INT32_MAX ? INT32_MAX : int32_t(size), value, decimals);
}

bool DefaultParse(const char* text, double* value) {
    *value = 0.0;
    if (!text) return false;
    double v = 0.0;
    SEL_OS_atof_intl(text, &v); // the value is stored whether or not the text was exact
    *value = std::isfinite(v) ? v : 0.0;
    return true;
}

bool DefaultReadDsp(const SEL_DSP* dsp, DspView* out) {
    if (!dsp) return false;
    out->rotation = dsp->rotation;
    out->mirror = dsp->mirror;
    out->scale = dsp->scale;
    out->aspect = dsp->aspect;
    out->width = dsp->displayWidth;
    out->height = dsp->displayHeight;
    // The image extent is the record's first rectangle, the shown part its second.
    out->extent = {dsp->workRect[0], dsp->workRect[1], dsp->workRect[2], dsp->workRect[3]};
    out->shown = {dsp->pageRect[0], dsp->pageRect[1], dsp->pageRect[2], dsp->pageRect[3]};
    return true;
}

const Seams kDefaults = {DefaultDecimals, DefaultDecimals, DefaultListSeparator,
                         DefaultUserUnit,  DefaultText,     DefaultLog,
                         DefaultDeviceDpiY, DefaultFormat,  DefaultParse,
                         DefaultReadDsp};

struct SeamState {
    Seams seams = kDefaults;
} g_mplSeams;

} // namespace

void MplSetSeams(const Seams& s) {
    Seams& d = g_mplSeams.seams;
    d.decimalAccuracy = s.decimalAccuracy ? s.decimalAccuracy : kDefaults.decimalAccuracy;
    d.measureAccuracy = s.measureAccuracy ? s.measureAccuracy : kDefaults.measureAccuracy;
    d.listSeparator = s.listSeparator ? s.listSeparator : kDefaults.listSeparator;
    d.userUnit = s.userUnit ? s.userUnit : kDefaults.userUnit;
    d.text = s.text ? s.text : kDefaults.text;
    d.logUnknownUnit = s.logUnknownUnit ? s.logUnknownUnit : kDefaults.logUnknownUnit;
    d.deviceDpiY = s.deviceDpiY ? s.deviceDpiY : kDefaults.deviceDpiY;
    d.formatNumber = s.formatNumber ? s.formatNumber : kDefaults.formatNumber;
    d.parseNumber = s.parseNumber ? s.parseNumber : kDefaults.parseNumber;
    d.readDsp = s.readDsp ? s.readDsp : kDefaults.readDsp;
}

const Seams& MplSeams() { return g_mplSeams.seams; }

} // namespace vx::mpl
