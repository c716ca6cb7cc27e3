// The real files read as 3D models beside OpenCASCADE's reading of them, both in this program.
// Ours: iIGES_ReadFile into a layer holding a 3D scene (the IGES reader, the 3D library and the
// CAD conversion stand-in of the engine folder), every trimmed surface and B-rep face meshed.
// OpenCASCADE's: IGESControl_Reader::ReadFile + TransferRoots, each face meshed with
// BRepMesh_IncrementalMesh at the same deflections (0.1 % of its box diagonal, 0.5 radian).
// Each side runs in a child of its own, taking turns, so each peak is that side's own. Not a test.
// A round is a pair of reads run back to back, so both meet the same load on the cores; the
// pairs alternate which side goes first, and an untimed pair before them brings the file and
// both sides' code into memory, so neither side is the one that always meets them cold.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include "igesread.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace fs = std::filesystem;

namespace {

std::string g_dir;
// Where the "dump" run writes each mesh's items as they lie in memory, in scene order.
FILE* g_dump = nullptr;

long Triangles(const E3D_Object* o, int depth = 0) {
    long n = 0;
    for (; o && depth < 100; o = o->next) {
        if (o->type == E3D_PRIMITIVE && o->u.prim.kind == 13) {
            const auto* m = static_cast<const E3D_TriMeshBlock*>(o->u.prim.data);
            n += long(m->count);
            if (g_dump) std::fwrite(m->items, sizeof *m->items, m->count, g_dump);
        } else if (o->type == E3D_SCENE || o->type == 44 || o->type == 45 || o->type == 47 || o->type == 48 ||
                   o->type == 50)
            n += Triangles(o->u.scene.children.first, depth + 1);
    }
    return n;
}

// Triangles in the scene, or -1.
long ReadOurs(const std::string& path) {
    SEL_SetINIFilename((g_dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    DOC_InstallObjectHooks();
    FLR_FileSpec spec{};
    const fs::path p(path);
    std::snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
    if (!storage || !page || !layer || OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) != 0 ||
        !EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__))
        return -1;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    auto* scene = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, E3D_SCENE, 0));
    if (!d || !scene) return -1;
    EEL_AppendObject(d->root, scene);
    void* slot = nullptr;
    if (iIGES_ReadFile(layer, &slot, h) != 0) return -1;
    return Triangles(reinterpret_cast<E3D_Object*>(scene)->u.scene.children.first);
}

long ReadOcct(const std::string& path) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    long n = 0;
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        const TopoDS_Face& f = TopoDS::Face(x.Current());
        Bnd_Box b;
        BRepBndLib::Add(f, b);
        BRepMesh_IncrementalMesh(f, 0.001 * std::sqrt(b.SquareExtent()), false, 0.5, false);
        TopLoc_Location loc;
        const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(f, loc);
        if (!tri.IsNull()) n += tri->NbTriangles();
    }
    return n;
}

// Processor time of this process: the read's own, without the time another program held its core.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Side {
    double seconds = -1, cpu = 0;   // the read's wall time and processor time
    long triangles = 0, peakKb = 0;
};

Side RunSide(bool ours, const std::string& path) {
    int fd[2];
    Side s;
    if (pipe(fd) != 0) return s;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ProcessorSeconds();
        const long n = ours ? ReadOurs(path) : ReadOcct(path);
        const double t[3] = {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), double(n),
                             ProcessorSeconds() - c0};
        if (n < 0) _exit(1);
        if (write(fd[1], t, sizeof t) != ssize_t(sizeof t)) _exit(2);
        _exit(0);
    }
    close(fd[1]);
    double t[3] = {-1, 0, 0};
    const bool got = pid > 0 && read(fd[0], t, sizeof t) == ssize_t(sizeof t);
    close(fd[0]);
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
        return s;
    s.seconds = t[0];
    s.triangles = long(t[1]);
    s.peakKb = ru.ru_maxrss;
    s.cpu = t[2];
    return s;
}

long IdleKb() {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    struct rusage ru {};
    return wait4(pid, &status, 0, &ru) == pid ? ru.ru_maxrss : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // "ours" or "occt" as the second argument runs that side alone, in this process (for a
    // profiler); "dump" runs ours and writes each file's meshes to <name>.mesh in the current
    // folder, so that two builds' results can be compared byte for byte.
    if (argc > 2 && std::string(argv[2]) == "occt") {
        for (int i = 3; i < argc; i++) std::printf("%s: %ld triangles\n", argv[i], ReadOcct(argv[i]));
        return 0;
    }
    if (argc > 2 && (std::string(argv[2]) == "ours" || std::string(argv[2]) == "dump")) {
        const bool dump = std::string(argv[2]) == "dump";
        g_dir = (fs::temp_directory_path() / ("cadpp_bench_" + std::to_string(getpid()))).string();
        fs::create_directories(g_dir);
        for (int i = 3; i < argc; i++) {
            if (dump && !(g_dump = std::fopen((fs::path(argv[i]).filename().string() + ".mesh").c_str(), "wb")))
                return 1;
            std::printf("%s: %ld triangles\n", argv[i], ReadOurs(argv[i]));
            if (g_dump && std::fclose(g_dump) != 0) return 1;
            g_dump = nullptr;
        }
        fs::remove_all(g_dir);
        return 0;
    }
    g_dir = (fs::temp_directory_path() / ("cadpp_bench_" + std::to_string(getpid()))).string();
    fs::create_directories(g_dir);
    const long idle = IdleKb();
    const char* files[] = {"/usr/share/opencascade/data/iges/bearing.iges", "/usr/share/opencascade/data/iges/hammer.iges",
                           "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"};
    // The median of the rounds' own ratios decides: each compares two reads made under the same
    // load. Beside it the ratio of the two sides' medians (which may come from rounds under
    // different loads), of each side's fastest round, and the median of the rounds' ratios of the
    // reads' processor times, which time spent waiting for a core leaves out.
    std::printf("%-14s %10s %10s %7s %7s %7s %7s %11s %11s %10s %10s\n", "file", "ours s", "occt s", "ratio", "med",
                "best", "cpu", "ours tri", "occt tri", "ours MB", "occt MB");
    double worst = 0;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };
    for (const char* f : files) {
        if (!fs::exists(f)) continue;
        std::vector<double> ours, occt, pairs, cpuPairs;
        Side a, b;
        for (int r = -1; r < rounds; r++) {
            const bool oursFirst = r % 2 == 0;
            if (oursFirst) a = RunSide(true, f), b = RunSide(false, f);
            else b = RunSide(false, f), a = RunSide(true, f);
            if (a.seconds <= 0 || b.seconds <= 0) {
                std::printf("%s: a side failed\n", f);
                return 1;
            }
            if (r < 0) continue;   // the untimed pair
            ours.push_back(a.seconds), occt.push_back(b.seconds), pairs.push_back(a.seconds / b.seconds);
            if (b.cpu > 0) cpuPairs.push_back(a.cpu / b.cpu);
        }
        const double mo = median(ours), mc = median(occt), ratio = median(pairs);
        worst = std::max(worst, ratio);
        const double cpu = cpuPairs.empty() ? 0 : median(cpuPairs);
        std::printf("%-14s %10.3f %10.3f %7.2f %7.2f %7.2f %7.2f %11ld %11ld %10.1f %10.1f\n",
                    fs::path(f).filename().c_str(), mo, mc, ratio, mo / mc,
                    *std::min_element(ours.begin(), ours.end()) / *std::min_element(occt.begin(), occt.end()), cpu,
                    a.triangles, b.triangles, (a.peakKb - idle) / 1024.0, (b.peakKb - idle) / 1024.0);
    }
    std::printf("worst ratio %.2f (target 1.0)\n", worst);
    fs::remove_all(g_dir);
    return 0;
}
