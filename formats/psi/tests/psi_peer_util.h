// What the tests that check fonts against a peer tool share: the tool's output and a
// folder for the files handed to it.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "../../../engine/core/testsupport/temp_dir.h"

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
