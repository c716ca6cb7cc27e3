// The application's tests: one engine for the whole program (held by a configuration
// control made at the start, so the main windows the tests make and drop never stop it),
// the engine's and the user's folders in a private temporary folder, and files made by
// Debian's tools.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/window.h"
#include "run_cache.h"

namespace rttest {

namespace fs = std::filesystem;

inline int Sh(const std::string& command) {
    const int r = system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}
inline std::string ShOut(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        fs::create_directories(root);
        std::string t = root + "/app-XXXXXX";
        if (!mkdtemp(t.data())) return;
        dir = t;
        fs::create_directories(dir + "/windows");
        fs::create_directories(dir + "/appdata");
        fs::create_directories(dir + "/files");
        std::ofstream(dir + "/windows/image.ini") << "";
        os::folders::SetWindows(dir + "/windows");
        os::folders::SetAppData(dir + "/appdata");
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        // the machine's CUPS queues would join the printer lists the tests count
        setenv("CUPS_SERVER", (dir + "/no-cups.sock").c_str(), 1);
        rt::SetProgramFolder(VX_ENGINE_DIR);
        // Room for the largest window a test makes.
        os::window::SetScreenRect(os::window::Rect{0, 0, 4096, 4096});
        // The engine starts with the first control and stops with the last one: this one
        // keeps it for the whole program.
        os::com::HRESULT hr = 0;
        os::com::LoadControlLibrary(std::string(VX_ENGINE_DIR) + "/cfgpane.so", &hr);
        os::com::Guid clsid{0xC8B15BE3, 0xE8D8, 0x11D1, {0x81, 0x8A, 0x00, 0x00, 0xD1, 0x10, 0x87, 0x34}};
        os::com::CoCreateInstance(clsid, nullptr, os::com::CLSCTX_INPROC_SERVER, os::com::IID_IUnknown, keeper.put_void());
        // A three-page G4 TIFF, one page and a PNG, made by the peers once a run (a second of
        // their starts in every program).
        std::string commands;
        for (int i = 1; i <= 3; ++i)
            commands += "convert -size 640x480 xc:white -fill black -draw 'rectangle " + std::to_string(40 * i) + ",40 " +
                        std::to_string(40 * i + 300) + ",300' -type bilevel -depth 1 p" + std::to_string(i) +
                        ".tif 2>/dev/null; ";
        commands += "tiffcp -c g4 p1.tif p2.tif p3.tif scan.tif; tiffcp -c g4 p1.tif one.tif; convert -size 64x64 xc:white pic.png";
        const std::string files = dir + "/files";
        vxtest::FromRunCache(vxtest::RunCacheKey("app-files", commands), files, [&] {
            Sh("cd '" + files + "' && { " + commands + "; }");
            for (const char* f : {"p1.tif", "p2.tif", "p3.tif", "scan.tif", "one.tif", "pic.png"})
                if (!fs::exists(files + "/" + f)) return false;
            return true;
        });
    }
    void TearDown() override {
        keeper = {};
        rt::RevokeControlClasses();
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        std::error_code ec;
        if (!dir.empty() && !getenv("RT_KEEP")) fs::remove_all(dir, ec);
    }
    static inline std::string dir;
    os::com::Ptr<os::com::IUnknown> keeper;
};
inline AppEnvironment* const g_env = static_cast<AppEnvironment*>(::testing::AddGlobalTestEnvironment(new AppEnvironment));

// A fresh copy of a made file in the test's own folder.
inline std::string Copy(const std::string& name, const std::string& as) {
    const std::string to = AppEnvironment::dir + "/" + as;
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(AppEnvironment::dir + "/files/" + name, to, fs::copy_options::overwrite_existing);
    return to;
}

// A click of the mouse in the middle of a window, as a person makes it, and its messages run.
inline void ClickMiddle(os::window::HWND h) {
    os::window::Rect r{};
    os::window::GetClientRect(h, &r);
    os::window::Point p{r.right / 2, r.bottom / 2};
    os::window::ClientToScreen(h, &p);
    os::window::input::Click(p.x, p.y);
    os::window::PumpMessages();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(AppEnvironment::dir.empty());
        os::journal::Clear();
        os::dialog::ClearAnswers();
        os::dialog::ClearFileAnswers();
        os::dialog::ClearDialogAnswers();
        std::error_code ec;
        fs::remove_all(AppEnvironment::dir + "/config", ec);
    }
    void TearDown() override {
        if (getenv("RT_DEBUG"))
            for (const auto& e : os::journal::Entries())
                if (e.kind != "window" && e.kind != "gdi") fprintf(stderr, "%s: %s\n", e.kind.c_str(), e.text.c_str());
        if (window) {
            // Nothing pending: the way out asks nothing.
            window->ChangesPending = window->AdditionsPending = false;
            window.reset();
        }
        os::dialog::ClearAnswers();
    }
    rt::MainWindow& Start(const std::string& commandLine = {}, int32_t w = 1024, int32_t h = 768) {
        rt::StartOptions o;
        o.commandLine = commandLine;
        o.width = w, o.height = h;
        window = std::make_unique<rt::MainWindow>(o);
        return *window;
    }
    static std::vector<std::string> Journal(const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& e : os::journal::Of(kind)) out.push_back(e.text);
        return out;
    }
    std::unique_ptr<rt::MainWindow> window;
};

} // namespace rttest
