// The IGES reader beside OpenCASCADE's IGES parse, both in this program. Each side runs in a
// child of its own, the two taking turns, so each peak is that side's own; the time is the
// operation's, measured in the child. Not a test.
// - The record layer: the sections, the directory cache and every entity's parameter record
//   read and released, against IGESControl_Reader::ReadFile (the file parsed into its entity
//   model, not translated), on the installed samples and a 53 MB file occt-draw writes.
// - The whole read of a wireframe model (every edge of the installed BREP samples, copied to
//   over 10^5 curves, written by occt-draw): iIGES_ReadFile into a layer holding a 3D scene,
//   both passes, every curve handed to the 3D library, against ReadFile + TransferRoots.
// - The whole read of a drafting file (notes, leaders, witness lines and linear dimensions,
//   written here): iIGES_ReadFile into an edit layer, both passes, every element made,
//   against ReadFile of the same file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <IGESControl_Reader.hxx>
#include <Message_ProgressRange.hxx>
#include <Message.hxx>
#include <Message_Gravity.hxx>
#include <Message_Messenger.hxx>

#include "../tests/iges_made.h"
#include "getlib.h"
#include "igesread.h"
#include "utillib.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace fs = std::filesystem;

namespace {

// Entities read and released, or -1.
long ReadOurs(const std::string& path) {
    FLR_FileSpec spec{};
    const fs::path p(path);
    std::snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    FLR_Buffer(h);
    long entities = -1;
    const int32_t last = utl_ReadSections(h);
    if (last > 0 && gtl_BuildDirectory(last) == 0) {
        entities = 0;
        for (int32_t seq = 1; seq <= last; seq += 2, entities++) {
            IgesEntity e{};
            gtl_ReadEntity(seq, &e);
            gtl_ReleaseEntity(&e);
        }
    }
    gtl_FreeDirectory(last);
    utl_EndRead();
    FLR_Close(h);
    return entities;
}

std::string g_dir;

// The whole read into a vector layer of its own: elements made, or -1.
long ReadWhole(const std::string& path, bool model) {
    SEL_SetINIFilename((g_dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    DOC_InstallObjectHooks();
    FLR_FileSpec spec{};
    const fs::path p(path);
    std::snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
    if (!storage || !page || !layer || OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) != 0 ||
        !EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__))
        return -1;
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    if (model) {
        // The scene the document model hangs into a 3D layer's root group.
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        auto* scene = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, 43, 0));
        if (!d || !scene) return -1;
        EEL_AppendObject(d->root, scene);
    }
    void* slot = nullptr;
    const int32_t r = iIGES_ReadFile(layer, &slot, h);
    long elements = 0;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    if (EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr)
        for (const EEL_OBJECT* e = d->root ? d->root->u.group.first : nullptr; e; e = e->next) elements++;
    return r == 0 ? elements : -1;
}

long ReadOcct(const std::string& path, bool transfer) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
    if (transfer) return long(reader.TransferRoots());
    return long(reader.NbRootsForTransfer());
}

struct Side {
    double seconds = -1;
    long peakKb = 0;
};

enum class Op { Records, Whole, Model, Occt, OcctTransfer };

// One side in a child: its time comes back through a pipe, its peak from wait4.
Side RunSide(Op op, const std::string& path) {
    int fd[2];
    Side s;
    if (pipe(fd) != 0) return s;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const auto t0 = std::chrono::steady_clock::now();
        const long n = op == Op::Records                      ? ReadOurs(path)
                       : op == Op::Whole || op == Op::Model ? ReadWhole(path, op == Op::Model)
                                                            : ReadOcct(path, op == Op::OcctTransfer);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n < 0) _exit(1);
        if (write(fd[1], &t, sizeof t) != ssize_t(sizeof t)) _exit(2);
        _exit(0);
    }
    close(fd[1]);
    double t = -1;
    const bool got = pid > 0 && read(fd[0], &t, sizeof t) == ssize_t(sizeof t);
    close(fd[0]);
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
        return s;
    s.seconds = t;
    s.peakKb = ru.ru_maxrss;
    return s;
}

// The peak a child reaches doing nothing: both sides' peaks are shown beyond it, so the
// libraries this program loads count for neither.
long IdleKb() {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    struct rusage ru {};
    return wait4(pid, &status, 0, &ru) == pid ? ru.ru_maxrss : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool Bench(const std::string& path, int runs, long idleKb, Op side = Op::Records) {
    std::vector<double> ours, theirs, ratios;
    long oursKb = 0, theirsKb = 0;
    for (int i = 0; i < runs; i++) {
        const Side a = RunSide(side, path), b = RunSide(side == Op::Model ? Op::OcctTransfer : Op::Occt, path);
        if (a.seconds < 0 || b.seconds <= 0) {
            std::printf("%s: a side failed\n", path.c_str());
            return false;
        }
        ours.push_back(a.seconds), theirs.push_back(b.seconds), ratios.push_back(a.seconds / b.seconds);
        oursKb = std::max(oursKb, a.peakKb - idleKb);
        theirsKb = std::max(theirsKb, b.peakKb - idleKb);
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    std::printf("%s%s (%lld bytes): ours %.4f s (%ld KB), OpenCASCADE %.4f s (%ld KB), time ours / OpenCASCADE %.2f "
                "(%.2f-%.2f), peak memory %.2f\n",
                side == Op::Whole ? "whole read of " : side == Op::Model ? "whole read and transfer of " : "", fs::path(path).filename().c_str(), (long long)st.st_size, Median(ours), oursKb, Median(theirs),
                theirsKb, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), theirsKb ? double(oursKb) / double(theirsKb) : 0.0);
    return true;
}

// The large file: occt-draw writes three copies of every installed BREP sample as one
// compound in BRep mode (about 50 MB).
std::string WriteLarge(const std::string& dir) {
    const std::string folder = "/usr/share/opencascade/data/occ";
    if (!fs::exists(folder) || std::system("command -v occt-draw >/dev/null 2>&1") != 0) return {};
    std::string script = "pload MODELING DATAEXCHANGE\n", names;
    int i = 0;
    std::vector<std::string> shapes;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().extension() == ".brep") shapes.push_back(f.path().string());
    std::sort(shapes.begin(), shapes.end());
    for (const std::string& f : shapes) {
        const std::string s = "s" + std::to_string(i++);
        script += "restore " + f + " " + s + "\ntcopy " + s + " " + s + "a\ntcopy " + s + " " + s + "b\n";
        names += " " + s + " " + s + "a " + s + "b";
    }
    const std::string out = dir + "/large.igs";
    script += "compound" + names + " all\nparam write.iges.brep.mode 1\nbrepiges all " + out + "\n";
    std::ofstream(dir + "/large.tcl") << script;
    const std::string cmd = "cd '" + dir + "' && timeout 600 occt-draw -b -f large.tcl >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(out)) return {};
    return out;
}

// The wireframe file: every edge of each installed BREP sample, the whole set copied
// `copies` times, as one compound of curves (faces mode, so each edge is a curve entity).
std::string WriteWireframe(const std::string& dir, int copies) {
    const std::string folder = "/usr/share/opencascade/data/occ";
    if (!fs::exists(folder) || std::system("command -v occt-draw >/dev/null 2>&1") != 0) return {};
    const std::string out = dir + "/wireframe.igs";
    std::ofstream(dir + "/wire.tcl") << "pload MODELING DATAEXCHANGE\nset all {}\nset i 0\n"
                                        "foreach f [lsort [glob " << folder << "/*.brep]] {\n"
                                        "  restore $f s$i\n  eval compound [explode s$i e] c$i\n"
                                        "  lappend all c$i\n  incr i\n}\n"
                                        "eval compound $all w\nset copies {w}\n"
                                        "for {set k 1} {$k < " << copies << "} {incr k} { tcopy w w$k; lappend copies w$k }\n"
                                        "eval compound $copies all\nparam write.iges.brep.mode 0\n"
                                        "brepiges all " << out << "\n";
    const std::string cmd = "cd '" + dir + "' && timeout 600 occt-draw -b -f wire.tcl >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(out)) return {};
    return out;
}

// A drafting file of `groups` linear dimensions, each with its note, two leaders and two
// witness lines (subordinate members, drawn through the dimension).
std::string WriteDrafting(const std::string& dir, int groups) {
    std::vector<igestest::MadeEntity> es;
    es.reserve(size_t(groups) * 6);
    char b[256];
    for (int g = 0; g < groups; g++) {
        const double x = (g % 200) * 30.0, y = (g / 200) * 12.0;
        const int base = 12 * g + 1;  // the directory sequence of this group's first entity
        std::snprintf(b, sizeof b, "1,5,8.,2.,1,1.570796327,0.,0,0,%g,%g,0.,5H%05d;", x + 11, y + 4, g % 100000);
        es.push_back({212, 0, 0, b, "00010000"});
        std::snprintf(b, sizeof b, "1,2.,1.,0.,%g,%g,%g,%g;", x, y + 5, x + 10, y + 5);
        es.push_back({214, 1, 0, b, "00010000"});
        std::snprintf(b, sizeof b, "1,2.,1.,0.,%g,%g,%g,%g;", x + 30, y + 5, x + 20, y + 5);
        es.push_back({214, 1, 0, b, "00010000"});
        std::snprintf(b, sizeof b, "1,3,0.,%g,%g,%g,%g,%g,%g;", x, y, x, y + 1, x, y + 6);
        es.push_back({106, 40, 0, b, "00010000"});
        std::snprintf(b, sizeof b, "1,3,0.,%g,%g,%g,%g,%g,%g;", x + 30, y, x + 30, y + 1, x + 30, y + 6);
        es.push_back({106, 40, 0, b, "00010000"});
        std::snprintf(b, sizeof b, "%d,%d,%d,%d,%d;", base, base + 2, base + 4, base + 6, base + 8);
        es.push_back({216, 0, 0, b});
    }
    const std::string out = dir + "/drafting.igs";
    std::ofstream(out, std::ios::binary) << igestest::MadeFile(es);
    return out;
}

}  // namespace

// `iges_bench`: every row; `iges_bench model FILE`: the whole read of one model only.
int main(int argc, char** argv) {
    char tmpl[] = "/tmp/iges-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    g_dir = dir;
    if (argc == 3 && std::strcmp(argv[1], "model") == 0) {
        const bool ok = Bench(argv[2], 3, IdleKb(), Op::Model);
        fs::remove_all(dir);
        return ok ? 0 : 1;
    }
    std::vector<std::string> files;
    for (const char* f : {"/usr/share/opencascade/data/iges/bearing.iges", "/usr/share/opencascade/data/iges/hammer.iges",
                          "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"})
        if (fs::exists(f)) files.push_back(f);
    const std::string large = WriteLarge(dir);
    if (!large.empty()) files.push_back(large);
    else std::printf("occt-draw could not write the large file\n");
    const long idle = IdleKb();
    std::printf("targets: time 1.0, peak memory 0.5 (peaks beyond an idle child's %ld KB)\n", idle);
    bool ok = !files.empty();
    for (const std::string& f : files) ok = Bench(f, f == large ? 5 : 9, idle) && ok;
    // About 7,300 sample edges fourteen times: over 100,000 curves.
    const std::string wire = WriteWireframe(dir, 14);
    if (!wire.empty()) ok = Bench(wire, 5, idle, Op::Model) && ok;
    else std::printf("occt-draw could not write the wireframe file\n");
    // 20,000 dimensions of six entities each: 100,000 notes, leaders and witness lines.
    ok = Bench(WriteDrafting(dir, 20000), 5, idle, Op::Whole) && ok;
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
