// G4 pages beside their peers, like for like, in one run; each figure is ours / peer (below
// 1 is faster) with the peak resident memory of each side's operation:
//   paint_drawing, paint_fax: open to first paint as whole processes, `mutool draw -F png`
//     of the file's tiff2pdf wrapping fitted into 1920 x 1080 beside `vxhost --png` with its
//     window the size of mutool's picture (the page fitted the same way); peaks are each
//     child's (wait4).
//   paint_drawing_application: the drawing the same way through the application
//     (`RasterTovane --png --size`, headless, its settings in the bench's folder).
//   decode_drawing_one_strip, decode_drawing_512_rows: the drawing's strips to packed pixels
//     in process (each run in a fresh fork of this one), the raster load and a store read
//     beside libtiff's TIFFOpen and TIFFReadEncodedStrip; peaks are VmHWM after a reset
//     (/proc/self/clear_refs "5").
//   decode_process_one_strip, decode_process_512_rows: the same decodes as whole processes,
//     each writing the page as an uncompressed TIFF: this program's `--unpack` mode (the
//     raster load and PIL_SaveRast, which syncs the file and its folder) beside
//     `tiffcp -c none` and a sync of its file and folder; peaks are each child's. Their
//     ratio is the median of fifteen pairs of runs taking turns (the disk's syncs vary far more
//     than either side's work); the fastest runs are printed beside it.
//   pdf_100_pages: a 100-page G4 TIFF to one PDF as whole processes, this program's
//     `--pdf` mode (the raster load and PIL_SavePdfPage) beside img2pdf.
// Elsewhere each side runs three times, alternately, and its fastest run counts.
//   build/engine/g4_bench [paint|decode|pdf]    (one group of figures, or all)
//   build/engine/g4_bench --pdf OUT.pdf IN.tif  (the PDF side of pdf_100_pages)
//   build/engine/g4_bench --unpack OUT.tif IN.tif  (our side of decode_process_*)
//   build/engine/g4_bench --make DIR, --decode FILE  (the 512-row drawing; one decode, to profile)
#include <tiffio.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "document/doc/bench/doc_bench_util.h"
#include "os/folders.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/trl.h"

namespace {

// libtiff for the peer's side and the pixel check, opened by the bench modes before any
// timing: our whole-process sides (--unpack, --pdf) start without it, as a program of the
// engine's API does.
namespace lt {
#define G4_BENCH_TIFF(name) decltype(&::name) name = nullptr;
G4_BENCH_TIFF(TIFFOpen)
G4_BENCH_TIFF(TIFFStripSize)
G4_BENCH_TIFF(TIFFNumberOfStrips)
G4_BENCH_TIFF(TIFFReadEncodedStrip)
G4_BENCH_TIFF(TIFFClose)
G4_BENCH_TIFF(TIFFGetField)
G4_BENCH_TIFF(TIFFGetFieldDefaulted)
G4_BENCH_TIFF(TIFFScanlineSize)
G4_BENCH_TIFF(TIFFReadScanline)
G4_BENCH_TIFF(TIFFSetWarningHandler)
#undef G4_BENCH_TIFF

bool Load() {
    void* dl = dlopen("libtiff.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!dl) return false;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(dl, name));
        ok = ok && fn;
    };
#define G4_BENCH_BIND(name) bind(name, #name);
    G4_BENCH_BIND(TIFFOpen)
    G4_BENCH_BIND(TIFFStripSize)
    G4_BENCH_BIND(TIFFNumberOfStrips)
    G4_BENCH_BIND(TIFFReadEncodedStrip)
    G4_BENCH_BIND(TIFFClose)
    G4_BENCH_BIND(TIFFGetField)
    G4_BENCH_BIND(TIFFGetFieldDefaulted)
    G4_BENCH_BIND(TIFFScanlineSize)
    G4_BENCH_BIND(TIFFReadScanline)
    G4_BENCH_BIND(TIFFSetWarningHandler)
#undef G4_BENCH_BIND
    return ok;
}
} // namespace lt

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Child {
    double seconds = -1; // -1: it failed
    long peakKb = 0;
};

// A program as a whole process, its output thrown away; its time and peak resident memory.
Child RunChild(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
    Child c;
    fflush(stdout);
    const double t0 = Now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "wb", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> a;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return c;
    const double t = Now() - t0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        c.seconds = t;
        c.peakKb = ru.ru_maxrss;
    }
    return c;
}

// Pairs of runs for the whole-process decodes, which end with a sync of the disk.
constexpr int kSyncedPairs = 15;

// Fastest of three alternate runs of each side; the larger peak of each.
std::pair<Child, Child> Alternate(const std::function<Child()>& ours, const std::function<Child()>& peer) {
    Child a, b;
    for (int i = 0; i < 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            Child r = side ? peer() : ours();
            Child& best = side ? b : a;
            if (r.seconds < 0) return {Child{}, Child{}};
            best.seconds = best.seconds < 0 ? r.seconds : std::min(best.seconds, r.seconds);
            best.peakKb = std::max(best.peakKb, r.peakKb);
        }
    }
    return {a, b};
}

// Whole processes that end with a disk sync: `rounds` alternate pairs, each side's fastest
// run and largest peak, and the median of the pairs' ratios, which one slow or lucky sync
// of either side does not move as it moves a fastest run.
struct Paired {
    std::pair<Child, Child> fastest;
    double median = -1;
};
Paired AlternatePairs(const std::function<Child()>& ours, const std::function<Child()>& peer, int rounds) {
    Paired p;
    std::vector<double> ratios;
    Child& a = p.fastest.first;
    Child& b = p.fastest.second;
    for (int i = 0; i < rounds; ++i) {
        const Child x = ours(), y = peer();
        if (x.seconds < 0 || y.seconds < 0) return Paired{};
        a.seconds = a.seconds < 0 ? x.seconds : std::min(a.seconds, x.seconds);
        b.seconds = b.seconds < 0 ? y.seconds : std::min(b.seconds, y.seconds);
        a.peakKb = std::max(a.peakKb, x.peakKb);
        b.peakKb = std::max(b.peakKb, y.peakKb);
        ratios.push_back(x.seconds / y.seconds);
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    if (n) p.median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    return p;
}

void Print(const char* figure, const std::pair<Child, Child>& r, const char* peer) {
    if (r.first.seconds <= 0 || r.second.seconds <= 0) {
        printf("%-26s failed (ours or %s)\n", figure, peer);
        return;
    }
    printf("%-26s ratio %.2f  ours %.3f s, peak %.1f MiB; %s %.3f s, peak %.1f MiB; peak ratio %.2f\n", figure,
           r.first.seconds / r.second.seconds, r.first.seconds, r.first.peakKb / 1024.0, peer, r.second.seconds,
           r.second.peakKb / 1024.0, double(r.first.peakKb) / double(std::max(r.second.peakKb, 1L)));
}

FLR_FileSpec Spec(const std::string& path) {
    FLR_FileSpec s{};
    const size_t slash = path.rfind('/');
    snprintf(s.folder, sizeof s.folder, "%s", path.substr(0, slash).c_str());
    snprintf(s.name, sizeof s.name, "%s", path.substr(slash + 1).c_str());
    return s;
}

void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    MSG_Login(nullptr, MSG_MODE_QUIET);
    os::folders::SetEngine(std::filesystem::canonical("/proc/self/exe").parent_path().string());
    HEL_OpenHeaderLib();
}

// --pdf: every page of a TIFF into one PDF through the public page save.
int SavePdf(const std::string& pdf, const std::string& tif) {
    StartEngine();
    FLR_FileSpec in = Spec(tif), out = Spec(pdf);
    OBJ_Object* src = nullptr;
    if (FLR_OpenFile(&in, FLR_READ | FLR_RANDOM, &src) != 0) return 1;
    OBJ_Object* first = HEL_AllocateHeader();
    if (HEL_ReadSpecialFormatHeader(first, 768, src) != 0) return 1;
    int32_t total = 0;
    for (OBJ_Object* o = first; o; o = HEL_QueryNext(o)) ++total;
    OBJ_Object* dst = nullptr;
    if (FLR_OpenFile(&out, FLR_CREATE, &dst) != 0) return 1;
    void* tree = nullptr;
    int32_t index = 0;
    bool ok = true;
    for (OBJ_Object* o = first; o && ok; o = HEL_QueryNext(o), ++index) {
        int32_t high = 0;
        FLR_Seek(src, 0, &high, FLR_SEEK_SET);
        OBJ_Object* store = PIL_LoadRaster(src, o);
        ok = store && PIL_SavePdfPage(store, nullptr, dst, o, 32768 | 4, index, total, &tree) == 0;
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
    }
    PIL_EndPdf(&tree);
    OBJ_DestroyObjectTrace(first, VX_HERE);
    ok = FLR_Close(dst) == 0 && ok;
    FLR_Close(src);
    return ok && index == total ? 0 : 1;
}

// --unpack: a G4 TIFF's page decoded and saved as an uncompressed TIFF through the public
// load and save, as `tiffcp -c none` does with libtiff.
int Unpack(const std::string& out, const std::string& tif) {
    StartEngine();
    FLR_FileSpec in = Spec(tif), to = Spec(out);
    OBJ_Object *src = nullptr, *dst = nullptr;
    if (FLR_OpenFile(&in, FLR_READ | FLR_RANDOM, &src) != 0) return 1;
    OBJ_Object* header = HEL_AllocateHeader();
    OBJ_Object* store = nullptr;
    if (HEL_ReadHeader(header, src) == 0) {
        int32_t high = 0;
        FLR_Seek(src, 0, &high, FLR_SEEK_SET);
        store = PIL_LoadRaster(src, header);
    }
    bool ok = store && FLR_OpenFile(&to, FLR_CREATE, &dst) == 0 &&
              PIL_SaveRast(store, dst, header, nullptr, 5120 | 11, 0, nullptr, nullptr, nullptr, -1, nullptr) == 0;
    if (dst) ok = FLR_Close(dst) == 0 && ok;
    FLR_Close(src);
    if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    return ok ? 0 : 1;
}

// Packed rows through a PBM writer of our own: the pattern decides each pixel.
bool WritePbm(const std::string& path, int w, int h, const std::function<bool(int, int)>& black) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P4\n%d %d\n", w, h);
    std::vector<uint8_t> row(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < w; ++x)
            if (black(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

// A G4 TIFF of the pattern, `rows` to a strip, at `dpi`.
bool MakeG4(const std::string& dir, const std::string& name, int w, int h, int dpi, const char* rows,
            const std::function<bool(int, int)>& black) {
    const std::string pbm = dir + "/" + name + ".pbm", plain = dir + "/" + name + ".plain.tif";
    bool ok = WritePbm(pbm, w, h, black) &&
              RunChild({"pnmtotiff", "-none", "-miniswhite", "-xresolution", std::to_string(dpi), "-yresolution",
                        std::to_string(dpi), pbm}, plain).seconds >= 0 &&
              RunChild({"tiffcp", "-c", "g4", "-r", rows, plain, dir + "/" + name + ".tif"}).seconds >= 0;
    unlink(pbm.c_str());
    unlink(plain.c_str());
    return ok;
}

// A drawing: frame, grid of thin lines, diagonals and a hatched title band.
bool Drawing(int x, int y) {
    const int W = 14400, H = 19200;
    const bool band = y >= 18000 && y < 18600, frame = y < 40 || y >= H - 40 || y % 1200 < 4;
    if (frame || x < 40 || x >= W - 40 || x % 1200 < 3 || (band && (x + y) % 16 < 2)) return true;
    const int d = int(int64_t(y) * W / H);
    return (x >= d && x < d + 6) || (x <= W - 1 - d && x > W - 7 - d);
}

// Text-like lines of a letter page: words of small glyph blocks with gaps.
bool Letter(int x, int y) {
    const int line = y % 48, col = x % 22;
    if (y < 200 || y > 3100 || x < 200 || x > 2350 || line >= 30) return false;
    const int word = (x / 22 + y / 48 * 7) % 9;
    if (word == 0) return false;
    return col < 16 && ((col * 7 + line * 3 + x / 22) % 5 < 2 || line % 10 < 2 || col % 7 == 0);
}

struct Sink {
    int64_t bytes = 0;
};

int32_t SinkProc(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* s = static_cast<Sink*>(context);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) s->bytes += in->length;
    return 0;
}

// Ours in process: the header, the layer's load and a read of the whole page as packed rows.
Child OurDecode(const std::string& tif) {
    Child c;
    docbench::ResetPeak();
    const double t0 = Now();
    FLR_FileSpec spec = Spec(tif);
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return c;
    OBJ_Object* header = HEL_AllocateHeader();
    OBJ_Object* store = nullptr;
    if (HEL_ReadHeader(header, file) == 0) {
        int32_t high = 0;
        FLR_Seek(file, 0, &high, FLR_SEEK_SET);
        store = PIL_LoadRaster(file, header);
    }
    FLR_Close(file);
    Sink sink;
    if (store) {
        const Header* h = HEL_Data(header);
        const int32_t w = int32_t(h->imageWidth), l = int32_t(h->imageLength);
        RSL_Rect rect{0, w - 1, 0, l - 1};
        int32_t form = 0, lines = 0, pixels = 0;
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, store, nullptr);
        if (r == 0 && form == TRL_TBL) r = TRL_OpenTBLtoMSB(p, w);
        if (r == 0) r = ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
        if (r == 0) r = ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        if (r == 0 && sink.bytes == int64_t(l) * ((w + 7) / 8)) c.seconds = Now() - t0;
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
    OBJ_DestroyObjectTrace(header, VX_HERE);
    c.peakKb = docbench::PeakKB();
    return c;
}

// libtiff in process: every strip decoded into one strip buffer.
Child TheirDecode(const std::string& tif) {
    Child c;
    docbench::ResetPeak();
    const double t0 = Now();
    TIFF* t = lt::TIFFOpen(tif.c_str(), "r");
    if (!t) return c;
    std::vector<uint8_t> strip(size_t(lt::TIFFStripSize(t)));
    bool ok = true;
    for (uint32_t s = 0; s < lt::TIFFNumberOfStrips(t) && ok; ++s)
        ok = lt::TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size())) > 0;
    lt::TIFFClose(t);
    if (ok) c.seconds = Now() - t0;
    strip = {};
    c.peakKb = docbench::PeakKB();
    return c;
}

// Whether two bilevel TIFFs hold the same picture, whatever their strips, fill order or
// which value is black.
bool SamePixels(const std::string& a, const std::string& b) {
    auto read = [](const std::string& path, std::vector<uint8_t>& bits, uint32_t& w, uint32_t& h) {
        TIFF* t = lt::TIFFOpen(path.c_str(), "r");
        if (!t) return false;
        uint16_t photometric = 0;
        lt::TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        lt::TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        lt::TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
        const tmsize_t line = lt::TIFFScanlineSize(t);
        bits.assign(size_t(line) * h, 0);
        bool ok = true;
        for (uint32_t y = 0; y < h && ok; ++y) ok = lt::TIFFReadScanline(t, bits.data() + size_t(line) * y, y, 0) >= 0;
        lt::TIFFClose(t);
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (auto& c : bits) c = uint8_t(~c);
        // Bits past the width are padding either side may fill.
        if (w % 8)
            for (uint32_t y = 0; y < h; ++y) bits[size_t(line) * y + size_t(line) - 1] &= uint8_t(0xFF00 >> (w % 8));
        return ok;
    };
    std::vector<uint8_t> x, y;
    uint32_t wx = 0, hx = 0, wy = 0, hy = 0;
    return read(a, x, wx, hx) && read(b, y, wy, hy) && wx == wy && hx == hy && x == y;
}

// "WxH" of a PNG file from its header, empty when it is none.
std::string PngSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    unsigned char b[24] = {};
    if (!f.read(reinterpret_cast<char*>(b), sizeof b) || memcmp(b + 1, "PNG", 3) != 0) return {};
    auto be = [&](int at) { return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]; };
    return std::to_string(be(16)) + "x" + std::to_string(be(20));
}

// An in-process side in a forked copy of this process, so no run finds what an earlier
// one left (our decoded-tile cache is warm only within a run).
Child InFork(const std::function<Child()>& side) {
    Child c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Child r = side();
        _exit(write(fds[1], &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    if (pid > 0 && read(fds[0], &c, sizeof c) != ssize_t(sizeof c)) c = Child{};
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return c;
}

// The application's own start to its first painted window on the drawing (`RasterTovane
// --png --size`, the window the size of mutool's picture), headless, its settings in a
// folder of the bench's, made by a first start before the runs counted.
void ApplicationPaint(const std::string& d, const std::string& tif, const std::string& size,
                      const std::vector<std::string>& mutool) {
    const std::string app =
        std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/RasterTovane";
    if (access(app.c_str(), X_OK) != 0) {
        printf("%-26s no RasterTovane beside the bench\n", "paint_drawing_application");
        return;
    }
    // The variables the application reads, set for its runs alone.
    const char* names[] = {"XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::pair<bool, std::string>> kept;
    for (const char* n : names) {
        const char* v = getenv(n);
        kept.emplace_back(v != nullptr, v ? v : "");
    }
    std::filesystem::create_directories(d + "/config");
    setenv("XDG_CONFIG_HOME", (d + "/config").c_str(), 1);
    for (size_t i = 1; i < std::size(names); ++i) setenv(names[i], "", 1);
    const std::vector<std::string> ours = {app, "--png", d + "/app.png", "--size", size, "--", tif};
    RunChild(ours);   // the first start makes the user's settings
    auto r = Alternate([&] { return RunChild(ours); }, [&] { return RunChild(mutool); });
    for (size_t i = 0; i < std::size(names); ++i)
        if (kept[i].first) setenv(names[i], kept[i].second.c_str(), 1);
        else unsetenv(names[i]);
    Print("paint_drawing_application", r, "mutool draw");
    if (r.first.seconds > 0) printf("%-26s both %s PNG (ours %s)\n", "", size.c_str(), PngSize(d + "/app.png").c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--pdf") == 0) return SavePdf(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "--unpack") == 0) return Unpack(argv[2], argv[3]);
    // For profiling one side: the 512-row drawing made into a folder, or one decode of a file.
    if (argc == 3 && strcmp(argv[1], "--make") == 0) return MakeG4(argv[2], "drawing512", 14400, 19200, 400, "512", Drawing) ? 0 : 1;
    if (argc == 3 && strcmp(argv[1], "--decode") == 0) {
        StartEngine();
        return OurDecode(argv[2]).seconds > 0 ? 0 : 1;
    }
    const std::string only = argc == 2 ? argv[1] : "";
    auto runs = [&](const char* group) { return only.empty() || only == group; };
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string vxhost = std::filesystem::path(self).parent_path().string() + "/vxhost";
    char made[] = "/tmp/g4benchXXXXXX";
    if (!mkdtemp(made)) return 1;
    const std::string d = made;
    if (!lt::Load()) {
        printf("needs libtiff (libtiff6)\n");
        return 1;
    }
    lt::TIFFSetWarningHandler(nullptr);
    printf("ratios are ours / peer (below 1 is faster); %ld cores online\n", sysconf(_SC_NPROCESSORS_ONLN));
    bool ok = MakeG4(d, "drawing", 14400, 19200, 400, "100000", Drawing) &&
              MakeG4(d, "drawing512", 14400, 19200, 400, "512", Drawing) &&
              MakeG4(d, "fax", 1728, 2200, 200, "100000", [](int x, int y) { return Letter(x * 2550 / 1728, y * 3300 / 2200); }) &&
              MakeG4(d, "letter", 2550, 3300, 300, "100000", Letter);
    if (!ok) {
        printf("could not make the pages (netpbm, libtiff-tools)\n");
        std::filesystem::remove_all(d);
        return 1;
    }
    for (const char* name : {"drawing", "fax"}) {
        if (!runs("paint")) break;
        const std::string tif = d + "/" + name + ".tif", pdf = d + "/" + name + ".pdf";
        if (RunChild({"tiff2pdf", "-o", pdf, tif}).seconds < 0) {
            printf("paint_%s: tiff2pdf failed\n", name);
            continue;
        }
        const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-w", "1920", "-h", "1080", "-F", "png",
                                                 "-o", d + "/mutool.png", pdf};
        // mutool's PNG is the page fitted into 1920 x 1080; our window is made that size, so
        // both write the same picture.
        std::string size;
        if (RunChild(mutool).seconds >= 0) size = PngSize(d + "/mutool.png");
        if (size.empty()) {
            printf("paint_%s: mutool draw failed\n", name);
            continue;
        }
        auto r = Alternate([&] { return RunChild({vxhost, "--png", d + "/ours.png", "--size", size, tif}); },
                           [&] { return RunChild(mutool); });
        Print((std::string("paint_") + name).c_str(), r, "mutool draw");
        if (r.first.seconds > 0) printf("%-26s both %s PNG (ours %s)\n", "", size.c_str(), PngSize(d + "/ours.png").c_str());
        if (std::string(name) == "drawing") ApplicationPaint(d, tif, size, mutool);
    }
    StartEngine();
    for (const char* name : {"drawing", "drawing512"}) {
        if (!runs("decode")) break;
        const std::string tif = d + "/" + name + ".tif";
        auto r = Alternate([&] { return InFork([&] { return OurDecode(tif); }); },
                           [&] { return InFork([&] { return TheirDecode(tif); }); });
        Print(std::string(name) == "drawing" ? "decode_drawing_one_strip" : "decode_drawing_512_rows", r,
              "TIFFReadEncodedStrip");
    }
    // The same decodes as whole processes, each writing the page as an uncompressed TIFF into
    // a file that is not there yet. Our save syncs the file, renames it over the target and
    // syncs the folder, so tiffcp's file and folder are synced too (coreutils' sync of both).
    for (const char* name : {"drawing", "drawing512"}) {
        if (!runs("decode")) break;
        const std::string tif = d + "/" + name + ".tif", ours = d + "/ours.tif", theirs = d + "/tiffcp.tif";
        const Paired r = AlternatePairs(
            [&] {
                unlink(ours.c_str());
                return RunChild({self, "--unpack", ours, tif});
            },
            [&] {
                unlink(theirs.c_str());
                return RunChild({"sh", "-c", "tiffcp -c none \"$0\" \"$1\" && exec sync \"$1\" \"$2\"", tif, theirs, d});
            },
            kSyncedPairs);
        const char* figure = std::string(name) == "drawing" ? "decode_process_one_strip" : "decode_process_512_rows";
        if (r.median > 0) {
            printf("%-26s ratio %.2f  median of %d pairs taking turns\n", figure, r.median, kSyncedPairs);
            Print("  (fastest runs)", r.fastest, "tiffcp+sync");
            printf("%-26s same pixels: %s\n", "", SamePixels(ours, theirs) ? "yes" : "NO");
        } else {
            Print(figure, r.fastest, "tiffcp+sync");
        }
    }
    if (runs("pdf")) {
        std::vector<std::string> cp = {"tiffcp"};
        for (int i = 0; i < 100; ++i) cp.push_back(d + "/letter.tif");
        cp.push_back(d + "/pages.tif");
        if (RunChild(cp).seconds < 0) {
            printf("pdf_100_pages: tiffcp failed\n");
        } else {
            auto r = Alternate([&] { return RunChild({self, "--pdf", d + "/ours.pdf", d + "/pages.tif"}); },
                               [&] { return RunChild({"img2pdf", "-o", d + "/img2pdf.pdf", d + "/pages.tif"}); });
            Print("pdf_100_pages", r, "img2pdf");
            std::error_code e;
            printf("%-26s sizes ours %ju B, img2pdf %ju B\n", "", uintmax_t(std::filesystem::file_size(d + "/ours.pdf", e)),
                   uintmax_t(std::filesystem::file_size(d + "/img2pdf.pdf", e)));
        }
    }
    std::filesystem::remove_all(d);
    return 0;
}
