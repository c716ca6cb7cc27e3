// The settings store: numbered categories, each read on first use or reload and written
// back whole, or marked pending and written at the last close.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/folders.h"
#include "os/path.h"
#include "os/profile.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/alloc_guard.h"

namespace vx::masks { void CloseMasks(); }
namespace vx::penmap { void ClosePenMaps(); }

using namespace vx::cfg;

namespace {

// The categories by number, a table made while compiling (nothing registers at load).
constexpr std::array<const Category*, CFG_CATEGORY_COUNT> kCategories = [] {
    std::array<const Category*, CFG_CATEGORY_COUNT> t{};
    t[CFG_ASCII_TEXT] = &kAsciiTextCategory;
    t[CFG_FORMATTED_TEXT] = &kFormattedTextCategory;
    t[CFG_TEXT_SEARCH] = &kTextSearchCategory;
    t[CFG_PRINT] = &kPrintCategory;
    t[CFG_FAX] = &kFaxCategory;
    t[CFG_SCAN] = &kScanCategory;
    t[CFG_DEVICE_MODE] = &kDeviceModeCategory;
    t[CFG_COLD] = &kColdCategory;
    t[CFG_API] = &kApiCategory;
    t[CFG_PAGE_SIZES] = &kPageSizesCategory;
    t[CFG_HPGL] = &kHpglCategory;
    t[CFG_UI_PREFERENCES] = &kUiPreferencesCategory;
    t[CFG_UTILITIES] = &kUtilitiesCategory;
    t[CFG_COLOR_PALETTE] = &kColorPaletteCategory;
    t[CFG_MEASUREMENT_WINDOW] = &kMeasurementWindowCategory;
    t[CFG_3D] = &k3DCategory;
    t[CFG_DGN_FONTS] = &kDgnFontsCategory;
    t[CFG_SYSTEM] = &kSystemCategory;
    t[CFG_SESSION] = &kSessionCategory;
    t[CFG_LOCALE] = &kLocaleCategory;
    t[CFG_FILE] = &kFileCategory;
    t[CFG_DASHED_LINES] = &kDashedLinesCategory;
    t[CFG_HATCHING] = &kHatchingCategory;
    t[CFG_WATERMARK] = &kWatermarkCategory;
    t[CFG_VIEW] = &kViewCategory;
    t[CFG_INITIAL_WINDOW] = &kInitialWindowCategory;
    t[CFG_TOOL] = &kToolCategory;
    return t;
}();

bool IsNoCategory(uint32_t c) {
    return c >= CFG_CATEGORY_COUNT || c == 3 || c == 6 || c == 18 || c == 20;
}

const Category* Find(uint32_t c) {
    return IsNoCategory(c) ? nullptr : kCategories[c];
}

// Writes a category from its live record; false when a write failed.
bool WriteCategory(uint32_t c) {
    const Category* cat = Find(c);
    if (!cat || !cat->write) return true;
    return cat->write(nullptr, 1) == 0;
}

template <class T> T& Field(void* rec, uint32_t off) {
    return *reinterpret_cast<T*>(static_cast<char*>(rec) + off);
}
template <class T> const T& Field(const void* rec, uint32_t off) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(rec) + off);
}

} // namespace

void* CFG_GetDefaults(CFG_Category category, uint32_t reload) {
    const Category* cat = Find(category);
    if (!cat || !cat->read) {
        Log(MSG_UNKNOWN_GET, static_cast<VXLPARAM>(category), "cfg");
        return nullptr;
    }
    return cat->read(reload);
}

VXSTATUS CFG_SetDefaults(CFG_Category category, const void* record, uint32_t write) {
    if (category == CFG_DASHED_LINES || category == CFG_API) return 0;
    const Category* cat = Find(category);
    if (!cat || !cat->write) {
        Log(MSG_UNKNOWN_SET, static_cast<VXLPARAM>(category), "cfg");
        return -1;
    }
    // A record's keys reach the file in one replacement of it.
    if (!write || SettingsPath().empty()) return cat->write(record, write);
    const std::string path = SettingsPath();
    os::profile::BeginBatch(path);
    const VXSTATUS r = cat->write(record, write);
    return os::profile::EndBatch(path) ? r : -1;
}

VXSTATUS CFG_RefreshIniValues(CFG_Category category) {
    if (IsNoCategory(category) || category == CFG_SCAN || category == CFG_DGN_FONTS ||
        category == CFG_HATCHING) {
        Log(MSG_UNKNOWN_GET, static_cast<VXLPARAM>(category), "cfg");
        return -1;
    }
    if (category != CFG_PRINT) return 0;
    if (!SettingsExists()) return 0;
    return RefreshSection(SettingsPath(), "print") ? 1 : 0;
}

VXSTATUS CFG_OpenLib(void) try {
    std::string name = os::profile::GetSystemString("Vexilor", "INI Filename", "");
    if (!name.empty()) {
        ChooseSettingsFile(os::path::FromWindows(name));
        return 0;
    }
    std::string base;
    if (!Text(ID_IMAGE_INI, base)) base = "image.ini";
    std::string engineFile = os::path::Join(EngineDir(), base);
    if (os::path::Exists(engineFile)) {
        std::string sec, key;
        int32_t perUser = 0;
        if (Text(ID_SYSTEM, sec) && Text(ID_USER_PROFILE_PATH, key)) {
            IniCopy copy;
            FILE* f = fopen(engineFile.c_str(), "rb");
            if (f) {
                std::string data;
                char buf[65536];
                size_t n;
                while ((n = fread(buf, 1, sizeof buf, f)) > 0)
                    data.append(buf, n);
                fclose(f);
                copy.Parse(data.data(), data.size());
            }
            const IniEntry* e = copy.Find(sec.c_str(), key.c_str());
            perUser = e ? Atoi(e->value.c_str()) : 0;
        }
        if (perUser == 0) ChooseSettingsFile(engineFile);
        return 0;
    }
    std::string winFile = os::path::Join(os::folders::Windows(), base);
    if (os::path::Exists(winFile)) ChooseSettingsFile(winFile);
    // With no file in either folder the per-user file is used, so that a shared or
    // read-only engine folder is never where one user's settings land.
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_CloseLib(void) {
    bool ok = true;
    static const uint32_t kFirst[] = {
        CFG_SESSION,        CFG_TEXT_SEARCH, CFG_COLOR_PALETTE, CFG_PRINT,       CFG_INITIAL_WINDOW,
        CFG_UI_PREFERENCES, CFG_UTILITIES,   CFG_WATERMARK,     CFG_DEVICE_MODE, CFG_3D};
    for (uint32_t c : kFirst) {
        const Category* cat = Find(c);
        if (cat && cat->pendingBit && (Pending() & cat->pendingBit)) ok &= WriteCategory(c);
    }
    ok &= MruWrite();
    if (Pending()) {
        if (!CFG_UIconfigured(CFG_UISW_NO_SAVE_NOTICE))
            MSG_DispInfo(MSG_SAVE_NOTICE, 0x28, 0, 0);
        struct Late {
            uint32_t bit;
            uint32_t category;
        };
        static const Late kLate[] = {{0x1, CFG_SYSTEM},
                                     {0x1, CFG_INITIAL_WINDOW},
                                     {0x2, CFG_FILE},
                                     {0x4, CFG_VIEW},
                                     {0x80, CFG_HPGL},
                                     {0x800, CFG_ASCII_TEXT},
                                     {0x1000, CFG_TOOL},
                                     {0x2000, CFG_FORMATTED_TEXT},
                                     {0x400000, CFG_LOCALE},
                                     {0x800000, CFG_WATERMARK},
                                     {0x1000000, CFG_MEASUREMENT_WINDOW},
                                     {0x2000000, CFG_PAGE_SIZES},
                                     {0x20000000, CFG_3D}};
        uint32_t pending = Pending();
        for (const Late& l : kLate)
            if (pending & l.bit) ok &= WriteCategory(l.category);
    }
    for (uint32_t c = 0; c < CFG_CATEGORY_COUNT; ++c) {
        const Category* cat = Find(c);
        if (cat && cat->close) cat->close();
    }
    MruClose();
    vx::penmap::ClosePenMaps();
    vx::masks::CloseMasks();
    DropCachedCopy();
    ClearPending(0xFFFFFFFFu);
    ResetSettingsFile();
    return ok ? 0 : -1;
}

char* CFG_ParseDeviceEntry(const char* entry, int32_t length, char* buffer) {
    if (!buffer) return nullptr;
    size_t n = 0;
    if (entry && length > 0) n = strnlen(entry, static_cast<size_t>(length));
    if (entry) memcpy(buffer, entry, n);
    buffer[n] = 0;
    char* p = buffer;
    for (int part = 0; part < 2; ++part) {
        char* comma = strchr(p, ',');
        if (!comma) return buffer + strlen(buffer);
        *comma = 0;
        p = comma + 1;
        while (*p == ' ')
            ++p;
    }
    return p;
}
