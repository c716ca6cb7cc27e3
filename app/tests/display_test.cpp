// The program on a display (Xvfb, xdotool, ImageMagick's import): the main window shows
// what the headless run writes for the same size; Ctrl+O with a path typed into the file
// dialog opens it, Ctrl+S saves and "E&xit" ends the program with status 0.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_fixture.h"
#include "xvfb.h"

namespace rttest {
namespace {

pid_t SpawnOn(const std::string& display, const std::vector<std::string>& argv, const std::string& config,
              const std::string& err) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 after ms (the child is then killed).
int WaitFor(pid_t pid, int ms) {
    for (int t = 0; t < ms; t += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(50 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(Display, OpenSaveAndExitOnARealDisplay) {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string sample = Copy("scan.tif", "display/sample.tif");
    const std::string other = Copy("one.tif", "display/other.tif");
    const std::string d = AppEnvironment::dir + "/display";
    const std::string headless = d + "/headless.png";
    ASSERT_EQ(Sh("XDG_CONFIG_HOME='" + d + "/cfg1' DISPLAY= " RT_PROGRAM " --png '" + headless + "' --size 800x600 '" + sample +
                 "' 2>/dev/null"),
              0);
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", sample}, d + "/cfg2", d + "/err.txt");
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000);
    ASSERT_FALSE(id.empty());
    // The first frame may still be on its way: look until it matches or time is up.
    std::string ae;
    for (int i = 0; i < 50; ++i) {
        if (xvfb::Exec(x.Display(), {"import", "-window", id, d + "/shot.png"}) == 0) {
            ae = ShOut("compare -metric AE '" + d + "/shot.png' '" + headless + "' null: 2>&1");
            if (ae == "0") break;
        }
        usleep(100 * 1000);
    }
    EXPECT_EQ(ae, "0") << "the window differs from the headless picture";
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return xvfb::Exec(x.Display(), args);
    };
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "ctrl+o"});
    const std::string dialog = xvfb::FindWindow(x.Display(), "Open Document", 10000);
    ASSERT_FALSE(dialog.empty());
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "5", other});
    xdo({"key", "Return"});
    const std::string opened = xvfb::FindWindow(x.Display(), "Raster Tovane - other.tif", 10000);
    ASSERT_FALSE(opened.empty());
    const auto stamp = fs::last_write_time(other);
    xdo({"windowfocus", "--sync", opened});
    xdo({"key", "ctrl+s"});
    for (int i = 0; i < 100 && fs::last_write_time(other) == stamp; ++i) usleep(50 * 1000);
    EXPECT_NE(fs::last_write_time(other), stamp) << "Ctrl+S wrote nothing";
    EXPECT_EQ(Sh("tiffinfo -D '" + other + "' >/dev/null 2>&1"), 0);
    // "E&xit" from the File menu by its keys.
    xdo({"key", "alt+f"});
    usleep(200 * 1000);
    xdo({"key", "x"});
    EXPECT_EQ(WaitFor(pid, 10000), 0) << ShOut("cat '" + d + "/err.txt'");
}

} // namespace
} // namespace rttest
