// What the tests that check fonts against a peer tool share: the tool's output and a
// folder for the files handed to it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "temp_dir.h"

namespace psi_peer {

inline std::string shell(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Whether a tool is on the PATH.
inline bool have(const char* tool) { return !shell(std::string("command -v ") + tool + " 2>/dev/null").empty(); }

// Whether the system's python3 has pikepdf.
inline bool havePikepdf() { return std::system("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null") == 0; }

// A whole file's bytes; "" when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removed with everything in it when the test ends, failing or not.
struct PeerTempDir {
    std::string path;
    explicit PeerTempDir(const char* prefix) : path(vxtest::MakeTempDir(prefix)) {}
    PeerTempDir(const PeerTempDir&) = delete;
    PeerTempDir& operator=(const PeerTempDir&) = delete;
    ~PeerTempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace psi_peer
