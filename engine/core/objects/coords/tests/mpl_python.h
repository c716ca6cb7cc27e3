// Runs a python3 model from this folder on a whitespace-separated input and returns its
// output lines; empty when /usr/bin/python3 or numpy is missing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace mpltest {

// The path is tested first, so no shell is started when the interpreter is absent. Importing numpy
// in a real run is what proves it usable.
inline bool HaveNumpy() {
    return access("/usr/bin/python3", X_OK) == 0 &&
           system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
}

inline std::vector<std::string> RunModel(const char* script, const std::string& input) {
    std::string dir = getenv("VX_TEST_TMP") ? getenv("VX_TEST_TMP") : "/tmp";
    if (system(("mkdir -p '" + dir + "'").c_str()) != 0) return {};
    // The process id keeps test programs running side by side from overwriting each other's input.
    std::string path = dir + "/mpl_model_" + std::to_string(getpid()) + ".txt";
    // The temporary stream is closed at the end of this statement, so the input is complete before
    // the model reads it.
    std::ofstream(path) << input;
    std::string cmd = std::string("/usr/bin/python3 '") + VX_TEST_SOURCE_DIR + "/" + script +
                      "' < '" + path + "'";
    std::vector<std::string> lines;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::string cur;
        while (fgets(buf, sizeof buf, p)) {
            // fgets returns at most 4095 characters, so a longer line arrives in pieces and is
            // joined until its newline.
            cur += buf;
            if (!cur.empty() && cur.back() == '\n') {
                cur.pop_back();
                lines.push_back(cur);
                cur.clear();
            }
        }
        pclose(p);
    }
    unlink(path.c_str());
    return lines;
}

} // namespace mpltest
