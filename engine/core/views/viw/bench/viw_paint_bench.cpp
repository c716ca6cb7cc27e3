// Painting a 36 x 48 in drawing at 400 dpi (14,400 x 19,200, G4 in strips of 64 lines) in a
// 1920 x 1080 document window, beside a memcpy of the window's pixels in the same run: the
// repaint without a pending redraw, a 1:1 pan step that renders the visible part anew, and
// the zoom-extents paint beside a memcpy of the page's packed bits. The first paint, which
// decodes the strips, is timed beside libtiff decoding the same strips. Ratios at the end.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace {

namespace win = os::window;

// Each benchmark times its own loop with Now() and leaves the seconds per iteration in g_mean
// through Record, and main divides pairs of those means once the runs are over. The repaint, pan,
// strip scroll and zoom cases work on one page and window that Drawing() opens on first use, so
// view state set by one carries over to the next in registration order. The first-paint case opens
// and closes its own page and window in each iteration. main must make the TIFF, the frame and the
// MDI client before the benchmarks run, since opening a window depends on all three.
constexpr int kW = 14400, kH = 19200, kWinW = 1920, kWinH = 1080;

std::string g_dir, g_tif;
win::HWND g_frame = 0, g_client = 0;
// The library may call a benchmark function several times with growing iteration counts. Record
// overwrites the entry each time, so the mean of the last run stays.
std::map<std::string, double> g_mean;  // seconds per iteration

// The steady clock does not jump when the system time is set, so a difference of two readings is a
// true duration.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool MakeDrawing() {
    // The process id in the folder name keeps two runs at the same time apart. The name is set
    // before anything can fail, so main can remove the folder on failure too.
    g_dir = "/tmp/viw_paint_bench." + std::to_string(getpid());
    g_tif = g_dir + "/drawing.tif";
    const std::string pbm = g_dir + "/drawing.pbm", py = g_dir + "/draw.py";
    if (system(("mkdir -p " + g_dir).c_str()) != 0) return false;
    FILE* f = fopen(py.c_str(), "w");
    if (!f) return false;
    // The text passes through C and then Python formatting: %%d reaches Python as %d, while the
    // plain %d on the second line takes kW and kH here. packbits stores eight pixels to a byte, so
    // a row is 14,400 / 8 = 1,800 bytes with no padding, as a P4 bitmap wants it.
    fprintf(f,
            "import numpy as np, sys\n"
            "w, h = %d, %d\n"
            "a = np.zeros((h, w), dtype=bool)\n"
            "for x in range(0, w, 400): a[:, x:x + 3] = True\n"
            "for y in range(0, h, 400): a[y:y + 3, :] = True\n"
            "yy, xx = np.ogrid[:h, :w]\n"
            "for cx, cy, r in [(3000, 4000, 1500), (9000, 12000, 3000), (12000, 3000, 900)]:\n"
            "    d = (xx - cx) ** 2 + (yy - cy) ** 2\n"
            "    a |= (d < r * r) & (d > (r - 6) ** 2)\n"
            "a[1000:1040, 500:13900] = True\n"
            "with open(sys.argv[1], 'wb') as o:\n"
            "    o.write(b'P4\\n%%d %%d\\n' %% (w, h))\n"
            "    o.write(np.packbits(a, axis=1).tobytes())\n",
            kW, kH);
    fclose(f);
    // The conversion runs only if the script exited with 0. With 64 rows to a strip the file gets
    // 19,200 / 64 = 300 strips.
    return system(("/usr/bin/python3 " + py + " " + pbm).c_str()) == 0 &&
           system(("ppm2tiff -c g4 -r 64 -R 400 " + pbm + " " + g_tif).c_str()) == 0;
}

// The MDI client is looked up as the frame's first child at each message, because g_client is
// still 0 while the frame itself is being created.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return win::DefFrameProc(w, win::GetFirstChild(w), m, wp, lp);
}

OBJ_Object* OpenDrawing() {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", g_dir.c_str());
    snprintf(spec.name, sizeof spec.name, "drawing.tif");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = storage ? DOC_CreateDocumentObj(nullptr, "Drawing", storage, 0) : nullptr;
    // The storage handle is given up whether or not the page was made; the caller gets only the
    // page, or null when either step failed.
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    return page;
}

// The page in a 1920 x 1080 engine window, painted once.
OBJ_Object* Window(OBJ_Object* page) {
    OBJ_Object* list = VIW_NewDocumentWindows(page, 0);
    // Only the first window of the list is used. The list itself is destroyed right after, on the
    // empty path as well.
    OBJ_Object* docwin = list && OBJ_ListGetCountTrace(list, VX_HERE) ? OBJ_ListGetObjectTrace(list, 0, VX_HERE) : nullptr;
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    if (!docwin) return nullptr;
    auto window = win::HWND(VIW_GetProperty(docwin, 109));
    win::Rect r{}, c{};
    win::GetWindowRect(window, &r);
    win::GetClientRect(window, &c);
    // SetWindowPos takes the outer size, so the border is added to the wanted client size. With an
    // outer width of 1,000 and a client width of 984, the window becomes 1,920 + 1,000 - 984 =
    // 1,936 wide and its client area 1,920.
    win::SetWindowPos(window, 0, 0, 0, kWinW + (r.right - r.left) - c.right, kWinH + (r.bottom - r.top) - c.bottom,
                      win::SWP_NOZORDER | win::SWP_NOMOVE);
    // Handles the messages queued by the opening and resizing before returning, so BM_FirstPaint
    // has that work inside its measured time.
    win::PumpMessages();
    return docwin;
}

void Paint(OBJ_Object* docwin) {
    win::UpdateWindow(win::HWND(VIW_GetProperty(docwin, 109)));
}

void Record(benchmark::State& state, const char* name, double seconds) {
    g_mean[name] = seconds / double(state.iterations());
}

void BM_MemcpyWindow(benchmark::State& state) {
    // 1,920 x 1,080 x 4 = 8,294,400 bytes. Both buffers are allocated and written before the loop,
    // so the loop measures the copy and not the first touch of memory.
    std::vector<uint8_t> a(size_t(kWinW) * kWinH * 4, 1), b(a.size());
    double t = 0;
    for (auto _ : state) {
        const double t0 = Now();
        memcpy(b.data(), a.data(), a.size());
        // Without this the optimizer could drop the copy, as nothing reads b.
        benchmark::DoNotOptimize(b.data());
        t += Now() - t0;
    }
    Record(state, "memcpy window", t);
}

void BM_MemcpyPage(benchmark::State& state) {
    // One bit per pixel: 1,800 x 19,200 = 34,560,000 bytes.
    std::vector<uint8_t> a(size_t(kW / 8) * kH, 1), b(a.size());
    double t = 0;
    for (auto _ : state) {
        const double t0 = Now();
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        t += Now() - t0;
    }
    Record(state, "memcpy page", t);
}

struct Shown {
    OBJ_Object* page = nullptr;
    OBJ_Object* docwin = nullptr;
};
// Opens the page and window once for all benchmarks that share them. A page that failed to open is
// tried again at the next call; a window that failed is not, since the page is then set. Callers
// must check docwin for null.
Shown& Drawing() {
    static Shown s;
    if (!s.page) {
        s.page = OpenDrawing();
        if (s.page) OBJ_AddReferenceTrace(s.page, VX_HERE);
        s.docwin = s.page ? Window(s.page) : nullptr;
    }
    return s;
}

void BM_Repaint(benchmark::State& state) {
    Shown& s = Drawing();
    if (!s.docwin) return state.SkipWithError("no window");
    // The handle is fetched outside the loop, so the property lookup is not part of the repaint
    // time.
    auto window = win::HWND(VIW_GetProperty(s.docwin, 109));
    double t = 0;
    for (auto _ : state) {
        const double t0 = Now();
        win::InvalidateRect(window, nullptr, false);
        win::UpdateWindow(window);
        t += Now() - t0;
    }
    Record(state, "repaint", t);
}

void BM_PanStep(benchmark::State& state) {
    Shown& s = Drawing();
    if (!s.docwin) return state.SkipWithError("no window");
    ISL_SetViewProperty(s.docwin, s.page, DOC_VIEW_SCALE_MODE, 0);
    VIW_UpdateWindow(s.docwin, 0);
    // Paints the new scale before timing starts, so the first step does not pay for the change of
    // mode.
    Paint(s.docwin);
    int32_t step[2] = {0, -32};
    double t = 0;
    int n = 0;
    for (auto _ : state) {
        // The direction turns at every 200th step, which keeps the page from running out of the
        // window. The first 199 steps sum to -6,368, the next 200 bring it to +32, and the 200
        // after that back to -6,368.
        if (++n % 200 == 0) step[1] = -step[1];
        const double t0 = Now();
        VDS_Func(s.docwin, VDS_MOVE, s.page, VXLPARAM(step));
        // BM_Repaint only invalidates the window; here property 108 is set as well before the
        // paint, so that the visible part is rendered anew.
        VIW_SetProperty(s.docwin, 108, 1);
        win::InvalidateRect(win::HWND(VIW_GetProperty(s.docwin, 109)), nullptr, false);
        Paint(s.docwin);
        t += Now() - t0;
    }
    Record(state, "pan step", t);
}

// Strip mode ("Opt Mode" 0x8, "Fast Scroll Mode" bit 0): a line scroll at 1:1 shifts the
// off-screen bitmap onto itself and renders only the uncovered strip.
void BM_StripScroll(benchmark::State& state) {
    Shown& s = Drawing();
    if (!s.docwin) return state.SkipWithError("no window");
    auto* sys = const_cast<CFG_SystemSettings*>(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)));
    if (!sys) return state.SkipWithError("no settings");
    // The defaults are edited in place and shared by the whole process, so a copy is kept and
    // written back after the loop. Otherwise the zoom and first-paint benchmarks would run in
    // strip mode too.
    const CFG_SystemSettings kept = *sys;
    sys->optMode |= 0x8;
    sys->fastScrollMode = 1;
    sys->fastLoadSizeThr = 0;
    // The scale and the starting position are set after the settings are changed and before
    // timing, so neither call counts towards the scroll time.
    VIW_ChangeScale(s.docwin, 0, 0, nullptr);
    VIW_VertScroll(s.docwin, 5, 3000);
    double t = 0;
    int n = 0;
    for (auto _ : state) {
        const int32_t code = (n++ / 100) % 2 ? 0 : 1;  // a hundred lines down, then up
        const double t0 = Now();
        VIW_VertScroll(s.docwin, code, 0);
        t += Now() - t0;
    }
    *sys = kept;
    Record(state, "strip scroll", t);
}

void BM_ZoomExtents(benchmark::State& state) {
    Shown& s = Drawing();
    if (!s.docwin) return state.SkipWithError("no window");
    ISL_SetViewProperty(s.docwin, s.page, DOC_VIEW_SCALE_MODE, 1);
    double t = 0;
    for (auto _ : state) {
        const double t0 = Now();
        // The update is timed together with the paint. The result is compared with a copy of the
        // page's packed bits, not of the window's pixels, because the whole page is in view.
        VIW_UpdateWindow(s.docwin, 0);
        Paint(s.docwin);
        t += Now() - t0;
    }
    Record(state, "zoom extents", t);
}

// Opening, loading (the strips decoded into the store) and the first paint of a new window.
void BM_FirstPaint(benchmark::State& state) {
    double t = 0;
    for (auto _ : state) {
        const double t0 = Now();
        OBJ_Object* page = OpenDrawing();
        OBJ_Object* docwin = page ? Window(page) : nullptr;
        // The clock stops here, so closing the window and destroying the page are not counted.
        t += Now() - t0;
        if (!docwin) return state.SkipWithError("no window");
        // The window is closed through the MDI client before its page is destroyed, so each
        // iteration starts without the last one's window.
        win::SendMessage(g_client, win::WM_MDIDESTROY, VIW_GetProperty(docwin, 109), 0);
        OBJ_DestroyObjectTrace(page, VX_HERE);
    }
    Record(state, "first paint", t);
}

void BM_LibtiffDecode(benchmark::State& state) {
    double t = 0;
    for (auto _ : state) {
        const double t0 = Now();
        TIFF* tif = TIFFOpen(g_tif.c_str(), "r");
        if (!tif) return state.SkipWithError("libtiff cannot open");
        // One buffer of the full strip size, 64 x 1,800 = 115,200 bytes here, serves all strips in
        // turn. Opening and closing the file are timed too, as BM_FirstPaint also opens it anew.
        std::vector<uint8_t> buf(size_t(TIFFStripSize(tif)));
        for (tstrip_t i = 0, n = TIFFNumberOfStrips(tif); i < n; i++)
            TIFFReadEncodedStrip(tif, i, buf.data(), tsize_t(buf.size()));
        TIFFClose(tif);
        t += Now() - t0;
    }
    Record(state, "libtiff decode", t);
}

BENCHMARK(BM_MemcpyWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomExtents)->Unit(benchmark::kMillisecond);
// The iteration count is fixed at three for the two benchmarks that decode the whole file, instead
// of letting the library choose it.
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibtiffDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    char self[4096] = {};
    // readlink writes no terminating zero, so the string is built from the returned length. If it
    // fails, the path is "." and, with no slash to cut at, stays ".".
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string(".");
    os::folders::SetEngine(exe.substr(0, exe.rfind('/')));
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
    TIFFSetWarningHandler(nullptr);
    if (!MakeDrawing()) {
        printf("could not make the drawing (python3 with numpy, ppm2tiff)\n");
        system(("rm -rf " + g_dir).c_str());
        return 1;
    }
    win::SetScreenRect(win::Rect{0, 0, 2560, 1600});
    win::RegisterClass("VxBenchFrame", FrameProc);
    g_frame = win::CreateWindow("VxBenchFrame", "frame", 0, 0, win::Rect{0, 0, 2400, 1500}, true);
    win::ClientCreateStruct ccs;
    g_client = win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 2400, 1500, g_frame, 1, 0,
                                   &ccs);
    // The frame is made known before any benchmark runs, as those are what open document windows.
    COM_SetFrameWnd(g_frame);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Gives 0.0 when either benchmark did not run, for example because of a filter or an error.
    // The count checks come first, since operator[] would add a missing name. Means of 0.6 ms and
    // 0.4 ms give 1.50.
    auto ratio = [](const char* a, const char* b) {
        return g_mean.count(a) && g_mean.count(b) && g_mean[b] > 0 ? g_mean[a] / g_mean[b] : 0.0;
    };
    printf("repaint without redraw / memcpy of the window: %.2f (aim 1.5)\n", ratio("repaint", "memcpy window"));
    printf("1:1 pan step / memcpy of the window: %.2f (aim 4)\n", ratio("pan step", "memcpy window"));
    printf("strip-mode line scroll / memcpy of the window: %.2f (aim 1.5)\n", ratio("strip scroll", "memcpy window"));
    printf("zoom extents / memcpy of the page's bits: %.2f (aim 2)\n", ratio("zoom extents", "memcpy page"));
    printf("first paint with the G4 decode / libtiff decoding the strips: %.2f\n",
           ratio("first paint", "libtiff decode"));
    win::DestroyWindow(g_frame);
    system(("rm -rf " + g_dir).c_str());
    return 0;
}
