// The MI read of a generated drawing of 200,000 records (lines, arcs, splines, circles,
// texts) into a page, beside the bare line read of the same file with the core's line
// reader. Each side runs in a child of its own; its time is measured there and its peak from
// wait4 beyond an idle child's. Prints ours, the line read, the ratio and the memory ratio.
// Then the compressed read of the same drawing made by gzip, through an engine folder whose
// "GZIP/gzip.exe" is Debian's gzip, beside the two steps "gzip -dc" into a file and the text
// read of that file.
#include "mibread.h"
#include "miread.h"
#include "os/folders.h"
#include "os/process.h"
#include "vx/eel.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

OBJ_Object* LayerOf(const std::string& path, OBJ_Object** handle) {
    FLR_FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
    std::snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
    if (!page || !layer || OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) != 0 ||
        !EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__) || !storage || FLR_Open(storage, 1, handle) != 0)
        return nullptr;
    return layer;
}

// iMI_ReadFile (or iMI_ReadBinaryFile) of `path` into a new page: the seconds it took.
double ReadDrawing(const std::string& path, bool compressed = false) {
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = LayerOf(path, &handle);
    const auto t0 = std::chrono::steady_clock::now();
    void* slot = nullptr;
    const int32_t r = !layer || !handle ? -999 : compressed ? iMI_ReadBinaryFile(layer, &slot, handle) : iMI_ReadFile(layer, &slot, handle);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != 0) std::fprintf(stderr, "read: %d\n", r);
    return r == 0 ? t : -1;
}

// The compressed sides, both after the same small read that loads the libraries and fonts a
// read needs: 3 ours through the engine folder `engine`; 4 "gzip -dc" into a file, then the
// text read of that file.
double Compressed(int side, const std::string& path, const std::string& warm, const std::string& engine) {
    if (ReadDrawing(warm) < 0) return -1;
    if (side == 3) {
        os::folders::SetEngine(engine);
        return ReadDrawing(path + ".gz", true);
    }
    const std::string text = fs::path(path).parent_path() / "expanded.mi";
    const auto t0 = std::chrono::steady_clock::now();
    os::process::StartInfo run;
    run.program = "/usr/bin/gzip";
    run.args = {"-dc", path + ".gz"};
    run.stdoutFile = text;
    if (os::process::Run(run, 600000) != 0) return -1;
    const double expand = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double read = ReadDrawing(text);
    fs::remove(text);
    return read < 0 ? -1 : expand + read;
}

double ReadLines(const std::string& path) {
    FLR_FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
    std::snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    char line[256];
    long n = 0;
    while (FLR_GetLine(line, sizeof line, h)) n++;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FLR_Close(h);
    return n > 0 ? t : -1;
}

// The side in a child: its time, and its peak resident size in KB.
double InChild(int side, const std::string& path, long* peak, const std::string& warm = {}, const std::string& engine = {}) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double t = 0;
        if (side == 1) t = ReadDrawing(path);
        else if (side == 2) t = ReadLines(path);
        else if (side >= 3) t = Compressed(side, path, warm, engine);
        if (write(fds[1], &t, sizeof t) != sizeof t) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double t = -1;
    if (read(fds[0], &t, sizeof t) != sizeof t) t = -1;
    close(fds[0]);
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    *peak = use.ru_maxrss;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 200000;
    const fs::path dir = fs::temp_directory_path() / ("mi_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "bench.mi").string();
    // The build names the generator: __FILE__ is relative to the checkout in cached builds.
    const std::string generator = VX_MI_GENERATOR;
    const std::string command = "/usr/bin/python3 '" + generator + "' --bench " + std::to_string(records) + " '" + path + "'";
    if (std::system(command.c_str()) != 0) return 1;
    const double size = double(fs::file_size(path));
    long idle = 0, oursPeak = 0, linePeak = 0;
    InChild(0, path, &idle);
    double ours = 1e9, lines = 1e9;
    for (int i = 0; i < 3; i++) {
        const double a = InChild(1, path, &oursPeak), b = InChild(2, path, &linePeak);
        if (a >= 0 && a < ours) ours = a;
        if (b >= 0 && b < lines) lines = b;
    }
    const double memory = double(oursPeak - idle) * 1024.0 / size;
    std::printf("file %.1f MB, %d records\n", size / 1e6, records);
    std::printf("ours %.3f s, line read %.3f s, ours / line read %.2f (target <= 8)\n", ours, lines, ours / lines);
    std::printf("peak beyond idle %.1f MB, / file size %.2f (target <= 4); the line read's %.1f MB\n",
                double(oursPeak - idle) / 1024.0, memory, double(linePeak - idle) / 1024.0);
    // The compressed read: the same drawing made by gzip; a small drawing read first on both sides.
    const std::string warm = (dir / "warm.mi").string(), engine = (dir / "engine").string();
    const std::string small = "/usr/bin/python3 '" + generator + "' --bench 200 '" + warm + "'";
    const std::string gzip = "gzip -9 -c '" + path + "' > '" + path + ".gz'";
    fs::create_directories(fs::path(engine) / "GZIP");
    fs::create_symlink("/usr/bin/gzip", fs::path(engine) / "GZIP" / "gzip.exe");
    if (std::system(small.c_str()) != 0 || std::system(gzip.c_str()) != 0) return 1;
    double binary = 1e9, steps = 1e9;
    for (int i = 0; i < 3; i++) {
        long unused = 0;
        const double a = InChild(3, path, &unused, warm, engine), b = InChild(4, path, &unused, warm, engine);
        if (a >= 0 && a < binary) binary = a;
        if (b >= 0 && b < steps) steps = b;
    }
    if (binary >= 1e9 || steps >= 1e9) {
        std::printf("compressed read failed\n");
        return 1;
    }
    std::printf("compressed %.1f MB: ours %.3f s, gzip -dc and the text read %.3f s, ratio %.2f (target <= 1.1)\n",
                double(fs::file_size(path + ".gz")) / 1e6, binary, steps, binary / steps);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
