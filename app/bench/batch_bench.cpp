// The unattended Batch Manager over scanned A4 pages (300 dpi, G4, made here by ImageMagick
// and tiffcp) with despeckle and deskew, against a shell loop of unpaper and tiffcp over the
// same files, in one run. Prints files per second of both, ours ÷ the peer's, and our time
// per file beyond the engine operations (the same operations run through the controls
// directly). batch_bench [files] (100 by default).
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app.h"
#include "commands.h"
#include "os/clock.h"
#include "os/folders.h"

namespace fs = std::filesystem;
using os::com::Variant;

namespace {
// A command killed by a signal gives -1, so a test against 0 catches that as well as an ordinary
// failure.
int Sh(const std::string& c) {
    const int r = system(c.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}
double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}
// For n = 100 the names run from s1000.tif to s1099.tif. copy_file throws if the name exists, so a
// folder can be filled only once.
void Fill(const std::string& from, const std::string& dir, int n) {
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) fs::copy_file(from, dir + "/s" + std::to_string(1000 + i) + ".tif");
}
} // namespace

int main(int argc, char** argv) {
    // At least one file, whatever atoi makes of the argument, because n divides the overhead at
    // the end.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    char tmpl[] = "/tmp/batch-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string d = tmpl;
    for (const char* sub : {"windows", "appdata", "config"}) fs::create_directories(d + "/" + sub);
    std::ofstream(d + "/windows/image.ini") << "";
    // These folders are set before the window is made, so the run works with settings in the
    // scratch folder and not with the user's own.
    os::folders::SetWindows(d + "/windows");
    os::folders::SetAppData(d + "/appdata");
    setenv("XDG_CONFIG_HOME", (d + "/config").c_str(), 1);
    rt::SetProgramFolder(VX_ENGINE_DIR);
    os::window::SetScreenRect(os::window::Rect{0, 0, 4096, 4096});
    os::clock::UseWallClock();   // the batch's wait is a real one here
    // One scan: lines of "text", a turn of 2 degrees and specks, bilevel G4.
    const std::string page = d + "/page.tif";
    std::string draw;
    // This draws 33 bars, each 30 pixels high, from y = 300 to y = 3180.
    for (int y = 300; y < 3200; y += 90) draw += " rectangle 250," + std::to_string(y) + " 2200," + std::to_string(y + 30);
    // The specks look scattered but are the same in every run: i = 1 gives the point 479,2997.
    for (int i = 0; i < 300; ++i)
        draw += " point " + std::to_string((i * 7919) % 2480) + "," + std::to_string((i * 104729) % 3508);
    if (Sh("convert -size 2480x3508 -density 300 xc:white -fill black -draw '" + draw +
           "' -background white -rotate 2 -gravity center -extent 2480x3508 +repage -threshold 50% -monochrome -depth 1 "
           "-compress none " + d + "/page0.tif 2>/dev/null && tiffcp -c g4 " + d + "/page0.tif " + page) != 0) {
        fprintf(stderr, "batch_bench: ImageMagick or tiffcp failed\n");
        return 1;
    }
    double ours = 0, direct = 0, peer = 0;
    {
        rt::StartOptions o;
        o.width = 1024, o.height = 768;
        // The window lives in this block only, so it is gone before the peer is timed and before
        // RevokeControlClasses.
        rt::MainWindow w(o);
        // The same engine operations through the controls, file by file.
        Fill(page, d + "/direct", n);
        // The clock starts after the copies are made, here and for the other two timings, so
        // filling the folders is not counted.
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            const std::string f = d + "/direct/s" + std::to_string(1000 + i) + ".tif";
            w.Call(w.QuorelDoc1, "CloseDocument", {Variant::Bool(false)});
            w.Call(w.QuorelDoc1, "OpenFile", {Variant::Str(f)});
            const int32_t page1 = rt::VariantI4(w.Get(w.QuorelX, "ActivePageID"));
            const int32_t layer = rt::VariantI4(w.Feature(w.QuorelDoc1, rt::iid::DocContents, "IDocContents", "layerID",
                                                          {Variant::I4(page1), Variant::I2(1)}, os::com::DISPATCH_PROPERTYGET));
            // 20 and 10 are the two numbers that the batch passes to DespeckleLayer.
            w.Call(w.QuorelEdit1, "Despeckle",
                   {Variant::I4(layer), Variant::I2(20), Variant::I2(25), Variant::I2(10), Variant::I2(15), Variant::I4(2)});
            w.Call(w.QuorelEdit1, "DeskewAuto");
            // Saved over its own file, with no move to another folder; the move is part of what
            // the batch adds.
            w.Feature(w.QuorelDoc1, "{E1628B13-9655-11D1-8114-020701190C00}", "IDocSave", "save",
                      {Variant::I4(0), Variant::Bool(false), Variant::I4(0), Variant::Str(f), Variant::Str("Saving File")});
        }
        // The last document is closed after this reading, so one close falls outside the direct
        // time.
        direct = Seconds(t0);
        w.Call(w.QuorelDoc1, "CloseDocument", {Variant::Bool(false)});
        Fill(page, d + "/in", n);
        fs::create_directories(d + "/out");
        w.settings.SourceDir = d + "/in";
        w.settings.DestDir = d + "/out";
        w.settings.DespeckleImage = w.settings.DeskewImage = true;
        // Rotation 4 means no turn, so DataRotate is not called and both timings cover the same
        // operations.
        w.settings.Rotation = 4;
        t0 = std::chrono::steady_clock::now();
        // Called without the form, so the settings above are all that it is given. It handles
        // forms::Error itself and returns nothing, which is why the output folder is counted
        // below.
        w.KWStartBatch();
        ours = Seconds(t0);
        w.ChangesPending = w.AdditionsPending = false;
    }
    // A run that stopped early shows up as fewer files, and the rate is worked out from this count
    // and not from n.
    const size_t moved = size_t(std::distance(fs::directory_iterator(d + "/out"), fs::directory_iterator()));
    Fill(page, d + "/peer", n);
    fs::create_directories(d + "/peerout");
    auto t0 = std::chrono::steady_clock::now();
    // The steps are chained with &&, so a failure leaves no finished file for the count. The exit
    // status is not used.
    Sh("cd " + d + "/peer && for f in *.tif; do b=${f%.tif}; convert $f $b.pbm && unpaper -q --overwrite "
       "--no-mask-scan --no-grayfilter --no-blackfilter --no-border-scan $b.pbm $b-u.pbm && convert $b-u.pbm $b-u.tif && "
       "tiffcp -c g4 $b-u.tif ../peerout/$f && rm -f $f $b.pbm $b-u.pbm $b-u.tif; done 2>/dev/null");
    peer = Seconds(t0);
    const size_t peerMoved = size_t(std::distance(fs::directory_iterator(d + "/peerout"), fs::directory_iterator()));
    printf("batch_bench: %d A4 300 dpi G4 scans, despeckle and deskew\n", n);
    printf("  ours  %zu files in %.2f s: %.2f files/s\n", moved, ours, moved / ours);
    printf("  peer  %zu files in %.2f s: %.2f files/s (unpaper, tiffcp)\n", peerMoved, peer, peerMoved / peer);
    // Above 1 means that ours is faster: 100 files in 50 s against 100 in 80 s is 2.00 / 1.25 =
    // 1.60.
    printf("  ratio ours/peer (files per second): %.2f\n", (moved / ours) / (peerMoved / peer));
    // With 100 files, 45 s for the batch and 30 s direct, this prints 150.0 ms, of which 100 are
    // the wait.
    printf("  overhead beyond the engine operations: %.1f ms a file (with the 100 ms wait)\n", (ours - direct) * 1000 / n);
    rt::RevokeControlClasses();
    fs::remove_all(d);
    return 0;
}
