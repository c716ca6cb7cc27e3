// Shared helpers of the file layer tests: a scratch folder, the python3 peer, small files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vx/flr.h"
#include "vx/rmm.h"

namespace flrtest {

// A folder of this test process, removed when the process ends.
inline std::string ScratchDir() {
    struct Dir {
        std::string path;
        ~Dir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static Dir dir;
    if (dir.path.empty()) {
        const char* base = getenv("VX_TEST_TMP");
        std::string b = base && *base ? base : "/tmp";
        mkdir(b.c_str(), 0777);
        dir.path = b + "/flr_" + std::to_string(getpid());
        mkdir(dir.path.c_str(), 0700);
    }
    return dir.path;
}

inline std::string Path(const std::string& name) { return ScratchDir() + "/" + name; }

inline FLR_FileSpec Spec(const std::string& name, const std::string& folder = ScratchDir()) {
    FLR_FileSpec s{};
    snprintf(s.name, sizeof s.name, "%s", name.c_str());
    snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    return s;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline bool HavePython() { return access("/usr/bin/python3", X_OK) == 0; }

// The peer started and left running (its process id), its output into `outPath` when given:
// a peer that holds something while the test goes on is ended with kill and waitpid.
inline pid_t PeerStart(const std::vector<std::string>& args, const std::string* outPath = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> all = {"/usr/bin/python3",
                                        std::string(VX_TEST_SOURCE_DIR) + "/flr_peer.py"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (outPath) {
            FILE* f = freopen(outPath->c_str(), "w", stdout);
            (void)f;
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs the peer with an argument vector; its standard output goes to *out when given.
inline int Peer(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::string outPath = Path("peer_out.txt");
    pid_t pid = PeerStart(args, &outPath);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = ReadBytes(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every byte a handle gives from where it stands to the end.
inline std::string Drain(OBJ_Object* h) {
    std::string all;
    char buf[4096];
    int32_t n;
    while ((n = FLR_Read(h, buf, sizeof buf)) > 0) all.append(buf, size_t(n));
    return all;
}

inline int64_t Seek64(OBJ_Object* h, int64_t offset, int32_t origin) {
    int32_t high = int32_t(offset >> 32);
    uint32_t low = uint32_t(FLR_Seek(h, int32_t(uint32_t(offset)), &high, origin));
    return int64_t(uint64_t(uint32_t(high)) << 32 | low);
}

} // namespace flrtest
