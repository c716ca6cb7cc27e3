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

// The share of dark pixels of a picture's rectangle.
double Ink(const Picture& p, int x0, int y0, int w, int h) {
    size_t dark = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const size_t i = (size_t(y) * p.width + x) * 3;
            if (i + 2 < p.rgb.size() && uint8_t(p.rgb[i]) + uint8_t(p.rgb[i + 1]) + uint8_t(p.rgb[i + 2]) < 3 * 128)
                dark++;
        }
    return double(dark) / double(w * h);
}

// A shot of window `id`; empty when it cannot be taken.
Picture Shot(Folder& f, const std::string& id, const std::map<std::string, std::string>& env) {
    Picture p;
    const std::string shot = f.Path("shot.png");
    if (Exec({"import", "-window", id, shot}, env) == 0) p = ReadPng(f, shot);
    return p;
}

// A frame of the 640-pixel window once two shots in a row agree, or the last one seen.
Picture Settled(Folder& f, const std::string& id, const std::map<std::string, std::string>& env) {
    Picture p, last;
    for (int i = 0; i < 50; ++i) {
        p = Shot(f, id, env);
        if (p.width == 640 && p.rgb == last.rgb) break;
        last = p;
        usleep(100 * 1000);
    }
    return p;
}

// A drag of the view's default tool, the zoom window, from (100, 80) to (300, 230).
void ZoomWindowDrag(const std::string& id, const std::map<std::string, std::string>& env) {
    ASSERT_EQ(Exec({"xdotool", "mousemove", "--window", id, "100", "80", "mousedown", "1"}, env), 0);
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(Exec({"xdotool", "mousemove", "--window", id, std::to_string(100 + 50 * i),
                        std::to_string(80 + 37 * i + (i == 4 ? 2 : 0))}, env), 0);
    ASSERT_EQ(Exec({"xdotool", "mouseup", "1"}, env), 0);
}

TEST(HostDisplay, ZoomWindowDragRepaintsTheZoomedArea) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp") || !Have("/usr/bin/import") || !Have("/usr/bin/xdotool"))
        GTEST_SKIP() << "ImageMagick, tiffcp or xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string tif = G4Drawing(f, "zoom", 1);
    Child host = Spawn({HostProgram(), "--size", "640x480", "--", tif}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    const std::string id = xvfb::FindWindow(x.Display(), "zoom.tif", 20000);
    ASSERT_FALSE(id.empty()) << ReadAll(f.Path("err.txt"));
    const std::map<std::string, std::string> env{{"DISPLAY", x.Display()}};
    // The first frame settles before the drag.
    const Picture before = Settled(f, id, env);
    ASSERT_EQ(before.width, 640);
    ZoomWindowDrag(id, env);
    if (HasFatalFailure()) return;
    Picture after;
    for (int i = 0; i < 50; ++i) {
        after = Shot(f, id, env);
        if (after.width == 640 && after.rgb != before.rgb) break;
        usleep(100 * 1000);
    }
    ASSERT_EQ(after.width, 640);
    EXPECT_TRUE(after.rgb != before.rgb) << "the drag repainted nothing";
    // Lines grow with the zoom, so the band's share of ink stays about what it was.
    const double band = Ink(before, 100, 80, 200, 150), zoomed = Ink(after, 0, 0, 640, 480);
    EXPECT_GT(zoomed, band * 0.4) << band << " " << zoomed;
    EXPECT_LT(zoomed, band * 2.5 + 0.01) << band << " " << zoomed;
    kill(host.pid, SIGTERM);
    EXPECT_EQ(host.WaitFor(10000), 0) << ReadAll(f.Path("err.txt"));
}

// The wheel in the window: a fitted page stays put, so five notches down and five up show the
// first frame again and Home after them shows the top of the page; zoomed in, where the page
// is larger than the window, a notch moves the view and a notch back restores it.
TEST(HostDisplay, WheelScrollsBackToTheSameView) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp") || !Have("/usr/bin/import") || !Have("/usr/bin/xdotool"))
        GTEST_SKIP() << "ImageMagick, tiffcp or xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string tif = G4Drawing(f, "wheel", 1);
    Child host = Spawn({HostProgram(), "--size", "640x480", "--", tif}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    const std::string id = xvfb::FindWindow(x.Display(), "wheel.tif", 20000);
    ASSERT_FALSE(id.empty()) << ReadAll(f.Path("err.txt"));
    const std::map<std::string, std::string> env{{"DISPLAY", x.Display()}};
    auto take = [&] { return Shot(f, id, env); };
    auto settled = [&] { return Settled(f, id, env); };
    // The frame that equals `want`, or the last one seen when none does in time.
    auto becomes = [&](const Picture& want) {
        Picture p;
        for (int i = 0; i < 50; ++i) {
            p = take();
            if (p.rgb == want.rgb) break;
            usleep(100 * 1000);
        }
        return p;
    };
    // The settled frame after one that differs from `from`, or the last one seen in time.
    auto differs = [&](const Picture& from) {
        Picture p;
        for (int i = 0; i < 50; ++i) {
            p = take();
            if (p.width == 640 && p.rgb != from.rgb) return settled();
            usleep(100 * 1000);
        }
        return p;
    };
    auto wheel = [&](int button, int notches) {
        for (int i = 0; i < notches; ++i) ASSERT_EQ(Exec({"xdotool", "click", std::to_string(button)}, env), 0);
    };
    const Picture first = settled();
    ASSERT_EQ(first.width, 640);
    // Keys go to the focus, which no window manager hands out here.
    ASSERT_EQ(Exec({"xdotool", "windowfocus", "--sync", id}, env), 0);
    ASSERT_EQ(Exec({"xdotool", "mousemove", "--window", id, "300", "200"}, env), 0);
    wheel(5, 5);
    wheel(4, 5);
    EXPECT_TRUE(settled().rgb == first.rgb) << "five notches down and five up left another view";
    ASSERT_EQ(Exec({"xdotool", "key", "Home"}, env), 0);
    EXPECT_TRUE(settled().rgb == first.rgb) << "Home does not show the top of the page";

    // The zoom window makes the page larger than the window.
    ZoomWindowDrag(id, env);
    if (HasFatalFailure()) return;
    const Picture zoomed = differs(first);
    ASSERT_TRUE(zoomed.rgb != first.rgb) << "the zoom did not show";
    wheel(5, 1);
    const Picture down = differs(zoomed);
    EXPECT_TRUE(down.rgb != zoomed.rgb) << "the notch did not reach the view";
    wheel(4, 1);
    EXPECT_TRUE(becomes(zoomed).rgb == zoomed.rgb) << "a notch back did not restore the view";

    kill(host.pid, SIGTERM);
    EXPECT_EQ(host.WaitFor(10000), 0) << ReadAll(f.Path("err.txt"));
}

} // namespace
