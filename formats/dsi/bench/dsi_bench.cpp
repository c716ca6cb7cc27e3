// The DSI read of a generated record stream of 200,000 records into a page beside a bare
// read of the same 64-byte records with their reals converted (no program reads DSI: the
// floor), and the write of that page beside writing the same bytes with FLR_Write. Each
// side runs in a child of its own, best of three, in a heap prepared as the application's.
// Prints the times and the ratios, and the processor times and theirs.
#include "dsiformat.h"
#include "dsiread.h"
#include "dsiwrite.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "os/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

OBJ_Object* Open(const std::string& path, int32_t mode) {
    FLR_FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
    std::snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
    OBJ_Object* h = nullptr;
    return FLR_OpenFile(&spec, mode, &h) == 0 ? h : nullptr;
}

OBJ_Object* Layer() {
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
    if (!page || !layer || OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) != 0 ||
        !EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__))
        return nullptr;
    return layer;
}

// The process's processor time, user and system (page faults and reads included).
double Cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 1: our read; 2: the bare record loop; 3: our write of the read page; 4: the bare write.
// `cpu`, when given, takes the processor time of the timed part.
double Side(int side, const std::string& path, const std::string& out, double* cpu = nullptr) {
    OBJ_Object* h = Open(path, FLR_READ | FLR_RANDOM);
    if (!h) return -1;
    OBJ_Object* layer = side == 1 || side == 3 ? Layer() : nullptr;
    void* slot = nullptr;
    if (side == 3 && (!layer || iDSI_ReadDWGFile(layer, &slot, h) != 0)) return -1;
    if (side == 3) FLR_Close(h), h = nullptr;
    std::vector<uint8_t> bytes;
    if (side == 4) {
        bytes.resize(size_t(fs::file_size(path)));
        if (FLR_Read(h, bytes.data(), int32_t(bytes.size())) != int32_t(bytes.size())) return -1;
    }
    OBJ_Object* o = side >= 3 ? Open(out, FLR_CREATE) : nullptr;
    const auto t0 = Clock::now();
    const double c0 = Cpu();
    double sink = 0;
    if (side == 1) {
        if (!layer || iDSI_ReadDWGFile(layer, &slot, h) != 0) return -1;
    } else if (side == 2) {
        uint8_t record[kDsiRecordBytes];
        DsiRecord r;
        while (FLR_Read(h, record, kDsiRecordBytes) == kDsiRecordBytes) {
            dsi_ReadRecord(record, false, &r);
            sink += r.cell[0];
        }
    } else if (side == 3) {
        if (!o || iDSI_WriteDWGFile(layer, o, &slot) != 0) return -1;
        FLR_Close(o);
    } else {
        for (size_t at = 0; at + kDsiRecordBytes <= bytes.size(); at += kDsiRecordBytes)
            if (FLR_Write(o, bytes.data() + at, kDsiRecordBytes) != kDsiRecordBytes) return -1;
        FLR_Close(o);
    }
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    if (cpu) *cpu = Cpu() - c0;
    if (h) FLR_Close(h);
    if (slot) RMM_Free(slot);
    return sink < 0 ? -1 : t;
}

// The side's time and its processor time (beside the time: on cores other programs share,
// the time also holds theirs).
double InChild(int side, const std::string& path, const std::string& out, double* cpu) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double t[2] = {-1, -1};
        t[0] = Side(side, path, out, &t[1]);
        if (write(fds[1], t, sizeof t) != sizeof t) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double t[2] = {-1, -1};
    if (read(fds[0], t, sizeof t) != sizeof t) t[0] = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *cpu = t[1];
    return t[0];
}

// One line per element of the read of `path` (whole with its header, or a bare stream): its
// kind and fields, the points and the text it holds, to compare a change's reads before and
// after.
void Print(const EEL_LineParms& l) { std::printf(" w%.17g c%x s%u f%x", l.width.value, l.colour, l.lineStyle, l.lineFlags); }
void Print(const EEL_AreaParms& a) {
    std::printf(" w%.17g c%x/%x s%u f%x", a.width.value, a.lineColour, a.fillColour, a.lineStyle, a.areaFlags);
}
void Print(const EEL_POINT* p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) std::printf(" %d,%d", p[i].x, p[i].y);
}

int Dump(const std::string& path) {
    OBJ_Object* h = Open(path, FLR_READ | FLR_RANDOM);
    OBJ_Object* layer = Layer();
    void* slot = nullptr;
    // A file with the header reads whole, a bare stream as the drawing's records.
    char sign[2] = {};
    const bool full = h && FLR_Read(h, sign, 2) == 2 && sign[0] == 'D' && sign[1] == 'I';
    int32_t high = 0;
    if (h) FLR_Seek(h, 0, &high, FLR_SEEK_SET);
    if (!h || !layer || (full ? iDSI_ReadFile(layer, &slot, h) : iDSI_ReadDWGFile(layer, &slot, h)) != 0) return 1;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    for (const EEL_OBJECT* e = d && d->root ? d->root->u.group.first : nullptr; e; e = e->next) {
        std::printf("%u %x %u", unsigned(e->type), unsigned(e->flags), unsigned(e->attribute));
        const auto& u = e->u;
        switch (e->type) {
        case EEL_TYPE_LINE: Print(&u.line.start, 2), Print(u.line.line); break;
        case EEL_TYPE_ARC:
            Print(&u.arc.centre, 2), std::printf(" %d %d %x", u.arc.startAngle, u.arc.endAngle, u.arc.arcFlags), Print(u.arc.line);
            break;
        case EEL_TYPE_ELLIPSE:
            Print(&u.ellipse.centre, 2), std::printf(" %d %d r%d", u.ellipse.startAngle, u.ellipse.endAngle, u.ellipse.rotation);
            Print(u.ellipse.area);
            break;
        case EEL_TYPE_ARROW:
            Print(&u.arrow.tail, 6);
            std::printf(" w%.17g h%.17g c%x s%u f%x", u.arrow.width.value, u.arrow.headSize.value, u.arrow.colour, u.arrow.lineStyle,
                        u.arrow.arrowFlags);
            break;
        case EEL_TYPE_POLYLINE: Print(u.polyline.points, u.polyline.pointCount), Print(u.polyline.line); break;
        case EEL_TYPE_POLYGON:
            Print(u.polygon.points, u.polygon.pointCount), std::printf(" k%x", u.polygon.curveFlags), Print(u.polygon.area);
            break;
        case EEL_TYPE_TEXT:
            Print(&u.text.anchor, 1);
            std::printf(" '%s' %s h%.17g w%.17g a%d c%x f%x", u.text.text, u.text.parms.fontName, u.text.parms.height.value,
                        u.text.parms.width.value, u.text.parms.angle, u.text.parms.colour, u.text.parms.textFlags);
            break;
        default: break;
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap as the application prepares it at its first line (app/main.cpp), where a user's
    // read runs: both sides' children start from it.
    os::process::ReserveHeap();
    if (argc == 3 && std::string(argv[1]) == "--dump") return Dump(argv[2]);
    // One side on a given stream in this process, for a profiler: 1 our read, 2 the bare loop.
    if (argc == 4 && std::string(argv[1]) == "--side") {
        const int side = std::atoi(argv[2]);
        const double t = side == 1 || side == 2 ? Side(side, argv[3], {}) : -1;
        std::printf("%.4f s\n", t);
        return t < 0;
    }
    const int records = argc > 1 ? std::atoi(argv[1]) : 200000;
    const fs::path dir = fs::temp_directory_path() / ("dsi_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "bench.dsi").string(), out = (dir / "out.dsi").string();
    // The build names the generator: __FILE__ is relative to the checkout in cached builds.
    const std::string generator = VX_DSI_GENERATOR;
    const std::string command = "/usr/bin/python3 '" + generator + "' --bench " + std::to_string(records) + " '" + path + "'";
    if (std::system(command.c_str()) != 0) return 1;
    double best[5] = {1e9, 1e9, 1e9, 1e9, 1e9}, cpu[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    for (int i = 0; i < 3; i++)
        for (int side = 1; side <= 4; side++) {
            double c = -1;
            const double t = InChild(side, path, out, &c);
            if (t >= 0 && t < best[side]) best[side] = t;
            if (t >= 0 && c >= 0 && c < cpu[side]) cpu[side] = c;
        }
    std::printf("file %.1f MB, %d records\n", double(fs::file_size(path)) / 1e6, records);
    std::printf("read %.3f s, bare record loop %.3f s, ratio %.2f (target <= 4)\n", best[1], best[2], best[1] / best[2]);
    std::printf("write %.3f s, bare FLR_Write %.3f s, ratio %.2f (target <= 3)\n", best[3], best[4], best[3] / best[4]);
    std::printf("processor time: read %.3f s ÷ %.3f s = %.2f, write %.3f s ÷ %.3f s = %.2f\n", cpu[1], cpu[2], cpu[1] / cpu[2], cpu[3],
                cpu[4], cpu[3] / cpu[4]);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
