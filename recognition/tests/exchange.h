// Helpers of the exchange format tests: sample files of Debian packages (installed, or
// fetched and unpacked at test time) and the modelling kernel's command interpreter.
#pragma once

#include "family.h"
#include "run_cache.h"

namespace recogtest {

class ExchangeTest : public FamilyTest {
protected:
    // The packaged file at `path`: the installed one, else from the package, fetched and
    // unpacked once a run (vxtest::RunFolder).
    std::string Sample(const std::string& package, const std::string& path) {
        if (std::filesystem::exists(path)) return path;
        const std::string root = vxtest::RunFolder("deb-" + package, dir_ + "/pkg-" + package, [&](const std::string& into) {
            int status = -1;
            Shell("cd '" + into + "' && apt-get download " + package + " >/dev/null 2>&1 && dpkg -x " + package +
                      "_*.deb x >/dev/null 2>&1",
                  &status);
            return status == 0;
        });
        std::string unpacked = root + "/x" + path;
        return !root.empty() && std::filesystem::exists(unpacked) ? unpacked : std::string();
    }
    // Runs a script in the kernel's interpreter; false when it is not installed. Its
    // plug-ins load by their unversioned names, which only the development packages give,
    // so links to the installed libraries stand in for them.
    bool Draw(const std::string& script) {
        if (!HaveTool("occt-draw")) return false;
        std::string libs = dir_ + "/drawlibs";
        std::filesystem::create_directories(libs);
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
            std::string name = e.path().filename().string();
            if (name.rfind("libTK", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".so.7") == 0) {
                std::error_code ec;
                std::filesystem::create_symlink(e.path(), libs + "/" + name.substr(0, name.size() - 2), ec);
            }
        }
        WriteFile(dir_ + "/script.tcl", "pload MODELING DATAEXCHANGE\n" + script + "\nexit\n");
        Make("cd %D && LD_LIBRARY_PATH=%D/drawlibs timeout 300 occt-draw -b -f %D/script.tcl >%D/draw.log 2>&1");
        return true;
    }
    // The engine's answer through the plug-in, as format determination sees it.
    static Plugin::Answer Engine(const std::string& path) {
        auto& p = ThePlugin();
        EXPECT_TRUE(p.Ok());
        if (!p.Ok()) return {};
        p.create();
        Plugin::Answer a = p.File(path);
        p.destroy();
        return a;
    }
};

} // namespace recogtest
