// What the maps and measures read from the settings, the language file and display records.
#include "objects/coords/mpl_neighbours.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"
#include "vx/sel_num.h"
#include "vx/sel_os.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace vx::mpl {
namespace {


// Texts that stand in for the language file's unit names until one is loaded.
const char* BuiltInText(int32_t id) {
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

// The pointers handed out stay valid per id. Built at the first text asked for (a map cannot be
// built at compile time, and most processes ask for none); never torn down.
std::map<int32_t, std::string>& HeldTexts() {
    static auto* held = new std::map<int32_t, std::string>;
    return *held;
}

} // namespace

int32_t DecimalAccuracy() {
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->decimalAccuracy : 3;
}

int32_t MeasureAccuracy() {
    auto* m = static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    return m ? m->accuracy : 3;
}

const char* ListSeparator() {
    auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    return s && s->sList[0] ? s->sList : ",";
}

bool LocaleUnit(int index, UserUnit* out) {
    auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    if (!l || !out || index < 0 || index > 2 || !l->custom[index].name[0]) return false;
    const CFG_NamedMeasure& m = l->custom[index];
    memset(out, 0, sizeof *out);
    memcpy(out->name, m.name, strnlen(m.name, sizeof m.name));
    out->base = m.unit;
    out->factor = m.value;
    return true;
}

const char* UnitText(int32_t id) {
    static const char kMissing[] = "[string not available]";
    char buf[256];
    if (id >= 0 && id <= 0xFFFF) {
        buf[0] = 0;
        MSG_LoadStringEx(0, MSGID(id), buf, sizeof buf);
        if (buf[0] && strcmp(buf, kMissing) != 0) {
            std::string& held = HeldTexts()[id];
            if (held != buf) held = buf;
            return held.c_str();
        }
    }
    return BuiltInText(id);
}

void LogUnknownUnit(int32_t code) {
    MSG_LogMsg(0, 33983, code, 0); // "Translation from unknown type %ld"
}

void FormatNumber(char* out, size_t size, double value, int32_t decimals) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!std::isfinite(value)) value = 0.0;
    SEL_OS_ftoa_intl(out, size > INT32_MAX ? INT32_MAX : int32_t(size), value, decimals);
}

bool ParseNumber(const char* text, double* value) {
    *value = 0.0;
    if (!text) return false;
    double v = 0.0;
    SEL_OS_atof_intl(text, &v); // the value is stored whether or not the text was exact
    *value = std::isfinite(v) ? v : 0.0;
    return true;
}

bool ReadDsp(const SEL_DSP* dsp, DspView* out) {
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

} // namespace vx::mpl
