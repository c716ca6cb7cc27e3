// What the host tests share: a private folder with its own per-user settings, drawings made
// by ImageMagick and libtiff, the host run as a program with the test's environment, and
// PNG files read back through the Python imaging library.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_folders.h"

namespace hosttest {

inline bool Have(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A child with its argument vector (no shell), extra environment, output to files.
struct Child {
    pid_t pid = -1;
    int Wait() {
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits at most `ms`; -2 while it still runs.
    int WaitFor(int ms) {
        for (int t = 0; t < ms; t += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -2;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            Wait();
        }
    }
};

inline Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        for (const auto& kv : env) {
            if (kv.second.empty()) unsetenv(kv.first.c_str());
            else setenv(kv.first.c_str(), kv.second.c_str(), 1);
        }
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o >= 0) dup2(o, 1);
        if (e >= 0) dup2(e, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return c;
}

inline int Exec(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
    Child c = Spawn(argv, env, out, err);
    return c.Wait();
}

// A private folder: its per-user settings log errors, so the log shows what the host did.
struct Folder {
    std::string dir, appdata, user;
    Folder() {
        dir = vxtest::MakeTempDir("vxhost-");
        appdata = dir + "/appdata";
        user = appdata + "/Quorel";
        std::filesystem::create_directories(user);
        std::filesystem::create_directories(dir + "/windows");
        std::filesystem::create_directories(dir + "/runtime");
        chmod((dir + "/runtime").c_str(), 0700);
        WriteAll(user + "/image.ini", "[System]\r\nLog Errors=1\r\n");
    }
    ~Folder() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // The environment of a host run in this folder (on a private display: no session bus).
    std::map<std::string, std::string> Env(const std::string& display = "") const {
        return {{"VX_APPDATA_DIR", appdata}, {"VX_WINDOWS_DIR", dir + "/windows"}, {"TMPDIR", dir},
                {"XDG_RUNTIME_DIR", dir + "/runtime"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", ""}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    }
    std::string Log() const { return ReadAll(user + "/image.log"); }
};

inline bool HaveConvert() { return Have("/usr/bin/convert"); }

// A bilevel drawing of `pages` pages coded G4 by tiffcp.
inline std::string MadeG4Drawing(const Folder& f, const std::string& name, int pages, int w, int h) {
    std::vector<std::string> parts;
    for (int p = 0; p < pages; ++p) {
        const std::string one = f.Path(name + "_p" + std::to_string(p) + ".tif");
        const int d = 40 + 30 * p;
        const std::string rect = "rectangle " + std::to_string(d) + "," + std::to_string(d) + " " +
                                 std::to_string(w - d) + "," + std::to_string(h - d);
        const std::string line = "line " + std::to_string(d) + "," + std::to_string(h - d) + " " +
                                 std::to_string(w / 2) + "," + std::to_string(d);
        const std::string circle = "circle " + std::to_string(w / 3) + "," + std::to_string(h / 2) + " " +
                                   std::to_string(w / 3 + 150 + 50 * p) + "," + std::to_string(h / 2);
        EXPECT_EQ(Exec({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-stroke", "black",
                       "-fill", "none", "-strokewidth", "5", "-draw", rect, "-draw", line, "-draw", circle,
                       "-threshold", "50%", "-type", "bilevel", "-depth", "1", "-compress", "none", one}),
                  0);
        parts.push_back(one);
    }
    const std::string out = f.Path(name + ".tif");
    std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
    argv.insert(argv.end(), parts.begin(), parts.end());
    argv.push_back(out);
    EXPECT_EQ(Exec(argv), 0);
    return out;
}

// The same drawing for the same pages and size: the first of a ctest run is kept in
// $VX_TEST_TMP and later ones copy it.
inline std::string G4Drawing(const Folder& f, const std::string& name, int pages, int w = 1700, int h = 1100) {
    const char* base = getenv("VX_TEST_TMP");
    const std::string out = f.Path(name + ".tif");
    std::string kept;
    std::error_code ec;
    if (base && *base) {
        std::filesystem::create_directories(std::string(base) + "/made", ec);
        kept = std::string(base) + "/made/g4drawing-" + std::to_string(pages) + "-" + std::to_string(w) + "x" +
               std::to_string(h) + ".tif";
        if (std::filesystem::exists(kept) &&
            std::filesystem::copy_file(kept, out, std::filesystem::copy_options::overwrite_existing, ec))
            return out;
    }
    MadeG4Drawing(f, name, pages, w, h);
    if (!kept.empty() && !::testing::Test::HasFailure()) {
        // Beside the kept name and renamed over it: a process running at the same time never
        // copies half a file.
        const std::string part = kept + ".part-" + std::to_string(getpid());
        if (std::filesystem::copy_file(out, part, std::filesystem::copy_options::overwrite_existing, ec))
            std::filesystem::rename(part, kept, ec);
    }
    return out;
}

// A PNG's size and its RGB bytes, read by the Python imaging library.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
};
inline Picture ReadPng(const Folder& f, const std::string& png) {
    const std::string raw = f.Path("picture.raw"), dims = f.Path("picture.txt");
    const std::string script =
        "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
        "open(sys.argv[2],'wb').write(im.tobytes())\nprint(im.size[0], im.size[1])\n";
    const std::string py = f.Path("readpng.py");
    WriteAll(py, script);
    Picture p;
    if (Exec({"/usr/bin/python3", py, png, raw}, {}, dims) != 0) return p;
    std::istringstream(ReadAll(dims)) >> p.width >> p.height;
    p.rgb = ReadAll(raw);
    return p;
}

inline std::string HostProgram() { return VXHOST_PROGRAM; }

} // namespace hosttest
