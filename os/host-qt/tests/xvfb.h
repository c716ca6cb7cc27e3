// A private X server for the window tests: Xvfb on a display number it picks itself, and
// xdotool run against it. Tests skip when Xvfb is not installed or does not start.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace xvfb {

inline bool Have(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A binary PPM of 8-bit samples (what `import ... -depth 8 x.ppm` writes): its size and its
// rows of red, green and blue.
inline bool ReadPpm(const std::string& file, int* w, int* h, std::vector<uint8_t>* rgb) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> *w >> *h >> maxval) || magic != "P6" || maxval != 255 || *w <= 0 || *h <= 0 || *w > 1 << 14 ||
        *h > 1 << 14)
        return false;
    in.get();
    rgb->assign(size_t(*w) * size_t(*h) * 3, 0);
    return bool(in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size())));
}

// Runs a program on `display` (no shell); its exit status, its standard output in *out.
inline int Exec(const std::string& display, const std::vector<std::string>& argv, std::string* out = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        setenv("DISPLAY", display.c_str(), 1);
        // A tool that waits for something the display never does (xdotool's --sync on a
        // window that cannot take the focus) ends by the alarm, which outlives exec.
        alarm(20);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Server {
  public:
    // True once the server answers on its display.
    bool Start(int width = 1600, int height = 1200) {
        if (!Have("/usr/bin/Xvfb")) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 2);
            // A display number given in VX_XVFB_DISPLAY (":11") is taken instead of the first free
            // one, for machines where several people share the numbers.
            const char* fixed = getenv("VX_XVFB_DISPLAY");
            if (fixed && fixed[0] == ':' && fixed[1])
                execl("/usr/bin/Xvfb", "Xvfb", fixed, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                      "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            else
                execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                      "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    const std::string& Display() const { return display_; }
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// xdotool with its arguments on the display; its exit status.
inline int Xdo(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return Exec(display, args);
}

// The first visible window named exactly `name`; empty after `ms` without one.
inline std::string FindWindow(const std::string& display, const std::string& name, int ms) {
    for (int t = 0; t < ms; t += 100) {
        std::string out;
        if (Exec(display, {"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, &out) == 0) {
            out = out.substr(0, out.find('\n'));
            if (!out.empty()) return out;
        }
        usleep(100 * 1000);
    }
    return "";
}

// Where the X server has a window: its client area's place on the root and its size, and
// whether no window manager handles it.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool overrideRedirect = false, ok = false;
};
inline Geometry WindowGeometry(const std::string& display, const std::string& id) {
    std::string out;
    Geometry g;
    if (Exec(display, {"xwininfo", "-id", id}, &out) != 0) return g;
    std::istringstream in(out);
    std::string line;
    int found = 0;
    auto value = [](const std::string& l) { return std::atoi(l.substr(l.find(':') + 1).c_str()); };
    while (std::getline(in, line)) {
        if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value(line), ++found;
        else if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value(line), ++found;
        else if (line.find("  Width:") != std::string::npos) g.width = value(line), ++found;
        else if (line.find("  Height:") != std::string::npos) g.height = value(line), ++found;
        else if (line.find("Override Redirect State: yes") != std::string::npos) g.overrideRedirect = true;
    }
    g.ok = found == 4;
    return g;
}

// The ids of the root's mapped children (top-level windows and their frames).
inline std::vector<std::string> MappedTopWindows(const std::string& display) {
    std::string out;
    std::vector<std::string> ids;
    if (Exec(display, {"xwininfo", "-root", "-children"}, &out) != 0) return ids;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("0x");
        if (at == std::string::npos || line.find("children") != std::string::npos || line.find("window id") != std::string::npos)
            continue;
        const std::string id = line.substr(at, line.find(' ', at) - at);
        std::string state;
        if (Exec(display, {"xwininfo", "-id", id}, &state) == 0 && state.find("Map State: IsViewable") != std::string::npos)
            ids.push_back(id);
    }
    return ids;
}

// A window manager (openbox) on a private display, ended with the object.
struct WindowManager {
    pid_t pid = -1;
    // True once the root names its manager.
    bool Start(const std::string& display) {
        if (!Have("/usr/bin/openbox") || !Have("/usr/bin/xprop")) return false;
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 1), dup2(devnull, 2);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int t = 0; t < 100; ++t) {
            std::string out;
            Exec(display, {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
            if (out.find("window id") != std::string::npos) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    ~WindowManager() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};

// Points this process's Qt at the server: a private runtime folder `<temp>/<prefix>-<pid>`
// (returned, for the caller to remove), no session bus (the private display has none; Qt
// would try to start one) and no Wayland.
inline std::string UseDisplay(const Server& x, const std::string& prefix) {
    const std::string runtime = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("DISPLAY", x.Display().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    unsetenv("WAYLAND_DISPLAY");
    return runtime;
}

} // namespace xvfb
