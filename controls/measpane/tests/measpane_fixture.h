// What the measurement control's tests share: one engine start and one settings folder for
// the whole program (the engine reads where its settings file lies when it starts), and
// settings put back to their defaults before each test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ctl_support.h"
#include "os/folders.h"
#include "vx/cfg.h"

namespace meastest {

class EngineHeld : public ::testing::Environment {
public:
    void SetUp() override {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        std::filesystem::create_directories(root);
        std::string t = root + "/measpane-XXXXXX";
        if (!mkdtemp(t.data())) return;
        dir = t;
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
    // An empty settings file, and the categories the control writes read from it again.
    static void FreshSettings() {
        std::ofstream(Settings(), std::ios::trunc) << "";
        CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 1);
        CFG_GetDefaults(CFG_INITIAL_WINDOW, 1);
    }
    static inline std::string dir;

private:
    vx::ctl::EngineStart start_;
};

} // namespace meastest
