// Command handlers for properties, the bars' and tool windows' visibility, UI configuration,
// units, formats, pen and mask tables, folders and settings files, scanning, languages and
// outside file transfers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/rmm.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

int32_t DSVR_ColourOfNumber(int32_t number, uint32_t* colour);
int32_t DSVR_NumberOfColour(uint32_t colour);
char* DSVR_FormatListText(void);

using namespace vx::api::dde;

namespace {

constexpr uint32_t kSystem = uint32_t(-1);
// The string getters take 16-bit sizes: 63,999 does not fit, the largest that does is used.
constexpr int16_t kStringRoom = INT16_MAX;
constexpr int32_t kScanParameter = 0x110015, kScanDialogState = 0x110020;

// The value is taken by reference: it is read only after the call that fills it, whatever
// order the arguments are evaluated in.
template <typename T>
int32_t Number(char* reply, int32_t r, const T& v) {
    return r == 0 ? Put(reply, "%ld", long(v)) : r;
}
template <typename T>
int32_t Unsigned(char* reply, int32_t r, const T& v) {
    return r == 0 ? Put(reply, "%lu", (unsigned long)uint32_t(v)) : r;
}

// A getter that writes its text straight into the reply; without a reply buffer -4.
template <typename F>
int32_t Into(char* reply, F get) {
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    return get(reply);
}

// A reply text cut at 63,999 characters, logged under the name of the command that cut it.
int32_t Listed(char* reply, const std::string& text, const char* name) {
    if (Put(reply, "%s", text.c_str()) == 2)
        API_TraceInfo("_ProcessCommand", __FILE__, __LINE__, "DDE Result too long - %s", name);
    return 0;
}

// ---- properties --------------------------------------------------------------------------------

int32_t HighWord(int32_t id) { return int32_t(uint32_t(id) >> 16); }
bool NumericProperty(int32_t id) { return uint32_t(id) < 0x20000 || HighWord(id) == 0x10; }

int32_t SetProperty(int32_t n, char** a, char*) {
    DSVR_ARGS("SetProperty");
    const int32_t id = A.I(1);
    int32_t r = VN_ERR_FAILURE;
    if (NumericProperty(id)) r = IMPL_SetProperty(A.U(0), id, A.U(2), DSVR_ArgLoose(A.T(3)));
    else if (HighWord(id) == 0x11) r = IMPL_SetPropertyString(A.U(0), id, A.U(2), A.T(3));
    return r == VN_ERR_REBUILD_REQD ? 0 : r;
}
int32_t GetProperty(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetProperty");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    const int32_t id = A.I(1);
    if (HighWord(id) == 0x11) return IMPL_GetPropertyString(A.U(0), id, A.U(2), kStringRoom, reply);
    if (HighWord(id) > 0x10) return VN_ERR_FAILURE;
    int32_t v = 0;
    return Unsigned(reply, IMPL_GetProperty(A.U(0), id, A.U(2), &v), v);
}
int32_t SystemNumber(char* reply, int32_t id) {
    int32_t v = 0;
    return Unsigned(reply, IMPL_GetProperty(kSystem, id, 0, &v), v);
}
int32_t SystemText(char* reply, int32_t id, uint32_t sub) {
    return Into(reply, [&](char* out) { return IMPL_GetPropertyString(kSystem, id, sub, kStringRoom, out); });
}

// ---- visibility of bars and tool windows --------------------------------------------------------

constexpr struct {
    const char* show;
    const char* is;
    int32_t property;
} kVisibility[] = {
    {"ShowDetailWindow", "IsDetailWindowVisible", 0x10004},
    {"ShowReferenceWindow", "IsReferenceWindowVisible", 0x10005},
    {"ShowLayersWindow", "IsLayersWindowVisible", 0x10006},
    {"ShowRibbonBar", "IsRibbonBarVisible", 0x10007},
    {"ShowStatusBar", "IsStatusBarVisible", 0x10008},
    {"ShowToolBar", "IsToolBarVisible", 0x10009},
    {"ShowMenuBar", "IsMenuBarVisible", 0x1001C},
    {"ShowSymbolPalette", "IsSymbolPaletteVisible", 0x1001E},
    {"ShowMeasurementWindow", "IsMeasurementWindowVisible", 0x10025},
    {"Show3DToolBar", "Is3DToolBarVisible", 0x10026},
};

template <int K>
int32_t Show(int32_t n, char** a, char*) {
    DSVR_ARGS(kVisibility[K].show);
    // The detail window takes its number as given; the others are on or off.
    const int32_t flag = K == 0 ? A.I(0) : A.I(0) != 0;
    return IMPL_SetProperty(kSystem, kVisibility[K].property, 0, flag);
}
template <int K>
int32_t IsVisible(int32_t n, char** a, char* reply) {
    DSVR_ARGS(kVisibility[K].is);
    return SystemNumber(reply, kVisibility[K].property);
}

// ---- UI configuration ---------------------------------------------------------------------------

// The DDE configuration ids and the engine's numbers; unlisted ids pass unchanged.
constexpr int16_t kUiIds[][2] = {
    {1, 32},  {2, 49},  {4, 11},  {5, 12},  {6, 13},  {7, 14},  {8, 27},  {9, 28},  {10, 29}, {11, 30},
    {13, 15}, {14, 16}, {15, 17}, {16, 18}, {17, 19}, {18, 20}, {20, 22}, {21, 23}, {22, 24}, {23, 25},
    {24, 26}, {25, 39}, {26, 33}, {27, 34}, {28, 35}, {29, 36}, {30, 37}, {31, 38}, {32, 40}, {33, 41},
    {34, 42}, {35, 43}, {36, 44}, {37, 45}, {38, 46}, {39, 47}, {40, 48}, {41, 50}, {43, 52}, {44, 53},
    {46, 55}, {1081, 1081},
};
int16_t EngineUiId(int32_t id) {
    for (const auto& p : kUiIds)
        if (p[0] == id) return p[1];
    return int16_t(id);
}
int32_t GetUIConfiguration(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetUIConfiguration");
    int16_t state = 0;
    const int32_t r = IMPL_GetUIConfiguration(EngineUiId(A.I(0)), &state);
    return Unsigned(reply, r, state != 0 ? 1 : 0);
}
int32_t SetUIConfiguration(int32_t n, char** a, char*) {
    DSVR_ARGS("SetUIConfiguration");
    return IMPL_SetUIConfiguration(EngineUiId(A.I(0)), A.I(1));
}
int32_t Configured(char* reply, int32_t setting) { return Put(reply, "%u", CFG_UIconfigured(setting) ? 1u : 0u); }
int32_t Configure(int32_t setting, int32_t flag) {
    return CFG_UIsetConfigure(setting, uint32_t(flag)) == 0 ? 0 : VN_ERR_FAILURE;
}
constexpr int32_t kOverwriteRaster = 26, kRemoveMergedLayers = 31;
int32_t GetOverwriteRaster(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetOverwriteRaster");
    return Configured(reply, kOverwriteRaster);
}
int32_t SetOverwriteRaster(int32_t n, char** a, char*) {
    DSVR_ARGS("SetOverwriteRaster");
    return Configure(kOverwriteRaster, A.I(0));
}
int32_t GetRemoveMergedLayers(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetRemoveMergedLayers");
    return Configured(reply, kRemoveMergedLayers);
}
int32_t SetRemoveMergedLayers(int32_t n, char** a, char*) {
    DSVR_ARGS("SetRemoveMergedLayers");
    return Configure(kRemoveMergedLayers, A.I(0));
}
int32_t SetExternalLib(int32_t n, char** a, char*) {
    DSVR_ARGS("SetExternalLib");
    return IMPL_SetExternalLib(A.I(0), A.I(1), A.I(2));
}

// ---- system settings ----------------------------------------------------------------------------

int32_t GetHighlightBoxColor(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetHighlightBoxColor");
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return Put(reply, "%d", int(s ? DSVR_NumberOfColour(s->highlightBoxColour) : 0));
}
int32_t SetHighlightBoxColor(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHighlightBoxColor");
    uint32_t colour = 0;
    if (const int32_t r = DSVR_ColourOfNumber(A.I(0), &colour)) return r;
    return ISL_SetProperty(nullptr, ISL_PROP_HIGHLIGHT_BOX_COLOUR, VXLPARAM(colour)) == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t GetReadOnlyModsFlag(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetReadOnlyModsFlag");
    return Put(reply, "%d", int(ISL_GetProperty(nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED)));
}
int32_t SetReadOnlyModsFlag(int32_t n, char** a, char*) {
    DSVR_ARGS("SetReadOnlyModsFlag");
    return ISL_SetProperty(nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED, VXLPARAM(A.I(0))) == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t GetMRUFileLimit(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetMRUFileLimit");
    return SystemNumber(reply, 33);
}
int32_t SetMRUFileLimit(int32_t n, char** a, char*) {
    DSVR_ARGS("SetMRUFileLimit");
    return IMPL_SetProperty(kSystem, 33, 0, A.I(0));
}
int32_t SaveEmbeddedFonts(int32_t n, char** a, char*) {
    DSVR_ARGS("SaveEmbeddedFonts");
    return IMPL_SetProperty(kSystem, 0x10027, A.U(0), A.I(1));
}
int32_t GetBatchMessageMode(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetBatchMessageMode");
    if (!reply) return VN_ERR_DDE_TRANSACTION_TYPE;
    int32_t v = 0;
    return Number(reply, IMPL_GetBatchMessageMode(&v), v);
}
int32_t SetBatchMessageMode(int32_t n, char** a, char*) {
    DSVR_ARGS("SetBatchMessageMode");
    return IMPL_SetBatchMessageMode(A.I(0));
}

// ---- units --------------------------------------------------------------------------------------

constexpr size_t kUnitNameRoom = 52;
int32_t SetSystemUnit(int32_t n, char** a, char*) {
    DSVR_ARGS("SetSystemUnit");
    if (A.I(0) < 0 || A.I(0) > 2) return VN_ERR_INVALID_PARAMETERS;
    // The name passes through a working buffer of its old size: a longer one is refused, not cut.
    if (strlen(A.T(2)) >= kUnitNameRoom) return VN_ERR_INVALID_PARAMETERS;
    char name[kUnitNameRoom] = {};
    memcpy(name, A.T(2), strlen(A.T(2)));
    return IMPL_SetSystemUnit(int16_t(A.I(0)), int16_t(A.I(1)), name, int16_t(A.I(3)), A.R(4));
}
int32_t UnitConversion(int32_t n, char** a, char* reply) {
    DSVR_ARGS("UnitConversion");
    double v = 0;
    const int32_t r = IUTL_UnitConversion(A.I(0), A.R(1), A.I(2), &v);
    return r == 0 ? Put(reply, "%f", v) : r;
}

// ---- formats ------------------------------------------------------------------------------------

int32_t GetFormatList(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFormatList");
    const int32_t bits = A.I(0);
    const int16_t kind = (bits & 16) ? 16 : (bits & 8) ? 8 : (bits & 4) ? 4 : (bits & 2) ? 1 : !(bits & 1) ? 0 : 2;
    FMT_FormatEntry* list = nullptr;
    int32_t def = 0;
    const int32_t r = IMPL_GetFormatList(kind, &list, &def);
    if (r != 0) return r;
    const int32_t count = list ? LST_Count(list) : 0;
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i)
        if (int32_t(list[i].id) == def) position = i;
    std::string text;
    try {
        text = FormatListText(list, count, position);
    } catch (...) {
        if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), int32_t(sizeof(FMT_FormatEntry)), 0, count);
        return VN_ERR_MEMORY;
    }
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), int32_t(sizeof(FMT_FormatEntry)), 0, count);
    return Listed(reply, text, "GetLayerFormatList");
}
int32_t GetLayerFormatList(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerFormatList");
    if (A.I(0) != 2) return VN_ERR_INVALID_PARAMETERS;
    char* text = DSVR_FormatListText();
    if (!text) return VN_ERR_MEMORY;
    int32_t r = 0;
    try {
        r = Listed(reply, text, "GetLayerFormatList");
    } catch (...) {
        r = VN_ERR_MEMORY;
    }
    RMM_Free(text);
    return r;
}
int32_t GetFileInfo(int32_t n, char** a, char*) {
    DSVR_ARGS("GetFileInfo");
    char info[VN_FILE_INFO_SIZE + 1024] = {};
    return IMPL_GetFileInfo(A.T(0), A.I(1), info);
}
int32_t GetFileType(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFileType");
    int32_t format = 0;
    return Number(reply, IMPL_GetFileType(A.T(0), &format), format);
}
int32_t GetFileTypeName(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFileTypeName");
    return Into(reply, [&](char* out) { return IMPL_GetFileTypeName(int16_t(A.I(0)), kStringRoom, out); });
}
int32_t GetFormatAttribute(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFormatAttribute");
    return Into(reply, [&](char* out) { return IMPL_GetFormatAttribute(A.I(0), A.I(1), kReplySize, out); });
}
int32_t SetFormatAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("SetFormatAttribute");
    return IMPL_SetFormatAttribute(A.I(0), A.I(1), A.T(2));
}
int32_t GetFormatExtension(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFormatExtension");
    return Into(reply, [&](char* out) { return IMPL_GetFormatExtension(out, A.I(0), kReplySize); });
}
int32_t GetFormatInputScaleFactor(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFormatInputScaleFactor");
    double scale = 0, width = 0, length = 0;
    int32_t units = 0, fitUnits = 0, active = 0;
    const int32_t r = IMPL_GetFormatInputScale(A.I(0), &scale, &units, 0, &width, &length, &fitUnits, &active);
    if (r != 0) return r;
    char b[64];
    return Put(reply, "%s,%d,%d", Real(b, sizeof b, scale, 3), int(units), int(active));
}
int32_t GetFormatInputScaleToFit(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetFormatInputScaleToFit");
    double scale = 0, width = 0, length = 0;
    int32_t units = 0, fitUnits = 0, active = 0;
    const int32_t r = IMPL_GetFormatInputScale(A.I(0), &scale, &units, 1, &width, &length, &fitUnits, &active);
    if (r != 0) return r;
    char w[64], l[64];
    return Put(reply, "%s,%s,%d,%d", Real(w, sizeof w, width, 3), Real(l, sizeof l, length, 3), int(fitUnits),
               int(active));
}
int32_t SetFormatInputScaleFactor(int32_t n, char** a, char*) {
    DSVR_ARGS("SetFormatInputScaleFactor");
    return IMPL_SetFormatInputScale(A.I(0), A.R(1), A.I(2), 0, 0, 0, 0);
}
int32_t SetFormatInputScaleToFit(int32_t n, char** a, char*) {
    DSVR_ARGS("SetFormatInputScaleToFit");
    return IMPL_SetFormatInputScale(A.I(0), 0, 0, 1, A.R(1), A.R(2), A.I(3));
}
int32_t GetEmbeddedPenSetting(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetEmbeddedPenSetting");
    int16_t flags = 0;
    return Number(reply, IMPL_GetFmtPenSetting(&flags), flags);
}
int32_t SetEmbeddedPenSetting(int32_t n, char** a, char*) {
    DSVR_ARGS("SetEmbeddedPenSetting");
    return IMPL_SetFmtPenSetting(int16_t(A.I(0)));
}
int32_t SetLayerDefaultFormat(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerDefaultFormat");
    const int32_t kind = A.I(0) == 1 ? 2 : A.I(0) == 2 ? 6 : 0;
    if (!kind) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetDefaultLayerFormat(kind, A.I(1));
}
int32_t GetMailDocumentFormat(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetMailDocumentFormat");
    int32_t v = 0;
    return Number(reply, IMPL_GetMailDocumentFormat(&v), v);
}
int32_t SetMailDocumentFormat(int32_t n, char** a, char*) {
    DSVR_ARGS("SetMailDocumentFormat");
    return IMPL_SetMailDocumentFormat(A.I(0));
}
int32_t GetXRefPath(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetXRefPath");
    return Into(reply, [&](char* out) { return IMPL_GetXRefPath(A.I(0), kReplySize, out); });
}
int32_t SetXrefPath(int32_t n, char** a, char*) {
    DSVR_ARGS("SetXrefPath");
    std::string path = A.T(1);
    return IMPL_SetXRefPath(A.I(0), path.data());
}

// ---- pens and mask tables -----------------------------------------------------------------------

int32_t AttachPenMappingTable(int32_t n, char** a, char*) {
    DSVR_ARGS("AttachPenMappingTable");
    return IMPL_AttachPenMappingTable(A.U(0), A.U(1));
}
int32_t EnumerateDocumentPens(int32_t n, char** a, char* reply) {
    DSVR_ARGS("EnumerateDocumentPens");
    int32_t count = 256;
    int32_t pens[256] = {};
    const int32_t r = IMPL_EnumerateDocumentPens(&count, pens, A.U(0));
    if (r != 0) return r;
    count = count < 0 ? 0 : count > 256 ? 256 : count;
    int32_t w = Put(reply, "%d", int(count));
    for (int32_t i = 0; i < count && w == 0; ++i) w = Add(reply, ", %ld", long(pens[i]));
    return w;
}
// A count and a freed id list, replied as "%d" and ",%ld" per id.
int32_t IdList(char* reply, int32_t r, int32_t count, uint32_t* ids) {
    int32_t w = r;
    if (r == 0) {
        w = Put(reply, "%d", int(count));
        for (int32_t i = 0; i < count && ids && w == 0; ++i) w = Add(reply, ",%ld", long(ids[i]));
    }
    if (ids) RMM_Free(ids);
    return w;
}
int32_t LoadMaskTableFile(int32_t n, char** a, char* reply) {
    DSVR_ARGS("LoadMaskTableFile");
    int32_t count = 0;
    uint32_t* ids = nullptr;
    const int32_t r = IMPL_LoadMaskTableFile(&count, &ids, A.T(0));
    return IdList(reply, r, count, ids);
}
int32_t GetAvailableMaskTables(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetAvailableMaskTables");
    int32_t count = 0;
    uint32_t* ids = nullptr;
    const int32_t r = IMPL_GetAvailableMaskTables(&count, &ids);
    return IdList(reply, r, count, ids);
}
int32_t GetDefaultMaskTable(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDefaultMaskTable");
    uint32_t id = 0;
    return Number(reply, IMPL_GetDefaultMaskTable(&id, A.I(0)), id);
}
int32_t SetDefaultMaskTable(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDefaultMaskTable");
    return IMPL_SetDefaultMaskTable(A.I(0), A.U(1));
}
int32_t GetMaskTableLabel(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetMaskTableLabel");
    const char* label = nullptr;
    const int32_t r = IMPL_GetMaskTableLabel(&label, A.U(0));
    return r == 0 ? Put(reply, "%s", label ? label : "") : r;
}
int32_t UnloadMaskTable(int32_t n, char** a, char*) {
    DSVR_ARGS("UnloadMaskTable");
    return IMPL_UnloadMaskTable(A.U(0));
}
int32_t LoadPenMappingFile(int32_t n, char** a, char* reply) {
    DSVR_ARGS("LoadPenMappingFile");
    uint32_t id = 0;
    return Number(reply, IMPL_LoadPenMappingFile(&id, A.T(0)), id);
}
int32_t UnloadPenMappingTable(int32_t n, char** a, char*) {
    DSVR_ARGS("UnloadPenMappingTable");
    return IMPL_UnloadPenMappingTable(A.U(0), A.I(1));
}
int32_t LoadPenSettings(int32_t n, char** a, char*) {
    DSVR_ARGS("LoadPenSettings");
    return IMPL_LoadPenSettings(A.T(0));
}
int32_t GetVectorPen(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetVectorPen");
    CFG_PenEntry pen{};
    int32_t units = 0;
    const int32_t r = IMPL_GetVectorPen(A.I(0), &pen, &units);
    if (r != 0) return r;
    const int32_t count = pen.patternCount < 0 ? 0 : pen.patternCount > 4 ? 4 : pen.patternCount;
    char b[64];
    int32_t w = Put(reply, "%ld, %s, %d, %d", long(pen.colour), Real(b, sizeof b, pen.width.value, 2), int(units),
                    int(pen.patternCount));
    for (int32_t i = 0; i < count && w == 0; ++i) w = Add(reply, ", %s", Real(b, sizeof b, pen.pattern[i], 2));
    return w;
}
// Values not given are -1: the pen keeps them.
int32_t Pen(const Args& A, int32_t colour, double width, int32_t units, int firstPattern) {
    const auto at = [&](int k) { return firstPattern >= 0 && A.Has(k) ? A.R(k) : -1.0; };
    const int32_t patternUnits = firstPattern >= 0 && A.Has(firstPattern) ? A.I(firstPattern) : -1;
    return IMPL_SetVectorPen(A.I(0), colour, width, units, patternUnits, at(firstPattern + 1), at(firstPattern + 2),
                             at(firstPattern + 3), at(firstPattern + 4));
}
int32_t SetVectorPen(int32_t n, char** a, char*) {
    DSVR_ARGS("SetVectorPen");
    return Pen(A, A.I(1), A.R(2), A.I(3), 4);
}
int32_t SetVectorPenColor(int32_t n, char** a, char*) {
    DSVR_ARGS("SetVectorPenColor");
    return Pen(A, A.I(1), -1, -1, -1);
}
int32_t SetVectorPenWidth(int32_t n, char** a, char*) {
    DSVR_ARGS("SetVectorPenWidth");
    return Pen(A, -1, A.R(1), A.I(2), -1);
}
int32_t SetVectorPenPattern(int32_t n, char** a, char*) {
    DSVR_ARGS("SetVectorPenPattern");
    return Pen(A, -1, -1, -1, 1);
}
int32_t GetVectorLoadRasterMapping(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetVectorLoadRasterMapping");
    int32_t v = 0;
    return Number(reply, IMPL_GetVectorLoadRasterMapping(&v), v);
}
int32_t SetVectorLoadRasterMapping(int32_t n, char** a, char*) {
    DSVR_ARGS("SetVectorLoadRasterMapping");
    return IMPL_SetVectorLoadRasterMapping(A.I(0));
}

// ---- folders and settings files -----------------------------------------------------------------

int32_t GetASCIITemplate(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetASCIITemplate");
    return Into(reply, [](char* out) { return IMPL_GetAsciiTemplateFilename(out, kReplySize); });
}
int32_t SetASCIITemplate(int32_t n, char** a, char*) {
    DSVR_ARGS("SetASCIITemplate");
    return IMPL_SetAsciiTemplateFilename(A.T(0));
}
int32_t GetCFGFilename(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetCFGFilename");
    return Into(reply, [](char* out) { return IMPL_GetCFGFilename(out, kReplySize); });
}
int32_t SetCFGFilename(int32_t n, char** a, char*) {
    DSVR_ARGS("SetCFGFilename");
    return IMPL_SetCFGFilename(A.T(0));
}
int32_t GetINIFilename(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetINIFilename");
    return Into(reply, [](char* out) { return IMPL_GetINIFilename(out, kReplySize); });
}
int32_t GetDocumentDirectory(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocumentDirectory");
    return Into(reply, [](char* out) { return IMPL_GetDocumentDir(out, kReplySize); });
}
int32_t SetDocumentDirectory(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocumentDirectory");
    return IMPL_SetDocumentDir(A.T(0));
}
int32_t LoadResourceLibrary(int32_t n, char** a, char*) {
    DSVR_ARGS("LoadResourceLibrary");
    return IMPL_LoadResourceLibrary(A.T(0));
}

// ---- scanning -----------------------------------------------------------------------------------

int32_t GetScanDlgControlState(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetScanDlgControlState");
    return SystemText(reply, kScanDialogState, A.U(0));
}
int32_t SetScanDlgControlState(int32_t n, char** a, char*) {
    DSVR_ARGS("SetScanDlgControlState");
    return IMPL_SetPropertyString(kSystem, kScanDialogState, A.U(0), A.T(1));
}
int32_t GetScanParameter(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetScanParameter");
    return SystemText(reply, kScanParameter, A.U(0));
}
int32_t SetScanParameter(int32_t n, char** a, char*) {
    DSVR_ARGS("SetScanParameter");
    return IMPL_SetPropertyString(kSystem, kScanParameter, A.U(0), A.T(1));
}
int32_t SetScanOutputFilename(int32_t n, char** a, char*) {
    DSVR_ARGS("SetScanOutputFilename");
    return 0;
}
int32_t StartScan(int32_t n, char** a, char*) {
    DSVR_ARGS("StartScan");
    return IMPL_StartScan(A.U(0));
}
int32_t StopScan(int32_t n, char** a, char*) {
    DSVR_ARGS("StopScan");
    return IMPL_StopScan();
}

// ---- languages ----------------------------------------------------------------------------------

int32_t GetAvailableLanguages(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetAvailableLanguages");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> names(size_t(kReplySize) + 1, 0);
    int32_t count = 0;
    const int32_t r = IMPL_GetAvailableLanguages(kReplySize, names.data(), &count);
    if (r != 0) return r;
    int32_t w = Put(reply, "%u", unsigned(count < 0 ? 0 : count));
    // The names follow each other, each ended by a NUL; the buffer's own end stops a bad list.
    size_t at = 0;
    for (int32_t i = 0; i < count && w == 0 && at < size_t(kReplySize) && names[at]; ++i) {
        w = Add(reply, ",\"%s\"", &names[at]);
        at += strlen(&names[at]) + 1;
    }
    return w;
}
int32_t GetLanguage(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLanguage");
    char english[128] = {}, local[128] = {};
    const int32_t r = IMPL_GetLanguage(english, local);
    return r == 0 ? Put(reply, "\"%s\",\"%s\"", english, local) : r;
}
int32_t SetLanguage(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLanguage");
    return IMPL_SetLanguage(A.T(0));
}
int32_t GetLanguageString(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLanguageString");
    return Into(reply, [&](char* out) { return IMPL_GetLanguageString(A.I(0), A.I(1), kStringRoom, out); });
}
int32_t RegisterLanguageTable(int32_t n, char** a, char* reply) {
    DSVR_ARGS("RegisterLanguageTable");
    int32_t id = 0;
    const int32_t r = IMPL_RegisterLanguageTable(A.T(0), A.T(1), &id);
    return Unsigned(reply, r, id);
}
int32_t UnregisterLanguageTable(int32_t n, char** a, char*) {
    DSVR_ARGS("UnregisterLanguageTable");
    return IMPL_UnregisterLanguageTable(A.I(0));
}

// ---- outside file transfers ---------------------------------------------------------------------

// The transfer writes the local file's name into a zeroed buffer; only its text up to the first
// NUL inside the buffer is replied.
int32_t Download(const Args& A, char* reply, int32_t protocol) {
    std::vector<char> local(size_t(kReplySize), 0);
    const int32_t r = IMPL_InternetFileDownload(local.data(), A.T(0), A.T(1), A.T(2), A.I(3), protocol, A.T(4));
    if (r != 0) return r;
    local[local.size() - 1] = 0;
    return Put(reply, "%s", local.data());
}
int32_t InternetFileDownload(int32_t n, char** a, char* reply) {
    DSVR_ARGS("InternetFileDownload");
    return Download(A, reply, 0);
}
int32_t HttpFileDownload(int32_t n, char** a, char* reply) {
    DSVR_ARGS("HttpFileDownload");
    return Download(A, reply, 1);
}
int32_t InternetFileUpload(int32_t n, char** a, char*) {
    DSVR_ARGS("InternetFileUpload");
    return IMPL_InternetFileUpload(A.T(0), A.T(1), A.T(2), A.I(3), A.T(4), A.TOrNull(5));
}
int32_t FileUpload(int32_t n, char** a, char*) {
    DSVR_ARGS("FileUpload");
    if (A.I(0) == 1) return IMPL_InternetFileHTTPUpload(A.T(1), A.T(2), A.T(3), A.I(4), A.T(5), A.TOrNull(6));
    if (A.I(0) == 0) return IMPL_InternetFileUpload(A.T(1), A.T(2), A.T(3), A.I(4), A.T(5), A.TOrNull(6));
    return VN_ERR_INVALID_PARAMETERS;
}
int32_t FlushDownloadDirectory(int32_t n, char** a, char*) {
    DSVR_ARGS("FlushDownloadDirectory");
    return IMPL_FlushDownloadDirectory();
}

const DSVR_Binding kHandlers[] = {
    {"AttachPenMappingTable", AttachPenMappingTable},
    {"EnumerateDocumentPens", EnumerateDocumentPens},
    {"FileUpload", FileUpload},
    {"FlushDownloadDirectory", FlushDownloadDirectory},
    {"GetASCIITemplate", GetASCIITemplate},
    {"GetAvailableLanguages", GetAvailableLanguages},
    {"GetAvailableMaskTables", GetAvailableMaskTables},
    {"GetBatchMessageMode", GetBatchMessageMode},
    {"GetCFGFilename", GetCFGFilename},
    {"GetDefaultMaskTable", GetDefaultMaskTable},
    {"GetDocumentDirectory", GetDocumentDirectory},
    {"GetEmbeddedPenSetting", GetEmbeddedPenSetting},
    {"GetFileInfo", GetFileInfo},
    {"GetFileType", GetFileType},
    {"GetFileTypeName", GetFileTypeName},
    {"GetFormatAttribute", GetFormatAttribute},
    {"GetFormatExtension", GetFormatExtension},
    {"GetFormatInputScaleFactor", GetFormatInputScaleFactor},
    {"GetFormatInputScaleToFit", GetFormatInputScaleToFit},
    {"GetFormatList", GetFormatList},
    {"GetHighlightBoxColor", GetHighlightBoxColor},
    {"GetINIFilename", GetINIFilename},
    {"GetLanguage", GetLanguage},
    {"GetLanguageString", GetLanguageString},
    {"GetLayerFormatList", GetLayerFormatList},
    {"GetMailDocumentFormat", GetMailDocumentFormat},
    {"GetMaskTableLabel", GetMaskTableLabel},
    {"GetMRUFileLimit", GetMRUFileLimit},
    {"GetOverwriteRaster", GetOverwriteRaster},
    {"GetProperty", GetProperty},
    {"GetReadOnlyModsFlag", GetReadOnlyModsFlag},
    {"GetRemoveMergedLayers", GetRemoveMergedLayers},
    {"GetScanDlgControlState", GetScanDlgControlState},
    {"GetScanParameter", GetScanParameter},
    {"GetUIConfiguration", GetUIConfiguration},
    {"GetVectorLoadRasterMapping", GetVectorLoadRasterMapping},
    {"GetVectorPen", GetVectorPen},
    {"GetXRefPath", GetXRefPath},
    {"HttpFileDownload", HttpFileDownload},
    {"InternetFileDownload", InternetFileDownload},
    {"InternetFileUpload", InternetFileUpload},
    {"Is3DToolBarVisible", IsVisible<9>},
    {"IsDetailWindowVisible", IsVisible<0>},
    {"IsLayersWindowVisible", IsVisible<2>},
    {"IsMeasurementWindowVisible", IsVisible<8>},
    {"IsMenuBarVisible", IsVisible<6>},
    {"IsReferenceWindowVisible", IsVisible<1>},
    {"IsRibbonBarVisible", IsVisible<3>},
    {"IsStatusBarVisible", IsVisible<4>},
    {"IsSymbolPaletteVisible", IsVisible<7>},
    {"IsToolBarVisible", IsVisible<5>},
    {"LoadMaskTableFile", LoadMaskTableFile},
    {"LoadPenMappingFile", LoadPenMappingFile},
    {"LoadPenSettings", LoadPenSettings},
    {"LoadResourceLibrary", LoadResourceLibrary},
    {"RegisterLanguageTable", RegisterLanguageTable},
    {"SaveEmbeddedFonts", SaveEmbeddedFonts},
    {"SetASCIITemplate", SetASCIITemplate},
    {"SetBatchMessageMode", SetBatchMessageMode},
    {"SetCFGFilename", SetCFGFilename},
    {"SetDefaultMaskTable", SetDefaultMaskTable},
    {"SetDocumentDirectory", SetDocumentDirectory},
    {"SetEmbeddedPenSetting", SetEmbeddedPenSetting},
    {"SetExternalLib", SetExternalLib},
    {"SetFormatAttribute", SetFormatAttribute},
    {"SetFormatInputScaleFactor", SetFormatInputScaleFactor},
    {"SetFormatInputScaleToFit", SetFormatInputScaleToFit},
    {"SetHighlightBoxColor", SetHighlightBoxColor},
    {"SetLanguage", SetLanguage},
    {"SetLayerDefaultFormat", SetLayerDefaultFormat},
    {"SetMailDocumentFormat", SetMailDocumentFormat},
    {"SetMRUFileLimit", SetMRUFileLimit},
    {"SetOverwriteRaster", SetOverwriteRaster},
    {"SetProperty", SetProperty},
    {"SetReadOnlyModsFlag", SetReadOnlyModsFlag},
    {"SetRemoveMergedLayers", SetRemoveMergedLayers},
    {"SetScanDlgControlState", SetScanDlgControlState},
    {"SetScanOutputFilename", SetScanOutputFilename},
    {"SetScanParameter", SetScanParameter},
    {"SetSystemUnit", SetSystemUnit},
    {"SetUIConfiguration", SetUIConfiguration},
    {"SetVectorLoadRasterMapping", SetVectorLoadRasterMapping},
    {"SetVectorPen", SetVectorPen},
    {"SetVectorPenColor", SetVectorPenColor},
    {"SetVectorPenPattern", SetVectorPenPattern},
    {"SetVectorPenWidth", SetVectorPenWidth},
    {"SetXrefPath", SetXrefPath},
    {"Show3DToolBar", Show<9>},
    {"ShowDetailWindow", Show<0>},
    {"ShowLayersWindow", Show<2>},
    {"ShowMeasurementWindow", Show<8>},
    {"ShowMenuBar", Show<6>},
    {"ShowReferenceWindow", Show<1>},
    {"ShowRibbonBar", Show<3>},
    {"ShowStatusBar", Show<4>},
    {"ShowSymbolPalette", Show<7>},
    {"ShowToolBar", Show<5>},
    {"StartScan", StartScan},
    {"StopScan", StopScan},
    {"UnitConversion", UnitConversion},
    {"UnloadMaskTable", UnloadMaskTable},
    {"UnloadPenMappingTable", UnloadPenMappingTable},
    {"UnregisterLanguageTable", UnregisterLanguageTable},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* SettingsHandlers() { return kHandlers; }
