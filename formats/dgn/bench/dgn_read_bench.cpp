// The DGN read beside GDAL's DGN driver, on one 2D design of 100,000 elements (lines, 20-vertex
// line strings, shapes, texts) that `ogr2ogr -f DGN` writes at bench time. Ours: the read
// entry, its load, both passes and every element decoded and dispatched (lines, line strings,
// shapes, chains and texts drawn into an edit layer). GDAL: every feature
// with its geometry through the OGR C API. Each runs in a child of its own in this one run, best
// of three in turns; prints both times, ours / GDAL, and both peak memories. A second design of
// dimensions of every kind (dgnmake.py), which GDAL reads but does not draw, gives the cost of
// drawing them apart.
// dgn_read_bench [elements [dimensions]]; dgn_read_bench --side 1|2 FILE times one side on
// FILE in this process, for a profiler (1 ours, 2 GDAL).
#include "../../../engine/core/testsupport/child_run.h"
#include "bench_design.h"
#include "dgnread.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "os/process.h"

#include <ogr_api.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {


using Run = vxtest::CountedRun;

double ours(const std::string& path, long* count) {
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    if (!ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ, &file) != 0) return -1;
    if (auto* settings = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))) settings->enableDgnDimensions = 1;
    const auto start = std::chrono::steady_clock::now();
    const int32_t r = iDGN_ReadDGNFile(layer, file);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FLR_Close(file);
    *count = static_cast<long>(dgn_State().handled / 2);
    if (r != 0) fprintf(stderr, "dgn_read_bench: our read gave %d\n", r);
    return r == 0 ? t : -1;
}

double gdal(const std::string& path, long* count) {
    // Registering the drivers is GDAL's start-up, as loading the plug-in is ours: not timed.
    OGRRegisterAll();
    const auto start = std::chrono::steady_clock::now();
    OGRDataSourceH ds = OGROpen(path.c_str(), 0, nullptr);
    if (!ds) return -1;
    long n = 0;
    double sum = 0;
    for (int i = 0; i < OGR_DS_GetLayerCount(ds); ++i) {
        OGRLayerH l = OGR_DS_GetLayer(ds, i);
        OGR_L_ResetReading(l);
        while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
            if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
                OGRGeometryH ring = OGR_G_GetGeometryCount(g) > 0 ? OGR_G_GetGeometryRef(g, 0) : g;
                for (int k = 0; k < OGR_G_GetPointCount(ring); ++k) sum += OGR_G_GetX(ring, k) + OGR_G_GetY(ring, k);
            }
            ++n;
            OGR_F_Destroy(f);
        }
    }
    OGR_DS_Destroy(ds);
    *count = n + (sum == 0.5 ? 1 : 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One read in a child (its time, count and peak memory).
Run Child(const std::string& path, bool mine) {
    return vxtest::RunCountedInChild([&](long* count) { return mine ? ours(path, count) : gdal(path, count); });
}

// Both sides on `path` in three rounds, each side first in turn: the fastest of each (a failed
// run gives -1) and the largest peak.
void Best(const std::string& path, Run* us, Run* peer) {
    *us = {1e9, 0, 0}, *peer = {1e9, 0, 0};
    auto take = [](Run* best, const Run& r) {
        if (best->seconds < 0) return;
        best->seconds = r.seconds < 0 ? -1 : std::min(best->seconds, r.seconds);
        best->peakMb = std::max(best->peakMb, r.peakMb);
        best->count = r.count;
    };
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 2; ++k) {
            const bool mine = (round + k) % 2 == 0;
            take(mine ? us : peer, Child(path, mine));
        }
}

}  // namespace

int main(int argc, char** argv) {
    // The heap as the application prepares it at its first line (app/main.cpp), where a user's
    // import runs: both sides' children start from it.
    os::process::ReserveHeap();
    if (argc == 4 && std::string(argv[1]) == "--side") {
        char side[] = "/tmp/dgn-side-XXXXXX";
        if (!mkdtemp(side)) return 1;
        SEL_SetINIFilename((std::string(side) + "/settings.ini").c_str());
        MSG_InitStringSubsystem();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        long count = 0;
        const double t = std::string(argv[2]) == "1" ? ours(argv[3], &count) : gdal(argv[3], &count);
        printf("%.4f s over %ld\n", t, count);
        std::filesystem::remove_all(side);
        return t < 0;
    }
    const int n = argc > 1 ? std::max(4, atoi(argv[1])) : 100000;
    char tmpl[] = "/tmp/dgn-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    std::string source, design;
    if (!dgnbench::MakeDesign(dir, n, &source, &design)) {
        fprintf(stderr, "dgn_read_bench: the design could not be written\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    Run us, peer;
    Best(design, &us, &peer);
    printf("elements %d (design %.1f MB)\n", n, std::filesystem::file_size(design) / 1048576.0);
    printf("ours (load, both passes, every element decoded and drawn into an edit layer) %.3f s over %ld elements\n", us.seconds,
           us.count);
    printf("GDAL (every feature with its geometry, OGR C API) %.3f s over %ld features\n", peer.seconds, peer.count);
    printf("ours / GDAL %.4f (target 1.0 for the whole import into an edit layer; 0.5 before the drawing)\n", us.seconds / peer.seconds);
    printf("peak memory: ours %.1f MB, GDAL %.1f MB\n", us.peakMb, peer.peakMb);
    const int dims = argc > 2 ? std::max(1, atoi(argv[2])) : 20000;
    const std::string made = "/usr/bin/python3 " DGN_MAKE_SCRIPT " " + dir + " dims " + std::to_string(dims);
    if (system(made.c_str()) == 0) {
        const std::string path = dir + "/dims.dgn";
        Run d, g;
        Best(path, &d, &g);
        // GDAL's driver makes no feature of a dimension: its time is its walk over the elements.
        printf("dimensions %d: ours (each drawn into its group) %.3f s, GDAL (read, not drawn: %ld features) %.3f s\n",
               dims, d.seconds, g.count, g.seconds);
        printf("dimensions ours / GDAL %.4f (target 1.5)\n", d.seconds / g.seconds);
    } else {
        fprintf(stderr, "dgn_read_bench: the dimension design could not be written\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
