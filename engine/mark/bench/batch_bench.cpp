// The batch pipe (measured deskew, despeckle 30/30, content rectangle, counts) over A4 pages
// at 300 dpi kept as G4 stores, beside unpaper's deskew, noise filter and border scan on the
// same pages; pages per second of each and our time over unpaper's (below 1: faster).
// Usage: mark_batch_bench [pages].
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/folders.h"
#include "pil_batch.h"
#include "pil_pageops.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/trl.h"

namespace {

using Clock = std::chrono::steady_clock;
// Measured on the steady clock, so a change of the system time during a run can't distort a
// result.
double Seconds(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int32_t kW = 2480, kH = 3508;

struct Page {
    // One stride of 310 bytes a row (2480 / 8), 1,087,480 bytes for the page; the leftmost pixel
    // is the top bit of its byte, the same layout a raw PBM holds.
    std::vector<uint8_t> bits;   // packed rows, 1 black
    int32_t stride = (kW + 7) / 8;
    // Points outside the page are dropped, so callers need not clip. Pixel x = 10 is byte 1 of its
    // row, mask 0x80 >> 2 = 0x20.
    void Set(int32_t x, int32_t y) {
        if (x >= 0 && x < kW && y >= 0 && y < kH) bits[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
};

// Lines of words turned by a small angle, with specks.
Page MakePage(unsigned seed) {
    // The seed alone decides the page, so run after run measures the same pages.
    std::mt19937 rng(seed);
    Page pg;
    pg.bits.assign(size_t(pg.stride) * kH, 0);
    // A slope for an angle of 0.50 to 1.49 degrees. At 1 degree a pixel in column 2000 lies 34
    // rows below its untilted place.
    const double t = std::tan((0.5 + (rng() % 100) / 100.0) * 3.14159265358979 / 180.0);
    for (int32_t y = 300; y < kH - 300; y += 60)
        for (int32_t x = 250; x < kW - 250;) {
            const int32_t w = 40 + int32_t(rng() % 160);
            // Each word is 30 rows of 6 x 5 pixel cells with one cell in three left white, so it
            // has inner edges for the coder and the filters to work on instead of one solid block.
            for (int32_t dy = 0; dy < 30; ++dy)
                for (int32_t dx = 0; dx < w; ++dx)
                    if ((dx / 6 + dy / 5) % 3) pg.Set(x + dx, y + dy + int32_t((x + dx) * t));
            x += w + 30;
        }
    for (int k = 0; k < 3000; ++k) pg.Set(int32_t(rng() % kW), int32_t(rng() % kH));
    return pg;
}

// The page is borrowed and must outlive the pipe; `line` is a member because the message sent
// downstream points into it after the row is built.
struct Src {
    const Page* pg;
    int32_t y;
    std::vector<int32_t> line;
};

// Turns one packed row per data message into a table of colour changes: 1-based columns, starting
// from white. Black at 0-based pixels 10 to 12 gives 11, 14 and then 2481 three times.
int32_t SrcProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<Src*>(context);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (s->y >= kH) return ICL_END;
    s->line.clear();
    const uint8_t* row = s->pg->bits.data() + size_t(s->y++) * s->pg->stride;
    bool black = false;
    for (int32_t x = 0; x < kW; ++x) {
        const bool b = row[x / 8] >> (7 - x % 8) & 1;
        if (b != black) s->line.push_back(x + 1), black = b;
    }
    // The closing entries, one past the last column. In a row that ends in black the first of them
    // also ends that run.
    for (int i = 0; i < 3; ++i) s->line.push_back(kW + 1);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    // The bytes belong to `line`, which the next row overwrites, so the message must not own them.
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(s->line.data());
    out->length = uint32_t(s->line.size() * 4);
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// Codes a page into a G4 store by running the change tables through the coder, then hangs the
// store on a new raster layer. The pipe runs only when each stage opened with 0, and it is closed
// either way; a failure gives null.
OBJ_Object* G4Layer(const Page& pg) {
    Src s{&pg, 0, {}};
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SrcProc, &s, 0, ICL_KIND_SOURCE, TRL_TBL) | TRL_OpenTBLtoGR4MSB(p, kH, kW) |
                TRL_OpenRSLWrite(p, kH, kW, kH, kW, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0) return nullptr;
    OBJ_Object* layer = DOC_CreateNewLayer(DOC_LAYER_RASTER, 0);
    ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(store));
    return layer;
}

// One batch run over the layer; the black count.
int32_t Batch(OBJ_Object* layer) {
    // The angle has to be known before the pipe is built, because the deskew stage takes it as an
    // argument; it is passed negated to turn the page back.
    double angle = 0;
    if (iPIL_BatchGetDeskewAngle(layer, &angle, 0) != 0) return -1;
    auto* p = static_cast<PipeLine*>(iPIL_BatchCreatePipe());
    RSL_Rect whole{0, kW - 1, 0, kH - 1};
    int32_t length = 0, width = 0, black = 0, white = 0, rect[4];
    // Stages are added in the order the rows pass through them. Length and width go by address to
    // the reader and the deskew, so the later stages are opened with the values those two leave.
    // Errors gather in `e`, and one nonzero code keeps the pipe from running.
    int32_t e = iPIL_BatchRead(p, layer, &whole, &length, &width);
    e |= iPIL_BatchDeskew(p, nullptr, &length, &width, -angle, 1.0, nullptr);
    e |= iPIL_BatchDespeckle(p, width, 30, 30, 0);
    e |= iPIL_BatchGetCropRectangle(p, length, width, rect);
    e |= iPIL_BatchRasterCount(p, &black, &white, width);
    OBJ_Object* out = nullptr;
    e |= iPIL_BatchWrite(p, &out, nullptr, length, width);
    if (e == 0) e = iPIL_BatchRunPipe(p);
    iPIL_BatchClosePipe(p);
    // The result is thrown away inside the timed call, so freeing it counts in our time.
    if (out) OBJ_DestroyObjectTrace(out, VX_HERE);
    return e == 0 ? black : -1;
}

// What the command printed, or an empty string when it could not be started. The output is read to
// its end before pclose waits for the command.
std::string Run(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// Seconds of one unpaper run, its start and its file reading and writing included. With `filters`
// false the remaining five steps are switched off too, which leaves that fixed cost for main to
// subtract.
double Unpaper(const std::string& in, bool filters) {
    std::string flags;
    for (const char* f : {"blackfilter", "blurfilter", "grayfilter", "mask-center", "wipe", "border-align"})
        flags += std::string(" --no-") + f;
    if (!filters)
        for (const char* f : {"noisefilter", "mask-scan", "deskew", "border", "border-scan"}) flags += std::string(" --no-") + f;
    const std::string out = in + ".out.pbm";
    const auto t = Clock::now();
    Run("unpaper --overwrite -q" + flags + (filters ? " --deskew-scan-range 8" : "") + " " + in + " " + out + " 2>&1");
    const double s = Seconds(t);
    unlink(out.c_str());
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // A count that is zero, negative or not a number becomes 1.
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    os::folders::SetEngine(VX_ENGINE_DIR);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
    // The shell prints a path only when it finds the program; without it our own speed is still
    // measured and printed.
    const bool haveUnpaper = !Run("command -v unpaper").empty();
    std::string dirName = std::string(getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/vx_batch_bench_XXXXXX";
    if (!mkdtemp(dirName.data())) return 1;
    const char* dir = dirName.c_str();
    // The folder goes on every way out.
    struct Remove {
        const char* dir;
        // rmdir takes only an empty folder, so each page's files have to be unlinked before this
        // runs.
        ~Remove() { rmdir(dir); }
    } remove{dir};
    double ours = 0, theirs = 0, theirsBase = 0;
    int done = 0;
    for (int i = 0; i < pages; ++i) {
        const Page pg = MakePage(unsigned(i + 1));
        OBJ_Object* layer = G4Layer(pg);
        if (!layer) return 1;
        // The clock starts after the page is drawn and coded, so neither counts in our time.
        auto t = Clock::now();
        const int32_t black = Batch(layer);
        ours += Seconds(t);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        if (black < 0) {
            fprintf(stderr, "page %d failed\n", i);
            return 1;
        }
        if (haveUnpaper) {
            const std::string pbm = std::string(dir) + "/page.pbm";
            FILE* f = fopen(pbm.c_str(), "wb");
            fprintf(f, "P4\n%d %d\n", kW, kH);
            fwrite(pg.bits.data(), 1, pg.bits.size(), f);
            fclose(f);
            theirs += Unpaper(pbm, true);
            theirsBase += Unpaper(pbm, false);
            unlink(pbm.c_str());
        }
        ++done;
    }
    printf("batch pipe over %d A4 300 dpi G4 pages: ours %.2f pages/s (%.3f s)\n", done, done / ours, ours);
    if (haveUnpaper) {
        // Two close timings can differ by nothing or less than nothing; the floor keeps the
        // division below meaningful.
        const double work = std::max(theirs - theirsBase, 1e-9);
        printf("unpaper deskew + noise filter + border scan: %.2f pages/s (%.3f s; %.3f s beyond its run with every "
               "filter off)\n",
               done / theirs, theirs, work);
        printf("ours / unpaper %.2f (%.2f of its filter time alone)\n", ours / theirs, ours / work);
    }
    return 0;
}
