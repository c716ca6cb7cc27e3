// Box convolution beside Leptonica on the same pixels in one run: 3 x 3 and 7 x 7 boxes over
// an A4 300 dpi grey page and the same page in 24-bit colour (our stage on three planes,
// Leptonica's pixBlockconv on 32-bit pixels). Prints each time (best of the rounds) and the
// ratio ours / Leptonica (below 1: faster).
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filters.h"
#include "vx/trl.h"

namespace {

using Clock = std::chrono::steady_clock;
// The clock is monotonic, so a change of the system time during a run cannot distort the
// difference.
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int32_t kW = 2480, kH = 3508;

struct Page {
    int32_t planes;
    std::vector<std::string> data;  // one string per plane, rows of kW bytes
};

struct Source {
    const Page* page;
    // Next row to send. It is not reset during a run, so each run needs a fresh Source.
    int32_t y = 0;
};

int32_t SourceProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Source*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->y >= kH) return ICL_END;
    ICL_StartOutList(p);
    for (int32_t k = 0; k < s->page->planes; ++k) {
        Msg* o = ICL_GetNextOutMsg(p);
        // The message points straight into the page's strings and nothing is copied, so the page
        // must outlive the pipeline run.
        o->owns = 0;
        o->data = reinterpret_cast<uint8_t*>(const_cast<char*>(s->page->data[size_t(k)].data())) + size_t(s->y) * kW;
        o->length = uint32_t(kW);
    }
    ++s->y;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

struct Check {
    uint64_t sum = 0;
};

// Adds the middle byte of each incoming message, a cheap sign for Ours that rows really reached
// the end of the pipeline.
int32_t SumProc(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* c = static_cast<Check*>(context);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) c->sum += in->data[in->length / 2];
    return 0;
}

// A scanned page: text-like strokes on a slightly uneven background.
Page MakePage(int32_t planes) {
    Page page{planes, {}};
    // The fixed start value gives the same pixels in every run. The sequence runs on from plane to
    // plane, so the noise differs between planes.
    uint32_t seed = 7;
    for (int32_t k = 0; k < planes; ++k) {
        std::string d(size_t(kW) * kH, '\0');
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Strokes are 7 pixels wide, repeat every 35, fill 15 of every 23 rows and shift 7
                // pixels left from one 23-row band to the next.
                const bool ink = ((x / 7 + y / 23) % 5 == 0) && (y % 23) < 15;
                // Ink lies in 30 to 45. Paper lies in 220 to 243 on plane 0 and, 10 lower per
                // plane, in 200 to 223 on plane 2.
                const int v = ink ? 30 + int(seed >> 28) : 220 + int((seed >> 27) & 15) - k * 10 + (x + y) % 9;
                d[size_t(y) * kW + size_t(x)] = char(std::clamp(v, 0, 255));
            }
        page.data.push_back(std::move(d));
    }
    return page;
}

double Ours(const Page& page, int32_t k) {
    Source src{&page};
    Check check;
    SEL_CLOR* colours = page.planes == 3 ? SEL_CLOR_Alloc(16777216) : nullptr;
    const auto t = Clock::now();
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, page.planes == 3 ? TRL_PLANES : TRL_8BIT);
    // OR-ing keeps a failure from any of the three calls, so the copy starts only if all of them
    // returned 0.
    r |= convolve_Open(p, kW, colours, CONVOLVE_BOX, k, k, 0, nullptr);
    r |= ICL_AddTransToPipe(p, SumProc, &check, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    const double s = Seconds(t);
    SEL_CLOR_Free(colours);
    // A zero sum also counts as failure, or a run that delivered nothing would be reported as a
    // very fast one.
    if (r != 0 || check.sum == 0) {
        fprintf(stderr, "our convolution failed (%d)\n", r);
        exit(1);
    }
    return s;
}

PIX* ToPix(const Page& page) {
    PIX* pix = pixCreate(kW, kH, page.planes == 3 ? 32 : 8);
    l_uint32* bits = pixGetData(pix);
    const int32_t wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < kH; ++y) {
        // The stride counts 32-bit words, not bytes: 2480 pixels take at least 620 words at 8 bits
        // and 2480 at 32 bits.
        l_uint32* line = bits + size_t(y) * wpl;
        for (int32_t x = 0; x < kW; ++x) {
            const size_t at = size_t(y) * kW + size_t(x);
            if (page.planes == 3)
                composeRGBPixel(uint8_t(page.data[0][at]), uint8_t(page.data[1][at]), uint8_t(page.data[2][at]), line + x);
            else
                SET_DATA_BYTE(line, x, uint8_t(page.data[0][at]));
        }
    }
    return pix;
}

double Leptonica(PIX* pix, int32_t k) {
    const auto t = Clock::now();
    // pixBlockconv takes half-widths and covers 2 * half + 1 pixels: 3 gives 1 and 7 gives 3. An
    // even k would yield a box one wider.
    PIX* out = pixBlockconv(pix, k / 2, k / 2);
    const double s = Seconds(t);
    if (!out) {
        fprintf(stderr, "pixBlockconv failed\n");
        exit(1);
    }
    pixDestroy(&out);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // Zero, a negative number or text that atoi reads as 0 gives one round, so both minima are
    // always set.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    printf("%-34s %10s %12s %8s\n", "box convolution, A4 300 dpi", "ours ms", "Leptonica ms", "ratio");
    for (int32_t planes : {1, 3}) {
        const Page page = MakePage(planes);
        PIX* pix = ToPix(page);
        for (int32_t k : {3, 7}) {
            double ours = 1e9, peer = 1e9;
            // The two sides alternate within a round, so a spell of load on the machine tends to
            // hit both.
            for (int i = 0; i < rounds; ++i) {
                ours = std::min(ours, Ours(page, k));
                peer = std::min(peer, Leptonica(pix, k));
            }
            char name[64];
            snprintf(name, sizeof name, "%s %d x %d", planes == 3 ? "24-bit" : "grey", k, k);
            printf("%-34s %10.2f %12.2f %8.2f\n", name, ours * 1e3, peer * 1e3, ours / peer);
        }
        pixDestroy(&pix);
    }
    return 0;
}
