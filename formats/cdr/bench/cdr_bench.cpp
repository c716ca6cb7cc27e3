// Our whole import of a generated version-11 drawing (lines, arcs, polylines, texts, symbol
// instances) against the import of its ezdxf DXF twin through the AutoCAD library, each in a
// process of its own. Prints both times, ours ÷ the DXF import, and each side's peak memory.
// cdr_bench [primitives] (200,000 by default).
#include "cdr.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/stubs.h"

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
    int result = -99;
};

// One import in a child process: its time and result through a pipe, its peak memory from
// the kernel.
Run Child(const std::string& path, bool dxf) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        FLR_FileSpec spec{};
        const std::filesystem::path p(path);
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
        OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
        EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
        OBJ_Object* file = nullptr;
        double t = -1;
        int r = -98;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) == 0) {
            const auto start = std::chrono::steady_clock::now();
            r = dxf ? ACD_ReadDXFFile(layer, &spec, file) : iCDR_ReadFile(layer, nullptr, file);
            t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        char line[64];
        const int n = snprintf(line, sizeof line, "%.6f %d\n", t, r);
        if (write(fds[1], line, size_t(n)) != n) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Run run;
    FILE* f = fdopen(fds[0], "r");
    if (f) {
        if (fscanf(f, "%lf %d", &run.seconds, &run.result) != 2) run.seconds = -1;
        fclose(f);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    run.peakMb = u.ru_maxrss / 1024.0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(5, atoi(argv[1])) : 200000;
    char tmpl[] = "/tmp/cdr-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string cad = dir + "/drawing.cad", dxf = dir + "/drawing.dxf";
    const std::string make = "/usr/bin/python3 " CDR_BENCH_TESTS "/cdrmake.py '" + cad + "' --version 11 --views 2 "
                             "--kind big --count " + std::to_string(n / 2) + " --dxf '" + dxf + "'";
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "cdr_bench: the generator could not write the drawing\n");
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const Run ours = Child(cad, false), peer = Child(dxf, true);
    printf("primitives %d (Cadra file %.1f MB, DXF twin %.1f MB)\n", n, std::filesystem::file_size(cad) / 1048576.0,
           std::filesystem::file_size(dxf) / 1048576.0);
    printf("ours %.3f s (result %d), DXF import %.3f s (result %d), ours / DXF %.4f\n", ours.seconds, ours.result,
           peer.seconds, peer.result, ours.seconds / peer.seconds);
    printf("peak memory: ours %.1f MB, DXF import %.1f MB\n", ours.peakMb, peer.peakMb);
    std::filesystem::remove_all(dir);
    return 0;
}
