// The User Interface Preferences, Utilities, Color Palette, Measurement Window and 3D
// categories.
#include <cstdio>
#include <string>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "vx/lst.h"

using namespace vx::cfg;

namespace {

// Holds five settings categories in g_uicfg, each with a reader, a writer and a closer that the
// Category records at the end hand out. A reader sets defaults on first use, overlays the settings
// file on first use or reload, and returns the address of the kept record. A writer first runs its
// reader with 0, then takes in the caller's record, and either marks the category pending or
// writes it. Key tables drive most fields; the despeckle sizes, the palette colours and the show
// list have code of their own.
constexpr uint32_t kPendingUi = 0x4000, kPendingUtil = 0x8000, kPendingPalette = 0x10000,
                   kPendingMeasure = 0x01000000, kPending3D = 0x20000000;

struct UiCfgState {
    Flags uiFlags, utilFlags, paletteFlags, measureFlags, flags3D;
    CFG_UIPreferences ui{};
    CFG_UtilitiesSettings util{};
    CFG_ColorPalette palette{};
    CFG_MeasurementWindowSettings measure{};
    CFG_3DSettings d3{};
} g_uicfg;

// ---- User Interface Preferences -----------------------------------------------------------

#define UK(id, kind, field, ...) CFG_KEY(CFG_UIPreferences, S_UIPREFS, K_UIPREFS_##id, kind, field, 0, __VA_ARGS__)
#define EK(id, kind, field, ...) CFG_KEY(CFG_UIPreferences, S_EDIT, K_EDIT_##id, kind, field, 0, __VA_ARGS__)
// The same four fields as in kUi, but from the S_EDIT section. This table is read and never
// written here, so a write puts their values under S_UIPREFS.
const Key kUiOld[] = {EK(OBJECT_MER_COLOUR, Colour, objectMerColour, .number = 0x008000), EK(WORKGROUP_MER_COLOUR, Colour, workGroupMerColour, .number = 0xFF0000),
                       EK(SKETCHTOOL_COLOUR, Colour, sketchToolColour, .number = 0xFF0000), EK(USE_DIALOG_FOR_TEXT_ENTRY, Int, dialogForTextEntry, .number = 1)};
const Key kUi[] = {
    UK(BUTTON_SIZE, Int, buttonSize, .number = 1),
    UK(BUTTON_GRAYING, Int, buttonGraying, .number = 1),
    UK(IDLE_SKETCH_LAG_TIME, Int, idleSketchLagTime, .number = 150),
    UK(OBJECT_MER_COLOUR, Colour, objectMerColour, .number = 0x008000),
    UK(WORKGROUP_MER_COLOUR, Colour, workGroupMerColour, .number = 0xFF0000),
    UK(SKETCHTOOL_COLOUR, Colour, sketchToolColour, .number = 0xFF0000),
    UK(USE_DIALOG_FOR_TEXT_ENTRY, Int, dialogForTextEntry, .number = 1),
    UK(OPEN_AND_SAVE_DIALOG_STYLE, Int, openSaveDialogStyle, .number = 1),
    UK(OPEN_FILES_IN_ORDER_SELECTED, Int, openFilesInOrder),
    UK(ROTATE_KEY, Int, rotateKey, .number = 82),
    UK(PAN_KEY, Int, panKey, .number = 80),
    UK(ZOOM_KEY, Int, zoomKey, .number = 90),
    UK(DISPLAY_VECTOR_FILE_DPI, Int, displayVectorFileDpi),
};

void* UiRead(uint32_t reload) {
    CFG_UIPreferences& u = g_uicfg.ui;
    // Begin also turns reload to 1 on the very first call, so UiRead(0) still reads the file once.
    if (g_uicfg.uiFlags.Begin(reload)) {
        u = CFG_UIPreferences{};
        SetDefaults(kUiOld, &u);
        SetDefaults(kUi, &u);
    }
    if (reload && SettingsExists()) {
        // Values not yet written are about to be replaced from the file, so the pending mark goes
        // too.
        ClearPending(kPendingUi);
        // S_EDIT goes first so that S_UIPREFS, read second, has the last word on the four shared
        // fields.
        ReadKeys(kUiOld, &u);
        ReadKeys(kUi, &u);
    }
    return &u;
}

VXSTATUS UiWrite(const void* record, uint32_t write) {
    // Without this first read, a later read would still count as the first and would load the file
    // over the new record.
    UiRead(0);
    if (record && record != &g_uicfg.ui) g_uicfg.ui = *static_cast<const CFG_UIPreferences*>(record);
    if (!WriteNow(write, kPendingUi)) return 0;
    return WriteKeys(kUi, &g_uicfg.ui) ? 0 : -1;
}

// ---- Utilities ----------------------------------------------------------------------------

void* UtilRead(uint32_t reload) {
    CFG_UtilitiesSettings& u = g_uicfg.util;
    // Only the despeckle sizes are read from and written to the file; the last member, 3 by
    // default, is left out of both.
    if (g_uicfg.utilFlags.Begin(reload)) u = CFG_UtilitiesSettings{{7, 7, 0, 0}, 3};
    if (reload && SettingsExists()) {
        ClearPending(kPendingUtil);
        std::string v;
        // Starts from the defaults again, so a reload with the key missing or empty gives 7,7,0,0
        // and not the earlier values.
        int32_t d[4] = {7, 7, 0, 0};
        if (ReadText(S_UTIL, K_UTIL_DESPECKLE_SIZE, v)) {
            std::vector<int32_t> n;
            size_t i = 0;
            // Runs of spaces, commas and tabs count as one separator, so "5,,3" gives two numbers,
            // 5 and 3, with no empty place between them; a fifth number and later ones are
            // ignored.
            while (i < v.size() && n.size() < 4) {
                while (i < v.size() && (v[i] == ' ' || v[i] == ',' || v[i] == '\t')) ++i;
                if (i >= v.size()) break;
                size_t j = i;
                while (j < v.size() && v[j] != ' ' && v[j] != ',' && v[j] != '\t') ++j;
                n.push_back(Atoi(v.substr(i, j - i).c_str()));
                i = j;
            }
            // Missing numbers are filled in pairs: the second copies the first and the fourth
            // copies the third. "5" gives 5,5,0,0 and "5,3,2" gives 5,3,2,2.
            d[0] = n.size() > 0 ? n[0] : 7;
            d[1] = n.size() > 1 ? n[1] : d[0];
            d[2] = n.size() > 2 ? n[2] : 0;
            d[3] = n.size() > 3 ? n[3] : d[2];
        }
        for (int k = 0; k < 4; ++k) u.despeckle[k] = d[k];
    }
    return &u;
}

VXSTATUS UtilWrite(const void* record, uint32_t write) {
    UtilRead(0);
    CFG_UtilitiesSettings& u = g_uicfg.util;
    if (record && record != &u) u = *static_cast<const CFG_UtilitiesSettings*>(record);
    if (!WriteNow(write, kPendingUtil)) return 0;
    // Four times -2147483648 with three commas takes 47 characters, so 64 bytes hold any four
    // 32-bit values and the NUL.
    char text[64];
    snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", (long)u.despeckle[0], (long)u.despeckle[1], (long)u.despeckle[2],
             (long)u.despeckle[3]);
    return CFG_WriteIniString(S_UTIL, K_UTIL_DESPECKLE_SIZE, text, nullptr);
}

// ---- Color Palette ------------------------------------------------------------------------

const uint16_t kPaletteKeys[16] = {K_PALETTE_COLOR_0,        K_PALETTE_COLOR_1,      K_PALETTE_COLOR_2,
                                   K_PALETTE_COLOR_3,        K_PALETTE_COLOR_4,      K_PALETTE_COLOR_5,
                                   K_PALETTE_COLOR_6,        K_PALETTE_COLOR_7,      K_PALETTE_COLOR_8,
                                   K_PALETTE_COLOR_9,        K_PALETTE_COLOR_TEN,    K_PALETTE_COLOR_ELEVEN,
                                   K_PALETTE_COLOR_TWELVE,   K_PALETTE_COLOR_THIRTEEN, K_PALETTE_COLOR_FOURTEEN,
                                   K_PALETTE_COLOR_FIFTEEN};
// Entry i belongs to kPaletteKeys[i], so both tables must keep the same order.
const uint32_t kPaletteDefaults[16] = {0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xC0C0C0,
                                       0x000080, 0x008080, 0x800000, 0x808000, 0x008000, 0x800080, 0x808080, 0xFFFFFF};

void* PaletteRead(uint32_t reload) {
    CFG_ColorPalette& p = g_uicfg.palette;
    if (g_uicfg.paletteFlags.Begin(reload))
        for (int i = 0; i < 16; ++i) p.colours[i] = kPaletteDefaults[i];
    if (reload && SettingsExists()) {
        ClearPending(kPendingPalette);
        // The present value goes in as the fallback: the kPaletteDefaults entry on the first read,
        // the colour held before on a later reload.
        for (int i = 0; i < 16; ++i) p.colours[i] = CFG_ReadIniColour(S_PALETTE, kPaletteKeys[i], p.colours[i], nullptr);
    }
    return &p;
}

VXSTATUS PaletteWrite(const void* record, uint32_t write) {
    PaletteRead(0);
    CFG_ColorPalette& p = g_uicfg.palette;
    if (record && record != &p) p = *static_cast<const CFG_ColorPalette*>(record);
    if (!WriteNow(write, kPendingPalette)) return 0;
    bool ok = true;
    for (int i = 0; i < 16; ++i) ok &= CFG_WriteIniColour(S_PALETTE, kPaletteKeys[i], p.colours[i], nullptr) == 0;
    return ok ? 0 : -1;
}

// ---- Measurement Window -------------------------------------------------------------------

#define MK(id, kind, field, ...) \
    CFG_KEY(CFG_MeasurementWindowSettings, S_MEASWIN, K_MEASWIN_##id, kind, field, 0, __VA_ARGS__)
const Key kMeasureHead[] = {MK(TOOL, Int, tool, .number = 1242), MK(ACCURACY, Int, accuracy, .number = 3)};
const Key kSwitches[] = {MK(SNAPTO_ON, Int, snapOn, .number = 1),         MK(SNAPTO_ENDPOINT, Int, snapEndpoint, .number = 1),
                          MK(SNAPTO_MIDPOINT, Int, snapMidpoint), MK(SNAPTO_CENTER, Int, snapCenter),
                          MK(SNAPTO_NODE, Int, snapNode),       MK(SNAPTO_QUADRANT, Int, snapQuadrant),
                          MK(SNAPTO_INSERTION, Int, snapInsertion)};
const Key kMeasureRead[] = {MK(SNAPTO_MARKER_COLOR, Colour, markerColor), MK(SNAPTO_MARKER_SIZE, Int, markerSize),
                             MK(SNAPTO_X_SPACING, Measure, xSpacing, .number = 20.0, .unit = CFG_UNIT_PIXELS), MK(SNAPTO_Y_SPACING, Measure, ySpacing, .number = 20.0, .unit = CFG_UNIT_PIXELS)};
// The same four keys as kMeasureRead in another order: spacing before marker size and colour,
// which is how MeasureWrite hands them over.
const Key kMeasureWrite[] = {MK(SNAPTO_X_SPACING, Measure, xSpacing, .number = 20.0, .unit = CFG_UNIT_PIXELS), MK(SNAPTO_Y_SPACING, Measure, ySpacing, .number = 20.0, .unit = CFG_UNIT_PIXELS),
                              MK(SNAPTO_MARKER_SIZE, Int, markerSize), MK(SNAPTO_MARKER_COLOR, Colour, markerColor)};

void EmptyList(int16_t*& list) {
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(int16_t), 0, LST_Count(list));
    list = nullptr;
}

// Replaces the list with the numbers 1 to 10; when the insert fails it returns without filling
// anything.
void DefaultShow(int16_t*& list) {
    EmptyList(list);
    if (LST_InsertItems(reinterpret_cast<void**>(&list), sizeof(int16_t), 0, 10) != 0 || !list) return;
    for (int i = 0; i < 10; ++i) list[i] = static_cast<int16_t>(i + 1);
}

void* MeasureRead(uint32_t reload) {
    CFG_MeasurementWindowSettings& m = g_uicfg.measure;
    if (g_uicfg.measureFlags.Begin(reload)) {
        // Assigning a new record overwrites show, so a list it held would be lost without being
        // freed unless the pointer is carried across.
        int16_t* keep = m.show;
        m = CFG_MeasurementWindowSettings{};
        SetDefaults(kMeasureHead, &m);
        SetDefaults(kSwitches, &m);
        SetDefaults(kMeasureRead, &m);
        SetDefaults(kMeasureWrite, &m);
        m.show = keep;
    }
    if (reload) {
        if (SettingsExists()) {
            ClearPending(kPendingMeasure);
            ReadKeys(kMeasureHead, &m);
            // def is only the fallback handed to the reader and is freed right after; m.show is
            // the list that is kept.
            int16_t* def = nullptr;
            DefaultShow(def);
            CFG_ReadIniShortList(S_MEASWIN, K_MEASWIN_SHOW, def, &m.show, nullptr);
            EmptyList(def);
            ReadKeys(kSwitches, &m);
            ReadKeys(kMeasureRead, &m);
        } else if (!m.show) {
            // Reached only without a settings file and without a list, so a reload keeps a list
            // set earlier by MeasureWrite.
            DefaultShow(m.show);
        }
    }
    return &m;
}

VXSTATUS MeasureWrite(const void* record, uint32_t write) {
    MeasureRead(0);
    CFG_MeasurementWindowSettings& m = g_uicfg.measure;
    if (record && record != &m) {
        const auto* in = static_cast<const CFG_MeasurementWindowSettings*>(record);
        // The list in the caller's record is taken over by pointer, not copied, so it belongs to
        // this state from here on and MeasureClose frees it. Equal pointers mean the caller passed
        // the kept list back, which must not be freed here.
        if (in->show != m.show) EmptyList(m.show);
        m = *in;
    }
    if (!WriteNow(write, kPendingMeasure)) return 0;
    bool ok = WriteKeys(kMeasureHead, &m);
    ok &= CFG_WriteIniShortList(S_MEASWIN, K_MEASWIN_SHOW, m.show, nullptr) == 0;
    ok &= WriteKeys(kSwitches, &m);
    ok &= WriteKeys(kMeasureWrite, &m);
    return ok ? 0 : -1;
}

// Unlike the four closers that only reset flags, this one also frees the show list, and the next
// read builds it again.
void MeasureClose() {
    EmptyList(g_uicfg.measure.show);
    g_uicfg.measureFlags.Reset();
}

// ---- 3D -----------------------------------------------------------------------------------

#define DK(id, kind, field, flags, ...) CFG_KEY(CFG_3DSettings, S_3D, K_3D_##id, kind, field, flags, __VA_ARGS__)
// Steps and their units are separate keys; by default a translation step is 1.0 inch, a rotation
// step 45.0 degrees and a scale step 1.2.
const Key k3D[] = {
    DK(TRANSLATION_STEP, Double, translationStep, 0, .number = 1.0),
    DK(TRANSLATION_STEP_UNITS, Int, translationUnits, 0, .number = CFG_UNIT_INCH),
    DK(ROTATION_STEP, Double, rotationStep, 0, .number = 45.0),
    DK(ROTATION_STEP_UNITS, Int, rotationUnits, 0, .number = CFG_UNIT_DEGREES),
    DK(SCALE_STEP, Double, scaleStep, 0, .number = 1.2),
    DK(DISPLAY_FACE_INFORMATION, Int, displayFaceInformation, 0, .number = 1),
    DK(3D_DIMENSION_MARKUP_COLOR, Colour, dimensionMarkupColor, 0, .number = 0xFF0000),
    DK(3D_TEXT_MARKUP_COLOR, Colour, textMarkupColor, 0, .number = 0xFF0000),
    DK(3D_VERTEX_COLOR, Colour, vertexColor, 0, .number = 0xFFFF00),
    DK(3D_VERTEX_SIZE, Int, vertexSize, 0, .number = 2),
    DK(3D_VERTEX_SHAPE, Int, vertexShape, 0, .number = 1),
    DK(USE_NATIVE_RENDER_FOR_ACIS, Int, nativeAcisRender, KEY_READ_ONLY),
    DK(LINEAR_MEASUREMENT_UNIT, Int, linearUnit, 0, .number = CFG_UNIT_MM),
    DK(MEASUREMENT_ACCURACY, Int, accuracy, 0, .number = 3),
};

void* Read3D(uint32_t reload) {
    CFG_3DSettings& d = g_uicfg.d3;
    if (g_uicfg.flags3D.Begin(reload)) {
        d = CFG_3DSettings{};
        SetDefaults(k3D, &d);
    }
    if (reload && SettingsExists()) {
        ClearPending(kPending3D);
        ReadKeys(k3D, &d);
    }
    return &d;
}

VXSTATUS Write3D(const void* record, uint32_t write) {
    Read3D(0);
    if (record && record != &g_uicfg.d3) g_uicfg.d3 = *static_cast<const CFG_3DSettings*>(record);
    if (!WriteNow(write, kPending3D)) return 0;
    return WriteKeys(k3D, &g_uicfg.d3) ? 0 : -1;
}

} // namespace

// The lambda only resets flags; the record keeps its values until the next read puts back the
// defaults and reads the file.
constinit const Category vx::cfg::kUiPreferencesCategory{UiRead, UiWrite, [] { g_uicfg.uiFlags.Reset(); }, kPendingUi};
constinit const Category vx::cfg::kUtilitiesCategory{UtilRead, UtilWrite, [] { g_uicfg.utilFlags.Reset(); },
                                                     kPendingUtil};
constinit const Category vx::cfg::kColorPaletteCategory{PaletteRead, PaletteWrite,
                                                        [] { g_uicfg.paletteFlags.Reset(); }, kPendingPalette};
constinit const Category vx::cfg::kMeasurementWindowCategory{MeasureRead, MeasureWrite, MeasureClose, kPendingMeasure};
constinit const Category vx::cfg::k3DCategory{Read3D, Write3D, [] { g_uicfg.flags3D.Reset(); }, kPending3D};
