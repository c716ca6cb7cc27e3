// The program's boxes on a display wait for the user from its start: a bad value in its
// settings file shows its warning before the file opens, and the start goes on once it is
// answered; a termination signal while "Save Changes?" or a file dialog waits ends the
// program at once, the box answered as closed (No: nothing is written), the dialog as
// cancelled.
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

// A termination signal while the display's file dialog waits answers it as cancelled and
// ends the program through its usual exit: the Open dialog of a document with no change, and
// the Save As dialog of a turned one, whose "Save Changes?" on the way out is answered as
// closed: the file stays as it was and nothing else is written beside it.
TEST(Display, ASignalWhileAFileDialogWaitsEndsTheProgramAndWritesNothing) {
    if (!xvfb::Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string d = AppEnvironment::dir + "/filewaits";
    const std::string file = Copy("one.tif", "filewaits/sample.tif");
    const std::string sum = ShOut("md5sum < '" + file + "'");
    auto xdo = [&](std::vector<std::string> args) { return xvfb::Xdo(x.Display(), std::move(args)); };
    const struct {
        const char* what;
        std::vector<std::string> keys;
        const char* dialog;
    } cases[] = {{"open", {"ctrl+o"}, "Open Document"}, {"save as", {"F9", "alt+f", "a"}, "Save Layer As"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = SpawnOn(x.Display(), {RT_PROGRAM, "--size", "800x600", file}, d + "/cfg", d + "/err.txt");
        const std::string id = xvfb::FindWindow(x.Display(), "Raster Tovane - sample.tif", 20000);
        ASSERT_FALSE(id.empty()) << ShOut("cat '" + d + "/err.txt'");
        usleep(500 * 1000);
        for (const std::string& k : c.keys) {
            xdo({"windowfocus", "--sync", id});
            xdo({"key", k});
            usleep(600 * 1000);
        }
        const std::string dialog = xvfb::FindWindow(x.Display(), c.dialog, 10000);
        ASSERT_FALSE(dialog.empty()) << "no file dialog";
        usleep(500 * 1000);
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitFor(pid, 10000), 0) << "the signal did not end the program while the dialog waited "
                                          << ShOut("cat '" + d + "/err.txt'");
        EXPECT_EQ(ShOut("md5sum < '" + file + "'"), sum) << "the file was written";
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(fs::path(file).parent_path())) files += e.is_regular_file();
        EXPECT_EQ(files, 2u) << "something was written beside the file";   // the file and err.txt
    }
}

} // namespace
} // namespace rttest
