// What the scanner tests share: SANE's test backend as the process's only scanner backend (a
// private SANE_CONFIG_DIR drawing the grid picture), an engine folder of the test's own (the
// build's libraries linked in, with the drivers the test names), the engine started by the
// host's own code with its frame, and the settings read back by Python's configparser.
#pragma once

#include "host_test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include "host.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/obj.h"
#include "os/window.h"
#include "vx/isi.h"
#include "vx/stubs.h"

namespace isitest {

using namespace hosttest;

inline bool HaveSane() { return Have("/usr/bin/scanimage") && std::filesystem::exists("/etc/sane.d/test.conf"); }

// The SANE configuration of the whole process (SANE starts once per process).
inline const std::string& SaneDir() {
    static std::string dir;
    if (dir.empty()) {
        if (const char* keep = getenv("VX_ISI_SANE_DIR")) {
            dir = keep;
        } else {
            dir = vxtest::MakeTempDir("isi-sane-");
            WriteAll(dir + "/dll.conf", "test\n");
            std::string conf = ReadAll("/etc/sane.d/test.conf");
            const size_t at = conf.find("test-picture \"Solid black\"");
            if (at != std::string::npos) conf.replace(at, 26, "test-picture \"Grid\"");
            WriteAll(dir + "/test.conf", conf);
        }
        setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
        // SANE's test backend leaks its reader's buffer when a pass ends at the end of data;
        // kept mapped, its frames name it for the leak checker's suppression.
        dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
    }
    return dir;
}

// The engine keeps the settings file's name for the process once it has found it: every
// session of the process shares one per-user folder, its settings made anew each time.
inline const std::string& UserDir() {
    static std::string dir;
    if (dir.empty()) dir = vxtest::MakeTempDir("isi-user-");
    return dir;
}

struct SaneEnvironment : ::testing::Environment {
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(UserDir(), ec);
        if (getenv("VX_ISI_SANE_DIR")) return;
        std::filesystem::remove_all(SaneDir(), ec);
    }
};

// scanimage's frame of the test device with the given options, as PNM.
inline std::string ScanImage(const Folder& f, const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"scanimage", "-d", "test"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--format=pnm");
    const std::string out = f.Path(name + ".pnm");
    EXPECT_EQ(Exec(argv, {{"SANE_CONFIG_DIR", SaneDir()}}, out), 0);
    return out;
}

// Pixels that differ between two pictures (ImageMagick's compare).
inline long Differing(const Folder& f, const std::string& a, const std::string& b) {
    const std::string ae = f.Path("ae.txt");
    Exec({"compare", "-metric", "AE", a, b, "null:"}, {}, "/dev/null", ae);
    const std::string text = ReadAll(ae);
    return text.empty() ? -1 : std::stol(text);
}

// One key of a settings file as configparser reads it ("" when missing).
inline std::string Setting(const Folder& f, const std::string& file, const std::string& section,
                           const std::string& key) {
    const std::string py = f.Path("readini.py"), out = f.Path("readini.txt");
    WriteAll(py,
             "import configparser, sys\n"
             "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
             "c.optionxform = str\n"
             "c.read(sys.argv[1])\n"
             "print(c.get(sys.argv[2], sys.argv[3], fallback=''), end='')\n");
    if (Exec({"/usr/bin/python3", py, file, section, key}, {}, out) != 0) return "<unreadable>";
    return ReadAll(out);
}

// The engine with its frame over an engine folder of the test's own.
class Session {
public:
    // `unnamed`: the engine is told a settings name with no file in it (a folder alone).
    explicit Session(const std::vector<std::string>& drivers, bool recorder = false, bool unnamed = false) {
        SaneDir();
        engine_ = f_.Path("engine");
        std::filesystem::create_directories(engine_);
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(VX_ENGINE_DIR, ec)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".isd") continue;
            if (recorder && name == "VX2_api.so") continue;
            // The library's own ".INI" is found beside the file it was loaded from.
            if (unnamed && name == "VX2_isi.so") std::filesystem::copy_file(e.path(), engine_ + "/" + name, ec);
            else std::filesystem::create_symlink(e.path(), engine_ + "/" + name, ec);
        }
        if (recorder) std::filesystem::create_symlink(VX_ISI_API_RECORDER, engine_ + "/VX2_api.so", ec);
        for (const std::string& d : drivers) {
            if (d == "sane.isd") std::filesystem::create_symlink(VX_ENGINE_DIR "/sane.isd", engine_ + "/" + d, ec);
            else std::filesystem::copy_file(std::string(VX_ISI_TEST_DRIVERS) + "/" + d, engine_ + "/" + d, ec);
        }
        setenv("VX_API_RECORD", Record().c_str(), 1);
        setenv("VX_ISD_TEST_LOG", DriverLog().c_str(), 1);
        os::folders::SetEngine(engine_);
        appdata_ = UserDir() + "/appdata";
        std::filesystem::remove_all(appdata_, ec);
        std::filesystem::create_directories(appdata_ + "/Quorel");
        WriteAll(Ini(), "[System]\r\nLog Errors=1\r\n");
        os::folders::SetAppData(appdata_);
        os::folders::SetWindows(f_.dir + "/windows");
        if (unnamed) {
            std::filesystem::create_directories(f_.dir + "/windows");
            WriteAll(f_.dir + "/windows/win.ini", "[Vexilor]\r\nINI Filename=" + f_.dir + "/\r\n");
        }
        os::folders::SetTemp(f_.dir);
        os::journal::Clear();
        started_ = vxhost::StartEngine() == 0;
        frame_ = started_ ? vxhost::CreateFrame() : 0;
    }
    ~Session() { Stop(); }
    void Stop() {
        if (!stopped_) {
            vxhost::StopEngine();
            os::dialog::ClearDialogAnswers();
            os::dialog::SetDialogPresenter({});
            os::folders::SetEngine("");
            os::folders::SetAppData("");
            os::folders::SetWindows("");
            os::folders::SetTemp("");
            unsetenv("VX_API_RECORD");
            unsetenv("VX_ISD_TEST_LOG");
        }
        stopped_ = true;
    }
    bool Started() const { return started_ && frame_ != 0; }
    os::Handle Frame() const { return frame_; }
    const Folder& Dir() const { return f_; }
    std::string Ini() const { return appdata_ + "/Quorel/image.ini"; }
    std::string Engine() const { return engine_; }
    std::string Record() const { return f_.Path("api.txt"); }
    std::string DriverLog() const { return f_.Path("driver.txt"); }
    std::string Log() const { return ReadAll(appdata_ + "/Quorel/image.log"); }

private:
    Folder f_;
    std::string engine_, appdata_;
    bool started_ = false, stopped_ = false;
    os::Handle frame_ = 0;
};

// The file of the frame's journal line "2224 110 file=..." (the last one).
inline std::string ScannedFile() {
    std::string file;
    for (const auto& e : os::journal::Of("frame")) {
        if (e.text.rfind("2224 110 file=\"", 0) != 0) continue;
        const size_t start = e.text.find('"') + 1, end = e.text.find('"', start);
        file = e.text.substr(start, end - start);
    }
    return file;
}

inline std::string Param(int32_t id) {
    std::vector<char> buffer(ISI_PARAMETER_TEXT_SIZE, 0);
    if (ISI_GetScanParameter(id, buffer.data()) != 0) return "<failed>";
    return buffer.data();
}

} // namespace isitest
