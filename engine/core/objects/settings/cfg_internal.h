// Internals of the settings store shared by the category modules.
#pragma once

#include "objects/settings/cfg_key_rows.h"
#include <cstdint>
#include <string>

#include "vx/cfg.h"

namespace vx::cfg {

// Message ids of section and key names.
enum : uint16_t {
#define CFGID(name, id) ID_##name = id,
#include "objects/settings/cfg_ids.inc"
#undef CFGID
};

enum : uint16_t {
    MSG_UNKNOWN_GET = 33194,     // "Request to retrieve unknown configuration group %d failed."
    MSG_UNKNOWN_SET = 33546,     // "Request to set unknown configuration group %d failed."
    MSG_KEY_MISSING = 33281,     // "ID string for '%ld' not found in string tables"
    MSG_SECTION_MISSING = 33283, // "Section string for '%ld' not found in string tables"
    MSG_UNKNOWN_UNIT = 33983,    // "Translation from unknown type %ld"
    MSG_RUNTIME_KEY = 0xF001,    // key names built at run time
    MSG_SAVE_NOTICE = 136,       // notice before pending settings are saved
};

// Text of a built-in message: false when the table has none.
bool Text(uint16_t id, std::string& out);
void Log(uint16_t id, VXLPARAM a1, const char* source);

// The settings file: its path and whether it exists (cached once it does).
const std::string& SettingsPath();
bool SettingsExists();
// Forget the settings file's name, so the next use asks for it again.
void ResetSettingsFile();
// The file a reader or writer was given; NULL is the settings file.
std::string FilePath(const struct FLR_FileSpec* spec);
// The engine folder and the name CFG_OpenLib chose.
std::string EngineDir();
void ChooseSettingsFile(const std::string& path);

// Pending-changes word.
uint32_t Pending();
void SetPending(uint32_t bits);
void ClearPending(uint32_t bits);

// Plain number texts: a point and no grouping.
int32_t Atoi(const char* text);
double Atof(const char* text);
std::string Ftoa(double value, int decimals);
// A double narrowed to float without leaving the float range (not a number gives 0).
float ToFloat(double value);

// A category's record and behaviour. `read` follows the store's reader steps; `write`
// copies the record when given and writes or marks pending; `close` frees what the
// record holds and clears its flags.
struct Category {
    void* (*read)(uint32_t reload) = nullptr;
    VXSTATUS (*write)(const void* record, uint32_t write) = nullptr;
    void (*close)() = nullptr;
    uint32_t pendingBit = 0;
};
// The categories, each defined beside its reader and writer; the store finds them by number.
extern const Category kAsciiTextCategory, kFormattedTextCategory, kTextSearchCategory,
    kPrintCategory, kFaxCategory, kScanCategory, kDeviceModeCategory, kColdCategory, kApiCategory,
    kPageSizesCategory, kHpglCategory, kUiPreferencesCategory, kUtilitiesCategory,
    kColorPaletteCategory, kMeasurementWindowCategory, k3DCategory, kDgnFontsCategory,
    kSystemCategory, kSessionCategory, kLocaleCategory, kFileCategory, kDashedLinesCategory,
    kHatchingCategory, kWatermarkCategory, kViewCategory, kInitialWindowCategory, kToolCategory;

// The recently used file list (not a category, kept the same way).
bool MruWrite();
void MruClose();

// The compiled UI configuration's built-in name (engine folder's image.cfg, or WIN.INI's
// choice), fixed when the System record takes its defaults.
std::string BuiltInConfigName();

} // namespace vx::cfg

