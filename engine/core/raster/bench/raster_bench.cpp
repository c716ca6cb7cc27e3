// Bit-level converters and the store over an A0 page at 400 dpi (13,200 x 18,700) and a
// text page, both made with netpbm at start, beside memcpy of the packed page in the same
// run. Each result carries its ratio to memcpy ("x_memcpy"); the PCX decoder its ratio to
// netpbm's decoder ("x_pcxtoppm"); the first paint of a large G4 drawing its ratio to
// mutool draw ("x_mutool"); saves of that drawing their speed beside tiffcp
// ("x_tiffcp": our time over tiffcp's). Every ratio is ours over the peer's: lower is better.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/doc/bench/doc_bench_util.h"
#include "vx/pil_paint.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/trl.h"

namespace {

// Folders made for the inputs the benchmarks share, removed when the bench ends.
std::vector<std::string>& MadeDirs() {
    // Built on the first call, so it exists before anything can add a folder to it.
    static std::vector<std::string> dirs;
    return dirs;
}
void RemoveMadeDirs() {
    for (const std::string& d : MadeDirs()) {
        // The error_code form keeps a folder that cannot be removed from throwing inside an exit
        // handler, where an escaping exception would end the program; the loop goes on to the next
        // folder.
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
}
void RemoveAtExit(const char* dir) {
    // The handler is registered with the first folder only. Calling MadeDirs() in the test builds
    // the vector before atexit runs, and exit work runs in reverse order, so RemoveMadeDirs still
    // finds the vector alive.
    if (MadeDirs().empty()) atexit(RemoveMadeDirs);
    MadeDirs().push_back(dir);
}

// One bilevel page in the two forms the converters turn into each other: packed rows of bpl bytes,
// and one run table per row. Load fills the whole of it, and the benchmarks only read it.
struct Page {
    // A width of 0 marks a page not made yet; A0() and Text() test it.
    int width = 0, height = 0, bpl = 0;
    std::vector<uint8_t> packed;
    std::vector<std::vector<int32_t>> tables;
    // Seconds for one memcpy of packed, the divisor of each x_memcpy figure.
    double memcpySeconds = 0;
};

// Runs netpbm programs one after the other, each reading the last one's output; no shell.
std::string Chain(const std::vector<std::vector<std::string>>& steps) {
    // A writable array, because mkdtemp puts the folder's real name over the X characters.
    char dir[] = "/tmp/rasterbenchXXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string in, out;
    for (size_t k = 0; k < steps.size(); ++k) {
        out = std::string(dir) + "/step" + std::to_string(k);
        pid_t pid = fork();
        if (pid == 0) {
            // The first step has no input file and keeps the bench's own stdin. Each later step
            // reads the file its predecessor wrote.
            if (!in.empty() && !freopen(in.c_str(), "rb", stdin)) _exit(126);
            if (!freopen(out.c_str(), "wb", stdout)) _exit(126);
            // execvp wants a null-terminated array of char pointers into strings that stay alive;
            // steps outlives the call, so no copies are needed.
            std::vector<char*> argv;
            for (auto& a : steps[k]) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only when the program could not be started. _exit skips the exit handlers
            // the child inherited, so it cannot run RemoveMadeDirs and delete folders the parent
            // still uses.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A step that fails or is killed ends the chain with an empty string, which the callers
        // refuse as too short.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
        in = out;
    }
    std::string bytes;
    // After the loop out names the last step's file, which holds the product of the whole chain.
    if (FILE* f = fopen(out.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        fclose(f);
    }
    // rmdir takes only an empty folder, so the step files go first.
    for (size_t k = 0; k < steps.size(); ++k) unlink((std::string(dir) + "/step" + std::to_string(k)).c_str());
    rmdir(dir);
    return bytes;
}

// Reads a raw PBM (P4), whose rows are packed with the leftmost pixel in the top bit, then derives
// the run tables and the memcpy time from it. False means the page must not be used, even though
// width and height may be set by then.
bool Load(Page& p, const std::string& pbm) {
    if (pbm.size() < 3 || pbm[0] != 'P' || pbm[1] != '4') return false;
    size_t i = 2;
    // Skips white space and reads decimal digits, moving i past both. With no digit there it gives
    // 0.
    auto num = [&]() {
        while (i < pbm.size() && isspace(uint8_t(pbm[i]))) ++i;
        int v = 0;
        while (i < pbm.size() && isdigit(uint8_t(pbm[i]))) v = v * 10 + (pbm[i++] - '0');
        return v;
    };
    p.width = num();
    p.height = num();
    // P4 has a single white space byte between the height and the bitmap. Skipping more could
    // swallow bitmap bytes that happen to have the value of a blank or a newline.
    ++i;
    // Rows are padded to whole bytes: 13,200 pixels take 1,650 bytes, and 13,201 would take 1,651.
    p.bpl = (p.width + 7) / 8;
    if (pbm.size() - i < size_t(p.bpl) * p.height) return false;
    p.packed.assign(pbm.begin() + long(i), pbm.begin() + long(i) + long(p.bpl) * p.height);
    // One scratch table serves all rows; each row then keeps a copy of just the entries it used.
    std::vector<int32_t> t(size_t(p.width) + 8);
    for (int y = 0; y < p.height; ++y) {
        int32_t n = TRL_MSB_to_TBL(p.packed.data() + size_t(y) * p.bpl, t.data(), p.width);
        std::vector<int32_t> line(t.begin(), t.begin() + n);
        // An odd count is first made even with an entry one past the width, then three more of the
        // same follow. At width 13,200 a row with n = 5 becomes 5 + 1 + 3 = 9 entries ending in
        // 13201, and a row with n = 4 becomes 7.
        if (n & 1) line.push_back(p.width + 1);
        for (int k = 0; k < 3; ++k) line.push_back(p.width + 1);
        p.tables.push_back(std::move(line));
    }
    // The vector is filled with zeros here, so its memory is already mapped before the first timed
    // copy.
    std::vector<uint8_t> copy(p.packed.size());
    // The fastest of five copies counts, which leaves out rounds disturbed by other work on the
    // machine. DoNotOptimize keeps the compiler from dropping a copy nobody reads.
    double best = 1e9;
    for (int k = 0; k < 5; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(copy.data(), p.packed.data(), p.packed.size());
        benchmark::DoNotOptimize(copy.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    p.memcpySeconds = best;
    return true;
}

Page& A0() {
    // Made by the first benchmark that asks and shared by the later ones, so the netpbm run and
    // the table building happen once per process.
    static Page p;
    if (p.width == 0) {
        // A line of text is enlarged six times, given white margins and repeated until it fills
        // exactly 13,200 x 18,700, so the runs are spread over the whole sheet. The packed page is
        // 1,650 x 18,700 = 30,855,000 bytes.
        std::string page = Chain({{"pbmtext", "-builtin", "fixed", "A0 drawing 400 dpi: title block, rev 7"},
                                  {"pnmenlarge", "6"},
                                  {"pnmpad", "-white", "-left", "40", "-top", "60", "-right", "40", "-bottom", "60"},
                                  {"pnmtile", "13200", "18700"}});
        if (!Load(p, page)) {
            // Without the page there is nothing to measure and no memcpy time to divide by, so the
            // bench stops here.
            fprintf(stderr, "netpbm did not make the A0 page\n");
            exit(1);
        }
    }
    return p;
}

Page& Text() {
    static Page p;
    if (p.width == 0) {
        // The same recipe without enlargement gives a small page of fine print: 216 bytes x 2,200
        // rows = 475,200 bytes, about a 65th of the A0 page.
        std::string page = Chain({{"pbmtext", "The quick brown fox jumps over the lazy dog. 0123456789"},
                                  {"pnmpad", "-white", "-right", "400"},
                                  {"pnmtile", "1728", "2200"}});
        if (!Load(p, page)) {
            fprintf(stderr, "netpbm did not make the text page\n");
            exit(1);
        }
    }
    return p;
}

void Ratio(benchmark::State& s, const Page& p, double seconds, int64_t iterations) {
    // Mean seconds per round over the best memcpy time. Ten rounds in 0.5 s against a memcpy of
    // 0.005 s give 0.05 / 0.005 = 10. Zero rounds set no counter, which avoids the division.
    if (iterations > 0) s.counters["x_memcpy"] = seconds / double(iterations) / p.memcpySeconds;
    // The throughput is counted in packed page bytes even where a benchmark reads or writes run
    // tables, so the rates of one page can be compared with each other.
    s.SetBytesProcessed(int64_t(p.packed.size()) * iterations);
}

void Memcpy(benchmark::State& s, Page& (*page)()) {
    // The page is made here, before the timed loop, so its making does not enter the figures.
    Page& p = page();
    std::vector<uint8_t> copy(p.packed.size());
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(copy.data(), p.packed.data(), p.packed.size());
        benchmark::DoNotOptimize(copy.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // This divides a mean by the best of five, so a ratio a little above 1 is normal; it shows how
    // much noise the other ratios carry.
    Ratio(s, p, total, s.iterations());
}

void MsbToTbl(benchmark::State& s, Page& (*page)()) {
    Page& p = page();
    // Each row overwrites the table of the row before, so the figure is for conversion alone,
    // without keeping the tables.
    std::vector<int32_t> t(size_t(p.width) + 8);
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < p.height; ++y)
            benchmark::DoNotOptimize(TRL_MSB_to_TBL(p.packed.data() + size_t(y) * p.bpl, t.data(), p.width));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Ratio(s, p, total, s.iterations());
}

void TblToMsb(benchmark::State& s, Page& (*page)()) {
    Page& p = page();
    // Allocated once outside the loop; every round writes the same rows again from the tables Load
    // made.
    std::vector<uint8_t> out(p.packed.size());
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < p.height; ++y)
            TRL_TBL_to_MSB(p.tables[size_t(y)].data(), out.data() + size_t(y) * p.bpl, p.width);
        benchmark::DoNotOptimize(out.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Ratio(s, p, total, s.iterations());
}

// Line records of the run tables into a store, and every block read back.
void StoreWriteRead(benchmark::State& s, Page& (*page)()) {
    Page& p = page();
    // Kept across rows and rounds, so that after the longest record its memory is reused and not
    // allocated again.
    std::vector<uint8_t> record;
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        OBJ_Object* store = RSL_AllocRast(p.width, p.height, p.width, 1);
        // Set before the store is opened for writing, because the blocks handed over below are run
        // tables and not packed bits.
        static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->dataType = TRL_TBL;
        RSL_Rect r{};
        RSL_Con* w = RSL_OpenRast(store, &r, RSL_OPEN_WRITE);
        for (auto& line : p.tables) {
            // The length in front of a record counts bytes, not entries: a table of 9 entries
            // gives n = 36.
            uint32_t n = uint32_t(line.size() * 4);
            // The record has to hold the 4-byte length and the n bytes after it, since the two
            // copies below write 4 + n bytes.
            record.resize(TRL_RECORD_BYTES(n));
            memcpy(record.data(), &n, 4);
            memcpy(record.data() + 4, line.data(), n);
            RSL_AddBlock(w, 0, int32_t(record.size()), record.data());
        }
        // The writer is closed before the store is opened for reading.
        RSL_CloseRast(w);
        // The order is left, right, top, bottom, and both ends are inside the rectangle: 0 to
        // 13,199 and 0 to 18,699 for the A0 page.
        RSL_Rect all{0, p.width - 1, 0, p.height - 1};
        RSL_Con* h = RSL_OpenRast(store, &all, RSL_OPEN_READ);
        int32_t n = 0;
        int64_t bytes = 0;
        // A null block ends the reading. The sum of the sizes goes to DoNotOptimize below, so the
        // loop keeps a visible result.
        while (uint8_t* b = RSL_GetBlock(h, 0, &n)) {
            benchmark::DoNotOptimize(b);
            bytes += n;
        }
        RSL_CloseRast(h);
        // Still inside the timed part: a round pays for allocating, filling, reading and
        // destroying the store.
        OBJ_DestroyObjectTrace(store, VX_HERE);
        benchmark::DoNotOptimize(bytes);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Ratio(s, p, total, s.iterations());
}

// PCX decoding of a 4,000 x 3,000 palette image, beside netpbm's pcxtoppm on the same
// file (a whole program run, writing its PPM to /dev/null).
struct PcxImage {
    // The file stays on disk until exit, since pcxtoppm is given its name.
    std::string path;
    // Taken from the PCX header; lines of 0 means the image has not been made yet.
    int lines = 0, bpl = 0;
    std::string data; // after the header
    double peerSeconds = 0;
};

PcxImage& Pcx() {
    static PcxImage im;
    if (im.lines == 0) {
        // The fixed seed gives the same noise in each run. Enlarging 1000 x 750 by 4 makes 4,000 x
        // 3,000 pixels in blocks of 4 x 4, so the rows have short runs to decode.
        std::string pcx = Chain({{"pgmnoise", "-randomseed", "3", "1000", "750"},
                                 {"pnmenlarge", "4"},
                                 {"pgmtoppm", "rgb:ff/80/20"},
                                 {"ppmtopcx", "-8bit"}});
        // An 8-bit PCX file has a 128-byte header and ends with a 769-byte palette (a marker and
        // 256 x 3 colour bytes), so anything shorter cannot be one.
        if (pcx.size() < 128 + 769) {
            fprintf(stderr, "netpbm did not make the PCX file\n");
            exit(1);
        }
        // PCX numbers are little-endian. The last row stands at byte 10 and the first at byte 6,
        // both inside the image, hence the + 1: 2999 - 0 + 1 = 3000 lines.
        im.lines = (uint8_t(pcx[10]) | uint8_t(pcx[11]) << 8) - (uint8_t(pcx[6]) | uint8_t(pcx[7]) << 8) + 1;
        im.bpl = uint8_t(pcx[66]) | uint8_t(pcx[67]) << 8;
        // Runs to the end of the file, so the palette behind the pixel data is included.
        im.data = pcx.substr(128);
        char dir[] = "/tmp/rasterpcxXXXXXX";
        if (!mkdtemp(dir)) exit(1);
        // Registered as soon as the folder exists, so that an exit from here on still removes it.
        RemoveAtExit(dir);
        im.path = std::string(dir) + "/bench.pcx";
        if (FILE* f = fopen(im.path.c_str(), "wb")) {
            fwrite(pcx.data(), 1, pcx.size(), f);
            fclose(f);
        }
        // The fastest of three runs, so a slow first start of the program does not count.
        double best = 1e9;
        for (int k = 0; k < 3; ++k) {
            auto t0 = std::chrono::steady_clock::now();
            pid_t pid = fork();
            if (pid == 0) {
                if (!freopen("/dev/null", "wb", stdout) || !freopen("/dev/null", "wb", stderr)) _exit(126);
                // The first name is the program to look up, the second its argv[0]. The cast makes
                // the end mark a true pointer, which a variadic call needs.
                execlp("pcxtoppm", "pcxtoppm", im.path.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        im.peerSeconds = best;
    }
    return im;
}

// A sink that drops what it is given and reports success, so the decoder runs in full while
// nothing is spent on its output.
int32_t DiscardProc(PipeLine*, void*, int32_t) { return 0; }

void PcxDecode(benchmark::State& s) {
    PcxImage& im = Pcx();
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        SEL_CLOR* map = SEL_CLOR_Alloc(256);
        PipeLine* p = ICL_OpenPipeLine();
        if ((TRL_OpenReadBuff(p, int32_t(im.data.size()), im.data.data()) |
             TRL_OpenPCXtoMSB(p, im.lines, im.bpl, map) |
             ICL_AddTransToPipe(p, DiscardProc, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        // Freed after the pipeline is closed, because the PCX step was given this map.
        SEL_CLOR_Free(map);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Time per round over one whole pcxtoppm run, which also includes starting the process,
    // reading the file and writing the output.
    if (s.iterations() > 0) s.counters["x_pcxtoppm"] = total / double(s.iterations()) / im.peerSeconds;
}

BENCHMARK(PcxDecode)->Unit(benchmark::kMillisecond);
// The captures pass the function that makes the page, not the page itself, so a filtered run makes
// only the pages it needs.
BENCHMARK_CAPTURE(Memcpy, a0, A0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MsbToTbl, a0, A0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TblToMsb, a0, A0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StoreWriteRead, a0, A0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memcpy, text, Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MsbToTbl, text, Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TblToMsb, text, Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StoreWriteRead, text, Text)->Unit(benchmark::kMillisecond);

// Open to first paint of a 36 x 48 in drawing at 400 dpi (14,400 x 19,200), G4 in one strip
// and in 512-row strips: the header read, the coded data kept in a store, and the page fitted
// into a 1920 x 1080 grey bitmap. Beside it in the same run: mutool draw rendering the same
// image wrapped by tiff2pdf (still CCITT) at the same size ("x_mutool"). The open and paint's
// own peak resident memory (its rise over what was resident before it, the most of the rounds)
// is printed as "peak_MB".
struct Drawing {
    // Paths in the temporary folder; the PDF wraps the one-strip file for mutool.
    std::string oneStrip, strips, pdf;
    // Stays 0 when the PDF or a mutool run failed, and x_mutool is then left out.
    double peerSeconds = 0;
    bool ok = false;
};

using docbench::RunArgs;

Drawing& BigDrawing() {
    static Drawing d;
    // Separate from ok, so that a failed attempt is not repeated: later benchmarks get the same
    // record with ok false and skip themselves.
    static bool made = false;
    if (made) return d;
    made = true;
    char dir[] = "/tmp/rasterbenchXXXXXX";
    if (!mkdtemp(dir)) return d;
    RemoveAtExit(dir);
    const int W = 14400, H = 19200;
    std::string pbm = std::string(dir) + "/page.pbm", plain = std::string(dir) + "/page.tif";
    d.oneStrip = std::string(dir) + "/one.tif";
    d.strips = std::string(dir) + "/strips.tif";
    d.pdf = std::string(dir) + "/page.pdf";
    {
        // A drawing: a frame, a title band, a grid of thin lines, diagonals and hatching.
        FILE* f = fopen(pbm.c_str(), "wb");
        if (!f) return d;
        fprintf(f, "P4\n%d %d\n", W, H);
        std::vector<uint8_t> row(size_t((W + 7) / 8));
        for (int y = 0; y < H; ++y) {
            std::fill(row.begin(), row.end(), 0);
            // The leftmost pixel is the top bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. The range
            // test drops the parts of the diagonals that pass the page edge.
            auto set = [&](int x) {
                if (x >= 0 && x < W) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            };
            // Grid lines are 4 rows thick, every 1,200 rows. The band is rows 18,000 to 18,599,
            // where (x + y) % 16 < 2 draws slanted hatching.
            const bool band = y >= 18000 && y < 18600, frame = y < 40 || y >= H - 40 || y % 1200 < 4;
            for (int x = 0; x < W; ++x)
                if (frame || x < 40 || x >= W - 40 || x % 1200 < 3 || (band && (x + y) % 16 < 2)) set(x);
            // Two diagonals, six pixels wide. At y = 9,600 the first starts at 9600 x 14400 /
            // 19200 = 7200 and covers 7200 to 7205, and its mirror covers 7199 down to 7194.
            for (int k = 0; k < 6; ++k) set(int(int64_t(y) * W / H) + k), set(W - 1 - int(int64_t(y) * W / H) - k);
            fwrite(row.data(), 1, row.size(), f);
        }
        fclose(f);
    }
    // pnmtotiff writes to its standard output, hence the second argument. Asking for 100,000 rows
    // per strip puts all 19,200 in one strip; 512 rows give 38 strips, the last one half full.
    if (RunArgs({"pnmtotiff", "-none", "-miniswhite", pbm}, plain) != 0 ||
        RunArgs({"tiffcp", "-c", "g4", "-r", "100000", plain, d.oneStrip}) != 0 ||
        RunArgs({"tiffcp", "-c", "g4", "-r", "512", plain, d.strips}) != 0)
        return d;
    unlink(pbm.c_str());
    unlink(plain.c_str());
    // Set before the PDF is tried, because the benchmarks need only the two TIFF files. A missing
    // tiff2pdf or mutool costs just the comparison.
    d.ok = true;
    if (RunArgs({"tiff2pdf", "-o", d.pdf, d.oneStrip}) == 0) {
        const std::string out = std::string(dir) + "/out.pnm";
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            int rc = RunArgs({"mutool", "draw", "-q", "-c", "gray", "-w", "1920", "-h", "1080", "-F", "pnm", "-o", out,
                              d.pdf});
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (rc != 0) {
                // One failed run voids the peer's time, so a quick failure cannot pass for a fast
                // render.
                best = 0;
                break;
            }
            best = std::min(best, t);
        }
        d.peerSeconds = best < 1e30 ? best : 0;
    }
    return d;
}

void FirstPaint(benchmark::State& s, bool strips) {
    Drawing& d = BigDrawing();
    if (!d.ok) {
        s.SkipWithError("could not make the drawing (netpbm, libtiff-tools)");
        return;
    }
    static bool opened = false;
    // Both captures share this flag, so the call is made once for them, ahead of their first
    // header read.
    if (!opened) {
        opened = true;
        HEL_OpenHeaderLib();
    }
    const std::string path = strips ? d.strips : d.oneStrip;
    double total = 0;
    int64_t painted = 0, ink = 0;
    long peakKB = 0;
    for (auto _ : s) {
        // The reset comes before the reading below and before the clock starts, so its own cost is
        // not timed.
        docbench::ResetPeak();
        const long before = docbench::PeakKB();   // what was resident at the reset
        auto t0 = std::chrono::steady_clock::now();
        FLR_FileSpec spec{};
        size_t slash = path.find_last_of('/');
        snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
        snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
        OBJ_Object* file = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) {
            s.SkipWithError("open");
            return;
        }
        // Open as a user would: the header, then the layer's load (which keeps G4 coded).
        OBJ_Object* header = HEL_AllocateHeader();
        Header* h = static_cast<Header*>(OBJ_PrivateDataTrace(header, VX_HERE));
        OBJ_Object* store = nullptr;
        if (HEL_ReadHeader(header, file) == 0) {
            int32_t high = 0;
            // Back to the start before the load, which uses the same handle as the header read.
            FLR_Seek(file, 0, &high, FLR_SEEK_SET);
            store = PIL_LoadRaster(file, header);
        }
        // Closed before the paint, which therefore works from the store and not from the file.
        FLR_Close(file);
        if (!store) {
            OBJ_DestroyObjectTrace(header, VX_HERE);
            s.SkipWithError("load");
            return;
        }
        // The layer the page model would hold, and a view fitting the page into the bitmap.
        OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        // The layer only refers to the store and the header; this function destroys both itself
        // further down.
        ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(store));
        ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
        MPL_Map* map = MPL_AllocMap();
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, h->width, h->length, map);
        SEL_DSP dsp{};
        dsp.aspect = 1.0;
        dsp.scale = 1.0;
        dsp.scaleToGrey = 1;
        dsp.scaleMode = 1;
        // The last column and row of the bitmap, counted from 0, for 1920 x 1080.
        dsp.more[PIL_DSP_UPDATE_RIGHT] = 1919;
        dsp.more[PIL_DSP_UPDATE_BOTTOM] = 1079;
        MPL_Rect page{}, none{};
        // Both ends are inside the rectangle: 0 to 14,399 across and 0 to 19,199 down.
        MPL_Rect comp{0, h->width - 1, 0, h->length - 1};
        MPL_COMPtoPAGE(&comp, &page, map);
        SEL_BMAP* bitmap = SEL_BMAP_Alloc(1920, 1080, 32, 0, 0, 256);
        // Runs before the render, which takes the same dsp and map. If it fails, the render is
        // left out and the round is not counted as painted.
        int32_t r = PIL_CalcScale(&dsp, map, &page, &none);
        if (r == 0) r = PIL_RenderRaster(nullptr, bitmap, layer, map, &dsp, &dsp, nullptr);
        painted += r == 0;
        ink = 0;
        for (size_t i = 0; i < size_t(bitmap->rowBytes) * 1080; ++i) ink += bitmap->pixels[i] != 0;
        SEL_BMAP_Free(bitmap);
        MPL_FreeMap(map);
        // The layer's references are cleared before it is destroyed, so the store and header
        // destroyed below are no longer tied to it.
        ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, 0);
        ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, 0);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        OBJ_DestroyObjectTrace(header, VX_HERE);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The largest rise of the rounds is kept, each measured against its own starting size.
        peakKB = std::max(peakKB, docbench::PeakKB() - before);
    }
    s.counters["peak_MB"] = double(peakKB) / 1024.0;
    s.counters["painted"] = double(painted);
    s.counters["ink_px"] = double(ink); // pixels of the last paint that are not white
    if (d.peerSeconds > 0 && s.iterations() > 0)
        s.counters["x_mutool"] = total / double(s.iterations()) / d.peerSeconds;
}

// Three rounds are fixed so the library does not pick its own number; painted reads 3 when each of
// them succeeded.
BENCHMARK_CAPTURE(FirstPaint, g4_one_strip, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FirstPaint, g4_512_row_strips, true)->Unit(benchmark::kMillisecond)->Iterations(3);

// Saving the drawing's G4 file again, file to file: header read, load (G4 kept coded) and
// save. The coded copy writes the strip as it is; the LSB save decodes and codes it again
// with reversed bits; three pages go into one file through the chain position. Beside each,
// in the same run, tiffcp doing the same: "-c g4", "-c g4 -f lsb2msb", three inputs.
enum SaveKind { kCodedCopy, kLsbRecode, kThreePages };

double TimeTiffcp(const std::vector<std::string>& argv) { return docbench::BestOfThree(argv); }

FLR_FileSpec SpecOf(const std::string& path) {
    FLR_FileSpec spec{};
    // The path must contain a slash: "/tmp/x/one.tif" splits into "/tmp/x" and "one.tif". Without
    // one, the whole path would land in both fields.
    const size_t slash = path.find_last_of('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
    return spec;
}

void SaveDrawing(benchmark::State& s, SaveKind kind) {
    Drawing& d = BigDrawing();
    if (!d.ok) {
        s.SkipWithError("could not make the drawing (netpbm, libtiff-tools)");
        return;
    }
    static bool opened = false;
    if (!opened) {
        opened = true;
        HEL_OpenHeaderLib();
    }
    // Both outputs lie beside the drawing, so they go with its folder at exit.
    const std::string out = d.oneStrip + ".saved.tif", peerOut = d.oneStrip + ".tiffcp.tif";
    // The argument order is options, inputs, output. For three pages the same input is named three
    // times, as the loop below loads the same file three times.
    std::vector<std::string> peer = {"tiffcp", "-c", "g4"};
    if (kind == kLsbRecode) peer.insert(peer.end(), {"-f", "lsb2msb"});
    peer.push_back(d.oneStrip);
    if (kind == kThreePages) peer.insert(peer.end(), {d.oneStrip, d.oneStrip});
    peer.push_back(peerOut);
    const double peerSeconds = TimeTiffcp(peer);
    // Only the LSB save asks for another format; the three-page save uses that of the coded copy.
    const int32_t format = kind == kLsbRecode ? (768 | 3) : (5120 | 4);
    const int pages = kind == kThreePages ? 3 : 1;
    double total = 0;
    int64_t saved = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        FLR_FileSpec in = SpecOf(d.oneStrip), to = SpecOf(out);
        OBJ_Object *file = nullptr, *target = nullptr;
        if (FLR_OpenFile(&in, FLR_READ | FLR_RANDOM, &file) != 0 || FLR_OpenFile(&to, FLR_CREATE, &target) != 0) {
            s.SkipWithError("open");
            return;
        }
        // chain lives outside the page loop because each save gets its address and the next page
        // needs what the last one left there. r starts at -1, so a round counts as saved only
        // after a save returned 0.
        int32_t chain = 0, r = -1;
        for (int page = 0; page < pages; ++page) {
            OBJ_Object* header = HEL_AllocateHeader();
            OBJ_Object* store = nullptr;
            int32_t high = 0;
            // Each page reads the source from the start again, through the handle opened once per
            // round.
            FLR_Seek(file, 0, &high, FLR_SEEK_SET);
            if (HEL_ReadHeader(header, file) == 0) {
                high = 0;
                FLR_Seek(file, 0, &high, FLR_SEEK_SET);
                store = PIL_LoadRaster(file, header);
            }
            high = 0;
            // Each page is added behind what the target already holds; for the first page of the
            // new file the end is also the start.
            FLR_Seek(target, 0, &high, FLR_SEEK_END);
            r = store ? PIL_SaveRast(store, target, header, nullptr, format, 0, nullptr, nullptr, nullptr,
                                     pages > 1 ? page : -1, &chain)
                      : -1;
            if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
            OBJ_DestroyObjectTrace(header, VX_HERE);
            // Stops at the first page that fails, after its store and header are freed. A final r
            // of 0 therefore means that every page was saved.
            if (r != 0) break;
        }
        FLR_Close(file);
        FLR_Close(target);
        saved += r == 0;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    s.counters["saved"] = double(saved);
    if (peerSeconds > 0 && total > 0)
        s.counters["x_tiffcp"] = total / double(s.iterations()) / peerSeconds;
    // The files agree with libtiff's own copy.
    s.counters["tiffcmp_ok"] = RunArgs({"tiffcmp", peerOut, out}, "/dev/null") == 0 ? 1 : 0;
}

BENCHMARK_CAPTURE(SaveDrawing, g4_coded_copy, kCodedCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SaveDrawing, g4_lsb_recode, kLsbRecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SaveDrawing, g4_three_pages, kThreePages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Outside the unnamed namespace, because the macro defines main.
BENCHMARK_MAIN();
