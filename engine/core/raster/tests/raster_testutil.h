// Shared helpers of the raster tests: a scratch folder, peers run without a shell, netpbm
// files, file handles of the file layer, and a pipeline driven to its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vx/flr.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/trl.h"

namespace rastertest {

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
        std::filesystem::create_directories(b);
        dir.path = b + "/raster_" + std::to_string(getpid());
        mkdir(dir.path.c_str(), 0700);
    }
    return dir.path;
}

inline std::string Path(const std::string& name) { return ScratchDir() + "/" + name; }

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a program from an argument vector, stdout to a file when given; its exit status (126
// when a file to redirect cannot be opened, 127 when the program cannot be started). Spawned,
// not forked: a fork of a test process under the sanitizers copies the page tables of its
// hundreds of megabytes, some fifteen milliseconds a peer.
inline int Run(const std::vector<std::string>& argv, const std::string& out = "",
               const std::string& in = "") {
    if (argv.empty()) return 127;
    int outFd = -1, inFd = -1;
    if (!out.empty() && (outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0) return 126;
    if (!in.empty() && (inFd = open(in.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        if (outFd >= 0) close(outFd);
        return 126;
    }
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&acts, outFd, 1);
    if (inFd >= 0) posix_spawn_file_actions_adddup2(&acts, inFd, 0);
    posix_spawn_file_actions_addopen(&acts, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &acts, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&acts);
    if (outFd >= 0) close(outFd);
    if (inFd >= 0) close(inFd);
    if (spawned != 0) return 127;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a peer that makes its last argument, a file, from its other arguments alone (no input
// file), as Run; the same arguments make the same bytes, so the first run of a ctest run keeps
// them in $VX_TEST_TMP (else in this process's scratch folder) and later runs copy them.
// Fixtures of this kind are made in nearly every case of the window tests.
inline int RunMade(const std::vector<std::string>& argv) {
    if (argv.size() < 2) return -1;
    const std::string& target = argv.back();
    std::string key;
    for (size_t i = 0; i + 1 < argv.size(); ++i) key += argv[i] + '\0';
    const std::string ext = std::filesystem::path(target).extension().string();
    const char* base = getenv("VX_TEST_TMP");
    const std::string dir = (base && *base ? std::string(base) : ScratchDir()) + "/made";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string kept = dir + "/" + std::to_string(std::hash<std::string>{}(key)) + ext;
    if (!std::filesystem::exists(kept)) {
        // Made beside the kept name and renamed over it, so that a process running the same
        // case at the same time never copies half a file.
        const std::string part = dir + "/part-" + std::to_string(getpid()) + ext;
        std::vector<std::string> made(argv.begin(), argv.end() - 1);
        made.push_back(part);
        const int status = Run(made);
        if (status != 0) {
            std::filesystem::remove(part, ec);
            return status;
        }
        std::filesystem::rename(part, kept, ec);
        if (ec) return -1;
    }
    std::filesystem::copy_file(kept, target, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? -1 : 0;
}

inline bool Have(const std::string& program) {
    return access(program.c_str(), X_OK) == 0;
}

#define REQUIRE_PEER(program) \
    if (!rastertest::Have(program)) GTEST_SKIP() << program << " missing"

// A raw (P4/P5/P6) netpbm file: its size and raster.
struct Pnm {
    char kind = 0;
    int width = 0, height = 0, maxval = 1;
    std::string raster;
};

inline bool ParsePnm(const std::string& bytes, Pnm& p) {
    if (bytes.size() < 3 || bytes[0] != 'P') return false;
    p.kind = bytes[1];
    size_t i = 2;
    auto number = [&](int& v) {
        for (;;) {
            while (i < bytes.size() && isspace(uint8_t(bytes[i]))) ++i;
            if (i < bytes.size() && bytes[i] == '#') {
                while (i < bytes.size() && bytes[i] != '\n') ++i;
                continue;
            }
            break;
        }
        v = 0;
        bool any = false;
        while (i < bytes.size() && isdigit(uint8_t(bytes[i]))) {
            v = v * 10 + (bytes[i++] - '0');
            any = true;
        }
        return any;
    };
    if (!number(p.width) || !number(p.height)) return false;
    if (p.kind != '4' && !number(p.maxval)) return false;
    ++i; // the single whitespace before the raster
    if (i > bytes.size()) return false;
    p.raster = bytes.substr(i);
    return true;
}

inline Pnm ReadPnm(const std::string& path) {
    Pnm p;
    EXPECT_TRUE(ParsePnm(ReadBytes(path), p)) << path;
    return p;
}

inline FLR_FileSpec Spec(const std::string& full) {
    FLR_FileSpec s{};
    size_t slash = full.find_last_of('/');
    snprintf(s.folder, sizeof s.folder, "%s", full.substr(0, slash).c_str());
    snprintf(s.name, sizeof s.name, "%s", full.substr(slash + 1).c_str());
    return s;
}

// An open handle of the file layer, closed with the holder.
struct File {
    OBJ_Object* h = nullptr;
    File(const std::string& path, int32_t mode) {
        FLR_FileSpec s = Spec(path);
        EXPECT_EQ(FLR_OpenFile(&s, mode, &h), 0) << path;
    }
    ~File() { Close(); }
    void Close() {
        if (h) FLR_Close(h);
        h = nullptr;
    }
};

// The log of this test process: one log file, logged into once; a capture sees what was
// logged since it began.
struct LogCapture {
    size_t from = 0;
    static const std::string& File() {
        static std::string path;
        if (path.empty()) {
            path = Path("engine.log");
            MSG_InitStringSubsystem();
            EXPECT_EQ(MSG_Login(path.c_str(), MSG_MODE_LOG), 0);
        }
        return path;
    }
    LogCapture() { from = ReadBytes(File()).size(); }
    std::string Text() const {
        std::string all = ReadBytes(File());
        return all.size() > from ? all.substr(from) : std::string();
    }
    bool Has(const char* text) const { return Text().find(text) != std::string::npos; }
};

} // namespace rastertest
