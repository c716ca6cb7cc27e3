// The DGN Fonts category: the font entry used for DGN drawings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "objects/settings/cfg_neighbours.h"
#include "objects/settings/cfg_parsed.h"
#include "vx/rmm.h"

using namespace vx::cfg;

namespace {

// Caches one font entry, a name with a number, taken from the numbered keys of the DGN fonts
// section. DgnRead builds it through ParseFont and returns the cached entry until a reload is
// asked for; DgnClose frees it and makes the next read start afresh. The category table publishes
// both and has no write function.
struct DgnFtCfgState {
    bool read = false;
    CFG_DgnFont* entry = nullptr;
} g_dgnftcfg;

// "\"name\", number": false unless both quotes and the comma are there.
bool ParseFont(const char* v, std::string& name, int16_t& number) {
    if (*v != '"') return false;
    const char* end = strchr(v + 1, '"');
    if (!end) return false;
    const char* p = end + 1;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') return false;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    name.assign(v + 1, end);
    number = static_cast<int16_t>(strtol(p, nullptr, 10));
    return true;
}

// After a failed allocation the null entry stays cached, so null comes back until reload is
// nonzero or DgnClose runs.
void* DgnRead(uint32_t reload) {
    if (g_dgnftcfg.read && !reload) return g_dgnftcfg.entry;
    g_dgnftcfg.read = true;
    if (g_dgnftcfg.entry) RMM_Free(g_dgnftcfg.entry);
    g_dgnftcfg.entry = static_cast<CFG_DgnFont*>(RMM_Alloc(1, sizeof(CFG_DgnFont)));
    if (!g_dgnftcfg.entry) return nullptr;
    memset(g_dgnftcfg.entry, 0, sizeof(CFG_DgnFont));
    if (!SettingsExists()) return g_dgnftcfg.entry;
    // A later valid key overwrites an earlier one: with DGNFont000 and DGNFont007 both valid,
    // DGNFont007 is kept.
    for (int n = 0; n < 50; ++n) {
        char key[16];
        snprintf(key, sizeof key, "DGNFont%03d", n);
        char value[kMaxLineBuf];
        if (CFG_ReadIniStringByKeyText(S_DGNFONTS, key, "", value, sizeof value, nullptr) != 0) continue;
        std::string name;
        int16_t number = 0;
        if (!ParseFont(value, name, number) || number == 0) continue;
        CopyText(g_dgnftcfg.entry->name, sizeof g_dgnftcfg.entry->name, name);
        g_dgnftcfg.entry->number = number;
    }
    return g_dgnftcfg.entry;
}

void DgnClose() {
    if (g_dgnftcfg.entry) RMM_Free(g_dgnftcfg.entry);
    g_dgnftcfg.entry = nullptr;
    g_dgnftcfg.read = false;
}

} // namespace

constinit const Category vx::cfg::kDgnFontsCategory{DgnRead, nullptr, DgnClose, 0};
