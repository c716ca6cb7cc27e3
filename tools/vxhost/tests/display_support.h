// A private X server for the window tests: Xvfb on a display number it picks itself.
// Tests skip when Xvfb is not installed or does not start.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host_test_support.h"

namespace hosttest {

class Xvfb {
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
    ~Xvfb() {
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

// The first window whose name is `name`, as xdotool finds it; empty after `ms` without one.
inline std::string FindWindow(const Folder& f, const std::string& display, const std::string& name, int ms) {
    const std::string out = f.Path("xdotool.txt");
    for (int t = 0; t < ms; t += 100) {
        if (Exec({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, {{"DISPLAY", display}}, out) == 0) {
            std::string id = ReadAll(out);
            id = id.substr(0, id.find('\n'));
            if (!id.empty()) return id;
        }
        usleep(100 * 1000);
    }
    return "";
}

} // namespace hosttest
