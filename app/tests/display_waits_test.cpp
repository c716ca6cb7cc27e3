// The program's boxes on a display wait for the user from its start: a bad value in its
// settings file shows its warning before the file opens, and the start goes on once it is
// answered; a termination signal while "Save Changes?" waits ends the program at once, the
// box answered as closed (No: nothing is written).
#include <signal.h>

#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "display_support.h"
#include "xvfb.h"

namespace rttest {
namespace {

TEST(Display, AStartUpBoxWaitsAndASignalWhileABoxWaitsEndsTheProgram) {
    if (!xvfb::Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string d = AppEnvironment::dir + "/waits";
    const std::string file = Copy("one.tif", "waits/sample.tif");
    const std::string sum = ShOut("md5sum < '" + file + "'");
    fs::create_directories(d + "/cfg/rastertovane");
    std::ofstream(d + "/cfg/rastertovane/rastertovane.ini") << "[Batch]\nRotation=abc\n";
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    // The box has the main window's title before a file is open: it is the small one.
    auto boxOf = [&](int ms) {
        for (int t = 0; t < ms; t += 100) {
            std::string out;
            xvfb::Exec(x.Display(), {"xdotool", "search", "--onlyvisible", "--name", "^Raster Tovane$"}, &out);
            std::istringstream in(out);
            for (std::string w; std::getline(in, w);) {
                const xvfb::Geometry g = xvfb::WindowGeometry(x.Display(), w);
                if (g.ok && g.width < 600) return w;
            }
            usleep(100 * 1000);
        }
        return std::string();
    };
    const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", file}, d + "/cfg", d + "/err.txt");
    // The warning shows and holds the start: the file is not open while it waits.
    const std::string box = boxOf(20000);
    ASSERT_FALSE(box.empty()) << "no start-up box " << ShOut("cat '" + d + "/err.txt'");
    usleep(1500 * 1000);
    EXPECT_EQ(xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 100), "") << "the start did not wait";
    xdo({"windowfocus", "--sync", box});
    xdo({"key", "Return"});
    const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000);
    ASSERT_FALSE(id.empty()) << "the start did not go on after the box";
    // A change (a turn), then Exit: "Save Changes?" waits; the signal ends the program.
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "F9"});
    usleep(800 * 1000);
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "alt+f"});
    usleep(300 * 1000);
    xdo({"key", "x"});
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "Image Saver", 10000).empty()) << "Exit did not ask";
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitFor(pid, 10000), 0) << "the signal did not end the program while the box waited";
    EXPECT_EQ(ShOut("md5sum < '" + file + "'"), sum) << "the file was written";
}

} // namespace
} // namespace rttest
