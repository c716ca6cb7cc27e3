#include "os/os.h"

namespace os {
namespace {
struct OsState {
    uint32_t lastError = 0;
} g_os;
} // namespace

uint32_t GetLastError() { return g_os.lastError; }
void SetLastError(uint32_t code) { g_os.lastError = code; }

} // namespace os
