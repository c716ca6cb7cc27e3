// Counted start-up and shut-down of the engine core: the first start-up brings every
// module up, the last shut-down releases them in the reverse dependency order.
#include "fmtint.h"
#include "fmtseams.h"
#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace {

// Brings the engine up when the count in g_islsys goes from 0 to 1 and takes it down when it
// returns to 0; calls in between only change the count. Settings are opened early because the
// language, the log mode and the timing are read from them. A start-up step that fails with a
// status ends the sequence at once and hands that status to the caller.
constexpr char kDefaultLanguage[] = "English (US)";
constexpr char kBuiltInLanguage[] = "QLEngUS";
constexpr MSGID kUIConfigFallback = 2969;

struct IslSysState {
    int32_t starts = 0;
} g_islsys;

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

// Tries the configured language, or the default when none is set, in both modes of the loader
// before falling back to the built-in one.
void LoadLanguage() {
    const auto* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    const char* name = locale && locale->language[0] ? locale->language : kDefaultLanguage;
    if (MSG_LoadLanguage(name, 0)) return;
    if (MSG_LoadLanguage(name, 1)) return;
    MSG_LoadLanguage(kBuiltInLanguage, 0);
}

// Levels below 1 give 0x02, 1 gives 0x06 and higher ones 0x0E; tracing adds 0x10, so level 1 with
// tracing is 0x16.
int32_t MessageMode(int32_t logErrors, int32_t traceLevel) {
    int32_t mode = logErrors < 1 ? 0x02 : logErrors == 1 ? 0x06 : 0x0E;
    if (traceLevel > 0) mode |= 0x10;
    return mode;
}

} // namespace

int32_t vxfmt::StartCount() { return g_islsys.starts; }

VXSTATUS ISL_InitializeSystem(int32_t) {
    if (++g_islsys.starts != 1) return 0;
    const auto& s = vxfmt::FmtSeams();
    s.resOpenLib();
    if (VXSTATUS rc = OBJ_ResetRegistry()) return rc;
    if (VXSTATUS rc = s.openSettings()) return rc;
    LoadLanguage();
    const CFG_SystemSettings* sys = System();
    int32_t perUser = CFG_IniGetInt("System", "User Profile Path", 0, nullptr);
    MSG_Login(SEL_GetLOGFilename(perUser), MessageMode(sys ? sys->logErrors : 0, s.traceLevel()));
    s.readCfgSection(7);
    s.fontOpenLib();
    s.resolvers(0);
    if (VXSTATUS rc = s.openHeaderLib()) return rc;
    s.createCommandList();
    s.initAccelerators();
    // A result of 1 is only warned about; start-up goes on.
    if (s.readUIConfig() == 1) {
        sys = System();
        MSG_DispWarning_Named(-1, kUIConfigFallback, kUIConfigFallback,
                              VXLPARAM(sys ? sys->interfaceProfileFile : ""), 0, "islsys", 316);
    }
    s.registerClipboardFormat();
    sys = System();
    SEL_TIME_Init(uint32_t(sys ? sys->timing : 0));
    FMT_BuildFormatList();
    if (VXSTATUS rc = RECOG_CreateResource()) return rc;
    return 0;
}

VXSTATUS ISL_ShutdownSystem(void) {
    // After two start-ups the first shut-down takes the count to 1 and returns, and the second
    // does the release.
    if (--g_islsys.starts != 0) return 0;
    const auto& s = vxfmt::FmtSeams();
    RECOG_DestroyResource();
    PRN_FreePrintContext();
    CDL_FreeDevMode();
    // The renderer is shut down only if its flag says it was started; clearing the flag keeps a
    // later shut-down from repeating it.
    if (int32_t* started = s.vectorRendererFlag(); started && *started) {
        NVE_Shutdown();
        *started = 0;
    }
    s.destroyUI();
    s.fontCloseLib();
    s.resolvers(1);
    s.closeHeaderLib();
    DLG_CloseLib();
    SEL_TIME_Close();
    s.destroyCommandList();
    s.freeAccelerators();
    CFG_WorkspaceDelete();
    OBJ_FreeRegistry();
    FMT_DestroyFormatList();
    s.resCloseLib();
    // Settings, message strings and the log close last, so they stay open through the steps above.
    CFG_CloseLib();
    MSG_TermStringSubsystem();
    MSG_Logout();
    return 0;
}
