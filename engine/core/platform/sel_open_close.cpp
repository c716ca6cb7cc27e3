// Counted start and stop of the core: the first open builds the process-wide state, the
// last close tears it down and unloads every plug-in library.
#include <cstdio>

#include "sel_font_cache.h"
#include "imh_internal.h"
#include "msg_internal.h"
#include "rmm_internal.h"
#include "os/module.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"

namespace {

static struct LibState {
    int32_t openCount;
} g_lib;

// Built-in message 34183.
constexpr const char* kLeakReport =
    "MSG reports %ld messages logged.\nHEAPWALK reports %ld allocations not freed.";
constexpr uint32_t kTaskModal = 0x2000;

using VoidEntry = void (*)();
using IntEntry = int32_t (*)();

template <typename Fn>
void CallExport(VXHANDLE module, const char* entry) {
    if (!module) return;
    if (auto fn = reinterpret_cast<Fn>(vx::imh::OwnEntry(module, entry))) fn();
}

// Outside converters that keep state of their own are told before they are unloaded.
void CloseOutsideLibraries() {
    CallExport<IntEntry>(vx::imh::RowModule(vx::imh::kCdr), "iCDR_CloseLib");
    CallExport<VoidEntry>(vx::imh::RowModule(vx::imh::kCadpp), "CADPP_Shutdown");
    if (vx::imh::RowModule(vx::imh::kPdfExH)) PdfExH_LibClose();
}

} // namespace

extern "C" {

int32_t SEL_OpenLib(const char* languagePattern) {
    if (++g_lib.openCount != 1) return g_lib.openCount;
    vx::rmm::Reset();
    vx::imh::ClearTable();
    vx::imh::LoadExtensions();
    MSG_InitStringSubsystem();
    if (languagePattern && *languagePattern)
        MSG_AddStringFamily(0, SEL_GetSystemPath(), languagePattern);
    vx::msg::ResetDisplay();
    return g_lib.openCount;
}

int32_t SEL_CloseLib(int32_t level) {
    // An unmatched close leaves the engine closed; it never owes opens.
    if (g_lib.openCount <= 0) return 0;
    int32_t logged = vx::msg::LogCount();
    if (--g_lib.openCount != 0) return g_lib.openCount;
    FLR_S6CloseRead();
    vx::fnt::EmptyCache();
    CloseOutsideLibraries();
    int32_t inUse = 0;
    if (level >= 2) inUse = RMM_HeapWalk();
    if (level >= 3 && (MSG_GetCurMode() & 0x03) == 0x02) {
        char text[256];
        snprintf(text, sizeof text, kLeakReport, static_cast<long>(logged), static_cast<long>(inUse));
        const char* product = MSG_GetProductName();
        DLG_MessageBoxUI(0, text, product ? product : "", kTaskModal);
    }
    vx::rmm::ResetCounters();
    SEL_IMH_Free();
    return 0;
}

} // extern "C"
