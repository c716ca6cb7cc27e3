// The font library's start and end, and its pool, made on first use.
#include "fnt_internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "os/font.h"
#include "os/gdi.h"
#include "vx/later.h"
#include "platform/sel_font_charsets.h"
#include "vx/cfg.h"
#include "vx/sel_cp.h"
#include "vx/sel_os.h"

namespace vx::fnt {

namespace {

FontLibrary g_fontLibrary = {nullptr, "Arial Unicode MS", 0, 0, 1, {{0, 1}, {0, 1}}};

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

FLR_FileSpec SpecOf(const char* full) {
    FLR_FileSpec s{};
    FLR_SplitPath(full, s.folder, s.name);
    return s;
}

struct ImportFiles {
    std::vector<FLR_FileSpec> files;
};

int32_t Collect(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    // Every description file of the folder but the one the library writes back.
    if (strcmp(spec->name, "fonts.fdi") != 0) reinterpret_cast<ImportFiles*>(user)->files.push_back(*spec);
    return 0;
}

void ImportDescriptions(FontPool* pool, const char* setting) {
    FLR_FileSpec s = SpecOf(setting);
    if (strcasecmp(s.name, "fonts.fdi") == 0) {
        FNT_PoolImportFont(pool, &s);
        return;
    }
    ImportFiles found;
    char mask[FLR_FULLNAME_SIZE + 2] = {};
    FLR_FullFileName(mask, s.folder, "*.fdi");
    FLR_EnumFileList(mask, Collect, 0, VXLPARAM(&found));
    for (const FLR_FileSpec& f : found.files) FNT_PoolImportFont(pool, &f);
}

int AnyFace(const os::font::EnumLogFontExA*, const os::font::NewTextMetricExA*, uint32_t, intptr_t found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Whether the screen has a face of that name.
bool ScreenHasFace(const char* face) {
    os::font::LogFontA want;
    want.charSet = 1;
    const size_t n = strnlen(face, sizeof want.faceName - 1);
    memcpy(want.faceName, face, n);
    bool found = false;
    os::gdi::HDC dc = os::gdi::GetDC(0);
    os::font::EnumFontFamiliesExA(dc, &want, AnyFace, intptr_t(&found), 0);
    if (dc) os::gdi::ReleaseDC(0, dc);
    return found;
}

} // namespace

FontLibrary& Library() { return g_fontLibrary; }

namespace {
// Atomic because kept set-ups are per thread; counting starts at 1 so that 0 is "none kept".
std::atomic<uint64_t> g_fontChanges{1};
} // namespace

uint64_t FontChanges() { return g_fontChanges.load(std::memory_order_relaxed); }
void NoteFontChange() { g_fontChanges.fetch_add(1, std::memory_order_relaxed); }

FontPool* CurrentPool() { return g_fontLibrary.pool; }

FontPool* EnsurePool() {
    if (g_fontLibrary.pool) return g_fontLibrary.pool;
    const CFG_SystemSettings* sys = System();
    if (!sys) return nullptr;
    FLR_FileSpec db = SpecOf(sys->fontDatabase);
    FontPool* pool = FNT_PoolCreate(&db);
    if (!pool) return nullptr;
    g_fontLibrary.pool = pool;
    if (sys->fontDatabaseImport[0]) ImportDescriptions(pool, sys->fontDatabaseImport);
    return pool;
}

} // namespace vx::fnt

using namespace vx::fnt;

VXSTATUS FNT_OpenLib(void) {
    // The settings read remap tables and script names through the library from here on; every
    // member owned here is set in this one call, since a member left NULL gets its stand-in.
    vx::later::Fonts hooks{};
    BindRemapHooks(&hooks);
    BindScriptHooks(&hooks);
    vx::later::Set(hooks);
    FontLibrary& lib = g_fontLibrary;
    lib.dialogFont = lib.scriptDialogFont = 0;
    lib.scriptCharset = 1;
    if (SEL_OS_GetPlatform() >= 4) {
        // The system's window fonts are the host's here and already carry the system's
        // character set, so there is nothing to write back; the Unicode face is checked.
        if (lib.uiUnicodeFace[0] && !ScreenHasFace(lib.uiUnicodeFace)) {
            const CFG_SystemSettings* sys = System();
            snprintf(lib.uiUnicodeFace, sizeof lib.uiUnicodeFace, "%s", sys ? sys->dialogBoxFontFace : "");
        }
    }
    vx::selfnt::SetUnicodeFaceName(lib.uiUnicodeFace);
    SEL_UpdateUIUnicodeFont();
    return 0;
}

VXSTATUS FNT_CloseLib(void) {
    if (FontPool* pool = g_fontLibrary.pool) {
        const CFG_SystemSettings* sys = System();
        if (sys && sys->fontDatabaseImport[0]) {
            FLR_FileSpec s = SpecOf(sys->fontDatabaseImport);
            if (strchr(s.name, '*')) snprintf(s.name, sizeof s.name, "fonts.fdi");
            FNT_PoolExportFont(pool, -1, &s);
        }
        FNT_PoolDestroy(pool);
        g_fontLibrary.pool = nullptr;
    }
    return FNT_DestroyDialogFont();
}
