// The DGN write beside GDAL's DGN driver, on the page of 100,000 elements (lines, 20-vertex line
// strings, shapes, texts) that our reader makes of dgn_read_bench's design. Ours: the save of
// that page through the write hub into a file. GDAL: the same features copied from an
// in-memory layer to its DGN driver through the OGR C API. Each runs in a child of its own in
// this one run; prints both times, ours / GDAL and both file sizes. dgn_write_bench [elements].
#include "bench_design.h"
#include "dgnread.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/stubs.h"

#include <cpl_error.h>
#include <ogr_api.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {


OBJ_Object* fileOf(const std::string& path, int32_t mode) {
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* file = nullptr;
    return FLR_OpenFile(&spec, mode, &file) == 0 ? file : nullptr;
}

double ours(const std::string& design, const std::string& out) {
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    if (!ISL_GetProperty(layer, 115)) EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    OBJ_Object* in = fileOf(design, FLR_READ);
    if (!in || iDGN_ReadDGNFile(layer, in) != 0) return -1;
    FLR_Close(in);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x080C0000);
    OBJ_Object* file = fileOf(out, FLR_WRITE | FLR_RANDOM);
    if (!file) return -1;
    const auto start = std::chrono::steady_clock::now();
    const int32_t r = EFL_WriteEditFile(layer, file, nullptr);
    FLR_Close(file);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r & 0xFFF) fprintf(stderr, "dgn_write_bench: our write gave %d\n", r);
    return (r & 0xFFF) == 0 ? t : -1;
}

double gdal(const std::string& source, const std::string& out) {
    OGRRegisterAll();
    // The DGN driver takes no attribute fields and says so per layer.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    OGRDataSourceH src = OGROpen(source.c_str(), 0, nullptr);
    OGRSFDriverH memory = OGRGetDriverByName("Memory"), dgn = OGRGetDriverByName("DGN");
    if (!src || !memory || !dgn) return -1;
    OGRDataSourceH mem = OGR_Dr_CopyDataSource(memory, src, "mem", nullptr);
    OGR_DS_Destroy(src);
    if (!mem) return -1;
    const auto start = std::chrono::steady_clock::now();
    OGRDataSourceH written = OGR_Dr_CopyDataSource(dgn, mem, out.c_str(), nullptr);
    if (!written) return -1;
    OGR_DS_Destroy(written);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    OGR_DS_Destroy(mem);
    return t;
}

double Child(bool mine, const std::string& a, const std::string& b) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fd[0]);
        const double t = mine ? ours(a, b) : gdal(a, b);
        if (write(fd[1], &t, sizeof t) != sizeof t) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    double t = -1;
    if (read(fd[0], &t, sizeof t) != sizeof t) t = -1;
    close(fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return t;
}

double megabytes(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(4, atoi(argv[1])) : 100000;
    char tmpl[] = "/tmp/dgn-wbench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    std::string source, design;
    if (!dgnbench::MakeDesign(dir, n, &source, &design)) {
        fprintf(stderr, "dgn_write_bench: the design could not be written\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const std::string mine = dir + "/ours.dgn", theirs = dir + "/gdal.dgn";
    const double us = Child(true, design, mine), peer = Child(false, source, theirs);
    printf("elements %d\n", n);
    printf("ours (the page saved through the write hub) %.3f s, %.1f MB\n", us, megabytes(mine));
    printf("GDAL (the features copied from memory to its DGN driver) %.3f s, %.1f MB\n", peer, megabytes(theirs));
    printf("ours / GDAL %.4f (target 1.0)\n", us / peer);
    std::filesystem::remove_all(dir);
    return 0;
}
