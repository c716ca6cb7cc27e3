// The conversions that every paint and hit test runs: points and rectangles between WORK
// and DISP on a turned, mirrored, scaled view of a 300 dpi layer.
#include "vx/mpl.h"

#include <benchmark/benchmark.h>

namespace {

// Times single coordinate conversions on one shared map, built at the first call and kept for the
// life of the process, so that its setup stays out of the timed loops. Each benchmark flips the
// lowest bit of one input coordinate per pass, which keeps the compiler from computing the result
// once and reusing it, and hands the result to DoNotOptimize so that the call is not dropped.
MPL_Map* ViewMap() {
    static MPL_Map* m = [] {
        MPL_Map* map = MPL_AllocMap();
        MPL_SetElemMap(300, 300, 1, 0, map);
        MPL_SetCOMPloc(0, 0, 2550, 3300, map);
        MPL_SetMap(0.37, 1.0, 1, 1, map);
        MPL_SetDISPsize(1280, 1024, map);
        MPL_Rect page = {0, 9999, 0, 12999};
        MPL_SetDISPloc(&page, map);
        return map;
    }();
    return m;
}

void PointWorkToDisp(benchmark::State& state) {
    MPL_Map* m = ViewMap();
    MPL_Point p = {1234, 2345}, d;
    for (auto _ : state) {
        MPL_PT_WORKtoDISP(&p, &d, m);
        benchmark::DoNotOptimize(d);
        // Alternates between 1234 and 1235, so the point stays in place however many passes run.
        p.x ^= 1;
    }
}
BENCHMARK(PointWorkToDisp);

void PointDispToWork(benchmark::State& state) {
    MPL_Map* m = ViewMap();
    MPL_Point p = {640, 512}, w;
    for (auto _ : state) {
        MPL_PT_DISPtoWORK(&p, &w, m);
        benchmark::DoNotOptimize(w);
        p.x ^= 1;
    }
}
BENCHMARK(PointDispToWork);

void RectWorkToDisp(benchmark::State& state) {
    MPL_Map* m = ViewMap();
    MPL_Rect r = {100, 900, 200, 1700}, d;
    for (auto _ : state) {
        MPL_WORKtoDISP(&r, &d, m);
        benchmark::DoNotOptimize(d);
        r.x1 ^= 1;
    }
}
BENCHMARK(RectWorkToDisp);

void RectDispToWork(benchmark::State& state) {
    MPL_Map* m = ViewMap();
    // The whole 1280 by 1024 display, with both ends inclusive.
    MPL_Rect r = {0, 1279, 0, 1023}, w;
    for (auto _ : state) {
        MPL_DISPtoWORK(&r, &w, m);
        benchmark::DoNotOptimize(w);
        r.x1 ^= 1;
    }
}
BENCHMARK(RectDispToWork);

void PointXworkToDisp(benchmark::State& state) {
    MPL_Map* m = ViewMap();
    // The point of PointWorkToDisp times 4096: 5054464 and 9605120, well within 32 bits.
    MPL_Point p = {1234 * 4096, 2345 * 4096}, d;
    for (auto _ : state) {
        MPL_PT_XWORKtoDISP(&p, &d, m);
        benchmark::DoNotOptimize(d);
        p.x ^= 1;
    }
}
BENCHMARK(PointXworkToDisp);

} // namespace

BENCHMARK_MAIN();
