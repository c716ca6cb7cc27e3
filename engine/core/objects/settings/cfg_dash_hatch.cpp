// The dash table (category 10) from "Dashed Lines" and the hatch table (category 23) from
// the hatch pattern file, each with their built-in entries.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "objects/settings/cfg_parsed.h"
#include "os/folders.h"
#include "os/path.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/alloc_guard.h"

using namespace vx::cfg;

namespace {

constexpr uint32_t kPendingDash = 0x400;
constexpr size_t kMaxHatchLine = 253;

struct DashCfgState {
    bool dashRead = false, hatchRead = false;
    CFG_DashRecord* dashes = nullptr;
    void* hatches = nullptr;
    // The element library's routines that free what it built: kept with the tables, so that a
    // table outliving the library's entries in the later-modules record is still freed.
    void (*destroyDashes)(CFG_DashRecord*) = nullptr;
    void (*destroyHatches)(void*) = nullptr;
} g_dashcfg;

void OwnTables() {
    const vx::later::Elements& e = vx::later::Get().elements;
    if (g_dashcfg.dashes && !g_dashcfg.destroyDashes) g_dashcfg.destroyDashes = e.destroyDashTable;
    if (g_dashcfg.hatches && !g_dashcfg.destroyHatches) g_dashcfg.destroyHatches = e.destroyHatchTable;
}

std::vector<std::string> Tokens(const char* text, const char* separators) {
    std::vector<std::string> out;
    const char* p = text;
    while (*p) {
        while (*p && strchr(separators, *p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !strchr(separators, *p)) ++p;
        out.emplace_back(start, p);
    }
    return out;
}

void DestroyDashes() {
    OwnTables();
    if (g_dashcfg.dashes && g_dashcfg.destroyDashes) g_dashcfg.destroyDashes(g_dashcfg.dashes);
    g_dashcfg.dashes = nullptr;
    g_dashcfg.destroyDashes = nullptr;
}

void DestroyHatches() {
    OwnTables();
    if (g_dashcfg.hatches && g_dashcfg.destroyHatches) g_dashcfg.destroyHatches(g_dashcfg.hatches);
    g_dashcfg.hatches = nullptr;
    g_dashcfg.destroyHatches = nullptr;
}

struct BuiltInDash {
    uint16_t nameId, stringId;
    int32_t unit;
    uint8_t pattern;
    uint8_t count;
    double lengths[6];
    const char* fallback;   // when the language file has no name
};
const BuiltInDash kBuiltInDashes[] = {
    {674, 1077, CFG_UNIT_CM, 0, 0, {}, "Solid"},
    {983, 983, CFG_UNIT_MM, 1, 2, {4.0, -2.0}, "Dashed"},
    {1030, 1030, CFG_UNIT_MM, 1, 2, {0.2, -1.0}, "Dotted"},
    {984, 984, CFG_UNIT_MM, 1, 4, {4.0, -2.0, 0.2, -1.0}, "Dash Dot"},
    {985, 985, CFG_UNIT_MM, 1, 6, {4.0, -2.0, 0.2, -1.0, 0.2, -1.0}, "Dash Dot Dot"},
};

// Fills a record from a definition "pattern, unit, lengths..."; false when the lengths do
// not alternate (the record then gets the fallback of one very long dash).
bool Define(CFG_DashRecord& r, const char* value) {
    std::vector<std::string> t = Tokens(value, " \t,");
    if (!t.empty()) r.pattern = static_cast<uint8_t>(Atoi(t[0].c_str()));
    if (t.size() > 1) r.unit = CFG_ParseUnitWord(t[1].c_str());
    size_t n = 0;
    bool good = true;
    for (size_t i = 2; i < t.size() && n < 40; ++i, ++n) {
        double v = Atof(t[i].c_str());
        if ((n % 2 == 0 && v < 0.0) || (n % 2 == 1 && v > 0.0)) good = false;
        r.lengths[n] = v;
    }
    if (!good) {
        memset(r.lengths, 0, sizeof r.lengths);
        r.lengths[0] = 1000.0;
        r.count = 2;
        return false;
    }
    r.count = static_cast<uint8_t>(n);
    return true;
}

void* DashRead(uint32_t reload) {
    if (g_dashcfg.dashRead && !reload) return g_dashcfg.dashes;
    g_dashcfg.dashRead = true;
    const vx::later::Elements& nb = vx::later::Get().elements;
    DestroyDashes();
    // Dash records belong to the element library: without it there is no table.
    if (!VX_LATER_FILLED(elements, copyDash)) return nullptr;
    for (const BuiltInDash& b : kBuiltInDashes) {
        CFG_DashRecord proto{};
        std::string name;
        if (!Text(b.nameId, name) || name.empty()) name = b.fallback;
        CopyText(proto.name, 20, name);
        proto.stringId = b.stringId;
        proto.unit = b.unit;
        proto.pattern = b.pattern;
        proto.count = b.count;
        memcpy(proto.lengths, b.lengths, sizeof b.lengths);
        CFG_DashRecord* r = nb.copyDash(&proto);
        if (!r) {
            Log(M_DASH_NO_MEMORY, 0, "dashcfg");
            return g_dashcfg.dashes;
        }
        r->members = nullptr;
        if (!g_dashcfg.dashes) {
            r->id = 0;
            r->next = nullptr;
            g_dashcfg.dashes = r;
        } else {
            nb.appendDash(g_dashcfg.dashes, r);
        }
    }
    OwnTables();
    if (!SettingsExists()) return g_dashcfg.dashes;
    ClearPending(kPendingDash);
    char keys[kMaxLine + 1];
    keys[0] = keys[1] = 0;
    if (CFG_GetSectionTags(S_DASH, keys, sizeof keys, nullptr) != 0) return g_dashcfg.dashes;
    for (const char* key = keys; *key; key += strlen(key) + 1) {
        char value[kMaxLineBuf];
        if (CFG_ReadIniStringByKeyText(S_DASH, key, "", value, sizeof value, nullptr) != 0 || !value[0]) continue;
        CFG_DashRecord* r = nb.dashByName(g_dashcfg.dashes, key);
        if (!r) {
            r = nb.createDash();
            if (!r) {
                Log(M_DASH_NO_MEMORY, 0, "dashcfg");
                return g_dashcfg.dashes;
            }
            CopyText(r->name, sizeof r->name, key);
            r->stringId = 0;
            nb.appendDash(g_dashcfg.dashes, r);
        }
        if (!Define(*r, value)) Log(M_BAD_DASH, reinterpret_cast<VXLPARAM>(r->name), "dashcfg");
    }
    return g_dashcfg.dashes;
}

void DashClose() {
    DestroyDashes();
    g_dashcfg.dashRead = false;
}

// ---- Hatch patterns -----------------------------------------------------------------------

struct BuiltInHatch {
    const char* name;
    double angle;
    double dy;
    uint32_t colour;
    double secondAngle;   // < 0: one family
};
const BuiltInHatch kBuiltInHatches[] = {
    {"BITMAP DEFAULT NONE", 0, 1.0, 0xFFFFFF, -1},  {"BITMAP DEFAULT 45", 0, 1.0, 0xFFFFFF, -1},
    {"BITMAP DEFAULT 90", 0, 1.0, 0xFFFFFF, -1},    {"BITMAP DEFAULT 0", 0, 1.0, 0xFFFFFF, -1},
    {"BITMAP DEFAULT DBL45", 0, 1.0, 0xFFFFFF, -1}, {"BITMAP DEFAULT DBL90", 0, 1.0, 0xFFFFFF, -1},
    {"BITMAP DEFAULT 135", 0, 1.0, 0xFFFFFF, -1},   {"VECTOR DEFAULT 45", 45, 10.0, 0xFFFFFF, -1},
    {"VECTOR DEFAULT 90", 90, 10.0, 0xFFFFFF, -1},  {"VECTOR DEFAULT 0", 0, 10.0, 0xFFFFFF, -1},
    {"VECTOR DEFAULT DBL45", 45, 10.0, 0xFF0000, 135}, {"VECTOR DEFAULT DBL90", 90, 10.0, 0xFF0000, 0},
    {"VECTOR DEFAULT 135", 135, 10.0, 0xFFFFFF, -1},
};

void AddBuiltInHatches() {
    if (!VX_LATER_FILLED(elements, addHatch)) return;
    for (const BuiltInHatch& b : kBuiltInHatches) {
        CFG_HatchLine line{};
        CopyText(line.name, sizeof line.name, b.name);
        line.angle = b.angle;
        line.dy = b.dy;
        line.colour = b.colour;
        line.kind = CFG_HATCH_BUILT_IN;
        line.count = 2;
        line.lengths[0] = 2.0;
        line.lengths[1] = -2.0;
        vx::later::Get().elements.addHatch(&g_dashcfg.hatches, &line);
        if (b.secondAngle >= 0) {
            line.angle = b.secondAngle;
            vx::later::Get().elements.addHatch(&g_dashcfg.hatches, &line);
        }
    }
}

std::string HatchFilePath() {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    std::string name = sys ? std::string(sys->hatchPatternFile, strnlen(sys->hatchPatternFile, sizeof sys->hatchPatternFile))
                           : std::string();
    if (name.empty()) name = "image.pat";
    name = os::path::FromWindows(name);
    // A bare name is the engine folder's, never the current folder's.
    if (os::path::Basename(name) == name) name = os::path::Join(os::folders::Engine(), name);
    return name;
}

} // namespace

namespace vx::cfg {

// Reads hatch pattern lines from an open handle into the table.
void ReadHatchLines(OBJ_Object* handle, void** table) {
    const vx::later::Elements& nb = vx::later::Get().elements;
    std::string current;
    char buf[kMaxHatchLine + 1];
    while (FLR_GetLine(buf, sizeof buf, handle)) {
        buf[kMaxHatchLine] = 0;
        size_t len = strlen(buf);
        while (len && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = 0;
        const char* p = buf;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '*') {
            std::vector<std::string> t = Tokens(p + 1, " \t,*");
            if (t.empty()) continue;
            current = t[0].substr(0, 23);
            if (*table && nb.getHatch(*table, current.c_str(), 0))
                nb.removeHatchFamilies(*table, current.c_str(), 0);
            continue;
        }
        if (current.empty() || *p == ';' || *p == 0) continue;
        std::vector<std::string> t = Tokens(p, " \t,*");
        CFG_HatchLine line{};
        CopyText(line.name, sizeof line.name, current);
        double* head[5] = {&line.angle, &line.x, &line.y, &line.dx, &line.dy};
        for (size_t i = 0; i < 5 && i < t.size(); ++i) *head[i] = Atof(t[i].c_str());
        size_t n = 0;
        for (size_t i = 5; i < t.size() && n < 40; ++i) line.lengths[n++] = Atof(t[i].c_str());
        line.count = static_cast<uint8_t>(n);
        line.colour = 0xFFFFFF;
        line.kind = CFG_HATCH_FROM_FILE;
        nb.addHatch(table, &line);
    }
}

} // namespace vx::cfg

void* CFG_ReadHatchFile(void) try {
    DestroyHatches();
    std::string path = HatchFilePath();
    FLR_FileSpec spec{};
    CopyText(spec.name, sizeof spec.name, os::path::Basename(path));
    CopyText(spec.folder, sizeof spec.folder, os::path::Dirname(path));
    OBJ_Object* h = nullptr;
    if (!os::path::Exists(path) || FLR_OpenFile(&spec, FLR_READ, &h) != 0 || !h) return g_dashcfg.hatches;
    FLR_Buffer(h);
    ReadHatchLines(h, &g_dashcfg.hatches);
    FLR_Close(h);
    return g_dashcfg.hatches;
} VX_ON_ALLOC_FAILURE(nullptr)

namespace {

void* HatchRead(uint32_t reload) {
    if (g_dashcfg.hatchRead && !reload) return g_dashcfg.hatches;
    g_dashcfg.hatchRead = true;
    CFG_ReadHatchFile();
    AddBuiltInHatches();
    OwnTables();
    return g_dashcfg.hatches;
}

void HatchClose() {
    DestroyHatches();
    g_dashcfg.hatchRead = false;
}

} // namespace

constinit const Category vx::cfg::kDashedLinesCategory{DashRead, nullptr, DashClose, kPendingDash};
constinit const Category vx::cfg::kHatchingCategory{HatchRead, nullptr, HatchClose, 0};
