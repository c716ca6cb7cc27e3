// The COLD formatting (category 26) and API (category 28) settings.
#include <strings.h>

#include <cstring>
#include <string>

#include "objects/settings/cfg_neighbours.h"

using namespace vx::cfg;

namespace {

constexpr uint32_t kPendingCold = 0x10000000;

struct ColdCfgState {
    Flags coldFlags, apiFlags;
    CFG_ColdSettings cold{};
    CFG_ApiSettings api{};
} g_coldcfg;

#define CK(id, kind, field, ...) CFG_KEY(CFG_ColdSettings, S_COLD, K_COLD_##id, kind, field, 0, __VA_ARGS__)
const Key kCold[] = {
    CK(OVERLAY_TYPE, Int16, overlayType, .number = 2),        CK(UNITS, Unit, unit, .number = CFG_UNIT_INCH),
    CK(TOP_OFFSET, Double, topOffset),           CK(LEFT_OFFSET, Double, leftOffset),
    CK(CHARACTERS_PER_INCH, Int16, charsPerInch, .number = 10), CK(LINES_PER_INCH, Int16, linesPerInch, .number = 10),
    CK(ORIENTATION, Int16, orientation, .number = 1),         CK(OVERLAY_FILENAME, Text, overlayFile),
};

void* ColdRead(uint32_t reload) {
    CFG_ColdSettings& c = g_coldcfg.cold;
    if (g_coldcfg.coldFlags.Begin(reload)) {
        c = CFG_ColdSettings{};
        SetDefaults(kCold, &c);
    }
    if (reload && SettingsExists()) {
        ClearPending(kPendingCold);
        ReadKeys(kCold, &c);
        std::string units;
        if (ReadText(S_COLD, K_COLD_UNITS, units)) {
            size_t i = units.find_first_not_of(" \t");
            if (i != std::string::npos && strncasecmp(units.c_str() + i, "LINE", 4) == 0) c.unit = CFG_UNIT_LINES;
        }
    }
    return &c;
}

VXSTATUS ColdWrite(const void* record, uint32_t write) {
    ColdRead(0);
    CFG_ColdSettings& c = g_coldcfg.cold;
    if (record && record != &c) c = *static_cast<const CFG_ColdSettings*>(record);
    if (!WriteNow(write, kPendingCold)) return 0;
    bool ok = true;
    for (const Key& k : kCold) {
        if (k.id == K_COLD_UNITS && c.unit == CFG_UNIT_LINES)
            ok &= CFG_WriteIniString(S_COLD, K_COLD_UNITS, "LINES", nullptr) == 0;
        else
            ok &= WriteKey(k, &c);
    }
    return ok ? 0 : -1;
}

bool IsCold(int32_t formatId) { return formatId == CFG_COLD_FORMAT_1 || formatId == CFG_COLD_FORMAT_2; }

// ---- API ----------------------------------------------------------------------------------

#define AK(id, kind, field, ...) CFG_KEY(CFG_ApiSettings, S_API, K_API_##id, kind, field, 0, __VA_ARGS__)
const Key kApi[] = {
    AK(DDE_SERVER_NAME, Text, ddeServer, .text = "Vexilor"),
    AK(DDE_TOPIC_NAME, Text, ddeTopic, .text = "Imaging"),
    AK(TRACE_LEVEL, Long, traceLevel),
    AK(NOTIFY_MOUSE_UNITS, Int, notifyMouseUnits, .number = 13),
    AK(NOTIFY_HOTSPOT_UNITS, Int, notifyHotspotUnits),
    AK(DISABLE_NEW_DOCUMENT_WINDOW_NOTIFIES, Int, disableNewDocNotifies, .number = 1),
};

void* ApiRead(uint32_t reload) {
    CFG_ApiSettings& a = g_coldcfg.api;
    if (g_coldcfg.apiFlags.Begin(reload)) {
        a = CFG_ApiSettings{};
        SetDefaults(kApi, &a);
    }
    if (reload && SettingsExists()) ReadKeys(kApi, &a);
    return &a;
}

} // namespace

constinit const Category vx::cfg::kColdCategory{ColdRead, ColdWrite, [] { g_coldcfg.coldFlags.Reset(); }, kPendingCold};
constinit const Category vx::cfg::kApiCategory{ApiRead, nullptr, [] { g_coldcfg.apiFlags.Reset(); }, 0};

void CFG_SetFormatAttribute(int32_t formatId, int32_t attribute, VXLPARAM value) {
    if (!IsCold(formatId)) return;
    CFG_ColdSettings& c = *static_cast<CFG_ColdSettings*>(ColdRead(0));
    switch (attribute) {
    case 1: c.overlayType = static_cast<int16_t>(value); break;
    case 2: c.unit = static_cast<int32_t>(value); break;
    case 3:
        if (value) c.topOffset = *reinterpret_cast<const double*>(value);
        break;
    case 4:
        if (value) c.leftOffset = *reinterpret_cast<const double*>(value);
        break;
    case 5: c.charsPerInch = static_cast<int16_t>(value); break;
    case 6: c.linesPerInch = static_cast<int16_t>(value); break;
    case 7: c.orientation = static_cast<int16_t>(value); break;
    case 8: CopyText(c.overlayFile, sizeof c.overlayFile, value ? reinterpret_cast<const char*>(value) : ""); break;
    default: break;
    }
}

void CFG_GetFormatAttribute(int32_t formatId, int32_t attribute, VXLPARAM* value) {
    if (!IsCold(formatId) || !value) return;
    CFG_ColdSettings& c = *static_cast<CFG_ColdSettings*>(ColdRead(0));
    switch (attribute) {
    case 1: *value = c.overlayType; break;
    case 2: *value = c.unit; break;
    case 3: *value = reinterpret_cast<VXLPARAM>(&c.topOffset); break;
    case 4: *value = reinterpret_cast<VXLPARAM>(&c.leftOffset); break;
    case 5: *value = c.charsPerInch; break;
    case 6: *value = c.linesPerInch; break;
    case 7: *value = c.orientation; break;
    case 8: *value = reinterpret_cast<VXLPARAM>(c.overlayFile); break;
    default: *value = 0; break;
    }
}

void CFG_SetAPINotifyUnits(int32_t unit, int32_t keyId) {
    CFG_ApiSettings& a = *static_cast<CFG_ApiSettings*>(ApiRead(0));
    if (keyId == K_API_NOTIFY_MOUSE_UNITS) a.notifyMouseUnits = unit;
    else if (keyId == K_API_NOTIFY_HOTSPOT_UNITS) a.notifyHotspotUnits = unit;
}

int32_t CFG_GetAPINotifyUnits(int32_t keyId) {
    CFG_ApiSettings& a = *static_cast<CFG_ApiSettings*>(ApiRead(0));
    if (keyId == K_API_NOTIFY_MOUSE_UNITS) return a.notifyMouseUnits;
    if (keyId == K_API_NOTIFY_HOTSPOT_UNITS) return a.notifyHotspotUnits;
    return -1;
}
