// The host on a display (Xvfb): the window shows, byte for byte, the surface the headless
// run writes for the same size, and ending the session closes the window and stops the
// engine in order; a client program finds the frame in the window directory and drives it.
#include "host_test_support.h"
#include "xvfb.h"

#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/api.h"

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

namespace {

using namespace hosttest;

// A client program's part, played by the test: a published window of its own, its 64 KB
// section, and calls sent to the host's frame found in the window directory.
class FrameClient {
public:
    bool Start(const std::string& runtime) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (!os::ipc::Start()) return false;
        for (int i = 0; i < 100 && !frame_; ++i) {
            frame_ = os::ipc::FindWindow("Vexilor:Frame", "");
            if (!frame_) usleep(100 * 1000);
        }
        os::window::RegisterClass("VxFrameClient", os::window::DefWindowProc);
        local_ = os::window::CreateWindow("VxFrameClient", "client", 0, 0, os::window::Rect{0, 0, 10, 10});
        shared_ = os::ipc::Publish(local_);
        char name[48];
        snprintf(name, sizeof name, "VexilorClient:%#lX", (unsigned long)shared_);
        name_ = name;
        return frame_ && shared_ && os::shm::Create(name_, 65536, &section_);
    }
    // The block sent, its bytes as the section holds them after the call; the answer.
    int32_t Call(std::vector<uint8_t>& block) {
        memcpy(section_.data, block.data(), block.size());
        static const uint32_t m = os::ipc::RegisterWindowMessage("VN_API:FunctionCall");
        const int32_t r = int32_t(os::ipc::SendMessage(frame_, m, shared_, 0));
        memcpy(block.data(), section_.data, block.size());
        return r;
    }
    ~FrameClient() {
        os::shm::Close(&section_);
        if (!name_.empty()) os::shm::Remove(name_);
        if (local_) os::window::DestroyWindow(local_);
        os::ipc::Stop();
    }

private:
    uint32_t frame_ = 0, shared_ = 0;
    os::window::HWND local_ = 0;
    os::shm::Section section_;
    std::string name_;
};

std::vector<uint8_t> Block(const char* name, std::initializer_list<std::pair<size_t, uint16_t>> words) {
    std::vector<uint8_t> b(120, 0);
    const uint32_t version = 0x075DC09E, size = uint32_t(b.size());
    memcpy(&b[0], &version, 4);
    memcpy(&b[4], &size, 4);
    b[8] = 1;
    snprintf(reinterpret_cast<char*>(&b[20]), 40, "%s", name);
    for (const auto& w : words) memcpy(&b[w.first], &w.second, 2);
    return b;
}

// The ids of the display's visible windows.
std::string Visible(const std::string& display) {
    std::string out;
    xvfb::Exec(display, {"xdotool", "search", "--onlyvisible", "--name", "."}, &out);
    return out;
}

TEST(HostDisplay, AClientProgramControlsTheFrame) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp") || !Have("/usr/bin/xdotool"))
        GTEST_SKIP() << "ImageMagick, tiffcp or xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string tif = G4Drawing(f, "ctl", 1);
    Child host = Spawn({HostProgram(), "--size", "640x480", "--", tif}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "ctl.tif", 20000).empty()) << ReadAll(f.Path("err.txt"));
    FrameClient client;
    ASSERT_TRUE(client.Start(f.dir + "/runtime"));

    auto version = Block("GetVXVersion", {{60, 10}});
    ASSERT_EQ(client.Call(version), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&version[68]), "7.60GC");
    auto move = Block("MoveVXWindow", {{60, 0}, {62, 0}, {64, 99}, {66, 300}});
    EXPECT_EQ(client.Call(move), VN_ERR_INVALID_PARAMETERS) << "narrower than 100";
    const std::string before = Visible(x.Display());
    auto restore = Block("ShowVexilor", {{60, 10}});
    EXPECT_EQ(client.Call(restore), 0);
    usleep(300 * 1000);
    EXPECT_EQ(Visible(x.Display()), before) << "restoring a frame that is not minimised does nothing";
    auto maximise = Block("ShowVexilor", {{60, 3}});
    EXPECT_EQ(client.Call(maximise), 0);
    auto drops = Block("EnableDragDrop", {{60, 0xFFFF}, {62, 0xFFFF}});
    EXPECT_EQ(client.Call(drops), 0) << "both left as they are";
    // The document's display window is still there, at its size.
    const std::string id = xvfb::FindWindow(x.Display(), "ctl.tif", 2000);
    std::string geometry;
    xvfb::Exec(x.Display(), {"xdotool", "getwindowgeometry", id}, &geometry);
    EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;
    // Ending the engine from the client ends the host cleanly.
    auto end = Block("EndVexilor", {});
    EXPECT_EQ(client.Call(end), 0);
    EXPECT_EQ(host.WaitFor(10000), 0) << ReadAll(f.Path("err.txt"));
}

// The DDE client's reply lines: "data <size> <hex>" back to its text.
std::string ReplyText(const std::string& line) {
    const size_t hex = line.rfind(' ');
    if (line.rfind("data ", 0) != 0 || hex == std::string::npos) return "<" + line + ">";
    std::string text;
    for (size_t k = hex + 1; k + 1 < line.size(); k += 2) text += char(std::stoi(line.substr(k, 2), nullptr, 16));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}
std::vector<std::string> DdeClient(const Folder& f, const std::string& display, const std::vector<std::string>& script) {
    std::vector<std::string> argv = {std::string(VX_BINARY_DIR) + "/tests/vx_dde_client"};
    argv.insert(argv.end(), script.begin(), script.end());
    Child c = Spawn(argv, f.Env(display), f.Path("dde.out"), f.Path("dde.err"));
    const bool ended = c.WaitFor(30000) != -2;
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(f.Path("dde.out")));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (!ended) lines.push_back("timeout");
    return lines;
}

TEST(HostDisplay, ADdeConversationOpensZoomsPlacesAHotspotSavesAPdfAndCloses) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp") || !Have("/usr/bin/xdotool") || !Have("/usr/bin/qpdf"))
        GTEST_SKIP() << "ImageMagick, tiffcp, xdotool or qpdf missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string first = G4Drawing(f, "first", 1), tif = G4Drawing(f, "talk", 1);
    Child host = Spawn({HostProgram(), "--size", "640x480", "--", first}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "first.tif", 20000).empty()) << ReadAll(f.Path("err.txt"));

    // Open the TIFF and learn its window's id.
    std::vector<std::string> lines;
    for (int tries = 0; tries < 50; ++tries) {
        lines = DdeClient(f, x.Display(), {"connect", "Vexilor", "Imaging", "req", "OpenDocwin(0,," + tif + ",,,,)"});
        if (lines.size() == 2 && lines[0] == "conv 1") break;
        usleep(100 * 1000);
    }
    ASSERT_EQ(lines.size(), 2u) << ReadAll(f.Path("dde.err"));
    ASSERT_EQ(lines[0], "conv 1");
    const std::string opened = ReplyText(lines[1]);
    const size_t comma = opened.find(',');
    ASSERT_NE(comma, std::string::npos) << opened;
    const std::string id = opened.substr(comma + 1);

    // A markup layer for the hotspot.
    lines = DdeClient(f, x.Display(), {"connect", "Vexilor", "Imaging", "req", "NewLayer(" + id + ",2)"});
    ASSERT_EQ(lines.size(), 2u);
    const std::string layer = ReplyText(lines[1]);
    ASSERT_GT(atol(layer.c_str()), 0) << layer;

    // One conversation: the zoom, a hotspot, an advise loop that hears it activated, the
    // markup layer gone again (a bilevel PDF holds the raster alone), the PDF, the close.
    const std::string pdf = f.Path("talk.pdf");
    lines = DdeClient(f, x.Display(),
                      {"connect", "Vexilor", "Imaging", "exec", "[SetZoom(" + id + ",9,2.0)]", "req",
                       "GetZoomFactor(" + id + ")", "exec",
                       "[PlaceHotspotAndData(" + id + ",5,GATE,north gate,0,10000,10000,20000,20000)]", "advstart",
                       "NotifyVX -- HotspotActivated", "exec", "[ActivateHotspot(" + id + "," + layer + ",GATE)]",
                       "wait", "1", "req", "GetHotspotBLOB(" + id + ",GATE," + layer + ")", "exec", "[DeleteLayer(" + id + "," + layer + ")]", "exec", "[SaveDocument(" + id + ",1," + pdf + ",Copy,4,0)]", "exec",
                       "[CloseDocwin(" + id + ",0)]", "req", "GetDocWins", "disconnect"});
    ASSERT_EQ(lines.size(), 13u) << ReadAll(f.Path("dde.out")) << ReadAll(f.Path("dde.err"));
    EXPECT_EQ(lines[0], "conv 1");
    EXPECT_EQ(lines[1], "flags 8000") << "the zoom taken";
    EXPECT_EQ(ReplyText(lines[2]).rfind("2.000000,", 0), 0u) << ReplyText(lines[2]);
    EXPECT_EQ(lines[3], "flags 8000") << "the hotspot placed";
    EXPECT_EQ(lines[4], "ok 1") << "the advise loop held";
    // The advise data arrives while the execute is served.
    EXPECT_EQ(lines[5].rfind("adv NotifyVX -- HotspotActivated ", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find("(HID:GATE)"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6], "flags 8000") << "the hotspot activated";
    // The hotspot's block: two upper-case digits a byte, bytes below 0x10 included.
    const std::string blob = ReplyText(lines[7]);
    ASSERT_FALSE(blob.empty()) << lines[7];
    EXPECT_EQ(blob.size() % 2, 0u);
    EXPECT_EQ(blob.find_first_not_of("0123456789ABCDEF"), std::string::npos) << blob;
    bool small = false;
    for (size_t k = 0; k + 1 < blob.size(); k += 2) small = small || blob[k] == '0';
    EXPECT_TRUE(small) << blob;
    EXPECT_EQ(lines[8], "flags 8000") << "the markup layer deleted";
    EXPECT_EQ(lines[9], "flags 8000") << "the PDF saved";
    EXPECT_EQ(lines[10], "flags 8000") << "the window closed";
    EXPECT_EQ(ReplyText(lines[11]).find(id), std::string::npos) << "no longer listed: " << ReplyText(lines[11]);
    EXPECT_EQ(lines[12], "bye");
    EXPECT_EQ(Exec({"qpdf", "--check", pdf}), 0);
}

} // namespace

namespace {

using namespace hosttest;

// The program's way out that the OLE library and automation's Quit take: a WM_CLOSE posted to
// the frame, found in the window directory, ends the host with status 0 and every block freed.
TEST(HostDisplay, APostedCloseEndsTheProgramWithStatusZero) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string tif = G4Drawing(f, "quit", 1);
    Child host = Spawn({HostProgram(), "--size", "320x240", "--", tif}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    ASSERT_FALSE(xvfb::FindWindow(x.Display(), "quit.tif", 20000).empty()) << ReadAll(f.Path("err.txt"));
    setenv("XDG_RUNTIME_DIR", (f.dir + "/runtime").c_str(), 1);
    ASSERT_TRUE(os::ipc::Start());
    uint32_t frame = 0;
    for (int i = 0; i < 100 && !frame; ++i)
        if (!(frame = os::ipc::FindWindow("Vexilor:Frame", ""))) usleep(100 * 1000);
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(os::ipc::PostMessage(frame, os::window::WM_CLOSE, 1, 0));
    EXPECT_EQ(host.WaitFor(10000), 0) << ReadAll(f.Path("err.txt"));
    os::ipc::Stop();
    EXPECT_NE(f.Log().find("Number of non-freed allocations 0."), std::string::npos) << f.Log();
}

// A file that cannot be shown is reported by a box that waits on the display, before any
// window shows; once every box is answered the host ends with status 1 and the engine
// stopped.
TEST(HostDisplay, AFileThatCannotBeShownIsReportedByABoxThatWaits) {
    if (!Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    Folder f;
    const std::string bad = f.Path("bad.tif");
    {
        std::ofstream out(bad, std::ios::binary);
        out << "II*" << std::string(1, '\0') << std::string(2000, '\x5a');
    }
    Child host = Spawn({HostProgram(), "--size", "640x480", "--", bad}, f.Env(x.Display()), f.Path("out.txt"),
                       f.Path("err.txt"));
    int boxes = 0;
    for (int round = 0; round < 5; ++round) {
        const std::string box = xvfb::FindWindow(x.Display(), "Error", round == 0 ? 20000 : 3000);
        if (box.empty()) break;
        ++boxes;
        usleep(round == 0 ? 1500 * 1000 : 200 * 1000);
        if (round == 0) EXPECT_EQ(waitpid(host.pid, nullptr, WNOHANG), 0) << "the host went on without an answer";
        xvfb::Exec(x.Display(), {"xdotool", "windowfocus", "--sync", box});
        xvfb::Exec(x.Display(), {"xdotool", "key", "Return"});
        usleep(300 * 1000);
    }
    EXPECT_GT(boxes, 0) << "no box showed " << ReadAll(f.Path("err.txt"));
    EXPECT_EQ(host.WaitFor(10000), 1) << ReadAll(f.Path("err.txt"));
    EXPECT_NE(f.Log().find("Number of non-freed allocations 0."), std::string::npos) << f.Log();
}

} // namespace
