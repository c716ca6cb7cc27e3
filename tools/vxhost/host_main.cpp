// The program: options, engine start, a window per file, the loop, the ordered stop.
#include "host_program.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "os/clock.h"
#include "os/gl.h"
#include "os/ipc.h"
#include "os/ole.h"
#include "os/printer.h"
#include "os/scanner.h"
#include "os/window.h"
#include "vx/api_capi.h"
#include "vx/impl.h"

namespace vxhost {
namespace {

// The loop ends with the last document window or with the frame (a posted WM_CLOSE).
bool NoDocumentLeft(intptr_t) { return DocumentWindowCount() == 0 || !FrameAlive(); }

#ifdef VXHOST_PRESENTER
// The presenter beside the program.
const Presenter* ProgramPresenter() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? nullptr : LoadPresenter(self.parent_path().string());
}
#endif

// Without a display the window is seen as a picture, in the current folder unless named.
void Unpresented(Options* o) {
    if (!o->png.empty() || !o->pdf.empty() || o->files.empty()) return;
    o->png = std::filesystem::path(o->files.front()).stem().string() + ".png";
    fprintf(stderr, "vxhost: no display; writing the window as %s\n", o->png.c_str());
}

// Headless: each window painted once at its size, the first one written as PNG.
int PaintOnce(const std::vector<os::Handle>& windows, const std::string& png) {
    for (os::Handle h : windows) os::window::UpdateWindow(h);
    os::window::PumpMessages();
    if (png.empty()) return 0;
    std::string error;
    if (!WritePng(windows.front(), png, &error)) {
        fprintf(stderr, "vxhost: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Every page of the window's document printed onto the configured printer with the user's
// print options, into `pdf`. The print names its file "*.prn": it writes into a folder of its
// own beside `pdf`, whose page file is then moved over `pdf`. Only the file options change,
// for this run alone: nothing is written to the settings file.
int PrintPdf(os::Handle window, const std::string& pdf) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::absolute(pdf, ec);
    std::string folder = (target.parent_path() / ".vxhost-print-XXXXXX").string();
    uint32_t id = 0;
    int16_t colour = 0, threshold = 0, brightness = 0, scale = 0, orientation = 0, notes = 0, spots = 0, flags = 0;
    char kept[256] = {};
    if (ec || folder.size() + 16 >= sizeof kept) {
        fprintf(stderr, "vxhost: %s: the name is too long\n", pdf.c_str());
        return 1;
    }
    if (IMPL_GetDocwinIDFromHWnd(VXHANDLE(window), &id) != 0 ||
        IMPL_GetPrintOptions(&colour, &threshold, &brightness, &scale, &orientation, &notes, &spots, &flags, kept) != 0) {
        fprintf(stderr, "vxhost: the document window cannot be printed\n");
        return 1;
    }
    if (!mkdtemp(folder.data())) {
        fprintf(stderr, "vxhost: no folder for the print beside %s\n", pdf.c_str());
        return 1;
    }
    const std::string page = folder + "/page.prn";
    constexpr int16_t kToFile = 0x01;
    int32_t r = IMPL_SetPrintOptions(colour, threshold, brightness, scale, orientation, notes, spots, flags | kToFile,
                                     page.c_str(), 0, 2);
    // All pages (range 3), no dialog, one copy, the command line's print mode.
    if (r == 0) r = IMPL_PrintDocumentWindow(id, 0, 0, 3, 0, 0, 1, 1, 0, -1, -1, 0);
    IMPL_SetPrintOptions(colour, threshold, brightness, scale, orientation, notes, spots, flags, kept, 0, 2);
    if (r == 0) std::filesystem::rename(page, target, ec);
    std::filesystem::remove_all(folder);
    if (r != 0 || ec) {
        // The usual cause is a machine with no printer set up: say so rather than a bare code.
        uint32_t printers = 0;
        if (r != 0 && os::printer::Enumerate(2, nullptr, &printers) && printers == 0)
            fprintf(stderr, "vxhost: printing to %s failed: no printer is configured (printers.ini)\n", pdf.c_str());
        else
            fprintf(stderr, "vxhost: printing to %s failed (%d)\n", pdf.c_str(), r != 0 ? int(r) : -1);
        return 1;
    }
    return 0;
}

volatile sig_atomic_t g_stop = 0;

// Client programs' calls and the engine's own messages until the frame is gone (EndVexilor,
// Terminate) or SIGTERM. A host an activation started ("-Automation") also ends once the
// references its clients took are all let go (released, or their clients gone).
void Serve(bool automation) {
    struct sigaction stop = {};
    stop.sa_handler = [](int) { g_stop = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    bool referenced = false;
    while (!g_stop && FrameAlive()) {
        // The sockets are read once a turn: a client's command is a packet, a wait and its
        // answer, and every look more at the sockets weighs on each command.
        os::window::PumpQueued();
        // Quiet for a turn: the sections of clients that called are let go (each is mapped
        // again at its client's next call), so none of a client that has gone stays open.
        if (os::ipc::ServiceRound(20) == 0) CSVR_DropClientSections(0);
        const bool held = os::ole::RemoteReferenceCount() > 0;
        // A client's release often comes with its next create: the host ends only when
        // nothing more is waiting to be read.
        if (automation && referenced && !held && os::ipc::ServiceRound(0) == 0) break;
        referenced = referenced || held;
    }
}

} // namespace

int Main(const std::vector<std::string>& args) {
    Options o;
    std::string error;
    if (!ParseOptions(args, &o, &error)) {
        fprintf(stderr, "vxhost: %s\nusage: vxhost [--serve] [--png FILE] [--pdf FILE] [--size WxH] [--scanner-feed FILE] [-engine options] [--] FILE...\n", error.c_str());
        return 2;
    }
    if (!o.scannerFeed.empty()) {
        os::scanner::Setup feed;
        feed.file = o.scannerFeed;
        if (!os::scanner::Load(feed)) {
            fprintf(stderr, "vxhost: --scanner-feed: %s cannot be read\n", o.scannerFeed.c_str());
            return 2;
        }
    }
    bool presented = false;
#ifdef VXHOST_PRESENTER
    const Presenter* presenter = o.headless ? nullptr : ProgramPresenter();
    presented = presenter && presenter->available();
    // The display opens before the engine starts: a box of the start (a file that cannot be
    // shown) is shown and waits like any other.
    if (presented && presenter->prepare) presenter->prepare();
#endif
    if (!presented) Unpresented(&o);
    // A serving host can be started again by a client's activation: with these arguments.
    if (o.serve) os::ole::SetLocalServerArguments({"--serve"});
    // 3D layers paint through Mesa's off-screen contexts where it is installed, headless too;
    // the library loads when the first of them asks for a pixel format.
    os::gl::UseOffscreenRenderingWhenAsked();
    int status = 0;
    if (const int32_t r = StartEngine(); r != 0) {
        fprintf(stderr, "vxhost: the engine did not start (%d)\n", r);
        StopEngine();
        return 1;
    }
    // The start's options (settings files, compile only, automation) before the frame.
    int32_t requests = EngineCommandLine(o.engineLine, 1);
    if (requests & 0x20) {
        StopEngine();
        return 0;
    }
    SetFrameDocumentSize(o.width, o.height);
    const os::Handle frame = CreateFrame();
    if (!o.later.empty()) requests |= EngineCommandLine(o.later, 3);
    if (o.serve) {
        if (!StartAutomation(o.engineLine)) fprintf(stderr, "vxhost: no automation objects: COM clients cannot reach this host\n");
        Serve(std::find(args.begin(), args.end(), "-Automation") != args.end());
        StopEngine();
        return 0;
    }
    const bool quit = (requests & 0x10) != 0;
    std::vector<os::Handle> windows;
    for (const std::string& file : o.files) {
        std::string text;
        bool damaged = false;
        const os::Handle h = ShowDocument(frame, file, o.width, o.height, &text, &damaged);
        if (h) {
            windows.push_back(h);
            // The engine showed what it could read and said what it could not.
            if (damaged) {
                fprintf(stderr, "vxhost: %s: the engine reported errors while reading it\n", file.c_str());
                status = 1;
            }
        } else {
            ShowEngineError(frame, file, text);
            status = 1;
        }
    }
    // Windows the engine opened from its command line are the MDI client's children.
    if (windows.empty() && frame)
        if (const os::Handle client = os::window::GetFirstChild(frame))
            for (os::Handle h = os::window::GetFirstChild(client); h; h = os::window::GetNextSibling(h)) windows.push_back(h);
    if (!o.pdf.empty()) {
        status = (windows.empty() ? 1 : PrintPdf(windows.front(), o.pdf)) || status;
        if (!o.png.empty() && !windows.empty()) status = PaintOnce(windows, o.png) || status;
    } else if (quit) {
        if (!windows.empty() && !o.png.empty()) status = PaintOnce(windows, o.png) || status;
    } else if (!windows.empty()) {
        if (presented) {
#ifdef VXHOST_PRESENTER
            if (presenter->run(NoDocumentLeft, 0) != 0) {
                Unpresented(&o);
                status = PaintOnce(windows, o.png) || status;
            }
#endif
        } else {
            status = PaintOnce(windows, o.png) || status;
        }
    } else if (o.files.empty() && o.later.empty()) {
        fprintf(stderr, "usage: vxhost [--serve] [--png FILE] [--pdf FILE] [--size WxH] [--scanner-feed FILE] [-engine options] [--] FILE...\n");
        status = 2;
    }
#ifdef VXHOST_PRESENTER
    // A run that showed no window (each file failed) still opened the display for its boxes.
    if (presented && presenter->close) presenter->close();
#endif
    StopEngine();
    return status;
}

} // namespace vxhost
