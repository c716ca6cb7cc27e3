// Colour stages beside Leptonica on the same pixels in one run: error diffusion of an A3
// 300 dpi grey page (pixDitherToBinary), an A3 colour page scaled to 3840 x 2160 in copy
// and merge mode (pixScaleBySampling) and an A4 8-bit page turned by 7.5 degrees
// (pixRotateBySampling). Prints each time and the ratio ours / Leptonica (below 1: faster).
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mark_colour.h"
#include "os/folders.h"
#include "vx/mpl.h"
#include "vx/trl.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct Page {
    int32_t w, h, planes;
    std::vector<std::string> data; // one string per plane, rows of w bytes
};

struct Source {
    const Page* page;
    int32_t y = 0;
};

int32_t SourceProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Source*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->y >= s->page->h) return ICL_END;
    ICL_StartOutList(p);
    for (int32_t k = 0; k < s->page->planes; ++k) {
        Msg* o = ICL_GetNextOutMsg(p);
        o->owns = 0;
        o->data = reinterpret_cast<uint8_t*>(const_cast<char*>(s->page->data[size_t(k)].data())) + size_t(s->y) * s->page->w;
        o->length = uint32_t(s->page->w);
    }
    ++s->y;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t Drain(PipeLine*, void*, int32_t) { return 0; }

template <class Add>
double RunOurs(const Page& page, Add add, bool sink = true) {
    Source src{&page};
    const auto t = Clock::now();
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, page.planes == 3 ? TRL_PLANES : TRL_8BIT);
    if (r == 0) r = add(p);
    if (r == 0 && sink) r = ICL_AddTransToPipe(p, Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0) fprintf(stderr, "pipeline failed: %d\n", r);
    return Seconds(t);
}

// A page of soft gradients and text-like dark marks.
Page MakePage(int32_t w, int32_t h, int32_t planes) {
    Page p{w, h, planes, {}};
    for (int32_t k = 0; k < planes; ++k) {
        std::string d(size_t(w) * h, '\0');
        uint32_t seed = 12345u + uint32_t(k);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                int v = 128 + int(100 * std::sin(x * 0.002 + k) * std::cos(y * 0.003));
                if ((x / 7 + y / 11) % 23 == 0) v = 20;
                d[size_t(y) * w + x] = char(std::clamp(v + int((seed >> 16) % 9) - 4, 0, 255));
            }
        p.data.push_back(std::move(d));
    }
    return p;
}

PIX* ToPix(const Page& page) {
    PIX* pix = pixCreate(page.w, page.h, page.planes == 3 ? 32 : 8);
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < page.h; ++y) {
        l_uint32* line = data + y * wpl;
        for (int32_t x = 0; x < page.w; ++x) {
            const size_t i = size_t(y) * page.w + x;
            if (page.planes == 3)
                line[x] = l_uint32(uint8_t(page.data[0][i])) << 24 | l_uint32(uint8_t(page.data[1][i])) << 16 |
                          l_uint32(uint8_t(page.data[2][i])) << 8;
            else
                SET_DATA_BYTE(line, x, uint8_t(page.data[0][i]));
        }
    }
    return pix;
}

void Report(const char* what, double ours, double lept) {
    printf("%-38s ours %8.3f s  leptonica %8.3f s  ours / peer %.2f\n", what, ours, lept, ours / lept);
}

// The best of a few runs, so neither side is charged for first-touch page faults or a
// neighbour's burst on a shared machine.
template <class Fn>
double Best(Fn fn) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) best = std::min(best, fn());
    return best;
}

} // namespace

int main(int argc, char** argv) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    // An argument picks one part: "diffuse", "scale" or "rotate".
    const std::string only = argc > 1 ? argv[1] : "";
    auto run = [&](const char* part) { return only.empty() || only == part; };
    // Error diffusion of an A3 300 dpi grey page.
    if (run("diffuse")) {
        const Page grey = MakePage(3508, 4961, 1);
        SEL_CLOR* ramp = SEL_CLOR_Alloc(256);
        ramp->coloursUsed = 256;
        ramp->greyKind = 1;
        SEL_CLOR_SetDefault(ramp, SEL_CLOR_DEFAULT_GREY);
        const double ours =
            Best([&] { return RunOurs(grey, [&](PipeLine* p) { return iTRL_OpenDiffuse(p, grey.w, ramp, nullptr, 0); }); });
        PIX* pix = ToPix(grey);
        const double lept = Best([&] {
            auto t = Clock::now();
            PIX* d = pixDitherToBinary(pix);
            const double s = Seconds(t);
            pixDestroy(&d);
            return s;
        });
        Report("diffusion A3 300 dpi grey", ours, lept);
        pixDestroy(&pix);
        SEL_CLOR_Free(ramp);
    }
    // An A3 colour page scaled to 3840 x 2160, upright (a horizontal enlargement: merge mode
    // samples, since a >= b) and across (reductions both ways: merge mode merges).
    if (run("scale")) {
        for (bool across : {false, true}) {
            const Page colour = across ? MakePage(4961, 3508, 3) : MakePage(3508, 4961, 3);
            const double sx = 3840.0 / colour.w, sy = 2160.0 / colour.h;
            MPL_Map* map = MPL_AllocMap();
            MPL_SetMap(sy, sx / sy, 0, 0, map);
            const MPL_Rect comp{0, colour.w - 1, 0, colour.h - 1};
            MPL_Rect disp{0, 3839, 0, 2159}, scc, scd;
            MPL_GetSCC_SCD(&comp, &disp, &scc, &scd, map);
            disp = {disp.x1 + scc.x1 - scd.x1, disp.x2 + scc.x1 - scd.x1, disp.y1 + scc.y1 - scd.y1,
                    disp.y2 + scc.y1 - scd.y1};
            PIX* pix = ToPix(colour);
            const double lept = Best([&] {
                auto t = Clock::now();
                PIX* s = pixScaleBySampling(pix, float(sx), float(sy));
                const double d = Seconds(t);
                pixDestroy(&s);
                return d;
            });
            for (int copy : {1, 0}) {
                const double ours = Best([&] {
                    return RunOurs(colour, [&](PipeLine* p) { return iTRL_OpenScale24Bit(p, &comp, &disp, map, 0xFFFFFF, copy); });
                });
                const char* what = across ? (copy ? "scale A3 across to 3840x2160 copy" : "scale A3 across ... merge")
                                          : (copy ? "scale A3 upright to 3840x2160 copy" : "scale A3 upright ... merge (samples)");
                Report(what, ours, lept);
            }
            pixDestroy(&pix);
            MPL_FreeMap(map);
        }
    }
    // An A4 8-bit page turned by 7.5 degrees.
    if (run("rotate")) {
        const Page a4 = MakePage(2480, 3508, 1);
        SEL_BMAP* b = SEL_BMAP_Alloc(a4.w, a4.h, 32, 0, 0, 256);
        b->colours->coloursUsed = 256;
        b->colours->greyKind = 1;
        SEL_CLOR_SetDefault(b->colours, SEL_CLOR_DEFAULT_GREY);
        MPL_Xform* x = MPL_Srv_AllocXform();
        const double angle = 7.5 * M_PI / 180.0;
        MPL_Set_Xform(-a4.w / 2.0, -a4.h / 2.0, 1.0, 1.0, angle, 0, a4.w / 2.0, a4.h / 2.0, x);
        const double ours = Best([&] {
            return RunOurs(a4, [&](PipeLine* p) { return iTRL_Open8BitToRotBMP(p, b, x, a4.w, a4.h, 1); }, false);
        });
        PIX* pix = ToPix(a4);
        const double lept = Best([&] {
            auto t = Clock::now();
            PIX* r = pixRotateBySampling(pix, a4.w / 2, a4.h / 2, float(angle), L_BRING_IN_WHITE);
            const double d = Seconds(t);
            pixDestroy(&r);
            return d;
        });
        Report("rotate A4 8-bit by 7.5 degrees", ours, lept);
        pixDestroy(&pix);
        MPL_Srv_FreeXform(x);
        SEL_BMAP_Free(b);
    }
    return 0;
}
