// What a test that watches another process let go of what it held reads of it.
#pragma once

#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>

namespace vxtest {

inline std::string ProcessOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// A process's descriptor count, as `ls /proc/PID/fd | wc -l` gives it.
inline std::string Descriptors(long pid) { return ProcessOutput("ls /proc/" + std::to_string(pid) + "/fd | wc -l"); }

// Waits up to two seconds for the process to map nothing named like `mapping` and to hold
// `handles` descriptors again (what Descriptors gave); *mapped and *open are the last look.
inline void WaitForRelease(long pid, const std::string& mapping, const std::string& handles, std::string* mapped,
                           std::string* open) {
    const std::string maps = "grep -c '" + mapping + "' /proc/" + std::to_string(pid) + "/maps";
    for (int i = 0; i < 100; ++i) {
        *mapped = ProcessOutput(maps);
        *open = Descriptors(pid);
        if (*mapped == "0\n" && *open == handles) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace vxtest
