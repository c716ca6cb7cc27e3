#include "os/sysinfo.h"

#include "os/clock.h"
#include "self_pid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace os::sysinfo {
namespace {
struct SysinfoState {
    Version version;
    ScreenDpi screenDpi;
    bool memoryEmulated = false;
    MemoryStatus memory;
    uint16_t keyboardLanguage = 0;   // 0: from the locale
} g_sys;

// The language id of the locale's language code; 1033 for a locale we do not know.
uint16_t LocaleLanguage() {
    static const struct {
        const char* code;
        uint16_t id;
    } kLanguages[] = {{"he", 1037}, {"iw", 1037}, {"ar", 1025}, {"en", 1033}, {"de", 1031}, {"fr", 1036},
                      {"es", 1034}, {"it", 1040}, {"ja", 1041}, {"ko", 1042}, {"nl", 1043}, {"pt", 1046},
                      {"ru", 1049}, {"sv", 1053}, {"zh", 2052}};
    for (const char* n : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = getenv(n);
        if (!v || !*v) continue;
        for (const auto& l : kLanguages)
            if (!strncmp(v, l.code, 2)) return l.id;
        return 1033;
    }
    return 1033;
}

// Value of a /proc/meminfo line in bytes, 0 when absent.
uint64_t MeminfoValue(const char* text, const char* key) {
    const char* p = strstr(text, key);
    if (!p) return 0;
    p += strlen(key);
    while (*p == ' ' || *p == '\t' || *p == ':') ++p;
    return strtoull(p, nullptr, 10) * 1024ull;
}
} // namespace

MemoryStatus GlobalMemoryStatus() {
    if (g_sys.memoryEmulated) return g_sys.memory;
    // The memory checks ask before every large allocation and every slice of a text read:
    // the kernel's figures are taken again once they are 50 ms old, not at every question
    // (under a still virtual clock at every 256th).
    static MemoryStatus kept;
    static uint64_t keptAt = 0;
    static uint32_t asked = 0;
    static bool haveKept = false;
    const uint64_t now = os::clock::GetTickCount64();
    if (haveKept && now - keptAt < 50 && (++asked & 255) != 0) return kept;
    MemoryStatus m;
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return m;
    char buf[8192];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    m.totalPhys = MeminfoValue(buf, "\nMemTotal");
    if (!m.totalPhys) m.totalPhys = MeminfoValue(buf, "MemTotal");
    m.availPhys = MeminfoValue(buf, "\nMemAvailable");
    if (!m.availPhys) m.availPhys = MeminfoValue(buf, "\nMemFree");
    m.totalPageFile = MeminfoValue(buf, "\nSwapTotal");
    m.availPageFile = MeminfoValue(buf, "\nSwapFree");
    kept = m;
    keptAt = now;
    asked = 0;
    haveKept = true;
    return m;
}

void SetMemoryStatus(const MemoryStatus* emulated) {
    g_sys.memoryEmulated = emulated != nullptr;
    if (emulated) g_sys.memory = *emulated;
}

Version GetVersion() { return g_sys.version; }
void SetVersion(const Version& v) { g_sys.version = v; }

ScreenDpi GetScreenDpi() { return g_sys.screenDpi; }
void SetScreenDpi(const ScreenDpi& dpi) {
    if (dpi.x > 0 && dpi.y > 0) g_sys.screenDpi = dpi;
}

uint32_t GetKeyboardLayout(uint32_t) {
    const uint32_t language = g_sys.keyboardLanguage ? g_sys.keyboardLanguage : LocaleLanguage();
    return language << 16 | language;
}
void SetKeyboardLanguage(uint16_t language) { g_sys.keyboardLanguage = language; }

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(detail::SelfPid()); }

std::string ComputerName() {
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0) return "LOCALHOST";
    return buf;
}

std::string UserName() {
    if (const char* u = getenv("USER"); u && *u) return u;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return "user";
}

} // namespace os::sysinfo
