// The dialog library on an X server of its own (Xvfb), driven by xdotool; the test is
// skipped without xdotool (and ImageMagick's import, for tests taking screenshots) or a
// server.
#pragma once

#include <filesystem>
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
