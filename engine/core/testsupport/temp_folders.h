// Temporary folders of the core's tests and fuzzers: a fresh folder under $VX_TEST_TMP
// (else $TMPDIR, else /tmp), and the engine, Windows and per-user folders made inside one
// and handed to os::folders.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "os/folders.h"
#include "../../../os/testsupport/temp_dir.h"

namespace vxtest {

// A temporary folder holding "engine", "windows", "appdata" and "docs", which become the
// engine's folders. Release (or the destructor) points the folders back at their defaults
// and removes everything.
class TempFolders {
  public:
    TempFolders() = default;
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;
    ~TempFolders() { Release(); }

    bool Make(const std::string& prefix) {
        dir_ = MakeTempDir(prefix);
        if (dir_.empty()) return false;
        for (const char* d : {"engine", "windows", "appdata", "docs"})
            std::filesystem::create_directories(dir_ + "/" + d);
        os::folders::SetEngine(dir_ + "/engine");
        os::folders::SetWindows(dir_ + "/windows");
        os::folders::SetAppData(dir_ + "/appdata");
        return true;
    }
    void Release() {
        if (dir_.empty()) return;
        os::folders::SetEngine("");
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
};

} // namespace vxtest
