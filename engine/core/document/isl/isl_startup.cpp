// Counted start-up and shut-down of the engine core: one table of paired steps, walked
// forwards by the first start-up and backwards by the last shut-down.
#include "fmt_internal.h"
#include "vx/later.h"
#include "vx/hel.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <iterator>

namespace {

// Brings the engine's modules up and down through a table whose rows hold a start function, a stop
// function or both. A counter lets several callers share one start, so calls in between only
// change the count. Steps that read settings depend on the settings row standing above them, which
// also keeps the settings open until those rows have stopped. A start that returns nonzero ends
// the walk, but several starts return 0 whatever their module does.
constexpr char kDefaultLanguage[] = "English (US)";
constexpr char kBuiltInLanguage[] = "QLEngUS";
constexpr MSGID kUIConfigFallback = 2969;
constexpr int32_t kEngineApiLibrary = 15;

struct IslSysState {
    int32_t starts = 0;
} g_islsys;

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

// Tries the chosen language twice, with 0 and then 1 as the second argument, before falling back
// to the built-in one. A missing locale record or an empty name selects the default language. The
// last result is ignored, so start-up goes on regardless.
void LoadLanguage() {
    const auto* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    const char* name = locale && locale->language[0] ? locale->language : kDefaultLanguage;
    if (MSG_LoadLanguage(name, 0)) return;
    if (MSG_LoadLanguage(name, 1)) return;
    MSG_LoadLanguage(kBuiltInLanguage, 0);
}

int32_t TraceLevel() {
    const auto* api = static_cast<const CFG_ApiSettings*>(CFG_GetDefaults(CFG_API, 0));
    return api ? api->traceLevel : 0;
}

// Builds the log's mode bits: logErrors below 1 gives 0x02, 1 gives 0x06 and higher values 0x0E,
// and a positive trace level adds 0x10. With logErrors 1 and trace level 3 the result is 0x16.
int32_t MessageMode(int32_t logErrors, int32_t traceLevel) {
    int32_t mode = logErrors < 1 ? 0x02 : logErrors == 1 ? 0x06 : 0x0E;
    if (traceLevel > 0) mode |= 0x10;
    return mode;
}

// Each row pairs a module's start with its stop; the stop order is the start order reversed.
VXSTATUS StartResources() { return vx::later::Get().resources.openLib(), 0; }
void StopResources() { vx::later::Get().resources.closeLib(); }

VXSTATUS StartRegistry() { return OBJ_ResetRegistry(); }
void StopRegistry() { OBJ_FreeRegistry(); }

// The log's mode comes from the settings, so the three share one row.
VXSTATUS StartSettings() {
    // Settings open first because the language choice and the log mode are both read from them; if
    // that fails, neither is attempted.
    if (VXSTATUS rc = CFG_OpenLib()) return rc;
    LoadLanguage();
    const CFG_SystemSettings* sys = System();
    int32_t perUser = CFG_IniGetInt("System", "User Profile Path", 0, nullptr);
    MSG_Login(SEL_GetLOGFilename(perUser), MessageMode(sys ? sys->logErrors : 0, TraceLevel()));
    return 0;
}
void StopSettings() {
    CFG_CloseLib();
    MSG_TermStringSubsystem();
    MSG_Logout();
}

VXSTATUS StartUINames() { return CFG_ReadCFGSection(7), 0; }

VXSTATUS StartFonts() { return FNT_OpenLib(); }
void StopFonts() { FNT_CloseLib(); }

// The same call serves both directions, with 0 as its second argument for the start and 1 for the
// stop.
VXSTATUS StartResolvers() { return VXSTATUS(ACL_Func(0, 0, 0, 0)); }
void StopResolvers() { ACL_Func(0, 1, 0, 0); }

VXSTATUS StartHeaders() { return HEL_OpenHeaderLib(); }
void StopHeaders() { HEL_CloseHeaderLib(); }

void StopDialogs() { DLG_CloseLib(); }

VXSTATUS StartCommands() { return CSL_CreateCommandList(), 0; }

VXSTATUS StartAccelerators() { return CSU_InitCommandAccelerators(), 0; }

VXSTATUS StartUI() { return vx::fmt::AfterUIConfig(CFG_ReadUIConfig()); }
void StopUI() { COM_UI_Destroy(); }

VXSTATUS StartClipboard() { return vx::later::Get().elements.registerClipboardFormat(), 0; }

VXSTATUS StartTiming() {
    const CFG_SystemSettings* sys = System();
    SEL_TIME_Init(uint32_t(sys ? sys->timing : 0));
    return 0;
}
void StopTiming() { SEL_TIME_Close(); }

VXSTATUS StartFormats() { return FMT_BuildFormatList(), 0; }

// The engine API library fills its record when loaded; absent, the stand-ins answer.
VXSTATUS StartEngineApi() {
    SEL_IMH_GetLibraryInstance(kEngineApiLibrary, nullptr);
    return 0;
}
void StopFormats() { FMT_DestroyFormatList(); }

// Documents still open go before the modules they use.
void StopDocuments() { CFG_WorkspaceDelete(); }

void StopPrinting() {
    PRN_FreePrintContext();
    CDL_FreeDevMode();
    // The renderer's start is the system settings' run-time word, where the layer drawing
    // and the matrix operations keep it.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The flag is taken from the settings record when there is one, otherwise from the views
    // table. The renderer is shut down only if the flag is set, and clearing it keeps a second
    // stop from doing so again.
    int32_t* started = sys ? &sys->vectorRendererStarted : vx::later::Get().views.vectorRendererFlag();
    if (started && *started) {
        NVE_Shutdown();
        *started = 0;
    }
}

VXSTATUS StartRecognition() { return RECOG_CreateResource(); }
void StopRecognition() { RECOG_DestroyResource(); }

// Moving a row changes both walks. Null means there is nothing to do in that direction; a row with
// only a stop, such as the one for open documents, is there to fix its place in the shut-down.
vx::fmt::StartupStep kSteps[] = {
    {"resources", StartResources, StopResources},
    {"object registry", StartRegistry, StopRegistry},
    {"settings, language and log", StartSettings, StopSettings},
    {"UI names", StartUINames, nullptr},
    {"fonts", StartFonts, StopFonts},
    {"resolvers", StartResolvers, StopResolvers},
    {"raster headers", StartHeaders, StopHeaders},
    {"shared dialogs", nullptr, StopDialogs},
    {"command list", StartCommands, CSL_DestroyCommandList},
    {"command accelerators", StartAccelerators, CSU_FreeCommandAccelerators},
    {"UI configuration", StartUI, StopUI},
    {"clipboard format", StartClipboard, nullptr},
    {"timing log", StartTiming, StopTiming},
    {"format list", StartFormats, StopFormats},
    {"engine API", StartEngineApi, nullptr},
    {"open documents", nullptr, StopDocuments},
    {"printing and vector renderer", nullptr, StopPrinting},
    {"recognition", StartRecognition, StopRecognition},
};

} // namespace

// A result of 1 raises a warning that names the interface profile file. The return value is 0 for
// any result, so the UI configuration can't stop the start-up.
VXSTATUS vx::fmt::AfterUIConfig(int32_t result) {
    if (result == 1) {
        const CFG_SystemSettings* sys = System();
        MSG_DispWarning_Named(-1, kUIConfigFallback, kUIConfigFallback,
                              VXLPARAM(sys ? sys->interfaceProfileFile : ""), 0, "islsys", 316);
    }
    return 0;
}

// Hands out the table itself and not a copy, so a row changed by the caller takes effect in the
// next walk. The count pointer may be null.
vx::fmt::StartupStep* vx::fmt::StartupSteps(size_t* count) {
    if (count) *count = std::size(kSteps);
    return kSteps;
}

int32_t vx::fmt::StartCount() { return g_islsys.starts; }

VXSTATUS ISL_InitializeSystem(int32_t) {
    if (++g_islsys.starts != 1) return 0;
    for (const vx::fmt::StartupStep& step : kSteps)
        if (step.start)
            if (VXSTATUS rc = step.start()) return rc;
    return 0;
}

VXSTATUS ISL_ShutdownSystem(void) {
    // Two start-ups need two shut-downs: the first takes the count from 2 to 1 and returns, the
    // second reaches 0 and runs the stops.
    if (--g_islsys.starts != 0) return 0;
    // The index is tested before it is decremented, so the unsigned value runs from 17 down to 0
    // for the 18 rows and the loop ends before it is used again.
    for (size_t i = std::size(kSteps); i-- > 0;)
        if (kSteps[i].stop) kSteps[i].stop();
    return 0;
}
