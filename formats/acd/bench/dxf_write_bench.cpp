// The DXF export against ezdxf's saveas, on the layer of 200,000 elements that the import
// makes of the DXF read benchmark's drawing (lines, circles, arcs, polylines, texts), which
// ezdxf writes here; ezdxf then saves that same drawing. Prints both times and ours ÷ ezdxf's.
// dxf_write_bench [entities] (200,000 by default).
#include "dxf_bench_drawing.h"
#include "driver/acd_entries.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"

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

// The drawing is read before the clock starts, so the printed time is that of saveas alone.
const char kSave[] = R"(
import sys, time, ezdxf
doc = ezdxf.readfile(sys.argv[1])
t = time.perf_counter()
doc.saveas(sys.argv[2])
print(time.perf_counter() - t)
)";

// FLR_FileSpec keeps folder and name in separate fields, so each path is split in two before it is
// filled in.
std::string Folder(const std::string& p) { return std::filesystem::path(p).parent_path(); }
std::string Name(const std::string& p) { return std::filesystem::path(p).filename(); }

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(5, atoi(argv[1])) : 200000;
    char tmpl[] = "/tmp/dxf-write-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl, drawing = dir + "/drawing.dxf", ours = dir + "/ours.dxf", peer = dir + "/peer.dxf";
    std::ofstream(dir + "/make.py") << dxfbench::kMakeDrawing;
    std::ofstream(dir + "/save.py") << kSave;
    // With a single output path the script skips its binary save, so only the ASCII drawing is
    // made.
    if (system(("/usr/bin/python3 " + dir + "/make.py " + std::to_string(n) + " " + drawing).c_str()) != 0) {
        fprintf(stderr, "dxf_write_bench: ezdxf could not write the drawing\n");
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = dxfbench::NewLayer(&page);
    FLR_FileSpec in{};
    snprintf(in.folder, sizeof in.folder, "%s", Folder(drawing).c_str());
    snprintf(in.name, sizeof in.name, "%s", Name(drawing).c_str());
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&in, FLR_READ | FLR_RANDOM, &file) != 0) return 1;
    // This import is only preparation and is not timed: it fills the layer that the export writes.
    // A failure is reported and the export then runs on whatever the layer holds.
    const int32_t read = iACD_ReadDXFFile(layer, &in, file);
    FLR_Close(file);
    if (read != 0) fprintf(stderr, "dxf_write_bench: the import gave %d\n", read);

    FLR_FileSpec out{};
    snprintf(out.folder, sizeof out.folder, "%s", Folder(ours).c_str());
    snprintf(out.name, sizeof out.name, "%s", Name(ours).c_str());
    // The clock covers opening, writing and closing the file, since saveas on the other side also
    // opens and closes its own.
    const auto start = std::chrono::steady_clock::now();
    if (FLR_OpenFile(&out, FLR_WRITE | FLR_RANDOM, &file) != 0) return 1;
    const int32_t written = iACD_WriteDXFFile(layer, file, 4);
    FLR_Close(file);
    const double oursTime = Seconds(start);
    // Only the low 12 bits count as a failure: 0x1000 passes without a message, 0x1001 is
    // reported, and the message shows the whole value.
    if (written & 0xFFF) fprintf(stderr, "dxf_write_bench: the export gave %d\n", written);

    // Stays -1 when the process cannot be started or prints no number, which then shows in the
    // printed line.
    double peerTime = -1;
    if (FILE* f = popen(("/usr/bin/python3 " + dir + "/save.py " + drawing + " " + peer).c_str(), "r")) {
        if (fscanf(f, "%lf", &peerTime) != 1) peerTime = -1;
        pclose(f);
    }
    printf("elements %d\n", n);
    printf("export: ours %.3f s (%.1f MB), ezdxf saveas %.3f s (%.1f MB), ours / ezdxf %.4f\n", oursTime,
           std::filesystem::file_size(ours) / 1048576.0, peerTime, std::filesystem::file_size(peer) / 1048576.0,
           oursTime / peerTime);
    // The page from NewLayer is the caller's to destroy. The folder goes last, because the line
    // above still reads the sizes of both written files.
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    std::filesystem::remove_all(dir);
    return 0;
}
