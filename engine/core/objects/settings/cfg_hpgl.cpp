// The HPGL category: the pen table and the plotter's coordinate space, and pen files.
#include <cstdio>
#include <string>

#include "objects/settings/cfg_neighbours.h"
#include "os/path.h"
#include "vx/alloc_guard.h"

using namespace vx::cfg;

namespace {

// Keeps one live record of plotter settings and 256 pens, and moves it to and from the settings
// file. HpglRead fills the record with defaults and, on a reload, overlays the file's values; the
// other entry points call it first so that they never work on an unfilled record. HpglWrite
// replaces the record and then either writes it or leaves it pending. The pen functions at the end
// work on the same record, so their changes show up in the category too.
constexpr uint32_t kPendingHpgl = 0x80;

struct HpglCfgState {
    Flags flags;
    CFG_HpglSettings live{};
} g_hpglcfg;

// The first eight pens take their colours from the table and the rest are white: pen 2 gives
// 0xFF0000, pen 8 gives 0xFFFFFF. The number must not be negative.
CFG_PenEntry DefaultPen(int n) {
    static const uint32_t kFirst[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
    CFG_PenEntry p{};
    p.width = CFG_Measure{CFG_UNIT_INCH, 0.0};
    p.colour = n < 8 ? kFirst[n] : 0xFFFFFF;
    return p;
}


std::string PenKey(int n) {
    std::string fmt = MsgText(K_HPGL_PEN_N);
    char key[64];
    // The message text serves as the format for the pen number; with the fallback, pen 3 gives
    // "Pen 3".
    snprintf(key, sizeof key, fmt.empty() ? "Pen %d" : fmt.c_str(), n);
    return key;
}

void LoadPens(CFG_HpglSettings& h, const FLR_FileSpec* file) {
    for (int n = 0; n < 256; ++n) {
        // The fallback is the built-in pen, not the live one, unlike the key rows, which fall back
        // on the record's current value.
        CFG_PenEntry def = DefaultPen(n);
        CFG_ReadIniPenEntry(S_HPGL, PenKey(n).c_str(), &def, &h.pens[n], file);
        h.pens[n].colour = vx::later::Get().elements.validateRGB(h.pens[n].colour);
        h.pens[n].width = vx::later::Get().elements.validateMeas(h.pens[n].width);
    }
}

#define HK(id, kind, field, flags, ...) CFG_KEY(CFG_HpglSettings, S_HPGL, K_HPGL_##id, kind, field, flags, __VA_ARGS__)
const Key kKeys[] = {
    HK(RESOLUTION, Int, resolution, 0, .number = 1016),
    HK(PORTX1, Long, portX1, 0, .number = -21072),
    HK(PORTY1, Long, portY1, 0, .number = -16472),
    HK(PORTX2, Long, portX2, 0, .number = 21072),
    HK(PORTY2, Long, portY2, 0, .number = 16472),
    HK(HPGL_INPUT_SCALE, Int, inputScale, 0, .number = 1),
    HK(PAGE_BREAK_ON_EMBEDDED_IN, Int, pageBreakOnIN, 0),
    HK(USE_EMBEDDED_PENS, Int16, useEmbeddedPens, 0, .number = 255),
    HK(INVERT_HPGL, Int16, invert, 0, .number = 2),
    CFG_KEY(CFG_HpglSettings, ID_FILE, K_HPGLFILE_HPGL_COLOR_OVERRIDE, Long, colorOverride, 0),
    HK(PE_CORRECTION, Int, peCorrection, KEY_READ_ONLY, .number = 1),
    HK(PEN_STYLE, Int16, penStyle, 0, .number = 16),
    HK(SAVE_AS_PLOTTER_COORDINATES, Int, saveAsPlotterCoords, KEY_READ_ONLY),
};

void Defaults(CFG_HpglSettings& h) {
    h = CFG_HpglSettings{};
    SetDefaults(kKeys, &h);
    for (int n = 0; n < 256; ++n) h.pens[n] = DefaultPen(n);
    // Must follow SetDefaults, whose row for this field has no number and so stores 0.
    h.colorOverride = 0x8000000;
}

void* HpglRead(uint32_t reload) {
    if (g_hpglcfg.flags.Begin(reload)) Defaults(g_hpglcfg.live);
    if (reload && SettingsExists()) {
        // A reload replaces unsaved changes with the file's values, so nothing is left pending for
        // this category.
        ClearPending(kPendingHpgl);
        LoadPens(g_hpglcfg.live, nullptr);
        ReadKeys(kKeys, &g_hpglcfg.live);
    }
    return &g_hpglcfg.live;
}

VXSTATUS HpglWrite(const void* record, uint32_t write) {
    HpglRead(0);
    CFG_HpglSettings& h = g_hpglcfg.live;
    // Callers may pass back the pointer HpglRead returned; the record is then already up to date
    // and needs no copy.
    if (record && record != &h) h = *static_cast<const CFG_HpglSettings*>(record);
    if (!WriteNow(write, kPendingHpgl)) return 0;
    bool ok = true;
    // The &= does not short-circuit, so one failed pen still lets the remaining pens and keys be
    // written.
    for (int n = 0; n < 256; ++n) ok &= CFG_WriteIniPenEntry(S_HPGL, PenKey(n).c_str(), &h.pens[n], nullptr) == 0;
    ok &= WriteKeys(kKeys, &h);
    return ok ? 0 : -1;
}

void HpglClose() { g_hpglcfg.flags.Reset(); }

} // namespace

constinit const Category vx::cfg::kHpglCategory{HpglRead, HpglWrite, HpglClose, kPendingHpgl};

VXSTATUS CFG_LoadPenSettings(const FLR_FileSpec* file) try {
    HpglRead(0);
    std::string path = FilePath(file);
    // Checked before loading, so a missing file returns -1 and leaves the live pens as they are.
    if (path.empty() || !os::path::Exists(path)) return -1;
    LoadPens(g_hpglcfg.live, file);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_GetPenSettings(int32_t pen, CFG_PenEntry* entry) {
    if (pen < 0 || pen > 255 || !entry) return -1;
    *entry = static_cast<CFG_HpglSettings*>(HpglRead(0))->pens[pen];
    return 0;
}

// Returns the pen number on success, so 0 means pen 0 was set. The change is made in the live
// record; this function neither writes the file nor marks anything pending.
int32_t CFG_SetPenSettings(int32_t pen, const CFG_PenEntry* entry) {
    if (pen < 0 || pen > 255 || !entry) return -1;
    static_cast<CFG_HpglSettings*>(HpglRead(0))->pens[pen] = *entry;
    return pen;
}
