// Compiled UI configuration: the rebuild by the configuration compiler, full and per-section
// reads of the compiled file, the switch table and the values derived from it.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/never_destroyed.h"
#include "os/path.h"
#include "platform/flr/flr_internal.h"
#include "os/process.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/flr.h"
#include "vx/irpt.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/tfl.h"
#include "vx/alloc_guard.h"

using namespace vx::ui;

namespace {

// Loads the compiled UI configuration and answers switch queries from it. A full read first runs
// the compiler if the source is newer, then walks the file's top-level tags and hands the open
// file to one reader per section. Menus, boxes, names and commands go to readers declared in the
// internal header, while switch values land in one process-wide table kept here. One section can
// also be read again by itself. Queries combine the stored value with hidden commands, a block
// flag and the System settings, so an answer may differ from what the file holds. Before a read,
// the built-in initial values answer.
constexpr MSGID kMsgFallback = 2969;      // the configured file could not be read
constexpr int32_t kTopBuffer = 514;       // top-level values of up to 513 characters
constexpr int32_t kSectionBuffer = 99;    // member values of up to 98 characters

// One configurable switch. Values are unsigned and both min and max are themselves allowed, so
// CFG_UIsetConfigure can refuse a value without knowing the switch.
struct Switch {
    uint16_t id;
    uint32_t value, initial, min, max;
};

// Initial value and range of the rows, by id range.
struct Rows {
    uint32_t initial, max;
    std::vector<std::pair<uint16_t, uint16_t>> ids;
};

constexpr std::vector<Switch> BuildSwitches() {
    // Each row gives the initial value, the largest value and inclusive id pairs: {0, 2, {{79,
    // 80}}} yields switches 79 and 80, both starting at 0 and accepting 0 to 2. An id must not
    // appear twice, since Row returns the first match and would never reach the second.
    const Rows rows[] = {
        {1, 1, {{11, 20}, {22, 22}, {24, 24}, {27, 30}, {32, 55}, {57, 70}, {73, 78}, {81, 89}, {94, 95},
                {97, 97}, {105, 116}, {118, 118}, {122, 126}, {1010, 1012}, {1014, 1035}, {1042, 1043},
                {1046, 1059}, {1061, 1076}, {1079, 1081}, {1083, 1089}}},
        {0, 1, {{23, 23}, {25, 25}, {56, 56}, {90, 93}, {99, 101}, {103, 104}, {117, 117}, {119, 121},
                {1013, 1013}, {1040, 1041}, {1078, 1078}}},
        {0, 2, {{10, 10}, {21, 21}, {79, 80}, {98, 98}, {1036, 1039}, {1044, 1045}}},
        {2, 2, {{26, 26}, {31, 31}, {71, 71}, {1060, 1060}}},
        {1, 2, {{1090, 1090}}},
        {0, 0xFFFFFFFFu, {{72, 72}}},
    };
    std::vector<Switch> out;
    for (const Rows& r : rows)
        for (auto [a, b] : r.ids)
            for (uint32_t id = a; id <= b; ++id) out.push_back(Switch{uint16_t(id), r.initial, r.initial, 0, r.max});
    return out;
}

// Switches that read 0 while their command is hidden.
constexpr std::pair<int32_t, int32_t> kCommandTies[] = {
    {10, 1364},   {79, 1205},   {1015, 1078}, {1016, 1079}, {1017, 1249}, {1019, 1251},
    {1020, 1248}, {1021, 1250}, {1022, 1246}, {1023, 1244}, {1024, 1245}, {1025, 1254},
    {1026, 1253}, {1027, 1242}, {1028, 1241}, {1029, 1240}, {1030, 1239}, {1031, 1238},
    {1032, 1237}, {1033, 1243}, {1034, 1236}, {1035, 1235},
};

// Built while compiling: the process's start makes no list.
constexpr size_t kSwitchCount = BuildSwitches().size();
// A vector's memory cannot outlive constant evaluation, so the rows are built twice: once for the
// count that sizes the array, once for the values copied into it.
constexpr std::array<Switch, kSwitchCount> kSwitches = [] {
    std::array<Switch, kSwitchCount> out{};
    const std::vector<Switch> rows = BuildSwitches();
    std::copy(rows.begin(), rows.end(), out.begin());
    return out;
}();

struct ConfigState {
    std::array<Switch, kSwitchCount> switches = kSwitches;
    int32_t blockOverwrite = 0;
};
// Constant initialisation makes the table usable even from static initialisers of other source
// files, whatever order they run in.
constinit os::NeverDestroyed<ConfigState> g_configStore{};
constinit ConfigState& g_config = g_configStore.value;

// Searches linearly because the table follows the row groups and is not sorted by id. The result
// points into the live table, so writing through it changes the switch; an unknown id gives NULL,
// which callers must test.
Switch* Row(int32_t id) {
    for (Switch& s : g_config.switches)
        if (s.id == id) return &s;
    return nullptr;
}

const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }

// The System (or watermark) setting that decides a switch stored as 2; false when none does.
bool SettingFor(int32_t id, int32_t* out) {
    const CFG_SystemSettings* s = System();
    // Without System settings the answer is 0, but the switch still counts as decided, so the
    // stored 2 does not reach the caller.
    auto sys = [&](int32_t CFG_SystemSettings::*field) { *out = s ? s->*field : 0; return true; };
    switch (id) {
    case CFG_UISW_RASTERIZE_ON_SAVE: return sys(&CFG_SystemSettings::rasterizeOnSave);
    case CFG_UISW_STANDARD_SAVE_DIALOG: return sys(&CFG_SystemSettings::standardSaveDialog);
    case CFG_UISW_OVERWRITE_RASTER: return sys(&CFG_SystemSettings::overwriteRaster);
    case CFG_UISW_REMOVE_MERGED_LAYERS: return sys(&CFG_SystemSettings::removeMergedLayers);
    // Stored the other way round: the setting says whether to show the splash screen, the switch
    // whether to leave it out.
    case CFG_UISW_NO_SPLASH: *out = s ? (s->splashScreen == 0 ? 1 : 0) : 0; return true;
    case CFG_UISW_AUTO_EDIT_LAYER: return sys(&CFG_SystemSettings::autoCreateEditLayer);
    case CFG_UISW_STANDARD_OPEN_DIALOG: return sys(&CFG_SystemSettings::standardOpenDialog);
    case CFG_UISW_RASTERIZE_ON_DESKEW: return sys(&CFG_SystemSettings::rasterizeOnDeskew);
    case CFG_UISW_RASTERIZE_ON_DESPECKLE: return sys(&CFG_SystemSettings::rasterizeOnDespeckle);
    case CFG_UISW_RASTERIZE_ON_CROP: return sys(&CFG_SystemSettings::rasterizeOnCrop);
    case CFG_UISW_RASTERIZE_ON_RASTER: return sys(&CFG_SystemSettings::rasterizeOnRaster);
    case CFG_UISW_PROMPT_BEFORE_STAMP: *out = Svc().settingInt("WATERMARK", "prompt before stamp", 0); return true;
    case CFG_UISW_PROMPT_BEFORE_BANNER: *out = Svc().settingInt("WATERMARK", "prompt before banner", 0); return true;
    case CFG_UISW_EXPORT_LAYER_DIALOG: return sys(&CFG_SystemSettings::exportLayerDialogDisplayed);
    default: return false;
    }
}

// "image.cfg" -> "image.src"; a name of four characters or fewer, or another extension,
// only gets ".src" appended.
std::string SourcePath(const std::string& configured) {
    std::string base = os::path::Basename(configured);
    std::string p = configured;
    if (base.size() > 4) {
        std::string ext = base.substr(base.size() - 4);
        for (char& c : ext) c = char(tolower(uint8_t(c)));
        // The comparison uses a lower-case copy of the last four characters, so "/ui/Image.CFG"
        // becomes "/ui/Image.src" and the rest of the name keeps its case.
        if (ext == ".cfg") p.resize(p.size() - 4);
    }
    return p + ".src";
}

bool Readable(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

bool IsFile(const std::string& path) { return os::path::Exists(path) && !os::path::IsDirectory(path); }

// The compiler runs when the compiled file is missing and the source is there, or when
// the source was written later (full resolution times).
bool NeedsRebuild(const std::string& src, const std::string& cfg) {
    bool haveSrc = IsFile(src), haveCfg = IsFile(cfg);
    // With no source there is nothing to compile, even if the compiled file is missing too; the
    // read then fails and CFG_ReadUIConfig turns to the fallback file.
    if (!haveSrc) return false;
    if (!haveCfg) return true;
    if (!Readable(src) || !Readable(cfg)) return false;
    auto ts = os::path::Stat(src), tc = os::path::Stat(cfg);
    // Equal times count as up to date, and if either time cannot be had the compiled file is used
    // as it is.
    return ts && tc && ts->modifiedNs > tc->modifiedNs;
}

// Started by absolute path with an argument vector, and waited for: the file is read only
// once the compiler has finished with it.
void RunCompiler(const std::string& src, const std::string& cfg) {
    os::process::StartInfo info;
    info.program = os::path::Join(Svc().engineFolder(), "cfgforge");
    // Option and path form one argument each, so a path with spaces needs no quoting.
    info.args = {"-s" + src, "-c" + cfg};
    int rc = os::process::Run(info, kCompilerTimeoutMs);
    // A failure is only logged. The caller goes on to read whatever compiled file is there, and
    // that read decides whether the fallback is needed.
    if (rc != 0) {
        std::string line = "cfgforge: " + src + (rc == -2 ? " timed out" : " failed with status " + std::to_string(rc));
        MSG_WriteLogLine_Named(line.c_str(), __FILE__, __LINE__);
    }
}

bool OpenCompiled(const std::string& path, OBJ_Object** handle) {
    FLR_FileSpec spec{};
    std::string folder = os::path::Dirname(path), name = os::path::Basename(path);
    // The comparison is >= because the terminating 0 must fit as well: a field of N bytes takes at
    // most N - 1 characters. A longer path is refused rather than cut, since a cut one could name
    // another file.
    if (folder.size() >= sizeof spec.folder || name.size() >= sizeof spec.name || name.empty()) return false;
    memcpy(spec.folder, folder.c_str(), folder.size() + 1);
    memcpy(spec.name, name.c_str(), name.size() + 1);
    if (FLR_OpenFile(&spec, FLR_READ | FLR_BUFFERED, handle) != 0 || !*handle) return false;
    int32_t type = 0;
    // A file of another type is closed here, so the caller owns a handle only when the result is
    // true. On success the handle stands where ReadFile starts reading tags.
    if (TFL_ReadFileType(*handle, &type) < 0 || type != CFG_UI_FILETYPE) {
        FLR_Close(*handle);
        *handle = nullptr;
        return false;
    }
    return true;
}

// Steps over member tags up to the end tag; a tag error is the section's error.
int32_t SkipTo(OBJ_Object* h, int32_t endTag) {
    uint8_t buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        int32_t rc = TFL_ReadTag(h, &tag, &type, &len, buf, sizeof buf);
        // A value too long for the buffer does not matter here, as skipped values are never looked
        // at; other errors end the skip.
        if (rc == TFL_ERR_BUFFER) continue;
        if (rc != 0) return rc;
        if (TagNumber(tag) == endTag) return 0;
    }
}

// Tags are single bytes, so ids above 1000 are stored less 1000: tag 15 in section 123 sets switch
// 1015, while tag 15 in section 6 sets switch 15.
int32_t ReadSwitches(OBJ_Object* h, int32_t offset) {
    uint8_t buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(h, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        // The result is ignored on purpose of the loop: an unknown id or a value outside the range
        // leaves its switch unchanged and the following members are still read.
        if (type == 2 || type == 3) CFG_UIsetConfigure(t + offset, uint32_t(TagValue(type, buf)));
    }
}

int32_t ReadApiSection(OBJ_Object* h) {
    uint8_t buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(h, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        if (t == 48 && (type == 2 || type == 3)) Svc().apiOverride(TagValue(type, buf), 2, 1);
    }
}

// The reader of a section, or -1 when the section has none (it is skipped).
int32_t Dispatch(OBJ_Object* h, int32_t section, OBJ_Object* boxList, bool* known) {
    *known = true;
    switch (section) {
    case 1: return ReadCommandsSection(h);
    case 2: return ReadBoxesSection(h, boxList);
    case 3: return ReadLooseButton(h);
    case 4: return ReadApiSection(h);
    case 5: return ReadMenuBarSection(h);
    case 6: return ReadSwitches(h, 0);
    case 7: return ReadNamesSection(h);
    case 114: return ReadAcceleratorSection(h);
    case 116: case 117: case 118: case 119: return ReadSlotSection(h, section);
    case 123: return ReadSwitches(h, 1000);
    default:
        if (IsPopupSection(section)) return ReadPopupSection(h, section);
        *known = false;
        return 0;
    }
}

// One reading pass over the file: every section (only == 0) or one section; tag 80 loads
// the external bundle on a full pass only.
int32_t ReadFile(const std::string& path, int32_t only, OBJ_Object* boxList) {
    OBJ_Object* h = nullptr;
    if (!OpenCompiled(path, &h)) return -1;
    // Stays 0 unless a section reports an error. The first such error ends the pass, and sections
    // read before it remain in effect.
    int32_t result = 0;
    char value[kTopBuffer];
    while (true) {
        int32_t tag, type, len;
        if (TFL_ReadTag(h, &tag, &type, &len, value, sizeof value) != 0) break;  // end of file
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_RESOURCES) {
            if (only == 0 && type == TFL_TEXT) {
                // The bundle lies in the engine folder: a name that would lead out of it is refused.
                std::string name = value;
                // A refused name is passed over without an error: "skin.res" is loaded from the
                // engine folder, "../skin.res" is not, and the pass goes on in both cases.
                bool safe = !name.empty() && name.find('/') == std::string::npos &&
                            name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
                            name.find(':') == std::string::npos;
                if (safe) RES_LoadExternResource(os::path::Join(Svc().engineFolder(), name).c_str());
            }
            continue;
        }
        // This tag and the resource tag carry their value directly and have no members, so
        // skipping to an end tag here would swallow the section that follows.
        if (t == CFG_UI_TAG_SOURCE) continue;
        // A button ends with a tag of its own. Looking for the general end tag instead would run
        // past the button into later sections.
        int32_t endTag = t == 3 ? CFG_UI_TAG_ENDBUTTON : CFG_UI_TAG_END;
        int32_t rc;
        if (only != 0 && t != only) {
            rc = SkipTo(h, endTag);
        } else {
            bool known;
            rc = Dispatch(h, t, boxList, &known);
            if (!known) rc = SkipTo(h, endTag);
        }
        if (rc != 0) {
            result = rc;
            break;
        }
    }
    FLR_Close(h);
    return result;
}

} // namespace

namespace vx::ui {
std::string SourceFileFor(const std::string& configured) { return SourcePath(configured); }
void ResetSwitches() {
    g_config.switches = kSwitches;
    g_config.blockOverwrite = 0;
}
} // namespace vx::ui

int32_t CFG_ReadUIConfig(void) try {
    std::string cfg = Svc().configuredPath();
    std::string src = SourcePath(cfg);
    if (NeedsRebuild(src, cfg)) {
        RunCompiler(src, cfg);
        // The old menus and boxes are dropped so that the read below builds them from the newly
        // compiled file.
        CFG_DestroyUIConfig();
    }
    int32_t rc = ReadFile(cfg, 0, nullptr);
    // Reads the names section once more after the full pass. Its result is not used, so only the
    // full pass decides about the fallback.
    CFG_ReadCFGSection(7);
    if (rc == 0) return 0;
    MSG_LogMsg_Named(-1, kMsgFallback, VXLPARAM(cfg.c_str()), 0, __FILE__, __LINE__);
    int32_t fallback = ReadFile(os::path::Join(Svc().engineFolder(), "image.cfg"), 0, nullptr);
    // Returns 0 for the configured file, 1 when the fallback file was read instead, and otherwise
    // the fallback's error.
    return fallback == 0 ? 1 : fallback;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_ReadCFGSection(int32_t section) try {
    // Section numbers are byte-sized tags, and 0 must not get through because ReadFile takes it as
    // a request for every section.
    if (section <= 0 || section > 255) return -1;
    std::string cfg = Svc().configuredPath();
    OBJ_Object* probe = nullptr;
    // Opened once just to see that it can be read, before anything is destroyed: with an
    // unreadable file the existing boxes and menus stay.
    if (!OpenCompiled(cfg, &probe)) return -1;
    FLR_Close(probe);
    // Boxes and menu objects are cleared before their section is read again, so the new
    // definitions do not join the old ones.
    if (section == 2) DestroyButtonBoxes();
    if (section == 5) CFG_DestroyMenuObjs();
    return ReadFile(cfg, section, nullptr);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_ReadBoxSection(OBJ_Object* list) {
    // ReadFile takes a NULL list as the shared box list, so NULL is refused here. With a list
    // given, the existing boxes are not destroyed.
    if (!list) return -1;
    return ReadFile(Svc().configuredPath(), 2, list);
}

// Removes boxes and menus only. Switch values stay as they are until they are set again or
// ResetSwitches restores the initial table.
int32_t CFG_DestroyUIConfig(void) {
    DestroyButtonBoxes();
    CFG_DestroyMenuObjs();
    return 0;
}

// The compiler writes the configuration as source text into a file of its own; its lines
// go into the report between the report banners.
int32_t CFG_WriteCFGReport(OBJ_Object* storage, VXLPARAM) try {
    constexpr int32_t kKind = 1644;
    // Hides the shared constant of the same name, giving the report run 60 seconds instead of 30.
    constexpr uint32_t kCompilerTimeoutMs = 60000;
    OBJ_Object* h = IRPT_OpenStorage(storage, 1);
    if (!h) return -1;
    IRPT_WriteHeader(h, kKind);
    // A folder of our own, so that nobody can plant the compiler's output file.
    const char* tempRoot = FLR_GetTempPath();
    std::string dir = std::string(tempRoot && *tempRoot ? tempRoot : "/tmp") + "/cfgrept-XXXXXX";
    // mkdtemp replaces the six X characters in place, so dir holds the real folder name only after
    // this call and temp must be built after it.
    bool haveDir = mkdtemp(dir.data()) != nullptr;
    std::string temp = dir + "/report.txt";
    os::process::StartInfo info;
    info.program = os::path::Join(Svc().engineFolder(), "cfgforge");
    info.args = {"-r" + temp, "-c" + Svc().configuredPath()};
    int32_t rc = 0;
    if (haveDir && os::process::Run(info, kCompilerTimeoutMs) == 0) {
        std::ifstream in(temp, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            // getline splits at the line feed only, so a file with CR LF endings leaves a carriage
            // return at the end of each line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            IRPT_WriteLine(h, line.c_str());
        }
    } else {
        // The failure is written into the report itself, which still gets its footer and is
        // closed, and the caller also receives -1.
        IRPT_WriteLine(h, "The configuration compiler could not write the report.");
        rc = -1;
    }
    // The file goes first because rmdir removes only an empty folder. If the compiler wrote
    // nothing, unlink simply fails and the folder is still removed.
    if (haveDir) {
        unlink(temp.c_str());
        rmdir(dir.c_str());
    }
    IRPT_WriteFooter(h);
    if (FLR_Close(h) != 0) rc = -1;
    return rc;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_UIconfigured(int32_t id) {
    // Hidden commands win over everything below: with command 1078 hidden (state bit 4), switch
    // 1015 reads 0 even when its stored value is 1.
    for (auto [sw, command] : kCommandTies)
        if (sw == id && (Svc().checkEnabling(0, 0, command, 1) & 4)) return 0;
    Switch* s = Row(id);
    if (!s) return 0;
    if (id == CFG_UISW_OVERWRITE_RASTER && g_config.blockOverwrite) return 0;
    // This switch stores an id rather than on or off, so it is reduced to 0 or 1 here;
    // CFG_UIgetAlternateSplashScreenID gives the id.
    if (id == CFG_UISW_ALT_SPLASH) return s->value ? 1 : 0;
    if (id == CFG_UISW_HEADER_ROTATION) {
        const CFG_SystemSettings* sys = System();
        return sys ? sys->disableHeaderRotationOnLoad : 0;
    }
    int32_t setting;
    // A stored 2 leaves the decision to the user's settings. A switch that has no matching setting
    // returns the 2 itself, so callers cannot assume a plain 0 or 1.
    if (s->value == 2 && SettingFor(id, &setting)) return setting;
    return int32_t(s->value);
}

// An unknown id or a value outside the range returns -1 and changes nothing. A negative number
// cast to unsigned becomes very large and fails the range check, except on switch 72, whose range
// is the full 32 bits.
int32_t CFG_UIsetConfigure(int32_t id, uint32_t value) {
    Switch* s = Row(id);
    if (!s || value < s->min || value > s->max) return -1;
    s->value = value;
    return 0;
}

// Gives the stored value without the hidden-command, block or settings rules of CFG_UIconfigured,
// so a 2 stays 2. An unknown id reads 0, the same as a switch that is off.
int32_t CFG_GetUIOverride(int32_t id) {
    Switch* s = Row(id);
    return s ? int32_t(s->value) : 0;
}

uint32_t CFG_UIgetAlternateSplashScreenID(void) {
    Switch* s = Row(CFG_UISW_ALT_SPLASH);
    return s ? s->value : 0;
}

// A plain flag, not a counter: the last call wins, so one call with 0 lifts the block however
// often it was set. The stored switch value is untouched and applies again afterwards.
int32_t CFG_BlockOverWriteRaster(int32_t flag) {
    g_config.blockOverwrite = flag;
    return flag;
}
