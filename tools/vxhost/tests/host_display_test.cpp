// The host on a display (Xvfb): the window shows, byte for byte, the surface the headless
// run writes for the same size, and ending the session closes the window and stops the
// engine in order.
#include "host_test_support.h"
#include "xvfb.h"

namespace {

using namespace hosttest;

TEST(HostDisplay, WindowShowsTheHeadlessSurfaceAndTheStopIsOrdered) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp") || !Have("/usr/bin/import") || !Have("/usr/bin/xdotool"))
        GTEST_SKIP() << "ImageMagick, tiffcp or xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string tif = G4Drawing(f, "two", 2);
    const std::string headless = f.Path("headless.png");
    ASSERT_EQ(Exec({HostProgram(), "--png", headless, "--size", "640x480", "--", tif}, f.Env()), 0);
    Picture want = ReadPng(f, headless);
    ASSERT_EQ(want.width, 640);

    Child host = Spawn({HostProgram(), "--size", "640x480", "--", tif}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    const std::string id = xvfb::FindWindow(x.Display(), "two.tif", 20000);
    ASSERT_FALSE(id.empty()) << ReadAll(f.Path("err.txt"));
    // The first frame may still be on its way: look until it matches or time is up.
    Picture shown;
    const std::string shot = f.Path("shot.png");
    for (int i = 0; i < 50; ++i) {
        if (Exec({"import", "-window", id, shot}, {{"DISPLAY", x.Display()}}) == 0) {
            shown = ReadPng(f, shot);
            if (shown.rgb == want.rgb) break;
        }
        usleep(100 * 1000);
    }
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 480);
    EXPECT_TRUE(shown.rgb == want.rgb) << "the window differs from the headless surface";

    // The end of the session closes the windows; the last one stops the engine.
    kill(host.pid, SIGTERM);
    EXPECT_EQ(host.WaitFor(10000), 0) << ReadAll(f.Path("err.txt"));
    EXPECT_NE(f.Log().find("Number of non-freed allocations 0."), std::string::npos) << f.Log();
    EXPECT_NE(ReadAll(f.user + "/image.ini").find("Output Raster Extensions"), std::string::npos);
}

} // namespace
