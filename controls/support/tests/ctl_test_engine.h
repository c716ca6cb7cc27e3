// One engine start for a whole control test program, over settings and application folders of
// its own (the engine reads where its settings file lies when it starts).
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ctl_support.h"
#include "os/folders.h"

namespace vx::ctltest {

// A new folder under the tests' temporary root, named from `name`; empty when none is made.
inline std::string MakeTempDir(const std::string& name) {
    const char* base = getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::filesystem::create_directories(root);
    std::string t = root + "/" + name + "-XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

// A command's exit status, its output dropped.
inline int Shell(const std::string& command) {
    const int status = system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EngineHeld : public ::testing::Environment {
public:
    explicit EngineHeld(const char* name) : name_(name) {}
    void SetUp() override {
        dir = MakeTempDir(name_);
        if (dir.empty()) return;
        std::filesystem::create_directories(dir + "/windows");
        std::filesystem::create_directories(dir + "/appdata");
        std::ofstream(Settings()) << "";
        os::folders::SetWindows(dir + "/windows");
        os::folders::SetAppData(dir + "/appdata");
        vx::ctl::StartEngine(start_);
    }
    void TearDown() override {
        vx::ctl::StopEngine(start_);
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    static std::string Settings() { return dir + "/windows/image.ini"; }
    static inline std::string dir;

private:
    std::string name_;
    vx::ctl::EngineStart start_;
};

} // namespace vx::ctltest
