// A private engine folder for tests of the library table, the stubs and the extensions.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../imh_internal.h"
#include "os/folders.h"
#include "os/journal.h"
#include "testsupport/temp_folders.h"

namespace imhtest {

inline std::string PluginDir() { return VX_TEST_PLUGIN_DIR; }

inline std::string MakeTempDir() { return vxtest::MakeTempDir("imh"); }

// The engine folder of the test: empty at first; the library table starts afresh.
struct EngineFolder {
    std::string dir = MakeTempDir();
    EngineFolder() {
        os::folders::SetEngine(dir);
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        os::journal::Clear();
    }
    ~EngineFolder() {
        SEL_IMH_Free();
        vx::imh::ClearTable();
        os::folders::SetEngine("");
        vx::imh::ResetFileNames();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Copy one of the test libraries in, under its own name or another.
    void Add(const std::string& file, const std::string& as = "") const {
        std::filesystem::copy_file(PluginDir() + "/" + file, dir + "/" + (as.empty() ? file : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

// Journal texts of one kind.
inline std::vector<std::string> Journal(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& e : os::journal::Of(kind)) out.push_back(e.text);
    return out;
}

} // namespace imhtest
