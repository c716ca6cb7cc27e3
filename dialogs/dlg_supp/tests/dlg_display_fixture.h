// The dialog library on an X server of its own (Xvfb), driven by xdotool; the test is
// skipped without xdotool (and ImageMagick's import, for tests taking screenshots) or a
// server.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "dlg_testutil.h"
#include "xvfb.h"

namespace dlgtest {

class LibraryOnDisplay : public Library {
protected:
    // First thing in a fixture's SetUp, followed by `if (IsSkipped()) return;`.
    void StartDisplay(const char* tag, bool screenshots = true) {
        if (!xvfb::Have("/usr/bin/xdotool") || (screenshots && !xvfb::Have("/usr/bin/import")))
            GTEST_SKIP() << (screenshots ? "xdotool or import missing" : "xdotool missing");
        if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(server_, tag);
        Library::SetUp();
    }
#ifdef VX_ENGINE_DIR
    // The engine folder's libraries copied into the test's own folder, which the library under
    // test loads its neighbours from; one that is not built is passed over when `optional`.
    void CopyEngineLibraries(std::initializer_list<const char*> libs, bool optional = false) {
        for (const char* lib : libs) {
            const std::string from = std::string(VX_ENGINE_DIR) + "/" + lib;
            if (optional && !std::filesystem::exists(from)) continue;
            std::error_code e;
            std::filesystem::copy_file(from, dir_ + "/" + lib, e);
            ASSERT_FALSE(e) << lib << ": " << e.message();
        }
    }
#endif
    // Ends what StartDisplay began; a skipped test began nothing.
    void TearDown() override {
        if (runtime_.empty()) return;
        Library::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
    }
    xvfb::Server server_;
    std::string runtime_;
};

} // namespace dlgtest
