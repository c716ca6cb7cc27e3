// Built-in defaults of what the maps and measures read from elsewhere.
#include "mplseams.h"

#include "os/sysinfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mpl {
namespace {

int32_t DefaultDecimals() { return 3; }
const char* DefaultListSeparator() { return ","; }
bool DefaultUserUnit(int, UserUnit*) { return false; }
void DefaultLog(int32_t) {}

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

double DefaultDeviceDpiY(const void*) { return os::sysinfo::GetScreenDpi().y; }

void DefaultFormat(char* out, size_t size, double value, int32_t decimals) {
    if (!out || size == 0) return;
    int n = decimals == INT32_MIN ? 0 : std::abs(decimals);
    if (n > 30) n = 30;
    char buf[400];
    if (!std::isfinite(value)) value = 0.0;
    snprintf(buf, sizeof buf, "%.*f", n, value);
    if (decimals > 0 && strchr(buf, '.')) {
        size_t len = strlen(buf);
        while (len > 0 && buf[len - 1] == '0') buf[--len] = 0;
        if (len > 0 && buf[len - 1] == '.') buf[--len] = 0;
        if (len == 0 || strcmp(buf, "-") == 0 || strcmp(buf, "-0") == 0) strcpy(buf, "0");
    }
    snprintf(out, size, "%s", buf);
}

bool DefaultParse(const char* text, double* value) {
    *value = 0.0;
    if (!text) return false;
    char* end = nullptr;
    double v = strtod(text, &end);
    if (end == text) return false;
    *value = std::isfinite(v) ? v : 0.0;
    return true;
}

bool DefaultReadDsp(const SEL_DSP*, DspView*) { return false; }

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

} // namespace mpl
