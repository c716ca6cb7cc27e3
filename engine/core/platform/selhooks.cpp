// Hook points onto neighbouring modules. The calls are weak references: a module that is
// linked into the core answers, one that is not leaves the hook without effect.
#include "selhooks.h"

#include "os/bitmap.h"
#include "os/profile.h"
#include "vx/rmm.h"
#include "vx/sel.h"

extern "C" {
__attribute__((weak)) void MSG_InitStringSubsystem(void);
__attribute__((weak)) int32_t MSG_AddStringFamily(int32_t, const char*, const char*);
__attribute__((weak)) const char* MSG_QueryCurrentLanguageStr(int32_t);
__attribute__((weak)) int32_t MSG_LogMsgLine(uint16_t, VXLPARAM, VXLPARAM);
__attribute__((weak)) int32_t MSG_LogMsg_Named(int32_t, uint16_t, VXLPARAM, VXLPARAM, const char*, int);
__attribute__((weak)) int32_t MSG_GetCurMode(void);
__attribute__((weak)) const char* MSG_GetProductName(void);
__attribute__((weak)) void FLR_S6CloseRead(void);
}

namespace vx::rmm {
__attribute__((weak)) void Reset();
__attribute__((weak)) void ResetCounters();
} // namespace vx::rmm

namespace vx::msg {
__attribute__((weak)) void ResetDisplay();
__attribute__((weak)) int32_t LogCount();
} // namespace vx::msg

namespace vx::selhook {

namespace {
constexpr uint16_t kMsgText = 34051;   // "%s"
constexpr int32_t kModeUnregistered = 6;
} // namespace

void ResetMemory() {
    if (&vx::rmm::Reset) vx::rmm::Reset();
}

void ClearMemoryCounters() {
    if (&vx::rmm::ResetCounters) vx::rmm::ResetCounters();
}

int32_t HeapWalk() { return RMM_HeapWalk(); }

void InitStrings() {
    if (&MSG_InitStringSubsystem) MSG_InitStringSubsystem();
}

void AddLanguageFamily(const char* folder, const char* pattern) {
    if (&MSG_AddStringFamily) MSG_AddStringFamily(0, folder, pattern);
}

std::string LanguageHelpFile() {
    const char* name = &MSG_QueryCurrentLanguageStr ? MSG_QueryCurrentLanguageStr(10) : nullptr;
    return name ? name : "";
}

void ResetMessageLog() {
    if (&vx::msg::ResetDisplay) vx::msg::ResetDisplay();
}

int32_t LogEntryCount() { return &vx::msg::LogCount ? vx::msg::LogCount() : 0; }

int32_t CurrentMessageMode() { return &MSG_GetCurMode ? MSG_GetCurMode() : kModeUnregistered; }

std::string ProductName() {
    const char* name = &MSG_GetProductName ? MSG_GetProductName() : nullptr;
    return name ? name : "";
}

void LogLine(uint16_t id, const char* text) {
    if (&MSG_LogMsgLine) MSG_LogMsgLine(id, reinterpret_cast<VXLPARAM>(text), 0);
}

void LogEntry(uint16_t id, const char* text) {
    if (&MSG_LogMsg_Named)
        MSG_LogMsg_Named(-1, id ? id : kMsgText, reinterpret_cast<VXLPARAM>(text), 0, __FILE__, __LINE__);
}

void FreeS6Buffers() {
    if (&FLR_S6CloseRead) FLR_S6CloseRead();
}

// Read from the settings file's System section until the settings library answers.
int32_t SystemSettingInt(const char* key, int32_t def) {
    return os::profile::GetInt(SEL_GetINIFilename(), "System", key, def);
}

std::string SystemSettingText(const char* key) {
    return os::profile::GetString(SEL_GetINIFilename(), "System", key, "");
}

// No text measuring without a drawing layer.
int32_t MeasureText(VXHANDLE, const char*, int32_t) { return 0; }

// A headless screen of 1024 x 768 until a window layer reports the desktop.
void ScreenSize(int32_t* width, int32_t* height) {
    *width = 1024;
    *height = 768;
}

// The device's colour count: -1 beyond 256 colours, as devices report it.
int32_t ScreenColours() {
    os::bitmap::HDC dc = os::bitmap::GetDC(0);
    int bits = os::bitmap::GetDeviceCaps(dc, os::bitmap::BITSPIXEL);
    os::bitmap::ReleaseDC(0, dc);
    return bits <= 0 || bits > 8 ? -1 : 1 << bits;
}

// No window layer yet: there is no frame window to destroy.
void DestroyFrameWindow() {}

} // namespace vx::selhook
