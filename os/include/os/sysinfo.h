// Machine and process facts, and the emulated platform version.
#pragma once

#include <cstdint>
#include <string>
#include "os/export.h"

OS_API_BEGIN
namespace os::sysinfo {

struct MemoryStatus {
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;   // swap
    uint64_t availPageFile = 0;
};
MemoryStatus GlobalMemoryStatus();
// Emulate a machine's memory (tests of limits and estimates); nullptr reads the real one again.
void SetMemoryStatus(const MemoryStatus* emulated);

// The emulated platform version; defaults to NT 5.1.
struct Version {
    uint32_t major = 5;
    uint32_t minor = 1;
    bool nt = true;     // false for the 95/98/Me family
    uint32_t build = 2600;
};
Version GetVersion();
void SetVersion(const Version& v);

// Logical pixels per inch of the screen; 96 unless a host or a test sets them.
struct ScreenDpi {
    int32_t x = 96;
    int32_t y = 96;
};
ScreenDpi GetScreenDpi();
void SetScreenDpi(const ScreenDpi& dpi);

// The keyboard layout: the language id in the low word (and, as the platform gives it, in
// the high word too). It follows the locale (LC_ALL, LC_CTYPE, LANG: Hebrew 1037, Arabic
// 1025, ..., 1033 when unknown) until a host or a test sets a language; 0 reads the locale
// again. The thread argument is not read: there is one layout per process.
uint32_t GetKeyboardLayout(uint32_t thread);
void SetKeyboardLanguage(uint16_t language);

uint32_t GetCurrentProcessId();
std::string ComputerName();
std::string UserName();

} // namespace os::sysinfo
OS_API_END
