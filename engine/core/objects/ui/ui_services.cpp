// What the UI configuration modules ask of the command table, the document model and the
// settings: the module's export when the process holds one, else the answer of an absent
// module. Tests and later subsystems install their own.
#include <cstring>

#include "os/folders.h"
#include "os/module.h"
#include "os/path.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/fmt.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/islini.h"
#include "vx/msg.h"
#include "vx/later.h"
#include "vx/services.h"


namespace vx::ui {
namespace {

// Gives the UI configuration modules one table of functions through which they reach commands,
// settings, recent files, fonts and folders. The small adapters here fit the engine's own calls to
// the signatures of that table, and kDefaults lists them. Callers go through Svc(), which returns
// the live table, and SetUiConfigServices changes that table. The helpers at the end decode tag
// values, bring language names to one spelling and find the core module's handle.
int32_t DefSetProperty(int32_t id, int32_t p, VXLPARAM v) {
    CSL_SetCommandProperty(id, p, v);
    return 0;
}
// The table passes the key before the modifiers, while CSU_GetCommandAccelerator takes them the
// other way round.
int32_t DefGetAccel(int32_t* k, int32_t* m, int32_t id) { return CSU_GetCommandAccelerator(m, k, id); }
int32_t DefCheckEnabling(VXLPARAM w, VXLPARAM v, int32_t id, int32_t f) {
    return CSL_CheckCommandEnabling(reinterpret_cast<OBJ_Object*>(w), reinterpret_cast<OBJ_Object*>(v), id, f);
}
int32_t DefTestCommand(OBJ_Object* o, int32_t id, int32_t f) { return ISL_TestCommand(o, id, f); }
int32_t DefIsDetail(OBJ_Object* o) { return o ? FMT_IsDetalFormat(o) : 0; }
int32_t DefMruCount() { return ISLINI_GetMRUNum(); }
int32_t DefMruName(int32_t i, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return -1;
    CFG_FileEntry e{};
    if (ISLINI_GetMRUFilename(int16_t(i), &e) != 0) return -1;
    std::string full = e.folder[0] ? os::path::Join(e.folder, e.name) : std::string(e.name);
    // One byte is kept for the terminator, so a 300-byte path in a 260-byte buffer is cut to 259
    // bytes and still returns 0.
    size_t n = std::min(full.size(), size_t(size) - 1);
    memcpy(buffer, full.data(), n);
    buffer[n] = 0;
    return 0;
}
// The settings the UI modules read, from their category records.
int32_t DefSettingInt(const char* section, const char* key, int32_t def) {
    // Four settings live in category records and are matched by section and key together; any
    // other pair goes to the ini lookup. A missing record gives the caller's default.
    std::string k = std::string(section) + "/" + key;
    if (k == "User Interface Preferences/Button Size" || k == "User Interface Preferences/Button Graying") {
        const auto* u = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
        if (!u) return def;
        // The last letter tells the two keys apart: "Button Size" ends in e and "Button Graying"
        // in g. The pair below works the same way, with p for stamp and r for banner. A new key in
        // either test must keep this distinct.
        return k.back() == 'e' ? u->buttonSize : u->buttonGraying;
    }
    if (k == "WATERMARK/prompt before stamp" || k == "WATERMARK/prompt before banner") {
        const auto* w = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        if (!w) return def;
        return k.back() == 'p' ? w->promptBeforeStamp : w->promptBeforeBanner;
    }
    return CFG_IniGetInt(section, key, def, nullptr);
}
const CFG_InitialWindowSettings* Windows() {
    return static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}
int32_t DefDockSide(int32_t key, int32_t def) {
    const CFG_InitialWindowSettings* w = Windows();
    if (!w) return def;
    // Any key other than 1 and 2 gets the type of the 3D bar.
    return key == 1 ? w->ribbonWindowType : key == 2 ? w->toolWindowType : w->bar3DWindowType;
}
void DefDockLocation(int32_t key, int32_t* x, int32_t* y) {
    const CFG_InitialWindowSettings* w = Windows();
    // Without the record both coordinates come back as 0, so the outputs are set on either path.
    const int32_t* at = !w ? nullptr : key == 1 ? w->ribbonWindowLocation : w->toolWindowLocation;
    *x = at ? at[0] : 0;
    *y = at ? at[1] : 0;
}
void DefCheckWinCoords(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    vx::later::Get().views.checkWinCoords(x, y, w, h);
}
std::string DefConfigured() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // A profile file named in the system settings wins; otherwise image.cfg in the engine folder
    // is used.
    if (s && s->interfaceProfileFile[0]) return s->interfaceProfileFile;
    return os::path::Join(os::folders::Engine(), "image.cfg");
}
std::string DefEngine() { return os::folders::Engine(); }
int32_t DefMenuBarHidden() { return 0; }
VXHANDLE DefDialogFont() { return FNT_GetDialogFont(); }
VXHANDLE DefCreateDialogFont(VXHANDLE f) { return FNT_CreateDialogFont(f); }

// The entries are matched to the table's members by position. Neighbours with the same signature,
// such as DefConfigured and DefEngine, could be swapped without a compile error, so keep the order
// of the declaration.
const UiConfigServices kDefaults = {
    CSL_AddExternalCommand, DefSetProperty, CSL_GetCommandProperty, CSU_SetCommandAccelerator,
    CSU_RemoveCommandAccelerator, DefGetAccel, CSL_APIOverrideCommandEnabling, DefCheckEnabling, DefTestCommand, DefIsDetail, DefMruCount, DefMruName,
    DefSettingInt, DefDockSide, DefDockLocation, DefCheckWinCoords, DefConfigured, DefEngine,
    DefMenuBarHidden, DefDialogFont, DefCreateDialogFont,
};

struct UiSvcState {
    UiConfigServices services = kDefaults;
} g_uisvc;

} // namespace

void SetUiConfigServices(const UiConfigServices& given, UiConfigServices* previous) {
    vx::MergeServices(g_uisvc.services, given, kDefaults, previous);
}

const UiConfigServices& Svc() { return g_uisvc.services; }

// Decodes little-endian bytes whatever the host's byte order. Types 2 and 4 are widened without
// sign: a stored -2 comes back as 65534, and callers that expect negative ids must fold it
// themselves. Other types give 0, and data must hold as many bytes as the type reads.
int32_t TagValue(int32_t dataType, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (dataType == 3) return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    if (dataType == 2) return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8);
    if (dataType == 1) return p[0];
    if (dataType == 4) return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8);
    return 0;
}

// "English" and a null name both become "English (US)", the fallback CurrentLanguage also uses, so
// the two results can be compared as plain strings.
std::string LanguageName(const char* text) {
    if (!text) return "English (US)";
    return strcmp(text, "English") == 0 ? std::string("English (US)") : std::string(text);
}

std::string CurrentLanguage() {
    const char* name = MSG_QueryCurrentLanguageStr(2);
    return name && *name ? std::string(name) : std::string("English (US)");
}

uint32_t CoreModule() {
    // The initialiser runs once, on the first call, so the core dialogs are registered a single
    // time and under the same handle that later calls return.
    static uint32_t handle = [] {
        os::Handle h = os::module::GetModuleHandle("VX2_CORE");
        if (!h) h = os::Handle(0x7C0FE001u);
        RegisterCoreDialogs(h);
        return h;
    }();
    return handle;
}

} // namespace vx::ui
