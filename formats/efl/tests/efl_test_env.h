// What every test of this program shares: the core keeps the settings file it first splits,
// the log it first opens and the temporary folder it first reads, one of each per process.
#pragma once

#include "vx/flr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace efltest {

// The process's folder (empty on failure), with "tmp" inside it as the temporary folder.
inline const std::string& SharedDir() {
    static const std::string shared = [] {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : ::testing::TempDir();
        std::filesystem::create_directories(root);
        std::string t = root + "/efl-ini-XXXXXX";
        if (!mkdtemp(t.data())) return std::string();
        const std::string tmp = t + "/tmp";
        std::filesystem::create_directories(tmp);
        if (setenv("TMPDIR", tmp.c_str(), 1) != 0 || std::string(FLR_GetTempPath()).rfind(tmp, 0) != 0)
            return std::string();
        return t;
    }();
    return shared;
}

} // namespace efltest
