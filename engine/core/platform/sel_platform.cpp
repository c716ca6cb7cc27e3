// The platform number and program start.
#include <string>
#include <vector>

#include "imh_internal.h"
#include "os/process.h"
#include "os/sysinfo.h"
#include "vx/sel_os.h"

namespace {

// Turns the system version into a small platform number and starts programs from a single command
// line. The number is worked out on the first request and kept in g_os until ResetPlatform clears
// it. SEL_OS_SpawnWait hands its line to StartInfoOf, which uses SplitCommandLine to get the
// program and its arguments for os::process::Run.
static struct OsState {
    int32_t platform;
} g_os;

// Without the nt flag, 4.0 gives 1, 4.90 gives 3 and any other 4.x, such as 4.10, gives 2. Other
// majors give 0, which SEL_OS_GetPlatform takes as not yet known, so it asks again on the next
// call.
int32_t PlatformOf(const os::sysinfo::Version& v) {
    if (!v.nt) {
        if (v.major != 4) return 0;
        if (v.minor == 0) return 1;
        if (v.minor == 90) return 3;
        return 2;
    }
    if (v.major != 5) return 4;
    return v.minor == 1 ? 6 : 5;
}

} // namespace

namespace vx::imh {

void ResetPlatform() { g_os.platform = 0; }

// A command line split the way programs split theirs: blanks separate arguments, double
// quotes group, a backslash escapes a quote. No shell ever sees it.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') ++slashes, ++i;
                // Backslashes are special only before a quote. Three and a quote give one
                // backslash and a literal quote; two and a quote give one backslash and leave the
                // quote to open or close a group on the next pass.
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += line[i++];
        }
        // Empty arguments count: a bare pair of quotes yields one.
        out.push_back(arg);
    }
    return out;
}

} // namespace vx::imh

namespace {

os::process::StartInfo StartInfoOf(const char* commandLine) {
    os::process::StartInfo info;
    std::vector<std::string> argv = vx::imh::SplitCommandLine(commandLine ? commandLine : "");
    if (argv.empty()) return info;
    info.program = argv[0];
    info.args.assign(argv.begin() + 1, argv.end());
    return info;
}

} // namespace

extern "C" {

int32_t SEL_OS_GetPlatform(void) {
    if (g_os.platform) return g_os.platform;
    g_os.platform = PlatformOf(os::sysinfo::GetVersion());
    return g_os.platform;
}

int32_t SEL_OS_SpawnWait(const char* commandLine, int32_t show, int32_t) {
    if (show < 0 || show > 9) return -1;
    os::process::StartInfo info = StartInfoOf(commandLine);
    // A null or blank command line ends here, as it splits into no arguments.
    if (info.program.empty()) return -1;
    int code = os::process::Run(info, UINT32_MAX);
    if (code == -1 || code == -2) return -1;
    return code;
}

} // extern "C"
