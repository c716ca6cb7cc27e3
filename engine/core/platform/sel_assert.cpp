// The assertion box: abort, retry or ignore, and a break into a watching debugger.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "os/dialog.h"
#include "vx/sel_os.h"

namespace {

bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return atoi(line.c_str() + 10) != 0;
    return false;
}

} // namespace

extern "C" {

void SEL_Assert(int32_t condition, const char* text, int32_t line, const char* file) {
    if (condition) return;
    char message[100];
    snprintf(message, sizeof message, "(%s)\nFile:%s Line:%d", text ? text : "", file ? file : "", line);
    using namespace os::dialog;
    int answer = MessageBox(0, message, "Vexilor Assert", MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_SYSTEMMODAL);
    if (answer == IDIGNORE) return;
    // Break into a debugger when one is watching; without one a trap would only kill us.
    if (DebuggerAttached()) raise(SIGTRAP);
    if (answer == IDABORT) {
        fputs("Exiting Vexilor at user request...\n", stderr);
        _exit(3);
    }
}

} // extern "C"
