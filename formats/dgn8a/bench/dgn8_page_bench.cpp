// Page 0 of a design of 200,000 lines and 20,000 texts (the scene script's, packed by the
// storage reader's generator) loaded into an edit layer through the page resource, beside the
// same elements written as a V7 design by `ogr2ogr -f DGN` and read by GDAL through the OGR C
// API (nothing reads V8 designs; this is the nearest peer). Each runs in a child of its own in
// this one run; prints both times, ours / GDAL and both peak memories.
// dgn8_page_bench [lines [texts]].
#include "dgn8a.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"

#include <ogr_api.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Run {
    double seconds = -1;
    double peakMb = 0;
    long count = 0;
};

double ours(const std::string& path, long* count) {
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    void* c = dgn8a::CreateContext(storage, dgn8a::kFormatV8);
    if (!c) return -1;
    intptr_t block[3] = {0, reinterpret_cast<intptr_t>(layer), 0};
    const int32_t r = dgn8a::DynaCallback(3, c, reinterpret_cast<intptr_t>(block));
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long n = 0;
    if (r == 0)
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(block[2])))
            for (EEL_OBJECT* e = d->root ? d->root->u.group.first : nullptr; e; e = e->next) ++n;
    *count = n;
    return r == 0 ? t : -1;
}

double gdal(const std::string& path, long* count) {
    const auto start = std::chrono::steady_clock::now();
    OGRRegisterAll();
    OGRDataSourceH ds = OGROpen(path.c_str(), 0, nullptr);
    if (!ds) return -1;
    long n = 0;
    double sum = 0;
    for (int i = 0; i < OGR_DS_GetLayerCount(ds); ++i) {
        OGRLayerH l = OGR_DS_GetLayer(ds, i);
        OGR_L_ResetReading(l);
        while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
            if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
                for (int k = 0; k < OGR_G_GetPointCount(g); ++k) sum += OGR_G_GetX(g, k) + OGR_G_GetY(g, k);
            if (const char* style = OGR_F_GetStyleString(f)) sum += double(style[0]);
            ++n;
            OGR_F_Destroy(f);
        }
    }
    OGR_DS_Destroy(ds);
    *count = n + (sum == 0.5 ? 1 : 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One read in a child: its time and count through a pipe, its peak memory from the wait.
Run Child(const std::string& path, bool mine) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fd[0]);
        long count = 0;
        const double t = mine ? ours(path, &count) : gdal(path, &count);
        const double out[2] = {t, double(count)};
        if (write(fd[1], out, sizeof out) != sizeof out) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    Run run;
    double in[2] = {-1, 0};
    if (read(fd[0], in, sizeof in) == sizeof in) run.seconds = in[0], run.count = long(in[1]);
    close(fd[0]);
    int status = 0;
    rusage u{};
    wait4(child, &status, 0, &u);
    run.peakMb = u.ru_maxrss / 1024.0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int texts = argc > 2 ? std::max(0, atoi(argv[2])) : 20000;
    char tmpl[] = "/tmp/dgn8-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string json = dir + "/page.json", v8 = dir + "/page.dgn", source = dir + "/page.geojson", v7 = dir + "/v7.dgn";
    const std::string make = "/usr/bin/python3 " DGN8A_SCENE " big " + json + " " + std::to_string(lines) + " " +
                             std::to_string(texts) + " " + source + " && /usr/bin/python3 " DGN8H_FIXTURE " make " + json + " " + v8 +
                             " && ogr2ogr -f DGN " + v7 + " " + source + " -sql 'SELECT *, s AS OGR_STYLE FROM page' >/dev/null 2>&1";
    const int made = system(make.c_str());
    if (!std::filesystem::exists(v8) || !std::filesystem::exists(v7)) {
        fprintf(stderr, "dgn8_page_bench: the designs could not be written (%d)\n", made);
        std::filesystem::remove_all(dir);
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    Run us, peer;
    // Best of three, taking turns.
    for (int round = 0; round < 3; ++round) {
        const Run a = Child(v8, true), b = Child(v7, false);
        if (us.seconds < 0 || (a.seconds >= 0 && a.seconds < us.seconds)) us = a;
        if (peer.seconds < 0 || (b.seconds >= 0 && b.seconds < peer.seconds)) peer = b;
    }
    printf("lines %d, texts %d (V8 design %.1f MB, V7 design %.1f MB)\n", lines, texts,
           std::filesystem::file_size(v8) / 1048576.0, std::filesystem::file_size(v7) / 1048576.0);
    printf("ours (page 0 through the resource into an edit layer) %.3f s, %ld elements\n", us.seconds, us.count);
    printf("GDAL (the V7 design, every feature with its geometry and style, OGR C API) %.3f s, %ld features\n",
           peer.seconds, peer.count);
    printf("ours / GDAL %.4f (target 1.5)\n", us.seconds / peer.seconds);
    printf("peak memory: ours %.1f MB, GDAL %.1f MB\n", us.peakMb, peer.peakMb);
    std::filesystem::remove_all(dir);
    return 0;
}
