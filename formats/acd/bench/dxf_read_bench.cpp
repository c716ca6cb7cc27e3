// The DXF import against ezdxf's reading, on one drawing of 200,000 entities (lines,
// circles, arcs, light-weight polylines, texts; R2000) that ezdxf writes here as ASCII and
// as binary. Prints both times, ours ÷ ezdxf's for each file, and our peak memory.
// dxf_read_bench [entities] (200,000 by default).
#include "dxf_bench_drawing.h"
#include "driver/acd_entries.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The clock starts after the imports, so interpreter start-up and module loading stay out of
// ezdxf's time. The one number printed is what PeerRead parses.
const char kRead[] = R"(
import sys, time, ezdxf
t = time.perf_counter()
ezdxf.readfile(sys.argv[1])
print(time.perf_counter() - t)
)";

// Times iACD_ReadDXFFile alone: building the page, opening the file and closing it lie outside the
// clock. The result is in seconds, or -1 when the file does not open; an import that fails still
// returns its time, with its code on stderr.
double OurRead(const std::string& path) {
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = dxfbench::NewLayer(&page);
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const int32_t r = iACD_ReadDXFFile(layer, &spec, file);
    const double t = Seconds(start);
    FLR_Close(file);
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    if (r != 0) fprintf(stderr, "dxf_read_bench: %s gave %d\n", path.c_str(), r);
    return t;
}

// Runs the script in a Python process of its own and takes the first number it prints as seconds;
// -1 when the process cannot be started or prints no number.
double PeerRead(const std::string& script, const std::string& path) {
    FILE* f = popen(("/usr/bin/python3 " + script + " '" + path + "'").c_str(), "r");
    if (!f) return -1;
    double t = -1;
    if (fscanf(f, "%lf", &t) != 1) t = -1;
    pclose(f);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    // The script writes five entities a round for n // 5 rounds, so at least 5 are needed to get
    // one. Text that is no number counts as 0 and becomes 5; 12 gives two rounds, 10 entities.
    const int n = argc > 1 ? std::max(5, atoi(argv[1])) : 200000;
    char tmpl[] = "/tmp/dxf-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    std::ofstream(dir + "/make.py") << dxfbench::kMakeDrawing;
    std::ofstream(dir + "/read.py") << kRead;
    const std::string asc = dir + "/drawing.dxf", bin = dir + "/drawing-binary.dxf";
    if (system(("/usr/bin/python3 " + dir + "/make.py " + std::to_string(n) + " " + asc + " " + bin).c_str()) != 0) {
        fprintf(stderr, "dxf_read_bench: ezdxf could not write the drawing\n");
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const double oursAscii = OurRead(asc), oursBinary = OurRead(bin);
    const double peerAscii = PeerRead(dir + "/read.py", asc), peerBinary = PeerRead(dir + "/read.py", bin);
    // RUSAGE_SELF leaves the Python children out. On Linux ru_maxrss is the process's high-water
    // mark in kilobytes, so it covers both of our reads and dividing by 1024 gives megabytes.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    printf("entities %d\n", n);
    printf("ascii:  ours %.3f s, ezdxf %.3f s, ours / ezdxf %.4f\n", oursAscii, peerAscii, oursAscii / peerAscii);
    printf("binary: ours %.3f s, ezdxf %.3f s, ours / ezdxf %.4f\n", oursBinary, peerBinary, oursBinary / peerBinary);
    printf("our peak memory %.1f MB (ASCII file %.1f MB)\n", u.ru_maxrss / 1024.0,
           std::filesystem::file_size(asc) / 1048576.0);
    std::filesystem::remove_all(dir);
    return 0;
}
