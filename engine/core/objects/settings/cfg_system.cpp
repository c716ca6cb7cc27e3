// The System, Session and Locale categories, and unit remapping.
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/bounded_copy.h"
#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/path.h"
#include "os/profile.h"
#include "os/sysinfo.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/isl.h"
#include "vx/rmm.h"

// The document model's user attribute lists.

using namespace vx::cfg;

namespace {

// "Quorel Dev Log" value that keeps "Log Errors" as written.
constexpr int32_t kDeveloperCode = 7;

struct SysCfgState {
    bool systemDefaults = false, systemRead = false;
    bool sessionDefaults = false, sessionRead = false;
    bool localeDefaults = false, localeRead = false;
    CFG_SystemSettings system{};
    CFG_SessionSettings session{};
    CFG_LocaleSettings locale{};
    std::string builtInConfig; // the compiled UI configuration's built-in name
} g_syscfg;

using vx::CopyBounded;

#define SK(id, kind, field, flags, ...) CFG_KEY(CFG_SystemSettings, ID_SYSTEM, ID_##id, kind, field, flags, __VA_ARGS__)
#define RO KEY_READ_ONLY

const Key kSysA[] = {
    SK(VIEW_MODE, Int, viewMode, 0, .number = 1),
    SK(SAVE_DOC_PREFS, Int, saveDocPrefs, 0),
    SK(OPT_MODE, Int, optMode, 0),
    SK(PREVIEW_BUILD, Float, previewBuild, RO, .number = 0.3f),
    SK(PREVIEW_SCALE, Float, previewScale, RO, .number = 1.1f),
    SK(LOG_ERRORS, Int, logErrors, 0),
    SK(QUOREL_DEV_LOG, Int, devLog, RO),
    SK(LOW_MEMORY_WARNING_THR, Int, lowMemoryWarningThr, 0, .number = 2800),
    SK(LOW_MEMORY_STOP_THR, Int, lowMemoryStopThr, 0, .number = 1800),
    SK(MEMORY_ALLOCATION_LIMIT, Int, memoryAllocationLimit, 0),
    SK(MEMORY_ALLOCATION_PERCENT, Int, memoryAllocationPercent, 0),
    SK(OVERWRITE_RASTER, Int, overwriteRaster, 0),
    SK(TIMING, Int, timing, RO),
    SK(DPI, Int, dpi, RO, .number = 96),
    SK(FAST_LOAD_SIZE_THR, Int, fastLoadSizeThr, 0, .number = 160),
    SK(MERGE_TO_RASTER_DPI, Int, mergeToRasterDpi, 0, .number = 1),
    SK(MERGE_DPI, Int, mergeDpi, 0, .number = 200),
    SK(MERGE_TILE_WIDTH, Int, mergeTileWidth, 0, .number = 8192),
    SK(PREVIEW_IMAGE_SIZE, Int, previewImageSize, 0, .number = 1024),
    SK(USE_CTL3D_DLL, Int, useCtl3d, 0, .number = 1),
    SK(TEXT_GREEKING_THRESHOLD, Int, textGreekingThreshold, 0, .number = 2),
    SK(OPEN_AS_MULTIPAGE, Int, openAsMultipage, 0),
    SK(UNLOAD_MAX, Int, unloadMax, 0, .number = 9),
    SK(VECTOR_LAYER_DPI, Int, vectorLayerDpi, RO, .number = 200),
    SK(HIGHLIGHT_BOX_COLOUR, Colour, highlightBoxColour, 0, .number = 0x00FF00),
};
const Key kRemoveMerged = SK(REMOVE_MERGED_LAYERS, Int, removeMergedLayers, RO);
const Key kSysB[] = {
    SK(SAVE_FULL_PATHS, Int, saveFullPaths, RO),
    SK(USE_ODMA, Int, useOdma, 0),
    SK(PRINT_BUFFER_SIZE, Int, printBufferSize, RO),
    SK(PRINT_LANDSCAPE, Int, printLandscape, RO),
    SK(ATTRIBUTE_PROMPT_ON_CREATE, Int, attributePromptOnCreate, RO),
    SK(PAGE_NUMBERING_IN_DIALOGS, Int, pageNumberingInDialogs, RO),
    SK(USE_VECTOR_BASED_HATCHING, Int, useVectorHatching, 0, .number = 1),
    SK(AUTOMATICALLY_CREATE_EDIT_LAYER_ON_ALL_PAGES, Int, autoCreateEditLayer, 0),
    SK(ENABLE_AUTOMATIC_SELECTION, Int, enableAutomaticSelection, 0, .number = 1),
    SK(DISABLE_DISPLAY_PIXEL_ON_RASTERIZE, Int, disableDisplayPixelOnRasterize, 0),
    SK(RASTERIZE_ON_SAVE, Int, rasterizeOnSave, 0),
    SK(USE_STANDARD_DIALOG_FOR_OPEN, Int, standardOpenDialog, 0),
    SK(USE_STANDARD_DIALOG_FOR_SAVE, Int, standardSaveDialog, 0),
    SK(DISABLE_HEADER_ROTATION_ON_LOAD, Int, disableHeaderRotationOnLoad, 0),
    SK(RASTERIZE_ON_DESKEW, Int, rasterizeOnDeskew, 0),
    SK(RASTERIZE_ON_DESPECKLE, Int, rasterizeOnDespeckle, 0),
    SK(RASTERIZE_ON_CROP, Int, rasterizeOnCrop, 0),
    SK(RASTERIZE_ON_RASTER, Int, rasterizeOnRaster, 0),
    SK(EXPORT_LAYER_DIALOG_DISPLAYED, Int, exportLayerDialogDisplayed, 0),
    SK(APPLY_PRINT_SETTINGS_TO_RASTERIZE, Int, applyPrintSettingsToRasterize, RO, .number = 1),
    SK(APPLY_PRINT_SETTINGS_TO_VIEW, Int, applyPrintSettingsToView, RO),
    SK(SCALE_TO_GRAY_ALGORITHM, Int, scaleToGrayAlgorithm, 0),
    SK(LOAD_HYBRID_FILES, Int, loadHybridFiles, 0, .number = 1),
};
const Key kSysC[] = {
    SK(FONT_SEARCH_PATH, Text, fontSearchPath, 0),
    SK(OLE_AUTO_REGISTER, Int, oleAutoRegister, RO, .number = 1),
    SK(FORCE_MINRENDER_OFF, Int, forceMinRenderOff, RO),
    SK(DISPLAY_LOST_ALLOCS, Int, displayLostAllocs, RO, .number = 1),
    SK(USE_WINDOWS_FONTS, Int, useWindowsFonts, 0, .number = 1),
    SK(SAVE_EMBEDDED_FONTS, Int, saveEmbeddedFonts, 0, .number = 1),
    SK(FONT_DATABASE_IMPORT, Text, fontDatabaseImport, RO),
    SK(FLAG_DIRTY_DOC, Int, flagDirtyDoc, 0),
    SK(DIALOG_BOX_FONT_FACE, Text, dialogBoxFontFace, RO),
    SK(DIALOG_BOX_FONT_SIZE, Int16, dialogBoxFontSize, RO),
    SK(TOOLTIP_FONT_FACE, Text, toolTipFontFace, RO, .text = "MS Sans Serif"),
    SK(TOOLTIP_FONT_SIZE, Int16, toolTipFontSize, RO, .number = 8),
};
const Key kSysD[] = {
    SK(MEASUREMENT_WINDOW_FONT_FACE, Text, measurementWindowFontFace, 0, .text = "MS Sans Serif"),
    SK(MEASUREMENT_WINDOW_FONT_SIZE, Int, measurementWindowFontSize, 0, .number = 8),
    SK(DECIMAL_ACCURACY, Int, decimalAccuracy, RO, .number = 3),
    SK(OLD_STYLE_RENDER, Int, oldStyleRender, RO),
    SK(MINIMUM_OUTPUT_LINE_WIDTH, Measure, minimumOutputLineWidth, 0, .number = 0.0, .unit = 0),
    SK(MINIMUM_OUTPUT_TEXT_WIDTH, Measure, minimumOutputTextWidth, 0, .number = 0.0, .unit = 0),
};
const Key kSysE[] = {
    SK(ENABLE_GDIPLUS_RENDERING, Int, enableGdiplusRendering, 0, .number = 1),
    SK(INSERT_SPACES_WHEN_STRETCHING_TEXT, Int, insertSpacesWhenStretchingText, 0),
    SK(ENABLE_VIEW_WHILE_LOADING, Int, enableViewWhileLoading, 0, .number = 1),
    SK(PREVIEW_IMAGE_SIZE_FACTOR, Int, previewImageSizeFactor, 0, .number = 2),
    SK(MAXIMUM_PREVIEW_IMAGE_SIZE, Long, maximumPreviewImageSize, 0, .number = 30),
    SK(FAST_SCROLL_MODE, Int, fastScrollMode, 0, .number = 14),
    SK(DEMAND_LOADING_FILE_SIZE, Int, demandLoadingFileSize, 0, .number = 10),
    SK(LAUNCH_EXTERNAL_VIEWERS, Int, launchExternalViewers, 0),
    SK(SPLASH_SCREEN, Int, splashScreen, 0, .number = 1),
    SK(ALLOW_CUTS_RUBOUTS_ERASE_AREAS_OUTSIDE_IMAGE, Int, allowEditsOutsideImage, 0),
    SK(INTERFACE_PROFILE_FILE, Text, interfaceProfileFile, 0),
};


std::string WinIniText(uint16_t id) {
    std::string t;
    Text(id, t);
    return t;
}

// The AutoExecute key name of n, placed where the id-based readers find it.
std::string AutoExecuteKey(int n) {
    std::string base;
    if (!Text(ID_AUTOEXECUTE, base)) return std::string();
    return base + std::to_string(n);
}

void FreeAutoExecute(CFG_SystemSettings& s) {
    for (char*& t : s.autoExecute) {
        if (t) RMM_Free(t);
        t = nullptr;
    }
}

void ReleaseAttributes(CFG_SystemSettings& s) {
    if (s.userAttributes) OBJ_DestroyObjectTrace(s.userAttributes, VX_HERE);
    s.userAttributes = nullptr;
}

void SystemDefaults() {
    CFG_SystemSettings& s = g_syscfg.system;
    FreeAutoExecute(s);
    s = CFG_SystemSettings{};
    SetDefaults(kSysA, &s);
    SetDefault(kRemoveMerged, &s);
    SetDefaults(kSysB, &s);
    SetDefaults(kSysC, &s);
    SetDefaults(kSysD, &s);
    SetDefaults(kSysE, &s);
    CopyBounded(s.statusBarFontFace, sizeof s.statusBarFontFace, "MS Sans Serif");
    s.statusBarFontSize = 8;
    std::string engine = EngineDir();
    CopyBounded(s.fontDatabase, sizeof s.fontDatabase, os::path::Join(engine, "fonts.fdb"));
    std::string config = os::profile::GetSystemString("Vexilor", "CFG Filename", "");
    g_syscfg.builtInConfig =
        config.empty() ? os::path::Join(engine, "image.cfg") : os::path::FromWindows(config);
    CopyBounded(s.interfaceProfileFile, sizeof s.interfaceProfileFile, g_syscfg.builtInConfig);
}

void ReadSystem(CFG_SystemSettings& s) {
    ReadKeys(kSysA, &s);
    s.removeMergedLayers = s.overwriteRaster;
    ReadKey(kRemoveMerged, &s);
    ReadKeys(kSysB, &s);
    int32_t dpi = CFG_ReadIniInt(ID_SYSTEM, ID_DPI, 0, nullptr);
    s.dpi = dpi ? dpi : os::sysinfo::GetScreenDpi().x;
    ReadKeys(kSysC, &s);
    if (s.optMode == 1) s.optMode = 0;
    std::string desktop = WinIniText(ID_DESKTOP);
    int16_t winHeight =
        CFG_ReadWinIniInt(desktop.c_str(), WinIniText(ID_STATUSBARFACEHEIGHT).c_str(), 8);
    char winFace[80];
    CFG_ReadWinIniString(desktop.c_str(), WinIniText(ID_STATUSBARFACENAME).c_str(), "MS Sans Serif",
                         winFace, sizeof winFace);
    s.statusBarFontSize = static_cast<int16_t>(
        CFG_ReadIniInt(ID_SYSTEM, ID_STATUS_BAR_FONT_SIZE, winHeight, nullptr));
    CFG_ReadIniString(ID_SYSTEM, ID_STATUS_BAR_FONT_FACE, winFace, s.statusBarFontFace,
                      sizeof s.statusBarFontFace, nullptr);
    ReadKeys(kSysD, &s);
    FreeAutoExecute(s);
    for (int n = 1; n <= 10; ++n) {
        std::string key = AutoExecuteKey(n);
        if (key.empty()) break;
        char buf[kMaxLineBuf];
        VXSTATUS r;
        MSG_ReplaceString(MSG_RUNTIME_KEY, key.c_str());
        r = CFG_ReadIniString(ID_SYSTEM, MSG_RUNTIME_KEY, "", buf, sizeof buf, nullptr);
        if (r == 0 && buf[0]) {
            size_t len = strlen(buf);
            char* t = static_cast<char*>(RMM_Alloc(len + 1, 1));
            if (t) memcpy(t, buf, len + 1);
            s.autoExecute[n - 1] = t;
        }
    }
    // The run-time key name is not needed once the keys are read.
    MSG_ReplaceString(MSG_RUNTIME_KEY, nullptr);
    ReadKeys(kSysE, &s);
    if (s.devLog != kDeveloperCode) s.logErrors = s.logErrors > 0 ? 1 : 0;
    ReleaseAttributes(s);
    s.userAttributes = ISL_CreateUserAttributeList();
    if (s.memoryAllocationLimit || s.memoryAllocationPercent)
        RMM_SetAllocLimit(s.memoryAllocationLimit, s.memoryAllocationPercent);
}

bool WriteSystem(const CFG_SystemSettings& s) {
    bool ok = WriteKeys(kSysA, &s);
    ok &= WriteKeys(kSysB, &s);
    ok &= WriteKeys(kSysC, &s);
    ok &= WriteKeys(kSysD, &s);
    std::string section;
    if (Text(ID_SYSTEM, section)) {
        for (int n = 1; n <= 10; ++n) {
            std::string key = AutoExecuteKey(n);
            if (key.empty()) break;
            ok &= CFG_WriteIniValue(section.c_str(), key.c_str(), s.autoExecute[n - 1], nullptr) !=
                      0 ||
                  !s.autoExecute[n - 1];
        }
    }
    ok &= WriteKeys(kSysE, &s);
    return ok;
}

void* SystemRead(uint32_t reload) {
    if (!g_syscfg.systemRead) {
        g_syscfg.systemRead = true;
        reload = 1;
    }
    if (!g_syscfg.systemDefaults) {
        g_syscfg.systemDefaults = true;
        SystemDefaults();
    }
    if (reload && SettingsExists()) {
        ClearPending(CFG_PENDING_SYSTEM);
        ReadSystem(g_syscfg.system);
    }
    return &g_syscfg.system;
}

VXSTATUS SystemWrite(const void* record, uint32_t write) {
    SystemRead(0);
    CFG_SystemSettings& live = g_syscfg.system;
    if (record && record != &live) {
        const auto* in = static_cast<const CFG_SystemSettings*>(record);
        // Texts the copy no longer refers to are the store's to free.
        if (live.userAttributes != in->userAttributes) ReleaseAttributes(live);
        for (int i = 0; i < 10; ++i) {
            bool kept = false;
            for (int j = 0; j < 10; ++j)
                kept |= live.autoExecute[i] && live.autoExecute[i] == in->autoExecute[j];
            if (live.autoExecute[i] && !kept) RMM_Free(live.autoExecute[i]);
        }
        int32_t started = live.vectorRendererStarted;   // the engine's run-time word, not the caller's
        live = *in;
        live.vectorRendererStarted = started;
    }
    if (!write) {
        SetPending(CFG_PENDING_SYSTEM);
        return 0;
    }
    ClearPending(CFG_PENDING_SYSTEM);
    return WriteSystem(live) ? 0 : -1;
}

void SystemClose() {
    CFG_SystemSettings& s = g_syscfg.system;
    ReleaseAttributes(s);
    FreeAutoExecute(s);
    g_syscfg.systemRead = g_syscfg.systemDefaults = false;
}

// ---- Session ------------------------------------------------------------------------------

#define SEK(id, kind, field, ...) CFG_KEY(CFG_SessionSettings, ID_SESSION, ID_##id, kind, field, 0, __VA_ARGS__)

const Key kSessionDpi[] = {SEK(MERGE_TO_RASTER_DPI, Int, mergeToRasterDpi, .number = 1),
                           SEK(MERGE_DPI, Int, mergeDpi, .number = 200)};
const Key kSessionSizes[] = {SEK(RASTERIZE_PAGE_SIZE, PageSize, rasterizePageSize),
                             SEK(RESIZE_PAGE_SIZE, PageSize, resizePageSize),
                             SEK(CROP_PAGE_SIZE, PageSize, cropPageSize)};
const Key kSessionThresholds[] = {SEK(RASTERIZE_BILEVEL_THRESHOLD, Int, rasterizeBilevelThreshold, .number = 140),
                                  SEK(RASTERIZE_DITHER_BRIGHTNESS, Int, rasterizeDitherBrightness, .number = 50)};

void SessionDefaults() {
    CFG_SessionSettings& s = g_syscfg.session;
    OBJ_Object* keep = s.object;
    s = CFG_SessionSettings{};
    SetDefaults(kSessionDpi, &s);
    SetDefaults(kSessionSizes, &s);
    SetDefaults(kSessionThresholds, &s);
    s.object = keep;
    s.iMeasure = 1;
    s.iLZero = 0;
    CopyBounded(s.sDecimal, sizeof s.sDecimal, ".");
    CopyBounded(s.sThousand, sizeof s.sThousand, ",");
    CopyBounded(s.sList, sizeof s.sList, ",");
    s.rasterizePageSize = s.resizePageSize = s.cropPageSize = CFG_PageSize{255, 1, 0.0, 0.0};
}

void ReadSession(CFG_SessionSettings& s) {
    ReadKeys(kSessionDpi, &s);
    ReadKeys(kSessionSizes, &s);
    ReadKeys(kSessionThresholds, &s);
    std::string intl = WinIniText(ID_INTL);
    s.iMeasure = CFG_ReadWinIniInt(intl.c_str(), WinIniText(ID_IMEASURE).c_str(), 1);
    s.iLZero = CFG_ReadWinIniInt(intl.c_str(), WinIniText(ID_ILZERO).c_str(), 0);
    CFG_ReadWinIniString(intl.c_str(), WinIniText(ID_SDECIMAL).c_str(), ".", s.sDecimal,
                         sizeof s.sDecimal);
    CFG_ReadWinIniString(intl.c_str(), WinIniText(ID_STHOUSAND).c_str(), ",", s.sThousand,
                         sizeof s.sThousand);
    CFG_ReadWinIniString(intl.c_str(), WinIniText(ID_SLIST).c_str(), ",", s.sList, sizeof s.sList);
}

void* SessionRead(uint32_t reload) {
    if (!g_syscfg.sessionRead) {
        g_syscfg.sessionRead = true;
        reload = 1;
    }
    if (!g_syscfg.sessionDefaults) {
        g_syscfg.sessionDefaults = true;
        SessionDefaults();
    }
    if (reload && SettingsExists()) {
        ClearPending(CFG_PENDING_SESSION);
        ReadSession(g_syscfg.session);
    }
    return &g_syscfg.session;
}

VXSTATUS SessionWrite(const void* record, uint32_t write) {
    SessionRead(0);
    CFG_SessionSettings& live = g_syscfg.session;
    if (record && record != &live) {
        const auto* in = static_cast<const CFG_SessionSettings*>(record);
        if (live.object && live.object != in->object) OBJ_DestroyObjectTrace(live.object, VX_HERE);
        live = *in;
    }
    if (!write) {
        SetPending(CFG_PENDING_SESSION);
        return 0;
    }
    ClearPending(CFG_PENDING_SESSION);
    bool ok = WriteKeys(kSessionDpi, &live);
    ok &= WriteKeys(kSessionThresholds, &live);
    ok &= WriteKeys(kSessionSizes, &live);
    return ok ? 0 : -1;
}

void SessionClose() {
    CFG_SessionSettings& s = g_syscfg.session;
    if (s.object) OBJ_DestroyObjectTrace(s.object, VX_HERE);
    s.object = nullptr;
    g_syscfg.sessionRead = g_syscfg.sessionDefaults = false;
}

// ---- Locale -------------------------------------------------------------------------------

const uint16_t kCustomIds[3] = {ID_CUSTOM1, ID_CUSTOM2, ID_CUSTOM3};

void LocaleDefaults() {
    CFG_LocaleSettings& l = g_syscfg.locale;
    l = CFG_LocaleSettings{};
    l.units = 2;
    for (CFG_NamedMeasure& m : l.custom)
        m = CFG_NamedMeasure{"", 3, 0.0};
    CopyBounded(l.language, sizeof l.language, "English (US)");
}

void* LocaleRead(uint32_t reload) {
    if (!g_syscfg.localeRead) {
        g_syscfg.localeRead = true;
        reload = 1;
    }
    if (!g_syscfg.localeDefaults) {
        g_syscfg.localeDefaults = true;
        LocaleDefaults();
    }
    if (reload && SettingsExists()) {
        CFG_LocaleSettings& l = g_syscfg.locale;
        ClearPending(CFG_PENDING_LOCALE);
        l.units = CFG_ReadIniInt(ID_LOCALE, ID_UNITS, l.units, nullptr);
        for (int i = 0; i < 3; ++i)
            l.custom[i] = CFG_ReadIniNamedMeasure(ID_LOCALE, kCustomIds[i], l.custom[i], nullptr);
        std::string def = l.language;
        CFG_ReadIniString(ID_LOCALE, ID_LANGUAGE, def.c_str(), l.language, sizeof l.language,
                          nullptr);
    }
    return &g_syscfg.locale;
}

VXSTATUS LocaleWrite(const void* record, uint32_t write) {
    LocaleRead(0);
    CFG_LocaleSettings& l = g_syscfg.locale;
    if (record && record != &l) l = *static_cast<const CFG_LocaleSettings*>(record);
    if (!write) {
        SetPending(CFG_PENDING_LOCALE);
        return 0;
    }
    ClearPending(CFG_PENDING_LOCALE);
    bool ok = CFG_WriteIniInt(ID_LOCALE, ID_UNITS, l.units, nullptr) == 0;
    for (int i = 0; i < 3; ++i)
        ok &= CFG_WriteIniNamedMeasure(ID_LOCALE, kCustomIds[i], &l.custom[i], nullptr) == 0;
    ok &= CFG_WriteIniString(ID_LOCALE, ID_LANGUAGE, l.language, nullptr) == 0;
    return ok ? 0 : -1;
}

void LocaleClose() {
    g_syscfg.localeRead = g_syscfg.localeDefaults = false;
}

} // namespace

constinit const Category vx::cfg::kSystemCategory{SystemRead, SystemWrite, SystemClose, CFG_PENDING_SYSTEM};
constinit const Category vx::cfg::kSessionCategory{SessionRead, SessionWrite, SessionClose, CFG_PENDING_SESSION};
constinit const Category vx::cfg::kLocaleCategory{LocaleRead, LocaleWrite, LocaleClose, CFG_PENDING_LOCALE};

std::string vx::cfg::BuiltInConfigName() {
    CFG_GetDefaults(CFG_SYSTEM, 0);
    return g_syscfg.builtInConfig;
}

uint32_t CFG_RemapUnits(uint32_t unit) {
    auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    int32_t system = l ? (l->units & 0xFFFF) : 2;
    if (system == 2) {
        auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        system = s ? s->iMeasure : 1;
    }
    if (system == 0) {
        if (unit == CFG_UNIT_INCH) return CFG_UNIT_CM;
        if (unit == CFG_UNIT_FEET) return CFG_UNIT_M;
    } else if (system == 1) {
        if (unit == CFG_UNIT_CM || unit == CFG_UNIT_MM) return CFG_UNIT_INCH;
        if (unit == CFG_UNIT_M) return CFG_UNIT_FEET;
    }
    return unit;
}
