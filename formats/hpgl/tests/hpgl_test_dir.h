// Folders of the tests' own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder of a test's own under the run's temporary folder; empty when none was made.
inline std::string HpglTestDir(const std::string& name) {
    const char* base = std::getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : ::testing::TempDir();
    std::string t = root + "/" + name + "-XXXXXX";
    std::filesystem::create_directories(root);
    return mkdtemp(t.data()) ? t : std::string();
}
